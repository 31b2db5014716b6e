#pragma once

// A throwaway certificate authority made with openssl for one test run, and a server certificate for 127.0.0.1
// signed by it. trust() adds the authority to the process's trusted roots, so that the real peer verification
// of the request layer accepts the fakes and nothing else.
//
// Call trust() before the first request to a TLS fake: a QNetworkAccessManager keeps one connection object per
// scheme, host and port and gives it its TLS configuration only when it makes it, so a server it reached (or
// failed to reach) before the trust stays untrusted for it, even with a configuration set on each request.

#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

#include <memory>

namespace fakes {

class TestTls
{
public:
    // Null when openssl fails.
    static std::unique_ptr<TestTls> create();

    void trust() const;

    QSslCertificate authority;
    QSslCertificate certificate;
    QSslKey key;

private:
    QTemporaryDir m_dir;
};

} // namespace fakes
