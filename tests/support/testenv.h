#pragma once

#include <QString>

namespace testenv {

// Folder of the built program (bin/ with res/, lang/ beside the executable).
QString appBinDir();

} // namespace testenv

namespace testenv {

// Test-mode paths with a fresh application-data folder, the engine and the Framework (its engine lock).
bool startEngine();

// Stops the task thread and the engine; false when the task thread does not end in time.
bool stopEngine();

} // namespace testenv
