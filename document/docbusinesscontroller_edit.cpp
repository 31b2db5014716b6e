// The controller's share of content editing: paragraph parsing for the edit mode.
#include "document/docbusinesscontroller.h"

#include "document/bus/pdfmodebase.h"
#include "document/parseparagraphtask.h"

void DocBusinessController::onParseParagraph(int pageIndex, int generation)
{
    if (!m_document)
        return;
    auto *req = new ParseParagraphReqParam;
    // A bare pointer: the request takes no share in the document's ownership.
    req->document = m_document.get();
    req->pageIndex = pageIndex;
    req->generation = generation;
    auto *parse = new ParseParagraphTask(QSharedPointer<vyx::TaskReqParam>(req));
    QSharedPointer<AbstractTask> task(parse);
    // Connected before queueing, so that a quick answer is not missed.
    connect(parse, &ParseParagraphTask::finishTask, this, &DocBusinessController::onParseParagraphFinished);
    addTask(task);
}

void DocBusinessController::onParseParagraphFinished(const ParseParagraphRspParam &rsp)
{
    // The mode is looked up when the answer arrives, not when the parse is asked for; with no edit
    // mode by then, the answer is dropped.
    if (QSharedPointer<PDFModeBase> edit = getModePtr(PDFModeEdit))
        edit->parseParagraphFinish(rsp.pageIndex, rsp.generation);
}
