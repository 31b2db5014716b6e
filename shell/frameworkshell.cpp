// The parts of Framework that reach the whole program: ordered start-up and shut-down, the user guide in the
// recent files and the reply filter of the web services.
#include "app/framework.h"

#include "app/afterfirstpaint.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "app/toolutil.h"
#include "cloud/cloudmanager.h"
#include "cloud/cloudservicebackend.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "config/pdfhistoryconfig.h"
#include "convert/ocr/ocrdownloadprocess.h"
#include "convert/ocr/ocrwidget.h"
#include "document/docopentask.h"
#include "document/pdfbase.h"
#include "document/pdfdocument.h"
#include "home/clouddialogmakers.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"
#include "services/network/requestmanager.h"
#include "services/update/checkupdate.h"
#include "mainwindow/mainwindow.h"
#include "widgets/appstyle.h"

#include <pagelayout/renderutil.h>
#include <pdfengine/vyxengine.h>

#include <QApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>

#include <memory>
#include <utility>

namespace {

// Service codes of a rejected account token.
constexpr int kTokenCodeFirst = 600010;
constexpr int kTokenCodeLast = 600018;
constexpr int kMaintenanceCode = 600005;
constexpr int kSuccessCode = 200;
// Success timings are sampled: 10 in 99 draws of a 32-bit value, floor(x * 99 / 2^32) < 10.
constexpr quint32 kSampleLimit = 433835081U;

void sendGa(const QString &category, const QString &action, const QString &label)
{
    if (std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance())
        ga->sendGaData(category, action, label, false);
}

} // namespace

void Framework::init(const QString &openFirst)
{
    QThread::currentThread()->setObjectName(QStringLiteral("Main UI"));
    VYX_Init();
    initLog();
    initDir();
    if (!openFirst.isEmpty()) {
        // On the task thread while the rest of start-up runs; the document's tab takes the result.
        DocOpenTask::openAhead(openFirst);
        AfterFirstPaint::run(this, [] { DocOpenTask::discardAhead(); });
    }
    // Under the style sheet, which styles over it.
    QApplication::setStyle(new AppStyle);
    initStyle();
    initFont();
    initLanguage();
    initPublicModule();
    // Every web answer passes the reply filter; the request thread starts here, before any client.
    connect(Singleton<RequestManager>::instance().get(), &RequestManager::responseFilter, this,
            &Framework::onResponseFilter);
    // A refused forced update, or an installed one, closes every document first, saving as the user chooses.
    CheckUpdate::setCloseAllTabs([this] {
        for (MainWindow *window : allMainWnd())
            if (!window->closeAllTab())
                return false;
        return true;
    });
    UserRightsCenter::setCloudTabHooks(
        [this] {
            for (MainWindow *window : allMainWnd())
                if (window->hasCloudTab())
                    return true;
            return false;
        },
        [this] {
            // What the closes save goes up with the account still signed in: a sign-out would leave it waiting
            // for the next sign-in of that account on this computer.
            return Singleton<CloudManager>::instance()->closeForSignOut([this] {
                for (MainWindow *window : allMainWnd())
                    if (!window->closeAllCloudTab())
                        return false;
                return true;
            });
        });
    // The account centre restores the signed-in account; its requests go out on the request thread. The secret
    // store's first read loads its libraries: the stored account is read once the first page is on screen.
    UserRightsCenter::setRestoreLater(true);
    if (UserRightsCenter *account = UserRightsCenter::instance().get())
        AfterFirstPaint::run(account, [account] { account->restoreStoredAccount(); });
    // The cloud store talks to the cloud service; an upload check counts the document's pages.
    CloudServiceBackend::setPageCounter([](const QString &path) { return PDFDocument::getPageCount(path); });
    CloudServiceBackend::setFileOpener([this](const QString &path) {
        if (MainWindow *window = activeMainWindow())
            window->OnOpenFile(path);
    });
    Singleton<CloudManager>::instance()->setBackend(std::make_unique<CloudServiceBackend>());
    installCloudDialogs();
    initCrashReporter();
    // The engine wrapper starts collecting the system fonts on its own thread.
    Singleton<PDFBase>::instance();
    // The start-up's analytics wait for the first page on screen, or at the latest for the end of the run.
    AfterFirstPaint::run(this, [this] { reportStartAnalytics(); });
}

void Framework::reportStartAnalytics()
{
    if (std::exchange(m_startReported, true))
        return;
    reportStartupGa();
    reportDevGa();
}

void Framework::uninit()
{
    Q_EMIT appQuit();
    writeDeviceId();

    // A task that does not stop within the wait keeps its thread alive; the manager is then left to the process
    // exit rather than destroyed under a running thread.
    bool taskThreadRunning = false;
    if (Singleton<TaskManager>::exists()) {
        std::shared_ptr<TaskManager> tasks = Singleton<TaskManager>::instance();
        if (!tasks->quit(500)) {
            taskThreadRunning = true;
            qWarning() << "task thread still running at shut-down; left alive";
            new std::shared_ptr<TaskManager>(tasks); // deliberately leaked
        }
    }
    Singleton<TaskManager>::destroy();
    // An open ahead that no tab took (a run that ended before its first page).
    DocOpenTask::discardAhead();

    // The OCR dialog and the language-data installer go here, not at the process exit after the application;
    // a running install is stopped with its process group.
    OcrWidget::releaseInstance();
    OcrDownloadProcess::releaseInstance();

    // Like the task thread, a font thread that does not stop in time is left to the process exit.
    if (Singleton<PDFBase>::exists()) {
        std::shared_ptr<PDFBase> base = Singleton<PDFBase>::instance();
        if (!base->quit()) {
            qWarning() << "font thread still running at shut-down; left alive";
            new std::shared_ptr<PDFBase>(base); // deliberately leaked
        }
    }
    Singleton<PDFBase>::destroy();

    // Uninitialise the engine only under the engine lock, so that no task is inside it. While a task is still
    // running the engine is left to the process exit.
    if (!taskThreadRunning && engineMutex.tryLock(1000)) {
        VYX_UnInit();
        engineMutex.unlock();
    } else {
        qWarning() << "engine busy at shut-down; not uninitialised";
    }

    reportStartAnalytics();
    reportShutdownGa();

    // Cloud transfers pause where they are (they resume at the next start) and their threads end.
    Singleton<CloudManager>::destroy();

    // Running requests are aborted and queued ones dropped; a request thread that does not stop is left to the
    // process exit with its manager.
    if (Singleton<RequestManager>::exists()) {
        std::shared_ptr<RequestManager> requests = Singleton<RequestManager>::instance();
        if (!requests->release())
            new std::shared_ptr<RequestManager>(requests); // deliberately leaked
    }
    Singleton<RequestManager>::destroy();
    // Its pop-up is a widget: it goes while the application still exists.
    Singleton<UserRightsCenter>::destroy();
}

void Framework::addUserGuide()
{
    const QString path = userGuidePath();
    auto record = QSharedPointer<PdfHistoryConfig>::create();
    PdfDocInfo info;
    info.filePath = path;
    record->docInfo->copyData(info);
    record->imagePath = HistoryConfig::getImagePath(RenderUtil::hashFilePath(path));
    record->openTime = QDateTime::currentDateTime();
    record->changeMask =
        PdfHistoryConfig::ImageChanged | PdfHistoryConfig::DocInfoChanged | PdfHistoryConfig::FlagsChanged;
    record->fileFlags = PdfHistoryConfig::RecentFlag;
    if (record->docInfo->lockState.isEmpty())
        record->docInfo->lockState = kLockStateUnlocked;
    Singleton<PDFClientConfig>::instance()->historyConfig()->create(record);
}

void Framework::onResponseFilter(int state, int code, const QByteArray &data, QVariant opaque, const QString &urlKey,
                                 qint64 costTime)
{
    Q_UNUSED(code);
    Q_UNUSED(opaque);
    // Only our web API's answers carry service codes; other hosts (object store, update files) are not read.
    if (state != 1 || data.isEmpty() || !urlKey.startsWith(QLatin1String("/api")))
        return;
    QJsonObject body;
    if (!ToolUtil::bufferToJson(data, &body) || !body.contains(QStringLiteral("code")))
        return;
    // Some answers give the code as digit text.
    const int serviceCode = body.value(QStringLiteral("code")).toVariant().toInt();

    if (serviceCode >= kTokenCodeFirst && serviceCode <= kTokenCodeLast) {
        showTips(tr("The user token is invalid."));
        if (Singleton<UserRightsCenter>::exists())
            UserRightsCenter::instance()->loginException(serviceCode);
    } else if (serviceCode == kSuccessCode) {
        if (QRandomGenerator::global()->generate() < kSampleLimit)
            sendGa(QStringLiteral("WebRequest"), urlKey, QString::number(costTime));
        return;
    } else if (serviceCode == kMaintenanceCode) {
        showTips(tr("This feature is currently under maintenance. Please try again later."));
    } else {
        const QString message = body.value(QStringLiteral("message")).toString();
        if (!message.isEmpty())
            showTips(message);
    }
    sendGa(QStringLiteral("RequestErrorCode"), urlKey, QString::number(serviceCode));
}
