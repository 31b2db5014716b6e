#include "shell/quitsignals.h"

#include "shell/instancemessage.h"

#include "app/abstracttask.h"
#include "app/framework.h"
#include "app/nornalog.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "config/abstractconfig.h"
#include "document/docbusinesscontroller.h"
#include "mainwindow/doctabpage.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/ntabwidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace QuitSignals {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Written by the handler, read by the notifier on the GUI thread.
int s_pipe[2] = {-1, -1};
QSocketNotifier *s_notifier = nullptr;
std::function<void()> s_quit;
bool s_ending = false;

void onSignal(int signal)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // Non-blocking: a full pipe already holds a signal to act on.
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}

// Runs after every task queued before it: its end means that the auto-save copies asked for are written.
class QueueEnd : public AbstractTask
{
public:
    QueueEnd() : AbstractTask(QSharedPointer<vyx::TaskReqParam>::create()) {}
    void execute(QSharedPointer<vyx::TaskRspParam> *) override {}
};

void finish()
{
    qInfo() << "auto-save copies written; quitting";
    if (s_quit)
        s_quit();
}

void onSignalRead()
{
    unsigned char bytes[16];
    int signal = 0;
    for (ssize_t n; (n = ::read(s_pipe[0], bytes, sizeof(bytes))) > 0;)
        signal = bytes[n - 1];
    if (signal == 0 || s_ending)
        return;
    s_ending = true;
    // The next one ends the program at once, as it would have without these handlers.
    for (int each : kSignals)
        std::signal(each, SIG_DFL);
    qInfo() << "signal" << signal << "received: writing the auto-save copies of changed documents";
    const std::shared_ptr<Framework> framework = Singleton<Framework>::instance();
    for (MainWindow *window : framework->allMainWnd()) {
        const nTabWidget *tabs = window->tabWidget();
        for (int pageIndex : tabs->GetAllPageIndex()) {
            const auto *page = qobject_cast<DocTabPage *>(tabs->GetTab(pageIndex));
            if (const QSharedPointer<DocBusinessController> controller = page ? page->getDocBC() : nullptr)
                controller->autoSaveNow();
        }
    }
    const std::shared_ptr<TaskManager> tasks = Singleton<TaskManager>::instance();
    if (!tasks) {
        finish();
        return;
    }
    auto *end = new QueueEnd;
    QObject::connect(end, &AbstractTask::finished, s_notifier, &finish, Qt::QueuedConnection);
    tasks->addTask(QSharedPointer<AbstractTask>(end));
}

} // namespace

bool install(std::function<void()> quit)
{
    s_quit = std::move(quit);
    s_ending = false;
    if (!s_notifier) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, s_pipe) != 0) {
            qWarning() << "no pipe for the quit signals:" << std::strerror(errno);
            return false;
        }
        s_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(s_notifier, &QSocketNotifier::activated, s_notifier, &onSignalRead);
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool installed = true;
    for (int each : kSignals)
        installed = ::sigaction(each, &action, nullptr) == 0 && installed;
    return installed;
}

void endRun()
{
    if (QThread::currentThread()->loopLevel() <= 1) {
        QCoreApplication::exit(0);
        return;
    }
    // What main does after its event loop; then nothing that waits below this call may run on.
    AbstractConfig::setHoldWritesUntilFirstPaint(false);
    Singleton<Framework>::instance()->uninit();
    InstanceMessage::handOnLeftMessages();
    if (NornaLog *log = NornaLog::GetNornaLog())
        log->waitForIdle();
    ::_exit(0);
}

} // namespace QuitSignals
