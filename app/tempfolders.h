#pragma once

#include <QString>

// Folders that QTemporaryDir makes under the application's name ("<tmp>/<name>-XXXXXX", by the program and the
// conversion library it runs) stay behind when the program dies. At start the program marks itself as a running
// instance and removes those a dead run left, never one that a running instance may be using.
namespace TempFolders {

// Marks this process as a running instance: a lock file of its own in lockFolder (the user's runtime folder) and one
// in tempRoot (the temporary folder its folders are made in), held until the process ends. False when either
// cannot be made. GUI thread, once.
bool markRunning(const QString &lockFolder, const QString &tempRoot);

// Removes the folders "<name>-XXXXXX" in tempRoot that belong to this user, unless another instance holds its lock
// in lockFolder or this user's lock in tempRoot (locks of instances that died are cleared on the way). Symbolic
// links are never followed nor removed. Returns how many folders were removed, -1 when another instance runs.
int removeStale(const QString &tempRoot, const QString &name, const QString &lockFolder);

} // namespace TempFolders
