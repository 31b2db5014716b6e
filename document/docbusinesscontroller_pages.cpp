// Page changes and page extraction of the controller: each a document task whose answer is relayed on the GUI
// thread.
#include "document/docbusinesscontroller.h"

#include "document/pagechangetask.h"
#include "document/pageextracttask.h"

void DocBusinessController::onPageChangeTask(PageChangeParam &param)
{
    // A queued connection stores a copy of the signal's argument, which Qt can do only for a
    // registered type; registering again on later calls does no harm.
    qRegisterMetaType<PageChangeRsqParam>("PageChangeRsqParam");
    auto *req = new PageChangeReqParam;
    req->type = param.type;
    req->requestId = param.requestId;
    req->controller = this;
    req->doc = m_document.get();
    // The type decides which fields are copied, and the others stay as the request was created:
    // type 2, for example, takes pages and both indexes but no insertList.
    switch (param.type) {
    case 1:
        req->insertList = param.insertList;
        break;
    case 2:
    case 3:
        req->targetIndex = param.targetIndex;
        req->pages = param.pages;
        req->secondIndex = param.secondIndex;
        break;
    case 0:
    case 4:
    case 5:
        req->pages = param.pages;
        break;
    default:
        // Not a change any caller makes: the task refuses it.
        req->doc = nullptr;
        break;
    }
    auto *changeTask = new DocPageChangeTask(QSharedPointer<vyx::TaskReqParam>(req));
    QSharedPointer<AbstractTask> task(changeTask);
    // With this as the context object, the lambda runs in the controller's thread and the
    // connection ends when the controller is destroyed.
    connect(changeTask, &DocPageChangeTask::finishTask, this,
            [this](const PageChangeRsqParam &rsp) { Q_EMIT toPageChangeFinish(rsp); });
    addTask(task);
}

void DocBusinessController::onExtractTask(PageExtractParam param)
{
    qRegisterMetaType<DocExtractRspParam>("DocExtractRspParam");
    auto *req = new DocExtractReqParam;
    req->pages = param.pages;
    req->doc = m_document.get();
    req->separate = param.separate;
    req->deleteAfter = param.deleteAfter;
    req->rangeText = param.rangeText;
    req->folder = param.folder;
    auto *extractTask = new DocExtractTask(QSharedPointer<vyx::TaskReqParam>(req));
    // The shared pointer owns the task from here; extractTask only serves the typed connect below.
    QSharedPointer<AbstractTask> task(extractTask);
    // Connected before addTask, so the answer finds its receiver.
    connect(extractTask, &DocExtractTask::finishTask, this,
            [this](const DocExtractRspParam &rsp) { Q_EMIT toExtractFileFinish(rsp); });
    addTask(task);
}
