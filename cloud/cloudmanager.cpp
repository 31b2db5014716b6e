/*
 * Passes the program's cloud file requests to a replaceable backend, handing itself over as the
 * first argument so that one backend call can tell which manager asked. Without a backend the
 * requests do nothing, apart from the download check, which then looks at the disk, and the upload
 * counter, which still advances. The manager itself keeps what has to outlast a backend: the cache
 * of entries by file id, the two dialogs and the transport controller. Service answers in JSON
 * become plain records through the two parse functions. Signing out empties the cache, pauses the
 * transfers and then tells the backend.
 */
#include "cloud/cloudmanager.h"

#include "app/singleton.h"
#include "cloud/cloudpredefine.h"
#include "cloud/transportcontroller.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

CloudManager::CloudManager(QObject *parent) : QObject(parent), m_transport(new TransportController)
{
    registerCloudMetaTypes();
    // The sign-out handling hangs on this one connection: when the account centre gives no
    // instance here, onLoginStateChange is not connected later.
    if (const std::shared_ptr<UserRightsCenter> account = UserRightsCenter::instance())
        connect(account.get(), &UserRightsCenter::loginStateChange, this, &CloudManager::onLoginStateChange);
}

namespace {

// Shared by all managers and built on the first call, so registering a maker does not depend on
// the order in which static objects are set up. It stays empty until setDialogMakers fills it,
// hence the test before each use.
CloudManager::PickerMaker &pickerMaker()
{
    static CloudManager::PickerMaker maker;
    return maker;
}

CloudManager::RecordsMaker &recordsMaker()
{
    static CloudManager::RecordsMaker maker;
    return maker;
}

} // namespace

CloudManager::~CloudManager()
{
    // Shut-down: running transfers pause and resume at the next start; their threads end here.
    m_dirSelection.reset();
    // Drops only this manager's share of the dialog; a caller still holding the pointer keeps it
    // alive.
    m_transportRecord.reset();
    // Detaches the backend while the members it may reach through the manager still exist.
    setBackend(nullptr);
    m_transport->pauseAll();
}

// Absent or wrongly typed fields give empty strings and zeros instead of an error, so the caller
// has to judge whether the record is usable.
CloudFilePropInfo CloudManager::parseCloudFileInfo(const QJsonObject &object)
{
    auto text = [&](const char *key) { return object.value(QLatin1String(key)).toString(); };
    auto integer = [&](const char *key) { return object.value(QLatin1String(key)).toInt(); };
    CloudFilePropInfo info;
    // The service counts kinds from 1 and the record from 0: 1 becomes 0 (file), 2 becomes 1
    // (folder). A missing field reads as 0 and becomes -1, which parseCloudFileList drops.
    info.type = integer("type") - 1;
    info.id = integer("id");
    info.viewSnapshot.page = integer("current_page");
    bool ok = false;
    // Going through a string accepts the mode both as a number and as text: 3 and "3" both give 3.
    // Anything that is no integer falls back to 0.
    const int viewType = object.value(QLatin1String("read_mode")).toVariant().toString().toInt(&ok);
    info.viewSnapshot.viewType = ok ? viewType : 0;
    info.viewSnapshot.scale = object.value(QLatin1String("zoom_scale")).toDouble();
    info.starred = integer("star_status") == 2;
    info.fileId = text("file_id");
    // Read as 64 bits, because toInt gives 0 for a number beyond the int range, such as a file of
    // 3000000000 bytes.
    info.localProp.fileSize = object.value(QLatin1String("file_size")).toVariant().toLongLong();
    info.fileCloudPath = text("file_dir");
    info.fileShowName = text("file_name");
    info.parentId = text("parent_id");
    info.fileHash = text("file_hash");
    // Both times are seconds since the epoch; a missing one becomes the start of 1970, not an
    // invalid date.
    info.createdAt = QDateTime::fromSecsSinceEpoch(object.value(QLatin1String("created_at")).toVariant().toLongLong());
    info.updatedAt = QDateTime::fromSecsSinceEpoch(object.value(QLatin1String("updated_at")).toVariant().toLongLong());
    info.openTime = info.updatedAt;
    // The file id becomes a folder name of its own under the workspace, which is why
    // parseCloudFileList accepts only ids that pass isValidFileId.
    info.localDir =
        QDir::fromNativeSeparators(CloudPredefine::workSpaceDir() + QLatin1Char('/') + info.fileId + QLatin1Char('/'));
    return info;
}

// Keeps the order of the service and leaves out unusable entries. Only an entry with a known kind
// and a non-empty but invalid id is logged; the others are skipped silently.
QList<CloudFilePropInfo> CloudManager::parseCloudFileList(const QJsonArray &list)
{
    QList<CloudFilePropInfo> out;
    for (const QJsonValue &value : list) {
        const CloudFilePropInfo info = parseCloudFileInfo(value.toObject());
        if (info.type >= 0 && CloudPredefine::isValidFileId(info.fileId))
            out.append(info);
        else if (!info.fileId.isEmpty() && info.type >= 0)
            qWarning() << "cloud list entry with an unusable file id dropped";
    }
    return out;
}

// The old backend is detached before the assignment destroys it, and the new one is attached once
// it is stored, so calls it makes back into the manager already reach it. Null just removes the
// current one.
void CloudManager::setBackend(std::unique_ptr<CloudBackend> backend)
{
    if (m_backend)
        m_backend->attach(this, false);
    m_backend = std::move(backend);
    if (m_backend)
        m_backend->attach(this, true);
}

void CloudManager::uploadFile(const QString &localPath, const QString &cloudPath, const QString &fileId)
{
    // Counted even without a backend: closeForSignOut compares this number to learn whether
    // closing the tabs asked for uploads.
    ++m_uploadsAsked;
    if (m_backend)
        m_backend->uploadFile(this, localPath, cloudPath, fileId);
}

void CloudManager::selectUploadFiles(const QString &cloudPath)
{
    if (m_backend)
        m_backend->selectUploadFiles(this, cloudPath);
}

void CloudManager::removeWaitForUploadFileList(const QString &localPath)
{
    if (m_backend)
        m_backend->removeWaitForUploadFileList(this, localPath);
}

void CloudManager::resumeUpload(const QString &recordFile, bool force)
{
    if (m_backend)
        m_backend->resumeUpload(this, recordFile, force);
}

// Blocks the caller but keeps events running, with no time limit: it returns only when the backend
// reports nothing pending or is gone.
void CloudManager::waitForUploads()
{
    if (!m_backend || !m_backend->uploadsPending(this))
        return;
    // The steps of an upload hand over to each other through queued calls and answers: the state is looked at
    // between events rather than at each of the signals.
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        // The backend is tested again on each tick, since it can be removed while the loop runs.
        if (!m_backend || !m_backend->uploadsPending(this))
            loop.quit();
    });
    poll.start(50);
    loop.exec();
}

// Returns false, without waiting, when closing the tabs is refused. If the counter stands at 3
// before the closes and at 5 after them, two uploads were asked for and are waited for; if it is
// still 3, the function returns at once.
bool CloudManager::closeForSignOut(const std::function<bool()> &closeCloudTabs)
{
    const quint64 asked = m_uploadsAsked;
    if (!closeCloudTabs())
        return false;
    // Only what the closes saved is waited for. An upload under way before is paused by the sign-out and resumes
    // at the account's next sign-in: waiting for it held the signed-in state for as long as the service was silent.
    if (m_uploadsAsked != asked)
        waitForUploads();
    return true;
}

void CloudManager::onSelectDirFinish(const QList<QString> &paths, const QString &cloudPath)
{
    if (m_backend)
        m_backend->onSelectDirFinish(this, paths, cloudPath);
}

// Affects only dialogs not made yet; a manager goes on using one it already holds.
void CloudManager::setDialogMakers(PickerMaker picker, RecordsMaker records)
{
    pickerMaker() = std::move(picker);
    recordsMaker() = std::move(records);
}

// Returns the picker filled with the paths but not shown, or null when there is no account centre,
// the user stays signed out or no maker is registered.
QSharedPointer<CloudFolderPicker> CloudManager::dirSelectionWidget(const QList<QString> &paths)
{
    const std::shared_ptr<UserRightsCenter> account = UserRightsCenter::instance();
    if (!account)
        return {};
    if (!account->isLogin()) {
        if (const std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance())
            ga->sendGaData(QStringLiteral("LoginPage"), QStringLiteral("PageSource"), QStringLiteral("FromUploadFile"),
                           false);
        // The state is read again right after this call, so the picker follows only if the sign-in
        // is complete when it returns.
        account->getLoginPop(QPoint());
        if (!account->isLogin())
            return {};
    }
    if (!m_dirSelection && pickerMaker())
        m_dirSelection = pickerMaker()(this);
    if (m_dirSelection)
        m_dirSelection->setFileList(paths);
    return m_dirSelection;
}

QSharedPointer<CloudRecordsDialog> CloudManager::transportRecordWidget()
{
    if (!m_transportRecord && recordsMaker())
        m_transportRecord = recordsMaker()(this);
    return m_transportRecord;
}

void CloudManager::showTransportRecords()
{
    // This copy of the pointer keeps the dialog alive while exec runs its own event loop, even if
    // the manager lets go of it meanwhile.
    const QSharedPointer<CloudRecordsDialog> dialog = transportRecordWidget();
    if (!dialog)
        return;
    // The dialog is made once and reused, so without a refill it would show the records of its
    // last use.
    dialog->loadTranslateRecord();
    dialog->exec();
}

void CloudManager::getRecentRecord()
{
    if (m_backend)
        m_backend->getRecentRecord(this);
}

void CloudManager::getStarList()
{
    if (m_backend)
        m_backend->getStarList(this);
}

void CloudManager::removeRecentRecord(const CloudFilePropInfo &record)
{
    if (m_backend)
        m_backend->removeRecentRecord(this, record);
}

void CloudManager::updateStar(const CloudFilePropInfo &record)
{
    if (m_backend)
        m_backend->updateStar(this, record);
}

void CloudManager::modifyFileName(const RenameCloudFileStruct &request)
{
    if (m_backend)
        m_backend->modifyFileName(this, request);
}

void CloudManager::modifyDirectoryName(const RenameCloudFileStruct &request)
{
    if (m_backend)
        m_backend->modifyDirectoryName(this, request);
}

void CloudManager::deleteFile(const CloudFilePropInfo &record)
{
    if (m_backend)
        m_backend->deleteFile(this, record);
}

bool CloudManager::checkIfNeedDownload(const CloudFilePropInfo &record)
{
    if (m_backend)
        return m_backend->checkIfNeedDownload(this, record);
    // With no backend to compare versions, any existing local copy counts as good enough.
    return !QFileInfo::exists(CloudPredefine::localFilePath(record));
}

void CloudManager::getCloudFileUrl(const CloudFilePropInfo &record, const QString &target)
{
    if (m_backend)
        m_backend->getCloudFileUrl(this, record, target);
}

void CloudManager::selectUploadFiles()
{
    if (m_backend)
        m_backend->selectUploadFiles(this);
}

void CloudManager::uploadSelectedFiles(const QList<QString> &paths)
{
    // An empty choice must not move the counter, or a sign-out would wait although nothing was
    // asked for.
    if (paths.isEmpty())
        return;
    ++m_uploadsAsked;
    if (m_backend)
        m_backend->uploadSelectedFiles(this, paths);
}

void CloudManager::resumeTransportTask()
{
    if (m_backend)
        m_backend->resumeTransportTask(this);
}

void CloudManager::loadWaitUploadFile()
{
    if (m_backend)
        m_backend->loadWaitUploadFile(this);
}

void CloudManager::getDirectoryFile(const QString &path, const QString &fileId, bool view)
{
    if (m_backend)
        m_backend->getDirectoryFile(this, path, fileId, view);
}

void CloudManager::createDirectory(const QString &path, const QString &name, const QString &parentId)
{
    if (m_backend)
        m_backend->createDirectory(this, path, name, parentId);
}

void CloudManager::deleteFolder(const CloudFilePropInfo &record)
{
    if (m_backend)
        m_backend->deleteFolder(this, record);
}

void CloudManager::reportRecentRecord(const CloudFilePropInfo &record)
{
    if (m_backend)
        m_backend->reportRecentRecord(this, record);
}

void CloudManager::appendCloudFileInfoInCache(const CloudFilePropInfo &info)
{
    // A second entry with the same file id replaces the first.
    m_cache.insert(info.fileId, info);
}

void CloudManager::deleteCloudFileInfoInCache(const QString &fileId)
{
    m_cache.remove(fileId);
}

// Copies the entry out, so later cache changes do not reach the caller. Pass null to ask only
// whether the id is known; on a miss info is left as it was.
bool CloudManager::checkCloudFileInfoByCache(const QString &fileId, CloudFilePropInfo *info) const
{
    const auto it = m_cache.constFind(fileId);
    if (it == m_cache.constEnd())
        return false;
    if (info)
        *info = it.value();
    return true;
}

void CloudManager::onLoginStateChange(bool signedIn)
{
    if (signedIn)
        return;
    // Lookups after the next sign-in must not be answered with entries of the previous account.
    m_cache.clear();
    // The account's transfers pause where they are (they resume when it signs in again); nothing of its pending
    // work reaches the next account.
    m_transport->pauseAll();
    if (m_backend)
        m_backend->signedOut(this);
}
