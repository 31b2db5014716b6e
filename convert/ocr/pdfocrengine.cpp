/*
 * Turns a prepared parameter record into one OCR run and reports its outcome by signal. A caller
 * fetches a format's record with getOcrParams, fills it in and calls exportFile, which passes a
 * copy to runExport; that loads the engine, hands over the settings, blocks until the run ends and
 * unloads it. Progress comes back through a plain function to the OcrCallback singleton, whose
 * cancel flag travels the other way. One lock guards the record cache briefly, another is held for
 * a whole export.
 */
#include "convert/ocr/pdfocrengine.h"

#include <ocr/ocrlibrary.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QStandardPaths>

#include <memory>

namespace {

// The library's codes for the export kinds (Pdf, Word, Excel, Ppt, Txt, Rtf, Epub, Html).
const int kLibraryCode[] = {0, 2, 3, 4, 6, 5, 8, 7};

// The length counts bytes, not characters ("é" gives 2), and the buffer lives only until the
// setter returns.
template <typename Setter>
void passUtf8(const QString &text, Setter setter)
{
    const QByteArray utf8 = text.toUtf8();
    setter(utf8.constData(), int(utf8.size()));
}

} // namespace

PdfOcrEngine *PdfOcrEngine::getInstance()
{
    static PdfOcrEngine engine;
    return &engine;
}

PdfOcrEngine::PdfOcrEngine()
{
    // The name matches the one in the signal signatures, which queued connections need to carry
    // the type between threads.
    qRegisterMetaType<PdfOcrEngine::ExportFile>("PdfOcrEngine::ExportFile");
    m_logFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/OcrLog/");
    // A cancel belongs to the export it was meant for: cleared as soon as that export has reported.
    connect(this, &PdfOcrEngine::ocrError, this, [] { OcrCallback::GetInstance()->init(); }, Qt::DirectConnection);
    // Direct, so that the flag is cleared inside the emit, while runExport still holds the export
    // lock. Queued, the clearing could run late and wipe out a cancel meant for the next export.
    connect(this, &PdfOcrEngine::ocrSucess, this, [] { OcrCallback::GetInstance()->init(); }, Qt::DirectConnection);
}

// Callers asking for the same format share one record, and each call resets it: fetch it once,
// fill it in, then export.
QSharedPointer<OcrParams> PdfOcrEngine::getOcrParams(ExportFile type)
{
    QMutexLocker locker(&m_cacheLock);
    QSharedPointer<OcrParams> &entry = m_cache[type];
    if (!entry) {
        switch (type) {
        case Pdf: entry.reset(new OcrPdfParams); break;
        case Word: entry.reset(new OcrWordParams); break;
        case Excel: entry.reset(new OcrExcelParams); break;
        case Ppt: entry.reset(new OcrPptParams); break;
        case Txt: entry.reset(new OcrTxtParams); break;
        case Rtf: entry.reset(new OcrRtfParams); break;
        case Epub: entry.reset(new OcrEpubParams); break;
        case Html: entry.reset(new OcrHtmlParams); break;
        default: break;
        }
    }
    QSharedPointer<OcrParams> record = entry;
    if (record)
        record->init();
    return record;
}

void PdfOcrEngine::exportFile(ExportFile type)
{
    QSharedPointer<OcrParams> record;
    {
        QMutexLocker locker(&m_cacheLock);
        record = m_cache.value(type);
    }
    // The range check also keeps type a valid index into the eight entries of kLibraryCode.
    if (!record || type < Pdf || type > Html)
        return;
    // A snapshot of its exact class: changes to the cached record during the export do not reach it.
    std::unique_ptr<OcrParams> snapshot;
    // Pdf, Word and Excel are copied as their own classes because runExport casts back to them; a
    // copy as OcrParams would lose their extra fields. For these three, a record of another class
    // leaves the snapshot null and nothing runs.
    switch (type) {
    case Pdf:
        if (auto *pdf = dynamic_cast<OcrPdfParams *>(record.data()))
            snapshot = std::make_unique<OcrPdfParams>(*pdf);
        break;
    case Word:
        if (auto *word = dynamic_cast<OcrWordParams *>(record.data()))
            snapshot = std::make_unique<OcrWordParams>(*word);
        break;
    case Excel:
        if (auto *excel = dynamic_cast<OcrExcelParams *>(record.data()))
            snapshot = std::make_unique<OcrExcelParams>(*excel);
        break;
    default:
        snapshot = std::make_unique<OcrParams>(*record);
        break;
    }
    // The enum value picks the library's code by position: Txt is 4 and gives 6.
    if (snapshot)
        runExport(type, *snapshot, kLibraryCode[type]);
}

void PdfOcrEngine::runExport(ExportFile type, const OcrParams &params, int libraryCode)
{
    // Held until the engine is unloaded, signals included. The mutex is not recursive, so a
    // directly connected receiver must not start another export.
    QMutexLocker exportLocker(&m_exportLock);
    // Cleared only once this export has the engine: an export still waiting must not clear the cancel of the
    // running one.
    OcrCallback::GetInstance()->init();
    if (!setUpEngine(params)) {
        // No engine: said out loud, so that the window waiting for the result does not wait for ever.
        UnLoadOcrEngine();
        emit ocrError(type, params.outFilename(), QStringLiteral("The OCR engine cannot be loaded."), -1);
        return;
    }
    const QByteArray languages = getOcrLanguages(params);
    if (IExportParams *exportParams = m_engine->getExportParams(libraryCode)) {
        exportParams->setLanguages(languages.constData(), int(languages.size()));
        const QList<int> pages = params.pages();
        if (!pages.isEmpty()) {
            QList<int32_t> list(pages.begin(), pages.end());
            exportParams->setPages(list.constData(), int(list.size()));
        }
        // The library's interface picks the branch; the static_cast relies on exportFile having
        // paired the code with the matching record. Values outside the checked ranges are not
        // passed on: a mrcMode of 3 leaves the library's own setting in place.
        if (auto *pdf = dynamic_cast<IPdfExportParams *>(exportParams)) {
            const auto &record = static_cast<const OcrPdfParams &>(params);
            if (record.mrcMode() >= 0 && record.mrcMode() <= 2)
                pdf->setMrcMode(record.mrcMode());
            if (record.exportMode() >= 0 && record.exportMode() <= 4)
                pdf->setExportMode(record.exportMode());
            if (record.scenario() >= 0 && record.scenario() <= 3)
                pdf->setScenario(record.scenario());
            pdf->setDpi(record.pdfDpi());
        } else if (auto *word = dynamic_cast<IWordExportParams *>(exportParams)) {
            const auto &record = static_cast<const OcrWordParams &>(params);
            if (record.outPutType() == 0 || record.outPutType() == 1)
                word->setOutputType(record.outPutType());
        } else if (auto *excel = dynamic_cast<IExcelExportParams *>(exportParams)) {
            const auto &record = static_cast<const OcrExcelParams &>(params);
            excel->setPagePerWorksheet(record.pagePerWorksheet());
            if (record.outputType() == 0 || record.outputType() == 1)
                excel->setOutputType(record.outputType());
        }
    }
    // Comes after loading, so a failed load reports ocrError with no ocrStart before it.
    emit ocrStart(type);
    int result = m_engine->runExport(libraryCode);
    QString error = getLastError();
    if (result == 0 && OcrCallback::GetInstance()->isCancel()) {
        // The cancel came after the library's last look at it: the result is not wanted.
        QFile::remove(params.outFilename());
        result = OcrResultCancelled;
    }
    if (result != 0) {
        // Asked before the emit, which clears the flag. A cancel changes the text alone; the code
        // stays as it is in result.
        if (OcrCallback::GetInstance()->isCancel())
            error = QStringLiteral("The operation was canceled.");
        emit ocrError(type, params.outFilename(), error, result);
    } else {
        emit ocrSucess(type, params.outFilename());
    }
    UnLoadOcrEngine();
    m_engine = nullptr;
}

bool PdfOcrEngine::setUpEngine(const OcrParams &params)
{
    QDir().mkpath(m_logFolder);
    m_engine = LoadOcrEngine(0, nullptr);
    if (!m_engine) {
        qDebug() << "Can not load ocr engine";
        return false;
    }
    passUtf8(m_logFolder, [this](const char *text, int length) { m_engine->setLogPath(text, length); });
    passUtf8(params.inputFilename(), [this](const char *text, int length) { m_engine->setInputFile(text, length); });
    passUtf8(params.outFilename(), [this](const char *text, int length) { m_engine->setOutputFile(text, length); });
    m_engine->setProgressCallback(ocrProgressCallback);
    passUtf8(params.filePassword(), [this](const char *text, int length) { m_engine->setPassword(text, length); });
    qDebug() << "ocr output path:" << params.outFilename();
    return true;
}

QByteArray PdfOcrEngine::getOcrLanguages(const OcrParams &params) const
{
    // "English" and "French" become "English,French"; an empty list gives empty bytes.
    const QByteArray out = params.ocrLanguages().join(QLatin1Char(',')).toUtf8();
    qDebug() << "ocr languages:" << out;
    return out;
}

QString PdfOcrEngine::getLastError()
{
    QString text;
    if (m_engine) {
        // A null buffer asks for the size, and the second call fills a buffer of that size. Zero
        // or less leaves the text empty.
        const int size = m_engine->readLastError(nullptr);
        if (size > 0) {
            QByteArray buffer(size, '\0');
            m_engine->readLastError(buffer.data());
            text = QString::fromUtf8(buffer.constData());
        }
    }
    qDebug() << "ocr error:" << text;
    return text;
}

QStringList PdfOcrEngine::missingPackages(const QStringList &languages)
{
    return OcrMissingPackages(languages);
}

QString PdfOcrEngine::packageOf(const QString &language)
{
    return OcrPackageOf(language);
}

OcrCallback *OcrCallback::GetInstance()
{
    static OcrCallback callback;
    return &callback;
}

void OcrCallback::init()
{
    QMutexLocker locker(&m_mutex);
    m_cancel = false;
}

// Just raises the flag. With no export running it has no effect, as the next one clears it on
// starting.
void OcrCallback::cancelOcr()
{
    QMutexLocker locker(&m_mutex);
    m_cancel = true;
}

bool OcrCallback::isCancel()
{
    QMutexLocker locker(&m_mutex);
    return m_cancel;
}

// Emitted without the lock, so that a receiver on the exporting thread may cancel.
void OcrCallback::sendProgress(int progress)
{
    emit ocrProgress(progress);
}

void OcrCallback::sendCompleteSig()
{
    emit ocrComplete();
}

// The cancel flag is answered before the signals go out, so a cancel made by a receiver of this
// report counts from the next one. The cancel pointer may be null.
void ocrProgressCallback(int progress, bool *cancel)
{
    qDebug() << "OcrCallback" << "progress" << ":" << progress;
    OcrCallback *bridge = OcrCallback::GetInstance();
    if (cancel)
        *cancel = bridge->isCancel();
    bridge->sendProgress(progress);
    // Reaching 100 is not yet success: runExport may still end with ocrError after this.
    if (progress == 100)
        bridge->sendCompleteSig();
}
