/*
 * Undoes and redoes page crops by exchanging states. For each page, the crop box it has now is
 * swapped with the one remembered in lastCropRect, and the item's crop command is swapped with the
 * stored entry, so one routine serves both directions. setLastCropRect must have been called for a
 * page before the first exchange, or that page is skipped. Afterwards the changed pages are
 * refreshed and the view is laid out again.
 */
#include "pages/cropundocommand.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "document/bus/notifymessage.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfpage.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <pagelayout/renderutil.h>
#include <pdfengine/ipage.h>

#include <QMutexLocker>

CropUndoCommand::CropUndoCommand(DocumentView *documentView, QUndoCommand *parent)
    : UndoCommand(true, parent), view(documentView)
{
}

CropUndoCommand::~CropUndoCommand() = default;

void CropUndoCommand::setLastCropRect(int pageIndex, const PDSDK_FloatRect &box)
{
    lastCropRect.insert(pageIndex, box);
}

void CropUndoCommand::onUndo()
{
    // The exchange reads undoList and fills redoList, so undoList can be emptied only afterwards.
    exchange(true);
    undoList.clear();
}

void CropUndoCommand::onRedo()
{
    exchange(false);
    redoList.clear();
}

// Sets the box under the engine lock, which is held until the return. The old box is stored before
// the change, so it may be filled in even when the result is false. The size is read after the
// change, in item units: 595 points at a display scale of 1.5 give 892.5.
bool CropUndoCommand::setPageCropBox(DocBusinessController *controller, int page, const PDSDK_FloatRect &box,
                                     PDSDK_FloatRect *old, QSizeF *size)
{
    if (!controller)
        return false;
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    IPage *handle = controller->getPageHandle(page);
    if (!handle)
        return false;
    if (old)
        *old = handle->getCropBox();
    // A page nothing has parsed yet stays so: its size comes from its dictionary, and a render parses it anyway.
    const bool parsed = handle->isParsed();
    if (!handle->setCropBox(box))
        return false;
    if (parsed)
        handle->reload();
    if (size) {
        const double scale = RenderUtil::winDpiScale();
        *size = QSizeF(handle->width() * scale, handle->height() * scale);
    }
    return true;
}

void CropUndoCommand::refreshCroppedPages(DocumentView *view, const QList<int> &pages)
{
    if (!view || pages.isEmpty())
        return;
    // Only texts already made are made again; the others are made when first asked for, from the new box.
    if (QSharedPointer<DocBusinessController> controller = view->getDocBC())
        controller->reParsePages(pages);
    // Cached renders still show the old box, so they are dropped before the change is announced.
    for (int page : pages)
        view->clearRenderCache(page);
    view->pageModify(pages, vyx::MsgPageCrop, {});
}

void CropUndoCommand::exchange(bool undo)
{
    if (!view)
        return;
    QSharedPointer<DocBusinessController> controller = view->getDocBC();
    const QList<ST_CropCommand> src = undo ? undoList : redoList;
    QList<ST_CropCommand> &dst = undo ? redoList : undoList;
    dst.clear();
    QList<int> changed;
    for (const ST_CropCommand &entry : src) {
        PageItem *item = view->getPageItem(entry.pageIndex);
        // A page the view no longer has is skipped, and not carried over.
        if (!item || !lastCropRect.contains(entry.pageIndex))
            continue;
        PDSDK_FloatRect current;
        if (!setPageCropBox(controller.data(), entry.pageIndex, lastCropRect.value(entry.pageIndex), &current,
                            nullptr))
            continue;
        // If the page had box A and B was remembered, the page now has B and A is remembered,
        // ready for the opposite step.
        lastCropRect.insert(entry.pageIndex, current);
        // The item's present command has to be saved before SetCropCommand replaces it below.
        dst.append(item->GetCropCommand());
        item->setSize(entry.pageSize.width(), entry.pageSize.height());
        if (PageCropFrame *frame = item->pCropPage())
            frame->SetPageImageRectF(QRectF(QPointF(0, 0), entry.pageSize));
        item->SetCropCommand(entry);
        item->update();
        changed.append(entry.pageIndex);
    }
    refreshCroppedPages(view, changed);
    view->calcLayout();
}
