#pragma once

#include "convert/convertdefines.h"

#include <QObject>
#include <QSharedPointer>

class ConvertBusinessController;
class OcrParams;

// A converter of one PDF into one target: carries the job and runs it either through the conversion library or
// through the OCR engine, by the job's OCR mode. Made by getConvert, filled by its creator, run once by doConvert on
// a pool thread while the object itself belongs to the GUI thread.
class AbstractConvert : public QObject
{
    Q_OBJECT
public:
    AbstractConvert();

    Convert::TaskInfo task;

    // Runs the job synchronously on the calling thread. Progress and success come through the controller's
    // signalProcessUpdate (library) or the OCR engine's signals; a library failure also as errorCode.
    virtual void doConvert(ConvertBusinessController *controller);
    // Gives the library converter the format's options.
    virtual void applyOptions(ConvertBusinessController *controller) = 0;
    virtual ConvertOutPutFormat outputFormat() const = 0;
    // The OCR engine's export kind: 1 Word, 2 Excel, 3 PowerPoint, 4 TXT, 5 RTF, 6 EPUB.
    virtual int ocrExportFile() const = 0;
    virtual void readyToOcr() = 0;

signals:
    void errorCode(ConvertErrorCode code);

protected:
    // The OCR path: the OCR engine's export of ocrExportFile, which reports by its own signals.
    virtual void runOcr();
    // The OCR engine's record of ocrExportFile, reset and filled with the job (input, output, password, languages,
    // pages); null when the format has none.
    QSharedPointer<OcrParams> fillOcrParams();
    // The page range first: the library takes the other options on top of it.
    template <typename Options>
    Options *optionsOf(ConvertBusinessController *controller, ConvertOutPutFormat format);
};

class WordConvert : public AbstractConvert
{
    Q_OBJECT
public:
    void applyOptions(ConvertBusinessController *controller) override;
    ConvertOutPutFormat outputFormat() const override { return ConvertFormatWord; }
    int ocrExportFile() const override { return 1; }
    void readyToOcr() override;
    virtual int subFormat() const { return 1; }
    virtual int wordOption() const { return 1; }
};

class DocxConvert : public WordConvert
{
    Q_OBJECT
public:
    DocxConvert() { task.type = Convert::Docx; }
};

class DocConvert : public WordConvert
{
    Q_OBJECT
public:
    DocConvert() { task.type = Convert::Doc; }
};

class ExcelConvert : public AbstractConvert
{
    Q_OBJECT
public:
    void applyOptions(ConvertBusinessController *controller) override;
    ConvertOutPutFormat outputFormat() const override { return ConvertFormatExcel; }
    int ocrExportFile() const override { return 2; }
    void readyToOcr() override;
    virtual int subFormat() const = 0;
};

class XlsxConvert : public ExcelConvert
{
    Q_OBJECT
public:
    XlsxConvert() { task.type = Convert::Xlsx; }
    int subFormat() const override { return 1; }
};

class XlsConvert : public ExcelConvert
{
    Q_OBJECT
public:
    XlsConvert() { task.type = Convert::Xls; }
    int subFormat() const override { return 0; }
};

class PptAbstractConvert : public AbstractConvert
{
    Q_OBJECT
public:
    void applyOptions(ConvertBusinessController *controller) override;
    ConvertOutPutFormat outputFormat() const override { return ConvertFormatPpt; }
    int ocrExportFile() const override { return 3; }
    void readyToOcr() override;
};

class PptxConvert : public PptAbstractConvert
{
    Q_OBJECT
public:
    PptxConvert() { task.type = Convert::Pptx; }
};

class PptConvert : public PptAbstractConvert
{
    Q_OBJECT
public:
    PptConvert() { task.type = Convert::Ppt; }
};

// Images have no OCR path.
class ImageConvert : public AbstractConvert
{
    Q_OBJECT
public:
    void applyOptions(ConvertBusinessController *controller) override;
    ConvertOutPutFormat outputFormat() const override { return ConvertFormatImage; }
    int ocrExportFile() const override;
    void readyToOcr() override;
    virtual int subFormat() const = 0;
};

class JpgConvert : public ImageConvert
{
    Q_OBJECT
public:
    JpgConvert() { task.type = Convert::Jpg; }
    int subFormat() const override { return 1; }
};

class JpegConvert : public ImageConvert
{
    Q_OBJECT
public:
    JpegConvert() { task.type = Convert::Jpeg; }
    int subFormat() const override { return 2; }
};

class PngConvert : public ImageConvert
{
    Q_OBJECT
public:
    PngConvert() { task.type = Convert::Png; }
    int subFormat() const override { return 3; }
};

class BmpConvert : public ImageConvert
{
    Q_OBJECT
public:
    BmpConvert() { task.type = Convert::Bmp; }
    int subFormat() const override { return 0; }
};

class TiffConvert : public ImageConvert
{
    Q_OBJECT
public:
    TiffConvert() { task.type = Convert::Tiff; }
    int subFormat() const override { return 4; }
};

class TxtConvert : public AbstractConvert
{
    Q_OBJECT
public:
    TxtConvert() { task.type = Convert::Txt; }
    void applyOptions(ConvertBusinessController *controller) override;
    ConvertOutPutFormat outputFormat() const override { return ConvertFormatWord; }
    int ocrExportFile() const override { return 4; }
    void readyToOcr() override;
    virtual int subFormat() const { return 2; }
};

class RtfConvert : public AbstractConvert
{
    Q_OBJECT
public:
    RtfConvert() { task.type = Convert::Rtf; }
    void applyOptions(ConvertBusinessController *controller) override;
    ConvertOutPutFormat outputFormat() const override { return ConvertFormatWord; }
    int ocrExportFile() const override { return 5; }
    void readyToOcr() override;
    virtual int subFormat() const { return 3; }
};

class EpubConvert : public AbstractConvert
{
    Q_OBJECT
public:
    EpubConvert() { task.type = Convert::Epub; }
    void applyOptions(ConvertBusinessController *controller) override;
    ConvertOutPutFormat outputFormat() const override { return ConvertFormatEpub; }
    int ocrExportFile() const override { return 6; }
    void readyToOcr() override;
};

// PDF/A has no OCR path.
class PdfAConvert : public AbstractConvert
{
    Q_OBJECT
public:
    PdfAConvert() { task.type = Convert::PdfA; }
    void applyOptions(ConvertBusinessController *controller) override;
    ConvertOutPutFormat outputFormat() const override { return ConvertFormatPdfA; }
    int ocrExportFile() const override;
    void readyToOcr() override;
};

// A new converter for the target, without parent; null for None and unknown values.
QSharedPointer<AbstractConvert> getConvert(Convert::Type type);
