#pragma once

#include "app/abstracttask.h"
#include "app/taskparam.h"

#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QSharedPointer>

class IPage;

namespace vyx {
struct AnnotData;
}

class DocFindAnnotationReqParam : public vyx::TaskReqParam
{
public:
    IPage *page = nullptr; // the engine page of pageIndex
    int pageIndex = 0;
    QRectF pageRect;       // the page item's rectangle, for the coordinate mapping
    QPointF point;         // in the page item's coordinates
};

// The record of the annotation under the point, built on the task thread (it carries the annotation's handle, no
// engine annotation object); null when nothing was hit.
class DocFindAnnotationRspParam : public vyx::TaskRspParam
{
public:
    QSharedPointer<vyx::AnnotData> annotation;
};

// Looks up the annotation under a point of a page.
class DocFindAnnotationTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit DocFindAnnotationTask(const QSharedPointer<vyx::TaskReqParam> &req);

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

Q_SIGNALS:
    void finishTask(const DocFindAnnotationRspParam &rsp);
};

Q_DECLARE_METATYPE(DocFindAnnotationRspParam)
