#pragma once

// A page view over a file, with its render requests served by page render tasks on the task thread, for the view
// benchmarks.
#include "app/framework.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "document/docbusinesscontroller.h"
#include "document/pagerendertask.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "document/progressiverendercontext.h"
#include "view/documentview.h"

#include <pagelayout/rendermanager.h>
#include <pagelayout/renderutil.h>
#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>
#include <pdfengine/vyxengine.h>

#include <QFile>
#include <QMutexLocker>
#include <QProcess>

class BenchView : public DocumentView
{
public:
    BenchView(const QSharedPointer<DocBusinessController> &controller, TaskManager *tasks)
        : DocumentView(controller), m_tasks(tasks)
    {
        m_render = QSharedPointer<RenderManager>::create(this);
        QObject::connect(m_render.data(), &RenderManager::addRenderTask, this, [this](const RenderTaskParam &p) {
            auto req = QSharedPointer<PageRenderReqParam>::create();
            req->taskParam = p;
            req->doc = m_doc;
            req->store = &m_store;
            auto task = QSharedPointer<PageRenderTask>::create(req);
            QObject::connect(task.data(), &PageRenderTask::finishTask, this,
                             [this](int id, const RenderResultParam &r) {
                                 ++rendered;
                                 m_render->onRenderFinished(id, r);
                                 if (onRendered)
                                     onRendered(r);
                             });
            m_render->onAddTaskId(m_tasks->addTask(task), p);
        });
        QObject::connect(m_render.data(), &RenderManager::cancelTask, this, [this](int id, const RenderTaskParam &) {
            bool running = false;
            m_tasks->cancelTask(id, &running);
        });
    }
    ~BenchView() override
    {
        m_render->quit();
        QMutexLocker lock(&Singleton<Framework>::instance()->engineMutex);
        m_store.clearAll();
    }
    QSharedPointer<RenderManager> docRender() const override { return m_render; }
    void setDocument(PDFDocument *doc) { m_doc = doc; }

    int rendered = 0;
    std::function<void(const RenderResultParam &)> onRendered;

private:
    TaskManager *m_tasks;
    PDFDocument *m_doc = nullptr;
    QSharedPointer<RenderManager> m_render;
    ProgressiveRenderStore m_store;
};

// Opens a file the way the open task does: the engine document and one page wrapper per page.
inline PDFDocument *benchOpen(const QString &path)
{
    QMutexLocker lock(&Singleton<Framework>::instance()->engineMutex);
    auto *doc = new PDFDocument;
    if (doc->open(path, QString()) != 0) {
        delete doc;
        return nullptr;
    }
    const double scale = RenderUtil::winDpiScale();
    for (int i = 0; i < doc->pageCount(); ++i) {
        IPage *engine = doc->handle()->pageAt(i);
        auto *page = new PDFPage(engine);
        page->setPageIndex(i);
        if (engine)
            page->setSize(engine->width() * scale, engine->height() * scale);
        doc->addPage(page);
    }
    return doc;
}

inline qint64 peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Milliseconds mutool takes to render the pages (1-based range text such as "1" or "1-N") at the resolution.
inline double mutoolMs(const QString &path, const QString &pages, double dpi)
{
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-o"),
                                                 QStringLiteral("/dev/null"), QStringLiteral("-F"),
                                                 QStringLiteral("png"), QStringLiteral("-r"),
                                                 QString::number(dpi), path, pages});
    return timer.nsecsElapsed() / 1e6;
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}
