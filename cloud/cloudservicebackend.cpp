/*
 * Carries out the cloud manager's requests through CloudNetRequest and reports successes through
 * the manager's signals. An upload passes from the wait list through startUploadTask, which hashes
 * it, and the service's check to onUploadCheckFinished, which hands a snapshot to the transport;
 * onOssUploadResult then files the snapshot and has the service confirm it. A download goes from
 * getCloudFileUrl through the transport to onOssDownloadResult. m_checks and m_confirms count open
 * requests, and m_generation, raised at sign-out, lets answers meant for the previous account be
 * dropped.
 */
#include "cloud/cloudservicebackend.h"

#include "app/singleton.h"
#include "app/toolutil.h"
#include "cloud/cloudnetrequest.h"
#include "cloud/cloudpredefine.h"
#include "cloud/renamedialog.h"
#include "cloud/serializeconfig.h"
#include "cloud/transportcontroller.h"
#include "app/pdfcommon.h"
#include "widgets/messagedialog.h"
#include "widgets/openfolder.h"
#include "widgets/processingwithcancel.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"
#include "services/network/requestresource.h"
#include "services/network/requesttask.h"
#include "services/network/servicesetup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QApplication>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <QPointer>

namespace {

// A deleted cloud file's folder in the workspace (its local copy and transfer records) and its finished-transfer
// entry; nothing for an id that could name anything outside the workspace.
void removeLocalData(const QString &fileId)
{
    if (!CloudPredefine::isValidFileId(fileId))
        return;
    const QString folder = QDir::fromNativeSeparators(CloudPredefine::workSpaceDir() + QLatin1Char('/') + fileId);
    // The removal is recursive, so the folder has to resolve strictly inside the workspace: a link
    // that leads elsewhere fails this test, and so does the workspace itself.
    if (QFileInfo::exists(folder) && CloudPredefine::isInside(folder, CloudPredefine::workSpaceDir()))
        ToolUtil::rmDirRecursive(folder);
    const QString records = CloudPredefine::recordFolder(fileId);
    if (QFileInfo::exists(records) && CloudPredefine::isInside(records, CloudPredefine::workSpaceDir()))
        ToolUtil::rmDirRecursive(records);
    Singleton<SerializeConfig>::instance()->removeTransDoneFileConfig(fileId);
}

void sendGa(const QString &action, const QString &label)
{
    if (const std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("CloudFile"), action, label, false);
}

// Connects a task's answer to handler, which runs only while the manager lives.
template <typename Handler>
void onAnswer(RequestTask *task, CloudManager *manager, Handler handler)
{
    // Without a task there will be no answer, and the handler does not run at all.
    if (!task)
        return;
    QObject::connect(task, &RequestTask::finished, manager,
                     [manager, handler](int result, int, const QByteArray &body, const QVariant &opaque) {
                         handler(manager, result, body, opaque);
                     });
}

// Announces the request's own record through signal once the answer is judged a success.
template <typename Record>
void announceOnSuccess(RequestTask *task, CloudManager *manager, void (CloudManager::*signal)(const Record &))
{
    // Record must be the very type that CloudNetRequest stored as the opaque value for this call;
    // for any type that does not convert, QVariant::value gives a default-made record instead.
    onAnswer(task, manager, [signal](CloudManager *m, int result, const QByteArray &body, const QVariant &opaque) {
        if (CloudServiceBackend::judge(result, body, nullptr))
            Q_EMIT(m->*signal)(opaque.value<Record>());
    });
}

} // namespace

CloudServiceBackend::CloudServiceBackend(QObject *parent) : QObject(parent), m_request(new CloudNetRequest) {}

CloudServiceBackend::~CloudServiceBackend() = default;

// Success takes three things: the request layer's result 1, a body that parses as JSON, and the
// service's own code 200. On failure data is left untouched; pass null when the answer's data is
// of no interest.
bool CloudServiceBackend::judge(int result, const QByteArray &body, QJsonValue *data)
{
    QJsonObject object;
    if (result != 1 || body.isEmpty() || !ToolUtil::bufferToJson(body, &object) ||
        object.value(QLatin1String("code")).toInt() != 200)
        return false;
    if (data)
        *data = object.value(QLatin1String("data"));
    return true;
}

QList<CloudFilePropInfo> CloudServiceBackend::readList(CloudManager *manager, const QJsonValue &data)
{
    const QList<CloudFilePropInfo> list =
        CloudManager::parseCloudFileList(data.toObject().value(QLatin1String("file_list")).toArray());
    // The cache is filled before the caller emits its signal, so a slot can already look the
    // listed files up by id.
    for (const CloudFilePropInfo &info : list)
        manager->appendCloudFileInfoInCache(info);
    return list;
}

void CloudServiceBackend::announceList(RequestTask *task, CloudManager *manager,
                                       void (CloudManager::*signal)(const QList<CloudFilePropInfo> &))
{
    onAnswer(task, manager, [signal](CloudManager *m, int result, const QByteArray &body, const QVariant &) {
        QJsonValue data;
        if (judge(result, body, &data))
            Q_EMIT(m->*signal)(readList(m, data));
    });
}

void CloudServiceBackend::getDirectoryFile(CloudManager *manager, const QString &path, const QString &fileId,
                                           bool view)
{
    onAnswer(m_request->getDirectoryFile(path, fileId, view), manager,
             [](CloudManager *m, int result, const QByteArray &body, const QVariant &opaque) {
                 QJsonValue data;
                 if (!judge(result, body, &data))
                     return;
                 // The parent is described by the answer, not by the request, and only its id and
                 // cloud path are filled in.
                 CloudFilePropInfo parent;
                 parent.fileId = data.toObject().value(QLatin1String("parent_id")).toString();
                 parent.fileCloudPath = data.toObject().value(QLatin1String("parent_dir")).toString();
                 const QList<CloudFilePropInfo> items = readList(m, data);
                 Q_EMIT m->getCloudList(parent, items, opaque.toBool());
             });
}

void CloudServiceBackend::createDirectory(CloudManager *manager, const QString &path, const QString &name,
                                          const QString &parentId)
{
    // Unlike the other listing and editing calls here, this one announces a failure as well, with
    // false and an empty record. An answer of code 200 whose folder has no valid file id also
    // counts as a failure.
    sendGa(QStringLiteral("NewFolder"), QString());
    onAnswer(m_request->createDirectory(path, name, parentId), manager,
             [](CloudManager *m, int result, const QByteArray &body, const QVariant &) {
                 QJsonValue data;
                 if (judge(result, body, &data)) {
                     const CloudFilePropInfo folder = CloudManager::parseCloudFileInfo(data.toObject());
                     if (CloudPredefine::isValidFileId(folder.fileId)) {
                         Q_EMIT m->createDirectoryFinish(true, folder);
                         return;
                     }
                 }
                 Q_EMIT m->createDirectoryFinish(false, CloudFilePropInfo());
             });
}

void CloudServiceBackend::modifyDirectoryName(CloudManager *manager, const RenameCloudFileStruct &request)
{
    // Only a success is announced here, whereas modifyFileName answers in both cases.
    announceOnSuccess(m_request->modifyDirectoryName(request), manager, &CloudManager::renameFinish);
}

void CloudServiceBackend::modifyFileName(CloudManager *manager, const RenameCloudFileStruct &request)
{
    // The pages moved the local copy before asking; a failure lets them move it back.
    onAnswer(m_request->modifyFileName(request), manager,
             [](CloudManager *m, int result, const QByteArray &body, const QVariant &opaque) {
                 const RenameCloudFileStruct request = opaque.value<RenameCloudFileStruct>();
                 if (judge(result, body, nullptr))
                     Q_EMIT m->renameFinish(request);
                 else
                     Q_EMIT m->renameFileFailed(request);
             });
}

void CloudServiceBackend::updateStar(CloudManager *manager, const CloudFilePropInfo &record)
{
    announceOnSuccess(m_request->updateStar(record), manager, &CloudManager::starFinish);
}

void CloudServiceBackend::reportRecentRecord(CloudManager *manager, const CloudFilePropInfo &record)
{
    onAnswer(m_request->reportRecentRecord(record), manager,
             [](CloudManager *m, int result, const QByteArray &body, const QVariant &) {
                 // A report can change the recent list, so the list is fetched again. The account
                 // is asked at the time of the answer, because the user may have signed out since
                 // the report was sent.
                 const std::shared_ptr<UserRightsCenter> account = UserRightsCenter::instance();
                 if (judge(result, body, nullptr) && account && account->isLogin())
                     m->getRecentRecord();
             });
}

void CloudServiceBackend::getRecentRecord(CloudManager *manager)
{
    announceList(m_request->getRecentRecord(), manager, &CloudManager::getRecentListFinish);
}

void CloudServiceBackend::getStarList(CloudManager *manager)
{
    announceList(m_request->getStarList(), manager, &CloudManager::getStarListFinish);
}

void CloudServiceBackend::removeRecentRecord(CloudManager *manager, const CloudFilePropInfo &record)
{
    announceOnSuccess(m_request->removeRecentRecord(record), manager, &CloudManager::removeRecentRecordFinish);
}

void CloudServiceBackend::deleteFile(CloudManager *manager, const CloudFilePropInfo &record)
{
    onAnswer(m_request->deleteFile(record), manager,
             [](CloudManager *m, int result, const QByteArray &body, const QVariant &opaque) {
                 if (judge(result, body, nullptr)) {
                     // The local copy and its records go only once the service has let the file go.
                     const CloudFilePropInfo record = opaque.value<CloudFilePropInfo>();
                     removeLocalData(record.fileId);
                     Q_EMIT m->deleteFileFinish(record);
                 }
                 sendGa(QStringLiteral("DeleteCloudFile"), result == 1 ? QStringLiteral("Success") : QStringLiteral("Failed"));
             });
}

void CloudServiceBackend::deleteFolder(CloudManager *manager, const CloudFilePropInfo &record)
{
    announceOnSuccess(m_request->deleteFolder(record), manager, &CloudManager::deleteFolderFinish);
}

// The tests run from cheap to costly, and the order matters: a missing copy is fetched whatever
// else holds, and unsent local changes are protected before any hashes are compared. Only when the
// listed and recorded hashes agree is the file itself read and hashed, on the calling thread.
bool CloudServiceBackend::checkIfNeedDownload(CloudManager *, const CloudFilePropInfo &record)
{
    if (!QFileInfo::exists(CloudPredefine::localFilePath(record)))
        return true;
    // With no hash in the record there is nothing to compare, so the copy on disk is kept.
    if (record.fileHash.isEmpty())
        return false;
    const std::shared_ptr<SerializeConfig> records = Singleton<SerializeConfig>::instance();
    // An upload of the copy that has not finished (waiting, running, cut by a quit before the next start resumes
    // it, or failed and waiting for a retry) means the local copy is newer than the store's: the service may
    // already list the new hash, and the download would put the old version over the unsent changes.
    if (records->unfinishedUploadStatus(record.fileId, CloudPredefine::localFilePath(record)) >= 0)
        return false;
    const CloudFilePropInfo done = records->checkTransDoneFileInfo(record.fileId);
    if (record.fileHash.compare(done.fileHash, Qt::CaseInsensitive) != 0)
        return true;
    // The record names the version last sent or fetched; a copy that holds anything else (an older copy moved to
    // this name, say) is not that version.
    return ToolUtil::getFileHash(CloudPredefine::localFilePath(record)).compare(done.fileHash, Qt::CaseInsensitive) != 0;
}

namespace {

std::function<int(const QString &)> &pageCounter()
{
    // Held outside any back end object, so the counter can be set before one is made. While it is
    // unset, uploads are sent with a page count of 0.
    static std::function<int(const QString &)> counter;
    return counter;
}

QString workingCopyOf(const QString &path)
{
    // If the file with this prefix exists, its content stands for the document in an upload: hash,
    // size, page count and snapshot come from it, while name and path stay the document's own. An
    // empty result means there is none.
    const QString copy = PdfCommon::PrefixFilePath(path, QStringLiteral(".@qmu_"));
    return QFileInfo::exists(copy) ? copy : QString();
}

void sendGaLabels(const QString &category, const QString &action, const QList<QString> &labels)
{
    if (const std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance())
        ga->sendGaData(category, action, labels, false);
}

} // namespace

static CloudServiceBackend::FileChooser &fileChooser()
{
    static CloudServiceBackend::FileChooser chooser;
    return chooser;
}

static std::function<void(const QString &)> &fileOpener()
{
    // While no opener is set, a file downloaded into the workspace is stored but not opened.
    static std::function<void(const QString &)> opener;
    return opener;
}

void CloudServiceBackend::setFileOpener(std::function<void(const QString &)> opener)
{
    fileOpener() = std::move(opener);
}

void CloudServiceBackend::getCloudFileUrl(CloudManager *manager, const CloudFilePropInfo &record,
                                          const QString &target)
{
    // Captured when the request is sent and compared when the answer comes, so a link asked for
    // before a sign-out starts no download after it.
    const quint64 generation = m_generation;
    onAnswer(m_request->getCloudFileUrl(record, target), manager,
             [this, generation](CloudManager *m, int result, const QByteArray &body, const QVariant &opaque) {
                 QJsonValue data;
                 if (generation != m_generation || !judge(result, body, &data))
                     return;
                 const OperateCloudFileStruct operate = opaque.value<OperateCloudFileStruct>();
                 OssDownloadParam task;
                 task.fileInfo = operate.fileInfo;
                 task.fileInfo.fileUrl = data.toString();
                 // The target folder given with the request wins; an empty one means the record's
                 // own folder. The slash is added because the file name is later appended
                 // directly.
                 QString folder = operate.data.toString().isEmpty() ? task.fileInfo.localDir : operate.data.toString();
                 if (!folder.endsWith(QLatin1Char('/')))
                     folder += QLatin1Char('/');
                 task.saveDir = folder;
                 // The transport writes under a temporary name, and onOssDownloadResult gives the
                 // file its real one, so an unfinished download does not appear under the
                 // document's name.
                 task.saveTempName = QStringLiteral("temp_%1.pdf")
                                         .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")));
                 // The id and the name become parts of local paths and the link is about to be
                 // fetched, so all three are tested before the task reaches the transport.
                 if (!CloudPredefine::isValidFileId(task.fileInfo.fileId) ||
                     !CloudPredefine::isValidName(task.fileInfo.fileShowName) ||
                     !RequestResource::isAllowedUrl(QUrl(task.fileInfo.fileUrl))) {
                     qWarning() << "access link answer not usable";
                     return;
                 }
                 TransportController *transport = m->transportController();
                 // One download per file id: a second request while the first still runs is
                 // dropped.
                 if (!transport->checkFileDownloading(task.fileInfo.fileId))
                     transport->downloadFile(task);
             });
}

QString CloudServiceBackend::downloadTarget(const QString &folder, const QString &name)
{
    const QString local = CloudPredefine::localName(name);
    QString target = folder + local;
    // In the workspace the name is fixed by localFilePath and a new version replaces the old, so
    // the target may exist. The search for a free name below is for other folders, where existing
    // files are left alone.
    if (CloudPredefine::isInside(target, CloudPredefine::workSpaceDir()))
        return target;
    // Names split at their last ".": "a.b.pdf" becomes "a.b(1).pdf". A name at the length limit gives way to
    // the number.
    const int dot = local.lastIndexOf(QLatin1Char('.'));
    QString base = dot > 0 ? local.left(dot) : local;
    const QString suffix = dot > 0 ? local.mid(dot) : QString();
    for (int n = 1; QFileInfo::exists(target); ++n) {
        base = ToolUtil::generateUnexistName(base);
        target = folder + base + suffix;
        // localName changes a name only when it is too long, so a difference means the number did
        // not fit. A stem of 251 letters with ".pdf" fills 255 bytes; with "(1)" it would take
        // 258, so fitName keeps 248 letters before "(1).pdf". The counter n makes each pass try
        // another name.
        if (CloudPredefine::localName(base + suffix) != base + suffix)
            target = folder + CloudPredefine::fitName(local.left(dot > 0 ? dot : local.size()),
                                                      QStringLiteral("(%1)").arg(n) + suffix);
    }
    return target;
}

void CloudServiceBackend::showLoadingWidget(CloudManager *manager, const QString &fileId)
{
    // Progress arrives many times during a download, and only the first report may open the box.
    if (m_loading)
        return;
    auto *box = new ProcessingWithCancel(true, QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_loading = box;
    TransportController *transport = manager->transportController();
    // The box is closed before the abort, so whatever the transport reports about the abort finds
    // no box open.
    connect(box, &ProcessingWithCancel::cancelClicked, this, [this, transport, fileId] {
        closeLoadingWidget();
        transport->abortFileDownload(fileId);
    });
    // The box is the context object, so the connection ends when closing deletes it and no
    // progress reaches a deleted box.
    connect(transport, &TransportController::downloadProgress, box,
            [box](const OssDownloadParam &record) { box->setProgress(record.fileInfo.progress); });
    box->showCenter();
}

void CloudServiceBackend::closeLoadingWidget()
{
    if (m_loading)
        m_loading->close();
    m_loading.clear();
}

void CloudServiceBackend::onOssDownloadResult(CloudManager *manager, bool ok, const OssDownloadParam &task)
{
    closeLoadingWidget();
    // Sent before the file takes its final name, so a slot must not expect to find it there yet. A
    // failed download ends right after this.
    Q_EMIT manager->fileDownloadResult(ok, task.fileInfo);
    if (!ok)
        return;
    const QString downloaded = task.saveDir + task.saveTempName;
    const QString target = downloadTarget(task.saveDir, task.fileInfo.fileShowName);
    // Decides both the move and what follows it. QFile::rename refuses a target that exists, so
    // std::rename is used where an older copy is to be replaced. Afterwards a workspace copy is
    // opened, while a file saved elsewhere is shown in its folder.
    const bool inWorkspace = CloudPredefine::isInside(target, CloudPredefine::workSpaceDir());
    if (QFileInfo::exists(downloaded)) {
        // Inside the workspace the older copy is replaced in one step; elsewhere the name is a free one.
        const bool moved = inWorkspace ? std::rename(QFile::encodeName(downloaded).constData(),
                                                     QFile::encodeName(target).constData()) == 0
                                       : QFile::rename(downloaded, target);
        if (!moved) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            qWarning() << "downloaded file could not take its name:" << reason;
            // The temporary file would otherwise remain in the user's folder under a name that
            // nothing looks for again.
            QFile::remove(downloaded);
            notify(QStringLiteral("save"), tr("The downloaded file could not be saved as \"%1\": %2")
                                               .arg(QFileInfo(target).fileName(), reason));
            return;
        }
    }
    if (inWorkspace) {
        if (fileOpener())
            fileOpener()(target);
    } else {
        openContainingFolder(target, false);
    }
}

void CloudServiceBackend::setPageCounter(std::function<int(const QString &)> counter)
{
    pageCounter() = std::move(counter);
}

void CloudServiceBackend::attach(CloudManager *manager, bool attached)
{
    // The earlier connections go first, so attaching twice does not handle each result twice. For
    // a detach this, together with closing the box, is all there is to do.
    QObject::disconnect(m_resultConnection);
    QObject::disconnect(m_downloadConnection);
    QObject::disconnect(m_progressConnection);
    if (!attached) {
        closeLoadingWidget();
        return;
    }
    // Made before the box connects its own handler, so the box exists whenever that handler runs.
    m_progressConnection = connect(manager->transportController(), &TransportController::downloadProgress, this,
                                   [this, manager](const OssDownloadParam &task) {
                                       if (task.fileInfo.transportStatus == 1)
                                           showLoadingWidget(manager, task.fileInfo.fileId);
                                   });
    m_downloadConnection = connect(manager->transportController(), &TransportController::ossDownloadResult, this,
                                   [this, manager](bool ok, const OssDownloadParam &task) {
                                       onOssDownloadResult(manager, ok, task);
                                   });
    m_resultConnection = connect(manager->transportController(), &TransportController::ossUploadResult, this,
                                 [this, manager](bool ok, const OssUploadParam &task) {
                                     onOssUploadResult(manager, ok, task);
                                 });
}

// Only the state in memory is reset; the stored wait records are not touched.
void CloudServiceBackend::signedOut(CloudManager *)
{
    // Answers to the old account's checks are dropped; its queued files stay in its own records.
    ++m_generation;
    // The counters are set to zero here because the dropped answers will not lower them: their
    // handlers compare the generation first and return.
    m_confirms = 0;
    QMutexLocker locker(&m_waitMutex);
    m_waitList.clear();
    m_checks = 0;
}

// Follows an upload through its stages: waiting in the list, being checked, waiting or running in
// the transport, being confirmed. An open notice counts too, since its Retry can start an upload
// again. A new stage must be added here, or waiting for uploads would end too early.
bool CloudServiceBackend::uploadsPending(const CloudManager *manager) const
{
    {
        QMutexLocker locker(&m_waitMutex);
        if (!m_waitList.isEmpty())
            return true;
    }
    const TransportController *transport = manager->transportController();
    return m_checks > 0 || m_confirms > 0 || !m_openNotices.isEmpty() || transport->haveUploadTask() ||
           transport->waitingUploads() > 0;
}

QList<CloudFilePropInfo> CloudServiceBackend::getWaitForUploadFileList() const
{
    QMutexLocker locker(&m_waitMutex);
    // A copy made under the lock, so the caller can walk through it while the list changes.
    return m_waitList;
}

void CloudServiceBackend::removeWaitForUploadFileList(CloudManager *, const QString &localPath)
{
    QMutexLocker locker(&m_waitMutex);
    for (int i = 0; i < m_waitList.size(); ++i) {
        if (m_waitList.at(i).localProp.filePath == localPath) {
            m_waitList.removeAt(i);
            return;
        }
    }
}

// Only the path, the cloud folder and the id are set. Hash, size, page count and name are read by
// startUploadTask just before the check, so they describe the file as it is then and not as it was
// when queued.
void CloudServiceBackend::enqueue(const QString &localPath, const QString &cloudPath, const QString &fileId)
{
    CloudFilePropInfo record;
    record.localProp.filePath = localPath;
    record.fileCloudPath = cloudPath;
    record.fileId = fileId;
    {
        QMutexLocker locker(&m_waitMutex);
        m_waitList.append(record);
    }
    // Also written to the stored records, from which loadWaitUploadFile fills the list again. The
    // list's lock is already released, so it is not held during the write.
    Singleton<SerializeConfig>::instance()->recordWaitUploadFile(record);
}

void CloudServiceBackend::uploadFile(CloudManager *manager, const QString &localPath, const QString &cloudPath,
                                     const QString &fileId)
{
    enqueue(localPath, cloudPath, fileId);
    startUploadTask(manager);
}

void CloudServiceBackend::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

// An empty result means there is nothing to upload: the user did not sign in, chose no file, or
// the account layer is gone. The sign-in comes before any choice, including one made by a chooser
// that was set.
QList<QString> CloudServiceBackend::chooseFiles(CloudManager *)
{
    const std::shared_ptr<UserRightsCenter> account = UserRightsCenter::instance();
    if (!account)
        return {};
    if (!account->isLogin()) {
        sendGaLabels(QStringLiteral("LoginPage"), QStringLiteral("PageSource"), {QStringLiteral("FromUploadFile")});
        account->getLoginPop(QPoint());
        // Asked again, because the sign-in window can be closed without signing in.
        if (!account->isLogin())
            return {};
    }
    if (fileChooser())
        return fileChooser()();
    QList<QString> paths;
    const QList<QUrl> urls = QFileDialog::getOpenFileUrls(
        nullptr, tr("Select Files"), QUrl::fromLocalFile(QStringLiteral("/")), tr("Files (*.pdf)"));
    // The dialog works with addresses and could return remote ones; only local files can be hashed
    // and copied for an upload.
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

void CloudServiceBackend::selectUploadFiles(CloudManager *manager)
{
    // The paths go back through the manager and not straight to this object's method, since the
    // manager counts the files it is asked to upload.
    const QList<QString> paths = chooseFiles(manager);
    if (!paths.isEmpty())
        manager->uploadSelectedFiles(paths);
}

void CloudServiceBackend::selectUploadFiles(CloudManager *manager, const QString &cloudPath)
{
    const QList<QString> paths = chooseFiles(manager);
    if (!paths.isEmpty())
        manager->onSelectDirFinish(paths, cloudPath);
}

void CloudServiceBackend::uploadSelectedFiles(CloudManager *manager, const QList<QString> &paths)
{
    if (!ServiceSetup::ensureConfigured(ServiceSetup::Service::Cloud))
        return;
    const QSharedPointer<CloudFolderPicker> picker = manager->dirSelectionWidget(paths);
    if (!picker)
        return;
    // The picker is kept between uses, so its folder is reset each time. The user's choice does
    // not return here; it reaches the manager's onSelectDirFinish.
    picker->setCloudDir(CloudFilePropInfo());
    picker->exec();
}

void CloudServiceBackend::onSelectDirFinish(CloudManager *manager, const QList<QString> &paths,
                                            const QString &cloudPath)
{
    // All files are queued before the first check starts, with an empty id, so each becomes a new
    // cloud file.
    for (const QString &path : paths)
        enqueue(path, cloudPath, QString());
    startUploadTask(manager);
    // Comes last because the dialog is modal and holds this call until it is closed; the uploads
    // are already under way by then.
    manager->showTransportRecords();
}

void CloudServiceBackend::loadWaitUploadFile(CloudManager *manager)
{
    const QList<CloudFilePropInfo> records = Singleton<SerializeConfig>::instance()->loadWaitUploadFile();
    {
        QMutexLocker locker(&m_waitMutex);
        // The list in memory is replaced and not extended, so loading twice does not queue a file
        // twice.
        m_waitList = records;
    }
    if (!records.isEmpty())
        startUploadTask(manager);
}

// Starts checks until the list is empty or five are open. Hashing a file runs a nested event loop,
// so this method can be entered again from a slot or timer while it is still working. Each record
// is therefore taken off the list under the lock before anything else is done with it, and the
// list is looked at afresh in every round.
void CloudServiceBackend::startUploadTask(CloudManager *manager)
{
    for (;;) {
        CloudFilePropInfo record;
        {
            QMutexLocker locker(&m_waitMutex);
            if (m_waitList.isEmpty() || m_checks >= 5)
                return;
            record = m_waitList.takeFirst();
        }
        // Status 3 marks a failed upload. It leaves the list in memory without a new attempt.
        if (record.transportStatus == 3)
            continue;
        // The check counter has not been raised yet, so nothing has to be given back. The record
        // is shown and stored as failed, and the loop goes on to the next file.
        if (!QFileInfo::exists(record.localProp.filePath)) {
            notify(QStringLiteral("missing"), tr("The selected file is missing. File upload failed."));
            OssUploadParam task;
            task.fileInfo = record;
            task.fileInfo.fileId.clear();
            task.fileInfo.transportStatus = 3;
            Q_EMIT manager->transportController()->uploadProgress(task);
            Singleton<SerializeConfig>::instance()->recordWaitUploadFile(task.fileInfo);
            continue;
        }
        // Raised before the hash, whose event loop may enter this method again. With four checks
        // open this one makes five, and a nested call returns at once instead of starting a sixth.
        ++m_checks;
        const quint64 generation = m_generation;
        FilePropInfo props = CloudPredefine::getFilePropInfo(record.localProp.filePath, true);
        // signedOut has already set the counter to zero, so the place taken above must not be
        // given back here.
        if (generation != m_generation)
            return; // signed out while the hash was read
        const QString working = workingCopyOf(record.localProp.filePath);
        if (!working.isEmpty()) {
            const FilePropInfo workingProps = CloudPredefine::getFilePropInfo(working, true);
            // Only hash and size come from the working copy; name, path and times remain those of
            // the document the user chose.
            props.fileHash = workingProps.fileHash;
            props.fileSize = workingProps.fileSize;
        }
        record.totalPage = pageCounter() ? pageCounter()(working.isEmpty() ? record.localProp.filePath : working) : 0;
        record.localProp = props;
        record.fileHash = props.fileHash;
        // The name offered to the service is the file's name on disk. The answer may name it
        // differently, and from then on the answer's name counts.
        record.fileShowName = props.fileName;
        uploadCheck(manager, record);
    }
}

// The caller must already hold one place in m_checks. The answer either gives it back once,
// through failCheck or finishUploadTask, or passes it on to a check under another name; a path
// that did neither would leave one check fewer for later files.
void CloudServiceBackend::uploadCheck(CloudManager *manager, const CloudFilePropInfo &info)
{
    sendGaLabels(QStringLiteral("HomePage"), QStringLiteral("LocalFileOption"), {QStringLiteral("UploadCloud")});
    const quint64 generation = m_generation;
    onAnswer(m_request->uploadCheck(info), manager,
             [this, generation](CloudManager *m, int result, const QByteArray &body, const QVariant &opaque) {
                 if (generation != m_generation)
                     return;
                 onUploadCheckFinished(m, result, body, opaque.value<CloudFilePropInfo>());
             });
}

// Ends a check that leads to no upload: the failure goes to the progress listeners, into the
// stored records and out through the manager's result signal, and then the place in m_checks is
// given up. A caller must not go on with the same check afterwards, or the place would be returned
// twice.
void CloudServiceBackend::failCheck(CloudManager *manager, const CloudFilePropInfo &record)
{
    OssUploadParam task;
    task.fileInfo = record;
    // A new version of a known cloud file keeps its id: its tab shows the failure, and a retry uploads that file
    // again rather than a second file of the same name.
    if (!CloudPredefine::isValidFileId(record.fileId))
        task.fileInfo.fileId.clear();
    task.fileInfo.transportStatus = 3;
    Q_EMIT manager->transportController()->uploadProgress(task);
    Singleton<SerializeConfig>::instance()->recordWaitUploadFile(task.fileInfo);
    Q_EMIT manager->fileOssUploadResult(false, task.fileInfo);
    finishUploadTask(manager);
}

void CloudServiceBackend::finishUploadTask(CloudManager *manager)
{
    // Held at zero, because a sign-out can reset the counter while a dialog of an earlier check is
    // still open and ends here later.
    m_checks = qMax(0, m_checks - 1);
    // Started from the event loop and not directly, so that the next file's hashing and dialogs do
    // not run inside the handler that has just finished. The timer is dropped if this object goes
    // first.
    QTimer::singleShot(10, this, [this, manager] { startUploadTask(manager); });
}

void CloudServiceBackend::notify(const QString &kind, const QString &text, std::function<void()> retry)
{
    // One notice of a kind at a time: if five checks fail together for lack of a network, one
    // notice opens. The others are dropped along with their retry, but their files have already
    // been stored as failed.
    if (m_openNotices.contains(kind))
        return;
    m_openNotices.insert(kind);
    if (m_notice) {
        m_notice(kind, text);
    } else {
        MessageDialog dialog;
        dialog.setTipMessage(text, kind == QLatin1String("size") || kind == QLatin1String("network")
                                       ? MessageDialog::MSG_TYPE_WARN
                                       : MessageDialog::MSG_TYPE_ERROR);
        // The click is only noted here. The retry runs after the dialog has ended and the kind is
        // free again, so a retry that fails once more can show its own notice.
        bool retried = false;
        if (retry) {
            dialog.setConfirmButtonText(tr("Retry"));
            connect(&dialog, &MessageDialog::confirmClicked, &dialog, [&retried] { retried = true; });
        } else {
            dialog.hideCancelButton();
        }
        dialog.exec();
        m_openNotices.remove(kind);
        // Started as the notice goes, so that no moment passes in which nothing of the upload is pending.
        if (retried)
            retry();
        return;
    }
    m_openNotices.remove(kind);
}

// Sorts the answer in a fixed order: no answer, unreadable body, name taken, refused, accepted.
// Only the accepted case reaches the transport. uploadCheck has already dropped answers from
// before a sign-out.
void CloudServiceBackend::onUploadCheckFinished(CloudManager *manager, int result, const QByteArray &body,
                                                const CloudFilePropInfo &record)
{
    if (result != 1) {
        // Done before the notice, whose dialog blocks until it is answered. The file is by then
        // stored as failed, and its place is free for other uploads.
        failCheck(manager, record);
        // Taken before the dialog opens, as the user can sign out while it is shown; a Retry
        // clicked after that does nothing.
        const quint64 generation = m_generation;
        notify(QStringLiteral("network"), tr("Network not connected. Please connect to the network and try again."),
               [this, manager, record, generation] {
                   if (generation != m_generation)
                       return;
                   // The failed check gave its place up; the retried one takes one again.
                   ++m_checks;
                   uploadCheck(manager, record);
               });
        sendGaLabels(QStringLiteral("CloudFile"), QStringLiteral("UploadFile"),
                     {QStringLiteral("Failed"), QStringLiteral("NotNetwork")});
        return;
    }
    QJsonObject reply;
    if (body.isEmpty() || !ToolUtil::bufferToJson(body, &reply))
        return failCheck(manager, record);
    const int code = reply.value(QLatin1String("code")).toInt();
    if (code == 600601) {
        // The folder holds the name already: the user may pick another, which is checked anew in this slot's
        // place in the check counter.
        RenameDialog dialog;
        const quint64 generation = m_generation;
        connect(&dialog, &RenameDialog::getRename, manager, [this, manager, record, generation](const QString &name) {
            if (generation != m_generation)
                return;
            CloudFilePropInfo renamed = record;
            renamed.fileShowName = name;
            uploadCheck(manager, renamed);
        });
        dialog.setText(record.fileShowName);
        // A result of 1 goes with a chosen name, which getRename has sent into a new check that
        // keeps this one's place. With any other result no further check follows, so the place has
        // to be given back here.
        if (dialog.exec() != 1)
            failCheck(manager, record);
        return;
    }
    if (code != 200) {
        failCheck(manager, record);
        const std::shared_ptr<UserRightsCenter> account = UserRightsCenter::instance();
        // The failure is already recorded, so the code only selects the notice. The size and space
        // texts quote limits from the account layer and are left out without it; a code not listed
        // here fails without a notice.
        if (code == 600602) {
            notify(QStringLiteral("service"), tr("Unable to access cloud storage service. File upload failed."));
        } else if (code == 600603 && account) {
            notify(QStringLiteral("size"),
                   tr("The file '%1' failed to upload because your file (%2) is larger than %3.")
                       .arg(record.fileShowName, ToolUtil::formatShowStorage(quint64(record.localProp.fileSize), 2),
                            ToolUtil::formatShowStorage(
                                quint64(account->userContext()->cloudInfo.fileMaxUploadSize), 0)));
        } else if (code == 600604 && account) {
            notify(QStringLiteral("space"),
                   tr("You have no cloud storage space(%1/%2), and the file upload failed.")
                       .arg(ToolUtil::formatShowStorage(quint64(account->userContext()->cloudInfo.useFlow), 2),
                            ToolUtil::formatShowStorage(quint64(account->userContext()->cloudInfo.totalFlow), 0)));
        }
        return;
    }
    const QJsonObject data = reply.value(QLatin1String("data")).toObject();
    OssUploadParam task;
    task.fileInfo = record;
    CloudFilePropInfo &info = task.fileInfo;
    // From here on the service's id, folder and name replace the ones asked for, while localProp
    // still describes the user's file. record keeps the values as asked, for the failure paths
    // below.
    info.fileId = data.value(QLatin1String("file_id")).toString();
    info.fileCloudPath = data.value(QLatin1String("file_path")).toString();
    info.fileShowName = data.value(QLatin1String("file_name")).toString();
    // What the service names must stay inside the workspace.
    if (!CloudPredefine::isValidFileId(info.fileId) || !CloudPredefine::isValidName(info.fileShowName)) {
        qWarning() << "upload check answer with an unusable file id or name";
        return failCheck(manager, record);
    }
    // Ends with a slash, because localFilePath and the snapshot's path append their names
    // directly.
    info.localDir = QDir::fromNativeSeparators(CloudPredefine::workSpaceDir() + QLatin1Char('/') + info.fileId +
                                               QLatin1Char('/'));
    Q_EMIT manager->updateFileShowName(info);
    // The object store's access data arrives as an encrypted JSON text along with the key that
    // opens it. The four fields read from it travel in the task to the transport.
    QJsonObject credentials;
    ToolUtil::bufferToJson(ToolUtil::opensslAes256(data.value(QLatin1String("token")).toString(),
                                                   data.value(QLatin1String("key")).toString(), 0)
                               .toUtf8(),
                           &credentials);
    task.accessKeyId = credentials.value(QLatin1String("access_key_id")).toString();
    task.accessKeySecret = credentials.value(QLatin1String("access_key_secret")).toString();
    task.bucketName = credentials.value(QLatin1String("bucket")).toString();
    task.endpoint = credentials.value(QLatin1String("endpoint")).toString();

    TransportController *transport = manager->transportController();
    const std::shared_ptr<SerializeConfig> records = Singleton<SerializeConfig>::instance();
    // The upload this check supersedes ends first, and its stored record and snapshot go: this check starts afresh.
    // A service that no longer knows the file asked about answers with another id; the upload under the asked id
    // is superseded all the same, else its failed record and snapshot would stay for good.
    if (CloudPredefine::isValidFileId(record.fileId) && record.fileId != info.fileId) {
        transport->abortFileUpload(record.fileId);
        transport->removeWaitingUpload(record.fileId);
        records->discardUpload(record.fileId);
    }
    // A running upload of this id is ended before its record and snapshot are removed, so that it
    // is not still reading them.
    transport->abortFileUpload(info.fileId);
    transport->removeWaitingUpload(info.fileId);
    records->removeUploadCopy(CloudPredefine::getUploadConfigFile(info.fileId));
    records->removeUploadParam(CloudPredefine::getUploadConfigFile(info.fileId), QString());
    ToolUtil::mkDirRecursive(info.localDir);
    // A document outside the cloud root is tied to its cloud record before the transfer starts.
    // onOssUploadResult undoes both steps if the transfer fails.
    if (!CloudPredefine::isCloudFile(info.localProp.filePath)) {
        Q_EMIT manager->bindTabFile(info);
        manager->appendCloudFileInfoInCache(info);
    }
    // The transport sends this snapshot and not the document, so edits made during the upload do
    // not reach it. It lies in the file's workspace folder, where a plain rename can later turn it
    // into the local copy.
    const QString copy = QDir::fromNativeSeparators(
        info.localDir + QStringLiteral("temp_%1.pdf").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"))));
    const QString working = workingCopyOf(info.localProp.filePath);
    // QFile::copy does not overwrite, so a file left under this name would make the copy fail.
    QFile::remove(copy);
    if (!QFile::copy(working.isEmpty() ? info.localProp.filePath : working, copy)) {
        qWarning() << "upload snapshot could not be made";
        return failCheck(manager, record);
    }
    task.fileCopyPath = copy;
    // Handed over before finishUploadTask gives the check's place up, so uploadsPending does not
    // see a gap between the check and the transfer.
    transport->uploadFile(task);
    finishUploadTask(manager);
}

void CloudServiceBackend::onOssUploadResult(CloudManager *manager, bool ok, const OssUploadParam &task)
{
    const CloudFilePropInfo &info = task.fileInfo;
    // Arranged first, so the next waiting file gets its turn whichever way this method returns.
    QTimer::singleShot(10, this, [this, manager] { startUploadTask(manager); });
    // A success here means that the object store has the data. The service has not confirmed it
    // yet, so a second signal with false can follow for the same file.
    Q_EMIT manager->fileOssUploadResult(ok, info);
    const bool inWorkspace = CloudPredefine::isCloudFile(info.localProp.filePath);
    if (!ok) {
        // Undoes the binding made before the transfer, which was made only for documents outside
        // the cloud root.
        if (!inWorkspace)
            Q_EMIT manager->unbindTabFile(info);
        manager->deleteCloudFileInfoInCache(info.fileId);
        return;
    }
    // For a document from elsewhere the snapshot becomes the workspace's local copy, replacing an
    // older one in a single step. A document that already lies in the cloud root is its own local
    // copy, so its snapshot is just removed.
    const QString localCopy = CloudPredefine::localFilePath(info);
    if (inWorkspace || !CloudPredefine::isInside(localCopy, CloudPredefine::workSpaceDir())) {
        QFile::remove(task.fileCopyPath);
    } else if (std::rename(QFile::encodeName(task.fileCopyPath).constData(), QFile::encodeName(localCopy).constData()) !=
               0) {
        // The old local copy stays, so it must not pass for the uploaded version.
        QFile::remove(task.fileCopyPath);
        Singleton<SerializeConfig>::instance()->removeTransDoneFileConfig(info.fileId);
    }
    const quint64 generation = m_generation;
    // Raised before the request goes out, so the upload counts as pending until its answer. The
    // handler lowers it only if nobody has signed out since, as signedOut sets it to zero.
    ++m_confirms;
    onAnswer(m_request->uploadDone(info, 1), manager,
             [this, generation](CloudManager *m, int result, const QByteArray &body, const QVariant &opaque) {
                 if (generation != m_generation)
                     return;
                 --m_confirms;
                 CloudFilePropInfo record = opaque.value<CloudFilePropInfo>();
                 // A request that got no answer and an answer that refuses are both reported as a
                 // failed upload, although the data has reached the store. fileUploadDone waits
                 // for the service's agreement.
                 if (result != 1) {
                     Q_EMIT m->fileOssUploadResult(false, record);
                     sendGaLabels(QStringLiteral("CloudFile"), QStringLiteral("UploadFile"),
                                  {QStringLiteral("Failed"), QStringLiteral("ServerError")});
                     return;
                 }
                 if (!judge(result, body, nullptr)) {
                     Q_EMIT m->fileOssUploadResult(false, record);
                     return;
                 }
                 sendGaLabels(QStringLiteral("CloudFile"), QStringLiteral("UploadFile"),
                              {QStringLiteral("Success"), QString::number(record.localProp.fileSize)});
                 record.openTime = QDateTime::currentDateTime();
                 Q_EMIT m->fileUploadDone(record);
                 Q_EMIT m->signalFileId(record.localProp.filePath, record.fileId);
             });
}

bool CloudServiceBackend::checkIfNeedUpload(const CloudFilePropInfo &record) const
{
    const CloudFilePropInfo done = Singleton<SerializeConfig>::instance()->checkTransDoneFileInfo(record.fileId);
    // A record without a hash counts as needing the upload, since nothing shows that its content
    // was sent. Otherwise the last finished transfer decides, ignoring case: "AB12" recorded as
    // "ab12" needs none.
    return record.fileHash.isEmpty() || record.fileHash.compare(done.fileHash, Qt::CaseInsensitive) != 0;
}

// Goes straight to the transport with the stored task, without a new hash or service check.
void CloudServiceBackend::resumeUpload(CloudManager *manager, const QString &recordFile, bool force)
{
    const OssUploadParam record = Singleton<SerializeConfig>::instance()->readUploadParam(recordFile);
    if ((record.fileInfo.transportStatus == 3 && !force) || !checkIfNeedUpload(record.fileInfo))
        return;
    // An upload of the same file that is still running is ended first, so that two do not run side
    // by side.
    manager->transportController()->abortFileUpload(record.fileInfo.fileId);
    manager->transportController()->uploadFile(record);
}

void CloudServiceBackend::resumeTransportTask(CloudManager *manager)
{
    const QMap<QString, QString> tasks = Singleton<SerializeConfig>::instance()->loadPauseTask();
    // Ascending keys: every download before every upload.
    for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
        // The key tells the kind of transfer and the value is the path of its record file. Passing
        // false leaves transfers stored as failed where they are.
        if (it.key().contains(QLatin1String("upload_file")))
            resumeUpload(manager, it.value(), false);
        else
            resumeDownload(manager, it.value(), false);
    }
}

void CloudServiceBackend::resumeDownload(CloudManager *manager, const QString &recordFile, bool force)
{
    // Only the id is taken from the given path, as the name of the folder around the record. The
    // record is then read from the path that getDownloadConfigFile builds for that id.
    const QString fileId = CloudPredefine::getFileIdByPath(recordFile);
    if (!CloudPredefine::isValidFileId(fileId))
        return;
    const OssDownloadParam record =
        Singleton<SerializeConfig>::instance()->readDownloadParam(CloudPredefine::getDownloadConfigFile(fileId));
    if (record.fileInfo.transportStatus == 3 && !force)
        return;
    TransportController *transport = manager->transportController();
    // Tested at the time of resuming: the copy may be up to date by now or hold changes that are
    // not yet uploaded, and then nothing is fetched. A download already running for this id is
    // left to finish.
    if (checkIfNeedDownload(manager, record.fileInfo) && !transport->checkFileDownloading(fileId))
        transport->downloadFile(record);
}
