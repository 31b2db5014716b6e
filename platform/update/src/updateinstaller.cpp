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

} // namespace

int install(const QString &package, const QString &programDir, const QString &programName, qint64 pid)
{
    const QFileInfo program(programDir);
    const QString parent = program.absolutePath();
    if (!writableFolder(programDir) || !writableFolder(parent))
        return FolderNotWritable;

    // A staging folder beside the program folder, on the same file system, so the swap is two renames.
    const QString staging = parent + QStringLiteral("/.") + program.fileName() + QStringLiteral(".update-") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces);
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
    if (!tar.waitForFinished(kUnpackTimeoutMs)) {
        tar.kill();
        tar.waitForFinished();
        return cleanUp(UnpackNotRun);
    }
    if (tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
        return cleanUp(UnpackFailed);

    // The package holds one folder: the new program folder.
    const QStringList top = QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QString newDir = staging + QLatin1Char('/') + top.value(0);
    const QString tool = newDir + QStringLiteral("/Upgrader/relaunch");
    const QFileInfo newProgram(newDir + QLatin1Char('/') + programName);
    const QFileInfo toolInfo(tool);
    if (top.size() != 1 || !QFileInfo(newDir).isDir() || QFileInfo(newDir).isSymLink() || !newProgram.isFile() ||
        !newProgram.isExecutable() || !toolInfo.isFile() || !toolInfo.isExecutable())
        return cleanUp(NoProgramInPackage);

    if (!QProcess::startDetached(tool, {QString::number(pid), program.absoluteFilePath(), newDir, programName}))
        return cleanUp(RelaunchNotStarted);
    return InstallStarted;
}

} // namespace vyxupdate
