/*
 * Runs one slice of a search through the request's searcher. execute searches and stores the
 * result; callback has the searcher report the hits, then emits finishTask.
 */
#include "document/docsearchtask.h"

DocSearchTask::DocSearchTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req)
{
    qRegisterMetaType<DocSearchRspParam>("DocSearchRspParam");
}

DocSearchTask::~DocSearchTask() = default;

void DocSearchTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    auto result = QSharedPointer<DocSearchRspParam>::create();
    *rsp = result;
    auto req = m_req.dynamicCast<DocSearchReqParam>();
    if (!req)
        return;
    result->generation = req->generation;
    // A slice cancelled before it starts keeps searched at 0 and nextPage at -1, so callback skips
    // reportPages but still emits finishTask.
    if (req->isCancel()) {
        result->cancelled = true;
        return;
    }
    if (req->searcher && req->document && !req->keyword.isEmpty())
        result->searched = req->searcher->searchPages(*req, *result) ? 1 : 0;
}

void DocSearchTask::callback(int, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    auto result = rsp.dynamicCast<DocSearchRspParam>();
    if (!result)
        return;
    auto req = m_req.dynamicCast<DocSearchReqParam>();
    // Comes before finishTask, so this slice's hits are reported before a listener queues the next
    // one.
    if (req && req->searcher && result->searched)
        req->searcher->reportPages(*req, *result);
    Q_EMIT finishTask(*result);
}
