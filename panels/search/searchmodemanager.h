#pragma once

#include "document/bus/pdfmodebase.h"

#include <QList>
#include <QMap>
#include <QRectF>

// The search mode of one document: keeps the hit rectangles of each page and those of the current hit, and
// paints them over the pages while the find panel is in use. Never the document's current mode: it takes no page
// input. GUI thread only.
class SearchModeManager : public PDFModeBase
{
    Q_OBJECT
public:
    SearchModeManager(DocBusinessController *controller, QObject *parent);
    ~SearchModeManager() override;

    void beginMode() override;
    void endMode() override;
    void onMessageNotify(vyx::MessageType, const QSharedPointer<vyx::NotifyMsg> &) override {}

    bool isSearchMode() const override { return m_searching; }
    // An empty list or a negative page changes nothing.
    void setPageRects(int pageIndex, QList<QRectF> rects);
    void clearPageRects() { m_pageRects.clear(); }
    void setSelectRects(int pageIndex, const QList<QRectF> &rects);
    QList<QRectF> selectRects() const { return m_selectRects; }
    int selectPage() const { return m_selectPage; }
    QMap<int, QList<QRectF>> pageRects() const { return m_pageRects; }

    void highlightSearchResults(QPainter *painter, int pageIndex) override;
    void highlightSelectSearchKeyword(QPainter *painter, int pageIndex);

private:
    bool m_searching = false;
    QMap<int, QList<QRectF>> m_pageRects;
    QList<QRectF> m_selectRects;
    int m_selectPage = -1;
};

// Puts the maker of the panels' mode managers (the search mode) in front of the one registered now. Call after
// installModeManagers, on the GUI thread; calling it again changes nothing.
void installPanelModeManagers();
