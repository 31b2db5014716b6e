/*
 * Checks an update offer against its Ed25519 signature, and a file against a size and SHA-256
 * hash. The signature covers that size and hash, so verifyFile() ties a file to an offer only when
 * given the values verifyOffer() accepted.
 */
#include "update/updateverifier.h"

#include <QCryptographicHash>
#include <QFile>

#include <crypto/lazycrypto.h>

namespace vyxupdate {

QByteArray builtInPublicKey()
{
    // A key of another length becomes empty, which verifyOffer() refuses.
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
    // The signer must build the same bytes: version 2.1, size 500 and type 1 give "2.1", "500",
    // the lower-case hash and "1", joined by line feeds.
    const QByteArray message = version.toUtf8() + '\n' + QByteArray::number(fileSize) + '\n' +
                               sha256Hex.toLower().toLatin1() + '\n' + QByteArray::number(upgradeType);

    return vyxcrypto::ed25519Verify(publicKey, message, signature.decoded);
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
