/*
 * Runs the openssl command line tool in a private temporary folder to make a CA and a server
 * certificate, then loads the PEM results into Qt objects. create() makes the files in dependency
 * order and gives up with null at the first step that fails, so a caller holding a TestTls has
 * three usable members. Those members are read into memory, and the files go when the object's
 * folder does. trust() is a separate step that changes state shared by the whole process.
 */
#include "testtls.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>

namespace fakes {

namespace {

bool openssl(const QString &dir, const QStringList &arguments)
{
    // The working directory lets the callers pass bare file names such as ca.pem. A tool that
    // can't be started, runs over 30 seconds, crashes or exits non-zero gives false.
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::unique_ptr<TestTls> TestTls::create()
{
    std::unique_ptr<TestTls> tls(new TestTls);
    const QString dir = tls->m_dir.path();
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    {
        // The inner scope closes the file, which flushes it, before openssl reads it through
        // -extfile.
        QFile ext(dir + QStringLiteral("/server.ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return nullptr;
        ext.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    }
    // The order matters: the signing command reads ca.pem and ca.key from the first command and
    // server.csr from the second. -nodes leaves the keys unencrypted, so nothing asks for a
    // passphrase.
    if (!openssl(dir, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                          QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                      QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                      QStringLiteral("-subj"), QStringLiteral("/CN=Throwaway test authority"),
                                      QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                      QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign")}) ||
        !openssl(dir, QStringList{QStringLiteral("req")} + ec +
                          QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                      QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                      QStringLiteral("/CN=127.0.0.1")}) ||
        !openssl(dir, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                       QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                       QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                       QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")}))
        return nullptr;
    tls->authority = QSslCertificate(readAll(dir + QStringLiteral("/ca.pem")));
    tls->certificate = QSslCertificate(readAll(dir + QStringLiteral("/server.pem")));
    tls->key = QSslKey(readAll(dir + QStringLiteral("/server.key")), QSsl::Ec);
    // readAll() gives empty bytes for a file it can't open, which load as null objects and are
    // caught here.
    if (tls->authority.isNull() || tls->certificate.isNull() || tls->key.isNull())
        return nullptr;
    return tls;
}

void TestTls::trust() const
{
    // Starts from the current default, so the roots already in it stay.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(authority);
    QSslConfiguration::setDefaultConfiguration(config);
}

} // namespace fakes
