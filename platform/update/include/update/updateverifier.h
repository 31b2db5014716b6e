#pragma once

#include <QByteArray>
#include <QString>

namespace vyxupdate {

// The public key the build was given (raw 32 bytes); empty when none was set, and then no offer verifies.
QByteArray builtInPublicKey();

// True when signature (Base64) is a valid Ed25519 signature by publicKey (raw 32 bytes) over
// "<version>\n<fileSize>\n<sha256 in lower-case hex>\n<upgradeType>" (the type says whether the update is forced,
// so a service cannot turn an optional update into one the user may not refuse).
bool verifyOffer(const QByteArray &publicKey, const QString &version, qint64 fileSize, const QString &sha256Hex,
                 int upgradeType, const QString &signatureBase64);

// True when the file has exactly this size and SHA-256 (hex, any case); read in blocks, never whole.
bool verifyFile(const QString &path, qint64 fileSize, const QString &sha256Hex);

} // namespace vyxupdate
