#pragma once

// The cloud service's calls (/api/v1/cloud/...) on the fake API server, beside the account routes of
// FakeAccountService. Each route checks its method, its query (items in order, percent-encoded) or its JSON body
// (members in order, their types) and the Authorization header; a request that does not match answers 400 and is
// noted in problems. The service keeps a small tree of folders and files, the recent and starred lists, and answers
// an upload check with a token that encrypts credentials naming the fake object store (a check naming a known
// file keeps its id).
// Cues per path: a service code of its own (600601-600604 ...), HTTP 500, a body that is no JSON, an empty body;
// the account fake's cues (Stall, Drop ...) apply to cloud paths as well.

#include "fakeaccountservice.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

namespace fakes {

class FakeCloudService : public QObject
{
    Q_OBJECT
public:
    enum Cue { Normal, Status500, NotJson, Empty };

    explicit FakeCloudService(FakeAccountService *api, QObject *parent = nullptr);

    void setCode(const QString &path, int code) { m_codes.insert(path, code); }
    void setCue(const QString &path, Cue cue) { m_cues.insert(path, cue); }
    // Answers path with exactly this body (after the request checks).
    void setBody(const QString &path, const QByteArray &body) { m_bodies.insert(path, body); }
    void clearCues();

    // The header every cloud call must carry.
    QByteArray authorization = "Bearer t-1";
    // What the upload check's token names, and the key it is encrypted with (32 characters).
    QString storeEndpoint;
    QString bucket = QStringLiteral("docs-bucket");
    QString accessKeyId = QStringLiteral("key-id-1");
    QString accessKeySecret = QStringLiteral("not-a-real-secret");
    QString tokenKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Access links: this base, "/", the object key.
    QString linkBase;
    // The file id the next upload check hands out (empty: a new one).
    QString nextFileId;
    // A check for a new file whose name the folder already holds answers 600601.
    bool refuseTakenNames = false;

    // Service file objects by file id (folders have "type" 2, files 1); "" is the root.
    QMap<QString, QJsonObject> entries;
    QList<int> recentIds;       // recent-list entry ids, newest first
    QMap<int, QString> recentOf; // entry id -> file id
    QStringList problems;

    // Adds a file or folder under parentId; returns its file object.
    QJsonObject add(const QString &parentId, const QString &name, bool folder, qint64 size = 0);

private:
    bool route(const HttpRequest &request, HttpResponse *response);
    HttpResponse dispatch(const HttpRequest &request, const QString &path);
    bool expect(const HttpRequest &request, const QByteArray &method, const QStringList &keys);
    QString folderPath(const QString &fileId) const;

    FakeAccountService *m_api;
    QHash<QString, int> m_codes;
    QHash<QString, Cue> m_cues;
    QHash<QString, QByteArray> m_bodies;
    int m_nextId = 1;
};

} // namespace fakes
