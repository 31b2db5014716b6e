/*
 * Turns mouse input on document pages into crop drags. A press stores the page and, by where it
 * hits the page's CropPage, chooses between resizing, moving and drawing a rectangle; moves and
 * releases then act on that stored page. The drag state is split: the manager keeps the pressed
 * flag and the page, the CropPage keeps the press points and the resizing, moving and drawing
 * flags. installPageModeManagers hooks both classes into the controller and the page items.
 */
#include "pages/cropmodemanager.h"

#include "document/docbusinesscontroller.h"
#include "pages/cropbtnwidget.h"
#include "pages/croppage.h"
#include "pages/selectajustdlg.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

CropModeManager::CropModeManager(DocBusinessController *controller, QObject *parent) : PDFModeBase(controller, parent)
{
}

CropModeManager::~CropModeManager() = default;

void CropModeManager::setOperateType(int type)
{
    PDFModeBase::setOperateType(type);
    m_operateType = type;
}

void CropModeManager::beginMode() {}

void CropModeManager::endMode()
{
    // Tested directly and not through GetCropBtnWidget, which would make the buttons only to hide
    // them.
    if (btnWidget)
        btnWidget->hide();
    // Cropping drags with the hand; whichever way it is left (its button, another tab, Esc, Apply), the select
    // cursor comes back, so the read mode that follows checks Select.
    if (m_controller)
        m_controller->setCursorMode(CursorSelect);
    emit endCropMode(false);
}

void CropModeManager::closeCropWidget()
{
    if (btnWidget)
        btnWidget->close();
}

CropBtnWidget *CropModeManager::GetCropBtnWidget()
{
    // The buttons are a child of the view and can be deleted with it; the QPointer then reads null
    // and new ones are made.
    if (!btnWidget) {
        if (QSharedPointer<DocumentView> view = getDocmentView())
            btnWidget = new CropBtnWidget(view.data());
    }
    return btnWidget.data();
}

void CropModeManager::keyPressInside(QKeyEvent *event)
{
    SelectAjustDlg *dialog = btnWidget ? btnWidget->adjustDialog() : nullptr;
    if (!dialog || !dialog->isVisible() || !event->matches(QKeySequence::Cancel))
        return;
    dialog->cancel();
    event->accept();
}

QPointF CropModeManager::itemPoint(PageItem *item, QMouseEvent *event) const
{
    QSharedPointer<DocumentView> view = getDocmentView();
    // The (0, 0) given here is also the value the drag code reads as no press point.
    if (!view || !item)
        return QPointF();
    const QPointF pos = event->position();
    const QPoint rounded(int(std::round(pos.x())), int(std::round(pos.y())));
    return item->mapFromScene(view->mapToScene(rounded));
}

bool CropModeManager::mousePressInside(PageItem *item, QMouseEvent *event)
{
    if (!item)
        return true;
    currentPageItem = item;
    pressed = true;
    const QPointF p = itemPoint(item, event);
    if (event->button() != Qt::LeftButton || !cropEnabled)
        return true;
    CropPage *frame = CropPage::of(item);
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!frame || !view)
        return true;
    const bool empty = frame->isCropRectEmpty();
    const QList<AbstractPageItem *> items = view->pageItemList();
    for (AbstractPageItem *abstract : items) {
        auto *other = qobject_cast<PageItem *>(abstract);
        if (!other || other->pageIndex() == item->pageIndex())
            continue;
        other->SetSelected(false);
        // A press on a page without a frame starts over: the other pages lose theirs.
        if (empty)
            other->ClearCropPage();
    }
    item->SetSelected(true);
    // The edge test comes first because its band reaches inside the rectangle. With a rectangle
    // from (100, 100) to (300, 250), a press at (105, 180) resizes the left side, one at (150,
    // 180) moves the rectangle, and one at (400, 400) only stores the anchor of a new one.
    const CropPage::EdgeType edge = frame->GetOnEdgeType(p);
    if (edge != CropPage::None) {
        frame->SetResizing(true);
        frame->SetEdgeType(edge);
    } else if (frame->cropRectF().contains(p)) {
        frame->SetPressPtF(p);
    } else if (!frame->isDrawing()) {
        frame->SetPressResizePtF(p);
    }
    return true;
}

bool CropModeManager::mouseMoveInside(PageItem *, QMouseEvent *event)
{
    return mouseMoveHandle(event);
}

bool CropModeManager::mouseMoveOutsideNoneItem(QMouseEvent *event)
{
    return mouseMoveHandle(event);
}

bool CropModeManager::mouseMoveHandle(QMouseEvent *event)
{
    // The page of the last press counts, not the one under the pointer, so a drag goes on after it
    // leaves the page.
    PageItem *item = currentPageItem.data();
    if (!item)
        return false;
    CropPage *frame = CropPage::of(item);
    if (!frame)
        return false;
    const QPointF p = itemPoint(item, event);
    if (pressed) {
        if (frame->isResizing()) {
            frame->ResizeCropRectF(p);
        } else if (frame->pressPtF() != QPointF(0, 0)) {
            frame->setMoving(true);
            frame->MoveCropRectF(p);
        } else {
            const QPointF anchor = frame->pressResizePtF();
            if (anchor == QPointF(0, 0)) {
                item->setCursor(frame->GetResizeCursor(p));
                return true;
            }
            // A drag shorter than this draws nothing.
            if (int(std::abs(p.x() - anchor.x()) + std::abs(p.y() - anchor.y())) < 8)
                return true;
            // From (100, 100), a drag to (103, 104) adds up to 7 and draws nothing; (105, 104)
            // gives 9 and starts. The anchor becomes the top-left corner and the bottom-right one
            // follows the pointer.
            if (!frame->isDrawing()) {
                frame->SetEdgeType(CropPage::BottomRight);
                frame->restoreCropRectF(QRectF(anchor.x(), anchor.y(), p.x() - anchor.x(), p.y() - anchor.y()));
            }
            frame->setDrawing(true);
            frame->ResizeCropRectF(p);
        }
        item->update();
    } else if (cropEnabled) {
        item->setCursor(frame->GetResizeCursor(p));
    }
    return true;
}

bool CropModeManager::mouseReleaseInside(PageItem *, QMouseEvent *)
{
    return releaseHandle();
}

bool CropModeManager::mouseReleaseOutsideNoneItem(QMouseEvent *)
{
    return releaseHandle();
}

bool CropModeManager::releaseHandle()
{
    PageItem *item = currentPageItem.data();
    if (!item)
        return false;
    pressed = false;
    CropPage *frame = CropPage::of(item);
    if (cropEnabled && frame && (frame->isResizing() || frame->isMoving() || frame->isDrawing())) {
        // The flags must be off before UpdateCropRectF, which hides the buttons during a drag and
        // shows them otherwise.
        frame->Clear(false);
        frame->UpdateCropRectF();
        item->update();
    }
    return true;
}

namespace {

DocBusinessController::ModeMaker g_previousMaker = nullptr;

QSharedPointer<PDFModeBase> makePageModeManager(DocBusinessController *controller, PDFMode mode)
{
    // With deleteLater as the deleter, dropping the last pointer inside one of the manager's own
    // handlers does not destroy it while it runs.
    if (mode == PDFModeCrop)
        return QSharedPointer<CropModeManager>(new CropModeManager(controller, nullptr), &QObject::deleteLater);
    return g_previousMaker ? g_previousMaker(controller, mode) : QSharedPointer<PDFModeBase>();
}

PageCropFrame *makeCropPage(PageItem *page, DocumentView *view)
{
    return new CropPage(page, view);
}

} // namespace

void installPageModeManagers()
{
    PageCropFrame::setMaker(&makeCropPage);
    const DocBusinessController::ModeMaker current = DocBusinessController::modeMaker();
    // Storing this maker as its own predecessor would make it call itself without end for a mode
    // other than crop.
    if (current == &makePageModeManager)
        return;
    g_previousMaker = current;
    DocBusinessController::setModeMaker(&makePageModeManager);
}
