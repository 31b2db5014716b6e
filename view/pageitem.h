#pragma once

#include "document/bus/itemvieweventhandle.h"
#include "document/bus/lifecheck.h"
#include "view/pagecropframe.h"

#include <pagelayout/abstractpageitem.h>
#include <pagelayout/renderparam.h>
#include <pdfengine/pdsdktypes.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QRectF>
#include <QSharedPointer>

#include <memory>

class DocumentView;
class IParagraph;
class PageEditCell;
class PDFModeBase;
class PDFPage;
class QGraphicsLineItem;
class QWidget;
class QGraphicsView;
class QUndoStack;
class SignalCenter;

namespace vyx {
struct AnnotData;
}

// The scene item of one page: a white sheet with the rendered page image, in the page's view coordinates at
// scale 1 (the zoom is the view transform). Painting never renders; it asks the render manager for the image of
// the visible part, and the render's callback repaints the item on the GUI thread once the image is ready.
class PageItem : public AbstractPageItem, public LifeCheck, public ItemViewEventHandle
{
    Q_OBJECT

public:
    PageItem(PDFPage *page, DocumentView *view);
    ~PageItem() override;

    QRectF getItemExposedRect() override;
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool mousePressOutside(QMouseEvent *event) override;
    bool mouseDoubleClickOutside(QMouseEvent *event) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    DocumentView *getDocumentView() const { return m_view; }
    PDFPage *page() const { return m_page; }
    void setPage(PDFPage *page);
    int pageIndex() const;
    void setPageIndex(int index);
    // Takes the document's page at this item's index again (after a move).
    void loadPage();

    void setSize(double width, double height);
    // The page's size changed under the item (its own size read in place of the estimate).
    void notePageSizeChanged();
    double width() const;
    double height() const;
    QSizeF size() const;
    // The size an item of `page` has; empty without a page.
    static QSizeF sizeOf(const PDFPage *page);
    double getViewScale() const;
    QPointF startPos() const { return m_startPos; }
    bool isPressed() const { return m_pressed; }
    bool isMoved() const { return m_moved; }
    void setMoved(bool moved) { m_moved = moved; }

    static QPointF mapItemPointToGlobal(QGraphicsView *view, QGraphicsItem *item, const QPointF &point);
    QPointF childItemPosToViewPos(QGraphicsItem *child, const QPointF &point) const;
    static QPointF rotatePoint(const QPointF &point, int degrees);
    QRectF transformRect(QRectF *rect) const;
    void takeRotation();

    PageImageParam generateRenderParam(const QRectF &area);
    void fullPageUpdate();
    void editAreaUpdate(const QRectF &rect);

    void setRects(const QList<QRectF> &rects) { m_rects = rects; }
    void clearRects() { m_rects.clear(); }
    QList<QRectF> rects() const { return m_rects; }
    void setAnnotRects(const QList<QRectF> &rects) { m_annotRects = rects; }

    // Edit cells (pageitem_edit.cpp): the cells over the page's parsed paragraphs, and the cells over text blocks
    // added in the add-text mode. Made through PageEditCell's maker.
    // Leaves the text and object state of every cell and clears the scene's selection.
    void cancelEditStatus();
    // A cell over the paragraph, placed over its box, in neither list; null without a maker.
    QSharedPointer<PageEditCell> createPageEditItem(IParagraph *paragraph);
    // Appends a cell for every paragraph of the page's paragraph list.
    void createPageEditItems();
    void addPageAddItem(const QSharedPointer<PageEditCell> &cell);
    void moveAddToEditItem();
    void releasePageEditItems();
    void releasePageAddItems();
    void removePageEditItem(PageEditCell *cell);
    void removePageAddItem(PageEditCell *cell);
    void setEditItemActiveStatus(bool active);
    void setAddItemActiveStatus(bool active);
    QList<QSharedPointer<PageEditCell>> editItems() const { return m_editItems; }
    QList<QSharedPointer<PageEditCell>> addItems() const { return m_addItems; }
    // The cells in the object state, respectively the text state: edit cells first, then add cells.
    QList<QSharedPointer<PageEditCell>> getMoveCheckCellList() const;
    QList<QSharedPointer<PageEditCell>> getEditCheckCellList() const;
    // Cells in the text state go to the object state.
    void switchToMoveCheck();

    QSharedPointer<QUndoStack> undoStack() const;
    QSharedPointer<SignalCenter> signalCenter() const;

    // Annotation child items (pageitem_annot.cpp), made through the annotation layer's PageAnnotMaker. Box items
    // (text boxes, stickers), note markers and note windows are kept by engine annotation handle.
    // The item of a selected or newly placed annotation; with readManager the markup of its text selection.
    void createPageAnnotItem(QSharedPointer<vyx::AnnotData> annot, QSharedPointer<PDFModeBase> readManager);
    // The bounding box of a markup record's character rectangles grown by 6 each way; empty for other records.
    QRectF calcAnnotRect(QSharedPointer<vyx::AnnotData> annot) const;
    QHash<void *, QSharedPointer<QGraphicsItem>> *outerFrameHash() { return &m_boxItems; }
    void removeOuterFrame(QSharedPointer<vyx::AnnotData> annot);
    // Opens the annotation's note window, or raises the open one.
    void createPageAnnotNote(QSharedPointer<vyx::AnnotData> annot);
    // Forgets a note window (it is not deleted).
    void removeNote(QWidget *note);
    QHash<void *, QWidget *> annotNoteHash() const;
    // Shows the line from a note window (viewport point) to its annotation, or hides it.
    void annotNoteSubline(bool show, const QPoint &viewPoint, QSharedPointer<vyx::AnnotData> annot);
    QGraphicsLineItem *noteLine() const { return m_noteLine; }
    // The note marker of an annotation with a note, replacing the one kept for its handle; null without a note.
    QSharedPointer<QGraphicsItem> createAnnotBubbleItem(QSharedPointer<vyx::AnnotData> annot);
    void clearAnnotBubbleItem();
    // The number of markers removed, 0 or 1.
    int removeAnnotBubbleItemByHandle(void *handle);
    QMap<void *, QSharedPointer<QGraphicsItem>> annotBubbleItems() const { return m_bubbles; }

    // The page's crop frame, made on first need (a long document's pages are made before any is cropped); null
    // when no maker is registered.
    PageCropFrame *pCropPage();
    // Forgets the frame's rectangle and puts the arrow cursor back.
    void ClearCropPage();
    void SetSelected(bool selected);
    ST_CropCommand GetCropCommand();
    void SetCropCommand(const ST_CropCommand &command);

signals:
    // After the item took a quarter turn; the item's view has laid its pages out again already.
    void rotateChanged();
    // A new image for the item has arrived; the item has asked for its repaint already.
    void toUIUpdate();

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    QVariant itemChange(QGraphicsItem::GraphicsItemChange change, const QVariant &value) override;

private:
    DocumentView *m_view = nullptr;
    PDFPage *m_page = nullptr;
    QPointF m_startPos;
    bool m_pressed = false;
    QList<QRectF> m_rects;
    QList<QRectF> m_annotRects;
    QPointF m_pressPoint;
    QPointF m_dragPoint;
    bool m_moved = false;

    void releaseAnnotItems();
    QList<QSharedPointer<PageEditCell>> m_editItems;
    QList<QSharedPointer<PageEditCell>> m_addItems;
    QHash<void *, QSharedPointer<QGraphicsItem>> m_boxItems;
    QMap<void *, QSharedPointer<QGraphicsItem>> m_bubbles;
    QHash<void *, QPointer<QWidget>> m_notes;
    QGraphicsLineItem *m_noteLine = nullptr;
    std::unique_ptr<PageCropFrame> m_cropPage;
};
