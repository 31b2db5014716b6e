/*
 * Tries a password on the document and, if it is accepted, records full access in the document's
 * information. execute leaves the answer in the response it creates, and callback emits a copy of
 * that response through finishTask.
 */
#include "document/getpermissiontask.h"

#include "document/pdfdocument.h"

GetPermissionTask::GetPermissionTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req) {}

void GetPermissionTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    // Handed out before the checks, so an unusable request still answers, with result 0.
    auto *response = new GetPermissionRspParam;
    *rsp = QSharedPointer<vyx::TaskRspParam>(response);
    const QSharedPointer<GetPermissionReqParam> req = qSharedPointerDynamicCast<GetPermissionReqParam>(m_req);
    if (!req || !req->document)
        return;
    response->result = req->document->checkPermission(req->password);
    // Only the engine's explicit yes unlocks; any other answer leaves the restrictions in force.
    if (response->result == 1) {
        // A local copy: the changed flag reaches the document only through setDocInfo.
        PdfDocInfo info = req->document->docInfo();
        info.fullAccess = true;
        req->document->setDocInfo(info);
    }
}

void GetPermissionTask::callback(int, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    const QSharedPointer<GetPermissionRspParam> response = qSharedPointerDynamicCast<GetPermissionRspParam>(rsp);
    Q_EMIT finishTask(response ? *response : GetPermissionRspParam());
}
