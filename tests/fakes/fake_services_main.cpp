// The web-service fakes as one process, for running the real program against them by hand: the account service
// (with a sign-in page that approves at once), the cloud service, the AI service, the object store and a host for
// the cloud files' download links, all over TLS on 127.0.0.1 with a throwaway authority.
//
//   fake_services PROFILE
//
// FAKE_AI_ANSWER and FAKE_AI_PIECE_MS set the AI service's answer (a piece a word) and the gap between its pieces.
//
// makes PROFILE a fresh profile: the [Services] addresses in its "Settings.ini", the authority in PROFILE/tls (a
// folder to stand in for /etc/ssl/certs, where Qt looks up trusted roots), a "browser" script that plays the user
// on the sign-in page, and PROFILE/run, which starts the program against all of it (PROFILE/run-session: the same
// on a session bus of its own, with a keyring kept in PROFILE). Then it serves until killed.
#include "fakeaccountservice.h"
#include "fakeaiservice.h"
#include "fakecloudservice.h"
#include "fakeobjectstore.h"
#include "testtls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTextStream>
#include <QUrlQuery>

namespace {

bool writeFile(const QString &path, const QByteArray &text, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

QByteArray shellQuoted(const QString &text)
{
    QByteArray out = text.toLocal8Bit();
    out.replace('\'', "'\\''");
    return '\'' + out + '\'';
}

quint64 crcOfFile(const QString &path)
{
    QFile file(path);
    quint64 crc = 0;
    if (!file.open(QIODevice::ReadOnly))
        return crc;
    while (!file.atEnd()) {
        const QByteArray piece = file.read(1 << 20);
        crc = fakes::FakeObjectStore::crc64(crc, piece.constData(), piece.size());
    }
    return crc;
}

// GET and HEAD of a stored object, with "Range" as the object store answers it.
fakes::HttpResponse serveObject(const fakes::HttpRequest &request, const QString &file)
{
    fakes::HttpResponse response;
    const qint64 size = QFileInfo(file).size();
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        response.status = 404;
        return response;
    }
    response.headers.append({"x-oss-hash-crc64ecma", QByteArray::number(crcOfFile(file))});
    if (request.method == "HEAD") {
        response.headers.append({"content-length", QByteArray::number(size)});
        return response;
    }
    response.file = file;
    response.fileLength = size;
    static const QRegularExpression range(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const QRegularExpressionMatch m = range.match(QString::fromLatin1(request.header("range")));
    if (m.hasMatch() && size > 0) {
        const qint64 start = qMin(m.captured(1).toLongLong(), size - 1);
        const qint64 end = m.captured(2).isEmpty() ? size - 1 : qMin(m.captured(2).toLongLong(), size - 1);
        response.status = 206;
        response.fileOffset = start;
        response.fileLength = end - start + 1;
        response.headers.append({"Content-Range", "bytes " + QByteArray::number(start) + '-' + QByteArray::number(end) +
                                                      '/' + QByteArray::number(size)});
    }
    return response;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    // "--help" is asked for, not a folder to make.
    if (argc != 2 || argv[1][0] == '-') {
        err << "usage: fake_services PROFILE   (PROFILE: a new or empty folder)\n";
        return 2;
    }
    const QString profile = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString appData = profile + QStringLiteral("/data/Corvandell/Corvandell PDF");
    const QString storeDir = profile + QStringLiteral("/store");
    const QString tlsDir = profile + QStringLiteral("/tls");
    for (const QString &dir :
         {profile + QStringLiteral("/home"), profile + QStringLiteral("/config"), profile + QStringLiteral("/cache"),
          profile + QStringLiteral("/runtime"), appData, storeDir, tlsDir})
        if (!QDir().mkpath(dir)) {
            err << "cannot make " << dir << "\n";
            return 1;
        }
    QFile::setPermissions(profile + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const std::unique_ptr<fakes::TestTls> tls = fakes::TestTls::create();
    if (!tls) {
        err << "openssl could not make the test authority\n";
        return 1;
    }
    tls->trust();

    fakes::FakeAccountService api;
    fakes::FakeCloudService cloud(&api);
    fakes::FakeAiService ai(&api);
    // An answer to watch as it streams: FAKE_AI_ANSWER (one piece a word), FAKE_AI_PIECE_MS between pieces.
    if (qEnvironmentVariableIsSet("FAKE_AI_ANSWER")) {
        ai.pieces.clear();
        for (const QString &word : qEnvironmentVariable("FAKE_AI_ANSWER").split(QLatin1Char(' ')))
            ai.pieces << word + QLatin1Char(' ');
    }
    ai.pieceIntervalMs = qEnvironmentVariableIntValue("FAKE_AI_PIECE_MS");
    fakes::FakeObjectStore store;
    fakes::FakeHttpServer links;
    store.setTls(tls->certificate, tls->key);
    links.setTls(tls->certificate, tls->key);
    store.enableUploads(cloud.bucket, cloud.accessKeyId, cloud.accessKeySecret, storeDir);
    if (!api.start(true, tls->certificate, tls->key) || !store.start() || !links.start()) {
        err << "cannot listen on 127.0.0.1\n";
        return 1;
    }
    cloud.storeEndpoint = store.baseUrl();

    // Object keys by file id, as the upload checks named them; download links name the file id.
    QHash<QString, QString> keys;
    links.setHandler([&](const fakes::HttpRequest &request) {
        const QString id = request.path().section(QLatin1Char('/'), 2, 2);
        return serveObject(request, store.objectFile(keys.value(id)));
    });
    const auto serviceRoutes = api.extraRoutes;
    api.extraRoutes = [&](const fakes::HttpRequest &request, fakes::HttpResponse *response) {
        const QString path = request.path();
        if (path == QLatin1String("/oauth/authorize") && request.method == "GET") {
            // The user signs in at once.
            const QUrl back = api.authorize(QUrl(api.baseUrl() + QString::fromLatin1(request.target)));
            response->status = back.isEmpty() ? 400 : 302;
            if (!back.isEmpty())
                response->headers.append({"Location", back.toEncoded()});
            return true;
        }
        if (path == QLatin1String("/api/v1/cloud/file/temporary/get-access-link") && serviceRoutes(request, response)) {
            const QString id = QUrlQuery(QUrl(QString::fromLatin1(request.target)))
                                   .queryItemValue(QStringLiteral("file_id"), QUrl::FullyDecoded);
            QJsonObject answer = QJsonDocument::fromJson(response->body).object();
            if (answer.contains(QLatin1String("data")))
                answer.insert(QStringLiteral("data"), links.baseUrl() + QStringLiteral("/f/") +
                                                          QString::fromLatin1(QUrl::toPercentEncoding(id)) +
                                                          QStringLiteral("?expires=600&sig=abc"));
            response->body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
            return true;
        }
        if (!serviceRoutes(request, response))
            return false;
        if (path == QLatin1String("/api/v1/cloud/file/upload-check")) {
            const QJsonObject data =
                QJsonDocument::fromJson(response->body).object().value(QLatin1String("data")).toObject();
            QString key =
                data.value(QLatin1String("file_path")).toString() + data.value(QLatin1String("file_name")).toString();
            while (key.startsWith(QLatin1Char('/')))
                key.remove(0, 1);
            if (!data.value(QLatin1String("file_id")).toString().isEmpty())
                keys.insert(data.value(QLatin1String("file_id")).toString(), key);
        }
        return true;
    };

    // The authority where Qt looks up roots: PEM files and their subject-hash names.
    QProcess hash;
    hash.start(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-hash"), QStringLiteral("-noout")});
    hash.write(tls->authority.toPem());
    hash.closeWriteChannel();
    const QByteArray subjectHash = hash.waitForFinished(30000) ? hash.readAllStandardOutput().trimmed() : QByteArray();
    QFile::remove(tlsDir + QStringLiteral("/") + QString::fromLatin1(subjectHash) + QStringLiteral(".0"));
    if (subjectHash.isEmpty() || !writeFile(tlsDir + QStringLiteral("/test-authority.pem"), tls->authority.toPem()) ||
        !QFile::link(QStringLiteral("test-authority.pem"),
                     tlsDir + QStringLiteral("/") + QString::fromLatin1(subjectHash) + QStringLiteral(".0"))) {
        err << "cannot write the authority into " << tlsDir << "\n";
        return 1;
    }

    {
        QSettings settings(appData + QStringLiteral("/Settings.ini"), QSettings::IniFormat);
        for (const char *key : {"ApiUrl", "ApiTestUrl", "AccountUrl", "AccountTestUrl"})
            settings.setValue(QStringLiteral("Services/") + QLatin1String(key), api.baseUrl());
        settings.setValue(QStringLiteral("Services/AccountClientId"), api.clientId);
        settings.setValue(QStringLiteral("Services/AccountClientTestId"), api.clientId);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            err << "cannot write " << settings.fileName() << "\n";
            return 1;
        }
    }

    const QString binary = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../bin"))
                               .absoluteFilePath(QStringLiteral("corvandell-pdf"));
    const QByteArray browser = "#!/bin/sh\n# Opens the sign-in page as a browser would; the page approves at once.\n"
                               "exec curl -sS -L -o /dev/null --cacert " +
                               shellQuoted(tlsDir + QStringLiteral("/test-authority.pem")) + " \"$1\"\n";
    const QByteArray environment = "HOME=" + shellQuoted(profile + QStringLiteral("/home")) +
                                   " XDG_DATA_HOME=" + shellQuoted(profile + QStringLiteral("/data")) +
                                   " XDG_CONFIG_HOME=" + shellQuoted(profile + QStringLiteral("/config")) +
                                   " XDG_CACHE_HOME=" + shellQuoted(profile + QStringLiteral("/cache")) +
                                   " XDG_RUNTIME_DIR=" + shellQuoted(profile + QStringLiteral("/runtime")) +
                                   " BROWSER=" + shellQuoted(profile + QStringLiteral("/browser"));
    // A private mount namespace shows the authority folder as /etc/ssl/certs to the program alone (needs root).
    const QByteArray run = "#!/bin/sh\n# Starts the program against the fakes: run PROGRAM-ARGUMENTS...\n"
                           "exec unshare -m sh -c 'mount --bind \"$0\" /etc/ssl/certs && exec env " +
                           QByteArray(environment).replace('\'', "'\\''") + " \"$@\"' " + shellQuoted(tlsDir) +
                           " \"${CORVANDELL_PDF:-" + binary.toLocal8Bit() + "}\" \"$@\"\n";
    // The sign-in is kept in the Secret Service: a private session bus and a keyring that lives in PROFILE.
    const QByteArray runSession =
        "#!/bin/sh\n# run in a private session bus with an unlocked keyring kept in the profile\n"
        "exec dbus-run-session -- sh -c 'echo -n profile | env " +
        QByteArray(environment).replace('\'', "'\\''") +
        " gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec \"$0\" \"$@\"' " +
        shellQuoted(profile + QStringLiteral("/run")) + " \"$@\"\n";
    if (!writeFile(profile + QStringLiteral("/browser"), browser, true) ||
        !writeFile(profile + QStringLiteral("/run"), run, true) ||
        !writeFile(profile + QStringLiteral("/run-session"), runSession, true)) {
        err << "cannot write the scripts into " << profile << "\n";
        return 1;
    }

    QTextStream out(stdout);
    out << "account, cloud and AI service " << api.baseUrl() << "\n"
        << "object store " << store.baseUrl() << " (bucket " << cloud.bucket << ", objects in " << storeDir << ")\n"
        << "download links " << links.baseUrl() << "\n"
        << "settings " << appData << "/Settings.ini\n"
        << "trusted authority " << tlsDir << " (stands in for /etc/ssl/certs)\n"
        << "start the program with (as root, for the mount namespace):\n"
        << "  " << profile << "/run-session [FILE...]   (own session bus and a keyring in the profile)\n"
        << "  " << profile << "/run [FILE...]           (in the session bus at hand)\n"
        << "which runs: unshare -m, mount --bind " << tlsDir << " /etc/ssl/certs, then env " << environment << " "
        << binary << "\n"
        << "serving until killed" << Qt::endl;
    return app.exec();
}
