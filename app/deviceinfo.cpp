#include "app/deviceinfo.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

namespace {

// Set in the environment of the renderer probe: this same executable, started to read the renderer and end.
constexpr char kProbeVariable[] = "CORVANDELL_GL_RENDERER_PROBE";

QString rendererOfNewContext()
{
    QOpenGLContext context;
    if (!context.create())
        return QString();
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return QString();
    const auto *renderer = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QString text = renderer ? QString::fromUtf8(renderer).trimmed() : QString();
    context.doneCurrent();
    return text;
}

// The probe's side. A GL driver, once loaded, keeps its memory (tens of MB) and its worker threads until the process
// ends, whatever becomes of the context; so the renderer is read in a child that ends right after. The child is this
// executable (the program or a test), caught here before main runs, which works for every executable that can ask.
void runRendererProbe()
{
    if (!qEnvironmentVariableIsSet(kProbeVariable))
        return;
    qunsetenv(kProbeVariable);
    static int argc = 1;
    static char name[] = "renderer-probe";
    static char *argv[] = {name, nullptr};
    QString renderer;
    {
        QGuiApplication app(argc, argv);
        renderer = rendererOfNewContext();
    }
    std::fputs(renderer.toUtf8().constData(), stdout);
    std::fflush(stdout);
    std::_Exit(0);
}

Q_CONSTRUCTOR_FUNCTION(runRendererProbe)

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(64 * 1024);
}

} // namespace

namespace DeviceInfo {

QString memorySizeFromMeminfo(const QByteArray &meminfo)
{
    static const QRegularExpression total(QStringLiteral("^MemTotal:\\s*(\\d+)\\s*kB"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = total.match(QString::fromLatin1(meminfo));
    if (!match.hasMatch())
        return QString();
    bool ok = false;
    const qint64 kilobytes = match.captured(1).toLongLong(&ok);
    return ok ? QString::number(kilobytes / 1024) + QStringLiteral("MB") : QString();
}

QString memorySize()
{
    return memorySizeFromMeminfo(readSmallFile(QStringLiteral("/proc/meminfo")));
}

QString computerModel(const QString &dmiDir)
{
    return QString::fromUtf8(readSmallFile(dmiDir + QStringLiteral("/product_name"))).trimmed();
}

QString displayMake()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? QString() : screens.first()->manufacturer().trimmed();
}

namespace {

bool g_rendererAsked = false;
QString g_renderer;

// Starts the probe child: this executable with the probe variable set, at the lowest priority, so that it takes no
// processor time the window and the pages need.
void startProbe(QProcess *probe)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kProbeVariable), QStringLiteral("1"));
    probe->setProcessEnvironment(env);
    probe->setStandardErrorFile(QProcess::nullDevice());
    probe->setChildProcessModifier([] { setpriority(PRIO_PROCESS, 0, 19); });
    probe->start(QCoreApplication::applicationFilePath(), QStringList());
}

QString probeAnswer(QProcess *probe)
{
    if (probe->exitStatus() == QProcess::NormalExit && probe->exitCode() == 0)
        return QString::fromUtf8(probe->readAllStandardOutput()).trimmed().left(256);
    return QString();
}

constexpr int kProbeTimeoutMs = 5000;

} // namespace

QString graphicsRenderer()
{
    if (g_rendererAsked)
        return g_renderer;
    g_rendererAsked = true;
    QProcess probe;
    // The window keeps painting and taking results meanwhile (user input waits).
    QEventLoop loop;
    QObject::connect(&probe, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&probe, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(kProbeTimeoutMs, &loop, &QEventLoop::quit);
    startProbe(&probe);
    if (probe.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (probe.state() != QProcess::NotRunning) {
        probe.kill();
        probe.waitForFinished();
        return g_renderer;
    }
    g_renderer = probeAnswer(&probe);
    return g_renderer;
}

void requestGraphicsRenderer(QObject *receiver, std::function<void(const QString &)> done)
{
    if (g_rendererAsked) {
        QTimer::singleShot(0, receiver, [done] { done(g_renderer); });
        return;
    }
    g_rendererAsked = true;
    auto *probe = new QProcess;
    QPointer<QObject> target(receiver);
    auto finish = [probe, target, done](bool answered) {
        // Once: the kill below reports finished() again.
        if (probe->property("reported").toBool())
            return;
        probe->setProperty("reported", true);
        probe->disconnect();
        if (answered) {
            g_renderer = probeAnswer(probe);
        } else if (probe->state() != QProcess::NotRunning) {
            probe->kill();
            probe->waitForFinished();
        }
        probe->deleteLater();
        if (target)
            done(g_renderer);
    };
    QObject::connect(probe, &QProcess::finished, probe, [finish] { finish(true); });
    QObject::connect(probe, &QProcess::errorOccurred, probe, [probe, finish](QProcess::ProcessError error) {
        // A crash is followed by finished(); a child that never started is not.
        if (error == QProcess::FailedToStart)
            finish(false);
    });
    QTimer::singleShot(kProbeTimeoutMs, probe, [finish] { finish(false); });
    startProbe(probe);
}

} // namespace DeviceInfo

QStringList getDisplayBrand()
{
    QStringList names;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        if (!screen->model().isEmpty())
            names << screen->model();
    }
    return names;
}
