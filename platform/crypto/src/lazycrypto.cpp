/*
 * Offers AES-256-CBC and Ed25519 verification through function pointers looked up in libcrypto at
 * run time. Both public functions fetch the one shared table from api(), which opens the library
 * on the first call, and must see loaded set before they use a pointer from it. A failed load is
 * kept too, so later calls fail with the same reason and do not try again.
 */
#include "crypto/lazycrypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <dlfcn.h>

#include <memory>
#include <mutex>

namespace vyxcrypto {
namespace {

// Two steps, because # turns its argument into text unexpanded. The outer macro lets
// OPENSSL_VERSION_MAJOR become its number first: with 3 the name is "libcrypto.so.3", while one
// step would give "libcrypto.so.OPENSSL_VERSION_MAJOR".
#define VYX_STR2(x) #x
#define VYX_STR(x) VYX_STR2(x)
// The library of the headers built against.
constexpr const char kLibrary[] = "libcrypto.so." VYX_STR(OPENSSL_VERSION_MAJOR);

// The one list behind both the members of Api and their lookup in api(). A libcrypto function
// called below needs its entry here, and the name must be the exported symbol, since it is also
// the text given to dlsym.
#define VYX_CRYPTO_FUNCTIONS(X)                                                                                         \
    X(ERR_get_error)                                                                                                   \
    X(ERR_error_string_n)                                                                                              \
    X(EVP_CIPHER_CTX_new)                                                                                              \
    X(EVP_CIPHER_CTX_free)                                                                                             \
    X(EVP_CIPHER_CTX_set_padding)                                                                                      \
    X(EVP_CipherInit_ex)                                                                                               \
    X(EVP_CipherUpdate)                                                                                                \
    X(EVP_CipherFinal_ex)                                                                                              \
    X(EVP_aes_256_cbc)                                                                                                 \
    X(EVP_PKEY_new_raw_public_key)                                                                                     \
    X(EVP_PKEY_free)                                                                                                   \
    X(EVP_MD_CTX_new)                                                                                                  \
    X(EVP_MD_CTX_free)                                                                                                 \
    X(EVP_DigestVerifyInit)                                                                                            \
    X(EVP_DigestVerify)

struct Api
{
// decltype takes only the type from the OpenSSL header, so each pointer matches its declaration
// without the program linking against the function.
#define VYX_MEMBER(name) decltype(&::name) name = nullptr;
    VYX_CRYPTO_FUNCTIONS(VYX_MEMBER)
#undef VYX_MEMBER
    bool loaded = false;
    // Set when the library did not open or lacks a function; with several lacking, it names the
    // last one.
    QString failure;
};

const Api &api()
{
    // call_once makes threads that arrive during the load wait for its end, so they get a filled
    // table; after it the table is only read.
    static Api instance;
    static std::once_flag once;
    std::call_once(once, [] {
        // Never closed: the ciphers' state lives in the library for the rest of the run.
        void *handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *reason = dlerror();
            instance.failure = QString::fromLocal8Bit(reason ? reason : kLibrary);
            return;
        }
        // One missing symbol leaves loaded false and so turns off the whole table, even for a
        // caller that would not need that function.
        bool complete = true;
#define VYX_RESOLVE(name)                                                                                              \
    instance.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                                         \
    if (!instance.name) {                                                                                              \
        complete = false;                                                                                              \
        instance.failure = QStringLiteral("%1 lacks %2").arg(QLatin1String(kLibrary), QLatin1String(#name));          \
    }
        VYX_CRYPTO_FUNCTIONS(VYX_RESOLVE)
#undef VYX_RESOLVE
        instance.loaded = complete;
    });
    return instance;
}

// Takes the oldest entry off OpenSSL's error queue for this thread, so it has to run on the thread
// of the failed call. Needs a loaded table.
QString lastError(const Api &a)
{
    char reason[256] = {0};
    a.ERR_error_string_n(a.ERR_get_error(), reason, sizeof(reason));
    return QString::fromLatin1(reason);
}

} // namespace

bool aes256Cbc(bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &input, QByteArray *output,
               QString *error)
{
    const Api &a = api();
    // Lets each failing step store its reason, if the caller wants one, and return false in one
    // statement.
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!a.loaded)
        return fail(a.failure);
    if (key.size() < 32 || iv.size() < 16)
        return fail(QStringLiteral("key shorter than 32 bytes or iv shorter than 16"));

    // The deleter is the looked-up pointer, so the context is freed on every return below.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(a.EVP_CIPHER_CTX_free)> ctx(a.EVP_CIPHER_CTX_new(),
                                                                        a.EVP_CIPHER_CTX_free);
    if (!ctx ||
        a.EVP_CipherInit_ex(ctx.get(), a.EVP_aes_256_cbc(), nullptr, reinterpret_cast<const uchar *>(key.constData()),
                            reinterpret_cast<const uchar *>(iv.constData()), encrypt ? 1 : 0) != 1 ||
        a.EVP_CIPHER_CTX_set_padding(ctx.get(), 1) != 1)
        return fail(lastError(a));
    // Padding adds 1 to 16 bytes, so the result can outgrow the input by one 16-byte block: 16
    // bytes encrypt to 32, and the buffer then holds 48. The contents start uninitialized, which
    // is why the length is cut to the bytes written.
    QByteArray result(input.size() + 32, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    auto *out = reinterpret_cast<uchar *>(result.data());
    // Update writes the full blocks and Final the padded last one right after them. Encrypting 20
    // bytes gives 16 and 16, so 32 of the 52 bytes stay. When decrypting, Final fails on bad
    // padding, as a wrong key usually causes.
    if (a.EVP_CipherUpdate(ctx.get(), out, &written, reinterpret_cast<const uchar *>(input.constData()),
                           int(input.size())) != 1 ||
        a.EVP_CipherFinal_ex(ctx.get(), out + written, &finalWritten) != 1)
        return fail(lastError(a));
    result.truncate(written + finalWritten);
    // Reached only on success, so a failed call leaves the caller's output as it was.
    if (output)
        *output = result;
    return true;
}

bool ed25519Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    const Api &a = api();
    // Exact sizes here, unlike the minimums of aes256Cbc. The sizes are also what makes the fixed
    // 32 below a valid length.
    if (!a.loaded || publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(a.EVP_PKEY_free)> key(
        a.EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                      reinterpret_cast<const unsigned char *>(publicKey.constData()), 32),
        a.EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(a.EVP_MD_CTX_free)> context(a.EVP_MD_CTX_new(), a.EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing; OpenSSL therefore takes the message
    // whole in the single EVP_DigestVerify call, not in pieces.
    if (!key || !context || a.EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Compared with 1 because OpenSSL may report an error as a negative number, which would
    // convert to true.
    return a.EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                              size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                              size_t(message.size())) == 1;
}

} // namespace vyxcrypto
