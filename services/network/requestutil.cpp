/*
 * Sends one request, reads the body in one of three ways (whole, growing frames, or streamed into
 * a file) and ends with a single finished signal. Handlers that meet a problem don't answer
 * themselves: they set a flag and at most abort the reply, and onReplyReadReady turns the flags
 * into the answer once the reply has finished. A redirect goes back through send with a new reply
 * and timer. The mutex lets abort, called from another thread, agree with the answering code on
 * whether the answer is already out.
 */
#include "requestutil.h"

#include "httpreplytimer.h"
#include "irequest.h"
#include "requestresource.h"

#include <QDebug>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QThread>

namespace {

// Bytes the reply may hold before the socket is paused while a body streams into a file.
constexpr qint64 kSaveBufferSize = 256 * 1024;
// Largest block moved from the reply to the file in one read.
constexpr qint64 kSaveChunk = 256 * 1024;

// Never the query, user information or fragment: signed links and tokens travel there.
QString logUrl(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString();
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Other 2xx codes, such as 201, end up as a failed answer (-1).
bool isSuccess(int status)
{
    return status == 200 || status == 204 || status == 206;
}

// "bytes=s-e" (e optional) of a request; false when there is no such header.
bool parseRange(const QByteArray &header, qint64 *start, qint64 *end)
{
    // "bytes=100-" gives start 100 and end -1. Suffix ranges ("bytes=-5") and lists
    // ("bytes=0-1,5-9") don't match and count as no range.
    static const QRegularExpression re(QStringLiteral("^\\s*bytes\\s*=\\s*(\\d+)\\s*-\\s*(\\d*)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(header));
    if (!m.hasMatch())
        return false;
    *start = m.captured(1).toLongLong();
    *end = m.captured(2).isEmpty() ? -1 : m.captured(2).toLongLong();
    return true;
}

// "bytes a-b/t" of an answer.
bool parseContentRange(const QByteArray &header, qint64 *start, qint64 *end)
{
    static const QRegularExpression re(QStringLiteral("^\\s*bytes\\s+(\\d+)\\s*-\\s*(\\d+)\\s*/\\s*(\\d+|\\*)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(header));
    if (!m.hasMatch())
        return false;
    *start = m.captured(1).toLongLong();
    *end = m.captured(2).toLongLong();
    return true;
}

void abortLater(QNetworkReply *reply)
{
    // The reply's abort ends it at once (finished is emitted inside abort); running it as its own event keeps it
    // out of our handlers and on the thread that owns the reply.
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

} // namespace

RequestUtil::RequestUtil(QNetworkAccessManager *manager, QObject *parent) : QObject(parent), m_manager(manager) {}

// A reply still running is ended without an answer, because releaseReply disconnects it before
// aborting it.
RequestUtil::~RequestUtil()
{
    m_destroying = true;
    QMutexLocker lock(&m_mutex);
    releaseReply();
}

QString RequestUtil::urlKeyOf(const QUrl &url)
{
    QString text = url.toString();
    const int api = text.indexOf(QLatin1String("/api"));
    if (api >= 0)
        text = text.mid(api);
    const int query = text.indexOf(QLatin1Char('?'));
    return query >= 0 ? text.left(query) : text;
}

void RequestUtil::setFrameRead(bool frameRead)
{
    m_frameRead = frameRead;
}

// A path that is not empty selects streaming and takes precedence over frame reading. The offset
// counts for a 206; a 200 is written from 0.
void RequestUtil::setSaveTo(const QString &path, qint64 offset)
{
    m_savePath = path;
    m_saveOffset = offset;
}

void RequestUtil::get(const QNetworkRequest &request, int timeoutMs)
{
    send(0, request, QByteArray(), timeoutMs);
}

void RequestUtil::post(const QNetworkRequest &request, const QByteArray &body, int timeoutMs)
{
    send(1, request, body, timeoutMs);
}

void RequestUtil::head(const QNetworkRequest &request, int timeoutMs)
{
    send(2, request, QByteArray(), timeoutMs);
}

void RequestUtil::deleteResource(const QNetworkRequest &request, int timeoutMs)
{
    send(3, request, QByteArray(), timeoutMs);
}

// The signal is queued so that finished doesn't arrive inside the caller's get or post. m_answered
// is set right away, which makes a later abort do nothing.
void RequestUtil::answerUnsent(const QUrl &url)
{
    qInfo() << "request refused, address not allowed:" << logUrl(url);
    m_answered = true;
    const QString key = urlKeyOf(url);
    QMetaObject::invokeMethod(
        this, [this, key] { Q_EMIT finished(-1, 0, QByteArray(), key, 0); }, Qt::QueuedConnection);
}

// Codes: 0 GET, 1 POST, 2 HEAD, 3 DELETE. Runs again for a redirect, so the send time and the
// timer start afresh with each hop.
void RequestUtil::send(int method, const QNetworkRequest &request, const QByteArray &body, int timeoutMs)
{
    m_method = method;
    m_timeout = timeoutMs;
    if (!RequestResource::isAllowedUrl(request.url())) {
        answerUnsent(request.url());
        return;
    }
    qDebug() << "request" << logUrl(request.url());
    QNetworkReply *reply = nullptr;
    switch (method) {
    case 0:
        reply = m_manager->get(request);
        break;
    case 1:
        reply = m_manager->post(request, body);
        break;
    case 2:
        reply = m_manager->head(request);
        break;
    case 3:
        reply = m_manager->deleteResource(request);
        break;
    default:
        answerUnsent(request.url());
        return;
    }
    // Set before the signals are connected, since the handlers ignore a sender that is not
    // m_reply.
    m_reply = reply;
    // With a bounded buffer a slow disk slows the download down instead of letting the body pile
    // up in memory.
    if (!m_savePath.isEmpty())
        reply->setReadBufferSize(kSaveBufferSize);
    connectReply(reply);
    m_sendTime = QDateTime::currentDateTime();
    m_timer = new HttpReplyTimer(reply, timeoutMs);
    connect(m_timer, &HttpReplyTimer::timeout, this, &RequestUtil::onReplyTimeout);
}

void RequestUtil::connectReply(QNetworkReply *reply)
{
    if (!m_savePath.isEmpty())
        connect(reply, &QNetworkReply::readyRead, this, &RequestUtil::onSaveRead);
    else if (m_frameRead)
        connect(reply, &QNetworkReply::readyRead, this, &RequestUtil::onFrameRead);
    connect(reply, &QNetworkReply::finished, this, &RequestUtil::onReplyReadReady);
    connect(reply, &QNetworkReply::errorOccurred, this, &RequestUtil::onReplyError);
    connect(reply, &QNetworkReply::uploadProgress, this, &RequestUtil::uploadProgress);
    // While streaming, onSaveRead reports the progress itself, in bytes written rather than
    // received.
    if (m_savePath.isEmpty()) {
        connect(reply, &QNetworkReply::downloadProgress, this, &RequestUtil::onMemoryProgress);
        connect(reply, &QNetworkReply::downloadProgress, this, &RequestUtil::downloadProgress);
    }
}

void RequestUtil::refuseTooLarge(QNetworkReply *reply, qint64 bytes, qint64 bound)
{
    // Further calls for the same answer neither log nor abort again.
    if (m_tooLarge)
        return;
    qInfo() << "answer body past its bound:" << bytes << "of at most" << bound << "bytes," << logUrl(reply->url());
    m_tooLarge = true;
    abortLater(reply);
}

// Looks at the announced total as well, so a body that declares itself too long is refused before
// it has arrived. An unknown total is -1 and passes.
void RequestUtil::onMemoryProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    // A HEAD announces the length of a body it does not bring.
    if (!reply || reply != m_reply || m_method == 2)
        return;
    // Zero or less means the caller set no bound, and the general limit for bodies in memory
    // applies.
    const qint64 bound = m_maxBytes > 0 ? m_maxBytes : IRequest::kMaxMemoryBody;
    if (bytesReceived > bound || bytesTotal > bound)
        refuseTooLarge(reply, qMax(bytesReceived, bytesTotal), bound);
}

// Sets the flag first, so that the end of the reply is answered with -12. The lock must be free
// again before reply->abort, which emits finished inside the call and so runs onReplyReadReady,
// where the same lock is taken.
void RequestUtil::abort()
{
    QPointer<QNetworkReply> reply;
    {
        QMutexLocker lock(&m_mutex);
        if (m_destroying || m_answered)
            return;
        m_aborted = true;
        reply = m_reply;
    }
    if (!reply)
        return;
    if (QThread::currentThread() == thread())
        reply->abort();
    else
        abortLater(reply);
}

// Marks the cause; the -11 answer goes out when the reply reports finished.
void RequestUtil::onReplyTimeout()
{
    m_timedOut = true;
}

// Logs and nothing more. The answer is left to the finished signal, which Qt emits after an error.
void RequestUtil::onReplyError(QNetworkReply::NetworkError code)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    qDebug() << (reply ? logUrl(reply->url()) : QString())
             << "onReplyError:" << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
}

// Receivers get the whole body so far, not the new part: "abc" followed by "def" is passed on as
// "abc" and then "abcdef".
void RequestUtil::onFrameRead()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || !m_timer)
        return;
    m_frameBuffer.append(reply->readAll());
    const qint64 bound = m_maxBytes > 0 ? m_maxBytes : IRequest::kMaxMemoryBody;
    if (m_frameBuffer.size() > bound) {
        m_frameBuffer.clear();
        // The buffer is already cleared, so bound + 1 stands in for the size in the log line.
        refuseTooLarge(reply, bound + 1, bound);
        return;
    }
    Q_EMIT frameData(m_frameBuffer);
}

// Runs when the first body bytes are handled, as the status and headers are known by then. It
// fixes where writing starts and how much may be written. For a status other than 200 or 206 it
// returns false without setting a flag, so an error page doesn't reach the file.
bool RequestUtil::startSaving(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qint64 askedStart = 0;
    qint64 askedEnd = -1;
    const bool ranged = parseRange(reply->request().rawHeader("Range"), &askedStart, &askedEnd);
    if (status == 206) {
        qint64 start = 0;
        qint64 end = 0;
        // Asked "bytes=100-199", an answer of 100-199 is accepted and 100-149 is refused. With an
        // open end just the start has to match.
        if (!ranged || !parseContentRange(reply->rawHeader("Content-Range"), &start, &end) || start != askedStart ||
            (askedEnd >= 0 && end != askedEnd)) {
            qInfo() << "partial answer does not match the asked range:" << logUrl(reply->url());
            m_refused = true;
            abortLater(reply);
            return false;
        }
        // The place in the file comes from the caller, not from the range. Both ends are
        // inclusive, so 100-199 allows 199 - 100 + 1 = 100 bytes.
        m_saveStart = m_saveOffset;
        m_saveBound = end - start + 1;
    } else if (status == 200) {
        // The whole body: a server that ignores "Range" answers from the first byte. It is bounded by the file's
        // size when the caller knows it, else by the asked range when that starts at the first byte.
        m_saveStart = 0;
        // Without maxBytes, "bytes=0-99" gives a bound of 100, while "bytes=50-99" gives -1, as
        // the whole body may be longer than the range tells.
        m_saveBound = m_maxBytes > 0 ? m_maxBytes : (ranged && askedStart == 0 && askedEnd >= 0 ? askedEnd + 1 : -1);
    } else {
        return false;
    }
    bool announced = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    // Refused before the file is opened. Without a Content-Length the bound is checked chunk by
    // chunk in onSaveRead.
    if (announced && m_saveBound >= 0 && length > m_saveBound) {
        refuseTooLarge(reply, length, m_saveBound);
        return false;
    }
    m_saveFile.setFileName(m_savePath);
    // ReadWrite keeps what the file already holds, which a resumed or partial download relies on.
    if (!m_saveFile.open(QIODevice::ReadWrite | QIODevice::Unbuffered) || !m_saveFile.seek(m_saveStart)) {
        qInfo() << "cannot write the download file:" << m_saveFile.errorString();
        m_writeFailed = true;
        abortLater(reply);
        return false;
    }
    m_saveStarted = true;
    return true;
}

// Also called directly from onReplyReadReady for the last bytes; sender() is still the reply
// there, because that slot is running on the reply's own signal.
void RequestUtil::onSaveRead()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_reply || !m_timer)
        return;
    // The body is read and dropped, since unread bytes would fill the bounded buffer and hold up
    // the reply.
    if (m_refused || m_writeFailed || m_tooLarge || (!m_saveStarted && !startSaving(reply))) {
        if (reply->isOpen())
            reply->readAll();
        return;
    }
    bool wrote = false;
    while (reply->bytesAvailable() > 0) {
        const QByteArray chunk = reply->read(kSaveChunk);
        // With a bound of 100 and 90 bytes written, a chunk of 20 is dropped whole and the file
        // keeps its 90.
        if (m_saveBound >= 0 && m_saveWritten + chunk.size() > m_saveBound) {
            // Nothing past what was asked reaches the file.
            refuseTooLarge(reply, m_saveWritten + chunk.size(), m_saveBound);
            reply->readAll();
            break;
        }
        // A short write counts as a failure too, so m_saveWritten covers complete chunks.
        if (m_saveFile.write(chunk) != chunk.size()) {
            qInfo() << "writing the download file failed:" << m_saveFile.errorString();
            m_writeFailed = true;
            abortLater(reply);
            return;
        }
        m_saveWritten += chunk.size();
        wrote = true;
    }
    // One signal for the whole pass, however many chunks it wrote. The total is given as -1,
    // unknown.
    if (wrote) {
        Q_EMIT saved(m_saveStart, m_saveWritten);
        Q_EMIT downloadProgress(m_saveWritten, -1);
    }
}

// Both callers hold m_mutex. The disconnect has to come before the abort: otherwise the finished
// signal emitted inside it would enter onReplyReadReady, which waits for that lock. The objects
// are deleted later because this may run inside a signal of the reply.
void RequestUtil::releaseReply()
{
    if (m_reply) {
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->close();
        m_reply->deleteLater();
    }
    m_reply = nullptr;
    if (m_timer)
        m_timer->deleteLater();
    m_timer = nullptr;
}

// The one place where a sent request is answered or moves on to its next hop.
void RequestUtil::onReplyReadReady()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!m_timer || !reply || reply != m_reply)
        return;
    // The rest of a streamed body, before the answer.
    if (!m_savePath.isEmpty() && !m_timedOut && !m_aborted)
        onSaveRead();
    // A body that arrived whole before its progress was seen.
    if (m_savePath.isEmpty() && !m_tooLarge && !m_timedOut && !m_aborted) {
        const qint64 bound = m_maxBytes > 0 ? m_maxBytes : IRequest::kMaxMemoryBody;
        // Frames already taken out of the reply are counted in the buffer, otherwise the bytes
        // still waiting in the reply count.
        const qint64 held = (m_frameRead && !m_frameBuffer.isEmpty()) ? m_frameBuffer.size() : reply->bytesAvailable();
        if (held > bound) {
            qInfo() << "answer body past its bound:" << held << "of at most" << bound << "bytes," << logUrl(reply->url());
            m_tooLarge = true;
        }
    }

    // Held while the answer goes out, so an abort from another thread either sets its flag before
    // this point or finds m_answered set.
    QMutexLocker lock(&m_mutex);
    qint64 costTime = 0;
    if (!m_timedOut) {
        costTime = m_timer->elapseTime();
        m_timer->stop();
    }
    const QString urlKey = urlKeyOf(reply->url());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl url = reply->url();

    // The order decides which cause is reported. An aborted reply looks much the same whatever
    // ended it, so the flags are tested before status and error, and a timeout wins over an abort.
    if (m_timedOut) {
        m_answered = true;
        Q_EMIT finished(-11, -11, QByteArray(), urlKey, 0);
    } else if (m_aborted) {
        m_answered = true;
        Q_EMIT finished(-12, -12, QByteArray(), urlKey, costTime);
    } else if (m_writeFailed) {
        m_answered = true;
        Q_EMIT finished(-13, status, QByteArray(), urlKey, costTime);
    } else if (m_tooLarge) {
        m_answered = true;
        Q_EMIT finished(-14, status, QByteArray(), urlKey, costTime);
    } else if (!m_refused && isRedirect(status)) {
        QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (target.isEmpty())
            target = QUrl(QString::fromLatin1(reply->rawHeader("Location")));
        target = url.resolved(target);
        const bool downgrade = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                               target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
        // Counted over the whole request, so five redirects are followed and the sixth is refused.
        if (++m_redirects > kMaxRedirects || target.isEmpty() || downgrade || !RequestResource::isAllowedUrl(target)) {
            qInfo() << logUrl(url) << "redirect refused:" << logUrl(target);
            m_answered = true;
            Q_EMIT finished(-1, status, QByteArray(), urlKey, costTime);
        } else {
            qInfo() << logUrl(url) << "redirectionTargetUrl" << logUrl(target);
            // Starts from an empty request, so the token and device headers of the first one don't
            // travel to the target. The TLS settings have to be applied again for the same reason.
            QNetworkRequest next(target);
            RequestResource::setSslConfig(&next);
            const QByteArray range = reply->request().rawHeader("Range");
            if (!range.isEmpty())
                next.setRawHeader("Range", range);
            // Must come before send, which overwrites m_reply and m_timer. Nothing of the
            // redirect's own body was saved, so the next hop picks its file position itself.
            releaseReply();
            m_frameBuffer.clear();
            // A HEAD stays a HEAD; everything else is fetched.
            send(m_method == 2 ? 2 : 0, next, QByteArray(), m_timeout);
            // Leaves before the clean-up below, which would end the reply just started.
            return;
        }
    } else if (!m_refused && isSuccess(status) && reply->error() == QNetworkReply::NoError) {
        // When a name occurs twice, the later value stays. The headers go out before finished, so
        // receivers have them when the answer comes.
        QMap<QByteArray, QByteArray> headers;
        for (const QNetworkReply::RawHeaderPair &pair : reply->rawHeaderPairs())
            headers.insert(pair.first, pair.second);
        Q_EMIT rawHeaderMap(headers);
        QByteArray body;
        // A streamed answer has an empty body here, as its data is in the file.
        if (m_savePath.isEmpty())
            body = (m_frameRead && !m_frameBuffer.isEmpty()) ? m_frameBuffer : reply->readAll();
        m_answered = true;
        Q_EMIT finished(1, status, body, urlKey, costTime);
        if (status != 206)
            qDebug() << logUrl(url) << " mSeconds:" << m_sendTime.msecsTo(QDateTime::currentDateTime());
    } else {
        // Also takes the partial answers refused in startSaving, which keep their status 206. When
        // no HTTP answer came at all the status is 0.
        m_answered = true;
        Q_EMIT finished(-1, status, QByteArray(), urlKey, costTime);
        qDebug() << logUrl(url) << " Request::Failed mSeconds:" << m_sendTime.msecsTo(QDateTime::currentDateTime())
                 << "statusCode:" << status;
    }
    if (m_saveFile.isOpen())
        m_saveFile.close();
    // Clears m_reply and m_timer, so a late signal from this reply stops at the checks at the top
    // of the handlers.
    releaseReply();
}
