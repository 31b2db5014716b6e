#pragma once

#include <QString>

// The conversion library: PDF to Office, text, RTF, EPUB, images and PDF/A, and Office files or images to PDF.
// PDF work runs on a document context of its own (no engine lock); Office formats go through LibreOffice and PDF/A
// through Ghostscript, each run in a private folder with a profile of its own, never handed a password, and killed
// with its whole process group on cancel or time-out. An output file appears only when it is complete.
// Each conversion runs in a worker process of its own (converter/convertworker.h): a crash, a hang or running out
// of memory there ends that conversion with its own code, and cancel kills the worker with what it started.
// A converter serves one conversion at a time; its calls come from the one thread that runs that conversion.

// What the progress callback reports.
enum ConvertInfo
{
    ConvertInfoFinished = 0,
    ConvertInfoConverting = 1, // progress is a fraction from 0 to 1
    ConvertInfoFailed = 2,
};

// Results of PdfConverter::Convert; any other value is an unspecified failure.
enum ConvertErrorCode : int
{
    ConvertSuccess = 0,
    ConvertCancelled = 1,
    ConvertNeedPassword = 4,
    ConvertNoPages = 6,
    ConvertNoTables = 8,
    ConvertBadInput = 17,       // corrupt, or not of the format given
    ConvertReadOnlyOutput = 18, // the output folder is missing or cannot be written
    ConvertTimedOut = 19,
    ConvertToolMissing = 20,    // a program is not installed: PdfConverter::MissingPackage names its Debian package
    ConvertUnsupported = 21,    // a format or option this library cannot make
    ConvertWriteFailed = 22,
    ConvertToolFailed = 23,     // a helper program ended without its output
    ConvertWorkerCrashed = 24,  // the worker process stopped unexpectedly
    ConvertOutOfMemory = 25,    // the worker process ran out of the memory it may use
    ConvertSourceChanged = 26,  // another program wrote the input file while it was being read
    ConvertWorkerNotStarted = 27, // the worker program is missing or cannot be run
};

// Document formats, for the input and for the output.
enum ConvertOutPutFormat
{
    ConvertFormatPdf = 0,
    ConvertFormatWord = 1,  // Word documents, plain text and RTF
    ConvertFormatExcel = 2,
    ConvertFormatPpt = 3,
    ConvertFormatImage = 4,
    ConvertFormatEpub = 6,
    ConvertFormatPdfA = 7,
    ConvertFormatPrint = 8, // PDF to a PDF for the printer (PrintOptions), as vector content
};

// Called on the converting thread: state 1 with the progress while converting (at least once per page, and a few
// times a second while a helper program runs), then once with 0 or 2. Setting *cancel stops the conversion at once;
// it then ends with ConvertCancelled and leaves no output.
using ConvertProgressCallback = void (*)(ConvertInfo state, double progress, bool *cancel);

class ConvertOptions
{
public:
    virtual ~ConvertOptions() = default;
    // 1-based and inclusive; a value below 1 means the first (start) or last (end) page.
    virtual void SetPageRange(int start, int end) = 0;
};

class WordOptions : public virtual ConvertOptions
{
public:
    // 1 a Word document (docx, or doc when the output file ends in ".doc"), 2 plain text, 3 RTF.
    virtual void SetWordFormat(int format) = 0;
};

class ExcelOptions : public virtual ConvertOptions
{
public:
    virtual void SetExcelFormat(int format) = 0;
    // true: one worksheet for the whole document; false (the default): one per table found, none found fails
    // with ConvertNoTables. The workbook is xls when the output file ends in ".xls", else xlsx.
    virtual void SetSingleSheet(bool single) = 0;
};

class PptOptions : public virtual ConvertOptions
{
    // pptx, or ppt when the output file ends in ".ppt".
};

class ImageOptions : public virtual ConvertOptions
{
public:
    virtual void SetDpi(int dpi) = 0;
    // 0 bmp, 1 jpg, 2 jpeg, 3 png, 4 tiff.
    virtual void SetImageFormat(int format) = 0;
    // The images are named <name>_<page>.<suffix> inside the output folder. UTF-8, NUL-terminated.
    virtual void SetImageName(const char *name) = 0;
    virtual void SetImageFlag(bool flag) = 0;
};

class EpubOptions : public virtual ConvertOptions
{
};

class PdfAOptions : public virtual ConvertOptions
{
public:
    // The standard's index: 0 1a, 1 1b, 2 2a, 3 2b, 4 2u, 5 3a, 6 3b, 7 3u, 8 4, 9 4e, 10 4f. Only 1b, 2b and 3b
    // can be made (PdfConverterSupportsPdfA); the others end in ConvertUnsupported.
    virtual void SetPdfAAbility(int ability) = 0;
};

// Pages laid on paper for printing; the output is a PDF file. Sizes in points. The page range of ConvertOptions
// is used when no page list is set.
class PrintOptions : public virtual ConvertOptions
{
public:
    // 1-based pages in print order, as "1-3,5,9-7"; copies are given as repeats.
    virtual void SetPages(const char *ranges) = 0;
    // How many times the pages are printed, each copy whole (collate) or each page repeated.
    virtual void SetCopies(int copies, bool collate) = 0;
    // The sheet and the area of it drawn on (origin top-left). Each page keeps its real size, turned to the
    // area's orientation and shrunk only when larger than it.
    virtual void SetPaper(double width, double height, double left, double top, double right, double bottom) = 0;
    // The pages' size against their real size (1); a page so enlarged past the area is shrunk to fit it.
    virtual void SetScale(double scale) = 0;
    virtual void SetAnnotations(bool shown) = 0;
    // Every sheet in shades of grey (false: in colour).
    virtual void SetGrayscale(bool gray) = 0;
};

class PdfConverter
{
public:
    virtual ~PdfConverter() = default;
    // Texts are UTF-8 with their byte length.
    virtual void SetLogPath(const char *path, int length) = 0;
    // Kept; the helper programs are found on the PATH.
    virtual void SetPluginPath(const char *path, int length) = 0;
    virtual void SetInputFormat(int format) = 0;
    virtual void SetInputFile(const char *path, int length) = 0;
    // The file to write; for images, the folder to write into (ending in "/").
    virtual void SetOutputFile(const char *path, int length) = 0;
    virtual void SetPassword(const char *password, int length) = 0;
    virtual void SetProgressCallback(ConvertProgressCallback callback) = 0;
    // The options of an output format, owned by the converter and used by the next conversion; null for a format
    // without options. Each conversion starts from the defaults again afterwards.
    virtual ConvertOptions *GetOptions(int format) = 0;
    // Blocks until done; a ConvertErrorCode.
    virtual int Convert(int format) = 0;

    // Seconds a helper program may run before it is stopped, and that the worker process may go without a sign of
    // progress before it counts as hung and ends the conversion with ConvertTimedOut (default 300).
    virtual void SetToolTimeout(int seconds) = 0;
    // After ConvertToolMissing: the Debian package to install.
    virtual QString MissingPackage() const = 0;
};

// A new converter, owned by the caller, that runs its conversions in the worker process. version is 1.
PdfConverter *CreatePdfConverter(int version);

bool PdfConverterSupportsPdfA(int ability);
