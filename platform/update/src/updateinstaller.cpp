/*
 * Unpacks an update package into a hidden folder beside the program folder and leaves the swap to
 * a relaunch tool that comes inside the package. install() checks the folders, runs tar, checks
 * what came out and starts the tool detached; a failure after the staging folder is made removes
 * it again. withdrawInstall() removes the staging folders by the same name prefix, which takes the
 * new program away from a tool that has not yet swapped it in.
 */
#include "update/updateinstaller.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

namespace vyxupdate {

namespace {

constexpr int kUnpackTimeoutMs = 10 * 60 * 1000;

bool writableFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isDir() && info.isWritable();
}

// A program folder named "app" gives ".app.update-". The leading dot makes the folder hidden, so
// removeStaging() has to ask for hidden entries to find it.
QString stagingPrefix(const QFileInfo &program)
{
    return QStringLiteral(".") + program.fileName() + QStringLiteral(".update-");
}

void removeStaging(const QFileInfo &program)
{
    const QDir parent(program.absolutePath());
    const QStringList staged = parent.entryList({stagingPrefix(program) + QLatin1Char('*')},
                                                QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : staged)
        QDir(parent.filePath(name)).removeRecursively();
}

} // namespace

void withdrawInstall(const QString &programDir)
{
    removeStaging(QFileInfo(programDir));
}

int install(const QString &package, const QString &programDir, const QString &programName, qint64 pid)
{
    const QFileInfo program(programDir);
    const QString parent = program.absolutePath();
    // Renaming the program folder changes its parent's entries, so the parent must be writable
    // too.
    if (!writableFolder(programDir) || !writableFolder(parent))
        return FolderNotWritable;

    // A staging folder beside the program folder, on the same file system, so the swap is two renames. One left by
    // an earlier try goes first; its relaunch tool, if still waiting, then finds nothing to swap in.
    removeStaging(program);
    const QString staging =
        parent + QLatin1Char('/') + stagingPrefix(program) + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkpath(staging))
        return FolderNotWritable;
    auto cleanUp = [&staging](int code) {
        QDir(staging).removeRecursively();
        return code;
    };

    QProcess tar;
    tar.start(QStringLiteral("tar"),
              {QStringLiteral("--no-same-owner"), QStringLiteral("-xzf"), package, QStringLiteral("-C"), staging});
    if (!tar.waitForStarted())
        return cleanUp(UnpackNotRun);
    // On a timeout tar is killed and waited for first, so that it no longer writes into the folder
    // being removed.
    if (!tar.waitForFinished(kUnpackTimeoutMs)) {
        tar.kill();
        tar.waitForFinished();
        return cleanUp(UnpackNotRun);
    }
    if (tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
        return cleanUp(UnpackFailed);

    // The package holds one folder: the new program folder.
    const QStringList top = QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // value(0) is an empty string when nothing was unpacked, so these paths can be built before
    // the entry count is checked.
    const QString newDir = staging + QLatin1Char('/') + top.value(0);
    const QString tool = newDir + QStringLiteral("/Upgrader/relaunch");
    const QFileInfo newProgram(newDir + QLatin1Char('/') + programName);
    const QFileInfo toolInfo(tool);
    // isDir() follows links, so a link to a folder has to be ruled out separately.
    if (top.size() != 1 || !QFileInfo(newDir).isDir() || QFileInfo(newDir).isSymLink() || !newProgram.isFile() ||
        !newProgram.isExecutable() || !toolInfo.isFile() || !toolInfo.isExecutable())
        return cleanUp(NoProgramInPackage);

    // newDir lies inside the staging folder, so that folder must outlive a successful return.
    if (!QProcess::startDetached(tool, {QString::number(pid), program.absoluteFilePath(), newDir, programName}))
        return cleanUp(RelaunchNotStarted);
    return InstallStarted;
}

} // namespace vyxupdate
