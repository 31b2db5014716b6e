#pragma once

#include <QString>

namespace vyxupdate {

// Results of install().
enum InstallResult {
    InstallStarted = 0, // the relaunch tool runs and takes over once the program quits
    RelaunchNotStarted = -1,
    NoProgramInPackage = -4, // the package lacks the program or "Upgrader/relaunch"
    FolderNotWritable = -5,  // the program folder or its parent is not the user's to change
    UnpackNotRun = -100,     // tar could not be run
    UnpackFailed = -101,     // tar failed
};

// Installs a verified package (a gzip tar of the program folder) for this user, without raised rights: unpacks it
// beside programDir with `tar --no-same-owner`, checks it holds programName and "Upgrader/relaunch", and starts
// that tool detached; the tool waits for process pid to end, swaps the folders by two renames (undone when the
// second fails), starts the new program and removes the old folder. Blocks while tar runs: call it on a worker
// thread. Nothing is left behind when it fails.
// Staging folders that earlier tries left beside programDir are removed first, so there is never more than one.
int install(const QString &package, const QString &programDir, const QString &programName, qint64 pid);

// Withdraws a started install whose program keeps running (the user kept a document open): removes the unpacked
// version beside programDir; the waiting relaunch tool then finds nothing to swap in and leaves the program as it is.
void withdrawInstall(const QString &programDir);

} // namespace vyxupdate
