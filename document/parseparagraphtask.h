#pragma once

#include "app/abstracttask.h"
#include "app/taskparam.h"

#include <QMetaType>
#include <QSharedPointer>

class PDFDocument;

class ParseParagraphReqParam : public vyx::TaskReqParam
{
public:
    PDFDocument *document = nullptr;
    int pageIndex = 0;
    // The edit mode's request number for the page; an answer whose number is no longer the page's is stale.
    int generation = 0;
};

class ParseParagraphRspParam : public vyx::TaskRspParam
{
public:
    int pageIndex = 0;
    int generation = 0;
};

// Splits one page's text into paragraphs for editing, once per page: a page parsed already is not touched.
class ParseParagraphTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit ParseParagraphTask(const QSharedPointer<vyx::TaskReqParam> &req);

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

Q_SIGNALS:
    void finishTask(const ParseParagraphRspParam &rsp);
};

Q_DECLARE_METATYPE(ParseParagraphRspParam)
