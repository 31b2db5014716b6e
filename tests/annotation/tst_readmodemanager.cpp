/*
 * Drives the read mode's text selection with mouse and key events on a shown page view, then
 * compares the clipboard, the character rectangles held per page and the select requests with text
 * the fixtures are known to contain. Each test opens a Session of its own on one of three PDFs
 * that initTestCase() writes once. Positions are given as a zero-based page index and a point on
 * that page, which at() turns into a view position. Time comes from a counter in the session, so
 * click counting doesn't depend on how fast the test runs. The mouse helpers pass on the result of
 * answered(), which has to be checked before the selection is looked at.
 */
#include "annotation/modemanagers.h"
#include "annotation/readmodemanager.h"
#include "support/docsession.h"
#include "support/promptdriver.h"
#include "support/testenv.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"
#include "view/documentview.h"
#include "view/pageitem.h"
#include "widgets/checkpermissionwidget.h"
#include "widgets/macapplymenu.h"

#include <pdfengine/vyxengine.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::PromptDriver;

namespace {

// The text is PdfFixtures::knownTextPages. Its last line ends near x 177: a point far to its right is nearer the end
// of the longer first line.

// A document open in a shown page view at zoom 1, in read mode with the select cursor.
struct Session : testsupport::DocSession
{
    // Taken from the controller without ownership, and usable only after open() has returned true.
    ReadModeManager *read = nullptr;

    // Returns false if the document doesn't open or if the mode registered for reading isn't a
    // ReadModeManager; the caller must stop then, as read may be null.
    bool open(const QString &path)
    {
        if (!openDocument(path))
            return false;
        read = qobject_cast<ReadModeManager *>(controller->getModePtr(PDFModeRead).data());
        if (!read)
            return false;
        controller->setCursorMode(CursorSelect);
        controller->setMode(PDFModeRead, ModeNoTool);
        // The lambda reads now on each call, so a test moves time just by adding to it. It
        // captures this, so the session must not be copied or moved once it is open.
        read->setClock([this] { return now; });
        return true;
    }

    bool move(QPoint pos)
    {
        testsupport::sendMouse(*view, read, nullptr, QEvent::MouseMove, pos);
        return answered();
    }

    bool press(QPoint pos)
    {
        // The system cursor goes to the same spot as the event, so code asking QCursor and code
        // asking the event get one position.
        QCursor::setPos(view->viewport()->mapToGlobal(pos));
        testsupport::sendMouse(*view, read, nullptr, QEvent::MouseButtonPress, pos);
        return answered();
    }

    bool release(QPoint pos)
    {
        testsupport::sendMouse(*view, read, nullptr, QEvent::MouseButtonRelease, pos);
        return answered();
    }

    // The && chain keeps the order move, press, move, release and stops at the first step that
    // fails. The first move brings the pointer to the start before the button goes down; the two
    // ends may lie on different pages.
    bool drag(int fromPage, QPointF from, int toPage, QPointF to)
    {
        return move(at(fromPage, from)) && press(at(fromPage, from)) && move(at(toPage, to)) &&
               release(at(toPage, to));
    }

    void copyKey()
    {
        // Handed straight to the manager, so the result doesn't depend on which window has the
        // keyboard focus.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
        read->keyPressInside(&key);
    }

    // In milliseconds, like the pauses in clickCounting_data(). It stands still unless a test adds
    // to it.
    qint64 now = 1000000;
};

} // namespace

class tst_ReadModeManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        installModeManagers();
        QVERIFY(m_dir.isValid());
        m_text = PdfFixtures::writePages(m_dir.path(), "text.pdf", PdfFixtures::knownTextPages(8));
        PdfFixtures::Security noCopy;
        noCopy.ownerPassword = QStringLiteral("owner");
        // -4 sets every bit but the lowest two, and ~16 clears the copy bit as well, which gives
        // -20.
        noCopy.permissions = -4 & ~16; // everything but copying
        m_noCopy = PdfFixtures::writeEncrypted(m_dir.path(), "nocopy.pdf", PdfFixtures::knownTextPages(2), noCopy);
        // Baselines at view y 72 and 92, as the known text's first two lines; "42" a run of its own far right.
        m_runs = PdfFixtures::writeContents(m_dir.path(), "runs.pdf",
                                            {"BT /F1 12 Tf 72 720 Td (alpha bravo) Tj ET BT /F1 12 Tf 300 720 Td "
                                             "(42) Tj ET BT /F1 12 Tf 72 700 Td (charlie delta) Tj ET"});
        QVERIFY(!m_text.isEmpty() && !m_noCopy.isEmpty() && !m_runs.isEmpty());
    }

    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void clickCounting_data();
    void clickCounting();
    void dragAcrossPagesAndBack();
    void copyKeepsPageOrder_data();
    void copyKeepsPageOrder();
    void copyKeepsLinesApart_data();
    void copyKeepsLinesApart();
    void refusedCopyLeavesTheClipboard();
    void copyAfterPagesWereRemoved();
    void turnedOrCroppedPageDropsTheSelection_data();
    void turnedOrCroppedPageDropsTheSelection();
    void handModeSelectsNothing();

private:
    // The directory and the PDFs in it go away with this object, so the paths below hold for the
    // whole run.
    QTemporaryDir m_dir;
    QString m_text;
    QString m_noCopy;
    QString m_runs;
};

// Presses at the same spot of "beta" on page 2, each after the given pause and one-pixel shift from the last.
void tst_ReadModeManager::clickCounting_data()
{
    // pauses and shifts hold one entry per press and must be equally long, as the test indexes
    // both with the same i. units lists the word and line requests expected in order, and an empty
    // copied means that the clipboard must stay untouched.
    QTest::addColumn<QList<int>>("pauses");
    QTest::addColumn<QList<int>>("shifts");
    QTest::addColumn<QList<int>>("units");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("copied");
    QTest::newRow("349 ms: double click") << QList<int>{0, 349} << QList<int>{0, 0} << QList<int>{SelectWord} << 2
                                          << QStringLiteral("beta");
    // The limit itself is already too late: at 349 ms the second press counts as 2 and selects a
    // word, at 350 ms it counts as 1 again and selects nothing.
    QTest::newRow("350 ms: two first clicks") << QList<int>{0, 350} << QList<int>{0, 0} << QList<int>{} << 1
                                              << QString();
    QTest::newRow("one pixel moved") << QList<int>{0, 100} << QList<int>{0, 1} << QList<int>{} << 1 << QString();
    // The third click selects the line and sets the count back to 0, which is why a fourth one
    // counts as 1 in the next row.
    QTest::newRow("triple click") << QList<int>{0, 100, 100} << QList<int>{0, 0, 0}
                                  << QList<int>{SelectWord, SelectLine} << 0 << QStringLiteral("Alpha beta gamma P1");
    QTest::newRow("fourth click starts again") << QList<int>{0, 100, 100, 100} << QList<int>{0, 0, 0, 0}
                                               << QList<int>{SelectWord, SelectLine} << 1 << QString();
}

void tst_ReadModeManager::clickCounting()
{
    QFETCH(QList<int>, pauses);
    QFETCH(QList<int>, shifts);
    QFETCH(QList<int>, units);
    QFETCH(int, count);
    QFETCH(QString, copied);
    Session s;
    QVERIFY(s.open(m_text));
    // Connected before the first press, so that no request is missed.
    QSignalSpy requests(s.read, &ReadModeManager::ToAddSelectTask);
    QPoint pos = s.at(1, QPointF(112, PdfFixtures::knownTextLineY(0)));
    for (int i = 0; i < pauses.size(); ++i) {
        // Time and position change before the press, so both values are relative to the press
        // before; the shifts add up.
        s.now += pauses.at(i);
        pos += QPoint(shifts.at(i), 0);
        QVERIFY(s.move(pos));
        QVERIFY(s.press(pos));
        QVERIFY(s.release(pos));
    }
    // Argument 3 of the request is the unit. Range requests are left out, because only the word
    // and line requests tell how the clicks were counted.
    QList<int> sent;
    for (const QList<QVariant> &args : requests)
        if (args.at(3).toInt() != SelectRange)
            sent.append(args.at(3).toInt());
    QCOMPARE(sent, units);
    QCOMPARE(s.read->clickCount(), count);

    // A known text put there first makes "nothing was copied" distinguishable from a copy.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    s.copyKey();
    QCOMPARE(QApplication::clipboard()->text(), copied.isEmpty() ? QStringLiteral("before") : copied);
}

// Dragging from page 2 to page 4 selects over pages 2, 3 and 4; going back to page 3 takes page 4 out again, and
// the page items paint what the manager holds.
void tst_ReadModeManager::dragAcrossPagesAndBack()
{
    Session s;
    QVERIFY(s.open(m_text));
    QSignalSpy requests(s.read, &ReadModeManager::ToAddSelectTask);
    // The button goes down here and isn't released in this test, so the later move back changes
    // the same selection instead of starting another.
    QVERIFY(s.move(s.at(1, QPointF(75, PdfFixtures::knownTextLineY(0)))));
    QVERIFY(s.press(s.at(1, QPointF(75, PdfFixtures::knownTextLineY(0)))));
    QVERIFY(s.move(s.at(3, QPointF(200, PdfFixtures::knownTextLineY(2)))));
    // Argument 0 maps page indexes to engine pages. QHash gives its keys in no fixed order, so
    // they are sorted before the comparison.
    QList<int> pages = requests.last().at(0).value<QHash<int, IPage *>>().keys();
    std::sort(pages.begin(), pages.end());
    QCOMPARE(pages, (QList<int>{1, 2, 3}));
    QCOMPARE(s.read->selectedPages(), (QList<int>{1, 2, 3}));
    QVERIFY(!s.read->charRectHash().value(3).isEmpty());
    QVERIFY(!s.view->getPageItem(3)->rects().isEmpty());

    QVERIFY(s.move(s.at(2, QPointF(200, PdfFixtures::knownTextLineY(1)))));
    QCOMPARE(s.read->selectedPages(), (QList<int>{1, 2}));
    // The entry for the page must be gone, not just empty, and the page item must have dropped its
    // rectangles too.
    QVERIFY(!s.read->charRectHash().contains(3));
    QVERIFY(s.view->getPageItem(3)->rects().isEmpty());
    QVERIFY(!s.read->charRectHash().value(2).isEmpty());

    // The selection is painted in its translucent blue over the white sheet.
    PageItem *item = s.view->getPageItem(2);
    const QRectF box = s.read->charRectHash().value(2).first();
    // Black underneath, so the white expected outside the selection can only come from the item's
    // own painting.
    QImage image(item->boundingRect().size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        // paint() is called directly here, so the option that a graphics view would fill in is set
        // up by hand for the whole item.
        QStyleOptionGraphicsItem option;
        option.exposedRect = item->boundingRect();
        option.rect = item->boundingRect().toRect();
        item->paint(&painter, &option, nullptr);
    }
    // One pixel in from the lower left corner of the first selected character box.
    const QColor selected = image.pixelColor(box.toRect().bottomLeft() + QPoint(1, -1));
    // White has equal red and blue, so a blue lead of more than 20 shows the tint without fixing
    // its exact colour.
    QVERIFY2(selected.blue() > selected.red() + 20, qPrintable(selected.name()));
    const QColor outside = image.pixelColor(QPoint(10, 300));
    QCOMPARE(outside, QColor(Qt::white));
}

// Pages 5 to 7 are copied in page order, one line of the page a line of the text.
enum CopyBy { CopyKey, MenuOfThisWindow, MenuOfAnotherWindow };

void tst_ReadModeManager::copyKeepsPageOrder_data()
{
    QTest::addColumn<int>("by");
    QTest::addColumn<bool>("copied");
    QTest::newRow("copy key") << int(CopyKey) << true;
    QTest::newRow("application menu's Copy") << int(MenuOfThisWindow) << true;
    QTest::newRow("Copy of another window's menu") << int(MenuOfAnotherWindow) << false;
}

void tst_ReadModeManager::copyKeepsPageOrder()
{
    QFETCH(int, by);
    QFETCH(bool, copied);
    Session s;
    QVERIFY(s.open(m_text));
    // From the start of the first line on page index 4 to x 176 on the last line of index 6, just
    // short of its end near 177, so the full text of three pages is expected.
    QVERIFY(s.drag(4, QPointF(75, PdfFixtures::knownTextLineY(0)), 6, QPointF(176, PdfFixtures::knownTextLineY(2))));
    QCOMPARE(s.read->selectedPages(), (QList<int>{4, 5, 6}));
    QStringList lines;
    for (int p = 4; p <= 6; ++p)
        lines += PdfFixtures::knownTextLines(p);
    // Pages are joined like lines, by a single line break, with none at the end.
    const QString expected = lines.join(QLatin1Char('\n'));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    macApplyMenu *menu = Singleton<macApplyMenu>::instance().get();
    // Never shown; it only has to be a different widget from the session's view. The menu is a
    // singleton, so the window passed to relayTo() decides whether this session may act on the
    // signal.
    QWidget otherWindow;
    if (by == CopyKey)
        s.copyKey();
    else
        menu->relayTo(by == MenuOfThisWindow ? static_cast<QWidget *>(s.view.data()) : &otherWindow,
                      [menu] { Q_EMIT menu->macCopySig(false); });
    QCOMPARE(QApplication::clipboard()->text(), copied ? expected : QStringLiteral("before"));
}

void tst_ReadModeManager::copyKeepsLinesApart_data()
{
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QString>("copied");
    const double first = PdfFixtures::knownTextLineY(0);
    const double second = PdfFixtures::knownTextLineY(1);
    // The space before 42 isn't in the page's text; the copy has to put it between two runs of one
    // line.
    QTest::newRow("runs apart on a line") << QPointF(73, first) << QPointF(330, first)
                                          << QStringLiteral("alpha bravo 42");
    QTest::newRow("two lines") << QPointF(73, first) << QPointF(150, second)
                               << QStringLiteral("alpha bravo 42\ncharlie delta");
    // The end at x 109 lies after the word's space, which must be copied and not trimmed.
    QTest::newRow("within a run") << QPointF(73, second) << QPointF(109, second) << QStringLiteral("charlie ");
}

void tst_ReadModeManager::copyKeepsLinesApart()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QString, copied);
    Session s;
    QVERIFY(s.open(m_runs));
    QVERIFY(s.drag(0, from, 0, to));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    s.copyKey();
    QCOMPARE(QApplication::clipboard()->text(), copied);
}

void tst_ReadModeManager::refusedCopyLeavesTheClipboard()
{
    Session s;
    QVERIFY(s.open(m_noCopy));
    QVERIFY(s.drag(0, QPointF(75, PdfFixtures::knownTextLineY(0)), 1, QPointF(176, PdfFixtures::knownTextLineY(2))));
    // The missing permission stops the copying, not the selecting, so there is something to copy
    // when the key comes.
    QVERIFY(!s.read->selectedPages().isEmpty());
    QApplication::clipboard()->setText(QStringLiteral("before"));
    {
        // The driver must exist before the key is sent, as the prompt comes up inside copyKey().
        // One prompt is expected for the whole copy, though the selection covers two pages.
        PromptDriver<CheckPermissionWidget> driver({});
        s.copyKey();
        QCOMPARE(driver.prompts, 1);
    }
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
}

// A page removed under a selection: the selection and the engine pages kept with it are dropped, so the copy key
// reads no page that is gone and copies nothing; a new selection works on the pages as they are now.
void tst_ReadModeManager::copyAfterPagesWereRemoved()
{
    Session s;
    QVERIFY(s.open(m_text));
    QVERIFY(s.drag(4, QPointF(75, PdfFixtures::knownTextLineY(0)), 6, QPointF(176, PdfFixtures::knownTextLineY(2))));
    // The spy has to be there before the task starts, as the wait below depends on catching its
    // end.
    QSignalSpy changed(s.controller.data(), &DocBusinessController::toPageChangeFinish);
    PageChangeParam change;
    change.type = 0;
    change.pages = {5};
    s.controller->onPageChangeTask(change);
    QVERIFY(changed.wait(30000));
    // The view hears of the removal only after the controller has finished it. The checks follow
    // at once, without running the event loop, so the selection must be gone when this call
    // returns.
    s.view->pageModify({5}, vyx::MsgPageRemove, {});
    QVERIFY(s.read->charRectHash().isEmpty());
    QVERIFY(s.read->selectedPages().isEmpty());

    QApplication::clipboard()->setText(QStringLiteral("before"));
    s.copyKey();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

    // Old page 7 now stands at index 5.
    QVERIFY(s.drag(5, QPointF(75, PdfFixtures::knownTextLineY(0)), 5, QPointF(580, PdfFixtures::knownTextLineY(0))));
    // The drag ran along the first line to x 580, far past its end, so the whole line is expected.
    // Its text is still that of the old index 6.
    s.copyKey();
    QCOMPARE(QApplication::clipboard()->text(), PdfFixtures::knownTextLines(6).first());
}

void tst_ReadModeManager::turnedOrCroppedPageDropsTheSelection_data()
{
    // Carried as an int and cast back in the test, so the enum needs no registration as a meta
    // type.
    QTest::addColumn<int>("message");
    QTest::newRow("turned") << int(vyx::MsgPageSizeChange);
    QTest::newRow("cropped") << int(vyx::MsgPageCrop);
}

// The characters lie elsewhere on a turned or cropped page: the selection painted where they were goes.
void tst_ReadModeManager::turnedOrCroppedPageDropsTheSelection()
{
    QFETCH(int, message);
    Session s;
    QVERIFY(s.open(m_text));
    QVERIFY(s.drag(1, QPointF(75, PdfFixtures::knownTextLineY(0)), 1, QPointF(176, PdfFixtures::knownTextLineY(2))));
    QVERIFY(!s.read->charRectHash().value(1).isEmpty());
    // Only the view gets the message and the page in the engine stays as it was, so it is the
    // message itself that must clear the selection.
    s.view->pageModify({1}, vyx::MessageType(message), {});
    QVERIFY(s.read->charRectHash().isEmpty());
    QVERIFY(s.read->selectedPages().isEmpty());
}

void tst_ReadModeManager::handModeSelectsNothing()
{
    Session s;
    QVERIFY(s.open(m_text));
    // open() has chosen the select cursor, so this has to come after it.
    s.controller->setCursorMode(CursorHand);
    QVERIFY(s.move(s.at(1, QPointF(75, PdfFixtures::knownTextLineY(0)))));
    QVERIFY(s.press(s.at(1, QPointF(75, PdfFixtures::knownTextLineY(0)))));
    // The closed hand shows that the press did arrive and was taken as a grab; without this check,
    // lost events would pass the test as well.
    QCOMPARE(s.view->viewport()->cursor().shape(), Qt::ClosedHandCursor);
    QVERIFY(s.move(s.at(2, QPointF(200, PdfFixtures::knownTextLineY(2)))));
    QVERIFY(s.release(s.at(2, QPointF(200, PdfFixtures::knownTextLineY(2)))));
    QVERIFY(s.read->charRectHash().isEmpty());
    QVERIFY(s.read->selectedPages().isEmpty());
    QCOMPARE(s.read->clickCount(), 0);
}

VYX_TEST_MAIN(tst_ReadModeManager)
#include "tst_readmodemanager.moc"
