#pragma once

#include <QString>

// Opens the folder that holds path in the desktop's file manager. When that folder is gone, or no file manager
// could be started for it, an error box says which folder could not be opened (only logged for an open the user did
// not ask for, as after a conversion); false then. GUI thread.
bool openContainingFolder(const QString &path, bool askedFor = true);
