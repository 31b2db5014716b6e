// A question given up mid-answer, built with AddressSanitizer over its own instrumented copy of the AI panel.
#include "aitestbench.h"

#include "ai/aidataitemmodel.h"
#include "support/testmain.h"

#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

using aitest::makeFrame;
using fakes::FakeAiService;

namespace {

// Joins the row texts with "|", so a whole conversation compares as one string such as "sum|q|a";
// a model without rows gives an empty string.
QString rowsOf(const AiFrame &frame)
{
    QStringList out;
    for (int i = 0; i < frame.model()->rowCount(); ++i)
        out << frame.model()->rowData(i)->aiText;
    return out.join(QLatin1Char('|'));
}

} // namespace

class tst_AiCancel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void givenUpMidAnswer_data();
    void givenUpMidAnswer();

private:
    aitest::Services m_services;
    QSharedPointer<DocBusinessController> m_doc;
};

void tst_AiCancel::initTestCase()
{
    QVERIFY(m_services.start());
    aitest::Services::setPolicy(true);
    m_doc = aitest::Services::open(
        PdfFixtures::writePages(m_services.dir.path(), "doc.pdf", PdfFixtures::numberedPages(1)));
    QVERIFY(m_doc);
}

void tst_AiCancel::cleanupTestCase()
{
    // The document is null when initTestCase stopped before it was open.
    if (m_doc)
        m_doc->release();
    // The document goes before stop() takes down the cloud manager and the request manager.
    m_doc.reset();
    m_services.stop();
}

// The word in "how" picks the branch of the test: clear the conversation and go on, or destroy the
// panel while it is busy.
void tst_AiCancel::givenUpMidAnswer_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("clear conversation") << "clear";
    QTest::newRow("tab closed") << "close";
}

void tst_AiCancel::givenUpMidAnswer()
{
    QFETCH(QString, how);
    FakeAiService &ai = *m_services.ai;
    ai.script = FakeAiService::Answer;
    ai.pieces = QStringList{"sum"};
    ai.received.clear();
    // Both data rows use the id c-1, so the dialogs of the first would come back as history in the
    // second.
    ai.dialogs.clear();
    m_services.api.clearCues();
    m_doc->setFileId(QStringLiteral("c-1"));
    auto frame = makeFrame(m_doc);
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().startButton->isEnabled(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_services.paths().contains("/api/v1/AI/get-dialog"), 10000);
    frame->form().startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(frame->form().aiTextEdit->isEnabled() && rowsOf(*frame) == "sum", 10000);

    ai.script = FakeAiService::Slow;
    ai.slowGapMs = 100;
    ai.pieces = QStringList{"a", "b", "c", "d", "e", "f"};
    frame->form().aiTextEdit->setPlainText(QStringLiteral("q"));
    QTest::keyClick(frame->form().aiTextEdit, Qt::Key_Return);
    // Only the start is compared: by the time of the check more pieces may have joined the row, as
    // in "sum|q|ab". The rest of the six is still to come.
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(*frame).startsWith(QLatin1String("sum|q|a")), 10000);

    if (how == QLatin1String("clear")) {
        // The first entry of the option menu clears the conversation.
        frame->findChild<QPushButton *>("AiOption")->menu()->actions().at(0)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(frame->model()->rowCount(), 0, 10000);
        // Clearing gives the box back at once, without waiting for the given-up answer to end.
        QVERIFY(frame->form().aiTextEdit->isEnabled());
        // The next answer gets none of the given-up one's late pieces.
        ai.script = FakeAiService::Answer;
        ai.pieces = QStringList{"fresh"};
        frame->form().aiTextEdit->setPlainText(QStringLiteral("next"));
        QTest::keyClick(frame->form().aiTextEdit, Qt::Key_Return);
        // The whole string is compared, so a late "d" fails the test whether it joins "fresh" or
        // makes a row of its own.
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(*frame), QStringLiteral("next|fresh"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(frame->form().aiTextEdit->isEnabled(), 10000);
        return;
    }
    // Closed with a request still under way and the answer streaming.
    m_services.api.setCue("/api/v1/AI/clear-dialog", fakes::FakeAccountService::Drop);
    // The clear request gets no answer, so it is still pending when the panel is destroyed two
    // lines below.
    frame->findChild<QPushButton *>("AiOption")->menu()->actions().at(0)->trigger();
    QSignalSpy closed(&ai, &FakeAiService::socketClosed);
    frame.reset();
    // Destroying the panel must also close its socket; otherwise the service would go on streaming
    // to it.
    QTRY_COMPARE_WITH_TIMEOUT(ai.openSockets(), 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_services.paths().contains("/api/v1/AI/clear-dialog"), 10000);
    // A later request is answered after the dropped one: its answer has reached the (gone) panel's client by then.
    AiManager probe(m_doc);
    QSignalSpy history(&probe, &AiManager::signalHistoryResult);
    probe.getHistory(QStringLiteral("c-1"), QStringLiteral("0"));
    QVERIFY(history.wait(10000));
    HistoryData page = history.at(0).at(1).value<HistoryData>();
    // No panel takes over the messages of this page, so the test deletes them itself.
    page.deleteMessages();
    m_services.api.clearCues();
}

VYX_TEST_MAIN(tst_AiCancel)
#include "tst_aicancel.moc"
