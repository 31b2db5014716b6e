#pragma once

#include "app/undocommand.h"

#include <pdfengine/pageimages.h>

#include <QGraphicsObject>
#include <QPointer>
#include <QPolygonF>
#include <QTransform>

class DocumentView;
class PageItem;

// The frame over one image of a page's content in the edit mode, a child of the page item: a click selects it, a
// drag moves it, the rotate handle turns it, Delete and its menu remove, turn or flip it. Each change is one undo
// step that writes the image's new matrix into the page content. The items of a page are made again from the
// engine after every change (an image's index is its place in the content). GUI thread only.
class EditImageItem : public QGraphicsObject
{
    Q_OBJECT
public:
    EditImageItem(PageItem *page, const VYX_PageImage &image);

    enum { KeepSelection = -1, NoSelection = -2 };
    // Keeps one item per image of the page's own content while active and the page is upright; else removes them.
    // selectIndex selects that image's item alone, or keeps each item's state, or selects none.
    static void showOnPage(PageItem *page, bool active, int selectIndex = KeepSelection);
    static QList<EditImageItem *> itemsOf(PageItem *page);

    const VYX_PageImage &image() const { return m_image; }
    bool isImageSelected() const { return m_selected; }
    void setImageSelected(bool selected);
    // The image's outline and its rotate handle, in page-item coordinates.
    QPolygonF frame() const { return m_frame; }
    QRectF rotateHandleRect() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;

    // Pushes the command that draws the image with matrix (page space).
    void pushMatrix(const QTransform &matrix);
    void pushDelete();
    // A quarter turn (positive clockwise on screen) or a flip about the image's centre.
    void pushTurn(double degrees);
    void pushFlip(bool horizontal);

protected:
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

private:
    void setImage(const VYX_PageImage &image);
    // The drag's preview with the pointer at now (page-item coordinates): moved, or turned about the centre (by
    // steps of 15 degrees with Shift).
    void updatePreview(const QPointF &now, Qt::KeyboardModifiers modifiers);
    double screenUnit() const;
    // Page space to page-item coordinates.
    QTransform pageToItem() const;
    // The page-space matrix of the image as the item shows it after the preview transform.
    QTransform previewMatrix() const;

    PageItem *m_page = nullptr;
    VYX_PageImage m_image;
    QPolygonF m_frame;
    bool m_selected = false;
    bool m_pressed = false;
    bool m_rotating = false;
    QPointF m_pressPos;
    QTransform m_preview;
};

// Draws image index of a page with another matrix; undo draws it with the one before.
class EditImageMatrixCommand : public UndoCommand
{
    Q_OBJECT
public:
    EditImageMatrixCommand(DocumentView *view, int pageIndex, int imageIndex, const QTransform &before,
                           const QTransform &after, QUndoCommand *parent = nullptr);
    void onRedo() override;
    void onUndo() override;

private:
    void apply(const QTransform &matrix);
    QPointer<DocumentView> m_view;
    int m_pageIndex;
    int m_imageIndex;
    QTransform m_before;
    QTransform m_after;
};

// Takes image index out of a page's content; undo puts it back.
class EditImageDeleteCommand : public UndoCommand
{
    Q_OBJECT
public:
    EditImageDeleteCommand(DocumentView *view, int pageIndex, int imageIndex, QUndoCommand *parent = nullptr);
    void onRedo() override;
    void onUndo() override;

private:
    QPointer<DocumentView> m_view;
    int m_pageIndex;
    int m_imageIndex;
    VYX_RemovedPageImage m_removed;
    bool m_done = false;
};
