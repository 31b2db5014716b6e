#pragma once

// A page view bound to its document controller the way a document tab binds them, over a file opened by the
// controller's own open task, for the view benchmarks.
#include "app/framework.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "view/documentview.h"

#include "benchutil.h"

#include <pagelayout/renderparam.h>
#include <pdfengine/vyxengine.h>

#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <functional>

struct BenchDoc
{
    QSharedPointer<DocBusinessController> controller;
    QSharedPointer<DocumentView> view;
    std::function<void(const RenderResultParam &)> onRendered;

    // Opens the file into a view of the given size; false when the open fails.
    bool open(const QString &path, QSize size)
    {
        controller.reset(new DocBusinessController);
        view = QSharedPointer<DocumentView>::create(controller);
        view->resize(size);
        controller->setDocPage(nullptr, view);
        // After the render manager's own connection, so it has the image when this runs.
        QObject::connect(controller.data(), &DocBusinessController::renderFinished, view.data(),
                         [this](int, const RenderResultParam &r) {
                             if (onRendered)
                                 onRendered(r);
                         });
        QEventLoop loop;
        int result = -1;
        QObject::connect(controller.data(), &DocBusinessController::openFileFinish, &loop,
                         [&](const DocOpenRspParam &rsp) {
                             result = int(rsp.result);
                             loop.quit();
                         });
        controller->onOpenFile(path, QString());
        if (result < 0)
            loop.exec();
        if (result != 0 || !controller->doc())
            return false;
        view->loadDocPage(controller->doc());
        return true;
    }

    // Opens the file into a shown single-page-scroll view; false, said on out, when the open fails or the document
    // has fewer than pages pages.
    bool openShown(const QString &path, QSize size, int pages, QTextStream &out)
    {
        if (!open(path, size) || view->pageCount() < pages) {
            out << "cannot open the document, or it has fewer than " << pages << " pages\n";
            close();
            return false;
        }
        view->show();
        view->setViewType(IDocumentView::SinglePageScroll);
        return true;
    }

    void close()
    {
        if (controller)
            controller->release();
        view.reset();
        controller.reset();
    }
};

namespace bench {

// The view benchmarks' common start: the document (given or generated), the engine and the framework; an empty path,
// said on out, when any of them fails.
inline QString startEngine(const QString &given, const QTemporaryDir &dir, QTextStream &out)
{
    const QString path = benchDocument(given, dir, out);
    if (path.isEmpty())
        return path;
    if (!VYX_Init()) {
        out << "the engine does not start\n";
        return QString();
    }
    Singleton<Framework>::instance();
    return path;
}

} // namespace bench

// Times the first viewport paint after armed is set: the paint is run here, so that its cost counts.
class FirstPaintWatch : public QObject
{
public:
    bool armed = false;
    double doneMs = -1;
    QElapsedTimer *timer = nullptr;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !armed || doneMs >= 0)
            return QObject::eventFilter(watched, event);
        static_cast<QWidget *>(watched)->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        static_cast<QWidget *>(watched)->installEventFilter(this);
        doneMs = timer->nsecsElapsed() / 1e6;
        return true;
    }
};

using bench::median;
using bench::peakRssKb;

// The scale the view asks its images at, for the peer's resolution.
inline double benchRenderScale(const DocumentView &view)
{
    return view.getScale() * std::max(1.0, view.devicePixelRatioF());
}
