#pragma once

#include "converter/pdfconverter.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// The options records behind PdfConverter::GetOptions, shared by the in-process converter and the one that hands
// its jobs to the worker process (which sends them over as JSON).
namespace converter {

class RangeOptions : public virtual ConvertOptions
{
public:
    void SetPageRange(int start, int end) override
    {
        m_start = start;
        m_end = end;
    }
    int start() const { return m_start; }
    int end() const { return m_end; }

private:
    int m_start = -1;
    int m_end = -1;
};

class WordOptionsImpl : public WordOptions, public RangeOptions
{
public:
    void SetWordFormat(int format) override { wordFormat = format; }
    int wordFormat = 1;
};

class ExcelOptionsImpl : public ExcelOptions, public RangeOptions
{
public:
    void SetExcelFormat(int) override {}
    void SetSingleSheet(bool single) override { singleSheet = single; }
    bool singleSheet = false;
};

class PptOptionsImpl : public PptOptions, public RangeOptions
{
};

class ImageOptionsImpl : public ImageOptions, public RangeOptions
{
public:
    void SetDpi(int value) override { dpi = value; }
    void SetImageFormat(int format) override { imageFormat = format; }
    void SetImageName(const char *value) override { name = QString::fromUtf8(value ? value : ""); }
    void SetImageFlag(bool) override {}
    int dpi = 150;
    int imageFormat = 3;
    QString name;
};

class EpubOptionsImpl : public EpubOptions, public RangeOptions
{
};

class PdfAOptionsImpl : public PdfAOptions, public RangeOptions
{
public:
    void SetPdfAAbility(int value) override { ability = value; }
    int ability = 3;
};

class PrintOptionsImpl : public PrintOptions, public RangeOptions
{
public:
    void SetPages(const char *value) override { pages = QString::fromUtf8(value ? value : ""); }
    void SetCopies(int value, bool together) override
    {
        copies = value;
        collate = together;
    }
    void SetPaper(double width, double height, double left, double top, double right, double bottom) override
    {
        paper = {width, height, left, top, right, bottom};
    }
    void SetScale(double value) override { scale = value > 0 ? value : 1; }
    void SetAnnotations(bool shown) override { annotations = shown; }
    void SetGrayscale(bool gray) override { grayscale = gray; }
    QString pages;
    int copies = 1;
    bool collate = true;
    // Width, height, then the area's left, top, right and bottom. A4 by default, drawn to its edges.
    QList<double> paper{595.276, 841.89, 0, 0, 595.276, 841.89};
    double scale = 1;
    bool annotations = true;
    bool grayscale = false;
};

// One record per output format, each starting at its defaults.
struct OptionSet
{
    std::unique_ptr<WordOptionsImpl> word = std::make_unique<WordOptionsImpl>();
    std::unique_ptr<ExcelOptionsImpl> excel = std::make_unique<ExcelOptionsImpl>();
    std::unique_ptr<PptOptionsImpl> ppt = std::make_unique<PptOptionsImpl>();
    std::unique_ptr<ImageOptionsImpl> image = std::make_unique<ImageOptionsImpl>();
    std::unique_ptr<EpubOptionsImpl> epub = std::make_unique<EpubOptionsImpl>();
    std::unique_ptr<PdfAOptionsImpl> pdfa = std::make_unique<PdfAOptionsImpl>();
    std::unique_ptr<PrintOptionsImpl> print = std::make_unique<PrintOptionsImpl>();

    // Null for a format without options.
    ConvertOptions *get(int format) const;
    RangeOptions *rangeOf(int format) const { return dynamic_cast<RangeOptions *>(get(format)); }
    void reset() { *this = OptionSet(); }

    // The format's options as JSON, for applyOptions in the worker.
    QJsonObject toJson(int format) const;
};

// Sets options from OptionSet::toJson through their public setters.
void applyOptions(ConvertOptions *options, const QJsonObject &json);

} // namespace converter
