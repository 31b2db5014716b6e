/*
 * Splits one page into editable paragraphs as a task: execute() works on the page itself, and
 * callback() emits an answer that carries only the request's page index and generation, by which
 * the receiver tells a stale one.
 */
#include "document/parseparagraphtask.h"

#include "document/pdfdocument.h"
#include "document/pdfpage.h"

ParseParagraphTask::ParseParagraphTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req)
{
    qRegisterMetaType<ParseParagraphRspParam>();
}

void ParseParagraphTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    *rsp = QSharedPointer<ParseParagraphRspParam>::create();
    auto req = m_req.dynamicCast<ParseParagraphReqParam>();
    if (!req || !req->document)
        return;
    PDFPage *page = req->document->getPage(req->pageIndex);
    if (!page || page->isParsed())
        return;
    page->analyseParagraph();
    page->reloadParagraph();
}

void ParseParagraphTask::callback(int, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    auto response = rsp.dynamicCast<ParseParagraphRspParam>();
    auto req = m_req.dynamicCast<ParseParagraphReqParam>();
    ParseParagraphRspParam answer;
    if (response)
        answer = *response;
    // Taken from the request, as execute() leaves them unset; the answer goes out even when
    // nothing was parsed.
    if (req) {
        answer.pageIndex = req->pageIndex;
        answer.generation = req->generation;
    }
    Q_EMIT finishTask(answer);
}
