#pragma once

#include "document/bus/notifymessage.h"
#include "view/visibleitem.h"

#include <QGraphicsView>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSharedPointer>
#include <QSize>

class DocBusinessController;
class PDFDocument;
class QAction;
class QMenu;
class ThumbnailItem;

// The graphics view of the thumbnail pane: one ThumbnailItem per page in one or two columns, the current page
// marked, and a frame on its picture around what the page view shows. Pressing or dragging inside the current
// thumbnail moves the frame and scrolls the page view to match. Follows page-set changes through the document's
// message bus. GUI thread only.
class ThumbGraphics : public QGraphicsView, public NotifyMessage
{
    Q_OBJECT
public:
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 3.5;

    explicit ThumbGraphics(QWidget *parent = nullptr);
    ~ThumbGraphics() override;

    void setDocBc(QSharedPointer<DocBusinessController> controller);
    QSharedPointer<DocBusinessController> getDocBc() const { return m_controller.toStrongRef(); }

    // One thumbnail per page of `doc`; replaces any earlier ones.
    void initItem(PDFDocument *doc);
    void caluctateThumbnailPosition();
    QList<ThumbnailItem *> itemList() const { return m_items; }

    // Ignored outside 0.5 to 3.5.
    void setZoomFactor(double zoom);
    double getZoomFactor() const { return m_zoomFactor; }

    // Makes the page current here and in the page view (recording a view-history entry there).
    void setCurrentPage(int page);
    // Makes the page current here only.
    void updateCurrentPage(int page);
    int getCurrentPage() const { return m_currentPage; }

    QAction *getActionZoomIn() const { return m_zoomInAction; }
    QAction *getActionZoomOut() const { return m_zoomOutAction; }
    QMenu *contextMenu() const { return m_menu; }
    QSize thumbnailRegion() const;
    VisibleItem *visibleItem() const { return m_visibleItem; }
    QRectF getVisibleRect() const;
    void setMargin(int margin) { m_margin = margin; }
    int getMargin() const { return m_margin; }

    void onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg) override;

signals:
    void signalZoomFactorChange(double zoom);
    void signalPageRenderRequest(int page, const QSize &size, const QRect &rect, float scale);

public slots:
    void updateVisibleRect();
    void slotPrintPages();
    void slotZoominClicked();
    void slotZoomoutClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Page sizes read after the open replace the stand-ins the items were made with.
    void onPageSizesRead(int first, int last, bool changed);
    // After a page-set change: marks the page the page view is on.
    void followViewPage();
    ThumbnailItem *currentItem() const;
    void moveFrame(const QPointF &scenePoint);
    void zoomStep(double delta, const QString &label);
    // Takes a thumbnail out of the scene and deletes it, keeping the frame if it lay on it.
    void dropItem(ThumbnailItem *item);

    QMenu *m_menu = nullptr;
    QList<ThumbnailItem *> m_items;
    // The tab page owns the controller.
    QWeakPointer<DocBusinessController> m_controller;
    double m_zoomFactor = 1.0;
    int m_cellWidth = 184;
    int m_cellHeight = 210;
    int m_margin = 12;
    int m_currentPage = -1;
    // Owned by the scene once it joins it; the pointer clears if the scene deletes it first.
    QPointer<VisibleItem> m_visibleItem;
    bool m_dragging = false;
    QPoint m_lastPress;
    QAction *m_zoomInAction = nullptr;
    QAction *m_zoomOutAction = nullptr;
};
