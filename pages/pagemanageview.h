#pragma once

#include "document/bus/notifymessage.h"
#include "document/pagechangetask.h"
#include "document/pageextracttask.h"

#include <QDrag>
#include <QGraphicsView>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QRectF>
#include <QSharedPointer>
#include <QSizeF>

class DocBusinessController;
class PageFloatWidget;
class PageManageItem;
class PageRemindWidget;
class QDrag;
class QMenu;
class QAction;
class QMimeData;
class QTimer;

// The page organiser's grid: one PageManageItem per page in centred rows, zoomable from 1 to 6.5. It keeps the
// selection (in the order of selecting; the first is the anchor of Shift ranges), shows the hover bar over the
// page under the pointer, offers the page and blank menus, and turns drags, menus and ribbon commands into page
// commands on the document's undo stack. The grid follows a change only when its result arrives
// (onPageChangeFinish). GUI thread only.
class PageManageView : public QGraphicsView, public NotifyMessage
{
    Q_OBJECT
public:
    PageManageView(const QSharedPointer<DocBusinessController> &controller, QWidget *parent);
    ~PageManageView() override;

    void itemInit();
    void calculateItemsPos();
    // Reads the sizes of the pages that the background read has not reached yet, for what goes by every page's own
    // size: the grid on screen, selecting by orientation, extracting by orientation.
    void readPageSizes();
    // Within [1.0, 6.5] and different from the current zoom: takes it, lays out and emits sigZoom.
    void setZoomFactor(double zoom);
    double getZoomFactor() const { return m_zoom; }
    QList<PageManageItem *> getSelectedPageItems() const { return m_selected; }
    int getPageCount() const { return int(m_items.size()); }
    PageManageItem *getPageItem(int index) const;
    Q_INVOKABLE QSharedPointer<DocBusinessController> getDocBC() const { return m_controller.toStrongRef(); }
    // The drag a thumbnail started: only a drag registered here can be dropped on the grid. The press it started
    // from was no click.
    void setDrag(QDrag *drag)
    {
        m_drag = drag;
        m_clickedInSelection.clear();
    }

    static QSizeF fitSize(const QSizeF &size, const QSizeF &box);
    static QRectF autoCenter(const QSizeF &size, const QSizeF &box, double scale);

    // Grid state for the tests and the hover bar.
    int columnCount() const { return m_columns; }
    QSizeF cellSize() const { return m_cellSize; }
    int hoverIndex() const { return m_hoverIndex; }
    int insertIndex() const { return m_insertIndex; }
    int referencePage() const { return m_referencePage; }
    QRectF insertIndicator() const { return m_indicator; }
    PageFloatWidget *floatWidget() const { return m_floatWidget; }
    PageRemindWidget *remindWidget();
    QMenu *pageMenu() const { return m_pageMenu; }
    QMenu *blankMenu() const { return m_blankMenu; }
    // What a drag over the grid and its drop do, at a viewport point; false (nothing done) for a drag this grid
    // did not start.
    bool trackDrag(const QPoint &pos, const QMimeData *mime);
    bool dropDrag(const QMimeData *mime);
    // Selects exactly these pages (0-based), in this order.
    void selectPages(const QList<int> &pages);
    // Scrolls the grid to this page (0-based).
    void showPage(int index);
    // The page menu's "Crop": ends any cropping, then starts it over the selected pages.
    void beginCrop();

    void onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg) override;

Q_SIGNALS:
    void sigViewChange(int pageIndex);
    void sigBeginCrop(bool on);
    void sigZoom(double zoom);
    void sigExtract();
    void sigSelectItemFinshed(int selectedCount);

public Q_SLOTS:
    void slotZoominClicked();
    void slotZoomoutClicked();
    void onAlongRotatePage();
    void onAlongRotatePages();
    void onCounterRotatePage();
    void onCounterRotatePages();
    void onPageChangeFinish(const PageChangeRsqParam &rsp);
    void onExtractFinished(const DocExtractRspParam &rsp);
    void onPageSelectFinished(int from, int to);
    void onPageOddSelectFinished();
    void onPageEvenSelectFinished();
    void onPageAllSelectFinished();
    void onPageVSelectFinished();
    void onPageHSelectFinished();
    void onItemDoubleClicked(int pageIndex);
    void onDeletePages(bool fromOption);
    void onDeleteRotatePage();
    void onExtractPages(PageExtractParam param);

public:
    void pageChangeRun();
    void executeRotate(bool clockwise);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    // Ctrl+A selects every page, as the Select Page menu's All Pages does.
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;
    // While a drag of this grid is held, the platform's drag loop keeps wheel events from every widget: they are
    // taken here, at the application, to scroll the grid.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    // Page sizes read after the open replace the stand-ins the items were made with.
    void onPageSizesRead(int first, int last, bool changed);
    // A page whose picture the page view draws again (a comment or the content changed, also by undo).
    void onPageRedrawn(int page);
    // The hover bar's rotate: the hovered page only.
    void rotateHoveredPage(bool clockwise);
    void buildMenus();
    void tryZoom(double candidate);
    PageManageItem *itemAt(const QPoint &viewportPos) const;
    void clearSelection();
    void select(PageManageItem *item);
    void selectWhere(const std::function<bool(int, PageManageItem *)> &test);
    void hideFloat();
    void placeFloat(PageManageItem *item);
    bool isOwnDrag(const QMimeData *mime) const;
    // Scrolls the grid one step towards the edge the drag is held at and tracks the drag again there.
    void autoScrollStep();
    void stopDragScrolling();
    // Asks "delete the selected page(s)?"; true for OK.
    bool confirmDelete();
    void showCannotDeleteAll();
    void pushDelete(QList<int> pages);
    void printSelected();
    void dropFarThumbnailRequests();
    void reloadAllPages();
    void sendGa(const QString &action, const QList<QString> &labels);
    // Tells the user that the engine refused a change of this kind (or part of it).
    void reportRefusal(int type);
    // Result kinds.
    void pagesDeleted(const PageChangeRsqParam &rsp);
    void pagesInserted(const PageChangeRsqParam &rsp);
    void pagesMoved(const PageChangeRsqParam &rsp);
    void pagesMovedBack(const PageChangeRsqParam &rsp);
    void pagesRotated(const PageChangeRsqParam &rsp);
    void renumber(int from, int to);

    // The tab page owns the controller.
    QWeakPointer<DocBusinessController> m_controller;
    QList<PageManageItem *> m_items;
    QList<PageManageItem *> m_selected;
    double m_zoom = 1.0;
    QSizeF m_cellSize = QSizeF(152, 222);
    int m_columns = 1;
    int m_referencePage = -1;
    QRectF m_indicator;
    QPointer<QDrag> m_drag;
    // The selected page a plain press landed on while others were selected too: the press keeps them for a drag,
    // a release on it without a drag leaves it alone selected.
    QPointer<PageManageItem> m_clickedInSelection;
    int m_insertIndex = -1;
    // The last drag position (viewport), and the timer that scrolls while it is held near the top or bottom edge:
    // a drag held still sends no moves.
    QPoint m_dragPos;
    QTimer *m_autoScroll = nullptr;
    bool m_wheelFilter = false;
    int m_hoverIndex = -1;
    PageFloatWidget *m_floatWidget = nullptr;
    // Kept as made; the deletion confirms with a text of its own.
    QSharedPointer<PageRemindWidget> m_remindWidget;
    QMenu *m_pageMenu = nullptr;
    QMenu *m_blankMenu = nullptr;
    QAction *m_zoomInAction = nullptr;
    QAction *m_zoomOutAction = nullptr;
    // Pages redrawn while the grid was out of sight: their pictures are asked for again when it shows.
    QSet<int> m_redrawnWhileHidden;
};
