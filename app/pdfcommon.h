#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <QColor>
#include <QFileDialog>
#include <QPixmap>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>

namespace vyxkeychain {
class SecretStore;
}

// Stateless helpers shared by the document side: working-copy names and their map "hash.json", the request
// counter of document records, PDF date texts and page-range parsing. Never instantiated.
class PdfCommon : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Pages of a document tab's navigation pane; stored per file in the recent-file history under "NaviView".
    enum NaviPage {
        NaviNone = 0,
        NaviBookmark = 1,
        NaviThumbnail = 2,
        NaviAnnex = 3,
        NaviComment = 4,
        NaviLayout = 5,
    };

    // ---- Working copies in the temporary folder -------------------------------------------------------------
    // Prefixes of the copies that saving and auto-saving write.
    static const QString SavePrefix;     // ".@qmu_"
    static const QString AutoSavePrefix; // ".@qmu_auto_"

    // AppData + "/temp/".
    static QString TempDir();
    // AppData + "/ocrTemp/": the recognised copies of scanned documents.
    static QString OcrTempDir();
    // Whether path lies in one of those two folders (working copies and OCR output, never the user's own files).
    static bool IsInTempDir(const QString &path);
    static bool IsInOcrTempDir(const QString &path);
    // Whether path is a result the program made and opened in a tab (recognised text, extracted pages), which
    // lives in one of those folders until the user saves it; the program's own copies there are not.
    static bool IsUnsavedResult(const QString &path);
    // Lower-case hex MD5 of the UTF-8 absolute path (relative paths taken against the current folder).
    static QString FileKey(const QString &filePath);

    // Working-copy path of filePath; records key -> filePath in "hash.json" (keeping a recorded stamp). Any thread.
    static QString PrefixFilePath(const QString &filePath, const QString &prefix);
    // Records key -> path in "hash.json" for each of filePaths, as PrefixFilePath does, in one write. Any thread.
    static void RecordFileKeys(const QStringList &filePaths);
    // Whether the working copy exists; records the mapping as PrefixFilePath does. Any thread.
    static bool IsSaveFileExist(const QString &filePath, const QString &prefix);
    // The file a working copy stands for; empty when "hash.json" has no entry for it, or the entry does not
    // hash to its key. Any thread.
    static QString FilePathRmPrefix(const QString &copyPath, const QString &prefix);
    // The file behind a working-copy name, or path unchanged when its name carries no prefix. *isCopy (may be
    // null) tells whether it did.
    static QString ParseFileName(const QString &path, bool *isCopy);
    // The user's files that the map names and that have a working or an auto-save copy in the temporary folder
    // (only entries that hash to their key; copies of copies are left out). Any thread.
    static QStringList FilesWithCopies();
    // The user's file that the document at path stands for: for a working or auto-save copy named in the map, that
    // file; else path.
    static QString UserFilePath(const QString &path);
    // The name a user knows the document at path by (the name of UserFilePath).
    static QString UserFileName(const QString &path);
    // What a reader of the file's last save reads: its working copy while that exists (not yet written back), else
    // the file.
    static QString SavedStateOf(const QString &filePath);
    // Drops the members of "hash.json" whose key no file of the temporary folder carries, and removes the files
    // that interrupted saves left in that folder (not those of saves still running). Deletes no copy.
    static void CleanUpTemp();

    // Several processes of one user may run on one profile (another login session does not reach this one's
    // single-instance hand-over) and share this folder. A process claims each file it has open in a tab by a lock
    // it holds until the last of its claims goes; the kernel lets the lock go when the process dies, so a dead
    // run's copies are offered again. Claims of one process count up; GUI thread.
    // False when another live process has the file open: it must not be opened here.
    static bool ClaimFile(const QString &filePath);
    static void ReleaseFile(const QString &filePath);
    // Whether another live process has the file open; a lock a dead run left is removed on the way. Any thread.
    static bool IsOpenElsewhere(const QString &filePath);
    // The lock file that marks filePath as open.
    static QString OwnerLockPath(const QString &filePath);

    // Size and modification time of a file, to tell whether another program changed it; null for a missing file.
    struct FileStamp
    {
        qint64 size = -1;
        qint64 modified = -1; // milliseconds since the epoch
        bool isNull() const { return size < 0; }
        bool operator==(const FileStamp &other) const { return size == other.size && modified == other.modified; }
        bool operator!=(const FileStamp &other) const { return !(*this == other); }
    };
    static FileStamp FileStampOf(const QString &path);
    // Records with filePath's member of "hash.json" the stamp its file had when its copies (the working copy, the
    // auto-save copy) were based on it.
    // The member then reads {"path": ..., "size": ..., "modified": ...}; members without a stamp stay plain path
    // strings, as older builds wrote them. Any thread.
    static void SetCopyStamp(const QString &filePath, const FileStamp &stamp);
    // The recorded stamp; null when none is recorded (a copy of an older build, or no member at all). Any thread.
    static FileStamp CopyStamp(const QString &filePath);

    // ---- Records ----------------------------------------------------------------------------------------------
    // Next identifier of the process-wide request counter (1 first). Any thread.
    static int RequestId();

    // ---- PDF dates ----------------------------------------------------------------------------------------------
    // "D:yyyyMMddHHmmss+hh'mm'" ("-00'00'" for UTC).
    static QByteArray DateTimeAppToPdf(const QDateTime &dateTime);
    // Every valid PDF date, from "D:yyyy" to the full form; a text without relation to UTC gives local time, one
    // that is no date an invalid date-time.
    static QDateTime DateTimePdfToApp(const QByteArray &text);
    // Engine date "D:yyyyMMddHHmmss..." as local time; length < 0 means NUL-terminated.
    static QDateTime CoreStrToDateTime(const char *text, int length);
    // Compact stamps "yyyyMMdd_HHmmss".
    static QString DateTimeToString(const QDateTime &dateTime);
    static QDateTime StringToDateTime(const QString &text);
    static QDateTime StdStringToDateTime(const std::string &text);
    static std::string DateTimeStringToStdString(QDateTime &dateTime);

    // ---- Page ranges ------------------------------------------------------------------------------------------
    // Parses a typed range such as "1,3-5" (1-based) into 0-based indices and rewrites text into its normalised
    // form. A number above pageCount empties text and gives an empty list.
    static QList<int> CustomPageRange(QString &text, int pageCount, bool repeatsAllowed);

    // ---- File dialogs, keychain, colours and windows (pdfcommon_ui.cpp) ----------------------------------------
    // Standard file dialogs that start in the folders remembered in the session state (the Desktop when none) and
    // remember the folder of what was chosen; a cancelled dialog returns empty and remembers nothing. GUI thread.
    static QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &filter);
    static QString getOpenFileName(QWidget *parent, const QString &caption, const QString &filter);
    // A name given without an extension gets the one of the filter's first pattern.
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &filter,
                                   const QString &suggestedPath);
    // The chosen folder with exactly one trailing "/".
    static QString getExistingDirectory(QWidget *parent, const QString &caption, QFileDialog::Options options);
    // Where the dialogs keep the folders they remember: the configuration store registers itself when it loads and
    // clears the hooks when it goes. Without them the dialogs start on the Desktop and remember nothing.
    struct DialogFolderStore
    {
        std::function<QString(bool saving)> folder;
        std::function<void(bool saving, const QString &folder)> remember;
    };
    static void setDialogFolderStore(DialogFolderStore store);

    // The desktop's secret store, by service and account. Setting replaces an existing value; an empty value
    // deletes it. Values are never logged. Blocks up to 30000 ms while the store answers.
    static void setSystemKey(const QString &account, const QVariant &value, const QString &service);
    // The stored text, or a null variant when there is none or no store answers.
    static QVariant getSystemKey(const QString &account, const QString &service);
    // Replaces the store maker; an empty one restores the Secret Service. Tests pass one over an in-memory store.
    using SecretStoreFactory = std::function<std::unique_ptr<vyxkeychain::SecretStore>(const QString &service)>;
    static void setSecretStoreFactory(SecretStoreFactory factory);

    // upper laid over lower; invalid when the result is out of range (both fully transparent).
    static QColor GetNewColor(const QColor &lower, const QColor &upper);
    // Sum of the red, green and blue differences at most tolerance; alpha is not compared.
    static bool areColorsSimilar(QColor a, QColor b, int tolerance);
    static float CalculateRGBAValue(float alpha1, float alpha2, float value1, float value2);

    // Brings the window to the front, through a minimise round trip when the application is not active.
    static void activeWindow(QWidget *window);
    // Sets the remembered start-up time when set is true; returns it (invalid until first set).
    static QDateTime lastStartUpDt(bool set, const QDateTime &time = QDateTime());

    // qCompress at level 9, then Base64; StringToByte reverses it (empty for text that does not decode).
    static QString ByteToString(const QByteArray &data);
    static QByteArray StringToByte(const QString &text);
    // CRC-32 (zlib's) of data continued from crc; pass 0 first.
    static unsigned int Crc_32(QByteArray &data, unsigned int crc);
    // The SVG rendered to fill a transparent pixmap of the given size.
    static QPixmap LoadSvg(const QString &file, int width, int height);
    static QPixmap LoadSvg(const QString &file, const QSize &size);
};
