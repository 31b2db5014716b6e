#pragma once

#include <QString>

// Opens the folder that holds path in the desktop's file manager. When that folder is gone, or no file manager
// could be started for it, an error box says which folder could not be opened; false then. GUI thread.
bool openContainingFolder(const QString &path);
