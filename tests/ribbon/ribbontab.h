#pragma once

// One document as its tab holds it, with the ribbon over its page view; header-only, shared by the ribbon tests.

#include "ribbon/docpageribbontabbar.h"

#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "view/documentview.h"

#include <ribbon/ribboncontrol.h>
#include <ribbon/ribbongroup.h>
#include <ribbon/ribbonpage.h>

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWidget>

namespace ribbontest {

// Controller, page view bound to it, and the ribbon.
struct Fixture
{
    explicit Fixture(const QString &path) : controller(new DocBusinessController), view(new DocumentView(controller))
    {
        controller->setDocPage(nullptr, view);
        host.resize(1200, 800);
        ribbon = new DocPageRibbonTabBar(controller, &host);
        ribbon->setGeometry(0, 0, 1200, 130);
        view->setParent(&host);
        view->setGeometry(0, 130, 1200, 670);
        host.show();
        QSignalSpy finished(controller.data(), &DocBusinessController::openFileFinish);
        controller->onOpenFile(path, QString());
        opened = finished.wait(30000) && finished.first().first().value<DocOpenRspParam>().result == OpenResult::Opened;
        // As the tab does after a successful open: the view takes the pages, then the layout and fit.
        if (opened)
            view->loadDocPage(controller->doc());
        Q_EMIT controller->signalCenter()->sigChangeViewType(IDocumentView::SinglePageScroll);
        Q_EMIT controller->signalCenter()->sigChangeFitViewType(IDocumentView::FitWidth);
    }
    ~Fixture()
    {
        delete ribbon;
        view.clear();
        controller->release();
    }
    QWidget host;
    QSharedPointer<DocBusinessController> controller;
    QSharedPointer<DocumentView> view;
    DocPageRibbonTabBar *ribbon = nullptr;
    bool opened = false;
};

// The control of action on a ribbon tab; null when the tab has none.
inline QToolButton *controlOn(DocPageRibbonTabBar *ribbon, int tab, QAction *action)
{
    for (vyxribbon::RibbonGroup *group : ribbon->page(tab)->groups()) {
        if (vyxribbon::RibbonControl *control = group->controlByAction(action))
            return control;
    }
    return nullptr;
}

// Shows the tab and clicks the control of action on it.
inline void clickOn(DocPageRibbonTabBar *ribbon, int tab, QAction *action)
{
    ribbon->setCurrentPageIndex(tab);
    QToolButton *button = controlOn(ribbon, tab, action);
    QVERIFY2(button, qPrintable(action->text()));
    QTRY_VERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace ribbontest
