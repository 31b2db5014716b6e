/*
 * Tests how the program starts, takes over files from a second start, keeps its settings and shuts
 * down, all within one process. Hand-over messages are composed, parsed and delivered as file-open
 * events; Framework objects are watched for folder modes and the device id; account state is
 * followed between the settings file and the secret store. initTestCase() first moves the standard
 * paths to test locations and installs an in-memory store. The tests share the singletons, the
 * settings and the data folder, so their order matters: the first-run test expects no stored
 * device id, and the final shut-down leaves singletons that are not made again.
 */
#include "app/afterfirstpaint.h"
#include "app/framework.h"
#include "shell/instancemessage.h"
#include "shell/macopenmethod.h"
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "services/network/requestmanager.h"
#include "app/taskmanager.h"
#include "convert/ocr/ocrdownloadprocess.h"
#include "convert/ocr/ocrwidget.h"
#include "mainwindow/mainwindow.h"
#include "support/testmain.h"

#include <keychain/secretstore.h>
#include <pdfengine/vyxengine.h>

#include <QFileOpenEvent>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Returns the permission bits, for example 0700 for a folder whose full mode is 040700. lstat()
// reports on a link itself, not on its target. The -1 for a failed call equals no real mode, so a
// missing path fails the comparison.
int modeOf(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Counts its constructions, so that singletonDestroyNeverCreates() can tell whether Singleton made
// one.
struct Probe
{
    Probe() { ++made; }
    static inline int made = 0;
};

// A task that reports when it is inside execute() and then blocks until the test releases the
// gate, which lets the shut-down test hold a task in the running state for as long as it likes.
class GatedTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit GatedTask(QSemaphore *gate) : AbstractTask(QSharedPointer<vyx::TaskReqParam>::create()), m_gate(gate) {}
    void execute(QSharedPointer<vyx::TaskRspParam> *) override
    {
        // Emitted before blocking; after acquire() the test would wait for a signal that cannot
        // come until it opens the gate itself.
        Q_EMIT started();
        m_gate->acquire(); // ignores the cancel flag on purpose
    }
Q_SIGNALS:
    void started();

private:
    // Not owned: the semaphore has to outlive execute().
    QSemaphore *m_gate;
};

} // namespace

// QTest runs the slots in the order they are declared, and several of them depend on what the
// earlier ones left behind.
class tst_Framework : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before the first path lookup; otherwise the next line would delete the
        // user's real data folder.
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        // Keeps the tests away from the user's real keychain.
        SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());
    }

    void instanceMessage_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<QStringList>("files");
        // The colon after the drive letter is not followed by the rest of the separator, so the
        // path stays whole; its backslashes become slashes.
        QTest::newRow("path with backslashes") << QByteArray("open:;:C:\\docs\\a.pdf") << true
                                               << QStringList{"C:/docs/a.pdf"};
        // The part before the first separator is never a file, whatever it holds.
        QTest::newRow("every later part a file") << QByteArray("x:;:/tmp/a.pdf:;:/tmp/b\\c.pdf") << true
                                                 << QStringList{"/tmp/a.pdf", "/tmp/b/c.pdf"};
        // Splits into "x" and an empty text: hasFile is true and the list holds one empty path,
        // which is not the same as an empty list.
        QTest::newRow("ends in its only separator") << QByteArray("x:;:") << true << QStringList{QString()};
        // Without a separator the whole message is the first part, even when it looks like a path.
        QTest::newRow("no separator") << QByteArray("/tmp/a.pdf") << false << QStringList();
        QTest::newRow("separator is case and byte exact") << QByteArray("x:; :/tmp/a.pdf") << false << QStringList();
        QTest::newRow("utf-8 path") << QByteArray("x:;:/tmp/\xc3\xa4.pdf") << true << QStringList{"/tmp/ä.pdf"};
    }

    void instanceMessage()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, hasFile);
        QFETCH(QStringList, files);
        const InstanceMessage::Parsed parsed = InstanceMessage::parse(message);
        QCOMPARE(parsed.hasFile, hasFile);
        QCOMPARE(parsed.files, files);
    }

    // What a second start sends: its files made absolute against the folder it was started in, since the
    // running instance has a working folder of its own.
    void commandLineFiles_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("startFolder");
        // This column is used both ways: as the expected output of compose() and as the input of
        // parse().
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QStringList>("opened");
        const QString p = QStringLiteral("/opt/bin/prog");
        QTest::newRow("relative file") << QStringList{p, "a.pdf"} << "/home/u/docs"
                                       << QByteArray("/opt/bin/prog:;:/home/u/docs/a.pdf")
                                       << QStringList{"/home/u/docs/a.pdf"};
        // The ".." cancels "docs", giving /home/u/x. The space needs no escaping.
        QTest::newRow("relative with dot-dot")
            << QStringList{p, "../x/b c.pdf"} << "/home/u/docs" << QByteArray("/opt/bin/prog:;:/home/u/x/b c.pdf")
            << QStringList{"/home/u/x/b c.pdf"};
        QTest::newRow("absolute file unchanged")
            << QStringList{p, "/tmp/c.pdf"} << "/home/u" << QByteArray("/opt/bin/prog:;:/tmp/c.pdf")
            << QStringList{"/tmp/c.pdf"};
        // The ".." cancels "x", and the doubled slash and the "." drop out, leaving /tmp/c.pdf.
        QTest::newRow("absolute file cleaned")
            << QStringList{p, "/tmp/x/..//./c.pdf"} << "/home/u" << QByteArray("/opt/bin/prog:;:/tmp/c.pdf")
            << QStringList{"/tmp/c.pdf"};
        // Linux takes a backslash as part of a name, so it has to become a slash for "sub" to
        // count as a folder.
        QTest::newRow("backslashes before resolving")
            << QStringList{p, "sub\\d.pdf"} << "/w" << QByteArray("/opt/bin/prog:;:/w/sub/d.pdf")
            << QStringList{"/w/sub/d.pdf"};
        QTest::newRow("every file argument") << QStringList{p, "a.pdf", "/b.pdf"} << "/w"
                                             << QByteArray("/opt/bin/prog:;:/w/a.pdf:;:/b.pdf")
                                             << QStringList{"/w/a.pdf", "/b.pdf"};
        // Resolved like a relative path, an empty argument would turn into the start folder /w. It
        // is sent as a separator with nothing after it.
        QTest::newRow("empty argument stays empty")
            << QStringList{p, ""} << "/w" << QByteArray("/opt/bin/prog:;:") << QStringList{QString()};
        QTest::newRow("no file only raises the window")
            << QStringList{p} << "/w" << QByteArray("/opt/bin/prog") << QStringList();
        // "--" ends the options, as with any command: what follows is a file even when it starts with a dash.
        QTest::newRow("end of options is no file")
            << QStringList{p, "--", "-dash.pdf"} << "/w" << QByteArray("/opt/bin/prog:;:/w/-dash.pdf")
            << QStringList{"/w/-dash.pdf"};
        QTest::newRow("end of options alone only raises the window")
            << QStringList{p, "--"} << "/w" << QByteArray("/opt/bin/prog") << QStringList();
        // Only the first "--" ends the options; the second is a file name and is resolved to
        // /w/--.
        QTest::newRow("end of options after a file") << QStringList{p, "a.pdf", "--", "--"} << "/w"
                                                     << QByteArray("/opt/bin/prog:;:/w/a.pdf:;:/w/--")
                                                     << QStringList{"/w/a.pdf", "/w/--"};
        // A file name may hold the separator, or what stands for it in the message.
        QTest::newRow("separator in a file name")
            << QStringList{p, "x:;:y.pdf"} << "/w" << QByteArray("/opt/bin/prog:;:/w/x%3A;%3Ay.pdf")
            << QStringList{"/w/x:;:y.pdf"};
        // The percent sign is escaped too: "%3A" travels as "%253A" and decodes once to "%3A".
        // Left as it was, it would come back as a colon.
        QTest::newRow("percent and colon in a file name")
            << QStringList{p, "/a%3A b:c.pdf"} << "/w" << QByteArray("/opt/bin/prog:;:/a%253A b%3Ac.pdf")
            << QStringList{"/a%3A b:c.pdf"};
    }

    void commandLineFiles()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, startFolder);
        QFETCH(QByteArray, message);
        QFETCH(QStringList, opened);
        // Both directions are held against the same literal message, so matching errors in
        // compose() and parse() cannot cancel out.
        QCOMPARE(InstanceMessage::compose(arguments, startFolder), message);
        const InstanceMessage::Parsed parsed = InstanceMessage::parse(message);
        // A list holding one empty path is not empty, so the row with the empty argument expects
        // hasFile to be true.
        QCOMPARE(parsed.hasFile, !opened.isEmpty());
        QCOMPARE(parsed.files, opened);
        // The first start opens the same files.
        QCOMPARE(InstanceMessage::fileArguments(arguments, startFolder), opened);
    }

    // A second start without a file always ends with a main window on screen: the one there is, or a new one when
    // the last was closed.
    void startWithoutFileShowsAWindow()
    {
        Framework *framework = Singleton<Framework>::instance().get();
        // Precondition for the count of one below: no earlier test may leave a main window open.
        QVERIFY(framework->allMainWnd().isEmpty());
        InstanceMessage::onReceivedMessage(1, QByteArray("/opt/bin/prog"));
        const QList<MainWindow *> windows = framework->allMainWnd();
        QCOMPARE(windows.size(), 1);
        QVERIFY(windows.first()->isVisible());
        windows.first()->showMinimized();
        InstanceMessage::onReceivedMessage(2, QByteArray("/opt/bin/prog"));
        // The same pointers in the list mean that the window was reused, not replaced or joined by
        // a second one.
        QCOMPARE(framework->allMainWnd(), windows);
        QVERIFY(windows.first()->isVisible());
        // Checked separately because Qt counts a minimized window as visible too.
        QVERIFY(!windows.first()->isMinimized());
        delete windows.first();
    }

    // A handed-over file takes the road of a file-open event, repeat filter included; each file of a message does.
    void receivedFileOpensAsAFileOpenEvent()
    {
        QStringList opened;
        MacOpenMethod filter;
        filter.setOpenHandler([&opened](const QString &path) { opened.append(path); });
        // File-open events for the application pass through this filter, so the handler records
        // paths instead of opening documents.
        qApp->installEventFilter(&filter);
        InstanceMessage::onReceivedMessage(1, QByteArray("/opt/bin/prog:;:/w/a.pdf"));
        // The same path again at once, well within the 400 ms of the repeat filter, so it is
        // dropped: five paths received, four opened.
        InstanceMessage::onReceivedMessage(2, QByteArray("/opt/bin/prog:;:/w/a.pdf"));
        InstanceMessage::onReceivedMessage(3, QByteArray("/opt/bin/prog:;:/w/b.pdf"));
        InstanceMessage::onReceivedMessage(4, QByteArray("/opt/bin/prog:;:/w/c.pdf:;:/w/d.pdf"));
        // Polls because the files open from the event loop, not inside onReceivedMessage(). The
        // extra parentheses keep the commas of the list from splitting the macro's arguments.
        QTRY_COMPARE(opened, (QStringList{"/w/a.pdf", "/w/b.pdf", "/w/c.pdf", "/w/d.pdf"}));
        qApp->removeEventFilter(&filter);
    }

    // A file received when the run ends before it opens is not lost: it is handed on, and a start of the program
    // with the files of each such message (none for a plain start) carries it out.
    void filesNotOpenedBeforeTheEndRunAnew()
    {
        QStringList opened;
        MacOpenMethod filter;
        filter.setOpenHandler([&opened](const QString &path) { opened.append(path); });
        qApp->installEventFilter(&filter);
        const QByteArray message("/opt/bin/prog:;:/w/a b.pdf:;:/w/c.pdf");
        InstanceMessage::onReceivedMessage(1, message);
        // Has to run before the event loop gets a turn, since that would open the files. Taking a
        // message also cancels its opening, as the empty list after processEvents() shows, and a
        // second call finds nothing left.
        QCOMPARE(InstanceMessage::takePending(), QList<QByteArray>{message});
        QCoreApplication::processEvents();
        QVERIFY(opened.isEmpty());
        QVERIFY(InstanceMessage::takePending().isEmpty());
        qApp->removeEventFilter(&filter);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString program = folder.filePath(QStringLiteral("start"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Each run appends its argument count and its arguments to a log beside the script. The
        // count shows whether "/w/a b.pdf" arrived as one argument or was split at the space.
        script.write("#!/bin/sh\necho \"$#:$*\" >> \"$0.log\"\n");
        // Closing flushes the text, and Linux refuses to run a file that is still open for
        // writing.
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        InstanceMessage::startInstances(program, {message, QByteArray("/opt/bin/prog")});
        // Reads the log as sorted lines, because the two processes may write in either order. The
        // final newline gives an empty entry, which sorts first. A log that does not exist yet
        // gives an empty list, so the caller keeps polling.
        const auto started = [&program] {
            QFile log(program + QStringLiteral(".log"));
            QStringList lines =
                log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')) : QStringList();
            lines.sort();
            return lines;
        };
        QTRY_COMPARE(started(), (QStringList{QString(), QStringLiteral("0:"), QStringLiteral("2:/w/a b.pdf /w/c.pdf")}));
    }

    void fileOpenRepeatFilter_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("opened");
        QTest::newRow("same path 300 ms apart") << QStringLiteral("/a.pdf") << 300 << 1;
        // This row and the next pin the border: a repeat after 399 ms is dropped, one after 400 ms
        // opens again.
        QTest::newRow("same path 399 ms apart") << QStringLiteral("/a.pdf") << 399 << 1;
        QTest::newRow("same path 400 ms apart") << QStringLiteral("/a.pdf") << 400 << 2;
        QTest::newRow("same path 500 ms apart") << QStringLiteral("/a.pdf") << 500 << 2;
        QTest::newRow("other path at once") << QStringLiteral("/b.pdf") << 0 << 2;
        // Paths are compared with case, so these count as two files.
        QTest::newRow("path differs in case") << QStringLiteral("/A.pdf") << 0 << 2;
    }

    void fileOpenRepeatFilter()
    {
        QFETCH(QString, second);
        QFETCH(int, gapMs);
        QFETCH(int, opened);
        // A clock moved by hand makes the gap exact to the millisecond without any sleeping. The
        // filter reads it by reference, so adding gapMs below takes effect at once.
        QDateTime now(QDate(2026, 1, 1), QTime(12, 0));
        QStringList openedPaths;
        MacOpenMethod filter;
        filter.setClock([&] { return now; });
        filter.setOpenHandler([&](const QString &path) { openedPaths.append(path); });
        QObject target;
        QFileOpenEvent first(QStringLiteral("/a.pdf"));
        // The filter returns false, so the event travels on; this holds below for a dropped repeat
        // too.
        QVERIFY(!filter.eventFilter(&target, &first));
        now = now.addMSecs(gapMs);
        QFileOpenEvent next(second);
        QVERIFY(!filter.eventFilter(&target, &next));
        QCOMPARE(openedPaths.size(), opened);
        // An event of another type passes through and must open nothing.
        QEvent other(QEvent::User);
        QVERIFY(!filter.eventFilter(&target, &other));
        QCOMPARE(openedPaths.size(), opened);
    }

    void firstRunWritesDeviceIdOnce()
    {
        Framework first;
        first.init();
        QVERIFY(first.isFirstRun());
        // Written once the first page is painted.
        QVERIFY(SettingsUtil::deviceId().isEmpty());
        // Releases the postponed write; until then the id stays empty although init() has run.
        AfterFirstPaint::markDone();
        QTRY_VERIFY(!SettingsUtil::deviceId().isEmpty());
        const QString id = SettingsUtil::deviceId();
        // Demands lower-case hexadecimal in groups of 8, 4, 4, 4 and 12 digits, without the braces
        // that QUuid adds by default.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                     .match(id)
                     .hasMatch(),
                 qPrintable(id));
        QCOMPARE(QThread::currentThread()->objectName(), QStringLiteral("Main UI"));
        QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/temp").exists());
        // The empty entry stands for the data folder itself.
        for (const char *folder : {"", "/temp", "/PdfLog"})
            QCOMPARE(modeOf(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + folder), 0700);

        // Plays the next start of the program: it finds the stored id, so it is no first run and
        // must not write a new one.
        Framework second;
        second.init();
        QVERIFY(!second.isFirstRun());
        QCOMPARE(SettingsUtil::deviceId(), id);
        // A null handler brings back Qt's default, so no message handler set during start-up stays
        // in force for the tests that follow.
        qInstallMessageHandler(nullptr);
    }

    // Folders made by an earlier version with the default mode lose the group's and others' access at start.
    void existingAppDataFoldersAreTightened()
    {
        const QString root = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(QDir().mkpath(root + "/cover") && QDir().mkpath(root + "/config"));
        // An explicit chmod gives 0755 whatever the umask made of the new folders.
        for (const QString &folder : {root, root + "/cover", root + "/config"})
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        QTemporaryDir outside;
        QCOMPARE(::chmod(QFile::encodeName(outside.path()).constData(), 0755), 0);
        // QFile::link() fails when the name is already taken, for instance by a link left from a
        // broken-off run.
        QFile::remove(root + "/elsewhere");
        QVERIFY(QFile::link(outside.path(), root + "/elsewhere"));

        // init() is not called here, so the constructor alone has to tighten the folders.
        Framework framework;
        for (const char *folder : {"", "/cover", "/config", "/PdfLog"})
            QCOMPARE(modeOf(root + folder), 0700);
        QCOMPARE(modeOf(outside.path()), 0755); // a link is not followed
        // Removes the link only; the folder it points to belongs to the temporary directory
        // object.
        QFile::remove(root + "/elsewhere");
    }

    void accountStateNeverInTheSettingsFile()
    {
        SettingsUtil::setUserInfo(QStringLiteral("c2VjcmV0"));
        QCOMPARE(SettingsUtil::userInfo(), QStringLiteral("c2VjcmV0"));
        // Opens the file directly, past SettingsUtil, to see what is really stored there.
        QSettings file(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
        QVERIFY(!file.contains(QStringLiteral("Auth")));
        // An empty value clears the account state, so the next test does not find this one's.
        SettingsUtil::setUserInfo(QString());
        QCOMPARE(SettingsUtil::userInfo(), QString());
    }

    void accountStateLeftInTheFileMovesToTheStore()
    {
        {
            // The inner scope matters: the destructor of QSettings writes the value to disk before
            // SettingsUtil reads it.
            QSettings file(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
            file.setValue(QStringLiteral("Auth"), QStringLiteral("b2xk"));
        }
        QCOMPARE(SettingsUtil::userInfo(), QStringLiteral("b2xk"));
        QSettings file(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
        QVERIFY(!file.contains(QStringLiteral("Auth")));
        // The key has left the file by now, so this second read can only be answered by the store.
        QCOMPARE(SettingsUtil::userInfo(), QStringLiteral("b2xk"));
    }

    // A linked settings file is written through to a regular file; a device it names is never replaced by one.
    void settingsFileLinkWrittenOnlyToARegularFile_data()
    {
        QTest::addColumn<bool>("device");
        QTest::newRow("link to a regular file") << false;
        QTest::newRow("link to a device") << true;
    }

    void settingsFileLinkWrittenOnlyToARegularFile()
    {
        QFETCH(bool, device);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        if (device) {
            // A null device of the test's own, never one of the system's.
            if (::mknod(QFile::encodeName(target).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("making a device node needs root");
        } else {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString settings = SettingsUtil::settingsFilePath();
        // The folder may not exist yet, and a link cannot be made without it.
        QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
        // Frees the name for the link; a settings file from earlier tests goes with it.
        QFile::remove(settings);
        QVERIFY(QFile::link(target, settings));
        SettingsUtil::setDeviceId(QStringLiteral("linked-id"));
        struct stat st = {};
        // lstat() looks at the target without following links, so a device swapped for a regular
        // file would show up in the next check.
        QCOMPARE(::lstat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(S_ISCHR(st.st_mode), device);
        // The settings path must still be a link: a save that renames a new file over it would
        // fail here.
        QCOMPARE(QFileInfo(settings).symLinkTarget(), target);
        // A null device keeps nothing, so the value can be read back only from the regular file.
        if (!device)
            QCOMPARE(SettingsUtil::deviceId(), QStringLiteral("linked-id"));
        // Drops the link, so that later tests do not write through it into a temporary folder that
        // is gone.
        QFile::remove(settings);
    }

    void noSecretStoreKeepsNothing()
    {
        auto store = std::make_unique<vyxkeychain::MemorySecretStore>();
        // Set before the store is moved away, as this pointer is empty afterwards.
        store->setAvailable(false);
        SettingsUtil::setSecretStore(std::move(store));
        SettingsUtil::setUserInfo(QStringLiteral("dG9rZW4="));
        // With the store unavailable the value is lost, and the check below makes sure that it
        // does not land in the settings file as a fallback.
        QCOMPARE(SettingsUtil::userInfo(), QString());
        QSettings file(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
        QVERIFY(!file.contains(QStringLiteral("Auth")));
        // Puts a working store back for the tests that follow.
        SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());
    }

    // Destroying a singleton that was never used must not build it first just to delete it. From
    // then on instance() returns null instead of making one, and the counter proves that no Probe
    // was built on the way.
    void singletonDestroyNeverCreates()
    {
        Singleton<Probe>::destroy();
        QCOMPARE(Probe::made, 0);
        QVERIFY(!Singleton<Probe>::instance());
        QCOMPARE(Probe::made, 0);
    }

    // Must stay last: the shut-down releases the process-wide singletons.
    void shutDownWithAStubbornTaskStillRunning()
    {
        QVERIFY(VYX_Init());
        // Starts with no permits, so the task blocks at its first acquire().
        QSemaphore gate;
        auto task = QSharedPointer<GatedTask>::create(&gate);
        // Both spies are connected before addTask(); a task that starts at once could otherwise
        // emit before anyone listens.
        QSignalSpy started(task.data(), &GatedTask::started);
        QSignalSpy finished(task.data(), &AbstractTask::finished);
        Singleton<TaskManager>::instance()->addTask(task);
        // Makes sure the task is inside execute() and not merely queued when the shut-down begins.
        QTRY_VERIFY_WITH_TIMEOUT(started.count() > 0, 10000);
        QSignalSpy quitSpy(Singleton<Framework>::instance().get(), &Framework::appQuit);
        // Creates the manager, so that the shut-down has one to release.
        QVERIFY(Singleton<RequestManager>::instance());
        // QPointer turns null when its object is deleted, which is how the checks after uninit()
        // can see that both objects are gone.
        QPointer<OcrWidget> ocrDialog = OcrWidget::getInstance().data();
        QPointer<OcrDownloadProcess> ocrInstaller = OcrDownloadProcess::getInstance().data();

        // Has to return although the task is still blocked and will not react to being cancelled.
        Singleton<Framework>::instance()->uninit();

        QVERIFY(!ocrDialog);
        QVERIFY(!ocrInstaller);

        QVERIFY(!Singleton<RequestManager>::exists());
        // After the release, instance() must return null and not make a new manager.
        QVERIFY(!Singleton<RequestManager>::instance());

        QCOMPARE(quitSpy.count(), 1);
        QVERIFY(!Singleton<TaskManager>::instance());
        QVERIFY(VYX_IsInitialized()); // a task is still inside the engine
        // Opened only after the checks above, which need the task still running.
        gate.release();
        // The gate lives on this stack, so the test waits until the task has finished with it
        // before returning.
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() > 0, 10000);
    }
};

VYX_TEST_MAIN(tst_Framework)
#include "tst_framework.moc"
