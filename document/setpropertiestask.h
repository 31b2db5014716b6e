#pragma once

#include "app/abstracttask.h"
#include "app/pdfdocinfo.h"
#include "app/taskparam.h"

#include <QMetaType>

class PDFDocument;

class SetProPertiesReqParam : public vyx::TaskReqParam
{
public:
    PDFDocument *document = nullptr;
    PdfDocInfo info;
};

class SetProPertiesRsqParam : public vyx::TaskRspParam
{
public:
    int result = 0;
};

// Writes title, subject, keywords, author and modification date of a record into the engine document and makes
// the record the document's own. Producer, creator and creation date are not written.
class SetProPertiesTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit SetProPertiesTask(const QSharedPointer<vyx::TaskReqParam> &req);

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

Q_SIGNALS:
    void finishTask(const SetProPertiesRsqParam &rsp);
};

Q_DECLARE_METATYPE(SetProPertiesRsqParam)
