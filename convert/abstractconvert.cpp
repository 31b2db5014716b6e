/*
 * Runs one conversion job either through the conversion library or through the OCR engine.
 * doConvert settles the route from the job's OCR mode, then either fills the engine's parameter
 * record and exports, or prepares the controller's converter, sets the format's options and
 * converts. The subclasses differ only in which options they set and which record they fill; the
 * shared parts are optionsOf and fillOcrParams. getConvert maps a target to its subclass.
 */
#include "convert/abstractconvert.h"

#include "app/enginelocker.h"
#include "convert/convertbusinesscontroller.h"
#include "convert/ocr/pdfocrengine.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <memory>

// The enum value indexes the table, so the texts must stay in the order of Type. A value outside
// Docx to PdfA, such as the -1 of an empty choice, gives an empty string instead of reading past
// the table.
QString Convert::enumToString(Type type)
{
    static const char *const texts[] = {"docx", "doc", "xlsx", "xls", "pptx", "ppt", "jpg", "jpeg",
                                        "png",  "bmp", "tiff", "txt", "rtf",  "epub", "pdf_a"};
    if (type < Docx || type > PdfA)
        return QString();
    return QString::fromLatin1(texts[type]);
}

AbstractConvert::AbstractConvert() = default;

void AbstractConvert::doConvert(ConvertBusinessController *controller)
{
    qDebug() << "AbstractConvert::doConvert inputFile:" << task.inputFile << "outputFile:" << task.outputFile
             << "startPage:" << task.startPage << "endPage:" << task.endPage << "inputFmt:" << task.inputFmt
             << "type:" << task.type;
    // A caller that must recognise the job's reports sets the id beforehand; it is kept then, and
    // only a job without one gets a new id.
    if (!task.jobId)
        task.jobId = controller->newJobId();
    // Mode 2 means no OCR and is also taken for a job without settings. Mode 1 lets the scan
    // detection decide, and any other value goes to OCR without looking at the document.
    const int mode = task.setting ? task.setting->ocrMode : 2;
    bool useOcr = mode != 2;
    if (mode == 1) {
        // A document open in a tab answers for its file; otherwise the file is opened here. Either way under the
        // engine lock: the tab's document is the GUI thread's too.
        EngineLocker lock;
        const QSharedPointer<DocBusinessController> open = controller->getDocBc(task.inputFile);
        if (open && open->doc()) {
            useOcr = open->doc()->detectsDocIsScanned();
        } else {
            PDFDocument doc;
            doc.open(task.inputFile, task.password);
            useOcr = doc.detectsDocIsScanned();
            doc.release();
        }
    }
    if (useOcr) {
        qDebug() << "Convert Do Ocr";
        // Held like a library job: one conversion at a time, whichever way it goes.
        ConvertBusinessController::JobScope job(controller, task.jobId);
        // readyToOcr fills the engine's record for this export kind, and runOcr then starts the
        // export of that same kind, so the order cannot be turned round.
        readyToOcr();
        runOcr();
        return;
    }
    qDebug() << "Convert Off Ocr";
    ConvertErrorCode code;
    {
        // The scope closes before errorCode is emitted, so a receiver called directly does not run
        // while the job is still held.
        ConvertBusinessController::JobScope job(controller, task.jobId);
        // applyOptions fetches the converter from the controller, so it belongs between
        // initConvert and the conversion itself.
        controller->initConvert(this);
        applyOptions(controller);
        code = controller->doConvert(outputFormat());
    }
    if (code != ConvertSuccess)
        emit errorCode(code);
}

void AbstractConvert::runOcr()
{
    PdfOcrEngine::getInstance()->exportFile(PdfOcrEngine::ExportFile(ocrExportFile()));
}

QSharedPointer<OcrParams> AbstractConvert::fillOcrParams()
{
    // The same export kind selects the record here and the export in runOcr, so both meet on
    // ocrExportFile.
    QSharedPointer<OcrParams> params = PdfOcrEngine::getInstance()->getOcrParams(PdfOcrEngine::ExportFile(ocrExportFile()));
    if (!params)
        return params;
    params->setFilePassword(task.password);
    params->setInputFilename(task.inputFile);
    params->setOutFilename(task.outputFile);
    const QList<QString> languages = task.setting ? task.setting->ocrLanguages : QList<QString>();
    qDebug() << "readyToOcr" << languages;
    params->setOcrLanguages(languages);
    // An open range (no start page) means every page: no list.
    QList<int> pages;
    // The job counts pages from 1 with both ends included, the list counts from 0: pages 3 to 5
    // become 2, 3, 4.
    if (task.startPage >= 1) {
        for (int page = task.startPage - 1; page <= task.endPage - 1; ++page)
            pages.append(page);
    }
    params->setPages(pages);
    return params;
}

void WordConvert::readyToOcr()
{
    if (auto *word = dynamic_cast<OcrWordParams *>(fillOcrParams().data()))
        word->setOutPutType(OcrWordParams::WordOutputType(subFormat()));
}

void ExcelConvert::readyToOcr()
{
    if (auto *excel = dynamic_cast<OcrExcelParams *>(fillOcrParams().data()))
        excel->setOutputType(OcrExcelParams::ExcelOutputType(subFormat()));
}

// PowerPoint, TXT, RTF and EPUB have no sub-format to pass on, so the common job data is all their
// records need.
void PptAbstractConvert::readyToOcr()
{
    fillOcrParams();
}

void TxtConvert::readyToOcr()
{
    fillOcrParams();
}

void RtfConvert::readyToOcr()
{
    fillOcrParams();
}

void EpubConvert::readyToOcr()
{
    fillOcrParams();
}

// Gives null when the controller has no converter or its options for the format are of another
// class; callers must test the result. The range is passed on as it stands, so an open range
// reaches the library as -1 to -1.
template <typename Options>
Options *AbstractConvert::optionsOf(ConvertBusinessController *controller, ConvertOutPutFormat format)
{
    PdfConverter *converter = controller->getPdfConvert();
    auto *options = converter ? dynamic_cast<Options *>(converter->GetOptions(format)) : nullptr;
    if (options)
        options->SetPageRange(task.startPage, task.endPage);
    return options;
}

void WordConvert::applyOptions(ConvertBusinessController *controller)
{
    if (auto *options = optionsOf<WordOptions>(controller, ConvertFormatWord))
        options->SetWordFormat(wordOption());
}

void ExcelConvert::applyOptions(ConvertBusinessController *controller)
{
    auto *options = optionsOf<ExcelOptions>(controller, ConvertFormatExcel);
    const auto *setting = dynamic_cast<const Convert::ExcelSetting *>(task.setting.data());
    if (!options || !setting)
        return;
    // Mode 0 gives one sheet for everything and mode 1 does not; both use Excel format 1. Another
    // mode leaves the library's own choice, with only the page range set.
    if (setting->excelMode == 0 || setting->excelMode == 1) {
        options->SetExcelFormat(1);
        options->SetSingleSheet(setting->excelMode == 0);
    }
}

void PptAbstractConvert::applyOptions(ConvertBusinessController *controller)
{
    optionsOf<PptOptions>(controller, ConvertFormatPpt);
}

void ImageConvert::applyOptions(ConvertBusinessController *controller)
{
    auto *options = optionsOf<ImageOptions>(controller, ConvertFormatImage);
    if (!options)
        return;
    // The images are named after their folder: an output of /out/report/ gives the name report.
    // The bytes stay in a local because constData is only valid while they live.
    const QByteArray name = QFileInfo(task.outputFile).dir().dirName().toUtf8();
    options->SetImageName(name.constData());
    options->SetImageFlag(false);
    options->SetImageFormat(subFormat());
    const auto *setting = dynamic_cast<const Convert::ImageSetting *>(task.setting.data());
    // Without image settings the resolution is the one a freshly made ImageSetting carries.
    options->SetDpi(setting ? setting->imageDpi : Convert::ImageSetting().imageDpi);
}

int ImageConvert::ocrExportFile() const
{
    qWarning() << "Unimplemented code.";
    return 1;
}

void ImageConvert::readyToOcr()
{
    qWarning() << "Unimplemented code.";
}

// Text and RTF are produced by the Word converter; the sub-format, 2 for text and 3 for RTF, tells
// them apart from a Word document.
void TxtConvert::applyOptions(ConvertBusinessController *controller)
{
    if (auto *options = optionsOf<WordOptions>(controller, ConvertFormatWord))
        options->SetWordFormat(subFormat());
}

void RtfConvert::applyOptions(ConvertBusinessController *controller)
{
    if (auto *options = optionsOf<WordOptions>(controller, ConvertFormatWord))
        options->SetWordFormat(subFormat());
}

void EpubConvert::applyOptions(ConvertBusinessController *controller)
{
    optionsOf<EpubOptions>(controller, ConvertFormatEpub);
}

void PdfAConvert::applyOptions(ConvertBusinessController *controller)
{
    auto *options = optionsOf<PdfAOptions>(controller, ConvertFormatPdfA);
    const auto *setting = dynamic_cast<const Convert::PdfASetting *>(task.setting.data());
    // Settings of another class count as none, and the default of PdfASetting is used.
    const int format = setting ? setting->pdfAFormat : Convert::PdfASetting().pdfAFormat;
    qDebug() << "pdfAOptions->SetPdfAAbility(pdfASetting->pdfAFormat);" << format;
    if (options)
        options->SetPdfAAbility(format);
}

int PdfAConvert::ocrExportFile() const
{
    qWarning() << "Unimplemented code.";
    return 1;
}

void PdfAConvert::readyToOcr()
{
    qWarning() << "Unimplemented code.";
}

// Each concrete constructor sets its own task.type, so the creator fills in only the rest of the
// task. A target added to the enum needs a case here and a text in enumToString.
QSharedPointer<AbstractConvert> getConvert(Convert::Type type)
{
    AbstractConvert *convert = nullptr;
    switch (type) {
    case Convert::Docx: convert = new DocxConvert; break;
    case Convert::Doc: convert = new DocConvert; break;
    case Convert::Xlsx: convert = new XlsxConvert; break;
    case Convert::Xls: convert = new XlsConvert; break;
    case Convert::Pptx: convert = new PptxConvert; break;
    case Convert::Ppt: convert = new PptConvert; break;
    case Convert::Jpg: convert = new JpgConvert; break;
    case Convert::Jpeg: convert = new JpegConvert; break;
    case Convert::Png: convert = new PngConvert; break;
    case Convert::Bmp: convert = new BmpConvert; break;
    case Convert::Tiff: convert = new TiffConvert; break;
    case Convert::Txt: convert = new TxtConvert; break;
    case Convert::Rtf: convert = new RtfConvert; break;
    case Convert::Epub: convert = new EpubConvert; break;
    case Convert::PdfA: convert = new PdfAConvert; break;
    default: return {};
    }
    return QSharedPointer<AbstractConvert>(convert);
}
