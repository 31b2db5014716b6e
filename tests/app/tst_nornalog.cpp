/*
 * Checks a logger that turns Qt messages into text lines and stores them in files named by date.
 * The line format is tested directly through formatLine(), without any file. The file cases set
 * the folder and the size limits first, then log, then call waitForIdle() before they look at the
 * disk, because the lines may not be written when LoggingMessage() returns. Each of them has a
 * temporary folder and a logger of its own.
 */
#include "app/nornalog.h"
#include "support/testmain.h"

#include <QDate>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The day's first file has no counter, so counter 0 names the second one: the date followed by
// _000, and 12 would give _012.
QString todayName(int counter = -1)
{
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    return counter < 0 ? date + QStringLiteral(".log")
                       : QStringLiteral("%1_%2.log").arg(date).arg(counter, 3, 10, QLatin1Char('0'));
}

// QVERIFY returns from the function it stands in, so this helper has to be void. On failure the
// calling test goes on, with the failure recorded.
void writeFile(const QString &path, int bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

// Empty parts are skipped, so the line end after the last line adds no entry. A missing file gives
// an empty list.
QStringList logLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

class tst_NornaLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("pattern");
        // Each row puts its level word in place of %1. The thread shows as its object name, an
        // underscore and a hexadecimal number; the time has an underscore before the milliseconds.
        const QString head = QStringLiteral(R"(^\[%1\]\[worker_[0-9a-f]+\]\d\d-\d\d-\d\dT\d\d:\d\d:\d\d_\d\d\d- hello)");
        // The closing $ proves that an info line ends after its text, while the other levels go on
        // with file and line.
        QTest::newRow("info has no source") << int(QtInfoMsg) << head.arg("INFOR") + "$";
        QTest::newRow("warning") << int(QtWarningMsg) << head.arg("WARNING") + R"( #\(src/a\.cpp:42\)$)";
        QTest::newRow("critical") << int(QtCriticalMsg) << head.arg("SYSTEM") + R"( #\(src/a\.cpp:42\)$)";
        QTest::newRow("fatal") << int(QtFatalMsg) << head.arg("FATAL") + R"( #\(src/a\.cpp:42\)$)";
        // 17 is no QtMsgType value, so this row reaches the fallback for unknown types.
        QTest::newRow("unknown type") << 17 << head.arg("UNKNOW") + R"( #\(src/a\.cpp:42\)$)";
    }

    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(QString, pattern);
        QThread::currentThread()->setObjectName(QStringLiteral("worker"));
        const QMessageLogContext context("src/a.cpp", 42, "f", "default");
        const QString line = NornaLog::formatLine(QtMsgType(type), context, QStringLiteral("hello"));
        QVERIFY2(QRegularExpression(pattern).match(line).hasMatch(), qPrintable(line));
    }

    void debugDroppedAndMissingContextAndUnnamedThread()
    {
        QCOMPARE(NornaLog::formatLine(QtDebugMsg, QMessageLogContext(), QStringLiteral("x")), QString());
        QString fromUnnamed;
        QThread *thread = QThread::create([&] {
            // The new thread has no object name, which leaves nothing before the underscore. The
            // result is read only after wait(), when the thread has finished writing it.
            fromUnnamed = NornaLog::formatLine(QtWarningMsg, QMessageLogContext(), QStringLiteral("w"));
        });
        thread->start();
        thread->wait();
        delete thread;
        QVERIFY2(fromUnnamed.startsWith(QStringLiteral("[WARNING][_")), qPrintable(fromUnnamed));
        QVERIFY2(fromUnnamed.endsWith(QStringLiteral("- w #(:0)")), qPrintable(fromUnnamed));
    }

    void writesHeaderAndLinesAndRollsOverBySize()
    {
        QTemporaryDir dir;
        NornaLog log;
        log.SetLogPath(QDir(dir.path() + QStringLiteral("/a/b")));
        // Both missing folder levels must exist as soon as SetLogPath() returns, before anything
        // has been logged.
        QVERIFY(QDir(dir.path() + QStringLiteral("/a/b")).exists());
        log.MaxLogFileSize(1); // roll over past 1024 bytes
        const QString chunk(600, QLatin1Char('y'));
        const QMessageLogContext context;
        for (int i = 0; i < 5; ++i)
            log.LoggingMessage(QtInfoMsg, context, chunk);
        log.LoggingMessage(QtDebugMsg, context, QStringLiteral("dropped"));
        log.waitForIdle();

        const QString base = log.GetLogPath() + QLatin1Char('/');
        // 240 header bytes + 2 lines fill the first file past 1 KB; each further file takes two lines.
        const QStringList first = logLines(base + todayName());
        // Three header lines and two messages. The five messages spread as 2 + 2 + 1 over three
        // files, so the last has 3 + 1 = 4 lines and the dropped debug message appears nowhere.
        QCOMPARE(first.size(), 5);
        QCOMPARE(first.at(0), QString(76, QLatin1Char('*')));
        QVERIFY(first.at(1).startsWith(QStringLiteral("Log from NornaLog -- BuildTime: ")));
        QCOMPARE(logLines(base + todayName(0)).size(), 5);
        QCOMPARE(logLines(base + todayName(1)).size(), 4);
        QVERIFY(!QFile::exists(base + todayName(2)));
    }

    void newFileTrimsTheFolderBySize()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("2020-01-01.log")), 1024);
        writeFile(dir.filePath(QStringLiteral("2020-01-02.log")), 1024);
        writeFile(dir.filePath(QStringLiteral("2020-01-03.log")), 1024);
        NornaLog log;
        log.SetLogPath(QDir(dir.path()));
        log.KeepLogSize(3);
        log.MaxLogFileSize(1); // budget: 2 KB of old files
        // One message is enough to open today's file and trim the folder. Two old files would come
        // to exactly 2048 bytes, and even that is too much: only the newest may stay.
        log.LoggingMessage(QtInfoMsg, QMessageLogContext(), QStringLiteral("start"));
        log.waitForIdle();
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("2020-01-01.log"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("2020-01-02.log"))));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("2020-01-03.log"))));
        QVERIFY(QFile::exists(dir.filePath(todayName())));
    }

    void underBudgetRemovesNothing()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("2020-01-01.log")), 1024);
        NornaLog log;
        log.SetLogPath(QDir(dir.path()));
        log.LoggingMessage(QtWarningMsg, QMessageLogContext(), QStringLiteral("start"));
        log.waitForIdle();
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("2020-01-01.log"))));
    }

    void unwritableFolderDoesNotSpin()
    {
        QTemporaryDir dir;
        // A regular file stands where the path needs a folder, so creating plain/sub fails
        // whatever rights the user has.
        writeFile(dir.filePath(QStringLiteral("plain")), 1);
        NornaLog log;
        log.SetLogPath(QDir(dir.filePath(QStringLiteral("plain/sub"))));
        for (int i = 0; i < 1000; ++i)
            log.LoggingMessage(QtInfoMsg, QMessageLogContext(), QStringLiteral("line"));
        // None of the thousand lines can be stored, yet this must return; a writer that kept
        // retrying would hang the test here.
        log.waitForIdle();
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("plain/sub"))));
    }
};

VYX_TEST_GUILESS_MAIN(tst_NornaLog)
#include "tst_nornalog.moc"
