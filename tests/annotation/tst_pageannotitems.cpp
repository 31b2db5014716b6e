/*
 * Checks what a page item does with annotations: the rectangle it computes for markup, the boxes
 * it places on the page, the markers and note windows it keeps per handle, and the areas it asks
 * to be redrawn. Each test opens its own Session on a generated PDF and works either through mouse
 * events sent to the annotation mode or through direct calls on the page item. The results are
 * read back from the page item's hashes, from the signal center, or from the engine's own
 * annotation list. The engine and the item factories are set up once, before the first Session,
 * and direct engine calls are made while holding the engine lock.
 */
#include "annotation/annotcharsitem.h"
#include "annotation/annotundocommands.h"
#include "annotation/modemanagers.h"
#include "annotsession.h"
#include "support/testenv.h"

#include "document/bus/signalcenter.h"
#include "document/pdfbase.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/vyxengine.h>

#include <QGraphicsLineItem>
#include <QImage>
#include <QPen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using annottest::Session;

namespace {

// A note window as the annotation layer makes it: a widget that shows one annotation.
class Note : public QWidget, public AnnotBase
{
public:
    // The widget parent owns the window in the Qt sense, while the page goes to AnnotBase; the two
    // are separate relations.
    Note(PageItem *page, QWidget *parent) : QWidget(parent), AnnotBase(page) {}
    QSharedPointer<vyx::AnnotData> getAnnotData() override { return record; }
    void setAnnotData(QSharedPointer<vyx::AnnotData> data) override { record = data; }
    QSharedPointer<vyx::AnnotData> record;
};

// Counts the windows the factory has made over the whole run, so a test that compares it must
// reset it first.
int g_notesMade = 0;

// Used in failure messages, to print the redrawn area next to the area it should have covered.
QString describe(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class tst_PageAnnotItems : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The engine has to run before a Session can open a document. A failed check here makes Qt
        // Test skip the test functions.
        QVERIFY(testenv::startEngine());
        installModeManagers();
        annottest::installTestItems();
        // The factory is read after installTestItems has filled it, changed in one member and put
        // back. The other makers, such as the one for bubbles, therefore stay those of the test
        // items; reading it earlier would lose them.
        AnnotItemFactory factory = annotItemFactory();
        factory.note = [](PageItem *page, QWidget *parent) {
            ++g_notesMade;
            return new Note(page, parent);
        };
        setAnnotItemFactory(factory);
        QVERIFY(m_dir.isValid());
        m_pdf = PdfFixtures::writePages(m_dir.path(), "text.pdf", PdfFixtures::knownTextPages(5));
        QImage image(10, 10, QImage::Format_ARGB32);
        image.fill(Qt::green);
        m_png = m_dir.filePath(QStringLiteral("s.png"));
        // Both fixtures are needed later: the PDF by the tests that open a Session on it, the
        // image by the stickers, whose record carries a path to it.
        QVERIFY(!m_pdf.isEmpty() && image.save(m_png));
    }
    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    // Qt Test runs calcAnnotRect once for each row this slot adds; the pairing is by name, so the
    // two must be renamed together.
    void calcAnnotRect_data();
    void calcAnnotRect();
    void boxKeptInsideThePage_data();
    void boxKeptInsideThePage();
    void secondRequestReusesTheBoxItem();
    void markupOverThreePages();
    void markupOnTurnedPageRedrawsItsArea_data();
    void markupOnTurnedPageRedrawsItsArea();
    void bubbles();
    void undoneDeleteKeepsItsPlace();
    void notesAndNoteLine();

private:
    // Removes the folder with the PDFs and the image when the test object goes, so the paths below
    // are valid no longer than this member.
    QTemporaryDir m_dir;
    QString m_pdf;
    QString m_png;
};

void tst_PageAnnotItems::calcAnnotRect_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<QRectF>>("rects");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("one rectangle grows by 6") << 1 << QList<QRectF>{QRectF(10, 20, 30, 40)} << QRectF(4, 14, 42, 52);
    // The union spans x 10 to 80 and y 20 to 50, which is (10, 20, 70, 30); 6 more on each side
    // gives (4, 14, 82, 42).
    QTest::newRow("two lines: their bounding box")
        << 4 << QList<QRectF>{QRectF(50, 20, 30, 10), QRectF(10, 40, 20, 10)} << QRectF(4, 14, 82, 42);
    // An empty list must give an empty rectangle. Growing a null one by 6 would give (-6, -6, 12,
    // 12) instead.
    QTest::newRow("no rectangles") << 2 << QList<QRectF>{} << QRectF(0, 0, 0, 0);
    QTest::newRow("not a markup") << 6 << QList<QRectF>{QRectF(10, 20, 30, 40)} << QRectF(0, 0, 0, 0);
}

void tst_PageAnnotItems::calcAnnotRect()
{
    QFETCH(int, type);
    QFETCH(QList<QRectF>, rects);
    QFETCH(QRectF, expected);
    Session s;
    QVERIFY(s.open(m_pdf));
    QSharedPointer<vyx::AnnotData> annot;
    // Types up to AnnotTilde carry character rectangles. For other types a plain sticker is built
    // and the rects column is not used, so that row checks the fallback to an empty rectangle.
    if (type <= vyx::AnnotTilde) {
        auto chars = QSharedPointer<vyx::AnnotChars>::create();
        chars->type = vyx::AnnotationType(type);
        chars->charRects = rects;
        annot = chars;
    } else {
        annot = QSharedPointer<vyx::AnnotSticker>::create();
    }
    QCOMPARE(s.page(0)->calcAnnotRect(annot), expected);
}

void tst_PageAnnotItems::boxKeptInsideThePage_data()
{
    // The placed corner leaves room for the box up to the page edge: for the sticker 612 - 547 =
    // 65 across and 792 - 727 = 65 down, for the text box 221 and 37. The numbers follow from the
    // size of the new record's rectangle, so a change of the default sizes changes them too.
    QTest::addColumn<int>("type");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QPointF>("placed");
    // Page 612 x 792.
    QTest::newRow("sticker out on the right") << 6 << QPointF(600, 100) << QPointF(547, 100);
    QTest::newRow("sticker out at the bottom") << 6 << QPointF(100, 780) << QPointF(100, 727);
    QTest::newRow("text box out on both") << 5 << QPointF(500, 770) << QPointF(391, 755);
    QTest::newRow("sticker inside stays") << 6 << QPointF(500, 700) << QPointF(500, 700);
}

void tst_PageAnnotItems::boxKeptInsideThePage()
{
    QFETCH(int, type);
    QFETCH(QPointF, at);
    QFETCH(QPointF, placed);
    Session s;
    QVERIFY(s.open(m_pdf));
    // The mode comes first, since getNextAnnot hands out a record for the tool that is armed.
    s.controller->setMode(PDFModeAnnot, type);
    QSharedPointer<vyx::AnnotData> annot = s.annot->getNextAnnot();
    if (type == vyx::AnnotStickerType)
        annot.staticCast<vyx::AnnotSticker>()->imagePath = m_png;
    // moveTopLeft keeps the size, so the box hangs over the edge by a known amount.
    annot->rect.moveTopLeft(at);
    s.page(0)->createPageAnnotItem(annot, {});
    // The page item corrects the rectangle inside the caller's record, so the record and the item
    // agree afterwards.
    QCOMPARE(annot->rect.topLeft(), placed);
    QVERIFY(annot->handle);
    // Placing one box ends the tool: the controller is back in the read mode and the new item is
    // selected, ready to be moved or sized.
    QCOMPARE(s.controller->currentMode(), int(PDFModeRead));
    QVERIFY(s.page(0)->outerFrameHash()->value(annot->handle)->isSelected());
}

void tst_PageAnnotItems::secondRequestReusesTheBoxItem()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    s.controller->setMode(PDFModeAnnot, vyx::AnnotTextbox);
    QSharedPointer<vyx::AnnotData> annot = s.annot->getNextAnnot();
    annot->rect.moveTopLeft(QPointF(100, 100));
    s.page(0)->createPageAnnotItem(annot, {});
    // Holding a shared pointer keeps the first item alive, so the comparison below can't succeed
    // by a new item landing at the same address.
    QSharedPointer<QGraphicsItem> item = s.page(0)->outerFrameHash()->value(annot->handle);
    QVERIFY(item);
    // Hidden on purpose, so that the second request has something to do: it must find the item by
    // its handle and show it again.
    item->hide();
    s.page(0)->createPageAnnotItem(annot, {});
    QCOMPARE(s.page(0)->outerFrameHash()->size(), 1);
    QCOMPARE(s.page(0)->outerFrameHash()->value(annot->handle), item);
    QVERIFY(item->isVisible());
    // Undoing the creation drops the item.
    s.stack()->undo();
    QVERIFY(s.page(0)->outerFrameHash()->isEmpty());
}

void tst_PageAnnotItems::markupOverThreePages()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    s.controller->setMode(PDFModeAnnot, vyx::AnnotHighlight);
    // Filled in the order in which the annotations are announced; the loop below relies on that
    // being page order.
    QList<QSharedPointer<vyx::AnnotData>> made;
    connect(s.controller->signalCenter().data(), &SignalCenter::commentAdd, this,
            [&made](QSharedPointer<vyx::AnnotData> annot) { made << annot; });
    const double y = PdfFixtures::knownTextLineY(0);
    // The real pointer is put where the sent events start, and what that move queued is delivered
    // before the drag begins.
    QCursor::setPos(s.view->viewport()->mapToGlobal(s.at(1, QPointF(73, y))));
    QCoreApplication::processEvents();
    QVERIFY(s.send(s.annot, QEvent::MouseMove, 1, QPointF(73, y)));
    QVERIFY(s.send(s.annot, QEvent::MouseButtonPress, 1, QPointF(73, y)));
    // The drag jumps from page 1 to page 3 with no event on page 2, so the markup for the page
    // between must come from the selection range.
    QVERIFY(s.send(s.annot, QEvent::MouseMove, 3, QPointF(150, y)));
    QVERIFY(s.send(s.annot, QEvent::MouseButtonRelease, 3, QPointF(150, y)));
    QCOMPARE(made.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QSharedPointer<vyx::AnnotData> &annot = made.at(i);
        QCOMPARE(annot->pageIndex, i + 1);
        QCOMPARE(annot->page, s.controller->getPageHandle(i + 1));
        QCOMPARE(annot->rect, s.page(i + 1)->calcAnnotRect(annot));
        // Of the three, just the record for page 3 carries the flag that closes the batch.
        QCOMPARE(annot->lastOfBatch, i == 2);
        QVERIFY(annot->handle);
    }
    // The selection is spent once the last one is saved.
    QVERIFY(s.annot->charRectHash().isEmpty());
}

void tst_PageAnnotItems::markupOnTurnedPageRedrawsItsArea_data()
{
    QTest::addColumn<int>("rotation");
    for (int degrees : {0, 90, 180, 270})
        QTest::newRow(qPrintable(QStringLiteral("turned %1").arg(degrees))) << degrees;
}

// The area redrawn when a markup is made, and when one read back from the file is deleted, covers the markup as the
// page item shows it, however the page is turned.
void tst_PageAnnotItems::markupOnTurnedPageRedrawsItsArea()
{
    QFETCH(int, rotation);
    QList<PdfFixtures::PageSpec> pages = PdfFixtures::knownTextPages(1);
    pages[0].rotation = rotation;
    // The rotation is part of the name, so that each row writes a file of its own in the shared
    // folder.
    const QString pdf = PdfFixtures::writePages(m_dir.path(), QStringLiteral("turned-%1.pdf").arg(rotation), pages);
    QVERIFY(!pdf.isEmpty());
    Session s;
    QVERIFY(s.open(pdf));
    PageItem *page = s.page(0);
    IPage *handle = s.controller->getPageHandle(0);
    // A point of the upright page (top-left origin) in the item of the turned page.
    auto onItem = [&](QPointF upright) {
        // PDF coordinates count from the bottom, so y is flipped with the height of the unturned
        // page: 100 from the top of a page 792 high becomes 692. transformPoint then writes the
        // position in the turned item back into p.
        PDSDK_FloatPoint p{float(upright.x()), float(pages[0].size.height() - upright.y())};
        QMutexLocker locker(&annottest::engineLock());
        PDFBase::transformPoint(handle, p, false, page->boundingRect());
        return QPointF(p.x, p.y);
    };
    // Set up before the drag, as a spy records nothing emitted earlier.
    QSignalSpy redrawn(s.view.data(), &DocumentView::triggerRenderView);
    QList<QSharedPointer<vyx::AnnotData>> made;
    connect(s.controller->signalCenter().data(), &SignalCenter::commentAdd, this,
            [&made](QSharedPointer<vyx::AnnotData> annot) { made << annot; });
    s.controller->setMode(PDFModeAnnot, vyx::AnnotHighlight);
    const double y = PdfFixtures::knownTextLineY(0);
    QCursor::setPos(s.view->viewport()->mapToGlobal(s.at(0, onItem(QPointF(73, y)))));
    QCoreApplication::processEvents();
    QVERIFY(s.send(s.annot, QEvent::MouseMove, 0, onItem(QPointF(73, y))));
    QVERIFY(s.send(s.annot, QEvent::MouseButtonPress, 0, onItem(QPointF(73, y))));
    QVERIFY(s.send(s.annot, QEvent::MouseMove, 0, onItem(QPointF(150, y))));
    QVERIFY(s.send(s.annot, QEvent::MouseButtonRelease, 0, onItem(QPointF(150, y))));
    QCOMPARE(made.size(), 1);
    void *annot = made.first()->handle;
    QVERIFY(annot);
    QRectF shown;
    QSharedPointer<vyx::AnnotData> readBack;
    {
        QMutexLocker locker(&annottest::engineLock());
        // The engine's rectangle in the page item's coordinates. On a turned page the corners can
        // swap and give a negative width or height, hence normalized.
        shown = PDFBase::transformRectToApp(handle, s.find(0, annot)->getRect(), page->boundingRect()).normalized();
        // A second record, built from the engine's annotation rather than taken from the drag; the
        // delete below works on this one, whose rectangles went through the page's rotation.
        readBack = PDFBase::AnnotationConvertToApp(annot, handle, page->boundingRect(), 0, {});
    }
    QVERIFY(!shown.isEmpty() && readBack);
    // The second argument of the signal is the area. With no signal yet the result is an empty
    // rectangle, which contains nothing, so the check fails instead of reading past the list.
    auto lastRedrawn = [&redrawn]() {
        return redrawn.isEmpty() ? QRectF() : redrawn.last().at(1).toRectF().normalized();
    };
    // The redraw may come from a later turn of the event loop, so the test waits for it. The
    // engine lock was released at the end of the block above.
    QTRY_VERIFY(!redrawn.isEmpty());
    QVERIFY2(lastRedrawn().contains(shown), qPrintable(describe(lastRedrawn()) + " misses " + describe(shown)));

    // Selected as when clicked, then deleted.
    AnnotCharsItem item(page, false);
    item.setAnnotData(readBack);
    // shown is in page coordinates and boundingRect in the item's own, so it is mapped to the
    // parent before comparing.
    QVERIFY(item.mapRectToParent(item.boundingRect()).contains(shown));
    // Without this the redraw left over from making the markup would satisfy the checks for the
    // delete.
    redrawn.clear();
    // Pushing runs the command at once, and the stack takes it over.
    s.stack()->push(new AnnotDeleteCommand(readBack, page));
    {
        QMutexLocker locker(&annottest::engineLock());
        QVERIFY(!s.find(0, annot));
    }
    QTRY_VERIFY(!redrawn.isEmpty());
    QVERIFY2(lastRedrawn().contains(shown), qPrintable(describe(lastRedrawn()) + " misses " + describe(shown)));
}

// A deleted annotation comes back where it stood in its page's list, so it is drawn under and over the same
// annotations as before, also after a redo and a second undo.
void tst_PageAnnotItems::undoneDeleteKeepsItsPlace()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    PageItem *page = s.page(0);
    IPage *handle = s.controller->getPageHandle(0);
    QList<void *> order;
    QSharedPointer<vyx::AnnotData> middle;
    {
        QMutexLocker locker(&annottest::engineLock());
        IAnnotList *list = handle->getAnnotList();
        QVERIFY(list);
        const int before = list->count();
        for (int i = 0; i < 3; ++i) {
            // Three stamps side by side, spanning x 60 to 120, 140 to 200 and 220 to 280. They go
            // after whatever the page already had, so index before + 1 is the middle one, with a
            // neighbour on both sides.
            IAnnotation *made = list->create(VYX_ANNOT_STAMP);
            QVERIFY(made);
            QVERIFY(made->setRect({float(60 + 80 * i), 600, float(120 + 80 * i), 660}));
        }
        // The whole list is recorded, older annotations included. Handles are compared, so the
        // restored annotation must come back at its index and under the same handle.
        for (int i = 0; i < list->count(); ++i)
            order.append(list->getAt(i)->getHandle());
        middle = PDFBase::AnnotationConvertToApp(list->getAt(before + 1)->getHandle(), handle, page->boundingRect(),
                                                 0, {});
    }
    QVERIFY(middle);
    // Takes the lock for each reading, as the commands run between the readings and must not find
    // it held by this test.
    auto current = [&] {
        QMutexLocker locker(&annottest::engineLock());
        QList<void *> now;
        IAnnotList *list = handle->getAnnotList();
        for (int i = 0; i < list->count(); ++i)
            now.append(list->getAt(i)->getHandle());
        return now;
    };
    s.stack()->push(new AnnotDeleteCommand(middle, page));
    QCOMPARE(current().size(), order.size() - 1);
    s.stack()->undo();
    QCOMPARE(current(), order);
    s.stack()->redo();
    s.stack()->undo();
    QCOMPARE(current(), order);
}

void tst_PageAnnotItems::bubbles()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    PageItem *page = s.page(0);
    auto chars = QSharedPointer<vyx::AnnotChars>::create();
    // The bubbles are kept by handle, so the record's own address serves as a unique key that is
    // not null; no engine annotation stands behind it.
    chars->handle = chars.data();
    chars->color = QColor(10, 20, 30);
    chars->rect = QRectF(60, 60, 100, 30);
    // The first rectangle decides, not the leftmost one or the record's rect: its corner (70, 70)
    // less 12 in height gives (70, 58).
    chars->charRects = {QRectF(70, 70, 20, 10), QRectF(40, 90, 20, 10)};
    // No note, no marker.
    QVERIFY(!page->createAnnotBubbleItem(chars));
    QVERIFY(page->annotBubbleItems().isEmpty());
    chars->contents = QStringLiteral("note");
    QSharedPointer<QGraphicsItem> bubble = page->createAnnotBubbleItem(chars);
    QVERIFY(bubble);
    QCOMPARE(bubble->pos(), QPointF(70, 58));
    // The cast holds because initTestCase installed the test items, whose bubbles are of this
    // class.
    QCOMPARE(static_cast<annottest::Bubble *>(bubble.data())->color, QColor(10, 20, 30));
    // One per handle: a second replaces the first. A character box read from a page turned 180 degrees runs from
    // its bottom-right corner; the marker stays over its top-left one.
    chars->charRects = {QRectF(90, 80, -20, -10), QRectF(40, 90, 20, 10)};
    // (90, 80, -20, -10) covers the same area as (70, 70, 20, 10), so the marker must not move.
    // Used without normalizing it would sit at (90, 68).
    QCOMPARE(page->createAnnotBubbleItem(chars)->pos(), QPointF(70, 58));
    QCOMPARE(page->annotBubbleItems().size(), 1);
    auto sticker = QSharedPointer<vyx::AnnotSticker>::create();
    sticker->handle = sticker.data();
    sticker->contents = QStringLiteral("x");
    sticker->color = Qt::red;
    sticker->rect = QRectF(200, 100, 64, 64);
    bubble = page->createAnnotBubbleItem(sticker);
    QCOMPARE(bubble->pos(), QPointF(200, 88));
    // A sticker's marker has a fixed yellow; the red set above must not show up in it.
    QCOMPARE(static_cast<annottest::Bubble *>(bubble.data())->color, QColor(255, 233, 40));
    // The return value is the number of markers removed, so a second call for the same handle
    // gives 0 and does no harm.
    QCOMPARE(page->removeAnnotBubbleItemByHandle(sticker->handle), 1);
    QCOMPARE(page->removeAnnotBubbleItemByHandle(sticker->handle), 0);
    // A text box's contents are its text, no note: no marker, as when the page is first shown.
    auto box = QSharedPointer<vyx::AnnotTextBoxData>::create();
    box->handle = box.data();
    box->contents = QStringLiteral("typed in the box");
    box->rect = QRectF(300, 300, 120, 40);
    QVERIFY(!page->createAnnotBubbleItem(box));
    // The marker of the character markup is still there at this point, so the clear has something
    // to remove.
    page->clearAnnotBubbleItem();
    QVERIFY(page->annotBubbleItems().isEmpty());
}

void tst_PageAnnotItems::notesAndNoteLine()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    s.controller->setMode(PDFModeAnnot, vyx::AnnotStickerType);
    QSharedPointer<vyx::AnnotData> sticker = s.annot->getNextAnnot();
    sticker.staticCast<vyx::AnnotSticker>()->imagePath = m_png;
    sticker->rect.moveTopLeft(QPointF(300, 300));
    sticker->color = QColor(0, 0, 200);
    PageItem *page = s.page(0);
    page->createPageAnnotItem(sticker, {});
    QVERIFY(sticker->handle);
    g_notesMade = 0;
    page->createPageAnnotNote(sticker);
    // A repeated request for the same handle must find the open window instead of making another.
    page->createPageAnnotNote(sticker);
    QCOMPARE(g_notesMade, 1);
    QCOMPARE(page->annotNoteHash().size(), 1);
    // Text boxes have no note window, nor records outside the document.
    s.controller->setMode(PDFModeAnnot, vyx::AnnotTextbox);
    QSharedPointer<vyx::AnnotData> box = s.annot->getNextAnnot();
    box->rect.moveTopLeft(QPointF(50, 400));
    page->createPageAnnotItem(box, {});
    page->createPageAnnotNote(box);
    page->createPageAnnotNote(QSharedPointer<vyx::AnnotChars>::create());
    QCOMPARE(g_notesMade, 1);

    // The line runs from the note's point to the annotation's centre, in its colour, two wide.
    const QPoint from = s.at(0, QPointF(100, 120));
    // The point is given in view coordinates; s.at turned (100, 120) on the page into them, and
    // the line must come out at (100, 120) again.
    page->annotNoteSubline(true, from, sticker);
    QGraphicsLineItem *line = page->noteLine();
    QVERIFY(line && line->isVisible());
    QCOMPARE(line->line().p1(), QPointF(100, 120));
    QCOMPARE(line->line().p2(), sticker->rect.center());
    QCOMPARE(line->pen().width(), 2);
    // Hiding needs neither a point nor a record, so null ones must be accepted.
    page->annotNoteSubline(false, QPoint(), {});
    QVERIFY(!line->isVisible());

    // A note window of a removed annotation closes; the page item forgets and deletes what it keeps.
    QWidget *note = page->annotNoteHash().value(sticker->handle);
    // Takes the window out of the hash and leaves the widget to the caller, who deletes it on the
    // next lines. With the handle free again, the request further down makes a second window.
    page->removeNote(note);
    QVERIFY(page->annotNoteHash().isEmpty());
    delete note;
    // One left open goes with the page and its view.
    page->createPageAnnotNote(sticker);
    QCOMPARE(g_notesMade, 2);
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
VYX_TEST_MAIN(tst_PageAnnotItems)
#include "tst_pageannotitems.moc"
