/*
 * Provides helpers for checksums, AES text conversion, file hashing, folder creation and removal,
 * save locations and display labels. Most of them work from their arguments alone. What lasts
 * between calls sits in function-local statics: the two CRC tables, one compiled pattern, and the
 * map from temporary documents to their origin folders. The tables are built on first use and then
 * only read, but the map has no lock, so its readers and writers must share a thread. A save
 * location comes from that map first, then from the file's own folder, then from Documents or
 * home.
 */
#include "app/toolutil.h"

#include "app/pdfcommon.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtDebug>
#include <QtEndian>

#include <crypto/lazycrypto.h>

#include <array>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Crc64Tables = std::array<std::array<quint64, 256>, 8>;

// Tables for taking eight bytes per step. t[0] is the ordinary byte-at-a-time table; t[k][n] is
// the effect of byte n once k more zero bytes have followed it.
const Crc64Tables &crc64Tables()
{
    static const Crc64Tables tables = [] {
        // The polynomial in bit-reversed form, which is why the loop below tests the lowest bit
        // and shifts right.
        constexpr quint64 poly = 0xC96C5795D7870F42ULL;
        Crc64Tables t{};
        for (quint64 n = 0; n < 256; ++n) {
            quint64 crc = n;
            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) ? (crc >> 1) ^ poly : crc >> 1;
            t[0][n] = crc;
        }
        // Each further table pushes the previous one through one more zero byte, so t[0] must be
        // complete before this loop starts.
        for (int n = 0; n < 256; ++n) {
            for (int k = 1; k < 8; ++k)
                t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xff];
        }
        return t;
    }();
    return tables;
}

// The same bitwise construction with a single table. Entry 128, for example, shifts down to 1 in
// seven steps, and the eighth leaves the polynomial itself.
const std::array<quint32, 256> &crc32Table()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

quint32 ToolUtil::getCrc32(const QByteArray &data)
{
    // The loop would give the same for no bytes: the start value XORed with the equal final mask
    // is 0.
    if (data.isEmpty())
        return 0;
    const auto &table = crc32Table();
    quint32 crc = 0xFFFFFFFFU;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xff] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFU;
}

quint64 ToolUtil::calcCRC64(quint64 crc, const void *buffer, quint64 length, bool little)
{
    // The 8-byte groups are assembled in little-endian order explicitly, so the flag cannot change the result.
    Q_UNUSED(little);
    const auto &t = crc64Tables();
    const auto *bytes = static_cast<const uchar *>(buffer);
    // Inverted on entry and again on return, so a returned value can be passed back in as the
    // start for the next piece. A null buffer therefore returns crc unchanged, whatever length
    // says.
    crc = ~crc;
    if (!bytes)
        return ~crc;
    // Single bytes until the address is a multiple of 8: an address ending in 5 takes three. This
    // affects only how the input is split, not the result.
    while (length && (reinterpret_cast<quintptr>(bytes) & 7)) {
        crc = t[0][(crc ^ *bytes++) & 0xff] ^ (crc >> 8);
        --length;
    }
    while (length >= 8) {
        crc ^= qFromLittleEndian<quint64>(bytes);
        // The lowest byte came first in memory and has seven more behind it in the group, so it
        // uses t[7]; the highest byte came last and uses t[0].
        crc = t[7][crc & 0xff] ^ t[6][(crc >> 8) & 0xff] ^ t[5][(crc >> 16) & 0xff] ^ t[4][(crc >> 24) & 0xff] ^
              t[3][(crc >> 32) & 0xff] ^ t[2][(crc >> 40) & 0xff] ^ t[1][(crc >> 48) & 0xff] ^ t[0][crc >> 56];
        bytes += 8;
        length -= 8;
    }
    // At most seven bytes are left here.
    while (length--)
        crc = t[0][(crc ^ *bytes++) & 0xff] ^ (crc >> 8);
    return ~crc;
}

QString ToolUtil::opensslAes256(const QString &text, const QString &key, int mode)
{
    const QByteArray keyBytes = key.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 16 two-byte characters are enough.
    if (keyBytes.size() < 32) {
        qDebug() << "aes256 failed: key shorter than 32 bytes";
        return QString();
    }
    const bool encrypt = mode == 1;
    // Every mode other than 1 decrypts. fromHex skips characters that are not hex digits instead
    // of reporting them.
    const QByteArray input = encrypt ? text.toUtf8() : QByteArray::fromHex(text.toLatin1());

    // The key's first 16 bytes are the IV: stored values were written so.
    QByteArray output;
    QString error;
    if (!vyxcrypto::aes256Cbc(encrypt, keyBytes, keyBytes.left(16), input, &output, &error)) {
        qDebug() << "aes256 failed:" << error;
        return QString();
    }
    return encrypt ? QString::fromLatin1(output.toHex()) : QString::fromUtf8(output);
}

QString ToolUtil::getContentHash(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString ToolUtil::getFileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Taken before reading, to be compared with the bytes really read. A growing file fails that
    // comparison as well, while a sequential source such as a pipe has no size to compare and is
    // exempt. An empty regular file passes with 0 of 0 and gives the MD5 of no data, not an empty
    // string.
    const qint64 expected = file.size();
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 read = file.read(chunk.data(), chunk.size());
        // A read error must not end the loop like the end of the file does, or the digest of a
        // part would be returned.
        if (read < 0)
            return QString();
        if (read == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), read));
        total += read;
    }
    // A file that shrank while it was read would give the digest of part of it.
    if (file.isSequential() ? false : total != expected)
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool ToolUtil::bufferToJson(const QByteArray &data, QJsonObject *object)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    // A null object is allowed, for callers that only want to know whether the data parses to an
    // object.
    if (object)
        *object = doc.object();
    return true;
}

void ToolUtil::mkDirRecursive(const QString &path)
{
    QString full = path;
    full.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!full.endsWith(QLatin1Char('/')))
        full += QLatin1Char('/');
    // The first slash is taken for the root and skipped, so the path has to be absolute. "/a/b"
    // becomes "/a/b/" and gives the levels "/a/" and "/a/b/"; the added slash is what makes the
    // last level count.
    qsizetype slash = full.indexOf(QLatin1Char('/'));
    while ((slash = full.indexOf(QLatin1Char('/'), slash + 1)) >= 0) {
        const QString level = full.left(slash + 1);
        if (!QFileInfo(level).isDir())
            QDir().mkdir(level);
    }
}

bool ToolUtil::commitSaveFile(QSaveFile &file)
{
    if (!file.isOpen())
        return false;
    // Flushing pushes the buffered bytes out now, so that a full disk shows up before the rename.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        qWarning().noquote() << "cannot write" << file.fileName() << file.errorString();
        // Left with a write error, so that callers see a refused write.
        file.cancelWriting();
        // After cancelWriting this commit discards the temporary file and leaves the target alone;
        // its result is known to be false.
        file.commit();
        return false;
    }
    return file.commit();
}

bool ToolUtil::mkPrivatePath(const QString &path)
{
    // Cleaning also drops a trailing slash, so the last level is the one where no further slash is
    // found.
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty())
        return false;
    constexpr QFileDevice::Permissions kOwnerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    qsizetype slash = 0;
    for (;;) {
        // Searching from index 1 skips the root: "/a/b" gives "/a", then the whole path. For "/"
        // itself no slash is found, and the existing root returns true.
        slash = clean.indexOf(QLatin1Char('/'), slash + 1);
        const QString level = slash < 0 ? clean : clean.left(slash);
        // Another thread or process may make the same folder at the same moment; that counts as made.
        if (!QFileInfo(level).isDir() && !QDir().mkdir(level, kOwnerOnly) && !QFileInfo(level).isDir())
            return false;
        if (slash < 0)
            return true;
    }
}

bool ToolUtil::makeFolderPrivate(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    // lstat describes a link itself rather than its target, so a link to a folder fails the
    // S_ISDIR test.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if (!(st.st_mode & 077))
        return true;
    // Only removes bits: 0755 becomes 0700, but 0550 becomes 0500, as the owner's own access is
    // not widened.
    return ::chmod(native.constData(), st.st_mode & 0700) == 0;
}

void ToolUtil::rmDirRecursive(const QString &path)
{
    const QFileInfo root(path);
    // isDir() follows links, so the link test is needed too. A path that is itself a link is left
    // in place.
    if (!root.isDir() || root.isSymLink())
        return;
    QDir dir(path);
    // Hidden and system entries (broken links and sockets among them) must be listed as well,
    // because rmdir at the end succeeds only on an empty folder.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // The link test comes first: a link to a folder also reports isDir(), and recursing would
        // leave the tree.
        if (entry.isSymLink() || !entry.isDir())
            QFile::remove(entry.absoluteFilePath());
        else
            rmDirRecursive(entry.absoluteFilePath());
    }
    QDir().rmdir(root.absoluteFilePath());
}

// Splits at the last dot: "/a/x.tar.gz" with "_1" gives "/a/x.tar_1.gz". The folder part is cut
// from the given string, so it stays as written.
QString ToolUtil::replaceFileName(const QString &path, const QString &suffix)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString base = info.completeBaseName();
    const QString folder = path.left(path.size() - name.size());
    return folder + base + suffix + name.mid(base.size());
}

namespace {

QHash<QString, QString> &tempFileOrigins()
{
    static QHash<QString, QString> origins;
    return origins;
}

// Absolute and cleaned, so that "/t/b/../a.pdf" and "/t/a.pdf" share one entry. Symbolic links are
// not resolved.
QString originKey(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

void ToolUtil::setTempFileOrigin(const QString &tempPath, const QString &folder)
{
    tempFileOrigins().insert(originKey(tempPath), folder);
}

// The optional separates a document recorded with an empty folder from one that was never
// recorded; saveFolderFor depends on that difference.
std::optional<QString> ToolUtil::tempFileOrigin(const QString &tempPath)
{
    const auto found = tempFileOrigins().constFind(originKey(tempPath));
    if (found == tempFileOrigins().constEnd())
        return std::nullopt;
    return *found;
}

void ToolUtil::forgetTempFile(const QString &tempPath)
{
    tempFileOrigins().remove(originKey(tempPath));
}

QString ToolUtil::saveFolderFor(const QString &path)
{
    QString folder;
    // A recorded origin wins even when empty: the path is then not examined further, and the
    // Documents fallback applies.
    if (const std::optional<QString> origin = tempFileOrigin(path))
        folder = *origin;
    else if (!path.isEmpty() && !PdfCommon::IsInTempDir(path) && !PdfCommon::IsInOcrTempDir(path))
        folder = QFileInfo(path).absolutePath();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return QDir::cleanPath(folder);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir::cleanPath(QFileInfo(documents).isDir() ? documents : QDir::homePath());
}

QString ToolUtil::replaceTempPath(const QString &path)
{
    return QDir::fromNativeSeparators(saveFolderFor(path) + QLatin1Char('/') + QFileInfo(path).fileName());
}

qint64 ToolUtil::getAppWorkMemory()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field is the number of resident pages: 2500 pages of 4096 bytes give 10,240,000.
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return 0;
    bool ok = false;
    const qint64 pages = fields.at(1).toLongLong(&ok);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!ok || pageSize <= 0)
        return 0;
    return pages * pageSize;
}

QString ToolUtil::formatDatetime(const QDateTime &time)
{
    return formatDatetime(time, QDateTime::currentDateTime());
}

QString ToolUtil::formatDatetime(const QDateTime &time, const QDateTime &now)
{
    // Tested before the calendar day, so 23:50 seen at 00:10 is "Just now", not "Yesterday". A
    // time in the future has a negative distance and lands here too.
    if (time.secsTo(now) < 1800)
        return QStringLiteral("Just now");
    // Counts date changes, not spans of 24 hours: 23:00 seen at 01:00 is one day. The week labels
    // are day counts as well, 2 to 6 and 7 to 13, whatever the weekday.
    const qint64 days = time.date().daysTo(now.date());
    if (days == 0)
        return QStringLiteral("Today");
    if (days <= 1)
        return QStringLiteral("Yesterday");
    if (days <= 6)
        return QStringLiteral("This week");
    if (days <= 13)
        return QStringLiteral("Last week");
    return time.toString(QStringLiteral("yyyy/MM/dd"));
}

QString ToolUtil::formatShowStorage(quint64 bytes, int precision)
{
    const double x = double(bytes);
    constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
    constexpr double kMiB = 1024.0 * 1024.0;
    // The unit is chosen before rounding, so 1,048,575 bytes with precision 0 read "1024 KB".
    if (x / kGiB >= 1)
        return QString::number(x / kGiB, 'f', precision) + QStringLiteral(" GB");
    if (x / kMiB >= 1)
        return QString::number(x / kMiB, 'f', precision) + QStringLiteral(" MB");
    return QString::number(x / 1024.0, 'f', precision) + QStringLiteral(" KB");
}

QString ToolUtil::formatFileSize(quint64 bytes)
{
    if (bytes >= (quint64(1) << 30))
        return QStringLiteral(">1GB");
    // Whole MiB, rounded down: one byte under 5 MiB counts as 4 and gets "1_5MB". The tests run
    // from large to small, so each needs only its lower bound.
    const quint64 m = bytes >> 20;
    if (m >= 500)
        return QStringLiteral("500MB_1GB");
    if (m >= 200)
        return QStringLiteral("200_500MB");
    if (m >= 100)
        return QStringLiteral("100_200MB");
    if (m >= 50)
        return QStringLiteral("50_100MB");
    if (m >= 20)
        return QStringLiteral("20_50MB");
    if (m >= 10)
        return QStringLiteral("10_20MB");
    if (m >= 5)
        return QStringLiteral("5_10MB");
    if (m >= 1)
        return QStringLiteral("1_5MB");
    return QStringLiteral("<1MB");
}

// "scan(2)" gives "scan(3)", while "scan" and "scan(x)" get "(1)" appended. Expects a name without
// extension, since "a.pdf" would become "a.pdf(1)".
QString ToolUtil::generateUnexistName(const QString &name)
{
    static const QRegularExpression counter(QStringLiteral("\\((\\d+)\\)"));
    if (name.endsWith(QLatin1Char(')'))) {
        const QRegularExpressionMatch match = counter.match(name);
        if (match.hasMatch()) {
            bool ok = false;
            int n = match.captured(1).toInt(&ok);
            // Digits too large for an int count as 0, so the counter starts again at 1.
            if (!ok)
                n = 0;
            QString result = name;
            result.replace(match.capturedStart(), match.capturedLength(),
                           QLatin1Char('(') + QString::number(n + 1) + QLatin1Char(')'));
            return result;
        }
    }
    return name + QStringLiteral("(1)");
}

bool ToolUtil::isWritableText(const QString &text, bool tabs)
{
    if (text.isEmpty())
        return false;
    // Converted first because the two halves of a surrogate pair are not printable on their own.
    // Line breaks are refused with either setting of tabs.
    for (const char32_t c : text.toUcs4()) {
        if (!QChar::isPrint(c) && !(tabs && c == U'\t'))
            return false;
    }
    return true;
}
