/*
 * Puts a frame over each image of a page so that it can be selected, dragged, turned, flipped or
 * deleted with the mouse, the keys or a menu. While the mouse moves, only a preview transform on
 * the item changes; on release that preview is converted to a matrix in page space and pushed as
 * an undo command. The command changes the image in the engine, addressed by page and image index,
 * and then has the page's images listed again, which resets the items to what the engine holds.
 * Items are matched to images by position, so an item's image can change with each listing.
 */
#include "editing/editimageitem.h"

#include "app/enginelocker.h"
#include "app/guiutil.h"
#include "document/bus/signalcenter.h"
#include "document/pdfpage.h"
#include "editing/pagerange.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <pdfengine/ipage.h>
#include <pdfengine/vyxengine.h>

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QUndoStack>
#include <QtMath>

namespace {

// Blue is for the selected image's frame and corner handles, grey for the frame of one merely
// hovered over.
const QColor kFrameBlue("#2FBDF7");
const QColor kFrameGrey("#C3C5CB");

// Below the paragraph cells, which take a click on text over an image.
constexpr double kImageZ = -0.5;

const QPixmap &rotateHandleImage()
{
    // Loaded at the first call and then kept. A pixmap needs the running GUI application, which
    // does not exist yet when namespace-level constants are built.
    static const QPixmap image = GuiUtil::loadSvgImage(QStringLiteral(":/img/common/rotate.svg"), QSize(32, 32));
    return image;
}

IPage *engineOf(PageItem *page)
{
    PDFPage *wrapper = page ? page->page() : nullptr;
    return wrapper ? wrapper->handle() : nullptr;
}

// Lists the page's images again, redraws the page and tells the page text it changed.
void refreshPage(DocumentView *view, int pageIndex, int selectIndex)
{
    PageItem *page = view ? view->getPageItem(pageIndex) : nullptr;
    if (!page)
        return;
    // After a move the same index is passed, so the image is selected again and gets the focus,
    // and a further key press still reaches it.
    EditImageItem::showOnPage(page, true, selectIndex);
    view->updateRenderView(pageIndex, page->boundingRect());
    if (QSharedPointer<SignalCenter> hub = page->signalCenter())
        Q_EMIT hub->needParsePages({pageIndex});
}

} // namespace

EditImageItem::EditImageItem(PageItem *page, const VYX_PageImage &image) : QGraphicsObject(page), m_page(page)
{
    // Without the focus flag the item would get no Delete key and no focusOutEvent(), which is
    // what deselects it.
    setFlag(ItemIsFocusable);
    setAcceptHoverEvents(true);
    setZValue(kImageZ);
    setImage(image);
}

// The order of the result counts: showOnPage() gives the first item the first image, and so on.
QList<EditImageItem *> EditImageItem::itemsOf(PageItem *page)
{
    QList<EditImageItem *> items;
    if (!page)
        return items;
    for (QGraphicsItem *child : page->childItems()) {
        if (auto *item = dynamic_cast<EditImageItem *>(child))
            items.append(item);
    }
    return items;
}

// Makes the page's items match the engine's list while reusing those that exist. With 3 items and
// 2 images the last item goes and the first two take the new data; with more images than items new
// ones are added. Inactive means an empty list, which removes them all.
void EditImageItem::showOnPage(PageItem *page, bool active, int selectIndex)
{
    if (!page)
        return;
    QList<VYX_PageImage> images;
    if (active) {
        EngineLocker lock;
        IPage *engine = engineOf(page);
        // A rotated page, or one whose images cannot be listed, is treated as having none, so
        // items left from before go away too.
        if (!engine || engine->getRotation() != 0 || !VYX_GetPageImages(engine, &images))
            images.clear();
    }
    QList<EditImageItem *> items = itemsOf(page);
    while (items.size() > images.size()) {
        // Deleted later: the item may be the one whose key or menu started this.
        EditImageItem *gone = items.takeLast();
        gone->hide();
        gone->setParentItem(nullptr);
        if (gone->scene())
            gone->scene()->removeItem(gone);
        gone->deleteLater();
    }
    for (int i = 0; i < images.size(); ++i) {
        if (i < items.size())
            items[i]->setImage(images[i]);
        else
            items.append(new EditImageItem(page, images[i]));
        // Anything but KeepSelection decides the state of each item, so at most one stays
        // selected.
        if (selectIndex != KeepSelection)
            items[i]->setImageSelected(i == selectIndex);
    }
    // The focus is given after all the items are in their final state, and only for an index that
    // exists.
    if (selectIndex >= 0 && selectIndex < items.size())
        items[selectIndex]->setFocus(Qt::OtherFocusReason);
}

// Takes the engine's state as the truth and drops any preview. The new matrix already contains the
// finished move, so a transform left on the item would apply it a second time.
void EditImageItem::setImage(const VYX_PageImage &image)
{
    // Must come before m_frame changes, as boundingRect() is computed from it and the scene has to
    // know the old area.
    prepareGeometryChange();
    m_image = image;
    m_preview = QTransform();
    setTransform(QTransform());
    // A PDF image fills the unit square of its matrix. The corners come out in the order (0,0),
    // (1,0), (1,1), (0,1), with the first repeated at the end, so entries 2 and 3 are the edge
    // where y = 1.
    m_frame = (image.matrix * pageToItem()).map(QPolygonF(QRectF(0, 0, 1, 1)));
    update();
}

void EditImageItem::setImageSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

// The length of one screen pixel in the item's units: 0.5 at a view scale of 2. Handles and lines
// measured in it keep their size on screen at any zoom; a scale of zero or less counts as 1.
double EditImageItem::screenUnit() const
{
    const double s = m_page ? m_page->getViewScale() : 1.0;
    return 1.0 / (s > 0 ? s : 1.0);
}

// Finds the page-to-item mapping by sending the origin and the two unit points through the page
// and taking differences. If they land on (0,800), (1,800) and (0,799), the matrix has scales 1
// and -1 and the offset (0,800), a flip from y up to y down.
QTransform EditImageItem::pageToItem() const
{
    PDFPage *wrapper = m_page ? m_page->page() : nullptr;
    if (!wrapper)
        return QTransform();
    EngineLocker lock;
    PDSDK_FloatPoint o, x, y;
    x.x = 1;
    y.y = 1;
    wrapper->transformPoint(&o, false);
    wrapper->transformPoint(&x, false);
    wrapper->transformPoint(&y, false);
    return QTransform(x.x - o.x, x.y - o.y, y.x - o.x, y.y - o.y, o.x, o.y);
}

QTransform EditImageItem::previewMatrix() const
{
    const QTransform toItem = pageToItem();
    // QTransform products apply from left to right: unit square to page, page to item, the preview
    // there, and back to the page. With a flipped y axis, a drag of 10 down in the item becomes
    // -10 in page space.
    return m_image.matrix * toItem * m_preview * toItem.inverted();
}

QRectF EditImageItem::rotateHandleRect() const
{
    if (m_frame.size() < 4)
        return QRectF();
    // The unit square's top edge (y = 1) is the image's upper edge; the handle stands out from its middle.
    const QPointF top = (m_frame[2] + m_frame[3]) / 2;
    const QPointF centre = m_frame.boundingRect().center();
    QPointF out = top - centre;
    // With a screen unit of 1, an edge middle at (50,0) and the centre at (50,40), the direction
    // is (0,-1) and the handle is centred at (50,-24), 16 wide. A frame with no height has no
    // direction, so the handle goes straight up.
    const double length = std::hypot(out.x(), out.y());
    out = length > 0 ? out / length : QPointF(0, -1);
    const double u = screenUnit();
    const QPointF at = top + out * 24 * u;
    return QRectF(at.x() - 8 * u, at.y() - 8 * u, 16 * u, 16 * u);
}

QRectF EditImageItem::boundingRect() const
{
    // The corner dots reach 5 units out and half of their 2-unit pen adds one, hence 6. The rotate
    // handle is included even when it is not drawn, so selecting the image needs a repaint but no
    // geometry change.
    const double m = 6 * screenUnit();
    return m_frame.boundingRect().united(rotateHandleRect()).adjusted(-m, -m, m, m);
}

QPainterPath EditImageItem::shape() const
{
    QPainterPath path;
    path.addPolygon(m_frame);
    path.closeSubpath();
    // The handle lies outside the frame and takes the mouse only while it is visible; otherwise a
    // click there goes to whatever is below.
    if (m_selected)
        path.addEllipse(rotateHandleRect());
    return path;
}

void EditImageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const bool hovered = option->state & QStyle::State_MouseOver;
    if (!m_selected && !hovered)
        return;
    const double u = screenUnit();
    QPen frame(m_selected ? kFrameBlue : kFrameGrey);
    frame.setWidthF(u);
    painter->setPen(frame);
    painter->setBrush(Qt::NoBrush);
    painter->drawPolygon(m_frame);
    if (!m_selected)
        return;
    const QRectF handle = rotateHandleRect();
    painter->drawLine((m_frame[2] + m_frame[3]) / 2, handle.center());
    painter->setBrush(Qt::white);
    painter->drawEllipse(handle);
    painter->drawPixmap(handle, rotateHandleImage(), QRectF(rotateHandleImage().rect()));
    QPen handlePen(Qt::white);
    handlePen.setWidthF(2 * u);
    painter->setPen(handlePen);
    painter->setBrush(kFrameBlue);
    // The corners are only marks: no mouse handler looks for them, and a press on one drags the
    // image like a press anywhere inside.
    for (const QPointF &corner : m_frame)
        painter->drawEllipse(corner, 5 * u, 5 * u);
}

void EditImageItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // One thing selected on the page at a time: its paragraph cells and other images leave their states.
    if (m_page)
        m_page->cancelEditStatus();
    for (EditImageItem *other : itemsOf(m_page)) {
        if (other != this)
            other->setImageSelected(false);
    }
    // Read before the image is selected below, so m_selected still tells the state before this
    // press. The first click on an image can therefore only drag it; turning needs one already
    // selected.
    m_rotating = m_selected && rotateHandleRect().contains(event->pos());
    setImageSelected(true);
    setFocus(Qt::MouseFocusReason);
    m_pressed = true;
    m_pressPos = event->pos();
}

void EditImageItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    if (!m_pressed)
        return;
    // The preview moves the item itself: event->pos() is in the item's own (previewed) space, so work in the
    // page item's.
    updatePreview(mapToParent(event->pos()), event->modifiers());
}

void EditImageItem::updatePreview(const QPointF &now, Qt::KeyboardModifiers modifiers)
{
    const QPointF start = m_pressPos; // taken before any preview
    if (m_rotating) {
        const QPointF c = m_frame.boundingRect().center();
        // Angles are taken from the centre to the press and to the present point. In the item's
        // y-down space, from straight above (-90) to the right (0) gives a clockwise turn of 90
        // degrees.
        const double a0 = std::atan2(start.y() - c.y(), start.x() - c.x());
        const double a1 = std::atan2(now.y() - c.y(), now.x() - c.x());
        double degrees = qRadiansToDegrees(a1 - a0);
        // Shift snaps to steps of 15 degrees: 37 / 15 is 2.47, rounds to 2 and gives 30.
        if (modifiers & Qt::ShiftModifier)
            degrees = std::round(degrees / 15) * 15;
        // Moves the centre to the origin, turns, and moves it back, so the image turns in place.
        m_preview = QTransform::fromTranslate(-c.x(), -c.y()) * QTransform().rotate(degrees) *
                    QTransform::fromTranslate(c.x(), c.y());
    } else {
        // The image stays on its page, as a moved paragraph does.
        const QRectF box = m_frame.boundingRect();
        const double w = m_page ? m_page->width() : 0.0;
        const double h = m_page ? m_page->height() : 0.0;
        double dx = now.x() - start.x();
        double dy = now.y() - start.y();
        // If the page's size is unknown the drag is not limited.
        if (w > 0 && h > 0) {
            dx = keepMoveOnPage(dx, box.left(), box.right(), 0.0, w);
            dy = keepMoveOnPage(dy, box.top(), box.bottom(), 0.0, h);
        }
        m_preview = QTransform::fromTranslate(dx, dy);
    }
    setTransform(m_preview);
}

void EditImageItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    if (!m_pressed)
        return;
    m_pressed = false;
    // The release point counts (with its keys): the last move may lie before it.
    if (event->pos() != m_pressPos || !m_preview.isIdentity())
        updatePreview(mapToParent(event->pos()), event->modifiers());
    // Cleared only now, as updatePreview() reads it to choose between turning and dragging.
    m_rotating = false;
    if (m_preview.isIdentity())
        return;
    pushMatrix(previewMatrix());
}

void EditImageItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    setCursor(m_selected && rotateHandleRect().contains(event->pos()) ? Qt::CrossCursor : Qt::SizeAllCursor);
    QGraphicsObject::hoverMoveEvent(event);
}

void EditImageItem::keyPressEvent(QKeyEvent *event)
{
    if (m_selected && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        event->accept();
        pushDelete();
        return;
    }
    QGraphicsObject::keyPressEvent(event);
}

void EditImageItem::focusOutEvent(QFocusEvent *event)
{
    // A menu of this item takes the focus for a moment; the image stays selected meanwhile.
    if (event->reason() != Qt::PopupFocusReason)
        setImageSelected(false);
    QGraphicsObject::focusOutEvent(event);
}

void EditImageItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    event->accept();
    setImageSelected(true);
    setFocus(Qt::MouseFocusReason);
    QMenu menu;
    QPointer<EditImageItem> self(this);
    // In the item's space y points down, so a negative angle turns to the left.
    connect(menu.addAction(tr("Rotate Left")), &QAction::triggered, this, [self] {
        if (self)
            self->pushTurn(-90);
    });
    connect(menu.addAction(tr("Rotate Right")), &QAction::triggered, this, [self] {
        if (self)
            self->pushTurn(90);
    });
    connect(menu.addAction(tr("Flip Horizontal")), &QAction::triggered, this, [self] {
        if (self)
            self->pushFlip(true);
    });
    connect(menu.addAction(tr("Flip Vertical")), &QAction::triggered, this, [self] {
        if (self)
            self->pushFlip(false);
    });
    menu.addSeparator();
    connect(menu.addAction(tr("Delete")), &QAction::triggered, this, [self] {
        if (self)
            self->pushDelete();
    });
    menu.exec(event->screenPos());
}

// Borrows m_preview to have previewMatrix() do the conversion to page space and clears it before
// the push. The item's own transform is not touched, so the frame changes only when the command
// has refreshed the page.
void EditImageItem::pushTurn(double degrees)
{
    const QPointF c = m_frame.boundingRect().center();
    m_preview = QTransform::fromTranslate(-c.x(), -c.y()) * QTransform().rotate(degrees) *
                QTransform::fromTranslate(c.x(), c.y());
    const QTransform matrix = previewMatrix();
    m_preview = QTransform();
    pushMatrix(matrix);
}

// Mirrors about the frame's centre: with the centre at x = 50, a horizontal flip takes 30 to 70
// and leaves y alone.
void EditImageItem::pushFlip(bool horizontal)
{
    const QPointF c = m_frame.boundingRect().center();
    m_preview = QTransform::fromTranslate(-c.x(), -c.y()) *
                QTransform::fromScale(horizontal ? -1 : 1, horizontal ? 1 : -1) *
                QTransform::fromTranslate(c.x(), c.y());
    const QTransform matrix = previewMatrix();
    m_preview = QTransform();
    pushMatrix(matrix);
}

void EditImageItem::pushMatrix(const QTransform &matrix)
{
    DocumentView *view = m_page ? m_page->getDocumentView() : nullptr;
    QSharedPointer<QUndoStack> stack = m_page ? m_page->undoStack() : QSharedPointer<QUndoStack>();
    // With no stack to take the change, the image's own data is set again, which puts a dragged
    // frame back where it was.
    if (!view || !stack) {
        setImage(m_image);
        return;
    }
    // The push runs the command, which makes this page's items again (this one among them).
    stack->push(new EditImageMatrixCommand(view, m_page->pageIndex(), m_image.index, m_image.matrix, matrix));
}

void EditImageItem::pushDelete()
{
    DocumentView *view = m_page ? m_page->getDocumentView() : nullptr;
    QSharedPointer<QUndoStack> stack = m_page ? m_page->undoStack() : QSharedPointer<QUndoStack>();
    // Nothing of this item is used after the push, since the command's refresh may take it off the
    // page.
    if (view && stack)
        stack->push(new EditImageDeleteCommand(view, m_page->pageIndex(), m_image.index));
}

// Matrix

EditImageMatrixCommand::EditImageMatrixCommand(DocumentView *view, int pageIndex, int imageIndex,
                                               const QTransform &before, const QTransform &after, QUndoCommand *parent)
    : UndoCommand(true, parent), m_view(view), m_pageIndex(pageIndex), m_imageIndex(imageIndex), m_before(before),
      m_after(after)
{
    setText(tr("Move Image"));
}

// Serves redo and undo alike. Each passes a complete matrix and not a difference, so stepping back
// and forth adds up no rounding errors.
void EditImageMatrixCommand::apply(const QTransform &matrix)
{
    PageItem *page = m_view ? m_view->getPageItem(m_pageIndex) : nullptr;
    if (!page)
        return;
    {
        // The lock ends with this block because refreshPage() leads to code that takes it itself.
        // The refresh follows even after a failure, so the frame shows where the engine really has
        // the image.
        EngineLocker lock;
        IPage *engine = engineOf(page);
        if (!engine || !VYX_SetPageImageMatrix(engine, m_imageIndex, matrix))
            VYX_LogPrint(QStringLiteral("image %1 of page %2 not placed").arg(m_imageIndex).arg(m_pageIndex));
    }
    refreshPage(m_view, m_pageIndex, m_imageIndex);
}

void EditImageMatrixCommand::onRedo()
{
    apply(m_after);
}

void EditImageMatrixCommand::onUndo()
{
    apply(m_before);
}

// Delete

EditImageDeleteCommand::EditImageDeleteCommand(DocumentView *view, int pageIndex, int imageIndex, QUndoCommand *parent)
    : UndoCommand(true, parent), m_view(view), m_pageIndex(pageIndex), m_imageIndex(imageIndex)
{
    setText(tr("Delete Image"));
}

// The engine puts what it removed into m_removed, and m_done records whether it did. onUndo()
// restores only if m_done is set.
void EditImageDeleteCommand::onRedo()
{
    PageItem *page = m_view ? m_view->getPageItem(m_pageIndex) : nullptr;
    if (!page)
        return;
    {
        EngineLocker lock;
        IPage *engine = engineOf(page);
        m_done = engine && VYX_RemovePageImage(engine, m_imageIndex, &m_removed);
    }
    // Nothing is selected afterwards, as the old index may now belong to the next image.
    refreshPage(m_view, m_pageIndex, EditImageItem::NoSelection);
}

void EditImageDeleteCommand::onUndo()
{
    PageItem *page = m_view ? m_view->getPageItem(m_pageIndex) : nullptr;
    if (!page || !m_done)
        return;
    {
        EngineLocker lock;
        IPage *engine = engineOf(page);
        // A successful restore clears the flag, while a failed one leaves it set, so m_removed
        // still counts as waiting to be put back.
        m_done = !(engine && VYX_RestorePageImage(engine, m_removed));
    }
    refreshPage(m_view, m_pageIndex, m_imageIndex);
}
