#include "document/pagepreparetask.h"

#include "app/startphase.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"

#include <pdfengine/ipage.h>

PagePrepareTask::PagePrepareTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req) {}

void PagePrepareTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    *rsp = QSharedPointer<vyx::TaskRspParam>::create();
    const QSharedPointer<PagePrepareReqParam> req = qSharedPointerDynamicCast<PagePrepareReqParam>(m_req);
    if (!req || !req->document || req->isCancel())
        return;
    PDFPage *pdfPage = req->document->getPage(req->pageIndex);
    IPage *page = pdfPage ? pdfPage->handle() : nullptr;
    if (!page || page->isParsed())
        return;
    page->prepareDrawing();
    // Counted as a render's parse counts it, which then finds the page parsed.
    if (page->isParsed()) {
        pdfPage->setMemory(page->parsedMemory());
        req->document->addRenderParsedBytes(qint64(pdfPage->memory()));
    }
    startPhase("prepare-done"); // the first page read ahead of its render
}
