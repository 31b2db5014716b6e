/*
 * Tests the crash reporter in libLogPlugin.so by really crashing. The test program starts itself
 * again with --crash-child, and main sends that process to runCrashingChild, which sets up the
 * plug-in and then dies of a signal. The parent waits for it, looks for crash-*.pending files in a
 * temporary folder shared through the command line, and checks the report's text. The tests for
 * the following start and for an unusable folder run the plug-in in the parent process instead.
 */
#include <plugins/loginterface.h>

#include <QDir>
#include <QPluginLoader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

// Exported (the test links with -rdynamic) so that the report's backtrace can name it.
int *volatile g_nowhere = nullptr;
// Volatile, so the write after the crash cannot be optimised away; without it the call to raise
// could become a tail call and this function's frame would be missing from the backtrace.
volatile int g_after = 0;

// The C linkage keeps the name unmangled and noinline gives the function a frame of its own, so
// crashLeavesReport can search the backtrace for this exact name.
extern "C" Q_DECL_EXPORT __attribute__((noinline)) void tstLogPluginCrashHere(int how)
{
    // The pointer is volatile, so the compiler must read it and cannot treat the null write as
    // known in advance. 0 ends in SIGSEGV, anything else in SIGABRT.
    if (how == 0)
        *g_nowhere = 1;
    else
        std::raise(SIGABRT);
    g_after = g_after + 1; // keeps this frame on the stack at the fault
}

namespace {

// The report prints these six in order, each in quotes, so the three null strings must show up as
// "" between the name and the version.
const QStringList kAttributes = {QStringLiteral("EN"), QStringLiteral("Corvandell PDF"), QString(), QString(),
                                 QString(), QStringLiteral("1.1.0.237")};

LogInterface *loadPlugin()
{
    // The library stays loaded when this local loader goes away, so the returned pointer remains
    // usable.
    QPluginLoader loader(QStringLiteral(PLUGIN_DIR "/libLogPlugin.so"));
    auto *plugin = qobject_cast<LogInterface *>(loader.instance());
    if (!plugin)
        qWarning() << "cannot load the crash reporter:" << loader.errorString();
    return plugin;
}

void setUp(LogInterface *plugin, const QString &dir)
{
    // One folder is passed for every path, so the tests have a single place to look for the
    // reports.
    plugin->setLogDirs(dir, dir);
    plugin->initCrashReport(L"CrashDb", L"Corvandell PDF", dir, QStringLiteral("1.1.0.237"));
}

// The child: set up like the program does, then die as asked.
int runCrashingChild(const QString &dir, const QString &how)
{
    // The exit codes tell where a child that failed to crash stopped: 2 for no plug-in, 3 for a
    // failed finishInit, 4 for a worker that returned. Each is a normal exit, which
    // crashLeavesReport rejects.
    LogInterface *plugin = loadPlugin();
    if (!plugin)
        return 2;
    setUp(plugin, dir);
    plugin->setCrashAttributes(kAttributes);
    if (plugin->finishInit(0) != 0)
        return 3;
    // The crashes are deliberate, so no core files should be left behind.
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (how == QLatin1String("thread")) {
        QThread *worker = QThread::create([] { tstLogPluginCrashHere(0); });
        // Must come before start, since QThread hands its object name to the system thread when it
        // starts. Linux keeps at most 15 characters of it; this name has 11.
        worker->setObjectName(QStringLiteral("crashworker"));
        worker->start();
        // Not expected to return: the signal ends the whole process, not just the worker.
        worker->wait();
        return 4;
    }
    tstLogPluginCrashHere(how == QLatin1String("abort") ? 1 : 0);
    // Reached only if the call above came back. The SIGSEGV row would then still fail, because its
    // report could not name the right signal.
    std::abort();
    return 5;
}

} // namespace

class tst_LogPlugin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void crashLeavesReport_data();
    void crashLeavesReport();
    void nextStartAnnouncesReportOnce();
    void withoutDumpFolderNothingIsInstalled();

private:
    static QStringList crashChild(const QString &dir, const QString &how, QProcess::ExitStatus *status);
};

void tst_LogPlugin::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // A failure here makes QTest skip the remaining tests, which could not run without the
    // plug-in.
    QVERIFY(loadPlugin());
}

QStringList tst_LogPlugin::crashChild(const QString &dir, const QString &how, QProcess::ExitStatus *status)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash-child"), dir, how});
    // On a timeout the status is left as the caller set it, and callers start with NormalExit, so
    // a hung child cannot pass for a crashed one. The QProcess destructor kills a child that is
    // still running.
    if (!child.waitForFinished(30000))
        return {};
    *status = child.exitStatus();
    return QDir(dir).entryList({QStringLiteral("crash-*.pending")}, QDir::Files);
}

void tst_LogPlugin::crashLeavesReport_data()
{
    // An empty threadName means that the name is not checked for that row.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("signalLine");
    QTest::addColumn<QString>("threadName");
    QTest::newRow("null write on the main thread") << "segv" << "signal: 11 SIGSEGV" << "";
    QTest::newRow("abort") << "abort" << "signal: 6 SIGABRT" << "";
    QTest::newRow("null write on a named thread") << "thread" << "signal: 11 SIGSEGV" << "crashworker";
}

void tst_LogPlugin::crashLeavesReport()
{
    QFETCH(QString, how);
    QFETCH(QString, signalLine);
    QFETCH(QString, threadName);
    QTemporaryDir dir;
    QProcess::ExitStatus status = QProcess::NormalExit;
    const QStringList reports = crashChild(dir.path(), how, &status);
    // The handler must let the process die of its signal, not exit normally.
    QCOMPARE(status, QProcess::CrashExit);
    QCOMPARE(reports.size(), 1);

    QFile file(dir.filePath(reports.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(file.readAll());
    QVERIFY2(report.contains(signalLine + QLatin1Char('\n')), qPrintable(report));
    QVERIFY(report.contains(QStringLiteral("version: 1.1.0.237\n")));
    QVERIFY(report.contains(QStringLiteral("application: Corvandell PDF\n")));
    QVERIFY(report.contains(
        QStringLiteral("attributes: \"EN\" \"Corvandell PDF\" \"\" \"\" \"\" \"1.1.0.237\"\n")));
    QVERIFY(report.contains(QStringLiteral("\nthread: ")));
    if (!threadName.isEmpty())
        QVERIFY2(report.contains(QLatin1Char(' ') + threadName + QLatin1Char('\n')), qPrintable(report));
    const qsizetype trace = report.indexOf(QStringLiteral("backtrace:\n"));
    QVERIFY(trace > 0);
    // The search starts at the heading, so a mention earlier in the report does not count; a
    // missing name gives -1 and fails too.
    QVERIFY2(report.indexOf(QStringLiteral("tstLogPluginCrashHere"), trace) > trace, qPrintable(report));
    // The closing line shows that the handler got through the whole report and was not cut off
    // halfway.
    QVERIFY(report.endsWith(QStringLiteral("end of report\n")));
}

void tst_LogPlugin::nextStartAnnouncesReportOnce()
{
    QTemporaryDir dir;
    QProcess::ExitStatus status = QProcess::NormalExit;
    QCOMPARE(crashChild(dir.path(), QStringLiteral("segv"), &status).size(), 1);

    // From here the parent plays the next start of the program, using the folder in which the
    // child left its report.
    LogInterface *plugin = loadPlugin();
    QVERIFY(plugin);
    setUp(plugin, dir.path());
    QStringList calls;
    plugin->addCrashCallback([&calls] { calls << QStringLiteral("trace"); });
    plugin->addCrashCallback([&calls] { calls << QStringLiteral("crash"); });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("crash report from an earlier run")));
    // This one call has to log the warning, run the callbacks in the order they were added, and
    // leave the report as .txt instead of .pending, which is what keeps it from being announced
    // again.
    QCOMPARE(plugin->finishInit(0), 0);
    QCOMPARE(calls, (QStringList{QStringLiteral("trace"), QStringLiteral("crash")}));
    QVERIFY(QDir(dir.path()).entryList({QStringLiteral("crash-*.pending")}).isEmpty());
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("crash-*.txt")}).size(), 1);

    // A later start has nothing new to announce.
    QCOMPARE(plugin->finishInit(0), 0);
    QCOMPARE(calls.size(), 2);
}

void tst_LogPlugin::withoutDumpFolderNothingIsInstalled()
{
    LogInterface *plugin = loadPlugin();
    QVERIFY(plugin);
    QTemporaryDir dir;
    // A plain file in the middle of the path makes creating the folder fail even for root, which
    // missing write permission would not.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A dump folder below a plain file cannot be made.
    setUp(plugin, dir.filePath(QStringLiteral("file/dumps")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot create")));
    QVERIFY(plugin->finishInit(0) != 0);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Four arguments are the program, the switch, the folder and the kind of crash, as crashChild
    // passes them. The child has to branch off before qExec, or it would run the tests itself.
    if (argc == 4 && std::strcmp(argv[1], "--crash-child") == 0)
        return runCrashingChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    tst_LogPlugin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logplugin.moc"
