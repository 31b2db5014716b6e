/*
 * Starts the application, shows one main window and runs the event loop until it ends. The
 * framework is initialised before the window is made and shut down after the loop returns. A file
 * can arrive in two ways: as the first command-line argument, opened here once the window is
 * shown, or in a message from another instance, handled by InstanceMessage.
 */
#include "app/framework.h"
#include "app/shell/instancemessage.h"
#include "app/shell/macopenmethod.h"
#include "app/singleton.h"
#include "mainwindow/mainwindow.h"

#include <singleinstance/singleapplication.h>

#include <QDir>
#include <QElapsedTimer>
#include <QScreen>

int main(int argc, char *argv[])
{
    // Must be set before the application object exists.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // Names the application-data folder and the single-instance key.
    QCoreApplication::setOrganizationName(QStringLiteral("Corvandell"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvandell PDF"));

    SingleApplication app(argc, argv, true, SingleApplication::Mode::User, 1000);
    QApplication::setApplicationDisplayName(QStringLiteral("Corvandell PDF"));

    auto *openFilter = new MacOpenMethod(nullptr);
    app.installEventFilter(openFilter);

    QDir::setCurrent(QCoreApplication::applicationDirPath());
    // Closing the last window ends exec() below, which leads on to uninit().
    QApplication::setQuitOnLastWindowClosed(true);

    QElapsedTimer startupTimer;
    startupTimer.start();

    Singleton<Framework>::instance()->init();

    qInfo() << "argc: " << argc;
    if (argc >= 2)
        qInfo() << "argv1: " << QString::fromLocal8Bit(argv[1]);
    qInfo() << "argv0: " << QString::fromLocal8Bit(argv[0]);

    auto *window = new MainWindow(nullptr);
    if (Singleton<Framework>::instance()->isFirstRun())
        Singleton<Framework>::instance()->addUserGuide();

    // Connected before show() so that the first winShow is not missed; the single-shot connection
    // logs only that one. The lambda's copy of the timer keeps the start time taken above.
    QObject::connect(
        window, &MainWindow::winShow, &app,
        [startupTimer] { qInfo() << "startup time" << startupTimer.elapsed() << "ms"; },
        Qt::SingleShotConnection);
    // A direct connection runs the handler inside the emit, before the signal returns to its
    // sender.
    QObject::connect(&app, &SingleApplication::receivedMessage, &app, &InstanceMessage::onReceivedMessage,
                     Qt::DirectConnection);
    QObject::connect(
        &app, &SingleApplication::instanceStarted, &app, [] { qInfo() << "Application is instanceStarted"; },
        Qt::DirectConnection);

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // Halves the space left on each axis: a 1200 x 800 window on a 1920 x 1080 screen moves to
        // (360, 140).
        const QRect area = screen->geometry();
        window->move((area.width() - window->width()) / 2, (area.height() - window->height()) / 2);
    }
    window->show();
    window->onAddStartGa(argc > 1);
    window->activateWindow();

    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 2) {
        QString path = args.at(1);
        // Same separator rule as InstanceMessage::parse(), so both ways of opening a file hand
        // OnOpenFile() the same form of path.
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        window->OnOpenFile(path);
    }

    const int code = QApplication::exec();
    Singleton<Framework>::instance()->uninit();
    return code;
}
