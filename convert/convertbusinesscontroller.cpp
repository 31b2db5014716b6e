/*
 * Wraps the conversion library's single converter and feeds it one job at a time. A job takes the
 * job mutex through JobScope, copies its task into the converter, then blocks in doConvert while
 * the library calls ConvertToCallback, which passes out a pending cancel and emits the progress
 * signal. Cancelling never touches the converter itself: it goes through the global flag and two
 * sets of job ids, guarded by a mutex of their own. The document registry and the PDF checks stand
 * apart from this path, the checks opening their own PDFDocument under the engine lock.
 */
#include "convert/convertbusinesscontroller.h"

#include "app/enginelocker.h"
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "convert/abstractconvert.h"
#include "convert/convertinstance.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>

// Global because the library's callback has no parameter that could carry a controller or job.
std::atomic<bool> g_createCease{false};

namespace {

// Hands a text to the library as UTF-8 with its byte length.
template <typename Setter>
void passUtf8(const QString &text, Setter setter)
{
    // The local array keeps the bytes alive during the setter call; the pointer is invalid once
    // this function returns. The length counts bytes, not characters, so "é" is passed as 2.
    const QByteArray utf8 = text.toUtf8();
    setter(utf8.constData(), int(utf8.size()));
}

} // namespace

ConvertBusinessController::ConvertBusinessController()
{
    // Reports are emitted on the converting thread; a receiver on another thread gets them through
    // a queued connection, which needs the type registered.
    qRegisterMetaType<Convert::Status>("Convert::Status");
}

ConvertBusinessController::~ConvertBusinessController() = default;

void ConvertBusinessController::init()
{
    // Settings made on an earlier converter are lost here, so everything below must be applied
    // again to each new one.
    m_converter.reset(CreatePdfConverter(1));
    const QString logFolder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/ConvLog/");
    passUtf8(logFolder, [this](const char *text, int length) { m_converter->SetLogPath(text, length); });
    const QString pluginFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/plugin/convent");
    qDebug() << "ConvertBusinessController::init" << pluginFolder;
    passUtf8(pluginFolder, [this](const char *text, int length) { m_converter->SetPluginPath(text, length); });
    // The helper programs' time limit: "Convert/ToolTimeout" in Settings.ini (seconds), unless set here.
    int timeout = m_toolTimeout;
    // A positive value set by the caller wins without opening the settings file. A stored value of
    // 0, a negative one or text that is no number ends as 300 below.
    if (timeout <= 0) {
        const QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
        timeout = settings.value(QStringLiteral("Convert/ToolTimeout"), 300).toInt();
    }
    m_converter->SetToolTimeout(timeout > 0 ? timeout : 300);
}

void ConvertBusinessController::insertDocBC(QSharedPointer<DocBusinessController> controller)
{
    if (!controller)
        return;
    const QString path = controller->docInfo().filePath;
    QMutexLocker locker(&m_docsMutex);
    // A second document with the same path takes the place of the first.
    m_docs.insert(path, controller);
}

void ConvertBusinessController::removeDocBC(QSharedPointer<DocBusinessController> controller)
{
    if (!controller)
        return;
    const QString path = controller->docInfo().filePath;
    QMutexLocker locker(&m_docsMutex);
    // Only the document itself: another tab may have registered the same path since.
    if (m_docs.value(path) == controller)
        m_docs.remove(path);
}

QList<QSharedPointer<DocBusinessController>> ConvertBusinessController::getDocBCList() const
{
    QMutexLocker locker(&m_docsMutex);
    // The caller gets a snapshot whose shared pointers keep the documents alive even if they are
    // removed afterwards.
    return m_docs.values();
}

QList<QString> ConvertBusinessController::getDocList() const
{
    QMutexLocker locker(&m_docsMutex);
    return m_docs.keys();
}

QSharedPointer<DocBusinessController> ConvertBusinessController::getDocBc(const QString &path) const
{
    QMutexLocker locker(&m_docsMutex);
    return m_docs.value(path);
}

int ConvertBusinessController::checkPassword(PdfDocInfo *info)
{
    // Declared before the documents, so the lock is released only after they are destroyed.
    EngineLocker lock;
    PDFDocument doc;
    const OpenResult opened = doc.open(info->filePath, info->openPassword);
    int result = 0;
    switch (opened) {
    case OpenResult::Opened:
        result = 1;
        break;
    case OpenResult::Damaged:
    case OpenResult::Unreadable:
        result = 5;
        break;
    case OpenResult::NeedPassword:
        result = 3;
        break;
    case OpenResult::Certificate:
    case OpenResult::CertificateAlt:
        result = 4;
        break;
    default:
        result = 0;
        break;
    }
    // A file that opens without a password opens with any other too: there only its owner password counts.
    if (result == 1 && !info->openPassword.isEmpty() && !doc.hasFullAccess()) {
        PDFDocument plain;
        // Example: a file without an open password is given "abc" and grants no full access; it
        // also opens with an empty password, so the result becomes 3. If the empty password fails,
        // "abc" was really needed and the result stays 1.
        if (plain.open(info->filePath, QString()) == OpenResult::Opened)
            result = 3;
        plain.release();
    }
    // Runs before the result can turn into 2, so the record is filled for 2 as well; for other
    // outcomes its fields stay as they were.
    if (result == 1) {
        info->pageCount = doc.pageCount();
        info->permissions = doc.permissions();
        info->fullAccess = doc.hasFullAccess();
        if (info->openPassword.isEmpty() && !doc.isCopyTextPermission()) {
            qDebug() << "ConvertBusinessController::checkPassword isCopyAccessTextPermission"
                     << "pDoc.docInfo().isCopyTextPermission()" << "false";
            result = 2;
        }
    }
    doc.release();
    return result;
}

bool ConvertBusinessController::checkScannedFile(PdfDocInfo *info)
{
    EngineLocker lock;
    PDFDocument doc;
    doc.open(info->filePath, info->openPassword);
    const bool scanned = doc.detectsDocIsScanned();
    doc.release();
    return scanned;
}

PdfConverter *ConvertBusinessController::getPdfConvert() const
{
    return m_converter.get();
}

quint64 ConvertBusinessController::newJobId()
{
    // Counts up before returning, so the first id is 1 and 0 stays free to mean "no job".
    return ++m_lastJobId;
}

ConvertBusinessController::JobScope::JobScope(ConvertBusinessController *controller, quint64 jobId)
    : m_controller(controller)
{
    // Not recursive: a thread that already holds a JobScope would block here forever.
    controller->m_jobMutex.lock();
    // A request left from an earlier job (or for none) is not this job's.
    g_createCease.store(false);
    // The job mutex is held, so no other job is inside the converter being replaced. The exchange
    // comes first, which uses up the request even when no converter exists yet.
    if (controller->m_replaceConverter.exchange(false) || !controller->m_converter)
        controller->init();
    // Must come after the flag is cleared and before the set is searched. A cancel arriving
    // earlier is found in the set, a later one sees the job running and sets the flag itself.
    controller->m_runningJob.store(jobId);
    QMutexLocker cancelLocker(&controller->m_cancelMutex);
    if (controller->m_cancelledJobs.remove(jobId))
        g_createCease.store(true);
}

ConvertBusinessController::JobScope::~JobScope()
{
    {
        QMutexLocker cancelLocker(&m_controller->m_cancelMutex);
        // Recorded as ended before the running id is reset, so a late cancel finds the id in one
        // place or the other and doesn't leave it in m_cancelledJobs.
        m_controller->m_endedJobs.insert(m_controller->m_runningJob.load());
    }
    m_controller->m_runningJob.store(0);
    g_createCease.store(false);
    // Unlocked last; otherwise the next job could store its id and have it overwritten with 0.
    m_controller->m_jobMutex.unlock();
}

bool ConvertBusinessController::initConvert(AbstractConvert *convert)
{
    return initConvert(convert->task);
}

bool ConvertBusinessController::initConvert(const Convert::TaskInfo &task)
{
    if (!m_converter)
        init();
    m_converter->SetInputFormat(task.inputFmt);
    passUtf8(task.inputFile, [this](const char *text, int length) { m_converter->SetInputFile(text, length); });
    passUtf8(task.outputFile, [this](const char *text, int length) { m_converter->SetOutputFile(text, length); });
    passUtf8(task.password, [this](const char *text, int length) { m_converter->SetPassword(text, length); });
    m_converter->SetProgressCallback(ConvertToCallback);
    return true;
}

ConvertErrorCode ConvertBusinessController::doConvert(ConvertOutPutFormat format)
{
    qDebug() << "ConvertBusinessController::doConvert" << int(format);
    if (!m_converter)
        init();
    return ConvertErrorCode(m_converter->Convert(format));
}

ConvertErrorCode ConvertBusinessController::toPdf(const Convert::TaskInfo &task)
{
    // The scope lasts until doConvert has returned, so the converter stays reserved for the whole
    // sequence.
    JobScope job(this, task.jobId ? task.jobId : newJobId());
    initConvert(task);
    return doConvert(ConvertFormatPdf);
}

ConvertErrorCode ConvertBusinessController::officeToPDf(const Convert::TaskInfo &task)
{
    return toPdf(task);
}

ConvertErrorCode ConvertBusinessController::imageToPDF(const Convert::TaskInfo &task)
{
    return toPdf(task);
}

void ConvertBusinessController::PdfConvertProjectDestroy()
{
    // The running job stops at its next report; the next job starts on a fresh converter.
    if (m_runningJob.load())
        g_createCease.store(true);
    // Only a mark, since a job may be using the converter on another thread; JobScope does the
    // replacement.
    m_replaceConverter.store(true);
}

void ConvertBusinessController::cancelJob(quint64 jobId)
{
    if (jobId == 0)
        return;
    QMutexLocker locker(&m_cancelMutex);
    if (m_runningJob.load() == jobId) {
        g_createCease.store(true);
    } else if (!m_endedJobs.contains(jobId)) {
        // Example: cancelling job 7 while job 6 runs stores 7 here; when 7 starts, its JobScope
        // removes the id and raises the flag.
        m_cancelledJobs.insert(jobId);
    }
}

void ConvertBusinessController::processUpdate(Convert::Status status)
{
    emit signalProcessUpdate(status);
}

void ConvertToCallback(ConvertInfo state, double progress, bool *cancel)
{
    // Reads and clears in one step, so one request stops one conversion and a request arriving in
    // between is not lost.
    const bool requested = g_createCease.exchange(false);
    qDebug() << "ConvertToCallback" << int(state) << progress << (*cancel ? "true" : "false");
    *cancel = requested;
    ConvertBusinessController *controller = Singleton<ConvertInstance>::instance()->GetConvert();
    Convert::Status status;
    status.state = state;
    status.progress = progress;
    status.jobId = controller->runningJob();
    emit controller->signalProcessUpdate(status);
}
