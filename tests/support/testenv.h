#pragma once

#include <QString>

namespace testenv {

// Folder of the built program (bin/ with res/, lang/ beside the executable).
QString appBinDir();

} // namespace testenv
