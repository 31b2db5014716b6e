/*
 * Exercises an annotation box item on a real page: its geometry at several zooms, dragging by
 * frame and handles, hover cursors and growth with its text. All tests but the last open their own
 * session on a two-page PDF that initTestCase writes once, put a box on page 0 and either read its
 * geometry or send mouse events to the view's viewport. Points go from item or page coordinates
 * through the scene to whole viewport pixels, so drag results are compared with a tolerance of
 * one. The engine has to run from before the first session until after the last.
 */
#include "annotation/modemanagers.h"
#include "annotsession.h"
#include "support/testenv.h"

#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/vyxengine.h>

#include <QStandardPaths>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QtTest>

using annottest::Box;
using annottest::Session;

namespace {

// A 100 x 40 box at (100, 100) of page 0: with margin 3 the item is 106 x 46 at (97, 97).
constexpr double kBoxX = 100;
constexpr double kBoxY = 100;

} // namespace

class tst_AnnotBoxItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QVERIFY leaves the function when it fails, and Qt Test then runs no test function, so
        // none meets a missing engine or file.
        QVERIFY(testenv::startEngine());
        installModeManagers();
        QVERIFY(m_dir.isValid());
        m_pdf = PdfFixtures::writePages(m_dir.path(), "pages.pdf", PdfFixtures::numberedPages(2));
        QVERIFY(!m_pdf.isEmpty());
    }
    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void geometryFollowsZoom_data();
    void geometryFollowsZoom();
    void dragStaysInPage_data();
    void dragStaysInPage();
    void sameSizeFiresNoResizeEvent();
    void textGrowsTheBoxOnly();
    void hoverCursors_data();
    void hoverCursors();
    void overlappingHandlesPickTheFirst();
    void withoutAnnotationModeNothingIsSaved();

private:
    // Takes the size and position of the box proper, not of the item around it. A box placed at x
    // 3, for example, gives an item at x 0, flush with the page's left edge.
    Box *makeBox(Session &s, QSizeF size = QSizeF(100, 40), QPointF at = QPointF(kBoxX, kBoxY))
    {
        auto *box = new Box(s.page(0));
        box->setBBoxSize(size);
        box->setBBoxPos(at);
        return box;
    }

    QTemporaryDir m_dir;
    QString m_pdf;
};

// handleSide is in item units: 10 pixels divided by the zoom, so 10 / 2 = 5 and 10 / 0.5 = 20.
void tst_AnnotBoxItem::geometryFollowsZoom_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("handleSide");
    QTest::newRow("zoom 1: 10 units, 10 pixels") << 1.0 << 10.0;
    QTest::newRow("zoom 2: 5 units, 10 pixels") << 2.0 << 5.0;
    QTest::newRow("zoom 0.5: 20 units, 10 pixels") << 0.5 << 20.0;
}

void tst_AnnotBoxItem::geometryFollowsZoom()
{
    QFETCH(double, zoom);
    QFETCH(double, handleSide);
    Session s;
    QVERIFY(s.open(m_pdf));
    Box *box = makeBox(s);
    // The zoom changes after the box was made, so the handles have to follow the change, not just
    // the scale they started with. The item's rectangle and position stay the same at each zoom.
    s.view->setScale(zoom, false);
    QCOMPARE(box->boundingRect(), QRectF(0, 0, 106, 46));
    QCOMPARE(box->pos(), QPointF(97, 97));
    QCOMPARE(box->BBoxPos(), QPointF(kBoxX, kBoxY));
    for (int handle = 1; handle <= 8; ++handle)
        QCOMPARE(box->handleRect(handle).size(), QSizeF(handleSide, handleSide));
    // Handles sit on the frame, half a margin in: corners on its corners, the others on its edges' middles.
    QCOMPARE(box->handleRect(1).center(), QPointF(1.5, 1.5));
    // 104.5 is 106 - 1.5 and 44.5 is 46 - 1.5; the middles below are 106 / 2 = 53 and 46 / 2 = 23.
    QCOMPARE(box->handleRect(4).center(), QPointF(104.5, 44.5));
    QCOMPARE(box->handleRect(5).center(), QPointF(53, 1.5));
    QCOMPARE(box->handleRect(6).center(), QPointF(1.5, 23));
    // The move band is the margin inside the item's edge.
    QVERIFY(box->frameRing().contains(QPoint(1, 1)));
    // (104, 44) is 2 units in from the right and bottom edges, within the margin of 3, while (10,
    // 10) is deeper than that from every edge.
    QVERIFY(box->frameRing().contains(QPoint(104, 44)));
    QVERIFY(!box->frameRing().contains(QPoint(10, 10)));
}

void tst_AnnotBoxItem::dragStaysInPage_data()
{
    QTest::addColumn<QPointF>("boxAt");
    QTest::addColumn<QPointF>("grab"); // item coordinates
    QTest::addColumn<QPointF>("drop"); // page coordinates
    QTest::addColumn<QRectF>("item");  // position and size of the whole item afterwards

    // Page 612 x 792. The item starts at (97, 97), 106 x 46, its right edge at 203.
    const QPointF box(kBoxX, kBoxY);
    // Held by the frame, the item moves as a whole: the grab point is 1 below its top, hence 150 -
    // 1. Its x would be -200 - 30 and stops at 0.
    QTest::newRow("body past the left edge")
        << box << QPointF(30, 1) << QPointF(-200, 150) << QRectF(0, 150 - 1, 106, 46);
    // Unchecked, x would be 900 - 30 = 870; the right edge stops at 612, which leaves x at 506.
    QTest::newRow("body past the right edge")
        << box << QPointF(30, 1) << QPointF(900, 150) << QRectF(612 - 106, 150 - 1, 106, 46);
    QTest::newRow("top-left handle past the left edge keeps the right edge")
        << box << QPointF(1.5, 1.5) << QPointF(-50, 97) << QRectF(0, 97, 203, 46);
    QTest::newRow("bottom-right handle past the right edge")
        << box << QPointF(104.5, 44.5) << QPointF(700, 143) << QRectF(97, 97, 612 - 97, 46);
    // A drag leaves the item at least 14 wide, which is 8 for the box and the margin of 3 on both
    // sides. The left edge stays at 97.
    QTest::newRow("right handle over the left edge stops at the least box")
        << box << QPointF(104.5, 23) << QPointF(20, 120) << QRectF(97, 97, 14, 46);
    // The right edge stays at 203, so the left one ends at 189 however far the cursor goes beyond
    // it.
    QTest::newRow("left handle over the right edge: the dragged edge gives way")
        << box << QPointF(1.5, 23) << QPointF(400, 120) << QRectF(203 - 14, 97, 14, 46);
    // The expected edge is the drop point itself, without the 1.5 between grab point and edge:
    // from x 0 to 156 makes a width of 156.
    QTest::newRow("top-right handle of a box on the left edge widens it")
        << QPointF(3, kBoxY) << QPointF(104.5, 1.5) << QPointF(156, 97) << QRectF(0, 97, 156, 46);
}

void tst_AnnotBoxItem::dragStaysInPage()
{
    QFETCH(QPointF, boxAt);
    QFETCH(QPointF, grab);
    QFETCH(QPointF, drop);
    QFETCH(QRectF, item);
    Session s;
    QVERIFY(s.open(m_pdf));
    Box *box = makeBox(s, QSizeF(100, 40), boxAt);
    QWidget *viewport = s.view->viewport();
    // Scroll so that the whole drag is in view.
    s.view->centerOn(s.page(0)->mapToScene(QPointF(306, 150)));
    // Both pixel positions are taken after the scroll, since mapFromScene depends on it.
    const QPoint from = s.view->mapFromScene(box->mapToScene(grab));
    const QPoint to = s.view->mapFromScene(s.page(0)->mapToScene(drop));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    // The drag arrives in two moves, so the second has to work from the state that the first one
    // left.
    QTest::mouseMove(viewport, (from + to) / 2);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    const QRectF got(box->pos(), box->boundingRect().size());
    // Whole view pixels at zoom 1.
    QVERIFY2(
        qAbs(got.x() - item.x()) <= 1 && qAbs(got.y() - item.y()) <= 1 && qAbs(got.width() - item.width()) <= 1 &&
            qAbs(got.height() - item.height()) <= 1,
        qPrintable(QStringLiteral("got %1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
    // Stricter than the comparison above, whose tolerance would let a right edge at 612.5 pass.
    QVERIFY(got.left() >= 0 && got.right() <= 612);
}

void tst_AnnotBoxItem::sameSizeFiresNoResizeEvent()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    Box *box = makeBox(s);
    // Counted after makeBox, which sets a size itself, so only the difference matters. The later
    // change to 101 shows that the counter does react.
    const int before = box->resizeEvents;
    box->setBBoxSize(100, 40);
    QCOMPARE(box->resizeEvents, before);
    box->setBBoxSize(101, 40);
    QCOMPARE(box->resizeEvents, before + 1);
}

void tst_AnnotBoxItem::textGrowsTheBoxOnly()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    // Twenty units are too low for the five lines set next, so the text has to push the height up.
    Box *box = makeBox(s, QSizeF(100, 20));
    box->setPlainText(QStringLiteral("one\ntwo\nthree\nfour\nfive"));
    const double grown = box->annotBBoxSize().height();
    QVERIFY2(grown > 20, qPrintable(QString::number(grown)));
    QCOMPARE(grown, box->document()->size().height());
    // One line needs less room, yet the box keeps the height it has grown to.
    box->setPlainText(QStringLiteral("one"));
    QCOMPARE(box->annotBBoxSize().height(), grown);
}

void tst_AnnotBoxItem::hoverCursors_data()
{
    QTest::addColumn<QPointF>("point"); // item coordinates
    QTest::addColumn<int>("cursor");
    QTest::newRow("top-left corner handle") << QPointF(1.5, 1.5) << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-left corner handle") << QPointF(1.5, 44.5) << int(Qt::SizeBDiagCursor);
    QTest::newRow("top edge handle") << QPointF(53, 1.5) << int(Qt::SizeVerCursor);
    QTest::newRow("right edge handle") << QPointF(104.5, 23) << int(Qt::SizeHorCursor);
    // (30, 1) is on the frame but clear of the handles: at zoom 1 the top-left one ends at 6.5 and
    // the top one starts at 48.
    QTest::newRow("frame band") << QPointF(30, 1) << int(Qt::SizeAllCursor);
    QTest::newRow("inside the box") << QPointF(30, 20) << int(Qt::ArrowCursor);
}

void tst_AnnotBoxItem::hoverCursors()
{
    QFETCH(QPointF, point);
    QFETCH(int, cursor);
    Session s;
    QVERIFY(s.open(m_pdf));
    Box *box = makeBox(s);
    s.view->centerOn(box);
    // Starts below the item, which is 46 high, so that the next move enters it from outside.
    QTest::mouseMove(s.view->viewport(), s.view->mapFromScene(box->mapToScene(QPointF(50, 60))));
    QTest::mouseMove(s.view->viewport(), s.view->mapFromScene(box->mapToScene(point)));
    QTRY_COMPARE(int(box->cursor().shape()), cursor);
}

void tst_AnnotBoxItem::overlappingHandlesPickTheFirst()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    // Two units wide: the top-left and top handles overlap.
    Box *box = makeBox(s, QSizeF(2, 40));
    // The item is 2 + 6 = 8 wide, which puts the two handle centres at x 1.5 and 4, with sides of
    // 10. The press at (1.5, 1.5) therefore falls in both.
    QVERIFY(box->handleRect(1).intersects(box->handleRect(5)));
    s.view->centerOn(box);
    const QPoint at = s.view->mapFromScene(box->mapToScene(QPointF(1.5, 1.5)));
    QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(box->dragKind(), int(AnnotBoxItem::HandleTopLeft));
    // A movable item would be shifted by Qt's own drag handling while the handle resizes it.
    QVERIFY(!(box->flags() & QGraphicsItem::ItemIsMovable));
    QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void tst_AnnotBoxItem::withoutAnnotationModeNothingIsSaved()
{
    // A page outside any document view: no controller, no annotation mode.
    PageItem page(nullptr, nullptr);
    // Declared after the page and so destroyed before it.
    Box box(&page);
    auto sticker = QSharedPointer<vyx::AnnotSticker>::create();
    sticker->rect = QRectF(10, 10, 64, 64);
    box.setAnnotData(sticker);
    // With no controller the record gets no engine handle, and the two calls below have to get by
    // without an undo stack.
    QVERIFY(!sticker->handle);
    box.saveAnnotPopup();
    box.changeAnnotSize(true);
    QVERIFY(!box.undoStack());
}

VYX_TEST_MAIN(tst_AnnotBoxItem)
#include "tst_annotboxitem.moc"
