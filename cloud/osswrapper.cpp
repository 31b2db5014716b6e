/*
 * Runs one transfer for its owner, either an upload through a job on a thread of its own or a
 * download through FileDownload, and turns their reports into signals. The latest upload and
 * download records are kept under a mutex, for the getters to copy. A transfer that ends by itself
 * emits its result and then finished(). abort() marks the record as stopped, stops the transfer
 * and emits finished() a second later, and late reports of an upload job then only update the
 * saved record. quit() must end the thread before the job is deleted.
 */
#include "cloud/osswrapper.h"

#include "cloud/cloudpredefine.h"
#include "cloud/ossuploadjob.h"
#include "app/toolutil.h"
#include "services/network/downloadconfig.h"
#include "services/network/filedownload.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTimer>

OssWrapper::OssWrapper(TransferType type, QObject *parent) : QObject(parent), m_type(type)
{
    registerCloudMetaTypes();
    qDebug() << "OssWrapper()" << int(type);
    if (type == UploadFile) {
        // Created without a parent, because Qt does not move an object that has one to another
        // thread. quit() deletes it instead.
        m_job = new OssUploadJob;
        m_job->moveToThread(&m_thread);
        connect(m_job, &OssUploadJob::saveRecord, this, &OssWrapper::onJobRecord);
        connect(m_job, &OssUploadJob::progress, this, [this](const OssUploadParam &record) {
            // Progress queued by the job before an abort can still arrive after it, and would show
            // the upload as running again.
            if (!m_stopped)
                Q_EMIT uploadProgress(record);
        });
        connect(m_job, &OssUploadJob::ended, this, &OssWrapper::onJobEnded);
        m_thread.start();
    }
}

OssWrapper::~OssWrapper()
{
    quit();
    qDebug() << "~OssWrapper()";
}

void OssWrapper::setUploadParam(const OssUploadParam &record, int partIndex)
{
    Q_UNUSED(partIndex);
    QMutexLocker locker(&m_mutex);
    m_upload = record;
}

OssUploadParam OssWrapper::getUploadParam() const
{
    QMutexLocker locker(&m_mutex);
    return m_upload;
}

OssDownloadParam OssWrapper::getDownloadParam() const
{
    QMutexLocker locker(&m_mutex);
    return m_download;
}

QString OssWrapper::getDownloadTempFile(const OssDownloadParam &record)
{
    const QString folder = record.saveDir.isEmpty() ? record.fileInfo.localDir : record.saveDir;
    // Folder and name are joined as they are, so the folder has to end in a separator.
    return QDir::fromNativeSeparators(folder + record.saveTempName);
}

void OssWrapper::quit()
{
    if (m_job) {
        // stop() comes first: the thread's event loop can quit only after run() has returned, and
        // a request in flight would hold it. The job is deleted only once the thread has ended.
        m_job->stop();
        m_thread.quit();
        if (!m_thread.wait(5000))
            qWarning() << "upload thread did not stop";
        else
            delete m_job;
        // Cleared so that the destructor can call quit() again after an earlier call.
        m_job = nullptr;
    }
    m_downloader.reset();
}

void OssWrapper::uploadFile(const OssUploadParam &record)
{
    {
        QMutexLocker locker(&m_mutex);
        m_upload = record;
    }
    if (!m_job || m_stopped)
        return;
    // Queued, so run() gets its own copy of the record and works on the job's thread.
    QMetaObject::invokeMethod(m_job, "run", Qt::QueuedConnection, Q_ARG(OssUploadParam, record));
}

void OssWrapper::onJobRecord(const OssUploadParam &record)
{
    {
        QMutexLocker locker(&m_mutex);
        // After a stop the record keeps the stop's status; the sent parts still count.
        OssUploadParam kept = record;
        if (m_stopped)
            kept.fileInfo.transportStatus = 3;
        m_upload = kept;
    }
    // Sent after the lock is released: getUploadParam() takes the same mutex, which is not
    // recursive.
    Q_EMIT saveUploadParam(getUploadParam());
}

void OssWrapper::onJobEnded(bool ok, const OssUploadParam &record, bool reportResult)
{
    {
        QMutexLocker locker(&m_mutex);
        m_upload = record;
        if (m_stopped)
            m_upload.fileInfo.transportStatus = 3;
    }
    if (m_stopped) {
        // The stop already reported; its record keeps what the store confirmed.
        Q_EMIT saveUploadParam(getUploadParam());
        return;
    }
    Q_UNUSED(reportResult);
    Q_EMIT uploadResult(ok, record);
    Q_EMIT uploadProgress(record);
    Q_EMIT finished();
}

void OssWrapper::uploadThumbnail(const OssUploadParam &record)
{
    // No thumbnail is sent: the record is kept and the task ends at once.
    setUploadParam(record, -1);
    Q_EMIT finished();
}

void OssWrapper::downloadFile(const OssDownloadParam &record)
{
    {
        QMutexLocker locker(&m_mutex);
        m_download = record;
    }
    // Made once and kept, so a second start does not connect the progress signal twice.
    if (!m_downloader) {
        m_downloader = std::make_unique<FileDownload>(false);
        connect(m_downloader.get(), &FileDownload::progress, this, &OssWrapper::onDownloadProgress);
    }
    // The copy's folder holds no transfer record any more, so nothing else makes it.
    ToolUtil::mkDirRecursive(record.saveDir);
    // The whole link: a signed one carries its signature in the query.
    m_downloader->start(record.fileInfo.fileUrl, CloudPredefine::getFileDownloadConfigFile(record.fileInfo.fileId),
                        getDownloadTempFile(record));
}

namespace {

// CRC-64 of a whole file; false when it cannot be read.
bool fileCrc64(const QString &path, quint64 *crc)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    quint64 value = 0;
    for (;;) {
        // Read in blocks of 1 MiB with the sum carried from one to the next, so a large file is
        // not held in memory.
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        value = ToolUtil::calcCRC64(value, buffer.constData(), quint64(got), true);
    }
    *crc = value;
    return true;
}

} // namespace

void OssWrapper::onDownloadProgress(int type, int value)
{
    OssDownloadParam record = getDownloadParam();
    // The store's CRC-64 of the object, from the downloader's resume record, which goes once the file is complete.
    if (type == 0 && !m_expectedCrc) {
        DownloadConfig config;
        config.setConfigFile(CloudPredefine::getFileDownloadConfigFile(record.fileInfo.fileId));
        const quint64 crc = config.readDownloadConfig().crc;
        // Zero means the sum is not known yet, and the next progress report looks again. If it
        // stays unknown, the finished file only has to be readable.
        if (crc)
            m_expectedCrc = crc;
    }
    if (type == 2) {
        // A finished file is taken only when it is there and matches the store's CRC-64.
        const QString target = getDownloadTempFile(record);
        quint64 crc = 0;
        if (!fileCrc64(target, &crc) || (m_expectedCrc && crc != m_expectedCrc)) {
            qWarning() << "downloaded file missing or its CRC-64 differs";
            QFile::remove(target);
            // Turns the finish into a failure, so that the code below reports status 3 and a false
            // result.
            type = 1;
        }
    }
    if (type != 1 && !m_stopped) {
        // The value is a percentage: 45 becomes 0.45. A good finish passes here first with status
        // 1, then gets status 2 below.
        record.fileInfo.progress = value / 100.0;
        record.fileInfo.transportStatus = 1;
        {
            QMutexLocker locker(&m_mutex);
            m_download = record;
        }
        Q_EMIT downloadProgress(record);
    }
    if (type == 2 || type == 1) {
        record.fileInfo.transportStatus = type == 2 ? 2 : 3;
        if (type == 1)
            qDebug() << "download failed";
        {
            QMutexLocker locker(&m_mutex);
            m_download = record;
        }
        Q_EMIT downloadResult(type == 2, record);
        Q_EMIT finished();
    }
}

void OssWrapper::downloadThumbnail(const OssDownloadParam &record)
{
    // Thumbnails have no address of their own: nothing is fetched.
    {
        QMutexLocker locker(&m_mutex);
        m_download = record;
    }
    // Goes through the event loop, so finished() comes after this call has returned.
    QTimer::singleShot(0, this, &OssWrapper::finished);
}

void OssWrapper::abort()
{
    // Set before the job is stopped, so that the reports it still sends are handled as those of a
    // stopped upload.
    m_stopped = true;
    if (m_type == UploadFile) {
        OssUploadParam record;
        {
            QMutexLocker locker(&m_mutex);
            m_upload.fileInfo.transportStatus = 3;
            // The signals below carry this copy and are emitted without the lock, so a slot may
            // call getUploadParam().
            record = m_upload;
        }
        if (m_job)
            m_job->stop();
        Q_EMIT saveUploadParam(record);
        Q_EMIT uploadProgress(record);
    } else if (m_type == DownloadFile) {
        OssDownloadParam record;
        {
            QMutexLocker locker(&m_mutex);
            m_download.fileInfo.transportStatus = 3;
            record = m_download;
        }
        if (m_downloader)
            m_downloader->stop();
        Q_EMIT saveDownloadParam(record);
        Q_EMIT downloadProgress(record);
    }
    // For a stopped upload this is the only finished(), since onJobEnded() returns before its own.
    // The second in between lets the job's last record arrive.
    QTimer::singleShot(1000, Qt::PreciseTimer, this, &OssWrapper::finished);
}
