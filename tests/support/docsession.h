#pragma once

// A document open in a shown page view bound to its controller; header-only, for the tests that link the view.

#include "document/bus/itemvieweventhandle.h"
#include "document/docbusinesscontroller.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QSignalSpy>

namespace testsupport {

// A mouse event at a viewport position of view: a move carries no button, a release holds none.
inline QMouseEvent mouseEvent(const DocumentView &view, QEvent::Type type, QPoint pos,
                              Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint global = view.viewport()->mapToGlobal(pos);
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    return QMouseEvent(type, QPointF(pos), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                       Qt::NoModifier);
}

// Hands a left-button move, press or release at a viewport position to a mode's handler, as if over page.
inline void sendMouse(const DocumentView &view, ItemViewEventHandle *mode, PageItem *page, QEvent::Type type,
                      QPoint pos)
{
    QMouseEvent event = mouseEvent(view, type, pos);
    if (type == QEvent::MouseMove)
        mode->mouseMoveInside(page, &event);
    else if (type == QEvent::MouseButtonPress)
        mode->mousePressInside(page, &event);
    else
        mode->mouseReleaseInside(page, &event);
}

struct DocSession
{
    QSharedPointer<DocBusinessController> controller;
    QSharedPointer<DocumentView> view;

    // Opens path in an 800 x 600 single-page scroll view at scale; false when it does not open.
    bool openDocument(const QString &path, double scale = 1.0)
    {
        controller.reset(new DocBusinessController);
        QSignalSpy finished(controller.data(), &DocBusinessController::openFileFinish);
        controller->onOpenFile(path, QString());
        if (!finished.wait(60000) || !controller->doc())
            return false;
        view = QSharedPointer<DocumentView>::create(controller);
        controller->setDocPage(nullptr, view);
        view->resize(800, 600);
        view->loadDocPage(controller->doc());
        view->show();
        view->setViewType(IDocumentView::SinglePageScroll);
        view->setScale(scale, false);
        QCoreApplication::processEvents();
        return true;
    }

    // Releases the controller's document; once only.
    void close()
    {
        if (controller && !m_closed)
            controller->release();
        m_closed = true;
    }

    ~DocSession() { close(); }

    PageItem *page(int index) const { return view->getPageItem(index); }

    // Viewport position of a point of a page item.
    QPoint at(int page, QPointF itemPoint) const
    {
        return view->mapFromScene(view->getPageItem(page)->mapToScene(itemPoint));
    }

    // Whether the controller's selection tasks all ended.
    bool answered() const
    {
        QDeadlineTimer deadline(30000);
        while (!controller->getSelectTaskList().isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        QCoreApplication::processEvents();
        return controller->getSelectTaskList().isEmpty();
    }

    QMouseEvent mouseEvent(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) const
    {
        return testsupport::mouseEvent(*view, type, pos, button);
    }

    // Sends the event to mode over a page at a point of that page, then waits for the selection tasks.
    bool send(ItemViewEventHandle *mode, QEvent::Type type, int page, QPointF itemPoint) const
    {
        sendMouse(*view, mode, this->page(page), type, at(page, itemPoint));
        return answered();
    }

private:
    bool m_closed = false;
};

} // namespace testsupport
