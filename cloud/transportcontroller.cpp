/*
 * Runs cloud transfers through OssWrapper workers, which m_tasks holds under a key made of the
 * kind of transfer and the file id. uploadFile() and downloadFile() settle the record, store it,
 * and then start a worker or queue the record. The worker's signals come back to the slots here:
 * saves go to the store, while a result frees the key, is passed on and lets the next waiting
 * record start. finished() leads to dispose(), which deletes the worker. Thumbnails share the map
 * but skip the queue and the stored records.
 */
#include "cloud/transportcontroller.h"

#include "app/singleton.h"
#include "cloud/cloudpredefine.h"
#include "cloud/osswrapper.h"
#include "cloud/serializeconfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// Key prefixes in m_tasks. runningTaskNum() searches for them inside the keys, so none may contain
// another: "upload_thumbnail" does not contain "upload_file", and a thumbnail therefore takes no
// upload slot.
const QString kUpload = QStringLiteral("upload_file");
const QString kDownload = QStringLiteral("download_file");
const QString kUploadThumb = QStringLiteral("upload_thumbnail");
const QString kDownloadThumb = QStringLiteral("download_thumbnail");

std::shared_ptr<SerializeConfig> store()
{
    return Singleton<SerializeConfig>::instance();
}

} // namespace

TransportController::TransportController(QObject *parent) : QObject(parent)
{
    // Done before the first worker exists, since a queued signal can only carry argument types
    // that Qt's meta-type system knows.
    registerCloudMetaTypes();
}

TransportController::~TransportController()
{
    // Workers still running are stopped and go with their threads.
    for (const QPointer<OssWrapper> &worker : std::as_const(m_tasks))
        if (worker)
            worker->disconnect(this);
    // Every connection is cut before the first delete: a finished() raised while a worker goes
    // down would otherwise reach dispose(), which erases from m_tasks during this loop.
    for (const QPointer<OssWrapper> &worker : std::as_const(m_tasks))
        delete worker.data();
}

// Settles the record an upload starts with. A stored record for the file id replaces *record as a
// whole, its fileCopyPath included, which is why uploadFile() compares the paths afterwards.
// Without one, the snapshot's size on disk decides the part list, and the new record is stored at
// once so that a later call finds it.
void TransportController::additionUploadParam(OssUploadParam *record)
{
    const QString recordFile = CloudPredefine::getUploadConfigFile(record->fileInfo.fileId);
    if (!recordFile.isEmpty() && QFile::exists(recordFile)) {
        *record = store()->readUploadParam(recordFile);
        return;
    }
    // QFileInfo reports size 0 for a snapshot that does not exist.
    const quint64 size = quint64(QFileInfo(record->fileCopyPath).size());
    record->fileInfo.localProp.fileSize = qint64(size);
    record->partList = ossPartsForSize(size);
    record->partTotalNum = int(record->partList.size());
    store()->writeUploadParam(recordFile, *record);
}

void TransportController::uploadFile(const OssUploadParam &given)
{
    // An invalid id ends here with one failure result of status 3, emitted before the call
    // returns; nothing has been stored or queued yet.
    if (!CloudPredefine::isValidFileId(given.fileInfo.fileId)) {
        OssUploadParam failed = given;
        failed.fileInfo.transportStatus = 3;
        Q_EMIT ossUploadResult(false, failed);
        return;
    }
    OssUploadParam record = given;
    additionUploadParam(&record);
    const QFileInfo copy(record.fileCopyPath);
    // A stored record for another snapshot, a failed or finished one, or one whose parts do not cover its snapshot
    // starts over with a new part list.
    if (record.fileInfo.transportStatus == 3 || record.uploadedSize >= quint64(record.fileInfo.localProp.fileSize) ||
        record.fileCopyPath != given.fileCopyPath || !copy.isFile() ||
        copy.size() != record.fileInfo.localProp.fileSize ||
        !ossPartsCover(record.partList, quint64(record.fileInfo.localProp.fileSize))) {
        // The stored record has to go first, or additionUploadParam() would read the same one
        // back. For instance, a record with 16 MiB sent of an unchanged 20 MiB snapshot resumes,
        // while 20 of 20 MiB counts as finished and begins again at 0.
        store()->removeUploadParam(CloudPredefine::getUploadConfigFile(given.fileInfo.fileId), QString());
        record = given;
        record.fileInfo.transportStatus = 0;
        record.uploadedSize = 0;
        additionUploadParam(&record);
    }
    // Comes before the slot check, so a record that has to wait is already listed as an upload
    // task (true) and has its entry in the store.
    store()->recordTransportTask(record.fileInfo.fileId, true);
    store()->removeWaitUploadFile(record.fileInfo.localProp.filePath);
    if (runningTaskNum(kUpload) < kMaxRunning)
        uploadTask(record);
    else
        m_waitUploads.append(record);
}

// Counts map entries, not live workers: the keys upload_file7, upload_thumbnail7 and
// download_file9 give 1 for kUpload. A removed key frees its slot at once, even while its worker
// is still winding down.
int TransportController::runningTaskNum(const QString &kind) const
{
    int count = 0;
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it)
        if (it.key().contains(kind))
            ++count;
    return count;
}

void TransportController::uploadTask(const OssUploadParam &record)
{
    auto *worker = new OssWrapper(OssWrapper::UploadFile);
    connect(worker, &OssWrapper::finished, this, [this, worker] { dispose(worker); });
    connect(worker, &OssWrapper::uploadProgress, this, &TransportController::uploadProgress);
    connect(worker, &OssWrapper::saveUploadParam, this, &TransportController::onSaveUploadParam);
    connect(worker, &OssWrapper::uploadResult, this, &TransportController::onUploadResult);
    // Entered before the job starts, because onUploadResult() drops a result whose key is not in
    // the map.
    m_tasks.insert(kUpload + record.fileInfo.fileId, worker);
    // Queued, so the job begins from the event loop of the worker's thread; Qt drops the call if
    // the worker is deleted first.
    QMetaObject::invokeMethod(
        worker, [worker, record] { worker->uploadFile(record); }, Qt::QueuedConnection);
}

void TransportController::downloadFile(const OssDownloadParam &given)
{
    if (!CloudPredefine::isValidFileId(given.fileInfo.fileId)) {
        OssDownloadParam failed = given;
        failed.fileInfo.transportStatus = 3;
        Q_EMIT ossDownloadResult(false, failed);
        return;
    }
    OssDownloadParam record = given;
    store()->recordTransportTask(record.fileInfo.fileId, false);
    const QString recordFile = CloudPredefine::getDownloadConfigFile(record.fileInfo.fileId);
    // A stored record wins over the given one as a whole, so a resumed download keeps its earlier
    // save directory and temporary name.
    if (QFile::exists(recordFile))
        record = store()->readDownloadParam(recordFile, recordFile);
    else
        store()->writeDownloadParam(recordFile, record);
    if (runningTaskNum(kDownload) < kMaxRunning)
        downloadTask(record);
    else
        m_waitDownloads.append(record);
}

void TransportController::downloadTask(const OssDownloadParam &record)
{
    auto *worker = new OssWrapper(OssWrapper::DownloadFile);
    connect(worker, &OssWrapper::finished, this, [this, worker] { dispose(worker); });
    connect(worker, &OssWrapper::downloadProgress, this, &TransportController::downloadProgress);
    connect(worker, &OssWrapper::saveDownloadParam, this, &TransportController::onSaveDownloadParam);
    connect(worker, &OssWrapper::downloadResult, this, &TransportController::onDownloadResult);
    // The call below is direct, so the key must already be in the map in case a result arrives
    // before it returns.
    m_tasks.insert(kDownload + record.fileInfo.fileId, worker);
    worker->downloadFile(record);
}

// Starts at once: thumbnails are outside the limit of five and this class stores no record to
// resume them from.
void TransportController::uploadThumbnail(const OssUploadParam &record)
{
    auto *worker = new OssWrapper(OssWrapper::UploadThumbnail);
    const QString key = kUploadThumb + record.fileInfo.fileId;
    connect(worker, &OssWrapper::finished, this, [this, worker, key] {
        // A second request for the same file overwrites the map entry; the older worker must not
        // remove the newer one's key when it finishes.
        if (m_tasks.value(key) == worker)
            m_tasks.remove(key);
        dispose(worker);
    });
    m_tasks.insert(key, worker);
    QMetaObject::invokeMethod(
        worker, [worker, record] { worker->uploadThumbnail(record); }, Qt::QueuedConnection);
}

void TransportController::downloadThumbnail(const OssDownloadParam &record)
{
    auto *worker = new OssWrapper(OssWrapper::DownloadThumbnail);
    const QString key = kDownloadThumb + record.fileInfo.fileId;
    connect(worker, &OssWrapper::finished, this, [this, worker, key] {
        if (m_tasks.value(key) == worker)
            m_tasks.remove(key);
        dispose(worker);
    });
    connect(worker, &OssWrapper::downloadThumbnailDone, this, &TransportController::downloadThumbnailDone);
    worker->downloadThumbnail(record);
    m_tasks.insert(key, worker);
}

void TransportController::dispose(OssWrapper *worker)
{
    // finished() may come twice (a failure, then the stop's timer): the first one disposes.
    if (!worker || worker->property("disposing").toBool())
        return;
    worker->setProperty("disposing", true);
    worker->disconnect(this);
    // Searched by pointer, because a result may already have removed the key, or a newer worker
    // may hold it by now.
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
        if (it.value() == worker)
            it = m_tasks.erase(it);
        else
            ++it;
    }
    worker->quit();
    // Deferred, as this runs inside the worker's own finished() signal and a direct delete would
    // destroy the sender in the middle of it.
    worker->deleteLater();
}

void TransportController::onSaveUploadParam(const OssUploadParam &record)
{
    store()->writeUploadParam(CloudPredefine::getUploadConfigFile(record.fileInfo.fileId), record);
}

void TransportController::onSaveDownloadParam(const OssDownloadParam &record)
{
    store()->writeDownloadParam(CloudPredefine::getDownloadConfigFile(record.fileInfo.fileId), record);
}

void TransportController::onUploadResult(bool ok, const OssUploadParam &record)
{
    const QString key = kUpload + record.fileInfo.fileId;
    auto *worker = qobject_cast<OssWrapper *>(sender());
    // The sender must be the worker that holds the key. abort() and abortFileUpload() take the key
    // away, so a late result from a stopped or replaced worker ends here and is not reported
    // again.
    if (!m_tasks.contains(key) || !worker || m_tasks.value(key) != worker)
        return;
    // The slot is free before the listeners hear the result, so a listener may start an upload of
    // its own; startWaitingUpload() checks the limit again for that reason.
    m_tasks.remove(key);
    Q_EMIT ossUploadResult(ok, record);
    // Success removes the record and the task entry from the store. A failure leaves both, so that
    // a later uploadFile() can read the record back.
    if (ok) {
        clearUploadParam(record.fileInfo.fileId);
        store()->removeTransportTask(record.fileInfo.fileId, true);
        store()->updateTransDoneFileConfig(record.fileInfo);
    } else {
        worker->abort();
    }
    startWaitingUpload();
}

void TransportController::onDownloadResult(bool ok, const OssDownloadParam &record)
{
    const QString key = kDownload + record.fileInfo.fileId;
    auto *worker = qobject_cast<OssWrapper *>(sender());
    if (!m_tasks.contains(key) || !worker || m_tasks.value(key) != worker)
        return;
    m_tasks.remove(key);
    Q_EMIT ossDownloadResult(ok, record);
    if (ok) {
        clearDownloadParam(record.fileInfo.fileId);
        store()->removeTransportTask(record.fileInfo.fileId, false);
        store()->updateTransDoneFileConfig(record.fileInfo);
    } else {
        // Unlike a failed upload, a failed download also loses its task entry and its stored
        // files, so the next downloadFile() begins with the caller's record.
        worker->abort();
        store()->removeTransportTask(record.fileInfo.fileId, false);
        clearDownloadParam(record.fileInfo.fileId);
        QFile::remove(CloudPredefine::getFileDownloadConfigFile(record.fileInfo.fileId));
    }
    startWaitingDownload();
}

// Fills one slot per call, oldest record first. With five running and two waiting, a result lowers
// the count to four, one waiting record starts and one stays queued.
void TransportController::startWaitingUpload()
{
    if (!m_waitUploads.isEmpty() && runningTaskNum(kUpload) < kMaxRunning)
        uploadTask(m_waitUploads.takeFirst());
}

void TransportController::startWaitingDownload()
{
    if (!m_waitDownloads.isEmpty() && runningTaskNum(kDownload) < kMaxRunning)
        downloadTask(m_waitDownloads.takeFirst());
}

void TransportController::clearUploadParam(const QString &fileId)
{
    store()->removeUploadParam(CloudPredefine::getUploadConfigFile(fileId), fileId);
}

void TransportController::clearDownloadParam(const QString &fileId)
{
    const QString recordFile = CloudPredefine::getDownloadConfigFile(fileId);
    if (!recordFile.isEmpty())
        QFile::remove(recordFile);
}

void TransportController::abortFileUpload(QString fileId)
{
    const QString key = kUpload + fileId;
    // take() frees the slot and makes onUploadResult() ignore whatever the worker still reports,
    // so the failure emitted below is the only result. A file that merely waits is not found here;
    // removeWaitingUpload() is for those. finished() stays connected, and through it dispose()
    // deletes the worker.
    QPointer<OssWrapper> worker = m_tasks.take(key);
    if (!worker)
        return;
    OssUploadParam copy = worker->getUploadParam();
    copy.fileInfo.transportStatus = 3;
    worker->setUploadParam(copy, -1);
    worker->abort();
    // The stopped job's later records would write back a record its callers drop or replace; with its snapshot
    // gone it could not resume anyway.
    disconnect(worker, &OssWrapper::saveUploadParam, this, nullptr);
    if (!copy.fileCopyPath.isEmpty())
        QFile::remove(copy.fileCopyPath);
    Q_EMIT ossUploadResult(false, copy);
    startWaitingUpload();
}

void TransportController::abortFileDownload(QString fileId)
{
    const QString key = kDownload + fileId;
    QPointer<OssWrapper> worker = m_tasks.take(key);
    if (!worker)
        return;
    OssDownloadParam copy = worker->getDownloadParam();
    copy.fileInfo.transportStatus = 3;
    worker->abort();
    // Removes the partial file. The name is appended as it is, so saveDir has to end with a
    // separator.
    QFile::remove(copy.saveDir + copy.saveTempName);
    Q_EMIT ossDownloadResult(false, copy);
    startWaitingDownload();
}

bool TransportController::removeWaitingUpload(const QString &fileId)
{
    bool removed = false;
    // Runs backwards so that a removal does not shift the entries still to be visited.
    for (int i = int(m_waitUploads.size()) - 1; i >= 0; --i) {
        if (m_waitUploads.at(i).fileInfo.fileId == fileId) {
            m_waitUploads.removeAt(i);
            removed = true;
        }
    }
    return removed;
}

void TransportController::pauseAll()
{
    // Emptying the lists loses no record: each was stored before it was queued.
    m_waitUploads.clear();
    m_waitDownloads.clear();
    const QMap<QString, QPointer<OssWrapper>> tasks = m_tasks;
    m_tasks.clear();
    for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
        OssWrapper *worker = it.value();
        if (!worker)
            continue;
        // From here finished() no longer reaches dispose() and saves no longer reach the store, so
        // this loop saves the records and deletes the workers itself.
        worker->disconnect(this);
        worker->abort();
        if (worker->getType() == OssWrapper::UploadFile) {
            // Paused, not failed: it resumes at the next start with the parts the store confirmed.
            worker->quit();
            // The job's last records are queued to the worker: take them in before reading.
            QCoreApplication::sendPostedEvents(worker, QEvent::MetaCall);
            OssUploadParam record = worker->getUploadParam();
            // With status 3 uploadFile() would discard the record and start over; 0 lets it
            // resume.
            record.fileInfo.transportStatus = 0;
            onSaveUploadParam(record);
        } else {
            worker->quit();
            if (worker->getType() == OssWrapper::DownloadFile) {
                OssDownloadParam record = worker->getDownloadParam();
                record.fileInfo.transportStatus = 0;
                onSaveDownloadParam(record);
            }
        }
        worker->deleteLater();
    }
}

void TransportController::abort()
{
    const QMap<QString, QPointer<OssWrapper>> tasks = m_tasks;
    // Without their keys the late results are dropped: they send no signal and start no waiting
    // record. The loop uses the copy because a finished() raised inside abort() would erase from
    // m_tasks.
    m_tasks.clear();
    for (const QPointer<OssWrapper> &worker : tasks)
        if (worker)
            worker->abort();
}

// True for a running download; one that still waits for a slot gives false.
bool TransportController::checkFileDownloading(QString fileId) const
{
    return m_tasks.contains(kDownload + fileId);
}

bool TransportController::haveUploadTask() const
{
    return runningTaskNum(kUpload) > 0;
}
