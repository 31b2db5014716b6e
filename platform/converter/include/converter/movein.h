#pragma once

#include <QString>

namespace converter {

// Moves a finished file from the private folder to its place: copied next to the target under a hidden name, then
// renamed over it, so the target is either the old file or the whole new one; a replaced target's mode, owner and
// group stay (VYX_KeepFileAttributes). On failure *error, when given, says why (the system's reason: the disk is
// full, the folder is gone).
bool moveIn(const QString &from, const QString &to, QString *error = nullptr);

} // namespace converter
