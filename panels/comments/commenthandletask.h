#pragma once

#include "app/abstracttask.h"

#include <QList>
#include <QRectF>
#include <QSharedPointer>
#include <QWeakPointer>

class CommentItem;
class DocBusinessController;
class IDocument;
class PDFDocument;

// The engine annotation subtypes the comment list shows, in a fixed order; every other subtype is left out.
const QList<int> &commentAnnotTypes();

class CommentReqParam : public vyx::TaskReqParam
{
public:
    IDocument *doc = nullptr;
    // The document whose pages are read; its controller cancels and waits for its tasks before freeing it.
    PDFDocument *document = nullptr;
    // Weak: a queued load never keeps the tab's controller alive.
    QWeakPointer<DocBusinessController> controller;
    int type = 0; // 0 the whole document, 1 one page
    int page = 0;
    // A whole-document read is cut into slices of about 40 ms that start here, so that the engine lock is free
    // between them for rendering and for the GUI thread's engine calls.
    int firstPage = 0;
    // Each page item's rectangle, copied on the GUI thread when the request is made (page items belong to it).
    QList<QRectF> pageRects;
};

// The items read. The answer owns them until takeItems(); the receiver's model owns them from then on.
class CommentRspResult : public vyx::TaskRspParam
{
public:
    ~CommentRspResult() override;
    // Once; later calls get nothing.
    QList<CommentItem *> takeItems();

    QList<CommentItem *> items;
    int type = -1;
    int taskId = -1;
    // Where the next slice of a whole-document read starts; -1 once the read has ended.
    int nextPage = -1;
};

Q_DECLARE_METATYPE(QSharedPointer<CommentRspResult>)

// Reads the listed annotations of a document (or of one page) into comment items on the task thread, under the
// engine lock. Never fails as a whole: missing pages, lists and annotations are skipped.
class CommentHandleTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit CommentHandleTask(const QSharedPointer<vyx::TaskReqParam> &req);
    ~CommentHandleTask() override;

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;

    // From the request's first page to the end of the document or of the slice (nextPage() says which).
    QList<CommentItem *> paraseComment();
    QList<CommentItem *> parasePageComment(int page);

public Q_SLOTS:
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

Q_SIGNALS:
    void finishTask(const QSharedPointer<CommentRspResult> &rsp);

private:
    // Appends the page's listed annotations; logs what is missing when log is set.
    void readPage(int page, bool log, QList<CommentItem *> &items);

    IDocument *m_doc = nullptr;
    QSharedPointer<CommentReqParam> m_request;
    int m_nextPage = -1;
};
