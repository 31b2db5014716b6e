#pragma once

#include "document/bus/pdfmodebase.h"

#include <QList>
#include <QMap>
#include <QHash>
#include <QRectF>
#include <QTransform>
#include <QWeakPointer>

class MessageCenter;

// The search mode of one document: keeps the hit rectangles of each page and those of the current hit, and
// paints them over the pages while the find panel is in use. Never the document's current mode: it takes no page
// input. Hits of pages that changed under them are dropped, so that none is painted where its text is not; the
// find panel still lists them and offers to search again. GUI thread only.
class SearchModeManager : public PDFModeBase
{
    Q_OBJECT
public:
    SearchModeManager(DocBusinessController *controller, QObject *parent);
    ~SearchModeManager() override;

    void beginMode() override;
    void endMode() override;
    // Pages inserted, removed or moved renumber the pages after them: every hit goes. A page turned by the page
    // commands turns its hits (and the current hit if it is there) with it. A page cropped, or resized otherwise,
    // lies elsewhere in its item: its hits, and the current hit if it is there, go.
    void onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg) override;

    bool isSearchMode() const override { return m_searching; }
    // An empty list or a negative page changes nothing.
    void setPageRects(int pageIndex, QList<QRectF> rects);
    void clearPageRects() { m_pageRects.clear(); }
    void setSelectRects(int pageIndex, const QList<QRectF> &rects);
    QList<QRectF> selectRects() const { return m_selectRects; }
    // Hit rectangles found on a page before it was turned (as the find panel's list keeps them), turned as the page
    // was since the search began.
    QList<QRectF> followTurns(int pageIndex, QList<QRectF> rects) const;
    int selectPage() const { return m_selectPage; }
    QMap<int, QList<QRectF>> pageRects() const { return m_pageRects; }

    void highlightSearchResults(QPainter *painter, int pageIndex) override;
    void highlightSelectSearchKeyword(QPainter *painter, int pageIndex);

Q_SIGNALS:
    // Pages were inserted, removed, moved, turned or cropped: hits found before no longer fit the pages.
    void pagesChanged();

private:
    void followTurn(int pageIndex, int quarterTurns);

    QWeakPointer<MessageCenter> m_bus;
    bool m_searching = false;
    QMap<int, QList<QRectF>> m_pageRects;
    QList<QRectF> m_selectRects;
    int m_selectPage = -1;
    // Per page, the turns since the search began, in page item coordinates.
    QHash<int, QTransform> m_turns;
};

// Puts the maker of the panels' mode managers (the search mode) in front of the one registered now. Call after
// installModeManagers, on the GUI thread; calling it again changes nothing.
void installPanelModeManagers();
