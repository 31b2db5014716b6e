// The page operations of the organiser (move, rotate, delete, extract, print, crop) and the handling of their
// results.
#include "pages/pagemanageview.h"

#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "document/bus/messagecenter.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "pages/pagechangeundocommand.h"
#include "pages/pagefloatwidget.h"
#include "pages/pagemanageitem.h"
#include "view/documentview.h"
#include "view/pageitem.h"
#include "widgets/dialogmgr.h"
#include "widgets/messagedialog.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QMutexLocker>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>

#include <algorithm>

namespace {

QList<int> pageIndices(const QList<PageManageItem *> &items)
{
    QList<int> pages;
    pages.reserve(items.size());
    for (PageManageItem *item : items)
        pages.append(item->getPageIndex());
    return pages;
}

// A window of its own: as a child it would sit inside the grid.
void showMessage(const QString &text, MessageDialog::MessageDialogType type)
{
    MessageDialog box(nullptr);
    box.setTipMessage(text, type);
    box.hideCancelButton();
    box.exec();
}

} // namespace

void PageManageView::pageChangeRun()
{
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    if (!controller || m_selected.isEmpty())
        return;
    QList<int> pages = pageIndices(m_selected);
    std::sort(pages.begin(), pages.end());
    // A drop that no tracking placed has no target: nothing moves.
    if (m_insertIndex < 0 || m_insertIndex > m_items.size() || m_referencePage < 0 || m_referencePage >= m_items.size())
        return;
    // A block dropped where it already stands changes no order: no move, no undo step.
    bool inPlace = true;
    for (int j = 0; j < pages.size() && inPlace; ++j)
        inPlace = pages.at(j) == m_insertIndex + j;
    if (inPlace)
        return;
    auto *command = new PageChangeUndoCommand(controller->getDocView().data());
    PageChangeParam param;
    param.targetIndex = m_insertIndex;
    param.pages = pages;
    param.secondIndex = m_referencePage;
    command->setParam(param);
    controller->undoStack()->push(command);
}

void PageManageView::executeRotate(bool clockwise)
{
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    if (!controller || !controller->checkPermissionWidthUI(PermissionKind::Assemble, QString()))
        return;
    if (m_selected.isEmpty())
        return;
    auto *command = new PageRotateUndoCommand(controller->getDocView().data());
    command->setParam(pageIndices(m_selected), clockwise);
    controller->undoStack()->push(command);
}

void PageManageView::onAlongRotatePages()
{
    executeRotate(true);
}

void PageManageView::onCounterRotatePages()
{
    executeRotate(false);
}

void PageManageView::onAlongRotatePage()
{
    rotateHoveredPage(true);
}

void PageManageView::onCounterRotatePage()
{
    rotateHoveredPage(false);
}

void PageManageView::rotateHoveredPage(bool clockwise)
{
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    if (!controller || m_hoverIndex < 0 || m_hoverIndex >= m_items.size() ||
        !controller->checkPermissionWidthUI(PermissionKind::Assemble, QString()))
        return;
    auto *command = new PageRotateUndoCommand(controller->getDocView().data());
    command->setParam({m_hoverIndex}, clockwise);
    controller->undoStack()->push(command);
}

void PageManageView::showCannotDeleteAll()
{
    // A modal box takes the pointer from the thumbnail without a move that would hide the hover bar.
    hideFloat();
    showMessage(tr("Cannot delete all pages."), MessageDialog::MSG_TYPE_WARN);
}

bool PageManageView::confirmDelete()
{
    hideFloat();
    const int answer = DialogMgr::InforExec(
        QString(), tr("Do you want to delete the selected page(s)? If undone, some formatting may not berestored."),
        TextDialogWidget::TXT_DLG_WARN, 1792);
    return answer == 512;
}

void PageManageView::pushDelete(QList<int> pages)
{
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    if (!controller || pages.isEmpty())
        return;
    std::sort(pages.begin(), pages.end());
    auto *command = new PageDeleteUndoCommand(controller->getDocView().data());
    command->setParam(pages);
    controller->undoStack()->push(command);
}

void PageManageView::onDeletePages(bool fromOption)
{
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    if (!controller || !controller->checkPermissionWidthUI(PermissionKind::Assemble, QString()))
        return;
    if (m_selected.isEmpty())
        return;
    if (m_selected.size() >= m_items.size()) {
        showCannotDeleteAll();
        return;
    }
    if (!confirmDelete())
        return;
    sendGa(QStringLiteral("DeletePage"),
           {fromOption ? QStringLiteral("FromOption") : QStringLiteral("FromRightClick")});
    pushDelete(pageIndices(m_selected));
    Q_EMIT sigSelectItemFinshed(int(m_selected.size()));
}

void PageManageView::onDeleteRotatePage()
{
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    if (!controller || !controller->checkPermissionWidthUI(PermissionKind::Assemble, QString()))
        return;
    if (m_items.size() <= 1) {
        showCannotDeleteAll();
        return;
    }
    if (!confirmDelete())
        return;
    sendGa(QStringLiteral("DeletePage"), {QStringLiteral("FromPage")});
    if (m_hoverIndex >= 0 && m_hoverIndex < m_items.size() && m_items.size() >= 2) {
        const int gone = m_hoverIndex;
        pushDelete({gone});
        for (int i = int(m_selected.size()) - 1; i >= 0; --i) {
            if (m_selected.at(i)->getPageIndex() == gone)
                m_selected.removeAt(i);
        }
        m_hoverIndex = -1;
    }
    Q_EMIT sigSelectItemFinshed(int(m_selected.size()));
}

void PageManageView::onExtractPages(PageExtractParam param)
{
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    if (!controller || param.pages.isEmpty())
        return;
    // Deleting after extracting changes the document: asked now, with the request, not when the result comes.
    if (param.deleteAfter && !controller->checkPermissionWidthUI(PermissionKind::Assemble, QString()))
        return;
    if (param.separate) {
        param.folder = QFileDialog::getExistingDirectory(
            this, tr("Select dir"), ToolUtil::saveFolderFor(PdfCommon::UserFilePath(controller->docInfo().filePath)),
            QFileDialog::ShowDirsOnly);
        if (param.folder.isEmpty())
            return;
    }
    controller->onExtractTask(param);
    sendGa(QStringLiteral("Extract"),
           {param.fromOption ? QStringLiteral("FromOption") : QStringLiteral("FromRightClick")});
}

void PageManageView::onExtractFinished(const DocExtractRspParam &rsp)
{
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    // A cancelled extraction belongs to a tab on its way out: an error box then would hold up its close.
    if (!controller || rsp.cancelled)
        return;
    if (!rsp.success) {
        // Nothing is deleted after a failed extraction: the pages would exist nowhere else.
        showMessage(tr("The pages could not be extracted."), MessageDialog::MSG_TYPE_ERROR);
        return;
    }
    sendGa(QStringLiteral("Extract"), {QStringLiteral("Success")});
    if (rsp.separate) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(rsp.path));
    } else {
        // The pages wait in the temporary folder; their save starts beside the document they came from (for a
        // restored copy, the user's file it stands for).
        const QString source = PdfCommon::UserFilePath(controller->docInfo().filePath);
        const std::optional<QString> sourceOrigin = ToolUtil::tempFileOrigin(source);
        const bool sourceIsTemporary = PdfCommon::IsInTempDir(source) || PdfCommon::IsInOcrTempDir(source);
        ToolUtil::setTempFileOrigin(rsp.path, sourceOrigin ? *sourceOrigin
                                              : sourceIsTemporary ? QString()
                                                                  : QFileInfo(source).absolutePath());
        Q_EMIT controller->openNewFileWithFlag(rsp.path, 4);
    }
    if (rsp.deleteAfter && rsp.pages.size() < m_items.size())
        pushDelete(rsp.pages);
}

void PageManageView::printSelected()
{
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    if (!controller)
        return;
    QList<int> pages = pageIndices(m_selected);
    controller->CompatiblePrintPages(pages);
}

// Results.

void PageManageView::onPageChangeFinish(const PageChangeRsqParam &rsp)
{
    // No permission gate here: the change has happened, and a grid that refused to follow it would no longer
    // match the document (the gate runs before every change instead).
    if (!rsp.result)
        reportRefusal(rsp.type);
    switch (rsp.type) {
    case 0:
        pagesDeleted(rsp);
        break;
    case 1:
        pagesInserted(rsp);
        break;
    case 2:
        pagesMoved(rsp);
        break;
    case 3:
        pagesMovedBack(rsp);
        break;
    case 4:
    case 5:
        pagesRotated(rsp);
        break;
    default:
        break;
    }
    viewport()->update();
}

void PageManageView::reportRefusal(int type)
{
    QString text;
    switch (type) {
    case 0:
        text = tr("The pages could not be deleted.");
        break;
    case 1:
        text = tr("The deleted pages could not be put back.");
        break;
    case 2:
        text = tr("The pages could not be moved.");
        break;
    case 3:
        text = tr("The pages could not be moved back.");
        break;
    case 4:
    case 5:
        text = tr("The pages could not be rotated.");
        break;
    default:
        return;
    }
    // After the command that asked has settled on the undo stack: a delete answers from inside its push.
    QTimer::singleShot(0, this, [text] { showMessage(text, MessageDialog::MSG_TYPE_ERROR); });
}

void PageManageView::renumber(int from, int to)
{
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    const QSharedPointer<DocumentView> view = controller ? controller->getDocView() : nullptr;
    for (int i = qMax(0, from); i <= to && i < m_items.size(); ++i) {
        if (view)
            view->clearRenderCache(i);
        m_items.at(i)->setPageIndex(i);
        m_items.at(i)->update();
    }
}

void PageManageView::pagesDeleted(const PageChangeRsqParam &rsp)
{
    if (rsp.pages.isEmpty())
        return;
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    const QSharedPointer<DocumentView> view = controller ? controller->getDocView() : nullptr;
    QList<int> pages = rsp.pages;
    std::sort(pages.begin(), pages.end(), std::greater<int>());
    if (view) {
        for (int p : std::as_const(pages)) {
            if (PageItem *item = view->getPageItem(p)) {
                item->releasePageEditItems();
                item->releasePageAddItems();
            }
        }
        view->pageModify(pages, vyx::MsgPageRemove, {});
    }
    clearSelection();
    for (int p : std::as_const(pages)) {
        if (p < 0 || p >= m_items.size())
            continue;
        if (m_hoverIndex == p)
            m_hoverIndex = -1;
        delete m_items.takeAt(p);
    }
    renumber(pages.last(), int(m_items.size()) - 1);
    calculateItemsPos();
}

void PageManageView::pagesInserted(const PageChangeRsqParam &rsp)
{
    if (rsp.pages.isEmpty())
        return;
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    const QSharedPointer<DocumentView> view = controller ? controller->getDocView() : nullptr;
    PDFDocument *doc = controller ? controller->doc() : nullptr;
    if (view)
        view->pageModify(rsp.pages, vyx::MsgPageInsert, {});
    QList<int> pages = rsp.pages;
    std::sort(pages.begin(), pages.end());
    for (int p : std::as_const(pages)) {
        const int at = qBound(0, p, int(m_items.size()));
        PDFPage *page = doc ? doc->getPage(p) : nullptr;
        auto *item = new PageManageItem(at, page ? QSizeF(page->width(), page->height()) : QSizeF(), this);
        if (scene())
            scene()->addItem(item);
        m_items.insert(at, item);
    }
    renumber(pages.first(), int(m_items.size()) - 1);
    calculateItemsPos();
}

void PageManageView::reloadAllPages()
{
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    if (!controller)
        return;
    const QSharedPointer<DocumentView> view = controller->getDocView();
    QList<int> pages;
    {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        // Kept renders hold engine objects of the pages: dropped under the lock, as a render may be running.
        controller->clearAllProgressiveRenderContext();
        for (int p = view ? view->pageCount() - 1 : -1; p >= 0; --p) {
            view->reloadPage(p, false);
            pages.append(p);
        }
    }
    if (!view)
        return;
    view->pageModify(pages, vyx::MsgPageModify, {});
}

void PageManageView::pagesMoved(const PageChangeRsqParam &rsp)
{
    // A refused move changed nothing in the engine.
    if (!rsp.result || rsp.pages.isEmpty())
        return;
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    const QSharedPointer<DocumentView> view = controller ? controller->getDocView() : nullptr;
    // The move's own target: a newer drop may have moved the organiser's since this move was asked for.
    const int target = rsp.targetIndex;
    if (view)
        view->movePageItems(rsp.pages, target, rsp.dropPage);
    QList<PageManageItem *> moved;
    for (int p : rsp.pages) {
        if (PageManageItem *item = getPageItem(p))
            moved.append(item);
    }
    for (PageManageItem *item : std::as_const(moved))
        m_items.removeOne(item);
    for (int k = 0; k < moved.size(); ++k)
        m_items.insert(qBound(0, target + k, int(m_items.size())), moved.at(k));
    if (view)
        view->pageModify(rsp.pages, vyx::MsgPageMove, {target});
    QList<int> touched;
    for (int i = rsp.minIndex; i <= rsp.maxIndex; ++i)
        touched.append(i);
    renumber(rsp.minIndex, rsp.maxIndex);
    // Only texts already read are read again; the others are read when first asked for, not all on this thread.
    if (controller)
        controller->reParsePages(touched);
    viewport()->update();
    calculateItemsPos();
    reloadAllPages();
}

void PageManageView::pagesMovedBack(const PageChangeRsqParam &rsp)
{
    if (!rsp.result || rsp.movedBack.isEmpty())
        return;
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    const QSharedPointer<DocumentView> view = controller ? controller->getDocView() : nullptr;
    if (view)
        view->movePageItemsUndo(rsp.movedBack, rsp.minIndex, rsp.maxIndex);
    QList<int> to;
    QList<int> from;
    QList<PageManageItem *> items;
    for (const auto &[current, back] : rsp.movedBack) {
        to.append(back);
        from.append(current);
        items.append(getPageItem(current));
    }
    for (PageManageItem *item : std::as_const(items))
        m_items.removeOne(item);
    for (int k = 0; k < items.size(); ++k) {
        if (items.at(k))
            m_items.insert(qBound(0, to.at(k), int(m_items.size())), items.at(k));
    }
    QList<int> touched;
    for (int i = rsp.minIndex; i <= rsp.maxIndex; ++i)
        touched.append(i);
    renumber(rsp.minIndex, rsp.maxIndex);
    // Only texts already read are read again; the others are read when first asked for, not all on this thread.
    if (controller)
        controller->reParsePages(touched);
    if (view)
        view->pageModify(from, vyx::MsgPageMove, to);
    calculateItemsPos();
    reloadAllPages();
}

void PageManageView::pagesRotated(const PageChangeRsqParam &rsp)
{
    const QSharedPointer<DocBusinessController> controller = getDocBC();
    const QSharedPointer<DocumentView> view = controller ? controller->getDocView() : nullptr;
    PDFDocument *doc = controller ? controller->doc() : nullptr;
    // Turning every page of a long document would otherwise read each page's text here, holding up the grid.
    if (controller)
        controller->reParsePages(rsp.pages);
    for (int p : rsp.pages) {
        if (view)
            view->clearRenderCache(p);
        PDFPage *page = doc ? doc->getPage(p) : nullptr;
        if (PageManageItem *item = getPageItem(p)) {
            if (page)
                item->setPixmapSize(QSizeF(page->width(), page->height()));
            item->update();
        }
    }
    if (rsp.pages.isEmpty())
        return;
    // The turn travels with the change, so that what is kept in page item coordinates can turn with the page.
    auto msg = QSharedPointer<vyx::NotifyMsg>::create();
    msg->type = vyx::MsgPageSizeChange;
    msg->pages = rsp.pages;
    msg->value = rsp.type == 5 ? 1 : 3;
    if (const QSharedPointer<MessageCenter> bus = controller ? controller->messageCenter() : nullptr)
        bus->notifyMessage(vyx::MsgPageSizeChange, msg);
}

void PageManageView::beginCrop()
{
    sendGa(QStringLiteral("CropPage"), {QStringLiteral("FromRightClick")});
    hideFloat();
    emit sigBeginCrop(false);
    emit sigBeginCrop(true);
}
