/*
 * Plays the cloud service's HTTP interface on top of the fake account server, with an in-memory
 * map of file objects as its storage. A request enters through route, where cues can replace the
 * answer, and goes on to dispatch, which has expect check its form before reading or changing the
 * map. Mismatches are collected in problems, so a test should look there as well as at the
 * answers. An upload takes two calls: the check creates a hidden entry and hands out encrypted
 * credentials, and the later upload report makes the entry visible.
 */
#include "fakecloudservice.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUrlQuery>

#include <openssl/evp.h>

#include <memory>

namespace fakes {

namespace {

const QString kPrefix = QStringLiteral("/api/v1/cloud/");

HttpResponse jsonAnswer(const QJsonObject &object)
{
    HttpResponse response;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

// The data member is left out when there is nothing to send: ok() gives {"code":200}, while an
// empty list or object passed in is still sent.
HttpResponse ok(const QJsonValue &data = QJsonValue())
{
    QJsonObject object{{"code", 200}};
    if (!data.isUndefined() && !data.isNull())
        object.insert(QStringLiteral("data"), data);
    return jsonAnswer(object);
}

// Encrypts with AES-256-CBC and returns hex, or an empty array on failure. The key's first 16
// bytes also serve as the initialization vector, so the reader of a token has to decrypt with the
// same pair.
QByteArray aes256Hex(const QByteArray &plain, const QByteArray &key)
{
    struct Free
    {
        void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, Free> ctx(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 16 bytes, so 32 spare bytes are enough. A plain text of 100 bytes yields
    // 96 from the update and 16 from the final step: 112 bytes, or 224 hex characters.
    QByteArray out(plain.size() + 32, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    // The length test must stay first: the short circuit keeps OpenSSL from reading 32 bytes out
    // of a shorter key.
    if (key.size() != 32 || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, k) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                          reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written, &last) != 1)
        return QByteArray();
    out.resize(written + last);
    return out.toHex();
}

} // namespace

FakeCloudService::FakeCloudService(FakeAccountService *api, QObject *parent) : QObject(parent), m_api(api)
{
    // The closure holds this object, so it must live for as long as api may still route requests.
    api->extraRoutes = [this](const HttpRequest &request, HttpResponse *response) { return route(request, response); };
    // The root is an entry under the empty id. Its type of 2 lets the upload check find it as the
    // folder for the path "/".
    entries.insert(QString(), QJsonObject{{"type", 2}, {"file_id", ""}, {"file_name", ""}, {"file_dir", "/"}});
}

// Drops only the per-path overrides; entries, problems, nextFileId and refuseTakenNames keep their
// values.
void FakeCloudService::clearCues()
{
    m_codes.clear();
    m_cues.clear();
    m_bodies.clear();
}

// The parent's path is computed once and stored as file_dir. An unknown parentId is not refused:
// its missing entry yields the path "/" as well, while parent_id keeps the id as given.
QJsonObject FakeCloudService::add(const QString &parentId, const QString &name, bool folder, qint64 size)
{
    const QString id = QStringLiteral("%1%2").arg(folder ? QStringLiteral("d") : QStringLiteral("f")).arg(m_nextId++);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonObject object{{"type", folder ? 2 : 1},
                       {"id", m_nextId},
                       {"file_id", id},
                       {"file_name", name},
                       {"file_dir", folderPath(parentId)},
                       {"parent_id", parentId},
                       {"file_size", size},
                       {"file_hash", ""},
                       {"star_status", 1},
                       {"created_at", now},
                       {"updated_at", now}};
    entries.insert(id, object);
    return object;
}

// Builds on the folder's stored file_dir instead of walking up the parents: a folder "docs" with
// file_dir "/" gives "/docs/", and "sub" inside it gives "/docs/sub/".
QString FakeCloudService::folderPath(const QString &fileId) const
{
    // The path of what lies inside the folder: its own path, its name and "/".
    if (fileId.isEmpty())
        return QStringLiteral("/");
    const QJsonObject folder = entries.value(fileId);
    return folder.value(QLatin1String("file_dir")).toString() + folder.value(QLatin1String("file_name")).toString() +
           QLatin1Char('/');
}

// Records at most one problem per request, the first that the chain of tests meets. The order is
// method, authorization, content type, then the query or the body; a GET needs the JSON content
// type too.
bool FakeCloudService::expect(const HttpRequest &request, const QByteArray &method, const QStringList &keys)
{
    QString problem;
    const int mark = request.target.indexOf('?');
    if (request.method != method)
        problem = QStringLiteral("method %1").arg(QString::fromLatin1(request.method));
    else if (request.header("authorization") != authorization)
        problem = QStringLiteral("authorization");
    else if (request.header("content-type") != "application/json")
        problem = QStringLiteral("content type");
    else if (method == "GET") {
        // Compares names only, in their exact order and number; the values are left to dispatch.
        QStringList got;
        for (const QByteArray &pair : request.target.mid(mark + 1).split('&'))
            got.append(QString::fromLatin1(pair.left(pair.indexOf('='))));
        if (mark < 0 || got != keys)
            problem = QStringLiteral("query %1").arg(got.join(QLatin1Char(',')));
        else if (!request.body.isEmpty())
            problem = QStringLiteral("body on a GET");
    } else {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        qsizetype at = 0;
        // Searches the raw bytes because QJsonObject sorts its members and would lose the order
        // sent. Each search starts where the last key was found: in
        // {"file_id":"f1","success":true} the keys are found at 1 and 16, while the reverse order
        // ends with -1. The size comparison below rules out additional members.
        for (const QString &key : keys) {
            at = request.body.indexOf('"' + key.toUtf8() + "\":", at);
            if (at < 0)
                break;
        }
        if (mark >= 0)
            problem = QStringLiteral("query on a POST");
        else if (!document.isObject() || document.object().size() != keys.size() || at < 0)
            problem = QStringLiteral("body members");
        else if (request.body.contains('\n') || request.body.contains(": "))
            problem = QStringLiteral("body not compact");
    }
    if (problem.isEmpty())
        return true;
    problems.append(request.path() + QStringLiteral(": ") + problem);
    return false;
}

// Returns false for paths outside the cloud prefix, which leaves them to the caller; true means
// the response is filled in. Cues win over codes, and codes win over bodies.
bool FakeCloudService::route(const HttpRequest &request, HttpResponse *response)
{
    const QString path = request.path();
    if (!path.startsWith(kPrefix))
        return false;
    // A cue answers before dispatch runs, so the request is neither checked nor applied to the
    // entries. The same holds for the service codes below.
    switch (m_cues.value(path, Normal)) {
    case Status500:
        response->status = 500;
        return true;
    case NotJson:
        response->body = "<html>busy</html>";
        return true;
    case Empty:
        return true;
    case Normal:
        break;
    }
    if (m_codes.contains(path)) {
        *response = jsonAnswer({{"code", m_codes.value(path)}, {"msg", "refused"}});
        return true;
    }
    *response = dispatch(request, path.mid(kPrefix.size()));
    // The request has been checked and has taken effect by now; only the body is swapped. Service
    // refusals such as 600404 travel in the JSON body, not in the HTTP status, so they are
    // replaced too, whereas a 400 for a malformed request stays.
    if (m_bodies.contains(path) && response->status == 200)
        response->body = m_bodies.value(path);
    return true;
}

HttpResponse FakeCloudService::dispatch(const HttpRequest &request, const QString &call)
{
    HttpResponse bad;
    bad.status = 400;
    const QUrlQuery query(QUrl(QString::fromLatin1(request.target)));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Query values are compared with plain text ids, so they are percent-decoded here.
    auto item = [&](const char *key) { return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    auto text = [&](const char *key) { return body.value(QLatin1String(key)).toString(); };

    if (call == QLatin1String("folder/directory/get-directory-children")) {
        if (!expect(request, "GET", {"current", "file_dir", "file_id", "is_all", "page_size"}))
            return bad;
        const QString folder = item("file_id");
        QJsonArray list;
        // The root has no parent_id, which reads as an empty string and would make it its own
        // child; the test for an empty file_id keeps it out. Pending uploads are hidden. The map
        // is ordered by id as text, so f10 is listed before f2.
        for (const QJsonObject &entry : entries)
            if (entry.value(QLatin1String("parent_id")).toString() == folder &&
                !entry.value(QLatin1String("file_id")).toString().isEmpty() && !entry.contains(QLatin1String("pending")))
                list.append(entry);
        const QJsonObject self = entries.value(folder);
        return ok(QJsonObject{{"parent_id", self.value(QLatin1String("parent_id")).toString()},
                              {"parent_dir", self.value(QLatin1String("file_dir")).toString()},
                              {"file_list", list}});
    }
    if (call == QLatin1String("folder/create")) {
        if (!expect(request, "POST", {"dir", "folder_name", "parent_id"}))
            return bad;
        return ok(add(text("parent_id"), text("folder_name"), true));
    }
    if (call == QLatin1String("folder/rename") || call == QLatin1String("file/rename")) {
        if (!expect(request, "POST", {"file_dir", "file_id", "new_name", "old_name"}))
            return bad;
        if (!entries.contains(text("file_id")))
            return jsonAnswer({{"code", 600404}});
        entries[text("file_id")].insert(QStringLiteral("file_name"), text("new_name"));
        return ok();
    }
    if (call == QLatin1String("file/upload-check")) {
        if (!expect(request, "POST", {"file_size", "file_name", "file_hash", "file_id", "file_page", "file_path"}))
            return bad;
        // The request names the folder by path, so each folder's path is compared with file_path.
        // If none matches, parent stays empty and the file lands in the root.
        QString parent;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            if (it.value().value(QLatin1String("type")).toInt() == 2 && folderPath(it.key()) == text("file_path"))
                parent = it.key();
        // A known file id skips this test, since a new version naturally meets its own name.
        // Pending entries count as taken.
        if (refuseTakenNames && text("file_id").isEmpty()) {
            for (const QJsonObject &entry : entries)
                if (entry.value(QLatin1String("parent_id")).toString() == parent &&
                    entry.value(QLatin1String("file_name")).toString() == text("file_name"))
                    return jsonAnswer({{"code", 600601}});
        }
        QJsonObject entry;
        QString id = text("file_id");
        if (!id.isEmpty() && entries.value(id).value(QLatin1String("type")).toInt() == 1) {
            // A new version of a known file keeps its id; the old one stays listed meanwhile.
            entry = entries.value(id);
            entry.insert(QStringLiteral("file_size"), body.value(QLatin1String("file_size")).toInteger());
        } else {
            // add stores the entry under a generated id. It is taken out again and stored below
            // under the final id, which is nextFileId when the test has set one.
            entry = add(parent, text("file_name"), false, body.value(QLatin1String("file_size")).toInteger());
            id = nextFileId.isEmpty() ? entry.value(QLatin1String("file_id")).toString() : nextFileId;
            entries.remove(entry.value(QLatin1String("file_id")).toString());
            entry.insert(QStringLiteral("file_id"), id);
            entry.insert(QStringLiteral("pending"), true);
        }
        entry.insert(QStringLiteral("file_hash"), text("file_hash"));
        entries.insert(id, entry);
        // Cleared after each accepted check, even one for a known file that did not use it, so it
        // has to be set right before the check it is meant for.
        nextFileId.clear();
        const QJsonObject credentials{{"access_key_id", accessKeyId},
                                      {"access_key_secret", accessKeySecret},
                                      {"bucket", bucket},
                                      {"endpoint", storeEndpoint}};
        // The key travels beside the token it encrypts, and the client needs both to read the
        // store's credentials.
        return ok(QJsonObject{
            {"token", QString::fromLatin1(aes256Hex(QJsonDocument(credentials).toJson(QJsonDocument::Compact),
                                                    tokenKey.toUtf8()))},
            {"key", tokenKey},
            {"file_id", id},
            {"file_path", entry.value(QLatin1String("file_dir"))},
            {"file_name", entry.value(QLatin1String("file_name"))}});
    }
    if (call == QLatin1String("file/upload")) {
        if (!expect(request, "POST", {"file_id", "success"}))
            return bad;
        if (!entries.contains(text("file_id")))
            return jsonAnswer({{"code", 600404}});
        // From here on the directory listing shows the file.
        entries[text("file_id")].remove(QStringLiteral("pending"));
        return ok();
    }
    if (call == QLatin1String("file/temporary/get-access-link")) {
        if (!expect(request, "GET", {"category", "file_id"}))
            return bad;
        const QJsonObject entry = entries.value(item("file_id"));
        if (entry.isEmpty())
            return jsonAnswer({{"code", 600404}});
        // file_dir starts with "/", which mid(1) removes as the separator is already added:
        // "/docs/" and "a.pdf" give linkBase, then "/docs/a.pdf" and the query.
        return ok(linkBase + QLatin1Char('/') + entry.value(QLatin1String("file_dir")).toString().mid(1) +
                  entry.value(QLatin1String("file_name")).toString() + QStringLiteral("?expires=60&sig=abc"));
    }
    if (call == QLatin1String("file/update_started")) {
        if (!expect(request, "POST", {"file_id", "stared"}))
            return bad;
        if (!entries.contains(text("file_id")))
            return jsonAnswer({{"code", 600404}});
        // Stored as sent. The starred list picks entries whose value is 2, and new entries start
        // at 1.
        entries[text("file_id")].insert(QStringLiteral("star_status"), body.value(QLatin1String("stared")).toInt());
        return ok();
    }
    if (call == QLatin1String("file/del-files") || call == QLatin1String("folder/del-folder")) {
        if (!expect(request, "POST", {"file_ids"}))
            return bad;
        for (const QJsonValue &id : body.value(QLatin1String("file_ids")).toArray())
            entries.remove(id.toString());
        return ok();
    }
    if (call == QLatin1String("recent/files") || call == QLatin1String("file/started_list")) {
        const bool recent = call == QLatin1String("recent/files");
        if (!expect(request, "GET", {"current", "page_size"}))
            return bad;
        QJsonArray list;
        if (recent) {
            for (const int id : recentIds) {
                // recentIds sets the order, and ids whose file has been removed are skipped. The
                // copy's id is replaced by the recent entry's id, which is what recent/del-files
                // expects back.
                QJsonObject entry = entries.value(recentOf.value(id));
                if (entry.isEmpty())
                    continue;
                entry.insert(QStringLiteral("id"), id);
                list.append(entry);
            }
        } else {
            for (const QJsonObject &entry : entries)
                if (entry.value(QLatin1String("star_status")).toInt() == 2)
                    list.append(entry);
        }
        return ok(QJsonObject{{"file_list", list}});
    }
    if (call == QLatin1String("file/upload-progress")) {
        if (!expect(request, "POST", {"current_page", "file_id", "read_mode", "zoom_scale"}))
            return bad;
        return ok();
    }
    if (call == QLatin1String("recent/del-files")) {
        if (!expect(request, "POST", {"ids"}))
            return bad;
        for (const QJsonValue &id : body.value(QLatin1String("ids")).toArray())
            recentIds.removeAll(id.toInt());
        return ok();
    }
    // A call outside the list is noted as well as answered with 404, so a mistyped path shows up
    // in problems.
    problems.append(QStringLiteral("unknown call ") + call);
    HttpResponse missing;
    missing.status = 404;
    return missing;
}

} // namespace fakes
