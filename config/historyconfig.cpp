/*
 * Remembers for each PDF path when it was opened and how it was last viewed. An opened file enters
 * through create(), which may evict an entry and then calls save(); save() writes the groups of
 * keys chosen by the record's changeMask, reads the entry back through upDataConfig() and signals
 * the result. Records are detached copies of an entry, so changing one alters nothing on disk
 * until it is saved. Reading depends on missing keys turning into 0, empty text or an invalid time
 * instead of failing.
 */
#include "config/historyconfig.h"
#include "app/pdfcommon.h"

#include <QCryptographicHash>
#include <QStandardPaths>
#include <QtDebug>

#include <cmath>

namespace {

// Keys of the saved file, spelled exactly as stored. Entries sit under the first one, with the
// file path itself as the next level and the remaining keys below it.
const QString kHistory = QStringLiteral("History");
const QString kCreateDt = QStringLiteral("CreateDt");
const QString kModifDt = QStringLiteral("ModifDt");
const QString kPassword = QStringLiteral("Password");
const QString kOpenDt = QStringLiteral("OpenDt");
const QString kImagePath = QStringLiteral("ImagePath");
const QString kPageIndex = QStringLiteral("PageIndex");
const QString kScale = QStringLiteral("Scale");
const QString kFitViewType = QStringLiteral("FitViewType");
const QString kViewType = QStringLiteral("ViewType");
const QString kViewRect = QStringLiteral("ViewRect");
const QString kFileFlags = QStringLiteral("fileFlags");
const QString kNaviView = QStringLiteral("NaviView");

QString appDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Nearest whole number, halves away from zero.
int roundAway(double v)
{
    return int(std::round(v));
}

// The view rectangle in whole numbers; width and height absorb half of what rounding moved the corner.
QRect wholeRect(const QRectF &r)
{
    const int x = roundAway(r.x());
    const int y = roundAway(r.y());
    // With x = 10.4 and width = 100.4 the corner becomes 10 and the width rounds 100.4 + 0.2 to
    // 101, where rounding the width alone would give 100.
    const int w = roundAway(r.width() + (r.x() - x) / 2);
    const int h = roundAway(r.height() + (r.y() - y) / 2);
    return QRect(x, y, w, h);
}

} // namespace

HistoryConfig::HistoryConfig(QObject *parent) : AbstractConfig(parent)
{
    // Lets the shared record travel through queued signals and QVariant.
    qRegisterMetaType<QSharedPointer<PdfHistoryConfig>>();
    m_filePath = configDir() + QStringLiteral("historyFiles.json");
}

void HistoryConfig::init()
{
    // Unlike the settings files, the history has no factory values to write.
    AbstractConfig::init();
}

QVariant HistoryConfig::entryValue(const QString &path, const QString &key)
{
    return GetConfig({kHistory, path, key});
}

// Fills the fields shared by getConfig() and upDataConfig(). The document dates are left to the
// caller, and so are the path and the mask. For a path without an entry the numbers become 0, the
// texts null, the rectangle empty and the open time invalid.
void HistoryConfig::readCommon(const QSharedPointer<PdfHistoryConfig> &record, const QString &path)
{
    record->docInfo->lockState = entryValue(path, kPassword).toString();
    record->imagePath = entryValue(path, kImagePath).toString();
    record->pageIndex = entryValue(path, kPageIndex).toInt();
    record->scale = entryValue(path, kScale).toDouble();
    record->fitViewType = entryValue(path, kFitViewType).toInt();
    record->viewType = entryValue(path, kViewType).toInt();
    const QRect rect = toRect(entryValue(path, kViewRect).toString());
    record->viewRect = QRectF(rect.x(), rect.y(), rect.width(), rect.height());
    record->openTime = entryValue(path, kOpenDt).toDateTime();
    record->fileFlags = entryValue(path, kFileFlags).toInt();
    record->naviView = entryValue(path, kNaviView).toInt();
}

QSharedPointer<PdfHistoryConfig> HistoryConfig::getConfig(const QString &path)
{
    // The result is never null, even for an unknown path; use isExist() to tell an absent entry
    // from one full of zeros.
    auto record = QSharedPointer<PdfHistoryConfig>::create();
    record->docInfo->filePath = path;
    readCommon(record, path);
    record->changeMask = PdfHistoryConfig::ReadMark;
    return record;
}

// Writes nothing, despite its name: it reads the stored entry and announces it. The mask is passed
// through so that listeners can tell which groups changed.
QSharedPointer<PdfHistoryConfig> HistoryConfig::upDataConfig(const QString &path, int mask)
{
    auto record = QSharedPointer<PdfHistoryConfig>::create();
    record->docInfo->filePath = path;
    record->docInfo->infoMap.insert(PdfDocInfo::CreationDate, entryValue(path, kCreateDt).toString());
    record->docInfo->infoMap.insert(PdfDocInfo::ModificationDate, entryValue(path, kModifDt).toString());
    readCommon(record, path);
    record->changeMask = mask;
    Q_EMIT ToUpdateOpenHis(record);
    return record;
}

QList<QSharedPointer<PdfHistoryConfig>> HistoryConfig::getConfigList()
{
    QList<QSharedPointer<PdfHistoryConfig>> records;
    const QMap<QString, QVariant> entries = GetConfig({kHistory}).toMap();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        records.append(getConfig(it.key()));
    return records;
}

bool HistoryConfig::isExist(const QString &path)
{
    const QVariant value = GetConfig({kHistory, path});
    // An entry stored as a JSON null counts as absent, the same test create() applies before it
    // makes room.
    const bool exists = value.isValid() && !value.isNull();
    qInfo() << "Config is exist:" << (exists ? "true" : "false") << path;
    return exists;
}

void HistoryConfig::create(QSharedPointer<PdfHistoryConfig> record)
{
    if (!record)
        return;
    const QString path = record->docInfo->filePath;
    // Working copies and OCR output are never recorded.
    if (PdfCommon::IsInOcrTempDir(path) || PdfCommon::IsInTempDir(path))
        return;
    const QVariant current = GetConfig({kHistory, path});
    // Only a new path makes the history grow, so reopening a known file evicts nothing.
    if (!current.isValid() || current.isNull())
        checkEarliestConfig();
    // The signal goes out before the entry is written. A directly connected listener that looks
    // the path up still finds the old entry or none, and should use the record it receives.
    Q_EMIT ToAddItem(record);
    save(record);
}

void HistoryConfig::save(QSharedPointer<PdfHistoryConfig> record)
{
    if (!record)
        return;
    const QString path = record->docInfo->filePath;
    const int mask = record->changeMask;
    auto set = [this, &path](const QString &key, const QVariant &value) { SetConfig({kHistory, path, key}, value); };
    {
        // One rewrite of the file for the whole record, finished before anyone hears of the update.
        WriteBatch batch(this);
        if (!path.isEmpty()) {
            // Each mask bit guards one group of keys; a group whose bit is clear keeps its stored
            // values. The open time below is outside the mask and is written on every save, with
            // the current time standing in for a null one.
            if (mask & PdfHistoryConfig::DocInfoChanged) {
                set(kCreateDt, record->docInfo->infoMap.value(PdfDocInfo::CreationDate));
                set(kModifDt, record->docInfo->infoMap.value(PdfDocInfo::ModificationDate));
                set(kPassword, record->docInfo->lockState);
            }
            set(kOpenDt, record->openTime.isNull() ? QDateTime::currentDateTime() : record->openTime);
            // Only a null image path is replaced by the name derived from the file path; an empty
            // but non-null text is stored as it is.
            if (mask & PdfHistoryConfig::ImageChanged)
                set(kImagePath, record->imagePath.isNull() ? imageName(path) : record->imagePath);
            if (mask & PdfHistoryConfig::ViewChanged) {
                set(kPageIndex, record->pageIndex);
                set(kScale, record->scale);
                set(kFitViewType, record->fitViewType);
                set(kViewType, record->viewType);
                set(kViewRect, formatRect(wholeRect(record->viewRect)));
            }
            if (mask & PdfHistoryConfig::FlagsChanged)
                set(kFileFlags, record->fileFlags);
            if (mask & PdfHistoryConfig::NavigationChanged)
                set(kNaviView, record->naviView);
        }
        // The flags decide this regardless of the mask. It comes after the writes, so the keys
        // just set disappear together with the entry.
        if (record->fileFlags == 0)
            deleteConfig({kHistory, path});
    }
    // Reads back what is stored instead of passing on the caller's record, so fields the mask left
    // out show their stored values to listeners. After a removal they show the defaults.
    upDataConfig(path, mask);
}

void HistoryConfig::rename(QSharedPointer<PdfHistoryConfig> newRecord, QSharedPointer<PdfHistoryConfig> oldRecord)
{
    if (!newRecord || !oldRecord)
        return;
    const QString oldPath = oldRecord->docInfo->filePath;
    PdfDocInfo &to = *newRecord->docInfo;
    const PdfDocInfo &from = *oldRecord->docInfo;
    to.lockState = from.lockState;
    to.pageCount = from.pageCount;
    // A record read with getConfig carries no dates; take them from the stored entry so they survive the move.
    for (const int key : {int(PdfDocInfo::CreationDate), int(PdfDocInfo::ModificationDate)}) {
        if (from.infoMap.contains(key))
            to.infoMap.insert(key, from.infoMap.value(key));
        else
            to.infoMap.insert(key, entryValue(oldPath, key == PdfDocInfo::CreationDate ? kCreateDt : kModifDt));
    }
    // The open time is carried over with the view, so a renamed file keeps its place in the
    // eviction order.
    newRecord->imagePath = oldRecord->imagePath;
    newRecord->pageIndex = oldRecord->pageIndex;
    newRecord->scale = oldRecord->scale;
    newRecord->viewType = oldRecord->viewType;
    newRecord->fitViewType = oldRecord->fitViewType;
    newRecord->viewRect = oldRecord->viewRect;
    newRecord->naviView = oldRecord->naviView;
    newRecord->openTime = oldRecord->openTime;
    newRecord->fileFlags = oldRecord->fileFlags;
    // Sets every bit of the low byte except 0x20, the mark getConfig() puts on records it has
    // read, so that save() writes the copied groups.
    newRecord->changeMask = 0xDF;
    // The old entry goes after its dates were read above and before the new one is written. With
    // the order reversed, a rename to the same path would delete the entry just saved.
    deleteConfig({kHistory, oldPath});
    save(newRecord);
}

void HistoryConfig::deleteHistoryConfig(QSharedPointer<PdfHistoryConfig> record)
{
    if (!record)
        return;
    // The entry is gone before the signal, while the record still carries its path and values for
    // the listeners.
    deleteConfig({kHistory, record->docInfo->filePath});
    Q_EMIT ToDeleteData(record);
}

void HistoryConfig::checkEarliestConfig()
{
    const QList<QSharedPointer<PdfHistoryConfig>> records = getConfigList();
    // With exactly 200 entries one is removed, leaving 199, and create() then brings the count
    // back to 200. One call removes a single entry, however many there are.
    if (records.size() < MaxEntries)
        return;
    QSharedPointer<PdfHistoryConfig> candidate = records.first();
    for (const auto &record : records) {
        const QDateTime &time = record->openTime;
        const QDateTime &best = candidate->openTime;
        // An entry without a readable open time counts as the oldest.
        if (!best.isValid())
            break;
        // The comparison is strict, so among equal open times the first in path order is chosen.
        if (!time.isValid() || time < best)
            candidate = record;
    }
    deleteHistoryConfig(candidate);
}

QString HistoryConfig::getImagePath(const QString &name)
{
    return appDataDir() + QStringLiteral("/cover/") + name + QStringLiteral(".jpg");
}

QString HistoryConfig::imageName(const QString &path)
{
    // The same path yields the same name each time, and the hex digest keeps separators and
    // special characters of the path out of the file name.
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

QString HistoryConfig::formatRect(const QRect &rect)
{
    // toRect() reads this form back. It accepts whole numbers only, which is why save() rounds the
    // view with wholeRect() first.
    return QStringLiteral("[%1,%2,%3,%4]").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QRect HistoryConfig::toRect(const QString &text)
{
    QString rest = text;
    rest.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    if (!rest.contains(QLatin1Char(',')))
        return QRect();
    const QStringList parts = rest.split(QLatin1Char(','));
    // Fewer than four parts describe no rectangle.
    if (parts.size() < 4)
        return QRect();
    // The first four parts count; one that is not a number counts as 0.
    int values[4] = {0, 0, 0, 0};
    // "[10,20,300,400]" gives x 10, y 20, width 300 and height 400. In "[10.5,20,300,400]" the
    // first part is not a whole number, so x becomes 0 and the rest is kept.
    for (int i = 0; i < 4; ++i)
        values[i] = parts.at(i).trimmed().toInt();
    return QRect(values[0], values[1], values[2], values[3]);
}

QMap<QDateTime, QString> HistoryConfig::getRecentFile()
{
    // The map sorts by open time in ascending order, so the most recently opened file is at the
    // end.
    QMap<QDateTime, QString> recent;
    const QMap<QString, QVariant> entries = GetConfig({kHistory}).toMap();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        recent.insert(entryValue(it.key(), kOpenDt).toDateTime(), it.key());
    return recent;
}
