#include "update/updateverifier.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace vyxupdate {

QByteArray builtInPublicKey()
{
    const QByteArray key = QByteArray::fromBase64(QByteArrayLiteral(VYX_UPDATE_PUBLIC_KEY));
    return key.size() == 32 ? key : QByteArray();
}

bool verifyOffer(const QByteArray &publicKey, const QString &version, qint64 fileSize, const QString &sha256Hex,
                 int upgradeType, const QString &signatureBase64)
{
    if (publicKey.size() != 32 || sha256Hex.size() != 64)
        return false;
    const QByteArray::FromBase64Result signature =
        QByteArray::fromBase64Encoding(signatureBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != 64)
        return false;
    const QByteArray message = version.toUtf8() + '\n' + QByteArray::number(fileSize) + '\n' +
                               sha256Hex.toLower().toLatin1() + '\n' + QByteArray::number(upgradeType);

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()), 32),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.decoded.constData()),
                            size_t(signature.decoded.size()),
                            reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size())) == 1;
}

bool verifyFile(const QString &path, qint64 fileSize, const QString &sha256Hex)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != fileSize)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    return hash.result().toHex() == sha256Hex.toLower().toLatin1();
}

} // namespace vyxupdate
