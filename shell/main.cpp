#include "app/afterfirstpaint.h"
#include "app/framework.h"
#include "shell/instancemessage.h"
#include "shell/macopenmethod.h"
#include "shell/quitsignals.h"
#include "app/singleton.h"
#include "app/startphase.h"
#include "app/tempfolders.h"
#include "config/abstractconfig.h"
#include "mainwindow/hometabpage.h"
#include "mainwindow/mainwindow.h"

#include <singleinstance/singleapplication.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QtPlugin>

#include <fontconfig/fontconfig.h>

#include <future>
#include <thread>

// PNG reads by name load none of Qt's image plug-ins (platform/imageformats).
Q_IMPORT_PLUGIN(VyxPngFormatPlugin)

namespace {

// A document that needs a password, or a slow file, must not hold the rest of start-up back for long.
constexpr int kFirstPaintFallbackMs = 2000;

} // namespace

int main(int argc, char *argv[])
{
    startPhase("main");
    // Fonts are one of the larger pieces of start-up: fontconfig reads its configuration and font lists, then Qt fills
    // its font database from them at the first font lookup. Both run here on one thread of their own while the
    // application object is made, the framework starts and the window is built; the database part waits for the
    // application object, and a start that hands its files over skips it. The database is thread-safe: a lookup on
    // the main thread meanwhile waits under Qt's font lock until it is filled, no longer than a join would.
    std::promise<bool> readFontDatabase;
    std::thread fonts([ready = readFontDatabase.get_future()]() mutable {
        FcInit();
        if (ready.get())
            QFontDatabase::families();
    });
    // Must be set before the application object exists.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // Names the application-data folder and the single-instance key.
    QCoreApplication::setOrganizationName(QStringLiteral("Corvandell"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvandell PDF"));

    // Relative files on the command line are the user's, named from where the program was started; the working
    // folder changes below.
    const QString startFolder = QDir::currentPath();

    SingleApplication app(argc, argv, true, SingleApplication::Mode::User, 1000);
    // The program's own Qt plug-ins come before Qt's, before the first icon is made: its SVG icon engine reads a
    // file when the icon is first drawn, where Qt's parses it when the icon is made (the style sheet makes dozens).
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() + QStringLiteral("/qtplugins"));
    startPhase("application");
    const QStringList args = QCoreApplication::arguments();
    // Linux has no file-open event: a second start hands its files (or, without files, the wish to see the
    // window) to the running instance and ends. It runs on as an instance of its own only when that instance
    // cannot be reached.
    if (app.isSecondary()) {
        if (app.sendMessage(InstanceMessage::compose(args, startFolder), 1000)) {
            qInfo() << "handed over to the running instance";
            readFontDatabase.set_value(false);
            fonts.join();
            return 0;
        }
        qWarning() << "the running instance cannot be reached; running on its own";
    }
    readFontDatabase.set_value(true);
    // A logout, a shut-down or kill keeps the unsaved changes as auto-save copies, which the next start offers.
    QuitSignals::install(&QuitSignals::endRun);
    // Temporary folders that a run which died left behind go, unless another instance runs: it may be using its own.
    // The look through the temporary folder waits for the first page on screen.
    const QString runtimeFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    TempFolders::markRunning(runtimeFolder, QDir::tempPath());
    AfterFirstPaint::run(&app, [runtimeFolder] {
        TempFolders::removeStale(QDir::tempPath(), QCoreApplication::applicationName(), runtimeFolder);
    });
    QApplication::setApplicationDisplayName(QStringLiteral("Corvandell PDF"));

    auto *openFilter = new MacOpenMethod(nullptr);
    app.installEventFilter(openFilter);

    QDir::setCurrent(QCoreApplication::applicationDirPath());
    QApplication::setQuitOnLastWindowClosed(true);

    QElapsedTimer startupTimer;
    startupTimer.start();

    // The start time and the opened file's record reach the disk once the first page is on screen.
    AbstractConfig::setHoldWritesUntilFirstPaint(true);
    const QStringList files = InstanceMessage::fileArguments(args, startFolder);
    const bool opening = !files.isEmpty();
    const QString firstFile = opening ? files.first() : QString();
    // The file opens on the task thread from the moment the engine is up; one the window refuses (missing, too
    // large) is not opened at all.
    const QFileInfo firstInfo(firstFile);
    const bool openAhead = opening && firstInfo.isFile() && firstInfo.size() <= MainWindow::kMaxFileSize;
    Singleton<Framework>::instance()->init(openAhead ? firstFile : QString());
    startPhase("framework");

    qInfo() << "argc: " << argc;
    if (argc >= 2)
        qInfo() << "argv1: " << QString::fromLocal8Bit(argv[1]);
    qInfo() << "argv0: " << QString::fromLocal8Bit(argv[0]);

    // The window's start page is not needed to show the document: it is made once the document's first page is on
    // screen.
    HomeTabPage::setBuildAfterFirstPaint(opening);

    auto *window = new MainWindow(nullptr);
    startPhase("window-made");
    if (Singleton<Framework>::instance()->isFirstRun())
        Singleton<Framework>::instance()->addUserGuide();

    QObject::connect(
        window, &MainWindow::winShow, &app,
        [startupTimer] { qInfo() << "startup time" << startupTimer.elapsed() << "ms"; },
        Qt::SingleShotConnection);
    QObject::connect(&app, &SingleApplication::receivedMessage, &app, &InstanceMessage::onReceivedMessage,
                     Qt::DirectConnection);
    QObject::connect(
        &app, &SingleApplication::instanceStarted, &app, [] { qInfo() << "Application is instanceStarted"; },
        Qt::DirectConnection);

    window->centreOnScreen();
    // The document's tab is made before the window shows: its file then opens on the task thread while the tab is
    // built and the window shown, and the window is laid out and styled once, with the tab in it.
    if (opening)
        window->OnOpenFile(firstFile);
    startPhase("open-asked");
    window->show();
    window->onAddStartGa(opening);
    window->activateWindow();
    startPhase("window-shown");
    fonts.join();
    // Work left for after the first page paint waits no longer than this, nor at all when nothing opens.
    QTimer::singleShot(opening ? kFirstPaintFallbackMs : 0, &app, &AfterFirstPaint::markDone);

    const int code = QApplication::exec();
    // A run that ends before its first page paint still saves what start-up held back.
    AbstractConfig::setHoldWritesUntilFirstPaint(false);
    Singleton<Framework>::instance()->uninit();
    // Starts handed over while this instance was closing would be lost with it; they run anew now that its
    // settings are written.
    InstanceMessage::handOnLeftMessages();
    return code;
}
