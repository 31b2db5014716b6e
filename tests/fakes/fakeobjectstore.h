#pragma once

// The object store as the downloader meets it: HEAD answers size and CRC-64 headers, GET honours "Range" with 206
// and its Content-Range, and on cue ignores the range, fails, redirects or omits the length.

#include "fakehttpserver.h"

namespace fakes {

class FakeObjectStore : public FakeHttpServer
{
    Q_OBJECT
public:
    explicit FakeObjectStore(QObject *parent = nullptr);

    // The object: a file on disk, streamed.
    void setObject(const QString &path, quint64 crc);

    bool ignoreRange = false; // answer 200 with the whole object
    int failGets = 0;         // the next GETs answer 500
    int redirects = 0;        // the first GETs and HEADs are sent on by this many relative 302s
    bool headWithoutLength = false;
    qint64 dropGetAfter = -1; // the next GET ends its connection after this many body bytes
    int gets = 0;
    QList<QByteArray> ranges; // "Range" of every GET, in order

private:
    HttpResponse handle(const HttpRequest &request);

    QString m_path;
    qint64 m_size = 0;
    quint64 m_crc = 0;
};

} // namespace fakes
