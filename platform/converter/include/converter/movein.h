#pragma once

#include <QString>

namespace converter {

// Moves a finished file from the private folder to its place: copied next to the target under a hidden name, then
// renamed over it, so the target is either the old file or the whole new one.
bool moveIn(const QString &from, const QString &to);

} // namespace converter
