#include "fakeobjectstore.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace fakes {

FakeObjectStore::FakeObjectStore(QObject *parent) : FakeHttpServer(parent)
{
    setHandler([this](const HttpRequest &request) { return handle(request); });
}

void FakeObjectStore::setObject(const QString &path, quint64 crc)
{
    m_path = path;
    m_size = QFileInfo(path).size();
    m_crc = crc;
}

HttpResponse FakeObjectStore::handle(const HttpRequest &request)
{
    HttpResponse response;
    const int hop = QUrl(QString::fromLatin1(request.target)).query().section(QLatin1Char('='), 1).toInt();
    if (hop < redirects) {
        response.status = 302;
        response.headers.append({"Location", "?hop=" + QByteArray::number(hop + 1)});
        return response;
    }
    if (request.method == "HEAD") {
        if (headWithoutLength)
            response.noLength = true;
        else
            response.headers.append({"content-length", QByteArray::number(m_size)});
        response.headers.append({"X-Oss-Hash-Crc64ecma", QByteArray::number(m_crc)});
        response.fileLength = 0;
        return response;
    }
    ++gets;
    ranges.append(request.header("range"));
    if (failGets > 0) {
        --failGets;
        response.status = 500;
        return response;
    }
    response.dropAfter = dropGetAfter;
    dropGetAfter = -1;
    response.file = m_path;
    response.fileOffset = 0;
    response.fileLength = m_size;
    static const QRegularExpression range(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const QRegularExpressionMatch m = range.match(QString::fromLatin1(request.header("range")));
    if (m.hasMatch() && !ignoreRange) {
        const qint64 start = m.captured(1).toLongLong();
        const qint64 end = m.captured(2).isEmpty() ? m_size - 1 : qMin(m.captured(2).toLongLong(), m_size - 1);
        response.status = 206;
        response.fileOffset = start;
        response.fileLength = end - start + 1;
        response.headers.append({"Content-Range", "bytes " + QByteArray::number(start) + '-' + QByteArray::number(end) +
                                                      '/' + QByteArray::number(m_size)});
    }
    return response;
}

} // namespace fakes
