/*
 * Carries an update from the query to the installed package in a chain of slots on one object.
 * checkForUpdate sends the query, onCheckUpdateFinished turns the answer into an offer and shows
 * it, onUpdateNow downloads the package, and onDownloadProgress hands it to a worker thread that
 * checks and installs it and reports through macFinish. onMacFinish then closes the documents and
 * quits, or withdraws the install when a document stays open. m_info holds the accepted offer for
 * the later steps, and a forced offer leads back to the download or out of the program at several
 * of them.
 */
#include "checkupdate.h"

#include "app/jobpool.h"
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "services/network/filedownload.h"
#include "services/network/requestmanager.h"
#include "services/network/requestresource.h"
#include "services/network/requesttask.h"
#include "services/network/servicesetup.h"
#include "updatewidget.h"
#include "widgets/messagedialog.h"

#include <update/updateinstaller.h>
#include <update/updateverifier.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>
#include <QtConcurrent>

#include "app/toolutil.h"

namespace {

const QString kProductId = QStringLiteral("2804");
const QString kShortVersion = QStringLiteral("1.1.0");
constexpr int kForcedType = 101;
// Internal result: the package's size or digest does not match the signed offer.
constexpr int kPackageMismatch = -2;

// One hook for all CheckUpdate objects, empty until setCloseAllTabs runs; being a local static, it
// is built at its first use and so does not depend on start-up order.
std::function<bool()> &closeAllTabsHook()
{
    static std::function<bool()> hook;
    return hook;
}

QString serviceSetting(const QString &key)
{
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    return settings.value(QStringLiteral("Services/") + key).toString().trimmed();
}

QString networkErrorText()
{
    return QCoreApplication::translate("CheckUpdate",
                                       "The network is abnormal. Please check the network and try again.");
}

// A warning with "Try Again"; true when the user asks to try again.
bool askTryAgain()
{
    MessageDialog box;
    box.setTipMessage(networkErrorText(), MessageDialog::MSG_TYPE_WARN);
    box.setConfirmButtonText(QCoreApplication::translate("CheckUpdate", "Try Again"));
    return box.exec() == 1;
}

} // namespace

CheckUpdate::CheckUpdate() : m_publicKey(vyxupdate::builtInPublicKey())
{
    // updateNow carries a NewVersionInfo over a queued connection, which needs the type known to
    // Qt's meta-object system.
    qRegisterMetaType<NewVersionInfo>();
    // macFinish is emitted on a worker thread; the queued connection brings onMacFinish back to
    // the thread of this object, where it may open dialogs.
    connect(this, &CheckUpdate::macFinish, this, &CheckUpdate::onMacFinish, Qt::QueuedConnection);
    m_installer = [](const QString &package) {
        return vyxupdate::install(package, QCoreApplication::applicationDirPath(),
                                  QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                                  QCoreApplication::applicationPid());
    };
    m_withdraw = [] { vyxupdate::withdrawInstall(QCoreApplication::applicationDirPath()); };
    m_quit = [] { QCoreApplication::quit(); };
}

CheckUpdate::~CheckUpdate() = default;

QString CheckUpdate::upgradeFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/upgrade.tar.gz");
}

QString CheckUpdate::upgradeConfigPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/upgrade.ini");
}

void CheckUpdate::setCloseAllTabs(std::function<bool()> closeAllTabs)
{
    closeAllTabsHook() = std::move(closeAllTabs);
}

bool CheckUpdate::closeTabAndQuit()
{
    // With no hook set there is nothing to close, so the answer is true and the caller may quit.
    return !closeAllTabsHook() || closeAllTabsHook()();
}

void CheckUpdate::tipUpgradeFail()
{
    MessageDialog box;
    box.setTipMessage(tr("Upgrade failed."), MessageDialog::MSG_TYPE_ERROR);
    box.hideCancelButton();
    box.exec();
}

void CheckUpdate::checkForUpdate(bool manual)
{
    // Without an update service or key there is nothing to ask; only a check the user started says so.
    if (!ServiceSetup::isConfigured(ServiceSetup::Service::Update)) {
        if (manual)
            ServiceSetup::tellNotSetUp(ServiceSetup::Service::Update);
        return;
    }
    if (m_publicKey.isEmpty()) {
        if (manual)
            tipNoUpdateKey();
        return;
    }
    if (!manual && Singleton<PDFClientConfig>::instance()->appCfg()->getPreferences().update.checkDay ==
                       PreferencesParam::UpdateParam::kNeverCheck)
        return;
    std::shared_ptr<RequestManager> manager = Singleton<RequestManager>::instance();
    if (!manager)
        return;
    RequestTask *task = manager->makeRequestTask();
    connect(task, &RequestTask::finished, this, &CheckUpdate::onCheckUpdateFinished);

    const QString platform = QStringLiteral("linux");
    // The text that is hashed is a=u&lang=en&pid=2804&platform=linux&v=1.1.0&key= followed by
    // UpdateSigningText. Its values must match those in the query below; package_type is sent but
    // is not part of the hashed text.
    const QString signedText =
        QStringLiteral("a=%1&lang=%2&pid=%3&platform=%4&v=%5")
            .arg(QStringLiteral("u"), QStringLiteral("en"), kProductId, platform, kShortVersion) +
        QStringLiteral("&key=") + serviceSetting(QStringLiteral("UpdateSigningText"));
    const QString verify =
        QString::fromLatin1(QCryptographicHash::hash(signedText.toLatin1(), QCryptographicHash::Md5).toHex());
    const QMap<QString, QString> query{
        {QStringLiteral("a"), QStringLiteral("u")},
        {QStringLiteral("lang"), QStringLiteral("en")},
        {QStringLiteral("pid"), kProductId},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("v"), kShortVersion},
        {QStringLiteral("package_type"),
         QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64") ? QStringLiteral("1") : QStringLiteral("6")},
        {QStringLiteral("verify"), verify}};

    IRequest::RequestStruct record = task->requestStruct();
    record.request.setUrl(QUrl(RequestResource::formatUrl(serviceSetting(QStringLiteral("UpdateUrl")), query)));
    record.opaque = manual;
    task->setRequest(record);
    manager->addTask(task, true);
}

NewVersionInfo CheckUpdate::parseOffer(const QByteArray &data) const
{
    NewVersionInfo info;
    QJsonObject body;
    if (data.isEmpty() || !ToolUtil::bufferToJson(data, &body))
        return info;
    // Only the JSON number 1 counts: the text "1", true or a missing field leaves hasUpdate false.
    const QJsonValue need = body.value(QStringLiteral("NeedUpdate"));
    if (!need.isDouble() || need.toDouble() != 1)
        return info;
    info.downloadUrl = body.value(QStringLiteral("DownloadURL")).toString();
    info.version = body.value(QStringLiteral("Version")).toString();
    info.whatsNew = body.value(QStringLiteral("What's News")).toString();
    info.md5 = body.value(QStringLiteral("MD5")).toString();
    info.sha256 = body.value(QStringLiteral("SHA256")).toString();
    info.signature = body.value(QStringLiteral("Signature")).toString();
    info.upgradeType = body.value(QStringLiteral("upgrade_type")).toInt();
    // The size is read as text; a JSON number would give an empty string here, hence 0, and the
    // offer would fail the size test below.
    info.fileSize = body.value(QStringLiteral("FileSize")).toString().toLongLong();
    // The C locale reads the English day and month names whatever the user's language. A date that
    // does not parse leaves the field empty but does not drop the offer.
    const QDateTime released = QLocale::c().toDateTime(body.value(QStringLiteral("Release Date")).toString(),
                                                       QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    info.releaseDate = released.isValid() ? released.toString(QStringLiteral("yyyy-MM-dd")) : QString();

    static const QRegularExpression hex64(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    const bool https =
        QUrl(info.downloadUrl).scheme() == QLatin1String("https") && !QUrl(info.downloadUrl).host().isEmpty();
    // The cheap tests come first and && stops at the first failure, so verifyOffer sees only a
    // positive size and a digest of 64 hex digits. The file itself is tied to the offer later,
    // when its size and SHA-256 are checked after the download.
    info.hasUpdate =
        https && info.fileSize > 0 && hex64.match(info.sha256).hasMatch() &&
        vyxupdate::verifyOffer(m_publicKey, info.version, info.fileSize, info.sha256, info.upgradeType, info.signature);
    if (!info.hasUpdate) {
        qInfo() << "update offer dropped: not signed by the update key or without an https package";
        return info;
    }
    // A signed offer may still be an old one played back: only a newer version is offered.
    qsizetype suffix = 0;
    const QVersionNumber offered = QVersionNumber::fromString(info.version, &suffix);
    // suffix is where parsing stopped, so "1.2.0-beta" stops at 5 of 10 characters and is dropped.
    // normalized() removes trailing zeros: an offered "1.1" equals 1.1.0 and is dropped, while
    // "1.1.1" and "1.10" are newer.
    if (offered.isNull() || suffix != info.version.size() ||
        offered.normalized() <= QVersionNumber::fromString(kShortVersion).normalized()) {
        qInfo() << "update offer dropped: version" << info.version << "is not newer than" << kShortVersion;
        info.hasUpdate = false;
    }
    return info;
}

// Tells whether enough days have passed since the last prompt, and records a new prompt time. With
// a 7-day interval and a prompt 3 days ago, it returns false and leaves the date alone; with force
// it stores the current time but still returns false, so the caller has to look at isForced
// itself. With no valid date the answer is true.
bool CheckUpdate::checkUpdateTip(bool force)
{
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    PreferencesParam preferences = config->getPreferences();
    bool verdict = true;
    if (preferences.update.lastTipDate.isValid()) {
        const int interval = preferences.update.checkDay > 0 ? preferences.update.checkDay : 14;
        verdict = preferences.update.lastTipDate.daysTo(QDateTime::currentDateTime()) >= interval;
        if (!verdict && !force)
            return false;
    }
    preferences.update.lastTipDate = QDateTime::currentDateTime();
    config->setPreferences(preferences);
    return verdict;
}

void CheckUpdate::onCheckUpdateFinished(int state, int code, const QByteArray &data, QVariant opaque)
{
    Q_UNUSED(code);
    const bool manual = opaque.toBool();
    if (state != 1) {
        // Queued so that this slot returns before the next check starts. An automatic check fails
        // silently.
        if (manual && askTryAgain())
            QMetaObject::invokeMethod(
                this, [this, manual] { checkForUpdate(manual); }, Qt::QueuedConnection);
        return;
    }
    // parseOffer also gives hasUpdate false for an unreadable body; stopping here keeps such an
    // answer from being shown as "already the latest version".
    QJsonObject body;
    if (data.isEmpty() || !ToolUtil::bufferToJson(data, &body))
        return;
    const NewVersionInfo info = parseOffer(data);
    if (!info.hasUpdate) {
        if (manual) {
            MessageDialog box;
            box.setTipMessage(tr("The version is already the latest version."), MessageDialog::MSG_TYPE_INFO);
            box.hideCancelButton();
            box.exec();
        }
        return;
    }
    const bool allowed = checkUpdateTip(info.isForced());
    if (!allowed && !manual && !info.isForced())
        return;
    for (;;) {
        UpdateWidget dialog;
        // With a direct connection onUpdateNow would open the progress dialog inside the button's
        // click, before closeDialog(1) could end this one.
        connect(&dialog, &UpdateWidget::updateNow, this, &CheckUpdate::onUpdateNow, Qt::QueuedConnection);
        dialog.setVersionInfo(info);
        dialog.setCancelBtnVisible(!info.isForced());
        if (dialog.exec() == 1 || !info.isForced())
            return;
        // A refused forced update: the program goes only once every document closed; else the offer stays.
        if (closeTabAndQuit()) {
            QCoreApplication::quit();
            return;
        }
    }
}

void CheckUpdate::onUpdateNow(const NewVersionInfo &versionInfo)
{
    m_info = versionInfo;
    if (m_download && m_download->isInDownloading()) {
        showUpdateProgress();
        return;
    }
    if (!m_download) {
        m_download = new FileDownload(true, this);
        connect(m_download, &FileDownload::progress, this, &CheckUpdate::onDownloadProgress, Qt::QueuedConnection);
    }
    // Either digest merely identifies the download here; the check that decides about installing
    // is verifyFile, with size and SHA-256, afterwards.
    m_download->setFileInfo(quint64(m_info.fileSize), m_info.md5.isEmpty() ? m_info.sha256 : m_info.md5);
    m_download->start(m_info.downloadUrl, upgradeConfigPath(), upgradeFilePath());
    showUpdateProgress();
}

void CheckUpdate::showUpdateProgress()
{
    if (!m_progress) {
        m_progress = new UpdateProgress;
        connect(m_progress, &UpdateProgress::cancelDownload, this, &CheckUpdate::onCancelDownload);
        connect(m_progress, &UpdateProgress::closeDialog, this, &CheckUpdate::onProgressClosed, Qt::QueuedConnection);
    }
    m_progress->setProgress(0);
    m_progress->setTipText(tr("Downloading:"));
    m_progress->setCancelBtnEnable(!m_info.isForced());
    QPointer<UpdateProgress> dialog = m_progress;
    dialog->exec();
}

// Codes follow UpdateProgress: 1 from the download and install steps, 2 from Cancel, 0 when the
// window is closed otherwise. Only 0 on a forced update leads to quitting, since Cancel is
// disabled for it.
void CheckUpdate::onProgressClosed(int code)
{
    if (m_progress) {
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    if (m_download && m_download->isInDownloading())
        m_download->stop();
    if (code == 0 && m_info.isForced())
        quitForForcedUpdate();
}

// If a document stays open the program cannot quit, so the download is started again; queued, to
// leave this slot before the next progress dialog blocks.
void CheckUpdate::quitForForcedUpdate()
{
    if (closeTabAndQuit())
        QCoreApplication::quit();
    else
        QMetaObject::invokeMethod(
            this, [this] { onUpdateNow(m_info); }, Qt::QueuedConnection);
}

void CheckUpdate::onDownloadProgress(int status, int value)
{
    // The download fills the first 80 points of the bar: 50 becomes 40, and 100 becomes 80. Status
    // 1 is a failure, and any other value falls through to the installation.
    if (status == 0) {
        if (m_progress)
            m_progress->setProgress(int(value * 0.8));
        return;
    }
    if (status == 1) {
        if (m_progress)
            Q_EMIT m_progress->closeDialog(1);
        if (askTryAgain())
            QMetaObject::invokeMethod(
                this, [this] { onUpdateNow(m_info); }, Qt::QueuedConnection);
        return;
    }
    if (m_progress) {
        m_progress->setCancelBtnEnable(false);
        m_progress->setProgress(80);
        m_progress->setTipText(tr("Installing:"));
    }
    // The worker reports nothing until it ends, so these two timers move the bar to 85 after 10
    // seconds and to 90 after 20; they do nothing when m_progress is null by then.
    QTimer::singleShot(10000, this, [this] {
        if (m_progress)
            m_progress->setProgress(85);
    });
    QTimer::singleShot(20000, this, [this] {
        if (m_progress)
            m_progress->setProgress(90);
    });
    // Checking and unpacking read the whole package: off the GUI thread.
    const QString package = upgradeFilePath();
    // Copies for the worker: m_info and m_installer may change on the GUI thread while it runs.
    const NewVersionInfo info = m_info;
    const std::function<int(const QString &)> installer = m_installer;
    (void)QtConcurrent::run(jobPool(), [this, package, info, installer] {
        // The installer runs only on a file that matches the offer; otherwise the mismatch code
        // stands and the file is deleted.
        int result = kPackageMismatch;
        if (vyxupdate::verifyFile(package, info.fileSize, info.sha256))
            result = installer(package);
        else
            QFile::remove(package);
        Q_EMIT macFinish(result);
    });
}

void CheckUpdate::onCancelDownload()
{
    if (m_download && m_download->isInDownloading())
        m_download->stop();
}

void CheckUpdate::onMacFinish(int errorCode)
{
    qInfo() << "update installation result" << errorCode;
    if (m_progress)
        Q_EMIT m_progress->closeDialog(1);
    // The delay lets the queued onProgressClosed remove the progress dialog before another modal
    // box opens.
    QTimer::singleShot(10, this, [this, errorCode] {
        if (errorCode != 0) {
            tipUpgradeFail();
            if (m_info.isForced() && closeTabAndQuit())
                m_quit();
            return;
        }
        // Documents are closed (and saved as the user chooses) before the program goes.
        if (closeTabAndQuit()) {
            m_quit();
            return;
        }
        // The user kept a document open: the new version is not swapped in behind the running program.
        m_withdraw();
        tipInstallWithdrawn();
        if (m_info.isForced())
            QMetaObject::invokeMethod(
                this, [this] { onUpdateNow(m_info); }, Qt::QueuedConnection);
    });
}

void CheckUpdate::tipNoUpdateKey()
{
    MessageDialog box;
    box.setTipMessage(tr("This copy of Corvandell PDF was built without an update key, so it cannot check for "
                         "updates (see docs/services.md)."),
                      MessageDialog::MSG_TYPE_INFO);
    box.hideCancelButton();
    box.exec();
}

// exec() blocks, so in onMacFinish a forced update is retried only after the user has dismissed
// this box.
void CheckUpdate::tipInstallWithdrawn()
{
    MessageDialog box;
    box.setTipMessage(tr("The new version was not installed because Corvandell PDF did not close. "
                         "Save or close your documents and check for updates again."),
                      MessageDialog::MSG_TYPE_WARN);
    box.hideCancelButton();
    box.exec();
}
