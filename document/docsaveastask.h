#pragma once

#include "document/docsavetask.h"

// Writes the whole document to the request's path (an atomic replace of that file); the document keeps its own
// path.
class DocSaveAsTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit DocSaveAsTask(const QSharedPointer<vyx::TaskReqParam> &req);

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

Q_SIGNALS:
    void finishTask(const DocSaveRspParam &rsp);
};
