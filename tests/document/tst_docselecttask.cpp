// Text selection through the controller and the real task thread, on generated files of known text.
#include "document/docbusinesscontroller.h"

#include "app/abstracttask.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "document/docselecttask.h"
#include "document/pagetextstore.h"
#include "document/pdfbase.h"
#include "document/pdfdocument.h"
#include "document/bus/signalcenter.h"
#include "support/queuedrainedtask.h"
#include "support/testenv.h"

#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/vyxengine.h>

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Page item rectangle at zoom 1: view and page units match, the view's y runs down from the top edge.
const QRectF kItemRect(0, 0, 612, 792);

QString wholePage(int p)
{
    return PdfFixtures::knownTextLines(p).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

OpenResult openAndWait(DocBusinessController &controller, const QString &path)
{
    QSignalSpy finished(&controller, &DocBusinessController::openFileFinish);
    controller.onOpenFile(path, QString());
    if (!finished.wait(60000))
        return static_cast<OpenResult>(-100);
    return finished.first().first().value<DocOpenRspParam>().result;
}

// The pages from..to as the read mode hands them over, read under the engine lock as it does.
QHash<int, IPage *> pageHash(DocBusinessController &controller, int from, int to)
{
    QHash<int, IPage *> pages;
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    for (int i = qMin(from, to); i <= qMax(from, to); ++i)
        pages.insert(i, controller.getPageHandle(i));
    return pages;
}

QHash<int, QRectF> rectHash(const QHash<int, IPage *> &pages, const QRectF &itemRect)
{
    QHash<int, QRectF> rects;
    for (int index : pages.keys())
        rects.insert(index, itemRect);
    return rects;
}

// Queues one request; returns its task id.
int request(DocBusinessController &controller, int startPage, QPointF start, int endPage, QPointF end, int mode,
            QHash<int, IPage *> pages = {}, const QRectF &itemRect = kItemRect)
{
    if (pages.isEmpty())
        pages = pageHash(controller, startPage == -1 ? endPage : startPage, endPage);
    SelectionParam sel;
    sel.startPage = startPage;
    sel.endPage = endPage;
    sel.startPoint = start;
    sel.endPoint = end;
    controller.onAddSelectTask(pages, rectHash(pages, itemRect), sel, mode);
    return controller.getSelectTaskList().last();
}

// Waits until every selection answer has been handled.
bool allAnswered(DocBusinessController &controller)
{
    QDeadlineTimer deadline(30000);
    while (!controller.getSelectTaskList().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return controller.getSelectTaskList().isEmpty();
}

DocSelectRspParam answerOf(const QSignalSpy &spy, int taskId)
{
    for (const QList<QVariant> &args : spy) {
        const auto rsp = args.first().value<DocSelectRspParam>();
        if (rsp.taskId == taskId)
            return rsp;
    }
    return DocSelectRspParam();
}

// Runs one request in read mode and returns its answer (task id -1 when none came).
DocSelectRspParam select(DocBusinessController &controller, int startPage, QPointF start, int endPage, QPointF end,
                         int mode, const QRectF &itemRect = kItemRect)
{
    QSignalSpy spy(&controller, &DocBusinessController::ToSelectFinishedToRead);
    const int id = request(controller, startPage, start, endPage, end, mode, {}, itemRect);
    if (!allAnswered(controller))
        return DocSelectRspParam();
    return answerOf(spy, id);
}

void deletePage(DocBusinessController &controller, int index)
{
    PageChangeParam change;
    change.type = 0;
    change.pages = {index};
    controller.onPageChangeTask(change);
}

} // namespace

class tst_DocSelectTask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void hover_data();
    void hover();
    void dragBothWays();
    void dragBackOverPages();
    void releaseInTheBlank_data();
    void releaseInTheBlank();
    void runOnPastAPageEnd_data();
    void runOnPastAPageEnd();
    void releaseOnTurnedPages_data();
    void releaseOnTurnedPages();
    void dragOverHugeGlyphs_data();
    void dragOverHugeGlyphs();
    void wordAndLine_data();
    void wordAndLine();
    void answersFollowTheMode_data();
    void answersFollowTheMode();
    void clearedListDropsAnswers();
    void pageRemovedBeforeTheTaskRuns();
    void pageRemovedBeforeTheAnswerArrives();
    void reParseWhileTasksRun();
    void largeDocumentMakesTextsOnlyForPagesTouched();
    void pageTextThatNeverEndsGivesWay();

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<DocBusinessController> m_controller;
};

void tst_DocSelectTask::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(testenv::startEngine());
    // A highlight over "Alpha" of page 0's first line (page space, y up).
    m_path = PdfFixtures::writeWithAnnotation(m_dir.path(), QStringLiteral("text.pdf"), PdfFixtures::knownTextPages(8), "Highlight",
                                              QRectF(70, 716, 35, 14));
    QVERIFY(!m_path.isEmpty());
}

void tst_DocSelectTask::cleanupTestCase()
{
    QVERIFY(testenv::stopEngine());
}

void tst_DocSelectTask::init()
{
    m_controller = std::make_unique<DocBusinessController>();
    QCOMPARE(openAndWait(*m_controller, m_path), OpenResult::Opened);
    m_controller->setMode(PDFModeRead, ModeNoTool);
}

void tst_DocSelectTask::cleanup()
{
    QSharedPointer<PageTextStore> store = m_controller->pageTextStore();
    m_controller->release();
    // Every text made was released, and once (a second release would not be counted, but would crash the store's
    // AddressSanitizer test).
    QCOMPARE(store->textsReleased(), store->textsMade());
    m_controller.reset();
}

void tst_DocSelectTask::hover_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("charIndex");
    QTest::addColumn<bool>("annotation");
    QTest::newRow("on the first character, inside the highlight") << QPointF(75, PdfFixtures::knownTextLineY(0)) << 0 << true;
    QTest::newRow("12 units left of the line") << QPointF(60, PdfFixtures::knownTextLineY(0)) << 0 << false;
    QTest::newRow("20 units left of the line") << QPointF(52, PdfFixtures::knownTextLineY(0)) << -1 << false;
    QTest::newRow("below the text") << QPointF(300, 400) << -1 << false;
    // The first line ends near x 191 (Helvetica's widths).
    QTest::newRow("8 units right of the first line")
        << QPointF(199, PdfFixtures::knownTextLineY(0)) << int(PdfFixtures::knownTextLines(0)[0].size() - 1) << false;
}

void tst_DocSelectTask::hover()
{
    QFETCH(QPointF, point);
    QFETCH(int, charIndex);
    QFETCH(bool, annotation);
    QSignalSpy hover(m_controller.get(), &DocBusinessController::ToShowCharsItemHover);
    const DocSelectRspParam rsp = select(*m_controller, -1, QPointF(), 0, point, SelectRange);
    QVERIFY(rsp.taskId > 0);
    QCOMPARE(hover.size(), 1);
    QCOMPARE(rsp.charIndex, charIndex);
    QCOMPARE(rsp.annotHandle != nullptr, annotation);
    QVERIFY(rsp.rects.isEmpty());
    QVERIFY(rsp.texts.isEmpty());
    QCOMPARE(rsp.pages, QList<int>({0}));
    QVERIFY(qAbs(rsp.endPointOnPage.y() - (792 - point.y())) < 0.01);
}

void tst_DocSelectTask::dragBothWays()
{
    const QPointF lineStart(60, PdfFixtures::knownTextLineY(0));
    // On the last character of the second line, "delta epsilon zeta" (x 159 to 165).
    const QPointF secondLineEnd(163, PdfFixtures::knownTextLineY(1));
    const DocSelectRspParam forward = select(*m_controller, 2, lineStart, 2, secondLineEnd, SelectRange);
    const DocSelectRspParam backward = select(*m_controller, 2, secondLineEnd, 2, lineStart, SelectRange);
    QVERIFY(forward.taskId > 0 && backward.taskId > 0);
    QCOMPARE(forward.texts.value(2), PdfFixtures::knownTextLines(2)[0] + QStringLiteral("\r\n") + PdfFixtures::knownTextLines(2)[1]);
    QCOMPARE(backward.texts.value(2), forward.texts.value(2));
    QCOMPARE(forward.rects.value(2).size(), 2);
    QCOMPARE(backward.rects.value(2), forward.rects.value(2));
    // Line boxes in view coordinates: the first one around the first baseline.
    const QRectF first = forward.rects.value(2).first();
    QVERIFY(first.left() > 70 && first.left() < 74);
    QVERIFY(first.top() < 72 && first.bottom() > 72);
}

void tst_DocSelectTask::dragBackOverPages()
{
    // Started on page 5 at the second line's first character, now on page 3 in the blank right of the first line,
    // which the selection leaves out.
    const DocSelectRspParam rsp =
        select(*m_controller, 5, QPointF(60, PdfFixtures::knownTextLineY(1)), 3, QPointF(580, PdfFixtures::knownTextLineY(0)), SelectRange);
    QVERIFY(rsp.taskId > 0);
    QCOMPARE(rsp.pages, QList<int>({3, 4, 5}));
    QCOMPARE(rsp.texts.value(5), PdfFixtures::knownTextLines(5)[0] + QStringLiteral("\r\nd"));
    QCOMPARE(rsp.texts.value(4), wholePage(4));
    QCOMPARE(rsp.texts.value(3), PdfFixtures::knownTextLines(3)[1] + QStringLiteral("\r\n") + PdfFixtures::knownTextLines(3)[2] +
                                     QStringLiteral("\r\n"));
    QCOMPARE(rsp.rects.value(5).size(), 2);
    QCOMPARE(rsp.rects.value(4).size(), 3);
    QCOMPARE(rsp.rects.value(3).size(), 2);
}

// Helvetica 12 lines at baselines 700, 680, 660 and 640 of two pages; the last row holds two runs with a wide gap.
const QStringList kBlankLines = {QStringLiteral("Line00 alpha beta"), QStringLiteral("Line01 alpha beta gamma delta epsilon"),
                                 QStringLiteral("Line02 alpha"), QStringLiteral("L03 alpha beta")};

// View y of the middle of line i of kBlankLines.
double blankLineY(int i)
{
    return 792 - 704 + 20 * i;
}

void tst_DocSelectTask::releaseInTheBlank_data()
{
    const QString crlf = QStringLiteral("\r\n");
    QTest::addColumn<int>("startPage");
    QTest::addColumn<int>("endPage");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<QString>("text"); // of the end page
    QTest::newRow("up, released right of a short line")
        << 0 << 0 << QPointF(400, blankLineY(2)) << QPointF(400, blankLineY(0)) << kBlankLines[1] + crlf + kBlankLines[2];
    QTest::newRow("up, released above the first line, right of it")
        << 0 << 0 << QPointF(400, blankLineY(1)) << QPointF(400, blankLineY(0) - 20) << kBlankLines[1];
    QTest::newRow("down, released in the left margin")
        << 0 << 0 << QPointF(74, blankLineY(0)) << QPointF(40, blankLineY(2)) << kBlankLines[0] + crlf + kBlankLines[1];
    QTest::newRow("down, released in a column gap short of the next run")
        << 0 << 0 << QPointF(74, blankLineY(2)) << QPointF(300, blankLineY(3)) << kBlankLines[2] + crlf + kBlankLines[3];
    QTest::newRow("back, released in a column gap past a run")
        << 0 << 0 << QPointF(333, blankLineY(3)) << QPointF(180, blankLineY(3)) << QStringLiteral("R");
    QTest::newRow("down onto the next page, released in its left margin")
        << 0 << 1 << QPointF(74, blankLineY(2)) << QPointF(40, blankLineY(1)) << kBlankLines[0];
    // Below (above) all of the text the drag passed every line in its way, up to the end (start) of the one it
    // reached, and nothing of a page it did not run into.
    QTest::newRow("down, released below the text under a character")
        << 0 << 0 << QPointF(90, blankLineY(3)) << QPointF(90, blankLineY(3) + 100) << QStringLiteral("3 alpha beta");
    QTest::newRow("up, released above the text over a character")
        << 0 << 0 << QPointF(90, blankLineY(1)) << QPointF(90, blankLineY(0) - 40)
        << kBlankLines[0] + crlf + QStringLiteral("Line");
    QTest::newRow("down onto the next page, released below its text")
        << 0 << 1 << QPointF(74, blankLineY(2)) << QPointF(100, blankLineY(3) + 100) << kBlankLines.join(crlf);
    QTest::newRow("up onto the page before, released below its text")
        << 1 << 0 << QPointF(74, blankLineY(1)) << QPointF(300, blankLineY(3) + 100) << QString();
    QTest::newRow("up onto the page before, released above its text")
        << 1 << 0 << QPointF(74, blankLineY(1)) << QPointF(100, blankLineY(0) - 40)
        << kBlankLines.join(crlf) + crlf + QStringLiteral("R03 gamma") + crlf;
}

// A drag let go in the blank beside a line ends between characters: the character nearest to the pointer, which the
// pointer never reached, stays out, whichever way the drag runs.
void tst_DocSelectTask::releaseInTheBlank()
{
    QFETCH(int, startPage);
    QFETCH(int, endPage);
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);
    QFETCH(QString, text);
    QByteArray content;
    for (int i = 0; i < kBlankLines.size(); ++i)
        content += "BT /F1 12 Tf 72 " + QByteArray::number(700 - 20 * i) + " Td (" + kBlankLines[i].toLatin1() + ") Tj ET\n";
    content += "BT /F1 12 Tf 330 640 Td (R03 gamma) Tj ET\n";
    const QString path = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("blank.pdf"), {content, content});
    DocBusinessController controller;
    QCOMPARE(openAndWait(controller, path), OpenResult::Opened);
    controller.setMode(PDFModeRead, ModeNoTool);
    const DocSelectRspParam rsp = select(controller, startPage, start, endPage, end, SelectRange);
    controller.release();
    QVERIFY(rsp.taskId > 0);
    QCOMPARE(rsp.texts.value(endPage), text);
}

void tst_DocSelectTask::runOnPastAPageEnd_data()
{
    const QString crlf = QStringLiteral("\r\n");
    QTest::addColumn<int>("startPage");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<int>("endPage");
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<QString>("text"); // of page 0
    const QPointF leftTwo(74, blankLineY(1));
    const QPointF rightTwo(332, blankLineY(1));
    const QPointF nextPage(120, blankLineY(0));
    QTest::newRow("down from the left column")
        << 0 << leftTwo << 1 << nextPage
        << QStringLiteral("Left two") + crlf + QStringLiteral("Right one") + crlf + QStringLiteral("Right two") + crlf;
    QTest::newRow("down from the right column") << 0 << rightTwo << 1 << nextPage << QStringLiteral("Right two") + crlf;
    QTest::newRow("up into the right column") << 1 << nextPage << 0 << rightTwo << QStringLiteral("Right two") + crlf;
}

// Two columns, then a line drawn last though it stands at the top (as an edit rewrites a line): a drag that runs on
// over the page's end takes the page as it reads from where it starts, not that line.
void tst_DocSelectTask::runOnPastAPageEnd()
{
    QFETCH(int, startPage);
    QFETCH(QPointF, start);
    QFETCH(int, endPage);
    QFETCH(QPointF, end);
    QFETCH(QString, text);
    const QByteArray first = "BT /F1 12 Tf 72 700 Td (Left one) Tj ET\nBT /F1 12 Tf 72 680 Td (Left two) Tj ET\n"
                             "BT /F1 12 Tf 330 700 Td (Right one) Tj ET\nBT /F1 12 Tf 330 680 Td (Right two) Tj ET\n"
                             "BT /F1 12 Tf 72 740 Td (Top line) Tj ET\n";
    const QByteArray second = "BT /F1 12 Tf 72 700 Td (Next page) Tj ET\n";
    const QString path = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("lastdrawn.pdf"), {first, second});
    DocBusinessController controller;
    QCOMPARE(openAndWait(controller, path), OpenResult::Opened);
    controller.setMode(PDFModeRead, ModeNoTool);
    const DocSelectRspParam rsp = select(controller, startPage, start, endPage, end, SelectRange);
    QString copied;
    if (rsp.taskId > 0) {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        IPage *page = controller.getPageHandle(0);
        copied = PDFBase::textInRects(controller.pageTextStore()->text(0, page), page, rsp.rects.value(0), kItemRect);
    }
    controller.release();
    QVERIFY(rsp.taskId > 0);
    QCOMPARE(rsp.texts.value(0), text);
    QVERIFY(!copied.contains(QStringLiteral("Top line")));
}

// Helvetica 12 lines at baselines 720, 700 and 680; the last is the longest, ending near x 420.
const QStringList kTurnedLines = {QStringLiteral("Creating document commands is easy"),
                                  QStringLiteral("when you know how."),
                                  QStringLiteral("Read on to learn the whole syntax of each command here.")};

void tst_DocSelectTask::releaseOnTurnedPages_data()
{
    const QString crlf = QStringLiteral("\r\n");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QPointF>("start"); // page space, y up
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<QString>("text");
    for (int rotation : {0, 90, 180, 270}) {
        const QByteArray turn = QByteArray::number(rotation);
        // Along the first line, let go past its end and past the end of every line, level with it.
        QTest::newRow(turn + ": past the end of a line") << rotation << QPointF(74, 724) << QPointF(480, 724)
                                                          << kTurnedLines[0];
        QTest::newRow(turn + ": past the end of a short line")
            << rotation << QPointF(74, 724) << QPointF(300, 704) << kTurnedLines[0] + crlf + kTurnedLines[1];
        QTest::newRow(turn + ": below the text") << rotation << QPointF(74, 704) << QPointF(90, 600)
                                                 << kTurnedLines[1] + crlf + kTurnedLines[2];
        QTest::newRow(turn + ": above the text") << rotation << QPointF(74, 704) << QPointF(90, 760)
                                                 << kTurnedLines[0] + crlf + QStringLiteral("w");
    }
}

// Below, above and beside the text are the page's own on a turned page: past a line's end is below it on the screen
// of a page turned a quarter, left of it on one turned upside down.
void tst_DocSelectTask::releaseOnTurnedPages()
{
    QFETCH(int, rotation);
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);
    QFETCH(QString, text);
    PdfFixtures::PageSpec page;
    page.lines = kTurnedLines;
    page.rotation = rotation;
    const QString path = PdfFixtures::writePages(m_dir.path(), QStringLiteral("turned%1.pdf").arg(rotation), {page});
    DocBusinessController controller;
    QCOMPARE(openAndWait(controller, path), OpenResult::Opened);
    controller.setMode(PDFModeRead, ModeNoTool);
    const QRectF itemRect = rotation % 180 ? QRectF(0, 0, 792, 612) : kItemRect;
    PDSDK_FloatPoint from{float(start.x()), float(start.y())};
    PDSDK_FloatPoint to{float(end.x()), float(end.y())};
    {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        IPage *handle = controller.getPageHandle(0);
        QVERIFY(handle);
        PDFBase::transformPoint(handle, from, false, itemRect);
        PDFBase::transformPoint(handle, to, false, itemRect);
    }
    const DocSelectRspParam rsp =
        select(controller, 0, QPointF(from.x, from.y), 0, QPointF(to.x, to.y), SelectRange, itemRect);
    controller.release();
    QVERIFY(rsp.taskId > 0);
    QCOMPARE(rsp.texts.value(0), text);
}

// 4 pt lines at baselines 740 down to 545, then "Wg" in 400 pt at baseline 300, whose glyph boxes reach up over the
// lower small lines: one text block to the extraction.
QString smallLine(int i)
{
    return QStringLiteral("4pt line %1 lorem ipsum dolor sit amet").arg(i);
}

// View y of the middle of small line i.
double smallLineY(int i)
{
    return 792 - 741 + 5 * i;
}

void tst_DocSelectTask::dragOverHugeGlyphs_data()
{
    QStringList passed;
    for (int i = 3; i < 40; ++i)
        passed << smallLine(i);
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<QString>("copied");
    // The W spans x 20 to 398, the g 398 to 620; the small lines end near x 150.
    QTest::newRow("through the middle of both letters") << QPointF(209, 412) << QPointF(509, 412) << QStringLiteral("Wg");
    QTest::newRow("higher, under the small lines") << QPointF(209, 352) << QPointF(509, 352) << QStringLiteral("Wg");
    QTest::newRow("back from the g to the W") << QPointF(509, 400) << QPointF(209, 400) << QStringLiteral("Wg");
    QTest::newRow("within the W") << QPointF(100, 400) << QPointF(300, 400) << QStringLiteral("W");
    QTest::newRow("from a small line down into the g")
        << QPointF(73, smallLineY(3)) << QPointF(509, 412) << passed.join(QLatin1Char('\n')) + QStringLiteral("\nWg");
}

// A drag on the glyphs of a huge word takes the letters between its points, and what it copies is that, not the
// small lines the word's glyph boxes reach over.
void tst_DocSelectTask::dragOverHugeGlyphs()
{
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);
    QFETCH(QString, copied);
    QByteArray content;
    for (int i = 0; i < 40; ++i)
        content += "BT /F1 4 Tf 72 " + QByteArray::number(740 - 5 * i) + " Td (" + smallLine(i).toLatin1() + ") Tj ET\n";
    content += "BT /F1 400 Tf 20 300 Td (Wg) Tj ET\n";
    const QString path = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("huge.pdf"), {content});
    DocBusinessController controller;
    QCOMPARE(openAndWait(controller, path), OpenResult::Opened);
    controller.setMode(PDFModeRead, ModeNoTool);
    const DocSelectRspParam rsp = select(controller, 0, start, 0, end, SelectRange);
    QString text;
    if (rsp.taskId > 0) {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        IPage *page = controller.getPageHandle(0);
        text = PDFBase::textInRects(controller.pageTextStore()->text(0, page), page, rsp.rects.value(0), kItemRect);
    }
    controller.release();
    QVERIFY(rsp.taskId > 0);
    QCOMPARE(QString(rsp.texts.value(0)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), copied);
    QCOMPARE(text, copied);
}

void tst_DocSelectTask::wordAndLine_data()
{
    const QStringList lines = PdfFixtures::knownTextLines(1);
    const int secondLine = int(lines[0].size()) + 2;
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("charIndex");
    QTest::newRow("double click: word") << int(SelectWord) << QStringLiteral("epsilon")
                                        << int(secondLine + lines[1].indexOf(QStringLiteral("epsilon")) + 6);
    QTest::newRow("triple click: line without its break")
        << int(SelectLine) << lines[1] << int(secondLine + lines[1].size() - 1);
}

void tst_DocSelectTask::wordAndLine()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(int, charIndex);
    const QPointF onEpsilon(120, PdfFixtures::knownTextLineY(1));
    const DocSelectRspParam rsp = select(*m_controller, 1, onEpsilon, 1, onEpsilon, mode);
    QVERIFY(rsp.taskId > 0);
    QCOMPARE(rsp.texts.value(1), text);
    QCOMPARE(rsp.rects.value(1).size(), 1);
    QCOMPARE(rsp.charIndex, charIndex);
}

void tst_DocSelectTask::answersFollowTheMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("hover");
    QTest::addColumn<int>("annot");
    QTest::newRow("read") << int(PDFModeRead) << 1 << 1 << 0;
    QTest::newRow("annotate") << int(PDFModeAnnot) << 0 << 0 << 1;
    QTest::newRow("edit") << int(PDFModeEdit) << 0 << 0 << 0;
    QTest::newRow("crop") << int(PDFModeCrop) << 0 << 0 << 0;
}

void tst_DocSelectTask::answersFollowTheMode()
{
    QFETCH(int, mode);
    QFETCH(int, read);
    QFETCH(int, hover);
    QFETCH(int, annot);
    m_controller->setMode(PDFMode(mode), ModeNoTool);
    QSignalSpy readSpy(m_controller.get(), &DocBusinessController::ToSelectFinishedToRead);
    QSignalSpy hoverSpy(m_controller.get(), &DocBusinessController::ToShowCharsItemHover);
    QSignalSpy annotSpy(m_controller.get(), &DocBusinessController::ToSelectFinishedToAnnot);
    request(*m_controller, 0, QPointF(60, PdfFixtures::knownTextLineY(0)), 0, QPointF(580, PdfFixtures::knownTextLineY(0)), SelectRange);
    QVERIFY(allAnswered(*m_controller));
    QCOMPARE(readSpy.size(), read);
    QCOMPARE(hoverSpy.size(), hover);
    QCOMPARE(annotSpy.size(), annot);
}

void tst_DocSelectTask::clearedListDropsAnswers()
{
    QSignalSpy spy(m_controller.get(), &DocBusinessController::ToSelectFinishedToRead);
    for (int i = 0; i < 3; ++i)
        request(*m_controller, 0, QPointF(60, PdfFixtures::knownTextLineY(0)), 0, QPointF(200 + 50 * i, PdfFixtures::knownTextLineY(1)), SelectRange);
    m_controller->clearSelectTaskList();
    QVERIFY(m_controller->getSelectTaskList().isEmpty());
    const int last = request(*m_controller, 0, QPointF(60, PdfFixtures::knownTextLineY(0)), 0, QPointF(580, PdfFixtures::knownTextLineY(2)), SelectRange);
    QVERIFY(allAnswered(*m_controller));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().value<DocSelectRspParam>().taskId, last);
}

void tst_DocSelectTask::pageRemovedBeforeTheTaskRuns()
{
    QSignalSpy spy(m_controller.get(), &DocBusinessController::ToSelectFinishedToRead);
    // Text of page 4 made and kept, then its page deleted while a request over it is still being built.
    QVERIFY(select(*m_controller, 3, QPointF(60, PdfFixtures::knownTextLineY(0)), 5, QPointF(580, PdfFixtures::knownTextLineY(0)), SelectRange).taskId > 0);
    const QHash<int, IPage *> stale = pageHash(*m_controller, 3, 5);
    QSignalSpy changed(m_controller.get(), &DocBusinessController::toPageChangeFinish);
    deletePage(*m_controller, 4);
    QVERIFY(changed.wait(30000));
    spy.clear();
    request(*m_controller, 3, QPointF(60, PdfFixtures::knownTextLineY(0)), 5, QPointF(580, PdfFixtures::knownTextLineY(0)), SelectRange, stale);
    QVERIFY(allAnswered(*m_controller));
    QCOMPARE(spy.size(), 0);

    // A fresh request reads what stands at those indexes now: the old page 5 at index 4.
    const DocSelectRspParam rsp =
        select(*m_controller, 3, QPointF(60, PdfFixtures::knownTextLineY(0)), 5, QPointF(580, PdfFixtures::knownTextLineY(0)), SelectRange);
    QVERIFY(rsp.taskId > 0);
    QCOMPARE(rsp.texts.value(4), wholePage(5));
    const QSharedPointer<PageTextStore> store = m_controller->pageTextStore();
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    QCOMPARE(store->textsMade() - store->textsReleased(), store->size());
}

void tst_DocSelectTask::pageRemovedBeforeTheAnswerArrives()
{
    QSignalSpy spy(m_controller.get(), &DocBusinessController::ToSelectFinishedToRead);
    request(*m_controller, 3, QPointF(60, PdfFixtures::knownTextLineY(0)), 5, QPointF(580, PdfFixtures::knownTextLineY(0)), SelectRange);
    deletePage(*m_controller, 4);
    QSemaphore reached;
    m_controller->addTask(QSharedPointer<AbstractTask>(new QueueDrainedTask(&reached)));
    // The GUI thread handles nothing until the deletion has run after the selection task.
    QVERIFY(reached.tryAcquire(1, 30000));
    QVERIFY(allAnswered(*m_controller));
    QCOMPARE(spy.size(), 0);
}

void tst_DocSelectTask::reParseWhileTasksRun()
{
    QSignalSpy spy(m_controller.get(), &DocBusinessController::ToSelectFinishedToRead);
    QList<int> ids;
    for (int i = 0; i < 30; ++i) {
        if (i % 2)
            ids.append(request(*m_controller, -1, QPointF(), 3, QPointF(80, PdfFixtures::knownTextLineY(i % 3)), SelectRange));
        else
            ids.append(request(*m_controller, 2, QPointF(60, PdfFixtures::knownTextLineY(0)), 4, QPointF(580, PdfFixtures::knownTextLineY(2)), SelectRange));
        m_controller->reParsePages({2, 3, 4});
        if (i % 3 == 0)
            Q_EMIT m_controller->signalCenter()->needParsePages({3, 6});
    }
    QVERIFY(allAnswered(*m_controller));
    QCOMPARE(spy.size(), ids.size());
    for (int i = 0; i < ids.size(); i += 2)
        QCOMPARE(answerOf(spy, ids[i]).texts.value(3), wholePage(3));
    // Queued re-parse requests have all run; page 6 never had a text and still has none.
    QTRY_VERIFY(!m_controller->pageTextStore()->contains(6) && m_controller->pageTextStore()->contains(3));
    const QSharedPointer<PageTextStore> store = m_controller->pageTextStore();
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    QCOMPARE(store->textsMade() - store->textsReleased(), store->size());
    QCOMPARE(store->size(), 3);
}

void tst_DocSelectTask::largeDocumentMakesTextsOnlyForPagesTouched()
{
    const QString path = PdfFixtures::writePages(m_dir.path(), QStringLiteral("large.pdf"), PdfFixtures::knownTextPages(1600));
    QVERIFY(!path.isEmpty());
    DocBusinessController controller;
    QCOMPARE(openAndWait(controller, path), OpenResult::Opened);
    controller.setMode(PDFModeRead, ModeNoTool);
    const QSharedPointer<PageTextStore> store = controller.pageTextStore();
    QCOMPARE(store->textsMade(), 0);

    // A drag from page 3 down to page 5, with the hover queries between the moves.
    const QPointF press(60, PdfFixtures::knownTextLineY(0));
    for (int page = 3; page <= 5; ++page) {
        for (int line = 0; line < 3; ++line) {
            const QPointF at(300, PdfFixtures::knownTextLineY(line));
            request(controller, -1, QPointF(), page, at, SelectRange);
            request(controller, 3, press, page, at, SelectRange);
        }
    }
    QVERIFY(allAnswered(controller));
    QCOMPARE(store->textsMade(), 3);
    controller.release();
    QCOMPARE(store->textsReleased(), 3);
}

// A click on a page that no reader finishes drawing (forms drawing forms) reads its text on the task thread under the
// engine lock: the GUI thread waiting for the lock still gets it once the reading has run for its grace.
void tst_DocSelectTask::pageTextThatNeverEndsGivesWay()
{
    const QString hostile = PdfFixtures::writeFormFanOut(m_dir.path(), QStringLiteral("fanout.pdf"), 40);
    DocBusinessController controller;
    QCOMPARE(openAndWait(controller, hostile), OpenResult::Opened);
    controller.setMode(PDFModeRead, ModeNoTool);
    EngineMutex &engine = Singleton<Framework>::instance()->engineMutex;
    request(controller, -1, QPointF(), 0, QPointF(300, 300), SelectRange);
    // Once the reading holds the engine.
    QTRY_VERIFY_WITH_TIMEOUT(!engine.tryLock() || (engine.unlock(), false), 20000);
    QVERIFY(engine.tryLock(20000));
    engine.unlock();
    QVERIFY(allAnswered(controller));
    controller.release();
}

VYX_TEST_MAIN(tst_DocSelectTask)
#include "tst_docselecttask.moc"
