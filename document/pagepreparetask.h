#pragma once

#include "app/abstracttask.h"
#include "app/taskparam.h"

#include <QSharedPointer>

class OpenedDocument;
class PDFDocument;

// The page to get ready for its first render. A prepare queued behind an open holds the open's result as well, so
// that a document nobody has taken yet (its owner went) lives until the prepare is done; once taken, its owner
// cancels the prepare before the document goes.
class PagePrepareReqParam : public vyx::TaskReqParam
{
public:
    PDFDocument *document = nullptr;
    QSharedPointer<OpenedDocument> opened;
    int pageIndex = 0;
};

// Parses the page a new document shows first and records its drawing (fonts, content, links, annotations), on the
// task thread while the GUI thread lays the document out, so that the render asked for then starts drawing at once.
// Reports nothing: a page that cannot be prepared is left to the render, which says so.
class PagePrepareTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit PagePrepareTask(const QSharedPointer<vyx::TaskReqParam> &req);

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int, const QSharedPointer<vyx::TaskRspParam> &) override {}
};
