/*
 * Applies a property record to the engine document on a private copy of the request's record.
 * execute() fills missing texts in that copy, writes it and stores it in the document, and
 * callback() passes the result on by signal.
 */
#include "document/setpropertiestask.h"

#include "app/pdfcommon.h"
#include "document/pdfdocument.h"

#include <pdfengine/idocument.h>

SetProPertiesTask::SetProPertiesTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req) {}

void SetProPertiesTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    // The result stays 0 on the early return below, so receivers can tell that nothing was
    // written.
    auto *response = new SetProPertiesRsqParam;
    *rsp = QSharedPointer<vyx::TaskRspParam>(response);
    const QSharedPointer<SetProPertiesReqParam> req = qSharedPointerDynamicCast<SetProPertiesReqParam>(m_req);
    if (!req || !req->document || !req->document->handle())
        return;
    PdfDocInfo info = req->info;
    IDocument *engine = req->document->handle();
    // A missing entry is written, and kept, as an empty text.
    auto text = [&info](int key) {
        if (!info.infoMap.contains(key))
            info.infoMap.insert(key, QString());
        return info.infoMap.value(key).toString().toUtf8();
    };
    // The temporary UTF-8 buffer lives until the end of the statement, so the pointer is valid for
    // this call only.
    engine->setTitle(text(PdfDocInfo::Title).constData());
    engine->setSubject(text(PdfDocInfo::Subject).constData());
    engine->setKeywords(text(PdfDocInfo::Keywords).constData());
    engine->setAuthor(text(PdfDocInfo::Author).constData());
    // Unlike the texts, a missing date is not inserted into the record.
    const QDateTime modified = info.infoMap.value(PdfDocInfo::ModificationDate).toDateTime();
    engine->setModDate(PdfCommon::DateTimeAppToPdf(modified).constData());
    req->document->setDocInfo(info);
    response->result = 1;
}

void SetProPertiesTask::callback(int, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    const QSharedPointer<SetProPertiesRsqParam> response = qSharedPointerDynamicCast<SetProPertiesRsqParam>(rsp);
    Q_EMIT finishTask(response ? *response : SetProPertiesRsqParam());
}
