#include "support/testenv.h"

#include <QCoreApplication>

namespace testenv {

QString appBinDir()
{
    const QString dir = qEnvironmentVariable("APP_BIN_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

} // namespace testenv
