/*
 * Finds the built program's folder for the tests and brackets an engine run, so startEngine comes
 * first and stopEngine after it.
 */
#include "support/testenv.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "app/taskmanager.h"

#include <pdfengine/vyxengine.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace testenv {

QString appBinDir()
{
    const QString dir = qEnvironmentVariable("APP_BIN_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

} // namespace testenv

namespace testenv {

bool startEngine()
{
    QStandardPaths::setTestModeEnabled(true);
    // Test mode is switched on first; without it, this would wipe the user's real application
    // data.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    if (!VYX_Init())
        return false;
    Singleton<Framework>::instance();
    return true;
}

bool stopEngine()
{
    const bool stopped = Singleton<TaskManager>::instance()->quit(2000);
    Singleton<TaskManager>::destroy();
    VYX_UnInit();
    return stopped;
}

} // namespace testenv
