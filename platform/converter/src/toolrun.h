#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Runs a helper program to its end on the calling thread (no event loop needed): in its own process group, with a
// time limit, asking poll() a few times a second whether to go on. A stopped program is killed with its whole group
// (LibreOffice starts children of its own), and the call returns only when it has gone.
namespace ToolRun {

enum class Outcome
{
    Finished, // exit code in *exitCode
    Missing,  // the program was not found on the PATH
    FailedToStart,
    Cancelled,
    TimedOut,
};

Outcome run(const QString &program, const QStringList &arguments, const QString &workingFolder, int timeoutSeconds,
            const std::function<bool()> &poll, int *exitCode);

} // namespace ToolRun
