/*
 * Holds the settings of one export while they pass from the OCR dialog to the engine. The base
 * class has the fields that do not depend on the format, and a derived class adds its own. The
 * setters store what they get unchecked, so page numbers and paths must be checked before they are
 * put in.
 */
#pragma once

#include <QList>
#include <QString>

// What one OCR export needs: the PDF, its password, the pages (0-based; empty: all), the engine language names and
// the output. One record class per output format adds that format's settings. Plain values.
class OcrParams
{
public:
    OcrParams() = default;
    // Makes the type polymorphic, which the OCR dialog's dynamicCast to OcrPdfParams needs.
    virtual ~OcrParams() = default;
    // Copying through the base type keeps only the shared fields; a format's own settings are cut
    // off.
    OcrParams(const OcrParams &) = default;
    OcrParams &operator=(const OcrParams &) = default;

    // Back to the defaults.
    virtual void init();

    QList<QString> ocrLanguages() const { return m_languages; }
    void setOcrLanguages(const QList<QString> &languages) { m_languages = languages; }
    QList<int> pages() const { return m_pages; }
    void setPages(const QList<int> &pages) { m_pages = pages; }
    QString inputFilename() const { return m_input; }
    void setInputFilename(const QString &path) { m_input = path; }
    QString outFilename() const { return m_output; }
    void setOutFilename(const QString &path) { m_output = path; }
    QString filePassword() const { return m_password; }
    void setFilePassword(const QString &password) { m_password = password; }

private:
    QList<QString> m_languages;
    QList<int> m_pages;
    QString m_input;
    QString m_output;
    QString m_password;
};

// The defaults stand both in the member initialisers and in init(), here and in the Word and Excel
// records; change both together, or a reset record differs from a new one.
class OcrPdfParams : public OcrParams
{
public:
    enum PdfExportMode : int { Searchable = 1, Editable = 3 };
    // No named values: the fixed underlying type lets the enum hold any int, but the int must be
    // cast, as in MrcMode(2).
    enum MrcMode : int {};
    enum ExportScenario : int {};

    void init() override;
    PdfExportMode exportMode() const { return m_exportMode; }
    void setExportMode(PdfExportMode mode) { m_exportMode = mode; }
    MrcMode mrcMode() const { return m_mrcMode; }
    void setMrcMode(MrcMode mode) { m_mrcMode = mode; }
    ExportScenario scenario() const { return m_scenario; }
    void setScenario(ExportScenario scenario) { m_scenario = scenario; }
    int pdfDpi() const { return m_dpi; }
    void setPdfDpi(int dpi) { m_dpi = dpi; }

private:
    PdfExportMode m_exportMode = Searchable;
    MrcMode m_mrcMode = MrcMode(2);
    ExportScenario m_scenario = ExportScenario(1);
    int m_dpi = 96;
};

class OcrWordParams : public OcrParams
{
public:
    enum WordOutputType : int {};
    void init() override;
    WordOutputType outPutType() const { return m_type; }
    void setOutPutType(WordOutputType type) { m_type = type; }

private:
    WordOutputType m_type = WordOutputType(1);
};

class OcrExcelParams : public OcrParams
{
public:
    enum ExcelOutputType : int { Xls = 0, Xlsx = 1 };
    void init() override;
    bool pagePerWorksheet() const { return m_perPage; }
    void setPagePerWorksheet(bool perPage) { m_perPage = perPage; }
    ExcelOutputType outputType() const { return m_type; }
    void setOutputType(ExcelOutputType type) { m_type = type; }

private:
    bool m_perPage = false;
    ExcelOutputType m_type = Xls;
};

// Has no settings of its own, as with the text, RTF, EPUB and HTML records below; init() only
// clears the shared fields.
class OcrPptParams : public OcrParams
{
public:
    void init() override { OcrParams::init(); }
};

class OcrTxtParams : public OcrParams
{
public:
    void init() override { OcrParams::init(); }
};

class OcrRtfParams : public OcrParams
{
public:
    void init() override { OcrParams::init(); }
};

class OcrEpubParams : public OcrParams
{
public:
    void init() override { OcrParams::init(); }
};

class OcrHtmlParams : public OcrParams
{
public:
    void init() override { OcrParams::init(); }
};
