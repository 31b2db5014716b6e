#include "toolrun.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

void killGroup(QProcess &process, qint64 pid)
{
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process.waitForFinished(5000);
}

} // namespace

ToolRun::Outcome ToolRun::run(const QString &program, const QStringList &arguments, const QString &workingFolder,
                              int timeoutSeconds, const std::function<bool()> &poll, int *exitCode)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return Outcome::Missing;
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    // A group of its own, so that a kill reaches every process it started; it stays in the caller's session, so
    // that the worker's parent can kill it together with the worker.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    if (!process.waitForStarted(10000)) {
        killGroup(process, process.processId());
        return Outcome::FailedToStart;
    }
    // Kept: QProcess forgets the id once the process has ended.
    const qint64 pid = process.processId();
    QElapsedTimer clock;
    clock.start();
    const qint64 limit = qint64(qMax(1, timeoutSeconds)) * 1000;
    for (;;) {
        if (process.waitForFinished(100))
            break;
        if (process.state() == QProcess::NotRunning)
            break;
        if (poll && !poll()) {
            killGroup(process, pid);
            return Outcome::Cancelled;
        }
        if (clock.elapsed() >= limit) {
            killGroup(process, pid);
            return Outcome::TimedOut;
        }
    }
    // The program is gone; children it left in its group are not wanted either.
    ::kill(-pid_t(pid), SIGKILL);
    if (process.exitStatus() != QProcess::NormalExit) {
        *exitCode = -1;
        return Outcome::Finished;
    }
    *exitCode = process.exitCode();
    return Outcome::Finished;
}
