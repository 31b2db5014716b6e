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

    void close()
    {
        if (controller)
            controller->release();
        view.reset();
        controller.reset();
    }
};

using bench::median;
using bench::peakRssKb;

// The scale the view asks its images at, for the peer's resolution.
inline double benchRenderScale(const DocumentView &view)
{
    return view.getScale() * std::max(1.0, view.devicePixelRatioF());
}
