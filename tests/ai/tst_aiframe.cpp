/*
 * Drives the AI panel through its own widgets against loopback services and compares what it shows
 * with what the services received. The tests share one plain document and one set of services,
 * which init() puts back to a known state before each test function and data row, so a test sets
 * only the file id, script and cues it needs. The usual path is to make a frame, click the start
 * button, wait for the summary and then send questions with ask(). Replies come in through the
 * event loop, so their effects are awaited with the QTRY macros, while a plain compare right after
 * a step also shows that the step took effect at once.
 */
#include "aitestbench.h"

#include "ai/aidataitemmodel.h"
#include "ai/filelabel.h"
#include "document/bus/signalcenter.h"
#include "document/saverspaction.h"
#include "support/promptdriver.h"
#include "support/testmain.h"
#include "widgets/checkpermissionwidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QUrlQuery>
#include <QtTest>

using aitest::BoxDriver;
using aitest::makeFrame;
using fakes::FakeAiService;

namespace {

// Writes the conversation as one string, each row led by its kind: "T:" for a tip such as
// "Uploading...", "Q:" for a question and "A:" for anything else. A question with its answer reads
// "Q:q1|A:p1p2", so one compare covers the order, kind and text of the rows.
QString rowsOf(const AiFrame &frame)
{
    QStringList out;
    for (int i = 0; i < frame.model()->rowCount(); ++i) {
        const AiMessageData *record = frame.model()->rowData(i);
        const char *kind = record->roleType == AiMessageData::Tip        ? "T:"
                           : record->roleType == AiMessageData::Question ? "Q:"
                                                                         : "A:";
        out << QString::fromLatin1(kind) + record->aiText;
    }
    return out.join(QLatin1Char('|'));
}

// Index 1 is the page with the start button, shown before a start and again after a failed one;
// index 2 is the conversation.
int page(const AiFrame &frame)
{
    return frame.form().aiStackedWidget->currentIndex();
}

// Counts the lines logged with a given text while it lives.
class LogCounter
{
public:
    // Qt's message handler is a plain function without a context pointer, so the state is static
    // and only one counter may live at a time. A second one would store handle() as its own
    // previous handler and call itself without end.
    explicit LogCounter(const QString &text)
    {
        s_text = text;
        s_count = 0;
        // Installed last, so the first message handled already finds the text and a count of zero.
        s_previous = qInstallMessageHandler(handle);
    }
    ~LogCounter() { qInstallMessageHandler(s_previous); }
    int count() const { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // A line counts when it contains the text anywhere, and once however often the text occurs
        // in it.
        if (message.contains(s_text))
            ++s_count;
        // Messages are passed on, so the test's normal log output is kept while counting.
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QString s_text;
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

// Sends a question as a user does, with Return in the text box. The box is off while an answer is
// awaited, so callers first wait until it is on again.
void ask(AiFrame &frame, const QString &text)
{
    frame.form().aiTextEdit->setPlainText(text);
    QTest::keyClick(frame.form().aiTextEdit, Qt::Key_Return);
}

} // namespace

class tst_AiFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void uploadAnalyseSummariseOnceThenChatAndHistory();
    void knownIdSkipsTheUpload();
    void startGates_data();
    void startGates();
    void brokenStream();
    void slowStream();
    void answerShowsWhileItStreams();
    void noQuestionWhileTheSummaryStreams();
    void retryAsksTheQuestionAgain();
    void historyPaging();
    void longAnswersEndInView();
    void failures_data();
    void failures();

private:
    aitest::Services m_services;
    // Opened once for all tests; a test that changes its file id or modified flag relies on init()
    // to undo that.
    QSharedPointer<DocBusinessController> m_plain;
    // Kept to compare with the path the upload is called with.
    QString m_plainPath;
};

void tst_AiFrame::initTestCase()
{
    QVERIFY(m_services.start());
    m_plainPath = PdfFixtures::writePages(m_services.dir.path(), "plain.pdf", PdfFixtures::numberedPages(2));
    m_plain = aitest::Services::open(m_plainPath);
    QVERIFY(m_plain);
}

void tst_AiFrame::cleanupTestCase()
{
    // Null when initTestCase failed before the document was open.
    if (m_plain)
        m_plain->release();
    // The last reference goes before stop() takes down the managers.
    m_plain.reset();
    m_services.stop();
}

// Qt Test calls this before each test function and before each data row, so no row sees the
// requests, scripts or failures of the one before it.
void tst_AiFrame::init()
{
    aitest::Services::setPolicy(true);
    // Without a file id a start has to upload the document; tests that want to skip the upload set
    // an id of their own.
    m_plain->setFileId(QString());
    m_plain->setNoUndoModify(false);
    m_services.cloud->clearCalls();
    m_services.cloud->uploadFails = false;
    FakeAiService &ai = *m_services.ai;
    // Cues are kept in two places, the AI routes and the account service below them, and both have
    // to be emptied.
    ai.clearCues();
    m_services.api.clearCues();
    ai.refuseUpgrades = 0;
    ai.problems.clear();
    ai.received.clear();
    ai.script = FakeAiService::Answer;
    // The default answer comes in three pieces, which the panel has to join to "Hello, world".
    ai.pieces = QStringList{"Hello", ", ", "world"};
    ai.dialogs.clear();
    // Tests count the request paths or look for one among them, so requests of earlier tests must
    // not remain.
    m_services.api.server().requests.clear();
}

// Follows one document through its first use: upload, analysis, a single summary, a reconnection,
// a question, and a second panel that gets all of it back from the history.
void tst_AiFrame::uploadAnalyseSummariseOnceThenChatAndHistory()
{
    FakeAiService &ai = *m_services.ai;
    // Has no scripted answers: it is here to record any box that appears, and the test expects
    // none.
    BoxDriver boxes;
    auto frame = makeFrame(m_plain);
    QCOMPARE(page(*frame), 1);
    QCOMPARE(frame->form().fileLabel->findChild<QLabel *>("AiFileName")->text(), QStringLiteral("plain"));
    frame->form().startButton->click();
    QCOMPARE(page(*frame), 2);
    // The tip is there as soon as click() returns, before the upload has produced an id.
    QCOMPARE(rowsOf(*frame), QStringLiteral("T:Uploading..."));
    const QList<FakeCloudManager::Call> uploads = m_services.cloud->callsOf("uploadFile");
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads.at(0).args, (QVariantList{m_plainPath, QString(), QString()}));
    // Another document's id starts nothing.
    Q_EMIT m_services.cloud->manager()->signalFileId(QStringLiteral("/elsewhere/other.pdf"), QStringLiteral("x-9"));

    // The answer takes the place of the tip; the string would otherwise still hold a "T:" row.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(*frame), QStringLiteral("A:Hello, world"), 10000);
    QCOMPARE(ai.received, QStringList{"summarize"});
    // The id that came back from the upload is stored in the document, which lets the second panel
    // below go without an upload.
    QCOMPARE(m_plain->fileId(), QStringLiteral("up1"));
    QCOMPARE(m_services.paths().count("/api/v1/AI/analysis-file"), 1);
    QVERIFY(frame->model()->rowData(0)->selectable);
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().aiTextEdit->isEnabled(), 10000);
    QVERIFY2(ai.problems.isEmpty(), qPrintable(ai.problems.join('\n')));

    // A reconnection sends no second summary.
    QSignalSpy opened(&ai, &FakeAiService::socketOpened);
    // The panel tries again after the 100 ms set in makeFrame: the network bar has to show first
    // and then go.
    ai.dropSockets();
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().netErrorFrame->isVisibleTo(frame.get()), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!frame->form().netErrorFrame->isVisibleTo(frame.get()), 10000);
    // At least one new socket, as the number of tries before the bar goes is not fixed.
    QVERIFY(opened.size() >= 1);

    ask(*frame, QStringLiteral("What is on page 2?"));
    // The box is off from the moment of sending, before any piece of the answer.
    QVERIFY(!frame->form().aiTextEdit->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(*frame), QStringLiteral("A:Hello, world|Q:What is on page 2?|A:Hello, world"),
                              10000);
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().aiTextEdit->isEnabled(), 10000);
    QCOMPARE(ai.received, (QStringList{"summarize", "What is on page 2?"}));
    QVERIFY(boxes.texts.isEmpty());

    // The document opened again: its history comes back, with no summary.
    frame.reset();
    auto again = makeFrame(m_plain);
    // No start is clicked here: finding a history is enough to move the panel to the conversation.
    QTRY_COMPARE_WITH_TIMEOUT(page(*again), 2, 10000);
    // The history lists the summary request as a question of its own, while the live panel showed
    // only its answer, so this string has one row more than the one above.
    QCOMPARE(rowsOf(*again), QStringLiteral("Q:summarize|A:Hello, world|Q:What is on page 2?|A:Hello, world"));
    QTRY_VERIFY_WITH_TIMEOUT(again->aiManager()->connectStatus(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(again->form().aiTextEdit->isEnabled(), 10000);
    // Still the two messages of the first panel, checked only once the socket is up and the box is
    // on, when a second summary would have been sent.
    QCOMPARE(ai.received.size(), 2);
    QCOMPARE(m_services.cloud->callsOf("uploadFile").size(), 1);
}

// A document that already has a file id goes straight to the analysis.
void tst_AiFrame::knownIdSkipsTheUpload()
{
    m_plain->setFileId(QStringLiteral("known-1"));
    auto frame = makeFrame(m_plain);
    // The first history page (empty) has answered.
    QTRY_COMPARE_WITH_TIMEOUT(m_services.paths().count("/api/v1/AI/get-dialog"), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().startButton->isEnabled(), 10000);
    frame->form().startButton->click();
    // The first tip tells the two ways apart: "Processing..." here, "Uploading..." when the
    // document has no id.
    QCOMPARE(rowsOf(*frame), QStringLiteral("T:Processing..."));
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(*frame), QStringLiteral("A:Hello, world"), 10000);
    QVERIFY(m_services.cloud->callsOf("uploadFile").isEmpty());
    // The analysis must be asked for with the document's own id, since no upload supplied one.
    QCOMPARE(m_services.api.lastBody("/api/v1/AI/analysis-file").value("file_id").toString(),
             QStringLiteral("known-1"));
}

// Each row is one way through the questions asked before a start. An upload is expected only where
// every box was answered in favour of going on.
void tst_AiFrame::startGates_data()
{
    QTest::addColumn<QString>("doc"); // plain, scanned, blank, blank+scanned, nocopy
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("agreed"); // the stored consent
    // Button codes handed to the boxes in order, as the row names tell: 0x1000 is Yes, 0x2000 No,
    // 0x100 closes the box, 0x400 cancels the consent and -10 ticks it and agrees. In the scanned
    // and blank boxes 0 is Continue and 1 the other button, OCR or Cancel.
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QString>("boxes"); // the boxes shown, "|"-joined, shortened to their first word
    QTest::addColumn<bool>("uploads");
    QTest::addColumn<QString>("signal"); // "save", "ocr" or ""
    QTest::addColumn<bool>("agreedAfter");
    QTest::newRow("modified, No") << "plain" << true << true << QList<int>{0x2000} << "Do" << false << "" << true;
    QTest::newRow("modified, closed") << "plain" << true << true << QList<int>{0x100} << "Do" << false << "" << true;
    // Yes asks for a save and does not upload in the same go, so "uploads" is false here too.
    QTest::newRow("modified, Yes") << "plain" << true << true << QList<int>{0x1000} << "Do" << false << "save" << true;
    QTest::newRow("consent cancelled") << "plain" << false << false << QList<int>{0x400} << "consent" << false << ""
                                       << false;
    QTest::newRow("consent agreed") << "plain" << false << false << QList<int>{-10} << "consent" << true << "" << true;
    QTest::newRow("scanned, OCR") << "scanned" << false << true << QList<int>{1} << "The" << false << "ocr" << true;
    QTest::newRow("scanned, closed") << "scanned" << false << true << QList<int>{0x100} << "The" << false << "" << true;
    QTest::newRow("scanned, Continue") << "scanned" << false << true << QList<int>{0} << "The" << true << "" << true;
    QTest::newRow("blank, Cancel") << "blank" << false << true << QList<int>{1} << "This" << false << "" << true;
    QTest::newRow("blank, closed") << "blank" << false << true << QList<int>{0x100} << "This" << false << "" << true;
    QTest::newRow("blank, Continue") << "blank" << false << true << QList<int>{0} << "This" << true << "" << true;
    // The blank box comes before the scanned one, so the expected string is "This|The".
    QTest::newRow("blank and scanned, Continue twice")
        << "blank+scanned" << false << true << QList<int>{0, 0} << "This|The" << true << "" << true;
    QTest::newRow("blank and scanned, Continue then OCR")
        << "blank+scanned" << false << true << QList<int>{0, 1} << "This|The" << false << "ocr" << true;
    // Cancel in the first box ends the start: the scanned box must not follow.
    QTest::newRow("blank and scanned, Cancel")
        << "blank+scanned" << false << true << QList<int>{1} << "This" << false << "" << true;
    // No box is expected here because the refusal comes as a CheckPermissionWidget, which
    // BoxDriver does not look at; the test counts it with its own driver.
    QTest::newRow("copy refused") << "nocopy" << false << true << QList<int>{} << "" << false << "" << true;
}

// Builds the document a row asks for, clicks start once and compares the boxes, the upload, the
// signals and the stored consent with the row.
void tst_AiFrame::startGates()
{
    QFETCH(QString, doc);
    QFETCH(bool, modified);
    QFETCH(bool, agreed);
    QFETCH(QList<int>, answers);
    QFETCH(QString, signal);
    aitest::Services::setPolicy(agreed);
    QSharedPointer<DocBusinessController> controller = m_plain;
    if (doc == QLatin1String("scanned") || doc == QLatin1String("blank+scanned")) {
        // The page only draws an image and has no text, which is what the scanned check looks for.
        const QString path =
            PdfFixtures::writeContents(m_services.dir.path(), "scanned.pdf", {"q 612 0 0 792 0 0 cm /Im1 Do Q"});
        controller = aitest::Services::open(path);
        QVERIFY(controller);
        if (doc == QLatin1String("blank+scanned")) {
            // The blank check counts the pages the document information reports, the scanned check the engine's:
            // information without pages over an image page answers yes to both.
            PdfDocInfo info = controller->doc()->docInfo();
            info.pageCount = 0;
            controller->doc()->setDocInfo(info);
            QVERIFY(controller->isEmptyFile() && controller->checkScanFile());
        }
    } else if (doc == QLatin1String("blank")) {
        PdfFixtures::PageSpec empty;
        // Two pages without any content.
        const QString path = PdfFixtures::writePages(m_services.dir.path(), "blank.pdf", {empty, empty});
        controller = aitest::Services::open(path);
    } else if (doc == QLatin1String("nocopy")) {
        PdfFixtures::Security security;
        security.ownerPassword = QStringLiteral("owner");
        // -4 has all bits set but the lowest two; taking out 16 as well gives -20, which leaves
        // the other permissions granted.
        security.permissions = -4 & ~16; // no text copying
        const QString path =
            PdfFixtures::writeEncrypted(m_services.dir.path(), "nocopy.pdf", PdfFixtures::numberedPages(1), security);
        controller = aitest::Services::open(path);
    }
    QVERIFY(controller);
    controller->setNoUndoModify(modified);
    testsupport::PromptDriver<CheckPermissionWidget> prompts({});
    // The spies are connected before the click, as the save and OCR signals are sent while it
    // runs.
    QSignalSpy saves(controller->signalCenter().data(), &SignalCenter::saveFile);
    QSignalSpy ocr(controller->signalCenter().data(), &SignalCenter::startOcr);
    // The driver has to exist before the click: the boxes run inside it, and only the driver's
    // timer can answer them there.
    BoxDriver boxes(answers);
    auto frame = makeFrame(controller);
    // Returns once the last box is answered, so the checks below need no waiting.
    frame->form().startButton->click();
    QStringList shown;
    for (const QString &text : qAsConst(boxes.texts))
        shown << text.section(QLatin1Char(' '), 0, 0);
    QTEST(shown.join(QLatin1Char('|')), "boxes");
    QTEST(!m_services.cloud->callsOf("uploadFile").isEmpty(), "uploads");
    // The panel moves to the conversation in exactly the rows that upload.
    QTEST(page(*frame) == 2, "uploads");
    QCOMPARE(saves.size(), signal == QLatin1String("save") ? 1 : 0);
    if (!saves.isEmpty())
        QCOMPARE(saves.at(0).at(0).value<SaveRspAction>(), SaveActionAi);
    QCOMPARE(ocr.size(), signal == QLatin1String("ocr") ? 1 : 0);
    // Cancelling must leave the stored consent at false, and agreeing must store true.
    QTEST(Singleton<PDFClientConfig>::instance()->appCfg()->getSaveParam().aiPolicy, "agreedAfter");
    if (doc == QLatin1String("nocopy")) {
        QCOMPARE(prompts.prompts, 1);
        // A refused copy permission has to stop the panel before its first AI request, history
        // included.
        QVERIFY(m_services.paths().filter("/api/v1/AI/").isEmpty());
    }
    // True only for the row in which the consent was cancelled.
    if (!agreed && !Singleton<PDFClientConfig>::instance()->appCfg()->getSaveParam().aiPolicy) {
        // Refused: asked again at the next start.
        frame->form().startButton->click();
        // The driver's one scripted answer is used up by now, so the second consent box gets its
        // default, Cancel, and the list holds "consent" twice.
        QCOMPARE(boxes.texts.count("consent"), 2);
    }
    frame.reset();
    // The shared document has to stay open for the later tests; cleanupTestCase releases it.
    if (controller != m_plain)
        controller->release();
}

// Loses the answer in three ways on one panel: before its first piece, between two pieces, and by
// the service falling silent. After each the panel must be usable again, with no question sent
// twice.
void tst_AiFrame::brokenStream()
{
    FakeAiService &ai = *m_services.ai;
    m_plain->setFileId(QStringLiteral("known-2"));
    BoxDriver boxes;
    auto frame = makeFrame(m_plain);
    QTRY_VERIFY_WITH_TIMEOUT(
        frame->form().startButton->isEnabled() && m_services.paths().contains("/api/v1/AI/get-dialog"), 10000);
    frame->form().startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().aiTextEdit->isEnabled() && rowsOf(*frame) == "A:Hello, world", 10000);

    // Lost while waiting: the waiting row goes, the bar shows, the box is off until the socket is back.
    ai.script = FakeAiService::Silence;
    ask(*frame, QStringLiteral("q1"));
    QCOMPARE(rowsOf(*frame), QStringLiteral("A:Hello, world|Q:q1|T:I'll think about it again..."));
    // The sockets may drop only once the question has arrived; the list of received messages at
    // the end counts on q1.
    QTRY_COMPARE_WITH_TIMEOUT(ai.received.size(), 2, 10000);
    // Two refused tries make the panel repeat its reconnection, and keep the bar up while the
    // checks below run.
    ai.refuseUpgrades = 2;
    ai.dropSockets();
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().netErrorFrame->isVisibleTo(frame.get()), 10000);
    // Only the waiting tip goes. The question stays without an answer, as nothing had come that
    // could be kept.
    QCOMPARE(rowsOf(*frame), QStringLiteral("A:Hello, world|Q:q1"));
    QVERIFY(!frame->form().aiTextEdit->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!frame->form().netErrorFrame->isVisibleTo(frame.get()), 10000);
    QVERIFY(frame->form().aiTextEdit->isEnabled());

    // Dropped mid-answer: what came stays once, marked as cut off; the next connection sends nothing again.
    const QString cut = QStringLiteral("\n\n(The connection was lost; the rest of the answer is missing.)");
    // The script breaks off after the second of the four pieces, so the row holds "p1p2".
    ai.script = FakeAiService::Broken;
    ai.pieces = QStringList{"p1", "p2", "p3", "p4"};
    ask(*frame, QStringLiteral("q2"));
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().netErrorFrame->isVisibleTo(frame.get()), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frame->aiManager()->connectStatus(), 10000);
    // Compared once the socket is back: an answer asked for again would show as a longer row or a
    // further one.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(*frame), QStringLiteral("A:Hello, world|Q:q1|Q:q2|A:p1p2") + cut, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().aiTextEdit->isEnabled(), 10000);
    // Row 3 is the cut-off answer, after A, Q and Q; like a complete one it can be selected.
    QVERIFY(frame->model()->rowData(3)->selectable);

    // The service stops part-way and stays silent: the answer ends as at a drop, with the bar, and what came stays
    // with the same mark.
    frame->aiManager()->setIntervals(100, 10000, 200);
    // The socket stays open this time, so only the 200 ms limit set above can end the answer. It
    // starts after "s1s2".
    ai.script = FakeAiService::Stall;
    ai.pieces = QStringList{"s1", "s2", "s3", "s4"};
    ask(*frame, QStringLiteral("q3"));
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().netErrorFrame->isVisibleTo(frame.get()), 10000);
    QCOMPARE(rowsOf(*frame), QStringLiteral("A:Hello, world|Q:q1|Q:q2|A:p1p2") + cut + "|Q:q3|A:s1s2" + cut);
    QVERIFY(frame->model()->rowData(5)->selectable);
    // A stalled answer is handled like a drop up to the end: the panel connects anew, and the bar
    // goes.
    QTRY_VERIFY_WITH_TIMEOUT(frame->aiManager()->connectStatus(), 10000);
    QVERIFY(!frame->form().netErrorFrame->isVisibleTo(frame.get()));
    QVERIFY(frame->form().aiTextEdit->isEnabled());
    // One entry for each message, although the connection was renewed three times.
    QCOMPARE(ai.received, (QStringList{"summarize", "q1", "q2", "q3"}));
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
}

// A reply slower than the reply timer is marked as timed out but not given up: the pieces that
// come later still make up the answer.
void tst_AiFrame::slowStream()
{
    FakeAiService &ai = *m_services.ai;
    m_plain->setFileId(QStringLiteral("known-3"));
    // The reply timer runs out after 150 ms, well before a service with gaps of 600 ms sends its
    // first piece.
    auto frame = makeFrame(m_plain, 150);
    QTRY_VERIFY_WITH_TIMEOUT(m_services.paths().contains("/api/v1/AI/get-dialog"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().startButton->isEnabled(), 10000);
    frame->form().startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().aiTextEdit->isEnabled() && rowsOf(*frame) == "A:Hello, world", 10000);
    ai.script = FakeAiService::Slow;
    ai.slowGapMs = 600;
    ai.pieces = QStringList{"late", " but here"};
    ask(*frame, QStringLiteral("slow?"));
    // Row 2 is the waiting tip, after the summary and the question. ask() adds it at once, so the
    // row exists at the first check.
    QTRY_COMPARE_WITH_TIMEOUT(frame->model()->rowData(2)->status, AiMessageData::TimedOut, 10000);
    QCOMPARE(frame->model()->rowData(2)->roleType, AiMessageData::Tip);
    // The late answer takes the place of the timed-out tip, so there are still three rows.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(*frame), QStringLiteral("A:Hello, world|Q:slow?|A:late but here"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().aiTextEdit->isEnabled(), 10000);
    // The same row 2 is now the finished answer.
    QVERIFY(frame->model()->rowData(2)->selectable);
}

void tst_AiFrame::answerShowsWhileItStreams()
{
    FakeAiService &ai = *m_services.ai;
    m_plain->setFileId(QStringLiteral("known-4"));
    // The panel sits before the document in the window, which hands a click's focus to the document, as in a
    // main window.
    QWidget window;
    auto frame = makeFrame(m_plain);
    auto *layout = new QHBoxLayout(&window);
    // The layout makes the window the frame's parent while the unique_ptr still owns it. The frame
    // is declared after the window and so destroyed first, which takes it out of the window before
    // that deletes its children.
    layout->addWidget(frame.get());
    // Changing the parent hides a widget that was shown on its own, so it is shown a second time.
    frame->show();
    auto *document = new QLineEdit(&window);
    layout->addWidget(document);
    window.setFocusPolicy(Qt::ClickFocus);
    window.setFocusProxy(document);
    window.show();
    window.activateWindow();
    // Keyboard focus exists only in an active window, and the checks below depend on it.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY_WITH_TIMEOUT(m_services.paths().contains("/api/v1/AI/get-dialog"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().startButton->isEnabled(), 10000);
    frame->form().startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().aiTextEdit->isEnabled() && rowsOf(*frame) == "A:Hello, world", 10000);
    // The service sends nothing by itself; the test sends the pieces with sendFrame() and so
    // decides when the answer ends.
    ai.script = FakeAiService::Silence;
    // The box must have the focus when it is switched off, as the last check is that it gets the
    // focus back.
    frame->form().aiTextEdit->setFocus();
    QVERIFY(frame->form().aiTextEdit->hasFocus());
    ask(*frame, QStringLiteral("stream?"));
    QTRY_COMPARE_WITH_TIMEOUT(ai.received.size(), 2, 10000);
    // Typing on while the box waits for the answer reaches neither the box nor the document.
    QVERIFY(!frame->form().aiTextEdit->isEnabled());
    // Qt moves the focus on when its widget is disabled. It has to stay within the panel, or the
    // keys typed next would go into the document.
    QVERIFY(frame->isAncestorOf(QApplication::focusWidget()));
    // Without a widget the keys go to whatever has the focus, as real typing does.
    QTest::keyClicks(nullptr, QStringLiteral("next question"));
    // A click on the disabled box could fall through to the window, whose focus proxy is the
    // document.
    QTest::mouseClick(frame->form().aiTextEdit->viewport(), Qt::LeftButton);
    QTest::keyClicks(nullptr, QStringLiteral("typed after a click"));
    QVERIFY(document->text().isEmpty());
    // A piece every 5 ms, with no end: the answer shows while the pieces keep coming.
    QTimer feed;
    connect(&feed, &QTimer::timeout, &ai, [&ai] { ai.sendFrame(R"({"code":0,"message":"","data":"w "})"); });
    feed.start(5);
    // Two pieces have to be visible while the feed is still running, so a panel that shows text
    // only after a pause in the stream would fail here.
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(*frame).startsWith("A:Hello, world|Q:stream?|A:w w "), 10000);
    QVERIFY(!frame->form().aiTextEdit->isEnabled());
    // Stopped before the end marker, so that no piece follows it.
    feed.stop();
    // The data "DONE" ends the answer and is not text of it.
    ai.sendFrame(R"({"code":0,"message":"","data":"DONE"})");
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().aiTextEdit->isEnabled(), 10000);
    QVERIFY(frame->form().aiTextEdit->hasFocus());
}

// A question sent while the summary still streamed got the rest of the summary as its answer: the box waits
// for the summary's end, and a lost connection frees it again.
void tst_AiFrame::noQuestionWhileTheSummaryStreams()
{
    FakeAiService &ai = *m_services.ai;
    m_plain->setFileId(QStringLiteral("known-5"));
    auto frame = makeFrame(m_plain);
    QTRY_VERIFY_WITH_TIMEOUT(m_services.paths().contains("/api/v1/AI/get-dialog"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().startButton->isEnabled(), 10000);
    // Set before the click, so the summary is asked for but its pieces come only from the
    // sendFrame() calls below.
    ai.script = FakeAiService::Silence;
    frame->form().startButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(ai.received, QStringList{"summarize"}, 10000);
    // The pieces below are sent to the panel's socket, so it has to be connected.
    QTRY_VERIFY_WITH_TIMEOUT(frame->aiManager()->connectStatus(), 10000);
    ai.sendFrame(R"({"code":0,"message":"","data":"Part "})");
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(*frame), QStringLiteral("A:Part "), 10000);
    // Text is already showing, but the summary has not ended: the box goes by the end marker and
    // not by the first piece.
    QVERIFY(!frame->form().aiTextEdit->isEnabled());
    ai.sendFrame(R"({"code":0,"message":"","data":"one"})");
    ai.sendFrame(R"({"code":0,"message":"","data":"DONE"})");
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().aiTextEdit->isEnabled(), 10000);
    // Both pieces are joined, and the end marker has left no trace in the row.
    QCOMPARE(rowsOf(*frame), QStringLiteral("A:Part one"));

    // A summary cut off by a lost connection holds nothing back once the socket is there again.
    frame.reset();
    // Another id has no history, so the new panel opens at its start button again.
    m_plain->setFileId(QStringLiteral("known-6"));
    auto again = makeFrame(m_plain);
    QTRY_VERIFY_WITH_TIMEOUT(again->form().startButton->isEnabled(), 10000);
    again->form().startButton->click();
    // The second summary request; the first came from the panel above.
    QTRY_COMPARE_WITH_TIMEOUT(ai.received.size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(again->aiManager()->connectStatus(), 10000);
    // Here not one piece has come, and the box is off all the same.
    QVERIFY(!again->form().aiTextEdit->isEnabled());
    ai.dropSockets();
    QTRY_VERIFY_WITH_TIMEOUT(again->form().netErrorFrame->isVisibleTo(again.get()), 10000);
    // No end marker will come for this summary, so the box can only come on because the lost
    // connection ended the wait.
    QTRY_VERIFY_WITH_TIMEOUT(again->form().aiTextEdit->isEnabled(), 10000);
}

// The retry icon of a question asks it again, once the last answer is in.
void tst_AiFrame::retryAsksTheQuestionAgain()
{
    FakeAiService &ai = *m_services.ai;
    m_plain->setFileId(QStringLiteral("known-7"));
    auto frame = makeFrame(m_plain);
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().startButton->isEnabled(), 10000);
    frame->form().startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().aiTextEdit->isEnabled() && rowsOf(*frame) == "A:Hello, world", 10000);
    ask(*frame, QStringLiteral("Which page?"));
    // ask() switches the box off at once, so it being on again means that the answer is complete.
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().aiTextEdit->isEnabled(), 10000);
    auto *delegate = frame->findChild<AiDelegate *>();
    QVERIFY(delegate);
    // Row 1 is the question, between the summary and its answer. Later rows are added below it, so
    // the index stays right.
    const QModelIndex question = frame->model()->index(1, 0);
    // Stands for a click on the icon: the delegate's signal is sent directly, without finding the
    // icon's place on the screen.
    Q_EMIT delegate->signalRetryClicked(question);
    // While that answer is awaited a second press sends nothing.
    Q_EMIT delegate->signalRetryClicked(question);
    // One question and one answer more, although the signal was sent twice.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(*frame),
                              QStringLiteral("A:Hello, world|Q:Which page?|A:Hello, world|Q:Which page?|A:Hello, world"),
                              10000);
    QCOMPARE(ai.received, (QStringList{"summarize", "Which page?", "Which page?"}));
}

// Twelve stored questions make 24 rows, which come in pages of five questions or ten rows, newest
// first: q8 to q12, then q3 to q7, then q1 and q2.
void tst_AiFrame::historyPaging()
{
    FakeAiService &ai = *m_services.ai;
    const QString fileId = QStringLiteral("paged-1");
    QStringList ids;
    QStringList expected;
    for (int i = 1; i <= 12; ++i) {
        // The repeated words make each answer several lines long, so that even one page is higher
        // than the view and the list can scroll.
        const QString answer = QStringLiteral("a%1 ").arg(i) + QStringLiteral("words of the answer ").repeated(8);
        ids << ai.addQuestion(fileId, QStringLiteral("q%1").arg(i), answer);
        expected << QStringLiteral("Q:q%1").arg(i) << QStringLiteral("A:") + answer;
    }
    m_plain->setFileId(fileId);
    auto frame = makeFrame(m_plain);
    frame->resize(320, 500);
    QTRY_COMPARE_WITH_TIMEOUT(frame->model()->rowCount(), 10, 10000);
    // Rows 14 to 23 of the 24, which are q8 to q12 with their answers in the order they were
    // asked.
    QCOMPARE(rowsOf(*frame), expected.mid(14).join('|'));
    auto *list = frame->findChild<QListView *>(QStringLiteral("aiListView"));
    QScrollBar *bar = list->verticalScrollBar();
    // The newest message is at the bottom, so the list has to start scrolled to its end.
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0 && bar->value() == bar->maximum(), 10000);
    // Counts from here on, so the request for the first page, already answered, is not in the
    // numbers below.
    LogCounter requests(QStringLiteral("AiFrame::slotGetHistory"));

    // Scrolled up, but not into the top quarter: no request.
    bar->setSliderPosition(bar->maximum() / 4);
    QCOMPARE(requests.count(), 0);
    // Dragged to the top in one move: the older page comes, once however often the bar moves meanwhile.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    // The request is made while the bar moves, so it is counted without waiting; its page arrives
    // later.
    QCOMPARE(requests.count(), 1);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(requests.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(frame->model()->rowCount(), 20, 10000);
    // Rows 4 to 23, q3 to q12: the older page went in above the rows already there.
    QCOMPARE(rowsOf(*frame), expected.mid(4).join('|'));
    // The former first row stays at the top of the view.
    list->doItemsLayout();
    // Ten rows were put in front, so the row that was index 0 is now index 10, and the reader's
    // place must not jump.
    QCOMPARE(list->visualRect(frame->model()->index(10, 0)).top(), 0);

    // The last page has fewer than five questions: it ends the paging.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(requests.count(), 2);
    // Only q1 and q2 were left: 20 rows and 4 more.
    QTRY_COMPARE_WITH_TIMEOUT(frame->model()->rowCount(), 24, 10000);
    QCOMPARE(rowsOf(*frame), expected.join('|'));
    bar->setSliderPosition(0);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // At the very top and moved once more, but the short page has told the panel that nothing
    // older exists.
    QCOMPARE(requests.count(), 2);

    QStringList asked;
    for (const fakes::HttpRequest &request : m_services.api.server().requests)
        if (request.path() == QLatin1String("/api/v1/AI/get-dialog"))
            asked << QUrlQuery(QUrl(QString::fromLatin1(request.target))).queryItemValue("question_id");
    // The first page is asked for with "0", each later one with the id of the oldest question
    // shown. The ids count from 0, so at(7) is q8 and at(2) is q3.
    QCOMPARE(asked, (QStringList{"0", ids.at(7), ids.at(2)}));
}

// The list is at its end and its rows lie one after the other at the heights they are drawn at, the last one
// ending at the bottom of the view.
static QString endInView(const QListView *list)
{
    const QScrollBar *bar = list->verticalScrollBar();
    // A bar without a range is reported as well: with all rows in view, being at the end would
    // prove nothing.
    if (bar->maximum() <= 0 || bar->value() != bar->maximum())
        return QStringLiteral("bar at %1 of %2").arg(bar->value()).arg(bar->maximum());
    const int rows = list->model()->rowCount();
    for (int i = 1; i < rows; ++i) {
        const QRect above = list->visualRect(list->model()->index(i - 1, 0));
        const int top = list->visualRect(list->model()->index(i, 0)).top();
        // QRect::bottom() is the last pixel line inside the row: a row from 0 that is 40 high ends
        // at 39, and the next one has to start at 40. A gap or an overlap means that a row was
        // placed with an outdated height.
        if (top != above.bottom() + 1)
            return QStringLiteral("row %1 at %2, the row above ends at %3").arg(i).arg(top).arg(above.bottom());
    }
    const int bottom = list->visualRect(list->model()->index(rows - 1, 0)).bottom();
    // By the same count the last line of a view 300 high is 299.
    if (bottom != list->viewport()->height() - 1)
        return QStringLiteral("last row ends at %1 in a view %2 high").arg(bottom).arg(list->viewport()->height());
    // An empty text means that all is in place. Otherwise the text names the first thing out of
    // place and appears in the failure message of the compare.
    return QString();
}

// A long answer wraps over many more lines once the scroll bar narrows the rows: it comes back from the history
// whole and scrolled to its end, and an answer cut off by a lost connection stays at the end when the network bar
// shows above the list.
void tst_AiFrame::longAnswersEndInView()
{
    FakeAiService &ai = *m_services.ai;
    const QString fileId = QStringLiteral("long-1");
    QStringList words;
    // 1200 words in a panel 320 wide give an answer many times as high as the view.
    for (int i = 0; i < 600; ++i)
        words << QStringLiteral("alpha%1 beta%2").arg(i).arg(i + 1);
    ai.addQuestion(fileId, QStringLiteral("q1"), words.join(QLatin1Char(' ')));
    m_plain->setFileId(fileId);
    auto frame = makeFrame(m_plain);
    frame->resize(320, 500);
    auto *list = frame->findChild<QListView *>(QStringLiteral("aiListView"));
    QTRY_COMPARE_WITH_TIMEOUT(frame->model()->rowCount(), 2, 10000);
    // Repeated until it holds, since the rows are laid out again when the bar appears and takes
    // some of their width.
    QTRY_COMPARE_WITH_TIMEOUT(endInView(list), QString(), 10000);
    QVERIFY(list->verticalScrollBar()->isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(frame->form().aiTextEdit->isEnabled(), 10000);
    ai.script = FakeAiService::Broken;
    // Many short pieces let the answer grow past the view while it streams, before the connection
    // breaks.
    ai.pieces.clear();
    for (int i = 0; i < 400; ++i)
        ai.pieces << QStringLiteral("gamma%1 ").arg(i);
    // More refusals than tries at 100 ms fit into the waits below, so the connection stays lost
    // and the network bar keeps taking height from the list.
    ai.refuseUpgrades = 1000;
    ask(*frame, QStringLiteral("q2"));
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().netErrorFrame->isVisibleTo(frame.get()), 10000);
    // Row 3 is the second answer, after q1, its answer and q2. The added note is the last text it
    // gets, so its height is final after that.
    QTRY_VERIFY_WITH_TIMEOUT(frame->model()->rowData(3)->aiText.endsWith(QStringLiteral("missing.)")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(endInView(list), QString(), 10000);
}

// "box" is the full text of the one box expected, or empty for none. "pageAfter" is 1 where the
// panel falls back to its start page and 2 where the conversation stays.
void tst_AiFrame::failures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("pageAfter");
    QTest::newRow("analysis refused") << "analysis"
                                      << "Oops, Corvandell PDF AI cannot parse the current document" << 1;
    QTest::newRow("analysis dropped") << "analysisNet"
                                      << "The network is not connected, Unable to parse document." << 1;
    // The panel shows no box of its own for a failed upload; it only goes back to its start page.
    QTest::newRow("upload failed") << "upload"
                                   << "" << 1;
    QTest::newRow("code -1 frame") << "frame"
                                   << "The network is not connected, Unable to parse document." << 1;
    // As the row above, but with part of the answer already shown, which has to go as well.
    QTest::newRow("code -1 frame mid-answer") << "frameMidAnswer"
                                              << "The network is not connected, Unable to parse document." << 1;
    QTest::newRow("clear refused") << "clear"
                                   << "Failed to clear the conversation for this file. Please try again." << 2;
    QTest::newRow("clear") << "clearOk"
                           << "" << 2;
}

// Sets up one failure, starts the panel and checks the box, the page and the rows left behind. The
// two "clear" cases first need a complete summary to clear.
void tst_AiFrame::failures()
{
    QFETCH(QString, failure);
    QFETCH(int, pageAfter);
    FakeAiService &ai = *m_services.ai;
    if (failure == "analysis")
        ai.setCue("/api/v1/AI/analysis-file", FakeAiService::NotSuccess);
    // The request is cut off without a reply, while the case above gets a reply that says no; the
    // panel has a different text for each.
    if (failure == "analysisNet")
        m_services.api.setCue("/api/v1/AI/analysis-file", fakes::FakeAccountService::Drop);
    if (failure == "upload")
        m_services.cloud->uploadFails = true;
    if (failure == "frame")
        ai.script = FakeAiService::CodeMinus1;
    if (failure == "frameMidAnswer") {
        ai.script = FakeAiService::Failing;
        ai.pieces = QStringList{"m1", "m2", "m3", "m4"};
    }
    if (failure == "clear")
        ai.setCue("/api/v1/AI/clear-dialog", FakeAiService::ServiceError);
    // Answers each box with OK, its default for text boxes, so that the panel can go on after it.
    BoxDriver boxes;
    auto frame = makeFrame(m_plain);
    frame->form().startButton->click();
    if (failure.startsWith("clear")) {
        // The summary must be complete, so that a refused clearing has exactly one row to leave in
        // place.
        QTRY_VERIFY_WITH_TIMEOUT(frame->form().aiTextEdit->isEnabled() && rowsOf(*frame) == "A:Hello, world", 10000);
        frame->findChild<QPushButton *>("AiOption")->menu()->actions().at(0)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(m_services.paths().contains("/api/v1/AI/clear-dialog"), 10000);
    }
    QFETCH(QString, box);
    // The whole list is compared, so a second box for the same failure would fail the test too.
    if (!box.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{box}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(page(*frame), pageAfter, 10000);
    // A successful clearing empties the list but stays on page 2. A refused one keeps the summary,
    // so one row is left. Every other failure empties the list and returns to page 1.
    if (failure == "clearOk")
        QTRY_COMPARE_WITH_TIMEOUT(frame->model()->rowCount(), 0, 10000);
    else if (failure == "clear")
        QCOMPARE(frame->model()->rowCount(), 1);
    else
        QTRY_COMPARE_WITH_TIMEOUT(frame->model()->rowCount(), 0, 10000);
    // Checked last, when the page and rows are already in their final state and a box would have
    // had its chance to appear.
    if (box.isEmpty())
        QVERIFY(boxes.texts.isEmpty());
}

VYX_TEST_MAIN(tst_AiFrame)
#include "tst_aiframe.moc"
