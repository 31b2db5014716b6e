/*
 * Mirrors a tree of settings to a JSON file. init() loads the tree; SetConfig() and deleteConfig()
 * change it and then either mark an open batch dirty or call writeFile(), which holds the write
 * until the first paint or passes the tree to SetConfigToFile(). Configurations with a held write
 * stand in a list shared by all instances; the paint callback, the end of holding or the
 * destructor makes that write.
 */
#include "config/abstractconfig.h"

#include "app/afterfirstpaint.h"
#include "app/storedfile.h"
#include "app/toolutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtDebug>

#include <utility>

namespace {
bool g_interruptWrites = false;
bool g_holdWrites = false;

// The configurations with a held write.
QList<QPointer<AbstractConfig>> &heldConfigs()
{
    static QList<QPointer<AbstractConfig>> configs;
    return configs;
}
} // namespace

AbstractConfig::AbstractConfig(QObject *parent) : QObject(parent) {}

AbstractConfig::~AbstractConfig()
{
    // Must run here, while the path and the tree still exist; a held change would otherwise be
    // lost.
    writeHeld();
}

void AbstractConfig::setHoldWritesUntilFirstPaint(bool hold)
{
    g_holdWrites = hold;
    if (hold)
        return;
    // The shared list is emptied before the loop, since each writeHeld() removes its own entry
    // from it.
    const QList<QPointer<AbstractConfig>> held = std::exchange(heldConfigs(), {});
    for (const QPointer<AbstractConfig> &config : held)
        if (config)
            config->writeHeld();
}

bool AbstractConfig::writeFile()
{
    if (g_holdWrites && !AfterFirstPaint::isDone()) {
        // However many changes come before the paint, they add one list entry and one callback.
        // True then means accepted, not yet on disk.
        if (!m_held) {
            m_held = true;
            heldConfigs().append(this);
            AfterFirstPaint::run(this, [this] { writeHeld(); });
        }
        return true;
    }
    // This write carries the whole tree and so covers the held one; the pending callback finds
    // m_held false and does nothing.
    if (m_held) {
        m_held = false;
        heldConfigs().removeAll(this);
    }
    return SetConfigToFile(m_filePath, m_config);
}

bool AbstractConfig::writeHeld()
{
    if (!m_held)
        return true;
    m_held = false;
    heldConfigs().removeAll(this);
    // A tree emptied meanwhile leaves the file as it was, as the write of an emptying change would.
    return m_config.isEmpty() || SetConfigToFile(m_filePath, m_config);
}

QString AbstractConfig::configDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/config/");
}

void AbstractConfig::setInterruptWritesForTest(bool interrupt)
{
    g_interruptWrites = interrupt;
}

QVariant AbstractConfig::GetConfig(const QList<QString> &keys)
{
    if (keys.isEmpty())
        return QVariant();
    const QMap<QString, QVariant> *level = &m_config;
    QMap<QString, QVariant> nested;
    for (int i = 0; i < keys.size(); ++i) {
        // Copied out before nested is overwritten, because level may point to nested. For
        // {"General", "Recent"} the first pass fetches the map General and the second returns its
        // value Recent.
        const QVariant value = level->value(keys.at(i));
        if (i == keys.size() - 1)
            return value;
        if (value.metaType().id() != QMetaType::QVariantMap)
            return QVariant();
        nested = value.toMap();
        level = &nested;
    }
    return QVariant();
}

bool AbstractConfig::SetConfig(const QList<QString> &keys, const QVariant &value)
{
    if (keys.isEmpty())
        return false;
    if (!ConfigModifyRecursion(m_config, keys, value) || m_config.isEmpty())
        return false;
    // Inside a batch, true only says that the tree changed; endBatch() makes the write.
    if (m_batchDepth > 0) {
        m_batchDirty = true;
        return true;
    }
    return writeFile();
}

bool AbstractConfig::deleteConfig(const QList<QString> &keys)
{
    if (keys.isEmpty())
        return false;
    if (!ConfigDeleteRecursion(m_config, keys) || m_config.isEmpty())
        return false;
    if (m_batchDepth > 0) {
        m_batchDirty = true;
        return true;
    }
    return writeFile();
}

void AbstractConfig::endBatch()
{
    // The outermost batch alone writes: with two nested, the depth goes from 2 to 1 and returns,
    // then from 1 to 0 and writes once for all changes.
    if (--m_batchDepth > 0 || !m_batchDirty)
        return;
    m_batchDirty = false;
    // A batch that emptied the tree leaves the file as it was, as a lone delete would.
    if (!m_config.isEmpty())
        m_batchWriteFailed = !writeFile();
}

bool AbstractConfig::ConfigModifyRecursion(QMap<QString, QVariant> &level, const QList<QString> &keys,
                                           const QVariant &value)
{
    if (keys.isEmpty())
        return false;
    if (keys.size() == 1) {
        level.insert(keys.first(), value);
        return true;
    }
    // toMap() gives a copy, so each level has to put its changed child back on the way out. A
    // plain value found where a level is needed gives way to a map.
    const QVariant current = level.value(keys.first());
    QMap<QString, QVariant> child =
        current.metaType().id() == QMetaType::QVariantMap ? current.toMap() : QMap<QString, QVariant>();
    if (!ConfigModifyRecursion(child, keys.mid(1), value))
        return false;
    level.insert(keys.first(), child);
    return true;
}

bool AbstractConfig::ConfigDeleteRecursion(QMap<QString, QVariant> &level, const QList<QString> &keys)
{
    if (keys.isEmpty())
        return false;
    if (keys.size() == 1) {
        level.remove(keys.first());
        return true;
    }
    const QVariant current = level.value(keys.first());
    QMap<QString, QVariant> child =
        current.metaType().id() == QMetaType::QVariantMap ? current.toMap() : QMap<QString, QVariant>();
    if (!ConfigDeleteRecursion(child, keys.mid(1)))
        return false;
    level.insert(keys.first(), child);
    return true;
}

bool AbstractConfig::SetConfigToFile(const QString &path, const QMap<QString, QVariant> &tree)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        ToolUtil::mkPrivatePath(folder);

    QString why;
    if (!StoredFile::replaceable(info.absoluteFilePath(), &why)) {
        qWarning() << "cannot save to config:" << path << why;
        return false;
    }
    // JSON objects keep their keys sorted, so equal trees give equal bytes, which the comparison
    // below relies on.
    const QByteArray json = QJsonDocument::fromVariant(tree).toJson(QJsonDocument::Indented);
    // A file that holds this content already is left alone: a rewrite changes nothing and costs a flush to disk
    // (several of them at each start).
    if (QFile current(info.absoluteFilePath());
        current.open(QIODevice::ReadOnly) && current.size() == json.size() && current.readAll() == json)
        return true;
    QSaveFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qWarning() << "cannot save to config:" << path << file.errorString();
        return false;
    }
    const qint64 written = file.write(json);
    if (g_interruptWrites) {
        // After cancelWriting(), commit() discards the temporary file and the old file stays.
        file.cancelWriting();
        file.commit();
        qWarning() << "cannot save to config:" << path << "write interrupted";
        return false;
    }
    // A short write is not committed; QSaveFile then drops its temporary file when it goes out of
    // scope, and the old file stays whole.
    if (written != json.size() || !ToolUtil::commitSaveFile(file)) {
        qWarning() << "cannot save to config:" << path << file.errorString();
        return false;
    }
    return true;
}

void AbstractConfig::init()
{
    QJsonObject object;
    QString why;
    const StoredFile::ReadResult read =
        StoredFile::readObject(m_filePath, &object, QStringLiteral("config does not parse"), &why);
    // Nothing was read, so the tree keeps what it held before.
    if (read == StoredFile::ReadResult::Missing || read == StoredFile::ReadResult::Unreadable) {
        qWarning() << "cannot open config:" << m_filePath << why;
        return;
    }
    m_config = object.toVariantMap();
}
