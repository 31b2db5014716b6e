#pragma once

#include <pagelayout/idocumentview.h>

#include <QList>

// What the controller asks of its tab's page view: the layout queries of the page-layout library, page reloads
// and focus. The page view implements it; the controller needs none of the view's own type. GUI thread.
class IDocPageView : public IDocumentView
{
    Q_OBJECT

public:
    using IDocumentView::IDocumentView;

    // Swaps the page's parsed content for a fresh load; runs engine calls, so the caller holds the engine lock.
    virtual void reloadPage(int page, bool notify) = 0;
    // A page-set change of the given message type, posted to the document's bus; never under the engine lock.
    virtual void pageModify(const QList<int> &pages, int type, const QList<int> &targets) = 0;
    // Gives the page view the keyboard focus.
    virtual void focusPageView() = 0;
};
