#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The OCR library: recognises the pages of a PDF and writes a searchable PDF (the recognised text as an invisible
// layer over each untouched page) or, through the conversion library, a Word, Excel, PowerPoint, TXT, RTF or EPUB
// file of it. Recognition runs on Debian's language data; a language counts as installed when its data file is
// there. One export at a time per engine object; its calls come from the thread that runs the export.

// Options common to every output format. Texts are UTF-8 with their byte length.
class IExportParams
{
public:
    virtual ~IExportParams() = default;
    // Engine language names ("English", "German", ...) joined by ","; empty: English.
    virtual void setLanguages(const char *languages, int length) = 0;
    // 0-based page indexes; not called: every page.
    virtual void setPages(const int32_t *pages, int count) = 0;
};

class IPdfExportParams : public virtual IExportParams
{
public:
    // 1 searchable (the text invisible over the page), 3 editable (each word's area blanked and the word written
    // over it as visible text); other modes end the export with OcrResultUnsupported.
    virtual void setExportMode(int mode) = 0;
    virtual void setMrcMode(int mode) = 0;
    // Resolution the pages are rendered at for recognition (below 70: 300).
    virtual void setDpi(int dpi) = 0;
    virtual void setScenario(int scenario) = 0;
};

class IWordExportParams : public virtual IExportParams
{
public:
    virtual void setOutputType(int type) = 0;
};

class IExcelExportParams : public virtual IExportParams
{
public:
    virtual void setPagePerWorksheet(bool perPage) = 0;
    virtual void setOutputType(int type) = 0;
};

class IPptExportParams : public virtual IExportParams
{
};
class ITxtExportParams : public virtual IExportParams
{
};
class IRtfExportParams : public virtual IExportParams
{
};
class IEpubExportParams : public virtual IExportParams
{
};
class IHtmlExportParams : public virtual IExportParams
{
};

// Called on the exporting thread with percentages up to 100; *cancel set to true stops the export, which then
// ends with OcrResultCancelled and writes nothing.
using OcrProgressFunction = void (*)(int progress, bool *cancel);

// Results of IOcrEngine::runExport.
enum OcrResult : int
{
    OcrResultOk = 0,
    OcrResultCancelled = 1,
    OcrResultPassword = 2,
    OcrResultBadInput = 3,
    OcrResultLanguageMissing = 4, // readLastError names the Debian packages to install
    OcrResultWriteFailed = 5,
    OcrResultUnsupported = 6,
    OcrResultConvertFailed = 7,
    OcrResultWorkerCrashed = 8,  // the recognition process stopped unexpectedly
    OcrResultOutOfMemory = 9,    // it ran out of the memory it may use
    OcrResultTimedOut = 10,      // it stopped answering and was stopped
    OcrResultSourceChanged = 11, // another program wrote the input file while it was being read
};

// Library format codes: 0 PDF, 2 Word, 3 Excel, 4 PowerPoint, 5 RTF, 6 TXT, 7 HTML (not made), 8 EPUB.
class IOcrEngine
{
public:
    virtual ~IOcrEngine() = default;
    virtual void setInputFile(const char *path, int length) = 0;
    virtual void setOutputFile(const char *path, int length) = 0;
    virtual void setLogPath(const char *path, int length) = 0;
    virtual void setPassword(const char *password, int length) = 0;
    virtual void setProgressCallback(OcrProgressFunction callback) = 0;
    // Owned by the engine; null for an unknown code.
    virtual IExportParams *getExportParams(int format) = 0;
    // Runs the whole recognition and writing; an OcrResult. The output appears only when complete.
    virtual int runExport(int format) = 0;
    // With null: the bytes the last error text needs with its NUL (0: none); with a buffer of that size: copies it.
    virtual int readLastError(char *buffer) = 0;
};

// Exports run in a worker process (corvandell-ocr-worker beside the program's executable, or the file named by
// VYX_OCR_WORKER, read at each export), so that a crash, hang or runaway allocation on a hostile page ends that
// export and not the program; cancel kills the worker.

// Loads the engine; dataFolder is the folder of the language data (null or empty: Debian's). Null when the OCR
// data folder cannot be found. One engine at a time: a second load returns the same object.
IOcrEngine *LoadOcrEngine(int flags, const char *dataFolder);
void UnLoadOcrEngine();

// How long a worker may stay silent before it counts as hung and is killed (default 300 s). Any thread.
void OcrSetWorkerTimeout(int seconds);

// An engine that recognises in the calling process (the worker's own, and for comparisons); owned by the caller.
IOcrEngine *CreateInProcessOcrEngine(const char *dataFolder);

// The worker's main: reads one export job from standard input, runs it in this process and reports on standard
// output. Returns the process exit code.
int VYX_RunOcrWorker();

// The Debian packages missing for these engine language names (an unknown name counts as missing under no
// package); empty when every language can be recognised.
QStringList OcrMissingPackages(const QStringList &languages);
// Whether the library can make a PDF in this export mode (1 searchable; 3 editable, in a GUI application).
bool OcrPdfExportModeSupported(int mode);
// The Debian data package of an engine language name ("English": "tesseract-ocr-eng"); empty for an unknown name.
QString OcrPackageOf(const QString &language);
