#include "document/pagesizetask.h"

#include "document/pdfdocument.h"
#include "document/pdfpage.h"

#include <pdfengine/documentmemory.h>

PageSizeTask::PageSizeTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req) {}

void PageSizeTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    auto *response = new PageSizeRspParam;
    *rsp = QSharedPointer<vyx::TaskRspParam>(response);
    const QSharedPointer<PageSizeReqParam> req = qSharedPointerDynamicCast<PageSizeReqParam>(m_req);
    if (!req || !req->document || req->isCancel())
        return;
    const int first = req->document->firstUnknownSize(0);
    if (first < 0)
        return;
    response->first = first;
    response->infos = req->document->readPageInfos(first, req->count);
    for (int i = 0; i < response->infos.size(); ++i)
        response->pages.append(req->document->getPage(first + i));
    // The read went through every page dictionary, and so through most object streams of the file: what it parsed
    // goes once the last piece is read, rather than staying until the close.
    if (first + int(response->infos.size()) >= req->document->pageCount())
        VYX_ReleaseParsedObjects(req->document->handle());
}

void PageSizeTask::callback(int, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    const QSharedPointer<PageSizeRspParam> response = qSharedPointerDynamicCast<PageSizeRspParam>(rsp);
    Q_EMIT finishTask(response ? *response : PageSizeRspParam());
}
