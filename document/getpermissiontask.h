#pragma once

#include "app/abstracttask.h"
#include "app/taskparam.h"

#include <QMetaType>
#include <QString>

class PDFDocument;

class GetPermissionReqParam : public vyx::TaskReqParam
{
public:
    PDFDocument *document = nullptr;
    QString password;
};

// result: the engine's answer; 1 means the permissions password was accepted.
class GetPermissionRspParam : public vyx::TaskRspParam
{
public:
    int result = 0;
};

// Asks the engine whether a permissions (owner) password unlocks the document; when it does, the document's
// information is marked fully accessible.
class GetPermissionTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit GetPermissionTask(const QSharedPointer<vyx::TaskReqParam> &req);

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

Q_SIGNALS:
    void finishTask(const GetPermissionRspParam &rsp);
};

Q_DECLARE_METATYPE(GetPermissionRspParam)
