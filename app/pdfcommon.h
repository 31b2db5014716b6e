#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <string>

// Stateless helpers shared by the document side: working-copy names and their map "hash.json", the request
// counter of document records, PDF date texts and page-range parsing. Never instantiated.
class PdfCommon : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // ---- Working copies in the temporary folder -------------------------------------------------------------
    // Prefixes of the copies that saving and auto-saving write.
    static const QString SavePrefix;     // ".@qmu_"
    static const QString AutoSavePrefix; // ".@qmu_auto_"

    // AppData + "/temp/".
    static QString TempDir();
    // Lower-case hex MD5 of the UTF-8 absolute path (relative paths taken against the current folder).
    static QString FileKey(const QString &filePath);

    // Working-copy path of filePath; records key -> filePath in "hash.json". Any thread.
    static QString PrefixFilePath(const QString &filePath, const QString &prefix);
    // Whether the working copy exists; records the mapping as PrefixFilePath does. Any thread.
    static bool IsSaveFileExist(const QString &filePath, const QString &prefix);
    // The file a working copy stands for; empty when "hash.json" has no entry for it, or the entry does not
    // hash to its key. Any thread.
    static QString FilePathRmPrefix(const QString &copyPath, const QString &prefix);
    // The file behind a working-copy name, or path unchanged when its name carries no prefix. *isCopy (may be
    // null) tells whether it did.
    static QString ParseFileName(const QString &path, bool *isCopy);
    // Drops the members of "hash.json" whose key no file of the temporary folder carries. Deletes no file.
    static void CleanUpTemp();

    // ---- Records ----------------------------------------------------------------------------------------------
    // Next identifier of the process-wide request counter (1 first). Any thread.
    static int RequestId();

    // ---- PDF dates ----------------------------------------------------------------------------------------------
    // "D:yyyyMMddHHmmss+hh'mm'" ("-00'00'" for UTC).
    static QByteArray DateTimeAppToPdf(const QDateTime &dateTime);
    // The full 23-character form only; shorter texts give an invalid date-time.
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
};
