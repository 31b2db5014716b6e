#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

// What the tests of the worker processes check: that no process and no file is left behind, and what the stand-in
// (fake_convertworker) was handed. The checks fail the running test; a caller that goes on after one asks
// QTest::currentTestFailed().

// Every file in the folder and below, hidden ones too.
inline QStringList filesIn(const QString &folder)
{
    QStringList found;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir())
            found += filesIn(entry.absoluteFilePath());
        else
            found.append(entry.absoluteFilePath());
    }
    return found;
}

inline bool processAlive(qint64 pid)
{
    // A zombie still answers kill(0); its state letter tells.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) != "Z";
}

// Makes the stand-in at program the worker that variable names, misbehaving as mode says. It writes its ids and
// what it was handed into folder.
inline void useFakeWorker(const char *variable, const QByteArray &program, const QString &folder,
                          const QByteArray &mode)
{
    const QDir dir(folder);
    qputenv(variable, program);
    qputenv("FAKE_WORKER_MODE", mode);
    qputenv("FAKE_WORKER_PIDS", QFile::encodeName(dir.filePath(QStringLiteral("pids"))));
    qputenv("FAKE_WORKER_RECORD", QFile::encodeName(dir.filePath(QStringLiteral("record"))));
    QFile::remove(dir.filePath(QStringLiteral("pids")));
    QFile::remove(dir.filePath(QStringLiteral("record")));
}

// The stand-in and the helper it started are gone. A mode that starts no helper writes no ids: then nothing is
// checked unless required.
inline void verifyWorkerGone(const QString &folder, bool required)
{
    QFile pids(QDir(folder).filePath(QStringLiteral("pids")));
    if (!pids.open(QIODevice::ReadOnly)) {
        QVERIFY(!required);
        return;
    }
    const QList<QByteArray> ids = pids.readAll().trimmed().split('\n');
    QCOMPARE(ids.size(), 2);
    for (const QByteArray &id : ids) {
        QVERIFY(id.toLongLong() > 0);
        QTRY_VERIFY2(!processAlive(id.toLongLong()), id.constData());
    }
}

// After the stand-in's record mode: its file was moved in from the staging folder to output, the only file in
// outFolder; *sent is the job record it read, which carries the password that neither its command line nor its
// environment does.
inline void verifyRecordedJob(const QString &folder, const QString &output, const QString &outFolder,
                              const QByteArray &password, QJsonObject *sent)
{
    QFile made(output);
    QVERIFY(made.open(QIODevice::ReadOnly));
    QCOMPARE(made.readAll(), QByteArray("converted\n"));
    QCOMPARE(filesIn(outFolder), QStringList{output});

    QFile record(QDir(folder).filePath(QStringLiteral("record")));
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QByteArray seen = record.readAll();
    const qsizetype split = seen.indexOf("\n--\n");
    QVERIFY(split > 0);
    *sent = QJsonDocument::fromJson(seen.left(split)).object();
    QCOMPARE(QByteArray::fromBase64(sent->value(QStringLiteral("password")).toString().toLatin1()), password);
    const QByteArray rest = seen.mid(split);
    QVERIFY(!rest.contains(password));
    QVERIFY(!rest.contains(password.toBase64()));
}
