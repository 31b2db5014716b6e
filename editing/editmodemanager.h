#pragma once

#include "document/bus/pdfmodebase.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QWeakPointer>

class MessageCenter;
class PageEditCell;
class PageItem;
class QGraphicsItem;

// The mode manager of the edit mode: which pages have editable cells, when a page's paragraphs are parsed (lazily,
// on the task thread, one request per page), which cells show in the two operate types (0 edit text, 1 add
// text), and which pages' page text is rebuilt when the mode ends. GUI thread only.
class EditModeManager : public PDFModeBase
{
    Q_OBJECT
public:
    EditModeManager(DocBusinessController *controller, QObject *parent);
    ~EditModeManager() override;

    void setOperateType(int type) override;
    // Page input (editmodemanager_input.cpp).
    void keyPressInside(QKeyEvent *event) override;
    bool mouseMoveOutside(QMouseEvent *event) override;
    bool mouseReleaseOutside(QMouseEvent *event) override;
    bool mousePressChildInside(QGraphicsItem *cell, bool handleHeld, PageItem *page, QMouseEvent *event) override;
    bool mouseMoveChildInside(QGraphicsItem *cell, bool handleHeld, PageItem *page, QMouseEvent *event) override;
    bool mouseReleaseChildInside(QGraphicsItem *cell, bool handleHeld, PageItem *page, QMouseEvent *event) override;
    bool mouseDoubleClickChildInside(QGraphicsItem *cell, bool handleHeld, PageItem *page,
                                     QMouseEvent *event) override;
    bool mousePressInside(PageItem *page, QMouseEvent *event) override;
    bool mouseMoveInside(PageItem *page, QMouseEvent *event) override;
    bool mouseReleaseInside(PageItem *page, QMouseEvent *event) override;
    bool mouseDoubleClickInside(PageItem *page, QMouseEvent *event) override;
    bool mousePressMoveInside(PageItem *page, const QPointF &start, const QPointF &current) override;

    // A new text block at a view point of the page, in insert mode, kept as an add cell; null when the engine
    // gives no paragraph.
    QSharedPointer<PageEditCell> createEditItem(PageItem *page, const QPoint &viewPos);
    // Puts the cells the rectangle (page-item points, from and to) reaches into the object state.
    void areaSelectItems(PageItem *page, const QPointF &from, const QPointF &to);
    // Extends the pressed cell's text selection toward the pointer outside the cell.
    void selectItemByPressMouseMove(QMouseEvent *event);
    // Lets the panel's object signals reach the page (counting its selected cells).
    void connectPageItemSignals(PageItem *page, bool connect);
    bool isChildPressed() const { return m_childPressed; }
    void beginMode() override;
    void endMode() override;
    void onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg) override;

    // Leaves the operate type: hides its cells, or with reanalyse shows the visible pages' cells again.
    void switchOperateType(int type, bool reanalyse);
    // The controller's answer to parseParagraph; an answer whose number is not the page's current one is stale.
    void parseParagraphFinish(int pageIndex, int generation) override;
    bool addReParsePages(const QList<int> &pages) override;

    bool inMode() const { return m_inMode; }
    QList<int> parsingPages() const { return m_parsingPages; }
    QList<int> parsedPages() const { return m_parsedPages; }
    QList<int> addTextPages() const { return m_addTextPages; }
    QList<int> pendingReParsePages() const { return m_pendingReParsePages; }

public Q_SLOTS:
    void analyseVisibleItem();
    void onCurrentPageChanged(int pageIndex);
    void onSelectItems(PageItem *page);
    void onDeleteItems(PageItem *page);
    void onMoveItems(PageItem *page, float dx, float dy);

Q_SIGNALS:
    // Asks the controller to parse a page; generation numbers this request for the page.
    void parseParagraph(int pageIndex, int generation);

protected:
    // Shows a parsed page's cells, or asks for the page to be parsed.
    void parsePageParagraph(int pageIndex);
    // Forgets every cell, list and request (page indexes moved), then parses the visible pages again.
    void resetAllPages();
    // Shows the cells of the pages when the mode is in edit text and the page is upright, else hides them.
    void activatePages(const QList<int> &pages);
    // A press or double click on a cell: keeps the pressed cell, leaves the active page's selection unless the
    // press stays on that page with Ctrl or a held handle, and hooks up the pressed page. Returns whether Ctrl is held.
    bool pressOnChild(QGraphicsItem *cell, bool handleHeld, PageItem *page, QMouseEvent *event);

    bool m_inMode = false;
    QList<int> m_parsingPages;
    QList<int> m_parsedPages;
    QList<int> m_addTextPages;
    bool m_childPressed = false;
    QGraphicsItem *m_pressedChild = nullptr;
    QPointF m_pressScenePos;
    QList<int> m_pendingReParsePages;
    // The number of each page's outstanding request; a page dropped since has none.
    QHash<int, int> m_requestGeneration;
    int m_lastGeneration = 0;
    QWeakPointer<MessageCenter> m_bus;
    QHash<PageItem *, QList<QMetaObject::Connection>> m_pageConnections;
};

// Puts the maker of the edit mode (and of the page items' edit cells) in front of the one registered now. Call
// after installModeManagers, on the GUI thread; calling it again changes nothing.
void installEditModeManagers();
