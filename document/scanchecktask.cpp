/*
 * Runs the images-only test of ScanRecognition on the request's document and emits the verdict,
 * unless the request has been cancelled by then.
 */
#include "document/scanchecktask.h"

#include "document/scanrecognition.h"

ScanCheckTask::ScanCheckTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req) {}

void ScanCheckTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    // The response is handed out before the checks, so an early return still reports scanned as
    // false.
    auto response = QSharedPointer<ScanCheckRspParam>::create();
    *rsp = response;
    const auto req = m_req.dynamicCast<ScanCheckReqParam>();
    if (!req || !req->document || req->isCancel())
        return;
    ScanRecognition recognition(nullptr);
    recognition.setDocument(req->document);
    response->scanned = recognition.determineImage();
}

void ScanCheckTask::callback(int, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    const auto response = rsp.dynamicCast<ScanCheckRspParam>();
    if (!response || !m_req || m_req->isCancel())
        return;
    Q_EMIT judged(response->scanned);
}
