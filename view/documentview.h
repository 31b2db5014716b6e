#pragma once

#include "document/bus/itemvieweventhandle.h"
#include "document/bus/notifymessage.h"
#include "app/viewsnapshot.h"
#include "document/idocpageview.h"

#include <pdfengine/pdsdktypes.h>

#include <functional>

#include <QMap>
#include <QPointer>
#include <QSharedPointer>
#include <QTimer>
#include <QVector>
#include <QVariant>

class DocBusinessController;
class DocumentLayout;
class MessageCenter;
class PageItem;
class PDFDocument;
class PDFPage;
class PDFModeBase;
class QUndoStack;
class RenderManager;
class SelectItem;
class SignalCenter;
class SpringBar;

// The scrolling page view of one open document: one PageItem per page in a scene laid out by DocumentLayout.
// It routes page input to the document's current mode manager, keeps a view history of its own, and keeps its
// items in step with page-set changes from the document's message bus. GUI thread only.
class DocumentView : public IDocPageView, public NotifyMessage, public ItemViewEventHandle
{
    Q_OBJECT

public:
    // A page the engine cannot read takes no tool of the annotating, editing or cropping modes; with tell, a tip
    // says why.
    bool refusesChangeOf(PageItem *page, bool tell) const;
    DocumentView(const QSharedPointer<DocBusinessController> &controller, QWidget *parent = nullptr);
    ~DocumentView() override;

    QSharedPointer<DocBusinessController> getDocBC() const { return m_controller.toStrongRef(); }
    // The document's render manager, from the controller.
    virtual QSharedPointer<RenderManager> docRender() const;
    DocumentLayout *layout() const { return m_layout.data(); }

    // One page item per page of the document; the layout places them when a view or fit type is set. An item is
    // made when first asked for (the pages on screen, at the first paint); the rest follow page 1's first paint,
    // so that a long document's thousands of items do not stand before it.
    void loadDocPage(PDFDocument *doc);
    // Makes the items not made yet.
    void makeAllPageItems();
    int madePageItemCount() const { return int(m_pageItems.size()) - m_unmadeItems; }
    // Called by a page item that has drawn a rendered image; the first one after loadDocPage is announced.
    void notePageImagePainted();
    bool hasPaintedPageImage() const { return m_imagePainted; }
    // Asks for the images of the pages on screen before anything paints them, so that their renders run while the
    // window paints the rest of itself; the paints that follow find the requests and take their images.
    void requestShownPageImages();
    // Makes the sizes of the pages on screen known before they are rendered (the others keep page 1's size until
    // the controller's read reaches them), laying out again, anchored at the page on screen, when one differed.
    void ensureShownPageSizes();

    // IDocumentView
    int pageCount() const override;
    QPair<int, int> visiblePageRange() const override;
    int currentPage() const override;
    void setItemsVisible(bool visible) override;
    AbstractPageItem *getAbstractPageItem(int index) const override;
    AbstractPageItem *madePageItem(int index) const override;
    double getScale() const override;
    QRectF getVisibleSceneArea() const override;
    QList<AbstractPageItem *> pageItemList() const override;
    void beforeTransformChange() override;
    void afterTransformChange() override;
    QSizeF getPageSize(int index) const override;

    PageItem *getPageItem(int index) const;
    // With `noSnapshot` false a history entry is recorded at once.
    void setCurrentPage(int page, bool noSnapshot);
    int cursorPageIndex() const;
    int getActivePageIndex() const { return m_activePageIndex; }
    void updateVisibleItem();
    void setShowViewRect(const QRectF &rect);
    bool inTransformChange() const { return m_transformChanging; }

    void previewPage();
    void nextPage();
    bool isTopPage() const;
    bool isBottomPage() const;
    bool isPageInLimitPos(bool forward) const;
    bool isAreaCoverPageItem(Qt::Orientation orientation) const;

    PDSDK_Dest getBookmarkDest() const;
    void jumpToBookmarkDest(const PDSDK_Dest &dest);

    // Zoom and view modes.
    IDocumentView::ViewType viewType() const;
    IDocumentView::FitViewType fitViewType() const;
    void setViewType(IDocumentView::ViewType type);
    void setFitViewType(IDocumentView::FitViewType type);
    // `anchorAtCursor` keeps the point under the pointer in place (wheel and zoom keys).
    void setScale(double scale, bool anchorAtCursor);
    void zoomIn();
    void zoomOut();
    // The scale one step up or down the zoom list from `scale` (the current scale when negative).
    double getZoomValue(bool up, double scale = -1.0) const;
    static double zoomStep(double scale, bool up);
    int wheelAccumulator() const { return m_wheelDelta; }

    // View history.
    ViewSnapshot snapshot() const;
    // The place a history entry keeps: in full screen, with the page view's layout and zoom.
    ViewSnapshot historySnapshot() const;
    void restoreSnapshot(const ViewSnapshot &s);
    void blockSnapshot();
    bool isSnapshotBlocked() const { return m_snapshotBlocked; }
    QUndoStack *historyStack() const { return m_history.data(); }
    QTimer *snapshotTimer() { return &m_snapshotTimer; }
    QTimer *unblockTimer() { return &m_unblockTimer; }
    ViewSnapshot lastSnapshot() const { return m_lastSnapshot; }
    void preViewSnapshot();
    void nextViewSnapshot();

    // Page-set changes.
    void pageModify(const QList<int> &pages, int type, const QList<int> &targets) override;
    void updateRenderView(int page, const QRectF &rect);
    void reloadPage(int page, bool notify) override;
    void focusPageView() override;
    void movePageItems(const QList<int> &pages, int insertAt, int anchor);
    void movePageItemsUndo(const QList<QPair<int, int>> &moves, int first, int last);
    void clearRenderCache(int page);
    void calcLayout();
    void resetPageIndexes(int from, int to);
    QRectF getPageItemVisibleRect(int page, const QRectF &iconRect) const;
    void insertPageItems(const QList<int> &pages, bool fresh);
    void removePageItems(const QList<int> &pages);
    void onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg) override;

    // Page-event routing to the current mode manager.
    bool mousePressChildInside(QGraphicsItem *item, bool onHandle, PageItem *page, QMouseEvent *event) override;
    bool mouseMoveChildInside(QGraphicsItem *item, bool onHandle, PageItem *page, QMouseEvent *event) override;
    bool mouseReleaseChildInside(QGraphicsItem *item, bool onHandle, PageItem *page, QMouseEvent *event) override;
    bool mouseDoubleClickChildInside(QGraphicsItem *item, bool onHandle, PageItem *page, QMouseEvent *event) override;
    bool mousePressMoveInside(PageItem *page, const QPointF &pressPos, const QPointF &currentPos) override;

    // The key table, also used by the document tab for keys it did not take.
    void doPressEvent(QKeyEvent *event);
    void setFullScreen(bool on);
    bool isFullScreen() const { return m_fullScreen; }
    ViewSnapshot preFullScreenState() const { return m_preFullScreen; }

    SelectItem *selectItem();

    // Cropping: the unit of the crop size labels ("cm", "mm", "Inches", "Point"), and the page items cropped
    // together, shared by their crop frames, the crop buttons and the margins dialog.
    QString cropUnit = QStringLiteral("cm");
    QList<AbstractPageItem *> &cropPageItemList() { return m_cropPageItems; }
    // Appends the page items of the indices (those the view has).
    void cropPageItemInsert(const QList<int> &pages);
    // The file must exist and carry a "pdf" suffix in any letter case.
    static bool isDroppablePdf(const QUrl &url);
    // Whether a key was handled by some view's key table in the last 20 ms.
    static bool isKeyThrottled();

    // The selection float bar's maker, registered by the annotation layer: makes the bar of a view when existing
    // is null, and readies it (colours) for showing; it answers the bar, or null where none can be made.
    using SelectBarMaker = std::function<QWidget *(DocumentView *view, QWidget *existing)>;
    static void setSelectBarMaker(SelectBarMaker maker);
    // The quick-convert strip of every view, made by the layer that owns it; none while no maker is set.
    using ConvertToolMaker =
        std::function<QWidget *(DocumentView *view, const QSharedPointer<DocBusinessController> &controller)>;
    static void setConvertToolMaker(ConvertToolMaker maker);
    QWidget *convertTool() const { return m_convertTool; }
    // Made when first asked for: most documents never show it.
    SpringBar *springBar();
    // Keeps the strip 16 pixels from the view's top-right corner as its size changes.
    void slotConvertToolMove();
    // After an open: the notice for a restricted or a scanned document.
    void onCheckSpringbar();
    // Shows the selection float bar just right of and below the pointer, inside the window.
    void onShowSelectedBar();
    QWidget *selectFloatBar() const { return m_selectBar; }

signals:
    // The first rendered page image of the loaded document is on screen: work that would delay it (covers,
    // thumbnails) can start.
    void firstPageImagePainted();
    void triggerRenderView(int page, const QRectF &rect);
    void sigUpdateCropBtnPos();
    void sigClearCrop();
    // A PDF file dropped on the view, to be opened in a tab of its own.
    void openFileInTab(const QString &path, const QVariant &value);

public slots:
    void onRecordSnapshot();
    void onViewSliderChange();
    void onTriggerSnapshot();
    void onTriggerRenderView(int page, const QRectF &rect);
    void onRotateChanged();
    void onMovePos(int page, const QRectF &iconRect, const QRectF &viewRect);
    void onPageChanged(int page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Lays the pages out for the view's size, at most once in 20 ms; a resize within the wait is laid out after it.
    void layOutForSize();
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

    // The controller's current mode manager and PDFMode; fetched anew for every event.
    virtual QSharedPointer<PDFModeBase> currentMode() const;
    virtual int currentPDFMode() const;

private:
    // The zoom keys: a scale of the user's own from then on, not announced to the fit buttons.
    void zoomByKey(bool up);
    enum class Hit { None, Page, Item };
    Hit hitTest(QMouseEvent *event, QGraphicsItem **item, PageItem **page) const;
    PageItem *activePage() const;
    void leaveActivePage(PageItem *page, const QSharedPointer<PDFModeBase> &mode, QMouseEvent *event,
                         bool (ItemViewEventHandle::*outside)(QMouseEvent *));
    bool handCursorMode() const;
    QSharedPointer<SignalCenter> signalCenter() const;
    QSharedPointer<MessageCenter> messageCenter() const;
    void connectSignals();
    // Runs the Ctrl+key of an application-menu command in the reading and annotating modes.
    void relayMenuKey(Qt::Key key);
    void makeNoticeWidgets();
    void placeNoticeWidgets();
    void renumberFrom(int from);
    AbstractPageItem *makePageItem(int index) const;
    void makeShownPageItems();
    void turnTo(int page);
    // The pages as they are before a page-set change, for followPages afterwards.
    struct PageSetState
    {
        QList<AbstractPageItem *> items;
        QVector<QRectF> rects;
        int current = 0;
        QRectF visible;
    };
    PageSetState pageSetState();
    // After a page-set change the current page and the view history stay on their pages, a removed page going
    // where a removed current page goes.
    void followPages(const PageSetState &before);
    static void clampedSetValue(class QScrollBar *bar, int value);
    // Page sizes became known: the items take their new geometry and the pages are laid out again, the page at the
    // view's top left staying where it is.
    void onPageSizesRead(int first, int last, bool changed);

    // The tab page owns the controller.
    QWeakPointer<DocBusinessController> m_controller;
    // Null where an item is not made yet (see loadDocPage).
    mutable QList<AbstractPageItem *> m_pageItems;
    mutable int m_unmadeItems = 0;
    // The document's pages as loadDocPage found them, for the items made later: a page change that comes first
    // has the document's list changed before the view's.
    QList<PDFPage *> m_itemPages;
    QList<QMap<int, AbstractPageItem *>> m_removedItems;
    QSharedPointer<DocumentLayout> m_layout;
    QSharedPointer<QUndoStack> m_history;
    QTimer m_snapshotTimer;
    ViewSnapshot m_lastSnapshot;
    bool m_snapshotBlocked = false;
    QTimer m_unblockTimer;
    bool m_transformChanging = false;
    bool m_viewTypeRelay = false;
    int m_wheelDelta = 0;
    int m_activePageIndex = -1;
    SelectItem *m_selectItem = nullptr;
    bool m_pressed = false;
    // The last press fell on a page that takes no change: its moves and release go to no mode either.
    bool m_refusedPress = false;
    QPointF m_pressScenePos;
    bool m_fullScreen = false;
    bool m_resizeHeld = false; // a resize waits for the layout's next turn
    ViewSnapshot m_preFullScreen;
    bool m_imagePainted = false;
    bool m_ensuringSizes = false;
    QList<AbstractPageItem *> m_cropPageItems;
    QPointer<QWidget> m_selectBar;
    QPointer<QWidget> m_convertTool;
    SpringBar *m_springBar = nullptr;
};
