/*
 * Checks how a text markup's item stores its record, paints its frame, hides on clicks elsewhere
 * and answers the Delete key, and how the small bubble is painted. The item tests hand the same
 * two-line highlight to setAnnotData, then look at engine annotations, the undo stack, visibility
 * or pixels. A record without a handle is created in the engine during that call, before the item
 * widens its rectangle; deleteKey saves its record beforehand instead. Events go straight to the
 * item's filter or through the scene, not through simulated input.
 */
#include "annotation/annotbubbleitem.h"
#include "annotation/annotcharsitem.h"
#include "annotation/modemanagers.h"
#include "annotsession.h"
#include "support/testenv.h"

#include "document/pdfbase.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"
#include "view/pageannotmaker.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>
#include <QtTest>

using annottest::Session;

namespace {

// A highlight over two lines of page 0, not yet in the document.
QSharedPointer<vyx::AnnotChars> twoLineHighlight()
{
    auto chars = QSharedPointer<vyx::AnnotChars>::create();
    chars->type = vyx::AnnotHighlight;
    chars->charRects = {QRectF(72, 100, 200, 14), QRectF(72, 130, 120, 14)};
    // The two lines span (72, 100) to (272, 144); 6 more on each side make 200 + 12 by 44 + 12.
    chars->rect = QRectF(66, 94, 212, 56);
    chars->color = QColor(255, 255, 0);
    chars->popup = QSharedPointer<vyx::AnnotPopup>::create();
    return chars;
}

} // namespace

class tst_AnnotCharsItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_pdf = annottest::startWithTextPages(m_dir, 1);
        QVERIFY(!m_pdf.isEmpty());
    }
    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void newMarkupIsCreatedBeforeItGrows();
    void clickOutsideHides_data();
    void clickOutsideHides();
    void frameWidthFollowsZoom_data();
    void frameWidthFollowsZoom();
    void deleteKey_data();
    void deleteKey();
    void bubblePaintsItsColour();

private:
    QTemporaryDir m_dir;
    QString m_pdf;
};

void tst_AnnotCharsItem::newMarkupIsCreatedBeforeItGrows()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    QSharedPointer<vyx::AnnotChars> chars = twoLineHighlight();
    // Copied first, because setAnnotData widens the rectangle in the shared record itself.
    const QRectF before = chars->rect;
    AnnotCharsItem item(s.page(0), false);
    item.setAnnotData(chars);
    // No saveAnnot ran here, so the handle shows that setAnnotData created the annotation; the
    // single undo step below comes from it too.
    QVERIFY(chars->handle);
    // The markup and its pop-up.
    QCOMPARE(s.annotCount(0), 2);
    QCOMPARE(s.stack()->count(), 1);
    {
        // The engine annotation covers the characters, not the item's grown frame.
        QMutexLocker locker(&annottest::engineLock());
        QSharedPointer<vyx::AnnotData> stored = PDFBase::AnnotationConvertToApp(
            chars->handle, s.controller->getPageHandle(0), s.page(0)->boundingRect(), 0, {});
        QVERIFY(stored);
        // The characters span 200 x 44 against the record's 212 x 56. Had the frame grown first,
        // the annotation would have been stored too large.
        QVERIFY(stored->rect.width() < before.width() && stored->rect.height() < before.height());
    }
    // The item adds another 6 on each side: 212 + 12 = 224 and 56 + 12 = 68, starting at (60, 88).
    QCOMPARE(chars->rect, before.adjusted(-6, -6, 6, 6));
    QCOMPARE(item.pos(), before.topLeft() - QPointF(6, 6));
    QCOMPARE(item.boundingRect(), QRectF(0, 0, 224, 68));

    // An empty record leaves the item as it was.
    item.setAnnotData({});
    QCOMPARE(item.getAnnotData(), chars);
}

void tst_AnnotCharsItem::clickOutsideHides_data()
{
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("visible");
    QTest::newRow("left inside the first line") << QPointF(100, 105) << int(Qt::LeftButton) << true;
    QTest::newRow("left inside the second line") << QPointF(180, 135) << int(Qt::LeftButton) << true;
    // y 120 is inside the record's rectangle but between the first line's bottom at 114 and the
    // second's top at 130, so the hit test has to go by charRects.
    QTest::newRow("left between the lines") << QPointF(100, 120) << int(Qt::LeftButton) << false;
    // x 250 would still be on the first line, which ends at 272, but the second ends at 192.
    QTest::newRow("left right of the short line") << QPointF(250, 135) << int(Qt::LeftButton) << false;
    QTest::newRow("middle outside") << QPointF(400, 400) << int(Qt::MiddleButton) << false;
    // Released outside, the right button leaves the item shown, unlike the left and middle ones.
    QTest::newRow("right outside") << QPointF(400, 400) << int(Qt::RightButton) << true;
}

void tst_AnnotCharsItem::clickOutsideHides()
{
    QFETCH(QPointF, at);
    QFETCH(int, button);
    QFETCH(bool, visible);
    Session s;
    // At 1.5 page units and view pixels differ, so a filter that left out the scale would hit the
    // wrong place.
    QVERIFY(s.open(m_pdf, 1.5));
    AnnotCharsItem item(s.page(0), false);
    item.setAnnotData(twoLineHighlight());
    QVERIFY(item.isVisible());
    const QPoint onView = s.at(0, at);
    // The event names the released button and none still held, as when the last button goes up.
    // Calling the filter directly gives access to its return value.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(onView), s.view->viewport()->mapToGlobal(QPointF(onView)),
                        Qt::MouseButton(button), Qt::NoButton, Qt::NoModifier);
    // The filter never takes the event.
    QVERIFY(!item.eventFilter(s.view->viewport(), &release));
    QCOMPARE(item.isVisible(), visible);
}

void tst_AnnotCharsItem::frameWidthFollowsZoom_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("width");
    // One view pixel covers 1 / 0.5 = 2 units. At scale 2 it would be half a unit, which an int
    // cannot hold, so 0 asks QPainter for a cosmetic pen, one pixel wide at any scale.
    QTest::newRow("half: two units") << 0.5 << 2;
    QTest::newRow("actual size: one unit") << 1.0 << 1;
    QTest::newRow("double: cosmetic pixel") << 2.0 << 0;
}

void tst_AnnotCharsItem::frameWidthFollowsZoom()
{
    QFETCH(double, scale);
    QFETCH(int, width);
    QCOMPARE(AnnotCharsItem::framePenWidth(scale), width);

    // Painted: the frame's dashes lie on the rectangles, nothing inside them.
    Session s;
    QVERIFY(s.open(m_pdf, scale));
    AnnotCharsItem item(s.page(0), false);
    item.setAnnotData(twoLineHighlight());
    // The painter is not scaled, so pixel coordinates in the image are item coordinates in every
    // row.
    QImage image(item.boundingRect().size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionGraphicsItem option;
    item.paint(&painter, &option, nullptr);
    painter.end();
    // The first line's box starts 12 in from the item's edge (the record's 6 and the item's 6).
    int framePixels = 0;
    // Follows the top edge of the first line over its 200 units. The pen is dashed, so a good
    // fifth of the pixels is enough.
    for (int x = 12; x < 212; ++x)
        framePixels += image.pixelColor(x, 12) == QColor(143, 143, 128) ? 1 : 0;
    QVERIFY2(framePixels > 40, qPrintable(QString::number(framePixels)));
    // Halfway down the first line, 12 + 7. White shows that the item paints the frame alone and
    // not the highlight's yellow.
    QCOMPARE(image.pixelColor(100, 19), QColor(Qt::white));
}

void tst_AnnotCharsItem::deleteKey_data()
{
    QTest::addColumn<bool>("hover");
    QTest::newRow("selected markup: deleted") << false;
    QTest::newRow("read mode's hover item: nothing") << true;
}

void tst_AnnotCharsItem::deleteKey()
{
    QFETCH(bool, hover);
    Session s;
    QVERIFY(s.open(m_pdf));
    QSharedPointer<vyx::AnnotChars> chars = twoLineHighlight();
    s.annot->saveAnnot(chars);
    QVERIFY(chars->handle);
    // Taken after saveAnnot, so the creation is already counted and Delete may add just one step.
    const int pushed = s.stack()->count();
    const int annots = s.annotCount(0);
    // On the heap, unlike the items above, because the mode comes to hold it and lets it go after
    // Delete. The QPointer tells when it is gone without keeping it alive.
    auto *item = new AnnotCharsItem(s.page(0), hover);
    QPointer<AnnotCharsItem> alive(item);
    // The mode holds the selected markup's item, and only it.
    s.annot->setCurrentAnnotItem(shareSceneItem<QGraphicsObject>(item));
    s.annot->setSelectAnnot(chars);
    item->setAnnotData(chars);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    s.view->scene()->sendEvent(item, &press);
    QCOMPARE(s.stack()->count(), pushed + (hover ? 0 : 1));
    // Markup and pop-up go together, so the count drops to 0, not to 1.
    QCOMPARE(s.annotCount(0), hover ? annots : 0);
    QCOMPARE(s.annot->currentAnnotItem().isNull(), !hover);
    // Let go once the handler returned, not inside it.
    QVERIFY(alive);
    // QTRY_VERIFY runs the event loop while it waits, which a release put off until after the
    // handler needs.
    if (!hover)
        QTRY_VERIFY(!alive);
}

void tst_AnnotCharsItem::bubblePaintsItsColour()
{
    AnnotBubbleItem bubble(nullptr, nullptr);
    QCOMPARE(bubble.boundingRect(), QRectF(0, 0, 12, 12));
    bubble.setColor(QColor(255, 233, 40));
    QImage image(12, 12, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionGraphicsItem option;
    bubble.paint(&painter, &option, nullptr);
    painter.end();
    // (8, 5) is on the body beside the text lines, while the corner (0, 0) lies outside the
    // rounded shape and stays transparent.
    QCOMPARE(image.pixelColor(8, 5), QColor(255, 233, 40));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    // The text lines darken the bubble.
    QVERIFY(image.pixelColor(5, 4).red() < 255 && image.pixelColor(5, 4).alpha() == 255);
}

VYX_TEST_MAIN(tst_AnnotCharsItem)
#include "tst_annotcharsitem.moc"
