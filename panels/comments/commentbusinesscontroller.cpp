/*
 * Loads annotations in background tasks and passes their rows to the comment list.
 * slotParseComment builds the first request, queue hands it to the document controller as a task,
 * and handleFinished takes the answer and queues the next request while pages remain. The current
 * task id ties these together, as an answer with another id is ignored.
 */
#include "panels/comments/commentbusinesscontroller.h"

#include "panels/comments/commentitem.h"
#include "panels/comments/commentlist.h"

#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "view/documentview.h"
#include "view/pageitem.h"

CommentBusinessController::CommentBusinessController(CommentList *list, QObject *parent) : QObject(parent), m_list(list)
{
    QSharedPointer<DocBusinessController> controller = list->getDocBC();
    if (QSharedPointer<SignalCenter> hub = controller ? controller->signalCenter() : nullptr) {
        connect(hub.data(), &SignalCenter::commentAdd, this, &CommentBusinessController::slotAddAnnotationFinished);
        connect(hub.data(), &SignalCenter::commentDelete, this,
                &CommentBusinessController::slotDeleteAnnotationFinished);
    }
}

CommentBusinessController::~CommentBusinessController() = default;

void CommentBusinessController::slotParseComment()
{
    QSharedPointer<DocBusinessController> controller = m_list->getDocBC();
    if (!controller)
        return;
    if (m_taskId != -1)
        controller->cancelTask(m_taskId, false);
    // Cleared before the document check, so that with no document a late answer from the old task
    // no longer matches.
    m_taskId = -1;
    PDFDocument *document = controller->doc();
    if (!document)
        return;
    auto req = QSharedPointer<CommentReqParam>::create();
    req->type = 0;
    req->page = 0;
    req->doc = m_list->doc();
    req->document = document;
    req->controller = controller;
    // Page items belong to this thread: the task gets their rectangles, taken now.
    QSharedPointer<DocumentView> view = controller->getDocView();
    const int pages = document->pageCount();
    req->pageRects.reserve(pages);
    // Each page gets an entry, an empty one if it has neither item nor page, so the index stays
    // the page number: with three pages and nothing for page 1, entry 2 still belongs to page 2.
    for (int page = 0; page < pages; ++page) {
        PageItem *item = view ? view->getPageItem(page) : nullptr;
        PDFPage *pdfPage = item ? nullptr : document->getPage(page);
        req->pageRects.append(item      ? item->boundingRect()
                              : pdfPage ? QRectF(0, 0, pdfPage->width(), pdfPage->height())
                                        : QRectF());
    }
    queue(req);
}

void CommentBusinessController::queue(const QSharedPointer<CommentReqParam> &req)
{
    QSharedPointer<DocBusinessController> controller = m_list->getDocBC();
    if (!controller)
        return;
    m_request = req;
    auto *task = new CommentHandleTask(req);
    // Connected before the hand-over, since the task may start once it is added.
    connect(task, &CommentHandleTask::finishTask, this, &CommentBusinessController::handleFinished);
    m_taskId = controller->addTask(QSharedPointer<AbstractTask>(task));
}

void CommentBusinessController::handleFinished(const QSharedPointer<CommentRspResult> &rsp)
{
    if (!rsp || rsp->taskId != m_taskId || (rsp->type != 0 && rsp->type != 1))
        return;
    // A negative nextPage ends the chain. The follow-up reuses the rectangles taken at the start
    // of the load; queue replaces the task id, so the id check has to come first.
    if (rsp->type == 0 && rsp->nextPage >= 0 && m_request) {
        auto req = QSharedPointer<CommentReqParam>::create();
        req->doc = m_request->doc;
        req->document = m_request->document;
        req->controller = m_request->controller;
        req->pageRects = m_request->pageRects;
        req->firstPage = rsp->nextPage;
        queue(req);
    }
    m_list->setItems(rsp->takeItems());
}

void CommentBusinessController::slotAddAnnotationFinished(QSharedPointer<vyx::AnnotData> annot)
{
    m_list->slotAddComment(annot);
}

void CommentBusinessController::slotDeleteAnnotationFinished(QSharedPointer<vyx::AnnotData> annot)
{
    m_list->slotDeleteComment(annot);
}
