/*
 * Saves a document through PDFDocument::save and times it. execute collects the result, the error
 * details and the elapsed time; callback adds the task id to a copy and emits it.
 */
#include "document/docsavetask.h"

#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "document/pdfdocument.h"
#include "services/analytics/gadealer.h"

#include <QDir>
#include <QElapsedTimer>

namespace {
constexpr int kSaveFlags = 14;
} // namespace

DocSaveTask::DocSaveTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req) {}

void DocSaveTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    auto *response = new DocSaveRspParam;
    *rsp = QSharedPointer<vyx::TaskRspParam>(response);
    const QSharedPointer<DocSaveReqParam> req = qSharedPointerDynamicCast<DocSaveReqParam>(m_req);
    if (!req)
        return;
    // Set before the document check, so that a save without a document still returns its action
    // along with the default Failed.
    response->action = req->action;
    if (!req->document)
        return;
    QElapsedTimer timer;
    timer.start();
    // The working copy's folder may not exist yet on a first save.
    ToolUtil::mkPrivatePath(PdfCommon::TempDir());
    response->result =
        req->document->save(response->errorText, response->errorCode, kSaveFlags, 2, 16, &response->error);
    // Sent whatever the result, so the times include failed saves, and also the making of the
    // folder.
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("Performance"), QStringLiteral("SaveTime"), QString::number(timer.elapsed()),
                       false);
}

void DocSaveTask::callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    const QSharedPointer<DocSaveRspParam> response = qSharedPointerDynamicCast<DocSaveRspParam>(rsp);
    DocSaveRspParam copy = response ? *response : DocSaveRspParam();
    copy.taskId = taskId;
    Q_EMIT finishTask(copy);
}
