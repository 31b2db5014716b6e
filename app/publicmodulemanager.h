#pragma once

#include <QList>
#include <QObject>
#include <QString>

// Process-wide registry of the program's own plug-ins ("LogPlugin", "EGaPlugin"), loaded from the plug-in folder
// beside the executable. GUI thread only: addPlugin runs once at start-up, before any getPlugin.
class PublicModuleManager
{
public:
    // Loads the plug-in files "lib<Name>Plugin.so" directly in folder (sub-folders are not entered). With a non-empty
    // fileNames only those files are loaded. A file whose plug-in is unknown or declares another interface id than the
    // one the program expects of that name is refused and registered as null.
    static void addPlugin(const QString &folder, const QList<QString> &fileNames);

    // Root object of a loaded plug-in, by name ("EGaPlugin", or its interface name "EGaInterface"); null when it was
    // not loaded or has since been deleted by its user. The object belongs to the plug-in system.
    static QObject *getPlugin(const QString &name);

    // Registry name of a plug-in file: "libEGaPlugin.so" gives "EGaPlugin".
    static QString pluginName(const QString &fileName);

    // Interface id the program expects of a plug-in name; empty for names it does not know.
    static QString expectedIid(const QString &pluginName);
};
