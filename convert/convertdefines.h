#pragma once

#include <converter/pdfconverter.h>

#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>

#include <atomic>

namespace Convert {

// Conversion targets.
enum Type : int {
    None = -1,
    Docx = 0,
    Doc = 1,
    Xlsx = 2,
    Xls = 3,
    Pptx = 4,
    Ppt = 5,
    Jpg = 6,
    Jpeg = 7,
    Png = 8,
    Bmp = 9,
    Tiff = 10,
    Txt = 11,
    Rtf = 12,
    Epub = 13,
    PdfA = 14,
};

// The OCR mode and languages that every job's settings begin with. ocrMode: 0 every file through OCR, 1 only
// scanned files, 2 no OCR.
struct BaseSetting
{
    virtual ~BaseSetting() = default;
    int ocrMode = 2;
    QList<QString> ocrLanguages; // the OCR engine's language names
};

// Word, PowerPoint, TXT, RTF and EPUB jobs.
struct WordPptSetting : BaseSetting
{
};

// excelMode: 0 one worksheet for the document, 2 one per table, 1 the stored default (neither).
struct ExcelSetting : BaseSetting
{
    int excelMode = 1;
};

struct ImageSetting : BaseSetting
{
    int imageDpi = 150;
};

// pdfAFormat: the standard's index (1 PDF/A-1b, 3 PDF/A-2b, 6 PDF/A-3b, ...).
struct PdfASetting : BaseSetting
{
    int pdfAFormat = 3;
};

// One conversion job. jobId names the job in its progress reports (ConvertBusinessController::newJobId); a job
// made without one gets one when it starts.
struct TaskInfo
{
    QString inputFile;
    QString outputFile;   // for images a folder ending in "/"
    int inputFmt = ConvertFormatPdf;
    QString password;
    int startPage = -1;   // 1-based
    int endPage = -1;     // 1-based, inclusive
    int type = None;
    QSharedPointer<BaseSetting> setting;
    quint64 jobId = 0;
};

// A progress report of the conversion running: its state, its progress from 0 to 1, and the job it belongs to.
struct Status
{
    ConvertInfo state = ConvertInfoConverting;
    double progress = 0;
    quint64 jobId = 0;
};

// The extension text of a target ("pdf_a" for PDF/A, "" for none and unknown values).
QString enumToString(Type type);

} // namespace Convert

// A request to cancel the conversion running, handed to the library at its next progress report and cleared there.
// Cleared too when a job starts, so that a request meant for an earlier job never stops the next one.
extern std::atomic<bool> g_createCease;

Q_DECLARE_METATYPE(Convert::Status)
