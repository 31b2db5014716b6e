/*
 * Keeps the crop rectangle of one page, changes it during drags, and paints it with its handles
 * and size label. CropModeManager sets the drag flags and the edge, then calls ResizeCropRectF or
 * MoveCropRectF for each mouse move and UpdateCropRectF at the end. Each change is passed on to
 * the other pages in the view's cropPageItemList. The frames share one button widget, owned by the
 * mode, which is placed beside the selected rectangle and hidden while a drag runs. Rectangles are
 * in page item units; toView converts points for the buttons.
 */
#include "pages/croppage.h"

#include "document/docbusinesscontroller.h"
#include "pages/cropbtnwidget.h"
#include "pages/cropmodemanager.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <pagelayout/renderutil.h>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTransform>

#include <cmath>

namespace {

// Distance in item units within which a point counts as on an edge; exactly 8 is already off it.
constexpr double kEdgeTolerance = 8.0;
// The shortest side a resize leaves.
constexpr double kMinSide = 8.0;

QPoint roundedPoint(const QPointF &point)
{
    return QPoint(int(std::round(point.x())), int(std::round(point.y())));
}

} // namespace

namespace {

// Distances in item units from each side of a page frame to the same side of a rectangle inside
// it.
struct Margins
{
    double left, top, right, bottom;
};

// The margins of rect within frame; a side that lies on its frame's side has none.
Margins marginsIn(const QRectF &rect, const QRectF &frame)
{
    // Rounding can leave a tiny margin on a side nobody moved. Up to 0.001 it counts as none, and
    // so does a negative one, from a side lying outside the frame.
    constexpr double untouched = 1e-3;
    const auto margin = [](double m) { return m <= untouched ? 0.0 : m; };
    return {margin(rect.left() - frame.left()), margin(rect.top() - frame.top()),
            margin(frame.right() - rect.right()), margin(frame.bottom() - rect.bottom())};
}

// The frame less the margins; empty when they leave nothing of it.
QRectF lessMargins(const QRectF &frame, const Margins &m)
{
    // Equality counts as nothing left too, since a rectangle without width or height crops to
    // nothing.
    if (m.left + m.right >= frame.width() || m.top + m.bottom >= frame.height())
        return QRectF();
    return QRectF(QPointF(frame.left() + m.left, frame.top() + m.top),
                  QPointF(frame.right() - m.right, frame.bottom() - m.bottom));
}

} // namespace

// Moves the rectangle by the difference of the two top-left corners and keeps its size. For
// example, (50, 60) sized 200 by 100 in a frame at (0, 0) lands at (60, 60) in a frame at (10, 0).
QRectF cropRectOnPage(const QRectF &rect, const QRectF &fromFrame, const QRectF &toFrame)
{
    // Frames are the pages as shown, in item units: points times the display scale, a page's user unit already
    // applied. The same offset from the frame's top-left corner is therefore the same place of what each page
    // shows, at the same length, whatever its turn, crop box or size.
    return rect.normalized().translated(toFrame.topLeft() - fromFrame.topLeft());
}

QRectF cropMarginsOnPage(const QRectF &rect, const QRectF &fromFrame, const QRectF &toFrame)
{
    // A rectangle at (50, 60) sized 500 by 700 on a 600 by 800 page has margins 50, 60, 50 and 40.
    // On a 400 by 300 page these leave 300 by 200 at (50, 60), whereas cropRectOnPage would keep
    // 500 by 700.
    return lessMargins(toFrame, marginsIn(rect.normalized(), fromFrame));
}

CropPage::CropPage(PageItem *item, DocumentView *documentView)
    // The page frame is the page as it is: rounded to whole units, it would lie up to half a unit inside or outside
    // the page, and every apply would move the sides the user left where they were by that much.
    : pageItem(item), view(documentView), pageImageRect(item ? item->boundingRect() : QRectF())
{
    // The item and the view are plain pointers that nothing here resets, so both must stay alive
    // while the frame is used.
    if (view) {
        if (QSharedPointer<DocBusinessController> controller = view->getDocBC())
            cropMode = qSharedPointerObjectCast<CropModeManager>(controller->getModePtr(PDFModeCrop));
        connect(view, &DocumentView::sigUpdateCropBtnPos, this, &CropPage::onUpdateCropBtnPos);
        connect(view->verticalScrollBar(), &QScrollBar::sliderReleased, this, &CropPage::placeShownWidget);
        // The buttons are hidden while the slider is dragged, but btnShown keeps its value, so
        // placeShownWidget can bring them back on release.
        connect(view->verticalScrollBar(), &QScrollBar::sliderMoved, this, [this] {
            if (!selected)
                return;
            if (QSharedPointer<CropModeManager> mode = cropMode.toStrongRef())
                if (CropBtnWidget *widget = mode->GetCropBtnWidget())
                    widget->hide();
        });
    }
}

CropPage::~CropPage() = default;

CropPage *CropPage::of(PageItem *item)
{
    // The cast relies on makeCropPage being the registered frame maker, so that a page's frame is
    // a CropPage.
    return item ? static_cast<CropPage *>(item->pCropPage()) : nullptr;
}

double CropPage::OneUnitValueToPx(const QString &unit)
{
    // The unit is compared with the translated names, so callers must pass the text in the
    // language of the interface. One cm is 72 / 2.54 = 28.35 points, or 42.5 item units at a
    // display scale of 1.5.
    const double pointsPerUnit = unit == tr("cm")      ? 72.0 / 2.54
                                 : unit == tr("mm")    ? 72.0 / 25.4
                                 : unit == tr("Point") ? 1.0
                                                       : 72.0;
    return pointsPerUnit * double(RenderUtil::winDpiScale());
}

QString CropPage::sizeText(double width, double height, const QString &unit)
{
    // At a display scale of 1, 283.46 by 141.73 units in cm gives "10.00cm*5.00cm". The absolute
    // values keep the sign of a rectangle that is not normalised out of the label.
    const double f = OneUnitValueToPx(unit);
    const int decimals = unit == tr("mm") ? 1 : unit == tr("Point") ? 0 : 2;
    return QString::number(std::abs(width) / f, 'f', decimals) + unit + QLatin1Char('*') +
           QString::number(std::abs(height) / f, 'f', decimals) + unit;
}

void CropPage::SetSelected(bool on)
{
    selected = on;
    // Deselecting leaves the shared buttons alone; the frame selected next places them.
    if (on)
        UpdateBtnWidgetPos();
}

CropPage::EdgeType CropPage::GetOnEdgeType(const QPointF &p) const
{
    const double x = cropRect.x(), y = cropRect.y();
    const double r = x + cropRect.width(), b = y + cropRect.height();
    const double dl = std::abs(x - p.x()), dr = std::abs(r - p.x());
    const double dt = std::abs(y - p.y()), db = std::abs(b - p.y());
    const double T = kEdgeTolerance;
    // Corners go before sides, because a point near a corner is also near two sides. For a
    // rectangle from (100, 100) to (300, 250), (104, 97) is the top-left corner and (104, 180) the
    // left side. Where the rectangle is so narrow that both sides are in reach, the left one wins.
    if (dl < T) {
        if (dt < T)
            return TopLeft;
        if (db < T)
            return BottomLeft;
    } else if (dr < T) {
        if (dt < T)
            return TopRight;
        if (db < T)
            return BottomRight;
    }
    // A side counts only between its two ends, so a point in line with it but well past a corner
    // hits nothing.
    if (dl < T && y <= p.y() && p.y() <= b)
        return Left;
    if (dr < T && y <= p.y() && p.y() <= b)
        return Right;
    if (dt < T && x <= p.x() && p.x() <= r)
        return Top;
    if (db < T && x <= p.x() && p.x() <= r)
        return Bottom;
    return None;
}

Qt::CursorShape CropPage::GetResizeCursor(const QPointF &point) const
{
    switch (GetOnEdgeType(point)) {
    case Left:
    case Right:
        return Qt::SizeHorCursor;
    case Top:
    case Bottom:
        return Qt::SizeVerCursor;
    case TopLeft:
    case BottomRight:
        return Qt::SizeFDiagCursor;
    case TopRight:
    case BottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// Moves the sides named by edgeType to the point while the opposite ones stay. A corner moves two
// sides, handled one axis at a time.
void CropPage::ResizeCropRectF(const QPointF &p)
{
    double x = cropRect.x(), y = cropRect.y(), w = cropRect.width(), h = cropRect.height();
    const QRectF &F = pageImageRect;
    const bool left = edgeType == Left || edgeType == TopLeft || edgeType == BottomLeft;
    const bool right = edgeType == Right || edgeType == TopRight || edgeType == BottomRight;
    const bool top = edgeType == Top || edgeType == TopLeft || edgeType == TopRight;
    const bool bottom = edgeType == Bottom || edgeType == BottomLeft || edgeType == BottomRight;
    if (left) {
        // The right side stays fixed, so the width loses what x gains. With x 100 and width 200, a
        // point at 150 gives x 150 and width 150; a point at 298 is held at 292, leaving the
        // minimum of 8.
        const double nx = std::min(std::max(p.x(), 0.0), x + w - kMinSide);
        w -= nx - x;
        x = nx;
    }
    // With x 100 on a page 600 wide, a point at 103 puts the right side at 108, and one at 700
    // puts it at 600.
    if (right)
        w = (p.x() < x + kMinSide ? x + kMinSide : std::min(p.x(), F.x() + F.width())) - x;
    if (top) {
        const double ny = std::min(std::max(p.y(), 0.0), y + h - kMinSide);
        h -= ny - y;
        y = ny;
    }
    if (bottom)
        h = (p.y() < y + kMinSide ? y + kMinSide : std::min(p.y(), F.y() + F.height())) - y;
    cropRect = QRectF(x, y, w, h);
    copyToListedPages();
    UpdateBtnWidgetPos();
}

// Moves the rectangle by the way from the last point to this one and keeps its size, stopping it
// at the page's sides.
void CropPage::MoveCropRectF(const QPointF &p)
{
    const QRectF &F = pageImageRect;
    const QPointF delta = p - pressPt;
    auto axis = [](double pos, double size, double nearEdge, double farEdge) {
        // On a page 600 wide, a rectangle of width 200 at 350 moved by 100 would end at 650, so it
        // is placed at 400.
        if (pos + size > farEdge)
            return std::max(0.0, farEdge - size);
        return std::max(nearEdge, pos);
    };
    const double x = axis(cropRect.x() + delta.x(), cropRect.width(), F.x(), F.x() + F.width());
    const double y = axis(cropRect.y() + delta.y(), cropRect.height(), F.y(), F.y() + F.height());
    cropRect.moveTo(x, y);
    // Each call measures from the previous point. A pointer that ran past the page's side
    // therefore moves the rectangle back as soon as it turns round.
    pressPt = p;
    if (view) {
        const QList<AbstractPageItem *> &list = view->cropPageItemList();
        for (AbstractPageItem *abstract : list) {
            auto *other = qobject_cast<PageItem *>(abstract);
            if (!other || other == pageItem)
                continue;
            if (CropPage *frame = of(other)) {
                const QRectF placed = placedOn(frame, cropRect);
                // During a move a page takes the rectangle only if it fits whole, and otherwise
                // keeps the last one. The copy at the end of the drag cuts it to the page instead.
                if (frame->pageImageRect.contains(placed)) {
                    frame->cropRect = placed;
                    other->update();
                }
            }
        }
    }
    UpdateBtnWidgetPos();
}

void CropPage::UpdateCropRectF()
{
    cropRect = cropRect.normalized();
    UpdateBtnWidgetPos();
    copyToListedPages();
}

void CropPage::copyToListedPages()
{
    if (!view)
        return;
    const QList<AbstractPageItem *> list = view->cropPageItemList();
    for (AbstractPageItem *abstract : list) {
        auto *other = qobject_cast<PageItem *>(abstract);
        if (!other || other == pageItem)
            continue;
        if (CropPage *frame = of(other)) {
            frame->SetCropRectF(placedOn(frame, cropRect), true);
            other->update();
        }
    }
}

QRectF CropPage::placedOn(CropPage *other, const QRectF &rect) const
{
    if (!other || other == this)
        return rect;
    return cropRectOnPage(rect, pageImageRect, other->pageImageRect);
}

void CropPage::SetCropRectF(const QRectF &r, bool clip)
{
    const QRectF &F = pageImageRect;
    if (clip) {
        // On a 600 by 800 page, 200 by 200 at (500, 700) is cut to 100 by 100.
        const QRectF inside = r.normalized().intersected(F);
        // isCropRectEmpty asks for both width and height to be zero, so an empty result is stored
        // as all zeros.
        cropRect = inside.isEmpty() ? QRectF(0, 0, 0, 0) : inside;
    } else if (F.contains(r)) {
        cropRect = r;
    }
}

// An empty rectangle leaves the page frame as it was. A selected page without a crop rectangle
// starts with the whole of the given one.
void CropPage::SetPageImageRectF(const QRectF &r)
{
    if (!r.isEmpty()) {
        pageImageRect = r;
    }
    if (isCropRectEmpty() && selected) {
        cropRect = r;
        UpdateBtnWidgetPos();
    }
}

// With false only the drag ends: flags, edge and press points are reset and the rectangle stays.
// With true the selection and the rectangle go as well, and the page leaves the view's list of
// pages cropped together.
void CropPage::Clear(bool all)
{
    resizing = moving = drawing = false;
    edgeType = None;
    pressPt = pressResizePt = QPointF(0, 0);
    if (!all)
        return;
    selected = false;
    cropRect = QRectF(0, 0, 0, 0);
    if (view && pageItem) {
        // Must be a reference, since the entry has to go from the view's own list. The page is
        // found by its index.
        QList<AbstractPageItem *> &list = view->cropPageItemList();
        const int index = pageItem->pageIndex();
        for (int i = int(list.size()) - 1; i >= 0; --i) {
            auto *item = qobject_cast<PageItem *>(list.at(i));
            if (item && item->pageIndex() == index) {
                list.removeAt(i);
                break;
            }
        }
    }
}

// mapFromScene answers in viewport coordinates, so the viewport's place in the view is added: with
// the viewport at (1, 1), (200, 100) becomes (201, 101).
QPointF CropPage::toView(const QPointF &itemPoint) const
{
    if (!view || !pageItem)
        return itemPoint;
    // The buttons are children of the view, not of its viewport.
    return QPointF(view->mapFromScene(pageItem->mapToScene(itemPoint)) + view->viewport()->pos());
}

void CropPage::UpdateBtnWidgetPos()
{
    if (!view)
        return;
    QSharedPointer<CropModeManager> mode = cropMode.toStrongRef();
    CropBtnWidget *widget = mode ? mode->GetCropBtnWidget() : nullptr;
    if (!widget)
        return;
    if (!selected || moving || resizing || drawing) {
        btnShown = false;
        widget->hide();
        return;
    }
    btnShown = true;
    // The buttons aim for 10 units right of the rectangle's top-right corner and 15 below it;
    // GetCropBtnMovePos corrects that at the view's borders.
    const QPointF anchor(cropRect.x() + cropRect.width() + 10, cropRect.y() + 15);
    widget->move(roundedPoint(GetCropBtnMovePos(anchor)));
    widget->raise();
    widget->show();
    // The one widget serves the frames in turn, so it has to be told which page it now stands
    // beside.
    widget->SetPageItem(pageItem);
}

QPointF CropPage::GetCropBtnMovePos(const QPointF &anchor) const
{
    if (!pageItem || !view)
        return anchor;
    QSharedPointer<CropModeManager> mode = cropMode.toStrongRef();
    CropBtnWidget *widget = mode ? mode->GetCropBtnWidget() : nullptr;
    const QSize B = widget ? widget->size() : QSize(132, 88);
    const QSize V = view->size();
    const QPointF a = toView(anchor);
    const QPointF c = toView(QPointF(cropRect.x() + cropRect.width(), cropRect.y()));
    const int hBar = view->horizontalScrollBar()->isVisible() ? view->horizontalScrollBar()->height() : 0;
    const int vBar = view->verticalScrollBar()->isVisible() ? view->verticalScrollBar()->width() : 0;
    // If the buttons would pass the lower border, they are moved up to end at it, or above the
    // horizontal scroll bar when they would still fit level with the rectangle's top.
    double y = std::max(0.0, a.y());
    if (B.height() + y > V.height())
        y = B.height() + c.y() > V.height() ? V.height() - B.height() : V.height() - B.height() - hBar;
    double x = std::max(0.0, a.x());
    // Take a view 1000 wide, buttons 132 wide and a scroll bar of 15. With the rectangle's right
    // side at 900, the buttons go to 768, ending at that side. At 865 they would fit without the
    // gap, so they go to 853, against the scroll bar, as they do for a side at 1050 outside the
    // view.
    if (B.width() + x > V.width()) {
        if (c.x() >= V.width())
            x = V.width() - vBar - B.width();
        else if (B.width() + c.x() > V.width())
            x = c.x() - B.width();
        else
            x = V.width() - vBar - B.width();
    }
    return QPointF(x, y);
}

void CropPage::onUpdateCropBtnPos()
{
    // This order matters: the first call renews btnShown and may show the buttons, the second
    // hides them again if the rectangle is scrolled out of the view.
    UpdateBtnWidgetPos();
    placeShownWidget();
}

void CropPage::placeShownWidget()
{
    if (!selected || !btnShown || !view || !pageItem)
        return;
    QSharedPointer<CropModeManager> mode = cropMode.toStrongRef();
    CropBtnWidget *widget = mode ? mode->GetCropBtnWidget() : nullptr;
    if (!widget)
        return;
    const QPointF pos = GetCropBtnMovePos(QPointF(cropRect.x() + cropRect.width() + 10, cropRect.y() + 15));
    const QRectF inView = QRectF(toView(cropRect.topLeft()), toView(cropRect.bottomRight())).normalized();
    // Only the vertical position is checked. btnShown stays true, so the buttons return once the
    // rectangle is scrolled back.
    if (inView.top() > view->height() || inView.bottom() <= 0) {
        widget->setVisible(false);
        return;
    }
    widget->move(roundedPoint(pos));
    widget->raise();
    widget->setVisible(btnShown);
}

void CropPage::DrawdEllipse(QPainter *painter, const QPointF &center) const
{
    const bool active = resizing || moving || drawing;
    painter->setPen(active ? QPen(QColor(47, 189, 246), 0.5) : QPen(Qt::black, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QRectF(center - QPointF(5, 5), QSizeF(10, 10)));
}

void CropPage::PaintCrop(QPainter *painter)
{
    if (isCropRectEmpty() || !painter)
        return;
    painter->save();
    // Shades the page around the crop rectangle: the rectangle is cut out of the page's area, so
    // what will be kept stays clear.
    QPainterPath outside;
    outside.addRect(pageImageRect);
    QPainterPath inside;
    inside.addRect(cropRect);
    painter->fillPath(outside.subtracted(inside), QBrush(QColor(0, 0, 0, 38)));
    const bool active = resizing || moving || drawing;
    QPen pen(active ? QColor(47, 189, 246) : QColor(67, 74, 85), 1.0);
    pen.setStyle(Qt::DashLine);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(cropRect);
    if (selected) {
        const QRectF &r = cropRect;
        for (const QPointF &point : {r.topLeft(), r.bottomLeft(), r.topRight(), r.bottomRight(),
                                     QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()),
                                     QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom())})
            DrawdEllipse(painter, point);

        const QString text = sizeText(r.width(), r.height(), view ? view->cropUnit : QStringLiteral("cm"));
        // The label is read on the screen: drawn without the zoom, it keeps its size at every zoom. The painter's
        // own transform, as for the page image, since the device's also holds the view's offset in its window. On
        // a scaled screen that transform also holds the pixel ratio, which resetTransform keeps: the frame is
        // mapped into what is left, or the label would land the ratio times as far from the view's corner.
        const QTransform itemToDevice = painter->combinedTransform();
        painter->resetTransform();
        // For example, with a pixel ratio of 2 and a zoom of 1.5, item x 100 is device x 300 and
        // label x 150, leaving any offset aside.
        const QTransform toLabel = itemToDevice * painter->combinedTransform().inverted();
        const QRectF frame = toLabel.mapRect(r);
        QFont font = painter->font();
        font.setPointSize(14);
        painter->setFont(font);
        const QRect t = painter->fontMetrics().boundingRect(text);
        // QRect's right is left plus width less one, so adding 13 leaves 12 units of padding, 6 on
        // each side.
        const double W = t.right() - t.left() + 13;
        const double H = t.bottom() - t.top() + 13;
        QRectF box(frame.x() + 1, frame.y() - 5 - H, W, H);
        // A label that would rise above the view's top is drawn inside the rectangle instead, 5
        // below its upper side.
        if (toView(toLabel.inverted().map(box.topLeft())).y() < 0)
            box.moveTop(frame.y() + 5);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(22, 24, 28, 168));
        painter->drawRoundedRect(box, 2, 2);
        painter->setPen(Qt::white);
        painter->drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, text);
    }
    painter->restore();
}
