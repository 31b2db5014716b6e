#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

class QSaveFile;

// Stateless helpers that are not about the user interface: checksums, the AES-256-CBC helper, JSON reply
// parsing, folders, display texts of dates and sizes, and names. Static members only; any thread unless noted.
class ToolUtil : public QObject
{
    Q_OBJECT
public:
    explicit ToolUtil(QObject *parent = nullptr) : QObject(parent) {}

    // CRC-32/ISO-HDLC; 0 for no bytes.
    static quint32 getCrc32(const QByteArray &data);
    // CRC-64/XZ continued from crc (0 to start), so that feeding a buffer in pieces equals feeding it whole.
    // little names the machine's byte order; the result is the same either way.
    static quint64 calcCRC64(quint64 crc, const void *buffer, quint64 length, bool little);

    // AES-256-CBC with PKCS#7 padding; the IV is the first 16 key bytes. mode 1 encrypts text (UTF-8) into
    // lower-case hex, mode 0 decrypts hex into text. Empty on any failure, a key under 32 bytes included.
    // The key is the caller's setting; it is never logged.
    static QString opensslAes256(const QString &text, const QString &key, int mode);

    // Lower-case hex MD5.
    static QString getContentHash(const QByteArray &data);
    // MD5 of the file's content, streamed; empty when the file is missing, unreadable or shorter than expected.
    static QString getFileHash(const QString &path);

    // True when data is a JSON document whose top level is an object, stored into *object; else *object is
    // left as it was.
    static bool bufferToJson(const QByteArray &data, QJsonObject *object);

    // Commits a file opened for writing, and only when every byte written reached it: QSaveFile's own commit
    // renames a file into place whose buffered last bytes a full disk refused, leaving it empty or cut. On failure
    // the target keeps its old content and the file's error is a write error.
    static bool commitSaveFile(QSaveFile &file);

    // Creates every folder along an absolute path ("\" accepted as separator). Failures are silent.
    static void mkDirRecursive(const QString &path);
    // Creates every missing folder along an absolute path with owner-only access (0700), as the program's data
    // folders need: they hold working copies, logs and page images of the user's documents. Folders that exist
    // keep their mode. True when the folder exists afterwards.
    static bool mkPrivatePath(const QString &path);
    // Takes the group's and others' access away from an existing folder (mode 0700 when it had more). False when
    // it is missing, is a symbolic link, belongs to another user or cannot be changed.
    static bool makeFolderPrivate(const QString &path);
    // Removes the folder and all it holds; symbolic links are deleted, never followed. Failures are silent.
    static void rmDirRecursive(const QString &path);

    // path with suffix after the file's complete base name.
    static QString replaceFileName(const QString &path, const QString &suffix);
    // Records the folder of the document a temporary document (extracted pages) was made from, empty when it has
    // none of the user's; a save of the temporary document starts there. GUI thread.
    static void setTempFileOrigin(const QString &tempPath, const QString &folder);
    // The folder recorded for tempPath; none when tempPath is no recorded temporary document. GUI thread.
    static std::optional<QString> tempFileOrigin(const QString &tempPath);
    static void forgetTempFile(const QString &tempPath);
    // The folder a save or folder dialog for path starts in: the folder recorded for a temporary document, or the
    // folder of a file of the user's, while it exists; else the user's Documents folder (home when that is
    // missing). Never the program's own folder, which the dialogs fall back to for a folder that does not exist.
    static QString saveFolderFor(const QString &path);
    // The same file name in saveFolderFor(path).
    static QString replaceTempPath(const QString &path);

    // Resident memory of the process in bytes; 0 when it cannot be read.
    static qint64 getAppWorkMemory();
    // Whether text that a key or an input method gives can be written as it is: not empty, and every character
    // printable (a tab too when tabs is set). Characters beyond the first 65536 (two UTF-16 units) count whole.
    static bool isWritableText(const QString &text, bool tabs);

    // Relative date text: "Just now", "Today", "Yesterday", "This week", "Last week" or "yyyy/MM/dd".
    static QString formatDatetime(const QDateTime &time);
    static QString formatDatetime(const QDateTime &time, const QDateTime &now);
    // bytes as " GB", " MB" or " KB" with precision decimals.
    static QString formatShowStorage(quint64 bytes, int precision);
    // Size class label for statistics (">1GB" ... "<1MB").
    static QString formatFileSize(quint64 bytes);
    // name with its "(n)" counter raised, or "(1)" appended. Does not look at the file system.
    static QString generateUnexistName(const QString &name);
};
