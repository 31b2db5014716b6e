#pragma once

#include <QByteArray>
#include <QString>

// libcrypto opened at the first call (see CMakeLists.txt). Thread-safe. When the library cannot be opened every call
// fails, with the reason in error where there is one.
namespace vyxcrypto {

// AES-256 in CBC mode with PKCS#7 padding. key holds at least 32 bytes (the first 32 are used), iv at least 16.
bool aes256Cbc(bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &input, QByteArray *output,
               QString *error = nullptr);

// Whether signature (64 bytes) is publicKey's (32 raw bytes) Ed25519 signature of message.
bool ed25519Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

} // namespace vyxcrypto
