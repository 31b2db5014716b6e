// An AI answer streaming into a long conversation (scripts/bench ai-stream [--rounds N]): the loopback AI service
// (TLS, the same fake the tests use, on a thread of its own) streams a 2,000-piece answer, a piece each 1 ms, into
// the panel's chat page, which already holds 200 rows. Each 20 ms tick of the panel's drain is timed from its start
// to the end of the posted events it leaves, among them the window's paint of what changed (taking the queued
// pieces, the row update, the relayout, the scroll and the paint); and the wait from the "DONE" frame's arrival at
// the client to the question box being enabled again. Budgets: DONE to the box under 50 ms; a tick under 5 ms. No
// peer: nothing else streams into this panel.

#include "ai/aidataitemmodel.h"
#include "ai/aiframe.h"
#include "ai/aimanager.h"
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "benchutil.h"
#include "document/docbusinesscontroller.h"
#include "fakes/fakeaiservice.h"
#include "fakes/testtls.h"
#include "services/account/usercontext.h"
#include "services/account/userrightscenter.h"
#include "services/network/requestmanager.h"
#include "services/network/requestresource.h"

#include <keychain/secretstore.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStackedWidget>
#include <QResource>
#include <QSettings>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTextStream>
#include <QThread>
#include <QTimer>

namespace {

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(qMin(int(values.size()) - 1, int(p * values.size())));
}

// Runs the event loop until done holds or the time runs out.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Hands the timer events of a 20 ms timer to a handler, which delivers them itself.
struct TickTimer : QObject
{
    explicit TickTimer(std::function<void(QObject *, QEvent *)> handler) : m_handler(std::move(handler)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *timer = qobject_cast<QTimer *>(watched);
        if (event->type() != QEvent::Timer || !timer || timer->interval() != 20)
            return false;
        m_handler(watched, event);
        return true;
    }
    std::function<void(QObject *, QEvent *)> m_handler;
};

// Counts the paints of the widget it watches.
struct PaintCounter : QObject
{
    int count = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QStringList args = app.arguments().mid(1);
    const int rounds = qMax(1, bench::takeOption(args, QStringLiteral("--rounds"), 3));
    QTextStream out(stdout);
    QResource::registerResource(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/res/generalres.rcc"));
    SettingsUtil::setSecretStore(std::make_unique<vyxkeychain::MemorySecretStore>());

    const std::unique_ptr<fakes::TestTls> tls = fakes::TestTls::create();
    if (!tls) {
        out << "openssl failed\n";
        return 1;
    }
    tls->trust();
    // The service runs on a thread of its own, as a real one runs elsewhere: a busy panel must not slow the stream.
    QThread serverThread;
    serverThread.start();
    QObject serverContext;
    serverContext.moveToThread(&serverThread);
    auto onServer = [&](const std::function<void()> &work) {
        QMetaObject::invokeMethod(&serverContext, work, Qt::BlockingQueuedConnection);
    };
    std::unique_ptr<fakes::FakeAccountService> api;
    std::unique_ptr<fakes::FakeAiService> ai;
    bool started = false;
    QString baseUrl;
    QStringList pieces;
    for (int i = 0; i < 2000; ++i)
        pieces << (i % 12 == 11 ? QStringLiteral("word.\n") : QStringLiteral("word "));
    const QString token = QStringLiteral("bench-token");
    onServer([&] {
        api = std::make_unique<fakes::FakeAccountService>();
        started = api->start(true, tls->certificate, tls->key);
        baseUrl = api->baseUrl();
        ai = std::make_unique<fakes::FakeAiService>(api.get());
        ai->token = token;
        ai->pieces = pieces;
        ai->pieceIntervalMs = 1;
    });
    auto stopServer = [&] {
        onServer([&] {
            ai.reset();
            api.reset();
        });
        serverThread.quit();
        serverThread.wait();
    };
    if (!started) {
        out << "the fake service did not start\n";
        stopServer();
        return 1;
    }
    QFile::remove(RequestResource::networkIniPath());
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Services/ApiUrl"), baseUrl);
    settings.sync();
    auto account = UserRightsCenter::instance();
    account->userContext()->userInfo.userId = QStringLiteral("bench");
    account->userContext()->userInfo.authorization = token;

    QSharedPointer<DocBusinessController> controller(new DocBusinessController);
    controller->setFileId(QStringLiteral("bench-file"));
    AiFrame frame(controller);
    frame.resize(320, 800);
    frame.show();
    // The chat page, as after a history load or a start (the fake has no history for this file).
    frame.form().aiStackedWidget->setCurrentIndex(2);
    frame.setTimerIntervals(20, 5);
    QListView *list = frame.findChild<QListView *>(QStringLiteral("aiListView"));
    QTextEdit *box = frame.form().aiTextEdit;
    for (int i = 0; i < 100; ++i) {
        auto *question = new AiMessageData;
        question->roleType = AiMessageData::Question;
        question->aiText = QStringLiteral("Question %1: what does section %1 say about the figures?").arg(i);
        question->time = QStringLiteral("2024/01/01 10:00:00");
        auto *answer = new AiMessageData;
        answer->roleType = AiMessageData::Answer;
        answer->aiText = QStringLiteral("It says that the figures of section %1 grew. ").arg(i).repeated(1 + i % 4);
        answer->time = QStringLiteral("2024/01/01 10:00:05");
        frame.model()->addData(question);
        frame.model()->addData(answer);
    }
    QElapsedTimer clock;
    clock.start();
    double firstPieceAt = 0;
    double lastPieceAt = 0;
    QObject::connect(frame.aiManager(), &AiManager::signalTextReceived, [&] {
        lastPieceAt = clock.nsecsElapsed() / 1e6;
        if (firstPieceAt == 0)
            firstPieceAt = lastPieceAt;
    });
    PaintCounter paints;
    list->viewport()->installEventFilter(&paints);
    QList<double> ticks;
    QList<double> tickCpu; // the GUI thread's processor time in each tick: less moved by the machine's load
    QList<double> doneToBox;
    QList<double> rates;
    double enabledAt = 0;
    // The panel's own drain is timed: its 20 ms timer's ticks are caught on their way to the timer.
    TickTimer drain([&](QObject *timer, QEvent *event) {
        const double start = clock.nsecsElapsed() / 1e6;
        const double cpuStart = threadCpuMs();
        timer->event(event); // the timer's timeout: the panel's drain
        // What the event loop does next after a tick: the posted events, among them the window's update request,
        // which paints what changed (list and scroll bar). The paint count printed per round shows it happened.
        QCoreApplication::sendPostedEvents();
        const double end = clock.nsecsElapsed() / 1e6;
        ticks << end - start;
        tickCpu << threadCpuMs() - cpuStart;
        if (box->isEnabled() && enabledAt == 0)
            enabledAt = end;
    });
    // The panel's two timers of its own: the 5 ms wait-icon turn and the 20 ms drain, told apart when they tick.
    for (QTimer *timer : frame.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        timer->installEventFilter(&drain);

    auto run = [&]() -> int {
        frame.aiManager()->createDataRecvWebSocket();
        if (!waitFor([&] { return frame.aiManager()->connectStatus(); }, 10000)) {
            out << "socket did not connect\n";
            return 1;
        }
        const int rowsBefore = frame.model()->rowCount();
        if (!list->isVisible()) {
            out << "the list is not on screen\n";
            return 1;
        }
        out << "ai-stream: " << rounds << " answers (after a warm-up) of " << pieces.size() + 1
            << " pieces (\"DONE\" included), sent 1 ms apart by the loopback service (TLS) on its own thread, into "
            << rowsBefore << " rows; panel 320 x 800; " << bench::cores() << " cores\n";
        out << "tick: the panel's 20 ms drain (queued pieces taken, the answer row updated, the list relaid and "
               "scrolled), then the posted events it leaves and the paint of what changed in the window\n";
        for (int round = 0; round < rounds + 1; ++round) {
            box->setEnabled(true);
            box->setPlainText(QStringLiteral("Please explain it again, at length."));
            firstPieceAt = 0;
            enabledAt = 0;
            const int ticksBefore = int(ticks.size());
            const int paintsBefore = paints.count;
            frame.slotSendMessageClicked();
            if (!waitFor([&] { return enabledAt > 0; }, 120000)) {
                const AiMessageData *lastRow = frame.model()->rowData(frame.model()->rowCount() - 1);
                out << "the answer did not end: socket " << (frame.aiManager()->connectStatus() ? "up" : "down")
                    << ", last row role " << int(lastRow ? lastRow->roleType : -1) << " with "
                    << (lastRow ? lastRow->aiText.size() : -1) << " characters\n";
                return 1;
            }
            const QString text = frame.model()->rowData(frame.model()->rowCount() - 1)->aiText;
            if (text.size() != pieces.join(QString()).size()) {
                out << "answer incomplete: " << text.size() << " characters\n";
                return 1;
            }
            const int roundTicks = int(ticks.size()) - ticksBefore;
            if (round == 0) { // warm-up
                ticks = ticks.mid(0, ticksBefore);
                tickCpu = tickCpu.mid(0, ticksBefore);
                continue;
            }
            const double streamMs = lastPieceAt - firstPieceAt;
            rates << (pieces.size() + 1) * 1000.0 / qMax(1.0, streamMs);
            doneToBox << enabledAt - lastPieceAt;
            if (paints.count - paintsBefore < roundTicks)
                out << "warning: fewer list paints than ticks: some ticks were not painted within them\n";
            out << "round " << round << ": stream received in " << QString::number(streamMs, 'f', 0) << " ms ("
                << QString::number(rates.last(), 'f', 0) << " pieces a second), " << roundTicks << " ticks, "
                << (paints.count - paintsBefore) << " list paints, DONE to box "
                << QString::number(enabledAt - lastPieceAt, 'f', 1) << " ms\n";
        }
        out << "tick: median " << QString::number(bench::median(ticks), 'f', 2) << " ms, 99th percentile "
            << QString::number(percentile(ticks, 0.99), 'f', 2) << " ms, max "
            << QString::number(bench::maximum(ticks), 'f', 2) << " ms over " << ticks.size() << " ticks\n";
        out << "tick, processor time of the GUI thread: median " << QString::number(bench::median(tickCpu), 'f', 2)
            << " ms, 99th percentile " << QString::number(percentile(tickCpu, 0.99), 'f', 2) << " ms\n";
        out << "DONE frame to question box enabled: " << bench::minMedian(doneToBox) << "\n";
        out << "rows at the end: " << frame.model()->rowCount() << "\n";
        return 0;
    };
    const int result = run();
    out.flush();
    Singleton<RequestManager>::instance()->release();
    stopServer();
    return result;
}
