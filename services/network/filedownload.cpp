/*
 * Runs a download from planning to the final status. A start loads the record, learns the file's
 * size (from the caller or a HEAD request), keeps or rebuilds the plan of byte ranges, and queues
 * one request per unfinished range. Saved bytes move each range's startPos forward, which is the
 * single source for progress, resuming and the completeness test. The first failing range ends the
 * whole round, and a retry begins again at the HEAD request. Late signals are filtered by the
 * running flag, the task pointers and a generation counter, so these must be changed before tasks
 * are aborted.
 */
#include "filedownload.h"

#include "app/singleton.h"
#include "requestmanager.h"
#include "requestresource.h"
#include "requesttask.h"
#include "widgets/messagedialog.h"

#include <QDebug>
#include <QFile>
#include <QRandomGenerator>
#include <QTime>
#include <QTimer>

namespace {

// The record follows the bytes written at most this often while segments stream.
constexpr qint64 kRecordIntervalMs = 1000;

// Header names are case-insensitive but the map's keys are not, so every entry is compared instead
// of using a lookup. An absent header gives an empty value.
QByteArray headerValue(const QMap<QByteArray, QByteArray> &headers, const QByteArray &name)
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return QByteArray();
}

} // namespace

FileDownload::FileDownload(bool hasFileInfo, QObject *parent) : QObject(parent), m_hasFileInfo(hasFileInfo) {}

FileDownload::~FileDownload()
{
    stop();
}

// Call before start when the object was built with file info: fileDownload uses these values at
// once, without a HEAD request.
void FileDownload::setFileInfo(quint64 totalSize, const QString &md5)
{
    m_newTotalSize = totalSize;
    m_newMd5 = md5;
}

void FileDownload::setSegmentDownload(bool segmented)
{
    m_segmented = segmented;
}

void FileDownload::start(const QString &url, const QString &configFile, const QString &filePath)
{
    if (isInDownloading()) {
        qDebug() << "FileDownload InDownloading...";
        return;
    }
    // Makes a retry still waiting from an earlier round a no-op. During that wait
    // isInDownloading() is false, so a new start gets this far.
    ++m_generation;
    m_retryCount = 0;
    // A record whose data file is gone would make the download skip bytes that no longer exist.
    // The removal has to come before the record is read.
    if (QFile::exists(configFile) && !QFile::exists(filePath))
        QFile::remove(configFile);
    m_filePath = filePath;
    m_config.setConfigFile(configFile);
    m_current = m_config.readDownloadConfig();
    // The stored address lacks its query, so the caller's full one replaces it for the requests.
    m_current.url = url;
    m_newUrl = url;
    m_percentage = 5;
    Q_EMIT progress(Downloading, m_percentage);
    if (m_hasFileInfo)
        fileDownload();
    else
        requestFileInfo(url);
}

void FileDownload::stop()
{
    ++m_generation;
    if (m_infoTask) {
        RequestTask *task = m_infoTask;
        // Forgotten before the abort, so that the task's last signals no longer match m_infoTask
        // and are dropped.
        m_infoTask = nullptr;
        task->abort();
    }
    if (!m_running)
        return;
    // Cleared before the aborts, so that handlers reached through them return early; the record is
    // written last, with the final positions.
    m_running = false;
    abortSegmentDownload();
    writeRecord();
}

void FileDownload::requestFileInfo(const QString &url)
{
    // Kept so that a retry can ask the same address again.
    m_infoUrl = url;
    std::shared_ptr<RequestManager> manager = Singleton<RequestManager>::instance();
    if (!manager) {
        Q_EMIT progress(DownloadFailed, m_percentage);
        return;
    }
    RequestTask *task = manager->makeRequestTask();
    IRequest::RequestStruct record = task->requestStruct();
    record.request.setRawHeader("Content-Type", QByteArray());
    record.request.setUrl(QUrl(RequestResource::formatUrl(url, {})));
    record.method = IRequest::Head;
    task->setRequest(record);
    connect(task, &RequestTask::finished, this, &FileDownload::onRequestFileInfoFinished);
    connect(task, &RequestTask::rawHeaderMap, this, &FileDownload::onGetRawHeaderMap);
    // Set before the task is queued, because both handlers compare their sender with it.
    m_infoTask = task;
    manager->addTask(task, true);
}

void FileDownload::onGetRawHeaderMap(const QMap<QByteArray, QByteArray> &headerMap)
{
    // A direct call has no sender and is accepted; a signal from a task other than the current one
    // is ignored.
    if (sender() && sender() != m_infoTask)
        return;
    const QByteArray length = headerValue(headerMap, "Content-Length");
    const QByteArray crc = headerValue(headerMap, "x-oss-hash-crc64ecma");
    // Size and checksum are taken together or not at all. On a fresh object a missing header
    // leaves the size at 0, which fileDownload refuses.
    if (length.isEmpty() || crc.isEmpty())
        return;
    m_newTotalSize = length.trimmed().toULongLong();
    m_newCrc = crc.trimmed().toULongLong();
}

void FileDownload::onRequestFileInfoFinished(int state, int code, const QByteArray &data, QVariant opaque)
{
    Q_UNUSED(code);
    Q_UNUSED(data);
    Q_UNUSED(opaque);
    if (sender() && sender() != m_infoTask)
        return; // stopped meanwhile
    // Cleared before anything is emitted, so that a listener may call start again from the failure
    // signal.
    m_infoTask = nullptr;
    if (state != IRequest::Success) {
        qDebug() << "onRequestFileInfoFinished fail" << state;
        Q_EMIT progress(DownloadFailed, m_percentage);
        return;
    }
    fileDownload();
}

void FileDownload::fileDownload()
{
    if (m_running) {
        qDebug() << "FileDownload InDownloading";
        return;
    }
    if (m_newTotalSize == 0) {
        // Without a size there is nothing to plan; an empty answer is never a finished download.
        qDebug() << "download size unknown";
        Q_EMIT progress(DownloadFailed, m_percentage);
        return;
    }
    m_running = true;
    // Picks a starting percentage from 5 to 10: up to three draws of 0 to 10, of which the first
    // that is at least 5 wins. Draws of 3 and 8 give 8; draws of 1, 4 and 2 leave the default 6.
    QRandomGenerator random(quint32(QTime(0, 0).secsTo(QTime::currentTime())));
    int percentage = 6;
    for (int i = 0; i < 3; ++i) {
        const int draw = int(random.generate() % 11);
        if (draw >= 5) {
            percentage = draw;
            break;
        }
    }
    // On a retry the value already reached is higher and stays, so the shown progress does not
    // fall back.
    m_percentage = qMax(m_percentage, percentage);
    Q_EMIT progress(Downloading, m_percentage);
    if (!prepareForDownload()) {
        m_running = false;
        Q_EMIT progress(DownloadFailed, m_percentage);
        return;
    }
    qDebug() << "start segment download" << m_current.totalSize << m_current.crc;
    startSegmentDownload();
}

bool FileDownload::prepareForDownload()
{
    // The old plan is reused only if size and identity match (md5 with caller's info, otherwise
    // the checksum) and the record holds as many segments as it claims, at least one.
    const bool sameFile = m_current.totalSize == m_newTotalSize &&
                          (m_hasFileInfo ? m_current.md5 == m_newMd5 : m_current.crc == m_newCrc) &&
                          m_current.segmentCount == m_current.segments.size() && m_current.segmentCount > 0;
    if (!sameFile) {
        // Segments are written in place without truncating, so bytes of another version must go
        // before a new plan starts.
        if (QFile::exists(m_filePath))
            QFile::remove(m_filePath);
        m_current = ConfigParam();
        m_current.crc = m_newCrc;
        m_current.totalSize = m_newTotalSize;
        m_current.md5 = m_newMd5;
        m_current.url = m_newUrl;
        const quint64 step = m_segmented ? kSegmentSize : m_newTotalSize;
        // Cuts the file into inclusive ranges. Segmented, 12000000 bytes give 0-5242879,
        // 5242880-10485759 and 10485760-11999999; otherwise the step is the whole size and there
        // is one range. The size is above 0 here, as fileDownload checked, so the step is too.
        for (quint64 start = 0; start < m_newTotalSize; start += step) {
            SegmentParam segment;
            segment.index = m_current.segments.size();
            segment.startPos = start;
            segment.endPos = qMin(start + step, m_newTotalSize) - 1;
            qDebug() << "segment info index:" << segment.index << " startPos:" << segment.startPos
                     << " endPos:" << segment.endPos;
            m_current.segments.append(segment);
        }
        m_current.segmentCount = m_current.segments.size();
        writeRecord();
    }
    QFile file(m_filePath);
    // Makes sure the file exists before any segment writes to it. The error box is modal and
    // blocks until it is closed.
    if (!file.exists() && !file.open(QIODevice::WriteOnly)) {
        MessageDialog box;
        box.setTipMessage(tr("Save file %1 failed").arg(m_filePath) + file.errorString(),
                          MessageDialog::MSG_TYPE_ERROR);
        box.hideCancelButton();
        box.exec();
        return false;
    }
    return true;
}

void FileDownload::startSegmentDownload()
{
    m_segmentTasks.clear();
    m_segmentBase.clear();
    m_recordClock.start();
    for (int i = 0; i < m_current.segments.size(); ++i) {
        if (m_current.segments.at(i).isComplete())
            continue;
        // A new round may handle one failure again.
        m_failureHandled = false;
        segmentDownload(m_current.url, i);
    }
    // Nothing needed queuing when a resumed record already has all its ranges, for example after a
    // stop just before the end; that goes straight to success.
    if (m_segmentTasks.isEmpty()) {
        if (allComplete())
            succeed();
        else
            m_running = false;
    }
}

void FileDownload::segmentDownload(const QString &url, int index)
{
    std::shared_ptr<RequestManager> manager = Singleton<RequestManager>::instance();
    if (!manager)
        return;
    const SegmentParam &segment = m_current.segments.at(index);
    RequestTask *task = manager->makeRequestTask();
    IRequest::RequestStruct record = task->requestStruct();
    record.request.setRawHeader("Content-Type", "application/octet-stream");
    // Both ends are inclusive. A second segment stopped at 6000000 asks for
    // "bytes=6000000-10485759" and saves from the same offset.
    record.request.setRawHeader("Range", "bytes=" + QByteArray::number(segment.startPos) + '-' +
                                             QByteArray::number(segment.endPos));
    record.request.setUrl(QUrl(RequestResource::formatUrl(url, {})));
    record.method = IRequest::Get;
    record.timeout = kSegmentTimeout;
    // Comes back with the answer and tells the finish handler which segment it belongs to.
    record.opaque = index;
    record.saveTo = m_filePath;
    record.saveOffset = qint64(segment.startPos);
    // A server that ignores the range may send the whole file, never more.
    record.maxBytes = qint64(m_current.totalSize);
    task->setRequest(record);
    // Remembers where this request began, because startPos moves on while bytes arrive.
    m_segmentBase.insert(index, segment.startPos);
    connect(task, &RequestTask::saved, this,
            [this, index](qint64 offset, qint64 written) { onSegmentSaved(index, offset, written); });
    connect(task, &RequestTask::finished, this,
            [this, task](int state, int code, const QByteArray &data, QVariant opaque) {
                const int i = opaque.toInt();
                // Aborted tasks were taken out of the map, and a later round puts a different task
                // under the same index, so a late answer fails this test.
                if (m_segmentTasks.value(i) != task)
                    return; // aborted and forgotten
                // Removed before it is handled, so that an abort of the remaining segments does
                // not touch this finished task.
                m_segmentTasks.remove(i);
                onSegmentDownloadFinished(state, code, data, opaque);
            });
    m_segmentTasks.insert(index, task);
    manager->addTask(task, false);
}

void FileDownload::onSegmentSaved(int index, qint64 offset, qint64 written)
{
    if (!m_running || !m_segmentBase.contains(index))
        return;
    const quint64 base = m_segmentBase.value(index);
    quint64 done = 0;
    if (quint64(offset) == base) {
        SegmentParam &segment = m_current.segments[index];
        // written is added to the request's base, not to the last position, so it has to count
        // from the start of the answer. The limit matters when a server ignores the range of a
        // segment starting at 0: its answer runs past endPos, but the segment stops at endPos + 1,
        // which means complete.
        segment.startPos = qMin(base + quint64(written), segment.endPos + 1);
        done = bytesWritten();
    } else {
        // A server that ignored the range sends the whole file from its first byte; the record keeps its plan
        // until that answer is complete.
        done = quint64(written);
    }
    m_current.downloadSize = bytesWritten();
    // Streaming fills the scale up to 90: 5242880 of 10485760 bytes give 45. The maximum keeps the
    // value from dropping when a whole-file answer starts counting from zero.
    m_percentage = qMax(m_percentage, int(qMin<quint64>(done, m_current.totalSize) * 90 / m_current.totalSize));
    Q_EMIT progress(Downloading, m_percentage);
    if (m_recordClock.elapsed() >= kRecordIntervalMs) {
        writeRecord();
        m_recordClock.restart();
    }
}

void FileDownload::onSegmentDownloadFinished(int state, int code, const QByteArray &data, QVariant opaque)
{
    Q_UNUSED(data);
    const int index = opaque.toInt();
    if (!m_running || index < 0 || index >= m_current.segments.size())
        return;
    if (state == IRequest::Success) {
        const quint64 base = m_segmentBase.value(index);
        // Status 200 means the range was ignored. With a base of 0 the bytes still landed where
        // the plan expects them, so the ordinary check below is enough.
        if (code == 200 && base != 0) {
            // The whole file came from the first byte. It is complete only when a full length arrived, which the
            // file's size now shows.
            if (quint64(QFile(m_filePath).size()) < m_current.totalSize) {
                segmentFinish(index, false, IRequest::Failed);
                return;
            }
            // One answer brought the whole file, so every range is marked complete and the other
            // segments' requests are stopped as needless.
            for (SegmentParam &segment : m_current.segments)
                segment.startPos = segment.endPos + 1;
            abortSegmentDownload();
        } else if (!m_current.segments.at(index).isComplete()) {
            // The request ended well but brought fewer bytes than asked; this counts as an
            // ordinary failure and may be retried.
            qDebug() << index << "short answer";
            segmentFinish(index, false, IRequest::Failed);
            return;
        }
        qDebug() << index << " datalen:" << (m_current.segments.at(index).endPos + 1 - base);
        m_current.downloadSize = bytesWritten();
        // Has to precede segmentFinish: that may remove the record on success, and writing
        // afterwards would bring it back.
        writeRecord();
        segmentFinish(index, true, state);
        return;
    }
    qDebug() << index << " failed" << state;
    if (state == IRequest::TooLarge) {
        // More than was announced or asked: the server is not to be trusted with another try, and nothing of what
        // it sent is kept.
        qWarning() << "download answer larger than announced; download failed";
        m_failureHandled = true;
        m_running = false;
        abortSegmentDownload();
        QFile::remove(m_filePath);
        QFile::remove(m_config.configFile());
        m_current = ConfigParam();
        Q_EMIT progress(DownloadFailed, m_percentage);
        return;
    }
    if (state == IRequest::WriteFailed) {
        // The disk refused the bytes: retrying would fail the same way.
        m_failureHandled = true;
        m_running = false;
        abortSegmentDownload();
        // Positions reached so far are kept, so a later start can resume once the disk accepts
        // data again.
        writeRecord();
        Q_EMIT progress(DownloadFailed, m_percentage);
        return;
    }
    segmentFinish(index, false, state);
}

// Ends the download when the last range is in, or turns the first failure of a round into a retry
// or a final failure. Other segments failing in the same round are ignored through
// m_failureHandled.
void FileDownload::segmentFinish(int index, bool success, int state)
{
    qDebug() << "segmentFinish index:" << index << " status:" << (success ? "success" : "failed");
    if (success) {
        if (allComplete())
            succeed();
        return;
    }
    // An abort is a deliberate stop and is not retried.
    if (state == IRequest::Aborted || m_failureHandled)
        return;
    m_failureHandled = true;
    m_running = false;
    ++m_retryCount;
    abortSegmentDownload();
    writeRecord();
    // The count is reset only by start. Failures one to three each lead to a retry and the fourth
    // gives up; with caller-supplied file info the first failure is already final.
    if (m_hasFileInfo || m_retryCount > kMaxRetries) {
        Q_EMIT progress(DownloadFailed, m_percentage);
        return;
    }
    const int generation = m_generation;
    // The retry goes through the HEAD request again, so a file that changed on the server gets a
    // new plan while an unchanged one resumes. A start or stop during the wait changes the
    // generation and cancels it.
    QTimer::singleShot(m_retryDelay, this, [this, generation] {
        if (generation == m_generation && !isInDownloading())
            requestFileInfo(m_infoUrl.isEmpty() ? m_current.url : m_infoUrl);
    });
}

void FileDownload::abortSegmentDownload()
{
    qDebug() << "abortSegmentDownload";
    // Works on a copy and empties the map first, so that finish signals caused by the aborts find
    // no entry. The guarded pointers skip tasks deleted in the meantime.
    const QMap<int, QPointer<RequestTask>> tasks = m_segmentTasks;
    m_segmentTasks.clear();
    for (const QPointer<RequestTask> &task : tasks)
        if (task)
            task->abort();
}

void FileDownload::succeed()
{
    m_running = false;
    Q_EMIT progress(Downloading, 95);
    // Without a record, a later start for the same path plans anew and fetches the file from the
    // beginning.
    QFile::remove(m_config.configFile());
    m_percentage = 100;
    Q_EMIT progress(DownloadSuccess, 100);
}

void FileDownload::writeRecord()
{
    m_config.writeDownloadConfig(m_current);
}

// Derived from what is still missing. For 12000000 bytes with segment 0 complete, segment 1 at
// 6000000 and segment 2 untouched, 4485760 + 1514240 are missing, so 6000000 are written. The
// limit keeps the unsigned subtraction from wrapping.
quint64 FileDownload::bytesWritten() const
{
    quint64 missing = 0;
    for (const SegmentParam &segment : m_current.segments)
        if (!segment.isComplete())
            missing += segment.endPos + 1 - segment.startPos;
    return m_current.totalSize - qMin(missing, m_current.totalSize);
}

bool FileDownload::allComplete() const
{
    // An empty plan is not a finished download.
    if (m_current.segments.isEmpty())
        return false;
    for (const SegmentParam &segment : m_current.segments)
        if (!segment.isComplete())
            return false;
    return true;
}
