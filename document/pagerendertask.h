#pragma once

#include "app/abstracttask.h"
#include "document/pdfpause.h"

#include <pagelayout/renderparam.h>

#include <QImage>
#include <QSharedPointer>

class DocBusinessController;
class PDFDocument;
class ProgressiveRenderStore;

// A page render asked for by the render manager.
class PageRenderReqParam : public vyx::TaskReqParam
{
public:
    RenderTaskParam taskParam;
    PDFDocument *doc = nullptr;
    DocBusinessController *controller = nullptr;
    // Where paused progressive renders of the document are kept; without one every render is done in one pass.
    ProgressiveRenderStore *store = nullptr;
    // The clock of the slice budget; the system tick counter when empty.
    PDFPause::TickSource ticks;
};

class PageRenderRspParam : public vyx::TaskRspParam
{
public:
    RenderResultParam result;
};

// Renders one request on the task thread. Page images and edit areas are rendered in slices: a slice that runs
// out of time leaves its render in the store, and the next equal request for the same rectangle continues it.
// An unfinished slice answers a copy of only the rows it finished (the next slice draws into the same pixels); the
// finished render answers the engine's bitmap itself, which nothing writes afterwards.
class PageRenderTask : public AbstractTask
{
    Q_OBJECT
public:
    // Budgets in ticks of 1/60 s.
    static constexpr quint64 kSliceBudget = 80;
    static constexpr quint64 kOnePassBudget = 2000;

    explicit PageRenderTask(const QSharedPointer<vyx::TaskReqParam> &req);
    ~PageRenderTask() override;

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

    // incomplete: done, but the page was given up and the image shows the part drawn by then.
    QSharedPointer<QImage> renderPageTerminable(QSharedPointer<PageRenderReqParam> &req, bool *finished,
                                                bool *incomplete);
    QSharedPointer<QImage> renderPageForOnce(QSharedPointer<PageRenderReqParam> &req, bool *finished, bool *incomplete);

    static bool isProgressive(int taskType) { return taskType == RenderTaskPage || taskType == RenderTaskEditArea; }

Q_SIGNALS:
    void finishTask(int taskId, const RenderResultParam &result);
};
