/*
 * Turns a point on a page into a queued DocFindAnnotationTask, whose finishTask signal is passed
 * on as ToFindAnnotationFinished.
 */
#include "document/docbusinesscontroller.h"

#include "document/docfindannotationtask.h"
#include "document/pdfpage.h"

void DocBusinessController::onFindAnnotationTask(QPointF point, int pageIndex, const QRectF &itemRect)
{
    auto req = QSharedPointer<DocFindAnnotationReqParam>::create();
    req->point = point;
    req->pageIndex = pageIndex;
    req->pageRect = itemRect;
    PDFPage *page = getPage(pageIndex);
    // Without an engine page nothing is queued, so no ToFindAnnotationFinished follows from this
    // call.
    if (!page || !page->handle())
        return;
    req->page = page->handle();
    auto task = QSharedPointer<DocFindAnnotationTask>::create(req);
    connect(task.data(), &DocFindAnnotationTask::finishTask, this, &DocBusinessController::ToFindAnnotationFinished);
    addTask(task);
}
