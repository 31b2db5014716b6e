/*
 * Finds the annotation under a point of a page and turns it into an application record. execute
 * fills its response only on a hit, so a bad request, a page without an annotation list and a
 * plain miss all give a null annotation, which callback emits just the same.
 */
#include "document/docfindannotationtask.h"

#include "annotrecord/annotdata.h"
#include "document/pdfbase.h"

#include <pdfengine/iannot.h>
#include <pdfengine/ipage.h>

DocFindAnnotationTask::DocFindAnnotationTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req)
{
    qRegisterMetaType<DocFindAnnotationRspParam>();
}

void DocFindAnnotationTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    auto response = QSharedPointer<DocFindAnnotationRspParam>::create();
    *rsp = response;
    auto req = m_req.dynamicCast<DocFindAnnotationReqParam>();
    if (!req || !req->page)
        return;
    IAnnotList *list = req->page->getAnnotList();
    if (!list)
        return;
    PDSDK_FloatPoint point;
    point.x = float(req->point.x());
    point.y = float(req->point.y());
    // Converts the point in place, so it has to come before hitTest, which works on the converted
    // value.
    PDFBase::transformPoint(req->page, point, true, req->pageRect);
    IAnnotation *hit = list->hitTest(point);
    if (!hit)
        return;
    response->annotation = PDFBase::AnnotationConvertToApp(hit->getHandle(), req->page, req->pageRect,
                                                           req->pageIndex, {});
}

void DocFindAnnotationTask::callback(int, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    auto response = rsp.dynamicCast<DocFindAnnotationRspParam>();
    Q_EMIT finishTask(response ? *response : DocFindAnnotationRspParam());
}
