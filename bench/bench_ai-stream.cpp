// An AI answer streaming into a long conversation (scripts/bench ai-stream [--rounds N]): the loopback AI service
// (TLS, the same fake the tests use) streams a 2,000-piece answer at 1,000 pieces a second into the panel, which
// already holds 200 rows. Each 20 ms tick of the panel's drain is timed from its start to the end of a synchronous
// repaint of the list (taking the queued pieces, the row update, the relayout, the scroll and the paint); and the
// wait from the "DONE" frame's arrival at the client to the question box being enabled again. Budgets: DONE to the
// box under 50 ms; a tick under 5 ms. No peer: nothing else streams into this panel.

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
#include <QResource>
#include <QSettings>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTextStream>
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
    fakes::FakeAccountService api;
    if (!api.start(true, tls->certificate, tls->key))
        return 1;
    fakes::FakeAiService ai(&api);
    ai.token = QStringLiteral("bench-token");
    for (int i = 0; i < 2000; ++i)
        ai.pieces << (i % 12 == 11 ? QStringLiteral("word.\n") : QStringLiteral("word "));
    ai.pieceIntervalMs = 1;
    QFile::remove(RequestResource::networkIniPath());
    QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Services/ApiUrl"), api.baseUrl());
    settings.sync();
    auto account = UserRightsCenter::instance();
    account->userContext()->userInfo.userId = QStringLiteral("bench");
    account->userContext()->userInfo.authorization = ai.token;

    QSharedPointer<DocBusinessController> controller(new DocBusinessController);
    controller->setFileId(QStringLiteral("bench-file"));
    AiFrame frame(controller);
    frame.resize(320, 800);
    frame.show();
    // The bench drives the 20 ms drain itself, to time each tick.
    frame.setTimerIntervals(24 * 3600 * 1000, 5);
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
    frame.aiManager()->createDataRecvWebSocket();
    if (!waitFor([&] { return frame.aiManager()->connectStatus(); }, 10000)) {
        out << "socket did not connect\n";
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    double lastPieceAt = 0;
    QObject::connect(frame.aiManager(), &AiManager::signalTextReceived,
                     [&] { lastPieceAt = clock.nsecsElapsed() / 1e6; });
    QList<double> ticks;
    QList<double> doneToBox;
    int rowsBefore = frame.model()->rowCount();
    out << "ai-stream: " << rounds << " answers of " << ai.pieces.size() << " pieces at about 1,000 a second into "
        << rowsBefore << " rows; " << bench::cores() << " cores\n";
    QTimer drain;
    drain.setTimerType(Qt::PreciseTimer);
    drain.setInterval(20);
    double enabledAt = 0;
    QObject::connect(&drain, &QTimer::timeout, [&] {
        const double start = clock.nsecsElapsed() / 1e6;
        frame.appendGptMessage();
        list->viewport()->repaint();
        const double end = clock.nsecsElapsed() / 1e6;
        ticks << end - start;
        if (box->isEnabled() && enabledAt == 0)
            enabledAt = end;
    });
    for (int round = 0; round < rounds + 1; ++round) {
        box->setEnabled(true);
        box->setPlainText(QStringLiteral("Please explain it again, at length."));
        frame.slotSendMessageClicked();
        enabledAt = 0;
        const int ticksBefore = int(ticks.size());
        drain.start();
        if (!waitFor([&] { return enabledAt > 0; }, 60000)) {
            out << "the answer did not end\n";
            return 1;
        }
        drain.stop();
        const QString text = frame.model()->rowData(frame.model()->rowCount() - 1)->aiText;
        if (text.size() != ai.pieces.join(QString()).size()) {
            out << "answer incomplete: " << text.size() << " characters\n";
            return 1;
        }
        if (round == 0) { // warm-up
            ticks = ticks.mid(0, ticksBefore);
            continue;
        }
        doneToBox << enabledAt - lastPieceAt;
        out << "round " << round << ": " << (ticks.size() - ticksBefore) << " ticks, DONE to box "
            << QString::number(enabledAt - lastPieceAt, 'f', 1) << " ms\n";
    }
    out << "tick (pieces taken, row, relayout, scroll, paint): median " << QString::number(bench::median(ticks), 'f', 2)
        << " ms, 99th percentile " << QString::number(percentile(ticks, 0.99), 'f', 2) << " ms, max "
        << QString::number(bench::maximum(ticks), 'f', 2) << " ms over " << ticks.size() << " ticks\n";
    out << "DONE frame to question box enabled: " << bench::minMedian(doneToBox) << "\n";
    out << "rows at the end: " << frame.model()->rowCount() << "\n";
    out.flush();
    Singleton<RequestManager>::instance()->release();
    return 0;
}
