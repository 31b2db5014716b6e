#include "app/deviceinfo.h"
#include "support/testmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// Threads of this process and whether a GL driver library is mapped into it.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

bool glLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = maps.readAll();
    return text.contains("libGLX") || text.contains("libEGL") || text.contains("_dri.so") || text.contains("libLLVM");
}

} // namespace

class tst_DeviceInfo : public QObject
{
    Q_OBJECT

private slots:
    void probeChildAnswersAndEnds();
    void rendererLeavesNothingBehind();
};

// The probe is this executable started with its variable set: it answers on one line and ends before any test runs.
void tst_DeviceInfo::probeChildAnswersAndEnds()
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVANDELL_GL_RENDERER_PROBE"), QStringLiteral("1"));
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("probeChildAnswersAndEnds")});
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    const QByteArray output = probe.readAllStandardOutput();
    QVERIFY2(!output.contains("Start testing") && !output.contains('\n'), output.constData());
}

// Under a real X server the driver loads, in the child: this process gains no GL library and no thread, and a
// later call answers from what the first read.
void tst_DeviceInfo::rendererLeavesNothingBehind()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed");
    // The server picks a free display itself and names it on its output: two runs at once never share one.
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
    QVERIFY(xvfb.waitForStarted());
    QByteArray named;
    QTRY_VERIFY_WITH_TIMEOUT((named += xvfb.readAllStandardOutput()).contains('\n'), 10000);
    bool numeric = false;
    const int display = named.trimmed().toInt(&numeric);
    QVERIFY2(numeric, named.constData());
    // Only the child uses them: this process's platform is already up.
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
    qputenv("QT_QPA_PLATFORM", "xcb");

    const bool loadedBefore = glLoaded();
    const int threadsBefore = threadCount();
    // The program asks in the background; the answer comes once, to a receiver that still exists.
    QString renderer;
    int answers = 0;
    QObject receiver;
    DeviceInfo::requestGraphicsRenderer(&receiver, [&](const QString &text) {
        renderer = text;
        ++answers;
    });
    QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 15000);
    // The probe runs at the lowest priority and gives up after 5 s; on a machine busy with other tests it may not
    // answer in time, which is allowed. What must hold either way: nothing of GL stays in this process.
    if (renderer.isEmpty())
        qWarning("the renderer probe did not answer in time");
    QCOMPARE(glLoaded(), loadedBefore);
    QCOMPARE(threadCount(), threadsBefore);

    xvfb.terminate();
    QVERIFY(xvfb.waitForFinished(10000));
    QCOMPARE(DeviceInfo::graphicsRenderer(), renderer);
    QCOMPARE(answers, 1);
}

VYX_TEST_MAIN(tst_DeviceInfo)
#include "tst_deviceinfo.moc"
