#pragma once

#include "annotrecord/textproperty.h"
#include "app/abstracttask.h"
#include "app/taskparam.h"

#include <QMetaType>
#include <QPointF>
#include <QSharedPointer>

class IParagraph;
class PDFPage;

// Caret reads of an edit cell on the task thread. The requests carry the paragraph, its page and the index, never
// the cell (which may be gone by the time the task runs); the answers are in the page item's coordinates and the
// cell maps them into its own after checking it still lives.
class CaretPosReqParam : public vyx::TaskReqParam
{
public:
    int caretIndex = -1;
    IParagraph *paragraph = nullptr;
    PDFPage *page = nullptr;
};

class CaretPosRspParam : public vyx::TaskRspParam
{
public:
    bool valid = false;
    QPointF caretTop;
    QPointF caretBottom;
};

class CaretPosTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit CaretPosTask(const QSharedPointer<vyx::TaskReqParam> &req);

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

Q_SIGNALS:
    void finishTask(const CaretPosRspParam &rsp);
};

using CaretTextPropertyReqParam = CaretPosReqParam;

class CaretTextPropertyRspParam : public vyx::TaskRspParam
{
public:
    TextProperty property;
};

class CaretTextPropertyTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit CaretTextPropertyTask(const QSharedPointer<vyx::TaskReqParam> &req);

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

Q_SIGNALS:
    void finishTask(const CaretTextPropertyRspParam &rsp);
};

namespace editcell {
// The caret's two points of index in page-item coordinates (page item at zoom 1). Engine lock held by the caller.
bool caretPoints(IParagraph *paragraph, PDFPage *page, int index, QPointF *top, QPointF *bottom);
// The character format at index. Engine lock held by the caller.
TextProperty caretProperty(IParagraph *paragraph, int index);
} // namespace editcell

Q_DECLARE_METATYPE(CaretPosRspParam)
Q_DECLARE_METATYPE(CaretTextPropertyRspParam)
