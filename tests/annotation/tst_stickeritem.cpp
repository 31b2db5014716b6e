/*
 * Checks sticker annotations from placing through resizing, moving, copying and deleting, at two
 * levels. The drag tests call StickerScaling::drag() with plain rectangles; the others work on a
 * page in an open Session. There, place() arms the sticker tool, gives its template an image and a
 * position and has the page create the item. Mouse and key events then change it, and the tests
 * compare the item, its AnnotData record, the undo stack's count and the annotation stored in the
 * engine. Direct reads from the engine are made while holding engineLock().
 */
#include "annotation/modemanagers.h"
#include "annotation/stickeritem.h"
#include "annotsession.h"
#include "support/testenv.h"

#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/bus/signalcenter.h"
#include "document/pdfbase.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <QFile>
#include <QGraphicsSceneMouseEvent>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using annottest::Session;

namespace {

using H = AnnotBoxItem::Handle;

// Allows a difference below 0.01 per value, since rectangles converted to PDF coordinates and
// back, or computed from fractions, don't come out bit for bit.
bool near(const QRectF &a, const QRectF &b)
{
    return qAbs(a.left() - b.left()) < 0.01 && qAbs(a.top() - b.top()) < 0.01 && qAbs(a.width() - b.width()) < 0.01 &&
           qAbs(a.height() - b.height()) < 0.01;
}

QString text(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A mouse event at an item point, the button pressed at down (by default there).
void mouse(QGraphicsItem *item, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
           std::optional<QPointF> down = std::nullopt)
{
    // Built by hand and given to the item directly, so neither hit testing nor the scene's mouse
    // grab takes part. The point is in item coordinates and is mapped with the item's place at the
    // time of the call.
    QGraphicsSceneMouseEvent event(type);
    event.setPos(at);
    event.setScenePos(item->mapToScene(at));
    event.setButton(button);
    // Qt's buttons() lists what is still held after the event, so on a release it no longer
    // contains the button.
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    // A drag of the body is measured from this point. Left at its default it equals the event's
    // point, which means no distance at all, so a move of the body has to pass down.
    event.setButtonDownPos(button, down.value_or(at));
    event.setButtonDownScenePos(button, item->mapToScene(down.value_or(at)));
    event.setLastScenePos(item->mapToScene(at));
    item->scene()->sendEvent(item, &event);
}

} // namespace

class tst_StickerItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_pdf = annottest::startWithTextPages(m_dir, 1);
        // Returns an empty path if the image can't be saved, which the check at the end of
        // initTestCase() catches.
        auto image = [this](const char *name, int w, int h) {
            QImage image(w, h, QImage::Format_ARGB32);
            image.fill(Qt::blue);
            const QString path = m_dir.filePath(QString::fromLatin1(name));
            return image.save(path) ? path : QString();
        };
        m_wide = image("wide.png", 200, 100);
        m_tall = image("tall.png", 50, 100);
        m_broken = m_dir.filePath(QStringLiteral("broken.png"));
        QFile broken(m_broken);
        // The file exists and begins like a PNG but holds no image, so it gets as far as decoding
        // and fails there.
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("\x89PNG not really") > 0);
        // Closed here so that the bytes are on disk before a test has the file read.
        broken.close();
        QVERIFY(!m_pdf.isEmpty() && !m_wide.isEmpty() && !m_tall.isEmpty());
    }
    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void toolStickerTakesTheImageRatio_data();
    void toolStickerTakesTheImageRatio();
    void drag_data();
    void drag();
    void dragStaysOnThePage_data();
    void dragStaysOnThePage();
    void releaseCommitsOnlyAChange();
    void pressOnUnselectedStickerMovesIt();
    void copyTakesTheStickerAsItIsNow_data();
    void copyTakesTheStickerAsItIsNow();
    void deleteKey();
    void toolStickerTakesTheDefaultOpacity_data();
    void toolStickerTakesTheDefaultOpacity();

private:
    // Both helpers may return null, so the result needs a check before use.
    StickerItem *place(Session &s, const QString &image);
    StickerItem *placeArmed(Session &s, const QString &image, QPointF at);

    QTemporaryDir m_dir;
    QString m_pdf;
    QString m_wide;
    QString m_tall;
    QString m_broken;
};

StickerItem *tst_StickerItem::place(Session &s, const QString &image)
{
    // Arms the tool and leaves the session in annotation mode. The position (100, 200) is the one
    // several tests compare with later.
    s.controller->setMode(PDFModeAnnot, vyx::AnnotStickerType);
    return placeArmed(s, image, QPointF(100, 200));
}

// Places the armed template as the tool does.
StickerItem *tst_StickerItem::placeArmed(Session &s, const QString &image, QPointF at)
{
    // The template of the armed tool; null if none is armed. It is cast to a sticker unchecked, so
    // the sticker tool must be the armed one.
    QSharedPointer<vyx::AnnotData> annot = s.annot->getNextAnnot();
    if (!annot)
        return nullptr;
    // The path has to be set before the page creates the item, because the box takes its
    // proportions from the image at that point. moveTopLeft() keeps the template's size.
    annot.staticCast<vyx::AnnotSticker>()->imagePath = image;
    annot->rect.moveTopLeft(at);
    s.page(0)->createPageAnnotItem(annot, {});
    // The item is looked up by the handle the record holds after creation. The cast gives null if
    // there is no item under it or if it isn't a sticker.
    return dynamic_cast<StickerItem *>(s.page(0)->outerFrameHash()->value(annot->handle).data());
}

void tst_StickerItem::toolStickerTakesTheImageRatio_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("rotation"); // of the page
    // The width stays 64 and the height follows the image: 64 / (200 / 100) = 32, and 64 / (50 /
    // 100) = 128 in the next row. Without a readable image the template's 64 x 64 remains.
    QTest::newRow("200 x 100") << QStringLiteral("wide") << QSizeF(64, 32) << 0;
    QTest::newRow("50 x 100") << QStringLiteral("tall") << QSizeF(64, 128) << 0;
    QTest::newRow("unreadable: the box stays") << QStringLiteral("broken") << QSizeF(64, 64) << 0;
    // A turned page must not swap the sides: the sizes expected are those of the upright page.
    for (int rotation : {90, 180, 270}) {
        QTest::addRow("200 x 100, page turned %d", rotation) << QStringLiteral("wide") << QSizeF(64, 32) << rotation;
        QTest::addRow("50 x 100, page turned %d", rotation) << QStringLiteral("tall") << QSizeF(64, 128) << rotation;
    }
}

void tst_StickerItem::toolStickerTakesTheImageRatio()
{
    QFETCH(QString, image);
    QFETCH(QSizeF, size);
    QFETCH(int, rotation);
    QString pdf = m_pdf;
    if (rotation) {
        // A file for each rotation, so the page is already turned when the session opens it.
        QList<PdfFixtures::PageSpec> pages = PdfFixtures::knownTextPages(1);
        pages[0].rotation = rotation;
        pdf = PdfFixtures::writePages(m_dir.path(), QStringLiteral("turned-%1.pdf").arg(rotation), pages);
    }
    Session s;
    QVERIFY(s.open(pdf));
    const QString path = image == QLatin1String("wide") ? m_wide : image == QLatin1String("tall") ? m_tall : m_broken;
    StickerItem *item = place(s, path);
    QVERIFY(item);
    QSharedPointer<vyx::AnnotData> annot = item->getAnnotData();
    QCOMPARE(annot->rect.size(), size);
    QCOMPARE(item->annotBBoxSize(), size);
    QCOMPARE(item->BBoxPos(), QPointF(100, 200));
    // Compared as float, the type the item returns.
    QCOMPARE(item->aspectRatio(), float(size.width() / size.height()));
    // Created in the engine with that rectangle, as one undo step.
    QCOMPARE(s.stack()->count(), 1);
    // Declared after the session, so the lock is released before the session is torn down.
    QMutexLocker locker(&annottest::engineLock());
    // Reads the annotation back in page coordinates, which shows that the engine got the adjusted
    // rectangle and not just the item.
    QSharedPointer<vyx::AnnotData> stored =
        PDFBase::AnnotationConvertToApp(annot->handle, s.controller->getPageHandle(0), s.page(0)->boundingRect(), 0, {});
    QVERIFY(stored);
    QVERIFY2(near(stored->rect, QRectF(QPointF(100, 200), size)), qPrintable(text(stored->rect)));
}

void tst_StickerItem::drag_data()
{
    // In all rows the margin of 3 on either side comes off first, the ratio of 2 holds for the box
    // inside, and the margin is added again. For a corner, the axis asking for the larger box
    // decides: the point (103, 54) gives (103 - 6) / 2 + 6 = 54.5 by width, but only a width of
    // 102 by height.
    QTest::addColumn<int>("handle");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<int>("after");
    // A 64 x 32 box (ratio 2) with a margin of 3: the bounding rectangle (0, 0, 70, 38).
    QTest::newRow("bottom-right along the diagonal: top-left stays")
        << int(H::HandleBottomRight) << QPointF(103, 54) << QRectF(0, 0, 103, 54.5) << int(H::HandleBottomRight);
    // Height 60 leaves 54 inside, so the width is 54 * 2 + 6 = 114, more than the 40 the pointer
    // asks for.
    QTest::newRow("bottom-right by height") << int(H::HandleBottomRight) << QPointF(40, 60) << QRectF(0, 0, 114, 60)
                                            << int(H::HandleBottomRight);
    // The fixed corner is (70, 38). The pointer is 90 and 48 away from it, and both give the same
    // box.
    QTest::newRow("top-left: bottom-right stays") << int(H::HandleTopLeft) << QPointF(-20, -10)
                                                  << QRectF(-20, -10, 90, 48) << int(H::HandleTopLeft);
    // The smallest width is 15.141593. Less the margins that leaves 9.141593, and half of it plus
    // 6 is the height.
    QTest::newRow("bottom-right to nothing: the minimum")
        << int(H::HandleBottomRight) << QPointF(1, 1) << QRectF(0, 0, 15.141593, 6 + 9.141593 / 2)
        << int(H::HandleBottomRight);
    // The pointer is 40 above the fixed corner (0, 0): 34 inside, so 68 + 6 = 74 wide. The box now
    // lies above that corner, hence the handle becomes the top-right one.
    QTest::newRow("bottom-right above the top: flips to top-right")
        << int(H::HandleBottomRight) << QPointF(60, -40) << QRectF(0, -40, 74, 40) << int(H::HandleTopRight);
    // The fixed corner (70, 38) is now on the left: width 100, height 94 / 2 + 6 = 53, and the top
    // at 38 - 53 = -15.
    QTest::newRow("top-left past the right: flips to top-right")
        << int(H::HandleTopLeft) << QPointF(170, 10) << QRectF(70, -15, 100, 53) << int(H::HandleTopRight);
    // An edge handle sets one side only, and the other grows evenly about the old centre: width
    // 100 gives height 53, and 19 - 26.5 = -7.5.
    QTest::newRow("right edge: centred vertically") << int(H::HandleRight) << QPointF(100, 19)
                                                    << QRectF(0, -7.5, 100, 53) << int(H::HandleRight);
    // The right edge at 70 stays, and the pointer is 30 beyond it: 24 / 2 + 6 = 18 high, centred
    // on 19, so the top is at 10.
    QTest::newRow("left edge past the right: the right edge")
        << int(H::HandleLeft) << QPointF(100, 10) << QRectF(70, 10, 30, 18) << int(H::HandleRight);
    // Height 68 gives 62 * 2 + 6 = 130 in width, centred on 35, so the left is at -30.
    QTest::newRow("bottom edge: centred horizontally")
        << int(H::HandleBottom) << QPointF(10, 68) << QRectF(-30, 0, 130, 68) << int(H::HandleBottom);
}

void tst_StickerItem::drag()
{
    QFETCH(int, handle);
    QFETCH(QPointF, point);
    QFETCH(QRectF, rect);
    QFETCH(int, after);
    // No page is passed, so the result may reach into negative coordinates.
    const StickerScaling::Step step = StickerScaling::drag(QRectF(0, 0, 70, 38), handle, point, 2.0, 3.0);
    QVERIFY2(near(step.rect, rect), qPrintable(text(step.rect)));
    QCOMPARE(step.handle, after);
    // The box inside the margin keeps the image's proportions, and neither side goes below its minimum.
    QCOMPARE(float((step.rect.width() - 6) / (step.rect.height() - 6)), 2.0f);
    // The small allowance is for rounding, as the smallest box meets the limit with hardly any
    // room to spare.
    QVERIFY(step.rect.width() >= StickerScaling::kMinWidth - 0.0001);
    QVERIFY(step.rect.height() >= StickerScaling::kMinWidth / 2 - 0.0001);
}

void tst_StickerItem::dragStaysOnThePage_data()
{
    // With a page given, the room between the fixed side and the page's edge caps the size. In the
    // first row the full width 100 needs a height of 53, which fits; the full height 60 would need
    // a width of 114, which doesn't.
    QTest::addColumn<QRectF>("current");
    QTest::addColumn<int>("handle");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<int>("after");
    // Ratio 2, margin 3, on a 100 x 60 page.
    QTest::newRow("bottom-right past the corner: as large as the room")
        << QRectF(0, 0, 70, 38) << int(H::HandleBottomRight) << QPointF(200, 200) << QRectF(0, 0, 100, 53)
        << int(H::HandleBottomRight);
    // The fixed corner is (90, 58), so only 2 are left below it, less than the smallest height.
    // The box keeps that smallest size and is pushed up instead: 60 - 10.570796 = 49.429204, with
    // its right side still at 90.
    QTest::newRow("top-left flipped over the page's bottom: the minimum, on the page")
        << QRectF(20, 20, 70, 38) << int(H::HandleTopLeft) << QPointF(40, 100)
        << QRectF(74.858407, 49.429204, 15.141593, 10.570796) << int(H::HandleBottomLeft);
    // The left side stops at 0, so the width is 80 and the height 74 / 2 + 6 = 43. Centred on 29,
    // the top comes to 7.5.
    QTest::newRow("left edge past the page's left")
        << QRectF(10, 10, 70, 38) << int(H::HandleLeft) << QPointF(-50, 29) << QRectF(0, 7.5, 80, 43)
        << int(H::HandleLeft);
}

void tst_StickerItem::dragStaysOnThePage()
{
    QFETCH(QRectF, current);
    QFETCH(int, handle);
    QFETCH(QPointF, point);
    QFETCH(QRectF, rect);
    QFETCH(int, after);
    const QRectF page(0, 0, 100, 60);
    const StickerScaling::Step step = StickerScaling::drag(current, handle, point, 2.0, 3.0, page);
    QVERIFY2(near(step.rect, rect), qPrintable(text(step.rect)));
    QCOMPARE(step.handle, after);
    // Widened a little, because position plus size can exceed the page's edge by a rounding error.
    QVERIFY2(page.adjusted(-0.0001, -0.0001, 0.0001, 0.0001).contains(step.rect), qPrintable(text(step.rect)));
    QCOMPARE(float((step.rect.width() - 6) / (step.rect.height() - 6)), 2.0f);
}

void tst_StickerItem::releaseCommitsOnlyAChange()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    StickerItem *item = place(s, m_wide);
    QVERIFY(item);
    QSharedPointer<vyx::AnnotData> annot = item->getAnnotData();
    // Placing the sticker has already added a step, so the checks count from here.
    const int created = s.stack()->count();
    const QPointF corner = item->handleRect(H::HandleBottomRight).center();

    // Pressed and released on a handle without moving: nothing.
    mouse(item, QEvent::GraphicsSceneMousePress, corner);
    mouse(item, QEvent::GraphicsSceneMouseRelease, corner);
    QCOMPARE(s.stack()->count(), created);

    // A right-button release never commits, even after a change.
    mouse(item, QEvent::GraphicsSceneMousePress, corner);
    mouse(item, QEvent::GraphicsSceneMouseMove, corner + QPointF(30, 15));
    mouse(item, QEvent::GraphicsSceneMouseRelease, corner + QPointF(30, 15), Qt::RightButton);
    QCOMPARE(s.stack()->count(), created);

    // A left release after the drag: one resize, in the image's proportions.
    const QPointF grown = item->handleRect(H::HandleBottomRight).center();
    // The handle was located anew for this press, as the uncommitted drag before may have left it
    // somewhere else.
    mouse(item, QEvent::GraphicsSceneMousePress, grown);
    mouse(item, QEvent::GraphicsSceneMouseMove, grown + QPointF(20, 10));
    mouse(item, QEvent::GraphicsSceneMouseRelease, grown + QPointF(20, 10));
    // Press, move and release together make a single undo step.
    QCOMPARE(s.stack()->count(), created + 1);
    QVERIFY(annot->rect.width() > 64);
    QCOMPARE(float(annot->rect.width() / annot->rect.height()), 2.0f);
    // The corner opposite the dragged handle must not move.
    QCOMPARE(annot->rect.topLeft(), QPointF(100, 200));

    // Undo puts the engine back, and the item follows the announcement.
    s.stack()->undo();
    // Polled, because the change reaches the item through the event loop and not inside undo().
    QTRY_COMPARE(item->annotBBoxSize(), QSizeF(64, 32));
}

// A sticker not selected has no box on show: the press on it picks it, and the same press and drag move it.
void tst_StickerItem::pressOnUnselectedStickerMovesIt()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    StickerItem *item = place(s, m_wide);
    QVERIFY(item);
    QSharedPointer<vyx::AnnotData> annot = item->getAnnotData();
    // A copy, since the record itself changes with the drag.
    const QRectF placed = annot->rect;
    // place() leaves the sticker tool armed, and a press would then go to that tool.
    s.controller->setMode(PDFModeRead, ModeNoTool);
    // Clicking elsewhere leaves it unselected, its box hidden.
    Q_EMIT s.controller->signalCenter()->focusOut();
    QVERIFY(!item->isVisible());
    QVERIFY(!item->isSelected());
    const int steps = s.stack()->count();

    QWidget *viewport = s.view->viewport();
    // Worked out from the page and not from the item, which is hidden at this point.
    const QPoint from = s.view->mapFromScene(s.page(0)->mapToScene(placed.center()));
    const QPoint to = from + QPoint(60, 40);
    // Sent to the viewport, unlike mouse() above, so finding the item under the pointer is part of
    // what is tested.
    const auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    QVERIFY(item->isVisible());
    QVERIFY(item->isSelected());
    // Two moves, so the steps of a drag have to add up to the whole way, yet still end as one undo
    // step.
    send(QEvent::MouseMove, from + QPoint(20, 10), Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);

    QCOMPARE(s.stack()->count(), steps + 1);
    const QPointF moved = annot->rect.topLeft() - placed.topLeft();
    const auto onPage = [&s](QPoint at) { return s.page(0)->mapFromScene(s.view->mapToScene(at)); };
    // The difference of two mapped points, so the zoom and the scroll position don't matter. Less
    // than 1 of deviation is allowed because view positions are whole pixels.
    const QPointF wanted = onPage(to) - onPage(from);
    QVERIFY2(qAbs(moved.x() - wanted.x()) < 1 && qAbs(moved.y() - wanted.y()) < 1,
             qPrintable(QStringLiteral("moved by %1, %2").arg(moved.x()).arg(moved.y())));
    QCOMPARE(annot->rect.size(), placed.size());
    // The drag moved the sticker; it selected no text under it.
    QVERIFY(s.read->charRectHash().isEmpty());
}

void tst_StickerItem::copyTakesTheStickerAsItIsNow_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<QPointF>("by");
    // HandleNone stands for a drag of the body; the resize below pulls the corner along the 2 to 1
    // diagonal.
    QTest::newRow("moved") << int(H::HandleNone) << QPointF(150, 120);
    QTest::newRow("resized") << int(H::HandleBottomRight) << QPointF(110, 55);
}

// Picked again after it was placed, then moved or resized: Ctrl+C and Ctrl+V paste it 15 points off where it is
// now, at its size now.
void tst_StickerItem::copyTakesTheStickerAsItIsNow()
{
    QFETCH(int, handle);
    QFETCH(QPointF, by);
    Session s;
    QVERIFY(s.open(m_pdf));
    StickerItem *item = place(s, m_wide);
    QVERIFY(item);
    void *handleOfSticker = item->getAnnotData()->handle;
    // Picked as reading picks it: a record read from the engine, given to the item kept for it.
    QSharedPointer<vyx::AnnotData> picked;
    {
        // The lock covers only the read and is free again before the page takes the record.
        QMutexLocker locker(&annottest::engineLock());
        picked = PDFBase::AnnotationConvertToApp(handleOfSticker, s.controller->getPageHandle(0),
                                                 s.page(0)->boundingRect(), 0, {});
    }
    QVERIFY(picked);
    s.page(0)->createPageAnnotItem(picked, {});
    // The page must hand the new record to the existing item; a second item for the same handle
    // would leave this test working on the wrong one.
    QCOMPARE(s.page(0)->outerFrameHash()->value(handleOfSticker).data(), static_cast<QGraphicsItem *>(item));

    const QPointF from = handle == H::HandleNone ? item->boundingRect().center() : item->handleRect(handle).center();
    mouse(item, QEvent::GraphicsSceneMousePress, from);
    // The press point is passed as well, as the distance moved is measured from it.
    mouse(item, QEvent::GraphicsSceneMouseMove, from + by, Qt::LeftButton, from);
    // A moved body is under the pointer at the point it was pressed at.
    mouse(item, QEvent::GraphicsSceneMouseRelease, handle == H::HandleNone ? from : from + by);
    // Where the annotation is now on the page, without the margin around the item.
    const QRectF now(item->BBoxPos(), item->annotBBoxSize());
    // Makes sure the drag had an effect; otherwise a paste taken from the placed state would pass
    // too.
    QVERIFY2(!near(now, QRectF(100, 200, 64, 32)), qPrintable(text(now)));

    const int count = s.annotCount(0);
    for (int code : {Qt::Key_C, Qt::Key_V}) {
        QKeyEvent key(QEvent::KeyPress, code, Qt::ControlModifier);
        s.annot->keyPressInside(&key);
    }
    QCOMPARE(s.annotCount(0), count + 1);
    // Taken only after the keys have been handled, since copying and pasting work on the engine
    // themselves.
    QMutexLocker locker(&annottest::engineLock());
    // The pasted annotation comes last, so its index is the count from before. The handle check
    // rules out that it is the original.
    IAnnotation *pasted = s.annotAt(0, count);
    QVERIFY(pasted && pasted->getHandle() != handleOfSticker);
    const QRectF r =
        PDFBase::transformRectToApp(s.controller->getPageHandle(0), pasted->getRect(), s.page(0)->boundingRect());
    QVERIFY2(near(r, now.translated(15, 15)), qPrintable(text(r) + QStringLiteral(" for ") + text(now)));
}

void tst_StickerItem::deleteKey()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    StickerItem *item = place(s, m_wide);
    QVERIFY(item);
    // Turns null when the item is destroyed, whereas the plain pointer would dangle.
    QPointer<StickerItem> alive(item);
    const int created = s.stack()->count();
    // A key other than Delete must leave the undo stack alone.
    QKeyEvent arrow(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    s.view->scene()->sendEvent(item, &arrow);
    QCOMPARE(s.stack()->count(), created);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    s.view->scene()->sendEvent(item, &del);
    QCOMPARE(s.stack()->count(), created + 1);
    QCOMPARE(s.annotCount(0), 0);
    // The page let go of the item inside the handler; it goes only afterwards.
    QVERIFY(alive);
    // Polling runs the event loop, in which the item is finally deleted. The plain pointer must
    // not be used after this.
    QTRY_VERIFY(!alive);
}

void tst_StickerItem::toolStickerTakesTheDefaultOpacity_data()
{
    QTest::addColumn<bool>("armedFirst");
    QTest::newRow("default set, then the tool armed") << false;
    QTest::newRow("default set from a sticker while the tool is armed") << true;
}

// A sticker placed after its opacity became the default is drawn and saved with that opacity.
void tst_StickerItem::toolStickerTakesTheDefaultOpacity()
{
    QFETCH(bool, armedFirst);
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    // The preferences belong to a singleton shared by the tests, so they are put back when the
    // test ends, also if a check returns early.
    const PreferencesParam saved = config->getPreferences();
    const auto restore = qScopeGuard([config, saved] { config->setPreferences(saved); });
    Session s;
    QVERIFY(s.open(m_pdf));
    if (armedFirst) {
        StickerItem *first = place(s, m_wide);
        QVERIFY(first);
        QSharedPointer<vyx::AnnotData> record = first->getAnnotData();
        // Armed before the default changes, so a template that already exists has to pick up the
        // new opacity.
        s.controller->setMode(PDFModeAnnot, vyx::AnnotStickerType);
        // As the properties dialog leaves the record, then the menu's entry makes it the default.
        record->opacity = 0.4;
        // The menu entry works on the selected annotation, so the record must be selected before
        // the entry is triggered.
        s.annot->setSelectAnnot(record);
        QAction *entry = nullptr;
        // The entry is found by its English text; if that wording changes, entry stays null and
        // the check below fails.
        for (QAction *action : s.annot->annotMenu()->actions()) {
            if (action->text() == QStringLiteral("Set Current Properties as Default"))
                entry = action;
        }
        QVERIFY(entry);
        entry->trigger();
        // Compared in whole percent, because 0.4 has no exact binary form and may differ between
        // float and double.
        QCOMPARE(qRound(config->getPreferences().comment.sticker.opacity * 100), 40);
    } else {
        // Starts from the saved values, so nothing but the sticker's opacity differs.
        PreferencesParam prefs = saved;
        prefs.comment.sticker.opacity = 0.4;
        config->setPreferences(prefs);
        s.controller->setMode(PDFModeAnnot, vyx::AnnotStickerType);
    }
    // placeArmed() and not place(), which would arm the tool again and hide the case where it was
    // armed before the default changed.
    StickerItem *item = placeArmed(s, m_tall, QPointF(300, 300));
    QVERIFY(item);
    void *handle = item->getAnnotData()->handle;
    QVERIFY(handle);
    {
        // In a block of its own, so the lock is free before the polling below runs the event loop.
        QMutexLocker locker(&annottest::engineLock());
        IAnnotation *stored = s.find(0, handle);
        QVERIFY(stored);
        QCOMPARE(qRound(stored->getOpacity() * 100), 40);
    }
    // Drawn so too, also once the item took the record read back from the engine.
    QTRY_COMPARE(qRound(item->opacity() * 100), 40);
    // The record keeps the image's opacity in a field of its own, which has to agree with the
    // item's.
    QCOMPARE(qRound(item->getAnnotData().staticCast<vyx::AnnotSticker>()->imageOpacity * 100), 40);
}

VYX_TEST_MAIN(tst_StickerItem)
#include "tst_stickeritem.moc"
