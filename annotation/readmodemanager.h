#pragma once

#include "annotrecord/annotdata.h"
#include "document/docselecttask.h"
#include "document/bus/pdfmodebase.h"

#include <QHash>
#include <QList>
#include <QCursor>
#include <QPoint>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QSharedPointer>

#include <functional>

class AnnotItemHoverWidget;
class DocumentView;
class QGraphicsObject;
class IPage;
class PageItem;

// The reading mode of one document: text selection by drag, double click (word) and triple click (line), copy to
// the clipboard, and the annotation under the pointer. Text geometry is never computed here: every move, press and
// click becomes a selection request that the controller runs on the task thread, and the answers are applied as
// they arrive. The selection (pages and character rectangles per page) is what the page items paint. GUI thread
// only; made by the controller (installModeManagers) and kept for the document's life.
class ReadModeManager : public PDFModeBase
{
    Q_OBJECT

public:
    ReadModeManager(DocBusinessController *controller, QObject *parent);
    ~ReadModeManager() override;

    void setOperateType(int type) override;
    void beginMode() override;
    void endMode() override;
    void keyPressInside(QKeyEvent *event) override;
    bool mousePressInside(PageItem *page, QMouseEvent *event) override;
    bool mouseMoveInside(PageItem *page, QMouseEvent *event) override;
    bool mouseReleaseInside(PageItem *page, QMouseEvent *event) override;
    bool mouseDoubleClickInside(PageItem *page, QMouseEvent *event) override;
    bool mouseMoveOutside(QMouseEvent *event) override;
    bool contextMenuInside(PageItem *page, QContextMenuEvent *event) override;
    bool mouseReleaseOutside(QMouseEvent *event) override;
    // A press on a markup's item is a press on its page: the item lies over the markup just made or picked, and
    // the press picks the markup and starts a selection as it would without the item.
    bool mousePressChildInside(QGraphicsItem *item, bool onHandle, PageItem *page, QMouseEvent *event) override;
    // A move over a markup's item goes on with the selection or hover as over its page; over another annotation's
    // item only a selection being dragged goes on.
    bool mouseMoveChildInside(QGraphicsItem *item, bool onHandle, PageItem *page, QMouseEvent *event) override;
    bool mouseReleaseChildInside(QGraphicsItem *item, bool onHandle, PageItem *page, QMouseEvent *event) override;
    // A double click on an annotation's item opens its note window.
    bool mouseDoubleClickChildInside(QGraphicsItem *item, bool onHandle, PageItem *page, QMouseEvent *event) override;
    bool mouseReleaseOutsideNoneItem(QMouseEvent *event) override;
    bool mouseMoveOutsideNoneItem(QMouseEvent *event) override;
    // Pages inserted, removed, moved, changed, turned or cropped: the selection and every engine page kept from the
    // last requests describe pages that may be gone or lie elsewhere, so all of it is dropped.
    void onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg) override;

    // With the copy permission, puts the text of every selected page, in page order, on the clipboard. Nothing
    // selected, or the permission refused: the clipboard stays as it was.
    void copyAllText();
    // The text under the rectangles (page-item coordinates) of one page of the current selection, each
    // rectangle's text joined without separator; empty when the page is not part of the last request or has
    // changed since. Takes the engine lock.
    QString copyText(int page, const QList<QRectF> &rects);
    QList<int> selectedPages() const { return m_selectedPages; }
    void clearSelectedPages() { m_selectedPages.clear(); }
    // Empties the selected character rectangles, and repaints the pages that showed them.
    void clearCharRects() { clearSelection(); }
    QHash<int, QList<QRectF>> charRectHash() const override { return m_charRects; }
    int iEndPageIndex() const { return m_endPage; }
    // The record of the annotation under the pointer, null when none. Takes the engine lock.
    QSharedPointer<vyx::AnnotData> getCurrentAnnot();
    // Forgets the annotation under the pointer (it was removed), and its hover tip.
    void deleteHoverItem();
    // The tip over the annotation under the pointer; null when none is shown.
    AnnotItemHoverWidget *hoverWidget() const;
    // Takes the tip and the markup preview off the view: the pointer left the annotation for a place that gives no
    // hover answer (off the pages, out of the view, a menu or dialog over it), or the view or the mode changed.
    void hideHoverShows();
    // The read mode's markup preview item of a page; null when none.
    QGraphicsObject *previewItem(int page) const { return m_previewItems.value(page); }
    // Makes the item of the annotation under the pointer on its page, which selects it; outside the read mode only
    // when it is of kind type. flag true makes nothing. Whether an item was asked for.
    bool createCurrentAnnot(bool flag, int type);

    // The shared steps of the handlers.
    void pressMoveAction(QMouseEvent *event);
    // While a drag selects: the selection up to the event's point, made at once rather than by a task, so that what
    // the release takes does not wait for answers still on their way (the last ones describe earlier moves).
    void selectUpTo(QMouseEvent *event);
    void doubleClickEvent(QMouseEvent *event);
    void tripleClickEvent(PageItem *page, QMouseEvent *event);
    void releaseHandle(QMouseEvent *event);
    void clearSelectedStatus();

    // The clock of the click counting, in milliseconds; the wall clock unless a test sets another.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    bool isActive() const { return m_active; }
    bool isPressed() const { return m_pressed; }
    int startPage() const { return m_startPage; }
    int clickCount() const { return m_clickCount; }

Q_SIGNALS:
    void ToAddSelectTask(QHash<int, IPage *> pageHash, QHash<int, QRectF> itemviewHash, SelectionParam param,
                         int nflag);
    void toSynchronizeData(QHash<int, IPage *> pageHash, QHash<int, QRectF> itemRectHash);

public Q_SLOTS:
    void onSelectFinished(const DocSelectRspParam &rsp);
    // Previews the markup under the pointer (read-mode answers only).
    void onShowCharsHover(const DocSelectRspParam &rsp);
    void onSynchronizeData(QHash<int, IPage *> pageHash, QHash<int, QRectF> itemRectHash);
    // After the last annotation made from a selection was saved, the selection is spent.
    void onAnnotSaveFinished(QSharedPointer<vyx::AnnotData> annot);

protected:
    // The view's hiding and the pointer leaving its viewport end the hover shows.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Looks up what lies under a viewport point (page, character, annotation) under the engine lock and takes it as
    // what is under the pointer. A press or a right click asks here: the last hover answer is stale or missing when
    // it follows a move at once, or when the annotation was made after the pointer stopped.
    void takePointerHit(const QPoint &viewPos);

private:
    bool collectPages(DocumentView *view, int from, int to, QHash<int, IPage *> *pages,
                      QHash<int, QRectF> *rects) const;
    // The request of a drag at a viewport point: the nearest page becomes the end page, and its pages become the
    // request the page items are synchronised with. False when no page is near or a page of the range is gone.
    // Takes the engine lock.
    bool dragRequest(const QPoint &viewPos, QHash<int, IPage *> *pages, QHash<int, QRectF> *rects,
                     SelectionParam *param);
    // The unit request (word or line) at the click position, over the pages from the start page to the end page.
    void clickRequest(QMouseEvent *event, int nflag);
    // Empties the selection and repaints the pages that showed it.
    void clearSelection();
    void repaintPage(int page);
    bool inReadMode() const;
    // The hover tip of an answer naming annot (null: none under the pointer).
    void updateHoverTip(DocumentView *view, void *annot);
    void releaseHoverTip();
    void hidePreviews();
    void watchView(DocumentView *view);
    // The armed sticker's image as the pointer; false when no sticker is armed or its image cannot be read.
    bool setStickerCursor(DocumentView *view);
    // Over an annotation whose note window is open, that window's line to it shows; true when it did.
    bool showNoteLine(DocumentView *view);
    // Hides the note lines of the page under the pointer and of the page that showed one last.
    void hideNoteLines(DocumentView *view);

    bool m_pressed = false;
    // A selection request with a start page went out since the last press: the press has become a drag.
    bool m_dragAsked = false;
    QList<int> m_selectedPages;
    QHash<int, QList<QRectF>> m_charRects;
    bool m_active = false;
    QPointF m_startPoint;
    QPointF m_currentScenePoint;
    int m_charUnderPointer = -1;
    int m_startPage = -1;
    int m_endPage = -1;
    int m_clickCount = 0;
    qint64 m_lastClickTime = 0;
    QPoint m_lastClickPos;
    int m_pageUnderPointer = 0;
    int m_noteLinePage = -1;
    // Engine handles and pages of the last requests: valid only until the page set changes, when they are dropped.
    void *m_hoverAnnot = nullptr;
    QHash<int, IPage *> m_requestPages;
    QHash<int, QRectF> m_requestRects;
    QHash<int, IPage *> m_selectionPages;
    QHash<int, QRectF> m_selectionRects;
    std::function<qint64()> m_clock;
    QPointer<AnnotItemHoverWidget> m_hoverTip;
    void *m_tipAnnot = nullptr;
    QHash<int, QPointer<QGraphicsObject>> m_previewItems;
    // The annotation the preview shows; null when none is shown.
    void *m_previewAnnot = nullptr;
    QPointer<DocumentView> m_watchedView;
    QString m_cursorImage;
    QCursor m_stickerCursor;
};
