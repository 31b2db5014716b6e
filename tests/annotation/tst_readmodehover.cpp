/*
 * Feeds hover answers to the read and annotation mode managers and checks what they show for them:
 * the note tip, the markup preview, the sticker cursor and the line to a note. The answers are
 * built by hand from an annotation's handle, so no hit test decides what lies under the pointer.
 * Records are saved through the annotation mode first, because an answer needs the handle that
 * saving gives them. Where both calls are used, onSelectFinished comes before onShowCharsHover.
 * Tips leave the manager at once but are destroyed later, so the tests watch them through a
 * QPointer and wait.
 */
#include "annotation/annotboxitem.h"
#include "annotation/annotcharsitem.h"
#include "annotation/annotitemhoverwidget.h"
#include "annotation/annotnotewidget.h"
#include "annotation/modemanagers.h"
#include "annotsession.h"
#include "document/bus/signalcenter.h"
#include "support/testenv.h"

#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <QCursor>
#include <QFile>
#include <QFrame>
#include <QGraphicsLineItem>
#include <QImage>
#include <QPen>
#include <QTemporaryDir>
#include <QtTest>

using annottest::Session;

namespace {

// An answer naming what lies under the pointer on page 0, selecting nothing.
DocSelectRspParam answer(void *annot)
{
    // A null handle stands for a pointer over no annotation. The page is fixed to 0, the one page
    // of the test document.
    DocSelectRspParam rsp;
    rsp.annotHandle = annot;
    rsp.selection.endPage = 0;
    return rsp;
}

} // namespace

// The read mode's pointer feedback over annotations: the note tip, the markup preview, the sticker cursor.
class tst_ReadModeHover : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_pdf = annottest::startWithTextPages(m_dir, 1);
        // Twice as wide as high and larger than the cursor, so that stickerCursor can tell scaling
        // in proportion from stretching to a square.
        QImage image(200, 100, QImage::Format_ARGB32);
        image.fill(Qt::green);
        m_png = m_dir.filePath(QStringLiteral("wide.png"));
        m_broken = m_dir.filePath(QStringLiteral("broken.png"));
        QFile broken(m_broken);
        // Plain text under an image name: the file exists and opens, but decoding it fails.
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("not an image") > 0);
        broken.close();
        QVERIFY(!m_pdf.isEmpty() && image.save(m_png));
    }
    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void hoverTip_data();
    void hoverTip();
    void markupPreview();
    void hoverShowsGo_data();
    void hoverShowsGo();
    void noTipOverAPickedSticker_data();
    void noTipOverAPickedSticker();
    void tipGoesWhenItsStickerIsDragged_data();
    void tipGoesWhenItsStickerIsDragged();
    void stickerCursor_data();
    void stickerCursor();
    void noteLine_data();
    void noteLine();

private:
    // Builds a record of the given type, saves it into the document and returns it; callers check
    // the handle before they use it in an answer.
    QSharedPointer<vyx::AnnotData> make(Session &s, int type, const QString &contents, QColor color);

    QTemporaryDir m_dir;
    QString m_pdf;
    QString m_png;
    QString m_broken;
};

// The geometry is fixed, with the sticker at (300, 300) and the markup near the top of the page,
// so the two don't overlap when a test makes both.
QSharedPointer<vyx::AnnotData> tst_ReadModeHover::make(Session &s, int type, const QString &contents, QColor color)
{
    QSharedPointer<vyx::AnnotData> annot;
    if (type == vyx::AnnotStickerType) {
        auto sticker = QSharedPointer<vyx::AnnotSticker>::create();
        sticker->imagePath = m_png;
        sticker->rect = QRectF(300, 300, 64, 32);
        annot = sticker;
    } else {
        auto chars = QSharedPointer<vyx::AnnotChars>::create();
        chars->type = vyx::AnnotationType(type);
        chars->charRects = {QRectF(72, 62, 100, 14)};
        // The character rectangle grown by 6 on each side: 72 - 6 = 66, 62 - 6 = 56, 100 + 12 =
        // 112, 14 + 12 = 26.
        chars->rect = QRectF(66, 56, 112, 26);
        annot = chars;
    }
    annot->color = color;
    annot->contents = contents;
    // The popup is attached before saving, so that it is part of the record that goes into the
    // document.
    annot->popup = QSharedPointer<vyx::AnnotPopup>::create();
    // Saving fills in the handle of the record passed in, which is why the same pointer can be
    // returned.
    s.annot->saveAnnot(annot);
    return annot;
}

void tst_ReadModeHover::hoverTip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("contents");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("tint");
    // The test makes each annotation in (200, 10, 20). A sticker's tip ignores that and stays
    // yellow, while a markup's tip takes it over.
    QTest::newRow("sticker: yellow whatever its colour")
        << int(vyx::AnnotStickerType) << QStringLiteral("a note") << true << QStringLiteral("rgba(255,233,40, 25)");
    QTest::newRow("highlight: its colour") << int(vyx::AnnotHighlight) << QStringLiteral("a note") << true
                                           << QStringLiteral("rgba(200,10,20, 25)");
    // Spaces and line breaks alone count as no note. The tip widget still exists and has its tint,
    // but stays hidden.
    QTest::newRow("blank note: no tip") << int(vyx::AnnotStickerType) << QStringLiteral("  \n ") << false
                                        << QStringLiteral("rgba(255,233,40, 25)");
}

void tst_ReadModeHover::hoverTip()
{
    QFETCH(int, type);
    QFETCH(QString, contents);
    QFETCH(bool, shown);
    QFETCH(QString, tint);
    Session s;
    QVERIFY(s.open(m_pdf));
    QSharedPointer<vyx::AnnotData> annot = make(s, type, contents, QColor(200, 10, 20));
    QVERIFY(annot->handle);
    // The tip is placed by the global pointer position, not by the annotation's, so this point
    // need not lie on the annotation.
    const QPoint pointer = s.view->viewport()->mapToGlobal(QPoint(120, 140));
    QCursor::setPos(pointer);
    s.read->onSelectFinished(answer(annot->handle));
    AnnotItemHoverWidget *tip = s.read->hoverWidget();
    // Expected for the blank note too: what differs between the rows is whether the widget is
    // visible.
    QVERIFY(tip);
    QCOMPARE(tip->isVisible(), shown);
    QVERIFY2(tip->tipFrame()->styleSheet().contains(tint), qPrintable(tip->tipFrame()->styleSheet()));
    if (shown)
        QCOMPARE(tip->pos(), pointer + QPoint(0, 20));

    // It follows the pointer while it stays on the annotation, and goes when the pointer leaves it.
    QCursor::setPos(pointer + QPoint(7, 3));
    // The same handle again must move the tip, not replace it: the pointer went by (7, 3), so the
    // offset of (0, 20) from the old point becomes (7, 23).
    s.read->onSelectFinished(answer(annot->handle));
    QCOMPARE(s.read->hoverWidget(), tip);
    if (shown)
        QCOMPARE(tip->pos(), pointer + QPoint(7, 23));
    // The manager lets go of the tip at once, while the widget itself dies in a later turn of the
    // event loop; the QPointer turns null at that moment.
    QPointer<AnnotItemHoverWidget> alive(tip);
    s.read->onSelectFinished(answer(nullptr));
    QVERIFY(!s.read->hoverWidget());
    QTRY_VERIFY(!alive);
}

void tst_ReadModeHover::markupPreview()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    // Neither record has contents, so the preview is seen to depend on the type of the annotation
    // and not on a note.
    QSharedPointer<vyx::AnnotData> highlight = make(s, vyx::AnnotHighlight, QString(), Qt::yellow);
    QSharedPointer<vyx::AnnotData> sticker = make(s, vyx::AnnotStickerType, QString(), Qt::red);
    // Off every annotation first, so that the next answer is a change.
    s.read->onSelectFinished(answer(nullptr));
    s.read->onShowCharsHover(answer(nullptr));

    // The order matters to the test: the first call tells the manager what is under the pointer,
    // the second asks for the preview of it.
    s.read->onSelectFinished(answer(highlight->handle));
    s.read->onShowCharsHover(answer(highlight->handle));
    auto *preview = qobject_cast<AnnotCharsItem *>(s.read->previewItem(0));
    QVERIFY(preview);
    QVERIFY(preview->isHover());
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->opacity(), 0.7);
    // Compared by handle, as the preview may hold a record of its own for the same annotation.
    QCOMPARE(preview->getAnnotData()->handle, highlight->handle);

    // Over the sticker, not a markup: the preview goes; back on the highlight the same item shows again.
    s.read->onSelectFinished(answer(sticker->handle));
    s.read->onShowCharsHover(answer(sticker->handle));
    QVERIFY(!preview->isVisible());
    s.read->onSelectFinished(answer(highlight->handle));
    s.read->onShowCharsHover(answer(highlight->handle));
    // The preview item is hidden and kept rather than destroyed, so the pointer taken earlier
    // stays valid across the sticker.
    QCOMPARE(s.read->previewItem(0), preview);
    QVERIFY(preview->isVisible());
}

namespace {

// The ways a hover can end without another answer; each has its own branch in hoverShowsGo.
enum HoverEnd { OffThePages, OutOfTheView, ViewHidden, ModeEnded, AnnotationDeleted };

} // namespace

void tst_ReadModeHover::hoverShowsGo_data()
{
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("annotMode"); // the answers went to the annotation mode (a tool armed)
    QTest::newRow("pointer off the pages") << int(OffThePages) << false;
    QTest::newRow("pointer out of the view") << int(OutOfTheView) << false;
    QTest::newRow("view hidden (another tab)") << int(ViewHidden) << false;
    QTest::newRow("read mode ended") << int(ModeEnded) << false;
    QTest::newRow("annotation mode ended") << int(ModeEnded) << true;
    QTest::newRow("annotation deleted") << int(AnnotationDeleted) << false;
}

// The note tip and the markup preview go whenever no hover answer will come to take them away.
void tst_ReadModeHover::hoverShowsGo()
{
    QFETCH(int, end);
    QFETCH(bool, annotMode);
    Session s;
    QVERIFY(s.open(m_pdf));
    QSharedPointer<vyx::AnnotData> annot = make(s, vyx::AnnotUnderline, QStringLiteral("a note"), Qt::red);
    QVERIFY(annot->handle);
    // The annotation mode's manager is used through its base class, so both run the same tip code.
    // The answer is handed to it directly, with no tool set on the controller.
    ReadModeManager *mode = annotMode ? s.annot : s.read;
    QCursor::setPos(s.view->viewport()->mapToGlobal(QPoint(120, 140)));
    mode->onSelectFinished(answer(annot->handle));
    if (!annotMode)
        s.read->onShowCharsHover(answer(annot->handle));
    QPointer<AnnotItemHoverWidget> tip(mode->hoverWidget());
    QVERIFY(tip && tip->isVisible());
    QGraphicsObject *preview = s.read->previewItem(0);
    // In the annotation mode row no preview was asked for, so it is either absent or hidden;
    // preview may therefore be null from here on.
    QCOMPARE(bool(preview && preview->isVisible()), !annotMode);

    switch (end) {
    case OffThePages: {
        // A position in the corner of the viewport with no button pressed, given straight to the
        // handler for moves that hit no page.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), s.view->viewport()->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        mode->mouseMoveOutsideNoneItem(&move);
        break;
    }
    case OutOfTheView: {
        QEvent leave(QEvent::Leave);
        // Sent to the viewport rather than calling the manager, so the test also covers the way
        // the event reaches it.
        QCoreApplication::sendEvent(s.view->viewport(), &leave);
        break;
    }
    case ViewHidden:
        s.view->hide();
        break;
    case ModeEnded:
        mode->endMode();
        break;
    case AnnotationDeleted:
        // Just the signal is emitted here and no delete command runs, so the handle can be
        // answered again below.
        Q_EMIT s.controller->signalCenter()->commentDelete(annot);
        break;
    }
    // The manager must have forgotten the tip by the time the call returns; the widget's
    // destruction may follow later.
    QVERIFY(!mode->hoverWidget());
    QTRY_VERIFY(!tip);
    if (preview)
        QVERIFY(!preview->isVisible());

    // Back on the annotation, the same one, both show again.
    s.view->show();
    // The same handle as before the end. If the manager still remembered it as the current one,
    // this answer would count as no change and nothing would appear.
    mode->onSelectFinished(answer(annot->handle));
    QVERIFY(mode->hoverWidget() && mode->hoverWidget()->isVisible());
    if (!annotMode) {
        s.read->onShowCharsHover(answer(annot->handle));
        QVERIFY(preview->isVisible());
    }
}

void tst_ReadModeHover::noTipOverAPickedSticker_data()
{
    // The columns describe steps, not states: tipBefore adds an answer before the pick, letGo and
    // onOther change what happens before and at the last answer.
    QTest::addColumn<bool>("tipBefore"); // the pointer rested on the sticker before the pick: that tip goes
    QTest::addColumn<bool>("letGo");     // the sticker is no longer picked at the last answer
    QTest::addColumn<bool>("onOther");   // the last answer is over a highlight beside it
    QTest::addColumn<bool>("shown");
    QTest::newRow("picked: no tip") << false << false << false << false;
    QTest::newRow("tip shown, then picked: it goes") << true << false << false << false;
    QTest::newRow("let go: the tip again") << false << true << false << true;
    QTest::newRow("another annotation beside it: its tip") << false << false << true << true;
}

// A click on a sticker picks it and its answer came back over it: the tip lay over the lower handles, and a press
// there went into the tip instead of sizing the sticker.
void tst_ReadModeHover::noTipOverAPickedSticker()
{
    QFETCH(bool, tipBefore);
    QFETCH(bool, letGo);
    QFETCH(bool, onOther);
    QFETCH(bool, shown);
    Session s;
    QVERIFY(s.open(m_pdf));
    QSharedPointer<vyx::AnnotData> sticker = make(s, vyx::AnnotStickerType, QStringLiteral("a note"), Qt::red);
    QSharedPointer<vyx::AnnotData> other = make(s, vyx::AnnotHighlight, QStringLiteral("other"), Qt::yellow);
    QVERIFY(sticker->handle && other->handle);
    const QPoint pointer = s.view->viewport()->mapToGlobal(QPoint(120, 140));
    QCursor::setPos(pointer);
    QPointer<AnnotItemHoverWidget> before;
    // With a tip already up, picking has to take it away; without one, picking has to keep it from
    // appearing.
    if (tipBefore) {
        s.read->onSelectFinished(answer(sticker->handle));
        before = s.read->hoverWidget();
        QVERIFY(before && before->isVisible());
    }
    PageItem *page = s.page(0);
    // Makes the item for an annotation that is already in the document. The new item comes up
    // selected, which is what picked means here.
    page->createPageAnnotItem(sticker, {});
    QGraphicsItem *item = page->outerFrameHash()->value(sticker->handle).data();
    QVERIFY(item && item->isVisible() && item->isSelected());
    // The answer that follows a click: it names the sticker itself, and the selected item must
    // suppress the tip.
    s.read->onSelectFinished(answer(sticker->handle));
    QVERIFY(!s.read->hoverWidget());
    if (tipBefore) {
        // The offscreen platform moves the focus with the tip's window as it goes, which lets the sticker go.
        QTRY_VERIFY(!before);
        return;
    }

    if (letGo) {
        // Stands for the focus leaving the view; it deselects the item but leaves it and its
        // annotation in place.
        Q_EMIT s.controller->signalCenter()->focusOut();
        QVERIFY(!item->isSelected());
    }
    // In the row that lets go, this is the same handle as in the answer above. The suppressed tip
    // must not be remembered as shown, or it would stay away now.
    s.read->onSelectFinished(answer(onOther ? other->handle : sticker->handle));
    AnnotItemHoverWidget *tip = s.read->hoverWidget();
    // The widget may be missing or merely hidden; both count as no tip.
    QCOMPARE(bool(tip && tip->isVisible()), shown);
    if (shown)
        QCOMPARE(tip->pos(), pointer + QPoint(0, 20));
}

void tst_ReadModeHover::tipGoesWhenItsStickerIsDragged_data()
{
    // The row that is not pressed is the counter-check: moving over the picked sticker without a
    // button must not take the tip, so the drag itself is what removes it.
    QTest::addColumn<bool>("onCorner"); // the drag sizes it rather than moves it
    QTest::addColumn<bool>("pressed");  // false: the pointer only passes over the picked sticker
    QTest::newRow("moved") << false << true;
    QTest::newRow("sized by a corner") << true << true;
    QTest::newRow("passed over: the tip stays") << false << false;
}

// The tip shown before a sticker is picked stood where the sticker had been once it was dragged away: over the
// sticker's item no hover answer comes to move or take it.
void tst_ReadModeHover::tipGoesWhenItsStickerIsDragged()
{
    QFETCH(bool, onCorner);
    QFETCH(bool, pressed);
    Session s;
    QVERIFY(s.open(m_pdf));
    QSharedPointer<vyx::AnnotData> annot = make(s, vyx::AnnotStickerType, QStringLiteral("a note"), Qt::red);
    QVERIFY(annot->handle);
    // The tip has to be up before the item exists, since a picked sticker would not get one.
    s.read->onSelectFinished(answer(annot->handle));
    QPointer<AnnotItemHoverWidget> tip(s.read->hoverWidget());
    QVERIFY(tip && tip->isVisible());
    PageItem *page = s.page(0);
    page->createPageAnnotItem(annot, {});
    // A QGraphicsItem is no QObject, so qobject_cast can't be used; the cast gives null if the
    // item is of another class.
    auto *item = dynamic_cast<AnnotBoxItem *>(page->outerFrameHash()->value(annot->handle).data());
    QVERIFY(item && item->isVisible());
    // The spot decides the kind of drag: the middle of the bottom right handle sizes the box, the
    // middle of the item moves it.
    const QPointF inItem =
        onCorner ? item->handleRect(AnnotBoxItem::HandleBottomRight).center() : item->boundingRect().center();
    QWidget *viewport = s.view->viewport();
    // From item to scene to viewport, as the mouse events below are given in viewport coordinates.
    const QPoint at = s.view->mapFromScene(item->mapToScene(inItem));

    const QPointF posBefore = item->pos();
    const QSizeF sizeBefore = item->annotBBoxSize();
    const QPoint to = at + QPoint(40, 30);
    if (pressed)
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    // Two moves, halfway and then to the end, so the drag arrives in steps as it does from a real
    // pointer.
    QTest::mouseMove(viewport, at + QPoint(20, 15));
    QTest::mouseMove(viewport, to);
    if (!pressed) {
        // Still the same widget, and visible: nothing was replaced on the way.
        QCOMPARE(s.read->hoverWidget(), tip.data());
        QVERIFY(tip->isVisible());
        return;
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    // The sticker went where it was dragged; its tip is gone.
    if (onCorner)
        QVERIFY(item->annotBBoxSize().width() > sizeBefore.width() + 20);
    else
        QVERIFY(item->pos().x() > posBefore.x() + 20 && item->pos().y() > posBefore.y() + 15);
    QTRY_VERIFY(!tip);
    QVERIFY(!s.read->hoverWidget());
}

void tst_ReadModeHover::stickerCursor_data()
{
    QTest::addColumn<bool>("readable");
    QTest::newRow("200 x 100 image: 64 x 32 centred") << true;
    QTest::newRow("unreadable image: the usual pointer") << false;
}

void tst_ReadModeHover::stickerCursor()
{
    QFETCH(bool, readable);
    Session s;
    QVERIFY(s.open(m_pdf));
    // Arming a sticker switches the controller to the annotation mode by itself, with a readable
    // image or not.
    s.annot->armSticker(readable ? m_png : m_broken);
    QCOMPARE(s.controller->currentMode(), int(PDFModeAnnot));
    // Over no annotation, the cursor shown is the one of the armed tool.
    s.annot->onSelectFinished(answer(nullptr));
    const QCursor cursor = s.view->viewport()->cursor();
    if (!readable) {
        QCOMPARE(cursor.shape(), Qt::ArrowCursor);
        return;
    }
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    // The 200 x 100 image is scaled by 0.32 to fit a width of 64, which gives 64 x 32. The hot
    // spot is the middle, (32, 16), so the sticker is shown centred on the pointer.
    QCOMPARE(cursor.pixmap().size(), QSize(64, 32));
    QCOMPARE(cursor.hotSpot(), QPoint(32, 16));
    // In the read mode the sticker no longer shows.
    s.controller->setMode(PDFModeRead, ModeNoTool);
    // The cursor is settled by an answer, so the read mode gets one before the check; its own
    // cursor may be of any other shape.
    s.read->onSelectFinished(answer(nullptr));
    QVERIFY(s.view->viewport()->cursor().shape() != Qt::BitmapCursor);
}

void tst_ReadModeHover::noteLine_data()
{
    // The line needs both an open note and the pointer on the annotation; the two hidden rows each
    // take one of them away.
    QTest::addColumn<bool>("noteOpen");
    QTest::addColumn<bool>("onAnnotation");
    QTest::addColumn<bool>("shown");
    QTest::newRow("over the annotation, its note open: shown") << true << true << true;
    QTest::newRow("over the annotation, no note open: hidden") << false << true << false;
    QTest::newRow("off the annotation: hidden") << true << false << false;
}

void tst_ReadModeHover::noteLine()
{
    QFETCH(bool, noteOpen);
    QFETCH(bool, onAnnotation);
    QFETCH(bool, shown);
    Session s;
    QVERIFY(s.open(m_pdf));
    QSharedPointer<vyx::AnnotData> annot = make(s, vyx::AnnotHighlight, QStringLiteral("a note"), QColor(200, 10, 20));
    QVERIFY(annot->handle);
    PageItem *page = s.page(0);
    if (noteOpen)
        page->createPageAnnotNote(annot);
    // With no window open the hash gives a null pointer, and the cast of null is null, so note
    // must not be used in that row.
    auto *note = qobject_cast<AnnotNoteWidget *>(page->annotNoteHash().value(annot->handle));
    QCOMPARE(note != nullptr, noteOpen);
    // The line starts in the other state.
    page->annotNoteSubline(true, QPoint(), annot);
    // Set to the opposite of the expected state, so a manager that leaves the line alone fails in
    // each row. The call before it shows the line, so there is an item to look at even where it
    // ends up hidden.
    page->annotNoteSubline(!shown, QPoint(), annot);

    s.read->onSelectFinished(answer(onAnnotation ? annot->handle : nullptr));
    QGraphicsLineItem *line = page->noteLine();
    QVERIFY(line);
    QCOMPARE(line->isVisible(), shown);
    if (!shown)
        return;
    // From the note's host window to the annotation's centre, in its colour.
    const QPointF from = page->mapFromScene(s.view->mapToScene(note->hostWindow()->pos()));
    QCOMPARE(line->line().p1(), from);
    // The centre of (66, 56, 112, 26) is (122, 69). Half a unit of difference is allowed.
    QVERIFY(QLineF(line->line().p2(), annot->rect.center()).length() < 0.5);
    QCOMPARE(line->pen().color(), QColor(200, 10, 20));
    QCOMPARE(line->pen().width(), 2);
}

// The moc output is included last, since the class with Q_OBJECT is defined above in this source
// file.
VYX_TEST_MAIN(tst_ReadModeHover)
#include "tst_readmodehover.moc"
