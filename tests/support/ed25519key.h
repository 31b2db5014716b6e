#pragma once

// A throwaway Ed25519 key of one test run, to sign test update offers; header-only (the test links OpenSSL).

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

namespace testsupport {

struct Ed25519Key
{
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");

    Ed25519Key() = default;
    Ed25519Key(const Ed25519Key &) = delete;
    Ed25519Key &operator=(const Ed25519Key &) = delete;
    ~Ed25519Key() { EVP_PKEY_free(key); }

    QByteArray publicKey() const
    {
        QByteArray raw(32, 0);
        size_t size = 32;
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &size);
        return raw;
    }

    // The base64 signature of message.
    QString sign(const QByteArray &message) const
    {
        QByteArray signature(64, 0);
        size_t size = 64;
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(context);
        return QString::fromLatin1(signature.toBase64());
    }
};

} // namespace testsupport
