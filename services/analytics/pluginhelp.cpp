/*
 * Looks the object up under a fixed name; the checked cast gives null on a mismatch.
 */
#include "services/analytics/pluginhelp.h"

#include "app/publicmodulemanager.h"
#include "services/analytics/egainterface.h"

EGaInterface *PluginHelp::getEGaInterface() const
{
    return qobject_cast<EGaInterface *>(PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin")));
}
