/*
 * Runs the archive tool through one QProcess and translates its output and end into signals.
 * Compress and Uncompress build an argument list and hand it to run(), which returns without
 * waiting for the tool. From then on the process's signals drive the object: output becomes
 * progress values, and either the normal end or a failed start leads to ToOperationFinished and,
 * if requested, self-deletion.
 */
#include "app/zipcompress.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

ZipCompress::ZipCompress(bool deleteWhenFinished, QObject *parent)
    : QObject(parent), m_process(new QProcess(this)), m_deleteWhenFinished(deleteWhenFinished)
{
    m_process->setProgram(defaultProgram());
    // Error output joins standard output, so the one readAll() in OnProcessProgress drains both.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::started, this, &ZipCompress::ToOperationStarted);
    connect(m_process, &QProcess::finished, this, &ZipCompress::OnProcessFinished);
    connect(m_process, &QProcess::readyRead, this, &ZipCompress::OnProcessProgress);
    connect(m_process, &QProcess::errorOccurred, this, &ZipCompress::onProcessError);
}

QString ZipCompress::defaultProgram()
{
    const QString bundled = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("7zz"));
    if (QFileInfo(bundled).isExecutable())
        return bundled;
    // Not checked for existence; if it is missing, the start fails and onProcessError reports it.
    return QStringLiteral("/usr/bin/7zz");
}

QString ZipCompress::program() const
{
    return m_process->program();
}

void ZipCompress::setProgram(const QString &path)
{
    m_process->setProgram(path);
}

void ZipCompress::Compress(const QString &archivePath, const QString &sourcePath)
{
    // Paths follow "--", so a name starting with '-' is never read as a switch.
    run({QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bsp1"), QStringLiteral("-y"),
         QStringLiteral("--"), archivePath, sourcePath});
}

void ZipCompress::Uncompress(const QString &archivePath, const QString &targetDir)
{
    // The tool wants the folder joined to "-o" without a space. "-bsp1" sends progress to standard
    // output, where OnProcessProgress reads it.
    run({QStringLiteral("x"), QStringLiteral("-bsp1"), QStringLiteral("-y"), QStringLiteral("-o") + targetDir,
         QStringLiteral("--"), archivePath});
}

void ZipCompress::run(const QStringList &arguments)
{
    m_process->setArguments(arguments);
    m_process->start(QIODevice::ReadWrite);
    // The tool gets no input at all: a question it would ask (a password, say) meets end of input and fails
    // instead of waiting forever.
    m_process->closeWriteChannel();
}

void ZipCompress::OnProcessProgress()
{
    const QString text = QString::fromUtf8(m_process->readAll());
    if (!text.contains(QLatin1Char('%')))
        return;
    static const QRegularExpression percent(QStringLiteral("\\b(\\d+)%"));
    // Takes the first percentage in the chunk: " 42% 7 files" emits 0.42.
    const QRegularExpressionMatch match = percent.match(text);
    if (!match.hasMatch()) {
        qDebug() << "No progress value found.";
        return;
    }
    bool ok = false;
    const int value = match.captured(1).toInt(&ok);
    Q_EMIT ToProgressUpdate(ok ? value / 100.0 : 0.0);
}

void ZipCompress::OnProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    qDebug() << "7zip finished with exit code and status:" << exitCode << exitStatus;
    Q_EMIT ToOperationFinished(exitCode, exitStatus);
    // deleteLater waits for the event loop, so slots called by the signal above can still use this
    // object.
    if (m_deleteWhenFinished)
        deleteLater();
}

void ZipCompress::onProcessError(QProcess::ProcessError error)
{
    // Only a failed start ends without a finished notice from the process; every other error is followed by one.
    if (error != QProcess::FailedToStart)
        return;
    qWarning() << "7zip cannot start:" << m_process->program() << m_process->errorString();
    // Stands in for the finished signal that QProcess does not send here, so callers need to
    // handle just one ending.
    Q_EMIT ToOperationFinished(-1, QProcess::CrashExit);
    if (m_deleteWhenFinished)
        deleteLater();
}
