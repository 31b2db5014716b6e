#pragma once

#include "app/abstracttask.h"
#include "app/taskparam.h"

class PDFDocument;

class ScanCheckReqParam : public vyx::TaskReqParam
{
public:
    PDFDocument *document = nullptr;
};

class ScanCheckRspParam : public vyx::TaskRspParam
{
public:
    bool scanned = false;
};

// Whether the document's first pages hold images only (a scan), judged on the task thread: the judgement parses
// up to five pages, and on the GUI thread it also waited for the render running under the engine lock.
class ScanCheckTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit ScanCheckTask(const QSharedPointer<vyx::TaskReqParam> &req);

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

Q_SIGNALS:
    // From the task thread.
    void judged(bool scanned);
};
