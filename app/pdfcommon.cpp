/*
 * Ties user files to their working copies in the profile's temporary folder, and converts dates
 * and page ranges. A copy is named by a prefix plus FileKey(), a hash that cannot be turned back
 * into a path, so "hash.json" records the path of each key: PrefixFilePath() writes the entry and
 * FilePathRmPrefix() reads it. Rewrites of the map hold MapWriteLock, plain reads just the mutex.
 * Separately, ClaimFile() and ReleaseFile() manage a lock file per open document, which tells
 * other processes and CleanUpTemp() that it is in use. The date and page helpers share none of
 * this state.
 */
#include "app/pdfcommon.h"
#include "app/storedfile.h"
#include "app/toolutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QtDebug>

#include <pdfengine/documentsave.h>
#include <singleinstance/filelock.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

// The leading dot hides the copies on Unix-like systems, which is why CleanUpTemp() lists the
// folder with QDir::Hidden.
const QString PdfCommon::SavePrefix = QStringLiteral(".@qmu_");
const QString PdfCommon::AutoSavePrefix = QStringLiteral(".@qmu_auto_");

namespace {

const QString kHashFileName = QStringLiteral("hash.json");

// "hash.json" is rewritten from the GUI thread and the task thread; every read-modify-write holds this lock so
// that one update never overwrites another.
QMutex &hashMutex()
{
    static QMutex mutex;
    return mutex;
}

QString hashFilePath()
{
    return PdfCommon::TempDir() + kHashFileName;
}

// Another process on the same profile rewrites "hash.json" too: a rewrite holds this lock across its read and its
// write as well, so that neither drops the other's members.
constexpr int kMapLockWaitMs = 10000;

// The members initialise in declaration order: first the mutex, then the lock file, so only one
// thread of this process competes for the file at a time. The mutex is not recursive, so code
// holding this lock must not call PrefixFilePath(), FilePathRmPrefix() or another function that
// takes it. Readers can do without the lock file because a rewrite replaces the map by rename,
// which leaves them the whole old map or the whole new one.
class MapWriteLock
{
public:
    MapWriteLock() : m_locker(&hashMutex()), m_file(hashFilePath() + QStringLiteral(".lock"), FileLock::Release::RemoveFile)
    {
        // A timeout is logged and other results pass silently; the rewrite goes ahead in each
        // case, so a stuck process costs a delay of up to ten seconds but does not block saving.
        if (m_file.tryLock(kMapLockWaitMs) == FileLock::Result::HeldElsewhere)
            qWarning() << "working-copy map stays locked by another process; rewritten anyway";
    }

private:
    QMutexLocker<QMutex> m_locker;
    FileLock m_file;
};

// The key follows this prefix, so an owner mark also ends in the 32 characters that CleanUpTemp()
// looks for.
const QString kOwnerPrefix = QStringLiteral(".owner_");

// One lock per file for the whole process, with the number of times the file is open here. The
// lock is a shared_ptr because QHash::insert() copies the Claim.
struct Claim
{
    std::shared_ptr<FileLock> lock;
    int count = 0;
};

QHash<QString, Claim> &claims()
{
    // Callers hold claimMutex() for as long as they use the table or an iterator into it.
    static QHash<QString, Claim> held;
    return held;
}

QMutex &claimMutex()
{
    static QMutex mutex;
    return mutex;
}

// Whether a live process holds the lock file at path. One nobody holds is a dead run's and goes.
bool lockHeld(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    FileLock probe(path, FileLock::Release::RemoveFile);
    // Any result other than HeldElsewhere counts as not held, so a folder that takes no locks
    // reports no owner.
    return probe.tryLock(0) == FileLock::Result::HeldElsewhere;
}

enum class MapRead { Ok, Missing };

// Reads the map leniently: a file that is not a JSON object reads as empty. A damaged file (content that does not
// parse, no regular file, too large) is kept aside before the next rewrite replaces it. Caller holds hashMutex().
QJsonObject readHashMap(const QString &path, MapRead *state = nullptr)
{
    QJsonObject map;
    const StoredFile::ReadResult read = StoredFile::readObject(path, &map, QStringLiteral("working-copy map is damaged"));
    // An unreadable file counts as Missing, while a damaged one counts as Ok with an empty map.
    if (state)
        *state = read == StoredFile::ReadResult::Missing || read == StoredFile::ReadResult::Unreadable ? MapRead::Missing
                                                                                                       : MapRead::Ok;
    return map;
}

// Whole-file rewrite through a temporary file and an atomic rename. Caller holds hashMutex().
bool writeHashMap(const QString &path, const QJsonObject &map)
{
    QString why;
    if (!StoredFile::replaceable(path, &why)) {
        qWarning() << "cannot write the working-copy map:" << path << why;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QByteArray json = QJsonDocument(map).toJson(QJsonDocument::Indented);
    // On a short write the commit is skipped, and QSaveFile then discards its temporary file and
    // leaves the old map in place.
    return file.write(json) == json.size() && ToolUtil::commitSaveFile(file);
}

QString collapseSlashes(QString path)
{
    return path.replace(QStringLiteral("//"), QStringLiteral("/"));
}

const QString kPathField = QStringLiteral("path");
const QString kSizeField = QStringLiteral("size");
const QString kModifiedField = QStringLiteral("modified");

// A member is the file's path, or an object carrying the path and the stamp of a working copy.
QString memberPath(const QJsonValue &member)
{
    // An absent member or one of another type gives an empty string, which callers take as "no
    // entry".
    return member.isObject() ? member.toObject().value(kPathField).toString() : member.toString();
}

} // namespace

QString PdfCommon::TempDir()
{
    // The trailing slash matters: file names are appended to this string directly.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/temp/");
}

QString PdfCommon::OcrTempDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/ocrTemp/");
}

bool PdfCommon::IsInTempDir(const QString &path)
{
    // A substring test on the text as given, so the path has to be absolute and written with
    // forward slashes, as TempDir() is.
    return path.contains(TempDir());
}

bool PdfCommon::IsInOcrTempDir(const QString &path)
{
    return path.contains(OcrTempDir());
}

bool PdfCommon::IsUnsavedResult(const QString &path)
{
    if (IsInOcrTempDir(path))
        return true;
    // The auto-save prefix begins with the save prefix.
    return IsInTempDir(path) && !QFileInfo(path).fileName().startsWith(SavePrefix);
}

QString PdfCommon::FileKey(const QString &filePath)
{
    // Different spellings such as "a/../b.pdf" and "b.pdf" share a key because the path is made
    // absolute and cleaned first. Links are not resolved, and the file need not exist. The 32 hex
    // digits name existing copies and map members, so a change to this formula would orphan them
    // all.
    const QString absolute = QDir::cleanPath(QFileInfo(filePath).absoluteFilePath());
    return QString::fromLatin1(QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString PdfCommon::PrefixFilePath(const QString &filePath, const QString &prefix)
{
    const QString key = FileKey(filePath);
    // The name depends on the key alone, so it is returned even if the map cannot be written, and
    // without checking that a copy exists.
    const QString result = TempDir() + prefix + key;
    {
        const MapWriteLock locker;
        const QString path = hashFilePath();
        QJsonObject map = readHashMap(path);
        const QJsonValue member = map.value(key);
        QJsonValue updated(filePath);
        if (member.isObject()) {
            // The same key is the same file: its stamp stays.
            QJsonObject record = member.toObject();
            record.insert(kPathField, filePath);
            updated = record;
        }
        // Every save asks; the map is rewritten (and flushed) only when it changes.
        if (member != updated) {
            map.insert(key, updated);
            writeHashMap(path, map);
        }
    }
    return collapseSlashes(result);
}

void PdfCommon::RecordFileKeys(const QStringList &filePaths)
{
    // One lock and at most one rewrite serve the whole list, where a PrefixFilePath() call per
    // file could rewrite the map each time.
    const MapWriteLock locker;
    const QString path = hashFilePath();
    QJsonObject map = readHashMap(path);
    bool changed = false;
    for (const QString &filePath : filePaths) {
        const QString key = FileKey(filePath);
        const QJsonValue member = map.value(key);
        // A member that already names the file keeps its stamp.
        if (memberPath(member) == filePath)
            continue;
        map.insert(key, filePath);
        changed = true;
    }
    if (changed)
        writeHashMap(path, map);
}

bool PdfCommon::IsSaveFileExist(const QString &filePath, const QString &prefix)
{
    // Asking has a side effect: PrefixFilePath() records the path in the map, even when no copy
    // exists. CleanUpTemp() later drops such members.
    return QFileInfo::exists(PrefixFilePath(filePath, prefix));
}

QString PdfCommon::FilePathRmPrefix(const QString &copyPath, const QString &prefix)
{
    // The name must begin with exactly this prefix, which is not checked here. Cutting the 6
    // characters of SavePrefix from an auto-save copy would leave "auto_" before the key, and the
    // lookup would find nothing.
    const QString key = QFileInfo(copyPath).fileName().mid(prefix.size());
    QJsonObject map;
    MapRead state = MapRead::Missing;
    {
        QMutexLocker locker(&hashMutex());
        map = readHashMap(hashFilePath(), &state);
    }
    if (state == MapRead::Missing)
        return QString();
    const QString filePath = memberPath(map.value(key));
    if (filePath.isEmpty())
        return QString();
    // The map lives in a user-writable folder: only trust an entry that really hashes to its key.
    if (FileKey(filePath) != key) {
        qWarning() << "working-copy map entry does not match its key:" << key;
        return QString();
    }
    return collapseSlashes(filePath);
}

QString PdfCommon::ParseFileName(const QString &path, bool *isCopy)
{
    const QString name = QFileInfo(path).fileName();
    // The auto-save prefix begins with the save prefix, so it is tested first.
    QString prefix;
    if (name.startsWith(AutoSavePrefix))
        prefix = AutoSavePrefix;
    else if (name.startsWith(SavePrefix))
        prefix = SavePrefix;
    if (isCopy)
        *isCopy = !prefix.isEmpty();
    // An empty result with isCopy set means a copy whose original is unknown; a path that is no
    // copy comes back unchanged.
    return prefix.isEmpty() ? path : FilePathRmPrefix(path, prefix);
}

QStringList PdfCommon::FilesWithCopies()
{
    QJsonObject map;
    {
        QMutexLocker locker(&hashMutex());
        map = readHashMap(hashFilePath());
    }
    const QString temp = QDir::cleanPath(TempDir());
    QStringList files;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString path = memberPath(it.value());
        // Entries that do not hash to their own key are skipped, by the same rule as in
        // FilePathRmPrefix().
        if (path.isEmpty() || FileKey(path) != it.key())
            continue;
        // Of the temporary folder's files only a result never saved has a copy to offer: its auto-save copy.
        if (QDir::cleanPath(QFileInfo(path).absolutePath()) == temp) {
            if (IsUnsavedResult(path) && QFileInfo::exists(TempDir() + AutoSavePrefix + it.key()))
                files << collapseSlashes(path);
            continue;
        }
        // The names are built from the key at hand; PrefixFilePath() would take the map lock and
        // might rewrite the map for each file.
        if (QFileInfo::exists(TempDir() + SavePrefix + it.key()) ||
            QFileInfo::exists(TempDir() + AutoSavePrefix + it.key()))
            files << collapseSlashes(path);
    }
    return files;
}

QString PdfCommon::UserFilePath(const QString &path)
{
    bool isCopy = false;
    const QString original = ParseFileName(path, &isCopy);
    // A copy whose original cannot be found falls back to its own path, so the caller still gets
    // something to show.
    return isCopy && !original.isEmpty() ? original : path;
}

QString PdfCommon::UserFileName(const QString &path)
{
    return QFileInfo(UserFilePath(path)).fileName();
}

QString PdfCommon::SavedStateOf(const QString &filePath)
{
    // Only the save copy counts; an auto-save copy is ignored. The path is recorded in the map on
    // the way.
    const QString copy = PrefixFilePath(filePath, SavePrefix);
    return QFileInfo::exists(copy) ? copy : filePath;
}

void PdfCommon::CleanUpTemp()
{
    VYX_RemoveStaleSaveFiles(TempDir());
    // The marks of files open in runs that died go; those of live processes keep their members below.
    for (const QString &file : QDir(TempDir()).entryList({kOwnerPrefix + QStringLiteral("*")}, QDir::Files | QDir::Hidden))
        lockHeld(TempDir() + file);
    const MapWriteLock locker;
    const QString path = hashFilePath();
    // A rewrite of the map killed before its rename leaves its temporary file ("hash.json.XXXXXX"); with the lock
    // held no rewrite of this program or of another process on the profile is under way.
    static const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(kHashFileName) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    for (const QString &file :
         QDir(TempDir()).entryList({kHashFileName + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        if (leftover.match(file).hasMatch())
            QFile::remove(TempDir() + file);
    QJsonObject map = readHashMap(path);
    QStringList unused = map.keys();
    const QStringList files =
        QDir(TempDir()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &file : files) {
        if (unused.isEmpty())
            break;
        // Copies and owner marks both end in the key, whatever their prefix, so the last 32
        // characters show which member is still needed. Members left in the list have neither and
        // are removed.
        unused.removeOne(file.right(32));
    }
    for (const QString &key : std::as_const(unused))
        map.remove(key);
    writeHashMap(path, map);
}

QString PdfCommon::OwnerLockPath(const QString &filePath)
{
    // IsOpenElsewhere() builds the same name from the key, so the two have to change together.
    return TempDir() + kOwnerPrefix + FileKey(filePath);
}

bool PdfCommon::ClaimFile(const QString &filePath)
{
    const QString key = FileKey(filePath);
    QMutexLocker locker(&claimMutex());
    auto it = claims().find(key);
    // A second open in this process only raises the count, and each successful claim needs its own
    // ReleaseFile(). Two opens count 1, 2; two releases count 1, 0, and the last one drops the
    // entry.
    if (it != claims().end()) {
        ++it->count;
        return true;
    }
    auto lock = std::make_unique<FileLock>(OwnerLockPath(filePath), FileLock::Release::RemoveFile);
    const FileLock::Result result = lock->tryLock(0);
    if (result == FileLock::Result::HeldElsewhere)
        return false;
    // A folder that takes no lock cannot tell: the file opens as it always did.
    if (result == FileLock::Result::Locked)
        claims().insert(key, Claim{std::shared_ptr<FileLock>(std::move(lock)), 1});
    return true;
}

void PdfCommon::ReleaseFile(const QString &filePath)
{
    QMutexLocker locker(&claimMutex());
    auto it = claims().find(FileKey(filePath));
    // Erasing the entry drops the table's reference to the FileLock, so this must wait until the
    // last open in this process is closed.
    if (it != claims().end() && --it->count <= 0)
        claims().erase(it);
}

bool PdfCommon::IsOpenElsewhere(const QString &filePath)
{
    const QString key = FileKey(filePath);
    {
        QMutexLocker locker(&claimMutex());
        // This process's own lock must not be mistaken for another's, so the table is asked before
        // the file is probed. The answer can be out of date on return; only ClaimFile() settles
        // who may open.
        if (claims().contains(key))
            return false;
    }
    return lockHeld(TempDir() + kOwnerPrefix + key);
}

PdfCommon::FileStamp PdfCommon::FileStampOf(const QString &path)
{
    const QFileInfo info(path);
    FileStamp stamp;
    // A missing file gives the default stamp, which callers can test with isNull().
    if (!info.exists())
        return stamp;
    stamp.size = info.size();
    stamp.modified = info.lastModified().toMSecsSinceEpoch();
    return stamp;
}

void PdfCommon::SetCopyStamp(const QString &filePath, const FileStamp &stamp)
{
    const QString key = FileKey(filePath);
    const MapWriteLock locker;
    const QString path = hashFilePath();
    QJsonObject map = readHashMap(path);
    // A null stamp clears the record: the member goes back to the plain path. JSON numbers are
    // doubles, exact up to 2^53, which is ample for file sizes and for milliseconds since the
    // epoch.
    const QJsonValue updated = stamp.isNull() ? QJsonValue(filePath)
                                              : QJsonValue(QJsonObject{{kPathField, filePath},
                                                                       {kSizeField, double(stamp.size)},
                                                                       {kModifiedField, double(stamp.modified)}});
    if (map.value(key) == updated)
        return;
    map.insert(key, updated);
    writeHashMap(path, map);
}

PdfCommon::FileStamp PdfCommon::CopyStamp(const QString &filePath)
{
    QJsonObject map;
    {
        QMutexLocker locker(&hashMutex());
        map = readHashMap(hashFilePath());
    }
    const QJsonValue member = map.value(FileKey(filePath));
    FileStamp stamp;
    if (!member.isObject())
        return stamp;
    const QJsonObject record = member.toObject();
    const QJsonValue size = record.value(kSizeField);
    const QJsonValue modified = record.value(kModifiedField);
    // Both numbers are checked before either is stored, so the result is a complete stamp or the
    // default one. A negative time is allowed, as it stands for a date before 1970.
    if (!size.isDouble() || !modified.isDouble() || size.toDouble() < 0)
        return stamp;
    stamp.size = qint64(size.toDouble());
    stamp.modified = qint64(modified.toDouble());
    return stamp;
}

int PdfCommon::RequestId()
{
    // The atomic increment returns the new value, so threads calling at once get different
    // numbers; the first is 1.
    static std::atomic_int counter{0};
    return ++counter;
}

QByteArray PdfCommon::DateTimeAppToPdf(const QDateTime &dateTime)
{
    QByteArray text = "D:" + dateTime.toString(QStringLiteral("yyyyMMddHHmmss")).toUtf8();
    const int offset = dateTime.offsetFromUtc();
    // An offset of zero is written as -00'00', which DateTimePdfToApp() reads back as zero.
    text += offset > 0 ? '+' : '-';
    // The sign is already written, so the parts come from the absolute value: 19800 seconds give 5
    // hours and 1800 / 60 = 30 minutes, that is +05'30'.
    const int absolute = std::abs(offset);
    text += QByteArray::number(absolute / 3600).rightJustified(2, '0');
    text += '\'' + QByteArray::number((absolute % 3600) / 60).rightJustified(2, '0') + '\'';
    return text;
}

QDateTime PdfCommon::DateTimePdfToApp(const QByteArray &text)
{
    // [D:]YYYY[MM[DD[HH[mm[SS]]]]][Z | (+|-)HH['[mm[']]]: every part after the year may be left out. Read by hand:
    // parsing through a local date-time looked the time zone up on every call.
    if (text.isEmpty()) // no date, no error
        return QDateTime();
    const char *at = text.constData();
    const char *end = at + text.size();
    if (text.startsWith("D:"))
        at += 2;
    // Reads exactly count digits. The position and the value change only on success, so a failed
    // read leaves the defaults in place.
    auto digits = [&at, end](int count, int *value) {
        if (end - at < count)
            return false;
        int result = 0;
        for (int i = 0; i < count; ++i) {
            if (at[i] < '0' || at[i] > '9')
                return false;
            result = result * 10 + (at[i] - '0');
        }
        at += count;
        *value = result;
        return true;
    };
    int year = 0;
    // Parts left out keep these values, so a lone year means 1 January at midnight.
    int field[5] = {1, 1, 0, 0, 0}; // month, day, hour, minute, second
    bool ok = digits(4, &year);
    // Stops at the first character that is not a digit, where the zone begins. A single digit left
    // over makes the two-digit read fail, and with it the whole date.
    for (int i = 0; ok && i < 5 && at < end && *at >= '0' && *at <= '9'; ++i)
        ok = digits(2, &field[i]);
    const QDate date(year, field[0], field[1]);
    const QTime time(field[2], field[3], field[4]);
    if (!ok || !date.isValid() || !time.isValid()) {
        qInfo() << "Date time format error:" << text;
        return QDateTime();
    }
    if (at == end) // no relation to UTC given: the time is read as local
        return QDateTime(date, time, Qt::LocalTime);
    const char zone = *at++;
    const int sign = zone == '-' ? -1 : 1;
    int hours = 0;
    int minutes = 0;
    if (zone != '+' && zone != '-' && zone != 'Z') {
        ok = false;
    } else if (zone != 'Z' || at != end) {
        ok = digits(2, &hours) && hours <= 23;
        if (ok && at < end && *at == '\'')
            ++at;
        if (ok && at < end) {
            ok = digits(2, &minutes) && minutes <= 59;
            if (ok && at < end && *at == '\'')
                ++at;
        }
        // Anything left after the zone makes the text invalid.
        ok = ok && at == end;
    }
    if (!ok) {
        qInfo() << "Date time format error:" << text;
        return QDateTime();
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
}

QDateTime PdfCommon::CoreStrToDateTime(const char *text, int length)
{
    // A negative length means the text ends in a null character. At least 16 characters are
    // needed: a two-character prefix, skipped without a check, and 14 digits.
    const qsizetype size = !text ? 0 : (length < 0 ? qsizetype(std::strlen(text)) : length);
    if (size < 16) {
        qWarning() << "cannot parse date time error, date len:" << length;
        return QDateTime();
    }
    // A character that is not a digit counts as 0. In the month or day this can give 00, which the
    // validity test below rejects.
    auto digits = [text](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            const char c = text[i];
            value = value * 10 + ((c >= '0' && c <= '9') ? c - '0' : 0);
        }
        return value;
    };
    const QDate date(digits(2, 4), digits(6, 2), digits(8, 2));
    const QTime time(digits(10, 2), digits(12, 2), digits(14, 2), 0);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // Whatever follows the sixteenth character, including a zone, is ignored and the time is taken
    // as local.
    return QDateTime(date, time, Qt::LocalTime);
}

QString PdfCommon::DateTimeToString(const QDateTime &dateTime)
{
    // The text carries neither zone nor milliseconds, so StringToDateTime() returns the same clock
    // time, read as local and cut to whole seconds.
    return dateTime.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

QDateTime PdfCommon::StringToDateTime(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyyMMdd_HHmmss"));
}

QDateTime PdfCommon::StdStringToDateTime(const std::string &text)
{
    return StringToDateTime(QString::fromStdString(text));
}

std::string PdfCommon::DateTimeStringToStdString(QDateTime &dateTime)
{
    return DateTimeToString(dateTime).toStdString();
}

QList<int> PdfCommon::CustomPageRange(QString &text, int pageCount, bool repeatsAllowed)
{
    // Tidies typing slips step by step, and the order counts: runs of one sign are reduced before
    // mixed pairs are resolved and the ends trimmed. "5--3,,0," becomes "5-3,,0,", then "5-3,0,",
    // then "5-3,0", and the zero step below makes it "5-3,1".
    QString range = text.simplified();
    range.replace(QRegularExpression(QStringLiteral("--+")), QStringLiteral("-"));
    range.replace(QRegularExpression(QStringLiteral(",+")), QStringLiteral(","));
    range.replace(QRegularExpression(QStringLiteral("-,")), QStringLiteral("-"));
    range.replace(QRegularExpression(QStringLiteral("^[,-]+|[,-]+$")), QString());
    range.replace(QRegularExpression(QStringLiteral(",-+|,-+")), QStringLiteral(","));
    // Page zero is read as page 1. The word boundaries protect the zeros inside numbers such as
    // 10.
    range.replace(QRegularExpression(QStringLiteral("\\b0+\\b")), QStringLiteral("1"));

    static const QRegularExpression number(QStringLiteral("\\d+"));
    for (auto it = number.globalMatch(range); it.hasNext();) {
        bool ok = false;
        const int value = it.next().captured().toInt(&ok);
        // One number beyond the last page, or too large for an int, rejects the whole input
        // instead of being clipped. As this runs before any range is expanded, no range can grow
        // past pageCount.
        if (!ok || value > pageCount) {
            text.clear();
            return {};
        }
    }

    // Reversed ranges are turned around where they stand; the rest of the text is kept as it is.
    static const QRegularExpression pair(QStringLiteral("(\\d+)-(\\d+)"));
    // Copies the text between matches unchanged and swaps only the reversed pairs: "5-3,1" becomes
    // "3-5,1".
    QString normalised;
    qsizetype last = 0;
    for (auto it = pair.globalMatch(range); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        normalised += range.mid(last, match.capturedStart() - last);
        if (match.captured(2).toInt() < match.captured(1).toInt())
            normalised += match.captured(2) + QLatin1Char('-') + match.captured(1);
        else
            normalised += match.captured();
        last = match.capturedEnd();
    }
    normalised += range.mid(last);
    // The caller's text is replaced by the tidied form. Blank and rejected input look alike to the
    // caller: empty text and an empty list.
    text = normalised;

    QList<int> pages;
    if (normalised.isEmpty())
        return pages;
    QSet<int> seen;
    // Pages keep the order typed, and without repeatsAllowed the first occurrence wins. The
    // indexes count from zero, so "3-5,1" gives 2, 3, 4, 0.
    auto add = [&pages, &seen, repeatsAllowed](int index) {
        if (!repeatsAllowed && seen.contains(index))
            return;
        seen.insert(index);
        pages.append(index);
    };
    const QStringList parts = normalised.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        // Skipping empty pieces copes with a double dash that the tidying can leave: "1-,-3" turns
        // into "1--3" and still means 1 to 3.
        const QStringList pieces = part.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        bool okFirst = false;
        bool okLast = false;
        if (pieces.size() < 2) {
            const int page = part.toInt(&okFirst);
            // A part that is not a number adds no page, yet it stays in the returned text.
            if (okFirst && page >= 1)
                add(page - 1);
            continue;
        }
        const int first = pieces.first().toInt(&okFirst);
        // Only the outer numbers of a chain count, so "1-3-5" covers pages 1 to 5.
        const int lastPage = pieces.last().toInt(&okLast);
        if (!okFirst || !okLast || first < 1)
            continue;
        for (int page = first; page <= lastPage; ++page)
            add(page - 1);
    }
    return pages;
}
