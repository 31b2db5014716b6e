#pragma once

#include "app/abstracttask.h"
#include "app/taskparam.h"

#include <QList>
#include <QMetaType>

#include <utility>

class DocBusinessController;
class PDFDocument;

// One saved page to put back: where, and the engine page content kept by VYX_ClonePageHandler.
struct PageInsertItem
{
    int index = 0;
    void *pageHandler = nullptr;
};

// A change of the page set as the page organiser asks for it. type: 0 delete, 1 re-insert saved pages, 2 move,
// 3 move back, 4 rotate anticlockwise, 5 rotate clockwise.
struct PageChangeParam
{
    int type = 0;
    // Comes back in the answer, so that the sender knows its own; 0 for a sender that does not ask.
    quint64 requestId = 0;
    int targetIndex = 0;
    QList<int> pages;
    int secondIndex = 0;
    QList<PageInsertItem> insertList;
};

class PageChangeReqParam : public vyx::TaskReqParam
{
public:
    int type = 0;
    quint64 requestId = 0;
    int targetIndex = 0;
    int secondIndex = 0;
    QList<int> pages;
    DocBusinessController *controller = nullptr;
    QList<PageInsertItem> insertList;
    PDFDocument *doc = nullptr;
};

// minIndex and maxIndex span the pages a move touched (types 2 and 3). pages: the deleted indices highest first
// (0), the indices that received saved content (1), the request's pages (2), the pages turned (4, 5), empty (3).
// movedBack: for a move back, (index before, index after) of each page. targetIndex and dropPage: the move's own
// request (types 2 and 3), so that a receiver follows this move and not whatever it last asked for. result is false
// when the engine refused the change; the page list then stays in step with what the engine did.
class PageChangeRsqParam : public vyx::TaskRspParam
{
public:
    int type = 0;
    int minIndex = 0;
    int maxIndex = 0;
    int targetIndex = 0;
    int dropPage = 0;
    QList<int> pages;
    QList<std::pair<int, int>> movedBack;
    bool result = true;
    quint64 requestId = 0;

    // A refusal that left the document as it was: a refused move changes no order, the other kinds list what
    // they did change.
    bool changedNothing() const { return !result && (type == 2 || type == 3 || pages.isEmpty()); }
};

// Changes the engine document's pages through its page editor and keeps the program's page list in step where
// pages are removed, added or resized. Moves change only the engine: the receiver reorders the page list.
class DocPageChangeTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit DocPageChangeTask(const QSharedPointer<vyx::TaskReqParam> &req);

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

Q_SIGNALS:
    void finishTask(const PageChangeRsqParam &rsp);
};

Q_DECLARE_METATYPE(PageChangeRsqParam)
