/*
 * Writes a document to a given path and reports the outcome. execute does the writing and records
 * result and error; callback emits a copy completed with the task id and the request's path and
 * action.
 */
#include "document/docsaveastask.h"

#include "app/pdfcommon.h"
#include "app/toolutil.h"
#include "document/pdfdocument.h"

#include <QDir>

namespace {
constexpr int kSaveFlags = 14;
} // namespace

DocSaveAsTask::DocSaveAsTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req) {}

void DocSaveAsTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    // Handed out before the checks: an early return then reports the defaults, Failed with
    // SaveError::None.
    auto *response = new DocSaveRspParam;
    *rsp = QSharedPointer<vyx::TaskRspParam>(response);
    const QSharedPointer<DocSaveReqParam> req = qSharedPointerDynamicCast<DocSaveReqParam>(m_req);
    if (!req || !req->document || req->path.isEmpty())
        return;
    // Auto-save copies go to the temporary folder, which may not exist yet.
    if (req->path.startsWith(PdfCommon::TempDir()))
        ToolUtil::mkPrivatePath(PdfCommon::TempDir());
    response->result = req->document->saveAs(req->path, kSaveFlags, 2, 16, &response->error);
}

void DocSaveAsTask::callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    const QSharedPointer<DocSaveRspParam> response = qSharedPointerDynamicCast<DocSaveRspParam>(rsp);
    const QSharedPointer<DocSaveReqParam> req = qSharedPointerDynamicCast<DocSaveReqParam>(m_req);
    DocSaveRspParam copy = response ? *response : DocSaveRspParam();
    copy.taskId = taskId;
    // Filled in from the request here, so a failed write also tells the listener which path and
    // action it belonged to.
    if (req) {
        copy.path = req->path;
        copy.saveAsAction = req->saveAsAction;
    }
    Q_EMIT finishTask(copy);
}
