/*
 * Loads the plug-ins of a folder and hands out their root objects by name. addPlugin filters the
 * files by name, derives the plug-in name, and creates the object only if the interface id in the
 * file's metadata matches the one expected for that name. The results go into one process-wide
 * table without a lock, which getPlugin reads, so addPlugin has to run first.
 */
#include "app/publicmodulemanager.h"

#include <plugins/egainterface.h>
#include <plugins/loginterface.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QPluginLoader>
#include <QPointer>

namespace {

const QString kPluginSuffix = QStringLiteral("Plugin.so");

// A QPointer, because a user may delete the root object it was handed (the analytics front does at shut-down).
QHash<QString, QPointer<QObject>> &pluginObjectTbl()
{
    static QHash<QString, QPointer<QObject>> table;
    return table;
}

} // namespace

// "/x/libLogPlugin.so" gives "LogPlugin"; a missing prefix or ending is simply not cut.
QString PublicModuleManager::pluginName(const QString &fileName)
{
    QString name = QFileInfo(fileName).fileName();
    if (name.endsWith(QStringLiteral(".so")))
        name.chop(3);
    if (name.startsWith(QStringLiteral("lib")))
        name.remove(0, 3);
    return name;
}

// Works as the list of accepted plug-ins: addPlugin refuses a name that gets an empty id, so a new
// plug-in needs an entry here.
QString PublicModuleManager::expectedIid(const QString &pluginName)
{
    if (pluginName == QStringLiteral("LogPlugin"))
        return QStringLiteral(LogInterface_iid);
    if (pluginName == QStringLiteral("EGaPlugin"))
        return QStringLiteral(EGaInterface_iid);
    return QString();
}

void PublicModuleManager::addPlugin(const QString &folder, const QList<QString> &fileNames)
{
    // Sorting makes the load order independent of the file system.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString fileName = entry.fileName();
        if (!fileName.endsWith(kPluginSuffix) || !fileName.startsWith(QStringLiteral("lib")))
            continue;
        // An empty list admits every file; otherwise it must hold full file names such as
        // "libLogPlugin.so".
        if (!fileNames.isEmpty() && !fileNames.contains(fileName))
            continue;
        const QString name = pluginName(fileName);
        const QString iid = expectedIid(name);
        if (iid.isEmpty()) {
            qWarning() << "plugin refused, unknown name:" << entry.absoluteFilePath();
            continue;
        }

        // The interface id comes from the file's metadata, so a wrong plug-in is refused before any of its code runs.
        QPluginLoader loader(entry.absoluteFilePath());
        // An unreadable file yields an empty id and is refused as a mismatch.
        const QString declared = loader.metaData().value(QStringLiteral("IID")).toString();
        QObject *object = nullptr;
        if (declared != iid) {
            qWarning() << "plugin refused, interface id" << declared << "is not" << iid << ":"
                       << entry.absoluteFilePath() << loader.errorString();
        } else {
            // The library stays loaded when loader goes out of scope, so the object outlives this
            // loop.
            object = loader.instance();
            if (object)
                qInfo() << "plugin loaded:" << name << entry.absoluteFilePath();
            else
                qWarning() << "plugin cannot load:" << entry.absoluteFilePath() << loader.errorString();
        }
        // Refused and failed plug-ins are entered with a null object, replacing an earlier entry
        // of that name.
        pluginObjectTbl().insert(name, object);
    }

    qDebug() << "pluginObjectTbl------------------------------------";
    for (auto it = pluginObjectTbl().cbegin(); it != pluginObjectTbl().cend(); ++it)
        qDebug() << it.key() << it.value().data();
    qDebug() << "---------------------------------------------------";
}

QObject *PublicModuleManager::getPlugin(const QString &name)
{
    QString key = name;
    // Lets callers ask by interface: "LogInterface" finds "LogPlugin".
    if (key.endsWith(QStringLiteral("Interface")))
        key.replace(QStringLiteral("Interface"), QStringLiteral("Plugin"));
    const auto it = pluginObjectTbl().constFind(key);
    // May still be null, for a refused plug-in or an object deleted since, so callers must check.
    if (key.endsWith(QStringLiteral("Plugin")) && it != pluginObjectTbl().cend())
        return it.value().data();
    qDebug() << "getPlugin----------------------------------------" << name
             << (it != pluginObjectTbl().cend() ? "true" : "false")
             << (it != pluginObjectTbl().cend() ? it.value().data() : nullptr);
    return nullptr;
}
