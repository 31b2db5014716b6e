#pragma once

#include "app/abstracttask.h"

#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QSharedPointer>
#include <QString>

class DocSearchReqParam;
class DocSearchRspParam;
class PDFDocument;

// What a search task drives: the find panel's searcher (a layer above), seen through this face.
class IDocSearcher
{
public:
    virtual ~IDocSearcher() = default;
    // Task thread, engine lock held: searches the request's pages from firstPage on for one slice, keeping what
    // it found in rsp (found) and setting nextPage (-1 once the search has ended). Emits nothing.
    virtual bool searchPages(const DocSearchReqParam &req, DocSearchRspParam &rsp) = 0;
    // Task thread, without the lock, after searchPages: reports what the slice found.
    virtual void reportPages(const DocSearchReqParam &req, const DocSearchRspParam &rsp) = 0;
};

class DocSearchReqParam : public vyx::TaskReqParam
{
public:
    // Shared, so that a queued or running search never outlives its searcher.
    QSharedPointer<IDocSearcher> searcher;
    QString keyword;
    qint32 flags = 0; // bit 0 match case, bit 1 whole words
    // Which search of the panel this slice belongs to; a newer one makes it stop at its next page.
    quint64 generation = 0;
    // The controller cancels and waits for its tasks before it frees the document.
    PDFDocument *document = nullptr;
    QString docName;
    int firstPage = 0;
    // Each page item's rectangle, taken on the GUI thread when the search started; hits are given in them.
    QList<QRectF> itemRects;
};

class DocSearchRspParam : public vyx::TaskRspParam
{
public:
    qint32 searched = 0;
    quint64 generation = 0;
    int nextPage = -1;
    bool cancelled = false;
    // The searcher's own record of the slice's hits.
    QSharedPointer<vyx::TaskRspParam> found;
};

Q_DECLARE_METATYPE(DocSearchRspParam)

// One slice of a document search on the task thread. A search that gives up the engine lock between slices lets
// renders and the GUI thread's engine calls in; the panel queues the next slice when this one reports.
class DocSearchTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit DocSearchTask(const QSharedPointer<vyx::TaskReqParam> &req);
    ~DocSearchTask() override;

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;

public Q_SLOTS:
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

Q_SIGNALS:
    void finishTask(const DocSearchRspParam &rsp);
};
