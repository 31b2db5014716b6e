// Launching the real program on an X server, from the start of its process until its window is visually complete,
// against evince opening the same file. Both run on one Xvfb (1280x1024, 24 bits, no window manager) with a fresh
// home and XDG folders and a private session bus each time. "Visually complete" is the time of the last change on
// screen before the screen stays unchanged for a second: the bench polls the whole screen and compares each grab with
// the one before, so the poll period and the grab's cost bound the error, equally for both sides.
//   bench_launch [FILE|-] [--runs N]
// Without FILE (or with "-") it opens the benchmarks' own 1,600-page document. Rounds run the program and evince back
// to back after a warm-up; the last line is "ratio <program/evince>", the median of the rounds' ratios.
#include "benchutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

constexpr int kPollMs = 5;           // sleep between grabs
constexpr qint64 kStillMs = 1000;    // unchanged this long after the last change: visually complete
constexpr qint64 kNothingMs = 20000; // nothing on screen by then: failed
constexpr qint64 kSettleMs = 60000;  // still changing by then: failed

qint64 monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// One Xvfb for the whole bench. It picks a free display itself and writes its number to a pipe (-displayfd), so no
// fixed display number can collide with another server on the machine. It dies with the bench.
class XServer
{
public:
    ~XServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // The display name (":N"), or empty when the server did not come up within 10 s.
    QByteArray start()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return QByteArray();
        const QByteArray fd = QByteArray::number(fds[1]);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
                     static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        QByteArray number;
        const qint64 deadline = monotonicMs() + 10000;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (m_pid > 0 && !number.endsWith('\n') &&
               ::poll(&p, 1, int(qMax<qint64>(0, deadline - monotonicMs()))) > 0 && ::read(fds[0], &c, 1) == 1)
            number += c;
        ::close(fds[0]);
        number = number.trimmed();
        return number.isEmpty() ? QByteArray() : ":" + number;
    }

    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// Runs in the child before exec: its own process group, so that a kill reaches whatever it started too.
void ownProcessGroup()
{
    ::setpgid(0, 0);
}

void killGroup(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished(10000);
    }
}

// A fresh home and XDG folders, and a private session bus (started before the clock, as a desktop session has one).
class Profile
{
public:
    explicit Profile(const QByteArray &display)
    {
        m_env = bench::freshProfileEnvironment(m_dir);
        m_env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        // No accessibility bus: a desktop session has one running already; here GTK would start it on the clock.
        m_env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));

        m_bus.setProcessEnvironment(m_env);
        m_bus.setStandardErrorFile(QProcess::nullDevice());
        m_bus.setChildProcessModifier(ownProcessGroup);
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (m_bus.waitForReadyRead(10000) && m_bus.canReadLine())
            m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(m_bus.readLine().trimmed()));
        else
            m_env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }
    ~Profile() { killGroup(m_bus); }

    bool isValid() const { return m_dir.isValid() && m_env.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); }
    QProcessEnvironment environment() const { return m_env; }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QProcess m_bus;
};

struct Launch
{
    double firstMs = -1;    // process start to the first change on screen
    double completeMs = -1; // process start to the last change on screen
    double cpuMs = 0;       // processor time of the process (and what it reaped) from start to kill
    QString failure;
    QRect shown; // what differs from the empty screen at the end
};

struct Grabs
{
    int count = 0;
    double costMs = 0; // summed time of grab and compare
    int periods = 0;
    double periodMs = 0; // summed time between one grab and the next
};

// The bench's own connection to the server: the root window's pixels, as the server holds them, in one request.
class Screen
{
public:
    explicit Screen(const QByteArray &display) : m_connection(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_size = QSize(screen->width_in_pixels, screen->height_in_pixels);
    }
    ~Screen() { xcb_disconnect(m_connection); }
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    // 32 bits a pixel at depth 24, rows without padding; empty when the request failed.
    QByteArray grab() const
    {
        if (m_root == 0)
            return QByteArray();
        xcb_get_image_reply_t *reply =
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0,
                                              quint16(m_size.width()), quint16(m_size.height()), ~0u),
                                nullptr);
        if (!reply)
            return QByteArray();
        QByteArray pixels(reinterpret_cast<const char *>(xcb_get_image_data(reply)), xcb_get_image_data_length(reply));
        free(reply);
        return pixels.size() == m_size.width() * m_size.height() * 4 ? pixels : QByteArray();
    }

    QSize size() const { return m_size; }

    // The bounding box of the pixels that differ between two grabs.
    QRect differingArea(const QByteArray &a, const QByteArray &b) const
    {
        QRect area;
        const auto *pa = reinterpret_cast<const quint32 *>(a.constData());
        const auto *pb = reinterpret_cast<const quint32 *>(b.constData());
        for (int y = 0; y < m_size.height(); ++y)
            for (int x = 0; x < m_size.width(); ++x)
                if (pa[y * m_size.width() + x] != pb[y * m_size.width() + x])
                    area |= QRect(x, y, 1, 1);
        return area;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    QSize m_size;
};

Launch launch(const Screen &screen, const QByteArray &empty, const QString &program, const QStringList &args,
              const QByteArray &display, Grabs &grabs)
{
    Launch run;
    Profile profile(display);
    if (!profile.isValid()) {
        run.failure = QStringLiteral("no private session bus (dbus-daemon)");
        return run;
    }
    QProcess process;
    process.setProcessEnvironment(profile.environment());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier(ownProcessGroup);
    const double cpuBefore = bench::childrenCpuMs();
    const qint64 start = monotonicMs();
    process.start(program, args);
    QByteArray previous = empty;
    qint64 lastChange = -1;
    qint64 lastGrab = -1;
    for (;;) {
        const qint64 at = monotonicMs();
        const QByteArray shot = screen.grab();
        if (shot.isEmpty()) {
            run.failure = QStringLiteral("cannot read the screen");
            break;
        }
        const bool changed = shot != previous;
        grabs.costMs += double(monotonicMs() - at);
        if (lastGrab >= 0) {
            grabs.periodMs += double(at - lastGrab);
            ++grabs.periods;
        }
        ++grabs.count;
        lastGrab = at;
        if (changed) {
            if (lastChange < 0)
                run.firstMs = double(at - start);
            lastChange = at;
            previous = shot;
        }
        if (lastChange >= 0 && at - lastChange >= kStillMs)
            break;
        if (lastChange < 0 && at - start >= kNothingMs) {
            run.failure = QStringLiteral("showed nothing within %1 s").arg(kNothingMs / 1000);
            break;
        }
        if (at - start >= kSettleMs) {
            run.failure = QStringLiteral("screen still changing after %1 s").arg(kSettleMs / 1000);
            break;
        }
        if (process.state() == QProcess::NotRunning) {
            run.failure = QStringLiteral("exited (code %1) before the screen settled").arg(process.exitCode());
            break;
        }
        QThread::msleep(kPollMs);
    }
    if (run.failure.isEmpty()) {
        run.completeMs = double(lastChange - start);
        run.shown = screen.differingArea(previous, empty);
    }
    killGroup(process);
    run.cpuMs = bench::childrenCpuMs() - cpuBefore;
    return run;
}

// After a kill the server unmaps the windows; the next run starts only on the empty screen.
bool waitForEmptyScreen(const Screen &screen, const QByteArray &empty)
{
    const qint64 deadline = monotonicMs() + 10000;
    while (monotonicMs() < deadline) {
        if (screen.grab() == empty)
            return true;
        QThread::msleep(20);
    }
    return false;
}

// The bench is the subreaper of what the runs start, so that a helper whose parent was killed first (evince's
// daemon) is reaped here rather than left to an init that may not reap. The X server is the one child kept.
void reapOrphans(pid_t keep)
{
    siginfo_t info{};
    while (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid > 0 && info.si_pid != keep)
        ::waitpid(info.si_pid, nullptr, 0);
}

QString describe(const Launch &run)
{
    if (!run.failure.isEmpty())
        return run.failure;
    const QRect &r = run.shown;
    return QStringLiteral("%1 ms (first change %2 ms; %3x%4 at %5,%6 shown)")
        .arg(run.completeMs, 0, 'f', 0)
        .arg(run.firstMs, 0, 'f', 0)
        .arg(r.width())
        .arg(r.height())
        .arg(r.x())
        .arg(r.y());
}

} // namespace

int main(int argc, char *argv[])
{
    QTextStream out(stdout);
    for (const char *tool : {"Xvfb", "evince", "dbus-daemon"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            out << tool << " is not installed\n";
            return 1;
        }
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    XServer server;
    const QByteArray display = server.start();
    if (display.isEmpty()) {
        out << "Xvfb did not start\n";
        return 1;
    }
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const int runs = bench::takeOption(args, QStringLiteral("--runs"), 5);
    const QString program = bench::programPath(out);
    if (program.isEmpty())
        return 1;
    QTemporaryDir dir;
    const QString file = bench::benchDocument(args.value(0), dir, out);
    if (file.isEmpty() || runs < 1)
        return 1;
    const Screen screen(display);
    const QByteArray empty = screen.grab();
    if (empty.isEmpty()) {
        out << "cannot read the screen of Xvfb " << display << "\n";
        return 1;
    }
    out << "Xvfb " << display << " " << screen.size().width() << "x" << screen.size().height() << ", " << runs
        << " rounds after a warm-up\n";
    out.flush();

    QList<double> ours, peer, oursFirst, peerFirst, oursCpu, peerCpu;
    Grabs grabs;
    for (int round = 0; round <= runs; ++round) {
        const Launch a = launch(screen, empty, program, {file}, display, grabs);
        const bool clearA = waitForEmptyScreen(screen, empty);
        const Launch b = launch(screen, empty, QStringLiteral("evince"), {file}, display, grabs);
        const bool clearB = waitForEmptyScreen(screen, empty);
        reapOrphans(server.pid());
        if (!clearA || !clearB) {
            out << "the screen did not clear after a run\n";
            return 1;
        }
        const QString name = round == 0 ? QStringLiteral("warm-up") : QStringLiteral("round %1").arg(round);
        out << name << ": program " << describe(a) << ", evince " << describe(b) << "\n";
        out.flush();
        if (round == 0 || !a.failure.isEmpty() || !b.failure.isEmpty())
            continue;
        ours << a.completeMs;
        peer << b.completeMs;
        oursFirst << a.firstMs;
        peerFirst << b.firstMs;
        oursCpu << a.cpuMs;
        peerCpu << b.cpuMs;
    }
    if (ours.isEmpty()) {
        out << "no round completed on both sides\n";
        return 1;
    }

    out << "both: process start to the last change on screen before it stays unchanged for " << kStillMs / 1000.0
        << " s, fresh profile, private session bus (started before the clock), no accessibility"
        << " bus, Xvfb " << screen.size().width() << "x" << screen.size().height() << ", no window manager\n";
    out << "screen polled every " << QString::number(grabs.periodMs / qMax(1, grabs.periods), 'f', 1)
        << " ms on average (grab and compare " << QString::number(grabs.costMs / qMax(1, grabs.count), 'f', 1)
        << " ms, then " << kPollMs << " ms asleep): the error bound, the same for both sides\n";
    out << "first change on screen: program " << bench::minMedian(oursFirst) << ", evince "
        << bench::minMedian(peerFirst) << "\n";
    out << "processor time of the process, start to kill (less moved by the load on the machine): program "
        << bench::minMedian(oursCpu) << ", evince " << bench::minMedian(peerCpu) << "\n";
    out << "program (" << QFileInfo(program).fileName() << " FILE) " << bench::minMedian(ours) << "\n";
    out << "evince FILE                " << bench::minMedian(peer) << "\n";
    out << "ratio " << QString::number(bench::medianRatio(ours, peer), 'f', 3) << "\n";
    return 0;
}
