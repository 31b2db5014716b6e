#include "annotation/readmodemanager.h"

#include "annotation/annotbase.h"
#include "annotation/annotcharsitem.h"
#include "annotation/annotitemfactory.h"
#include "annotation/annotitemhoverwidget.h"
#include "annotation/annotmodemanager.h"
#include "annotation/annotnotewidget.h"
#include "annotation/textboxitem.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "document/pagetextstore.h"
#include "document/pdfbase.h"
#include "services/analytics/gadealer.h"
#include "document/bus/messagecenter.h"
#include "document/bus/signalcenter.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QImageReader>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainterPath>

namespace {

// Presses closer than this in time, at the same pixel, count as one double or triple click.
constexpr qint64 kClickIntervalMs = 349;
// Radius, in screen pixels at any zoom, within which the page nearest to the pointer is looked for.
constexpr double kPageSearchRadius = 3000.0;
// Distance (page units) within which a press finds a character, as the hover answers do.
constexpr float kPressTolerance = 15.0f;

EngineMutex &engineMutex()
{
    return Singleton<Framework>::instance()->engineMutex;
}

} // namespace

ReadModeManager::ReadModeManager(DocBusinessController *controller, QObject *parent)
    : PDFModeBase(controller, parent), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    if (!m_controller)
        return;
    connect(this, &ReadModeManager::ToAddSelectTask, m_controller, &DocBusinessController::onAddSelectTask);
    // A removed annotation is no longer under the pointer.
    if (QSharedPointer<SignalCenter> hub = m_controller->signalCenter())
        connect(hub.data(), &SignalCenter::commentDelete, this, [this] { deleteHoverItem(); });
    if (QSharedPointer<MessageCenter> bus = m_controller->messageCenter())
        bus->subscribeMessage(vyx::MessageTypes(vyx::MsgPageInsert) | vyx::MsgPageRemove | vyx::MsgPageMove |
                                  vyx::MsgPageModify | vyx::MsgPageSizeChange | vyx::MsgPageCrop,
                              this);
}

ReadModeManager::~ReadModeManager()
{
    // The tip is the view's child; the view may stay a little longer.
    if (m_hoverTip)
        m_hoverTip->deleteLater();
}

void ReadModeManager::setOperateType(int type)
{
    PDFModeBase::setOperateType(type);
    m_operateType = type;
}

void ReadModeManager::beginMode()
{
    clearSelection();
    m_active = true;
}

void ReadModeManager::endMode()
{
    clearSelection();
    hideHoverShows();
    m_active = false;
    if (QSharedPointer<SignalCenter> hub = signalCenter())
        Q_EMIT hub->endReadMode();
}

bool ReadModeManager::inReadMode() const
{
    return m_controller && m_controller->currentMode() == PDFModeRead;
}

void ReadModeManager::repaintPage(int page)
{
    QSharedPointer<DocumentView> view = getDocmentView();
    if (PageItem *item = view ? view->getPageItem(page) : nullptr) {
        item->clearRects();
        item->update();
    }
}

void ReadModeManager::clearSelection()
{
    const QList<int> pages = m_charRects.keys();
    m_charRects.clear();
    m_selectedPages.clear();
    for (int page : pages)
        repaintPage(page);
}

void ReadModeManager::onMessageNotify(vyx::MessageType, const QSharedPointer<vyx::NotifyMsg> &)
{
    clearSelection();
    clearSelectedStatus();
    m_requestPages.clear();
    m_requestRects.clear();
    m_selectionPages.clear();
    m_selectionRects.clear();
    m_hoverAnnot = nullptr;
    m_charUnderPointer = -1;
    m_noteLinePage = -1;
    hideHoverShows();
    m_previewItems.clear();
}

// The engine pages and item rectangles of pages from..to; false when one of them is gone. Under the engine lock.
bool ReadModeManager::collectPages(DocumentView *view, int from, int to, QHash<int, IPage *> *pages,
                                   QHash<int, QRectF> *rects) const
{
    for (int index = from; index <= to; ++index) {
        IPage *page = m_controller->getPageHandle(index);
        PageItem *item = view->getPageItem(index);
        if (!page || !item || !page->isValid())
            return false;
        pages->insert(index, page);
        rects->insert(index, item->boundingRect());
    }
    return true;
}

bool ReadModeManager::dragRequest(const QPoint &viewPos, QHash<int, IPage *> *pages, QHash<int, QRectF> *rects,
                                  SelectionParam *param)
{
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!m_controller || !view || !view->scene())
        return false;
    {
        QMutexLocker locker(&engineMutex());
        if (!m_controller->doc())
            return false;
        m_currentScenePoint = view->mapToScene(viewPos);
        const double scale = view->getScale() > 0 ? view->getScale() : 1.0;
        const double radius = kPageSearchRadius / scale;
        QPainterPath circle;
        circle.addEllipse(m_currentScenePoint, radius, radius);
        PageItem *nearest = nullptr;
        double best = 0;
        const QList<QGraphicsItem *> items =
            view->scene()->items(circle, Qt::IntersectsItemShape, Qt::DescendingOrder);
        for (QGraphicsItem *item : items) {
            auto *page = dynamic_cast<PageItem *>(item);
            if (!page)
                continue;
            const QPointF centre = view->mapFromScene(page->sceneBoundingRect().center());
            const double distance = QLineF(centre, QPointF(viewPos)).length();
            if (!nearest || distance < best) {
                nearest = page;
                best = distance;
            }
        }
        if (!nearest)
            return false;
        m_endPage = nearest->pageIndex();
        const int from = m_startPage == -1 ? m_endPage : qMin(m_startPage, m_endPage);
        const int to = m_startPage == -1 ? m_endPage : qMax(m_startPage, m_endPage);
        if (!collectPages(view.data(), from, to, pages, rects))
            return false;
        param->startPoint = m_startPoint;
        param->endPoint = nearest->mapFromScene(m_currentScenePoint);
        param->startPage = m_startPage;
        param->endPage = m_endPage;
    }
    // Sent after the lock is left: the engine pages stay valid while the document is open, and the selection
    // checks under the lock that they are still the document's pages.
    m_requestPages = *pages;
    m_requestRects = *rects;
    Q_EMIT toSynchronizeData(*pages, *rects);
    return true;
}

void ReadModeManager::pressMoveAction(QMouseEvent *event)
{
    QHash<int, IPage *> pages;
    QHash<int, QRectF> rects;
    SelectionParam param;
    if (!dragRequest(event->position().toPoint(), &pages, &rects, &param))
        return;
    m_dragAsked = param.startPage != -1;
    Q_EMIT ToAddSelectTask(pages, rects, param, SelectRange);
}

void ReadModeManager::selectUpTo(QMouseEvent *event)
{
    // A click selects nothing: only a drag that has asked for its selection is brought up to date.
    if (!m_pressed || m_startPage == -1 || !m_dragAsked || !m_controller)
        return;
    QHash<int, IPage *> pages;
    QHash<int, QRectF> rects;
    SelectionParam param;
    if (!dragRequest(event->position().toPoint(), &pages, &rects, &param))
        return;
    const DocSelectRspParam rsp = m_controller->selectNow(pages, rects, param, SelectRange);
    if (!rsp.pageHash.isEmpty())
        onSelectFinished(rsp);
}

void ReadModeManager::takePointerHit(const QPoint &viewPos)
{
    m_charUnderPointer = -1;
    m_hoverAnnot = nullptr;
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!m_controller || !view)
        return;
    PageItem *item = nullptr;
    const QList<QGraphicsItem *> under = view->items(viewPos);
    for (QGraphicsItem *candidate : under) {
        if ((item = dynamic_cast<PageItem *>(candidate)))
            break;
    }
    if (!item)
        return;
    const QPointF itemPoint = item->mapFromScene(view->mapToScene(viewPos));
    QMutexLocker locker(&engineMutex());
    IPage *page = m_controller->doc() ? m_controller->getPageHandle(item->pageIndex()) : nullptr;
    if (!page || !page->isValid())
        return;
    PDSDK_FloatPoint point{float(itemPoint.x()), float(itemPoint.y())};
    PDFBase::transformPoint(page, point, true, item->boundingRect());
    m_pageUnderPointer = item->pageIndex();
    m_hoverAnnot = PDFBase::annotationAt(page, point);
    QSharedPointer<PageTextStore> store = m_controller->pageTextStore();
    if (IPageText *text = store ? store->text(m_pageUnderPointer, page) : nullptr)
        m_charUnderPointer = text->getCharIndexAtPos(point.x, point.y, kPressTolerance, kPressTolerance);
}

bool ReadModeManager::mousePressInside(PageItem *, QMouseEvent *event)
{
    takePointerHit(event->position().toPoint());
    pressMoveAction(event);
    m_dragAsked = false;
    m_pressed = true;
    if (!m_charRects.isEmpty())
        clearSelection();
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!view || !m_controller)
        return true;
    const QPoint viewPos = event->position().toPoint();
    if (m_charUnderPointer >= 0 && event->button() == Qt::LeftButton) {
        m_startPage = m_pageUnderPointer;
        if (m_startPage == -1)
            return true;
        m_endPage = m_startPage;
        if (PageItem *item = view->getPageItem(m_startPage))
            m_startPoint = item->mapFromScene(view->mapToScene(viewPos));
    }
    if (m_controller->getCursorMode() == CursorHand && inReadMode()) {
        view->viewport()->setCursor(Qt::ClosedHandCursor);
    } else {
        if (event->button() == Qt::LeftButton && inReadMode()) {
            const qint64 now = m_clock();
            if (now - m_lastClickTime > kClickIntervalMs || viewPos != m_lastClickPos) {
                m_clickCount = 1;
            } else {
                const int before = m_clickCount++;
                if (before == 2) {
                    tripleClickEvent(nullptr, event);
                    m_clickCount = 0;
                } else if (before == 1) {
                    doubleClickEvent(event);
                }
            }
            m_lastClickTime = now;
        }
        m_lastClickPos = viewPos;
    }
    m_selectionPages = m_requestPages;
    m_selectionRects = m_requestRects;
    // In the annotation mode its own press has picked the annotation already; a right press leaves the pick to
    // the context menu.
    if (inReadMode() && event->button() == Qt::LeftButton && createCurrentAnnot(false, vyx::AnnotNone))
        event->accept();
    return true;
}

void ReadModeManager::clickRequest(QMouseEvent *event, int nflag)
{
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!m_controller || !view || m_startPage == -1 || m_endPage == -1)
        return;
    QHash<int, IPage *> pages;
    QHash<int, QRectF> rects;
    SelectionParam param;
    {
        QMutexLocker locker(&engineMutex());
        if (!m_controller->doc())
            return;
        if (!collectPages(view.data(), qMin(m_startPage, m_endPage), qMax(m_startPage, m_endPage), &pages, &rects))
            return;
        PageItem *endItem = view->getPageItem(m_endPage);
        param.startPoint = m_startPoint;
        param.endPoint = endItem->mapFromScene(view->mapToScene(event->position().toPoint()));
        param.startPage = m_startPage;
        param.endPage = m_endPage;
    }
    Q_EMIT ToAddSelectTask(pages, rects, param, nflag);
}

void ReadModeManager::doubleClickEvent(QMouseEvent *event)
{
    clickRequest(event, SelectWord);
}

void ReadModeManager::tripleClickEvent(PageItem *, QMouseEvent *event)
{
    if (m_controller && m_controller->currentMode() != PDFModeAnnot)
        clickRequest(event, SelectLine);
}

bool ReadModeManager::mouseMoveInside(PageItem *, QMouseEvent *event)
{
    pressMoveAction(event);
    return true;
}

bool ReadModeManager::mouseMoveOutside(QMouseEvent *event)
{
    if (m_pressed)
        pressMoveAction(event);
    return true;
}

bool ReadModeManager::mouseMoveOutsideNoneItem(QMouseEvent *event)
{
    // Off the pages no hover answer comes: nothing is under the pointer.
    if (!m_pressed)
        hideHoverShows();
    return mouseMoveOutside(event);
}

void ReadModeManager::clearSelectedStatus()
{
    if (QSharedPointer<DocumentView> view = getDocmentView())
        view->viewport()->setCursor(Qt::ArrowCursor);
    m_startPage = -1;
    m_pressed = false;
}

void ReadModeManager::releaseHandle(QMouseEvent *)
{
    clearSelectedStatus();
    m_selectionPages = m_requestPages;
    m_selectionRects = m_requestRects;
    if (!m_charRects.isEmpty() && inReadMode())
        if (QSharedPointer<DocumentView> view = getDocmentView())
            view->onShowSelectedBar();
}

bool ReadModeManager::mouseReleaseInside(PageItem *, QMouseEvent *event)
{
    releaseHandle(event);
    return true;
}

bool ReadModeManager::mousePressChildInside(QGraphicsItem *item, bool, PageItem *, QMouseEvent *event)
{
    if (!dynamic_cast<AnnotCharsItem *>(item)) {
        // A press on a sticker's or text box's item moves or sizes it: it starts no text selection, also when
        // the page's press under it has just picked it.
        m_pressed = false;
        m_startPage = -1;
        return false;
    }
    return mousePressInside(dynamic_cast<PageItem *>(item->parentItem()), event);
}

bool ReadModeManager::mouseMoveChildInside(QGraphicsItem *item, bool, PageItem *, QMouseEvent *event)
{
    // A sticker's or text box's item shows its own cursors, which a hover answer would replace: over it only a
    // selection being dragged goes on.
    if (!dynamic_cast<AnnotCharsItem *>(item) && !(m_pressed && dynamic_cast<AnnotBase *>(item))) {
        // A drag on the item moves or sizes its annotation away from the tip, and no answer comes to take it
        // away until the pointer leaves the item.
        if (event->buttons() != Qt::NoButton && dynamic_cast<AnnotBase *>(item))
            hideHoverShows();
        return false;
    }
    pressMoveAction(event);
    return true;
}

bool ReadModeManager::mouseReleaseChildInside(QGraphicsItem *, bool, PageItem *, QMouseEvent *event)
{
    releaseHandle(event);
    return true;
}

bool ReadModeManager::mouseReleaseOutside(QMouseEvent *)
{
    clearSelectedStatus();
    return true;
}

bool ReadModeManager::mouseReleaseOutsideNoneItem(QMouseEvent *event)
{
    return mouseReleaseOutside(event);
}

bool ReadModeManager::mouseDoubleClickInside(PageItem *page, QMouseEvent *event)
{
    // A note or shape has no item to take the double click: its note window opens from here.
    takePointerHit(event->position().toPoint());
    QSharedPointer<vyx::AnnotData> record = event->button() == Qt::LeftButton ? getCurrentAnnot() : nullptr;
    QSharedPointer<DocumentView> view = getDocmentView();
    if (record && view && record->type >= vyx::AnnotRectangle) {
        if (PageItem *item = view->getPageItem(record->pageIndex))
            item->createPageAnnotNote(record);
        return true;
    }
    // The click counting of the press recognises double and triple clicks.
    return mousePressInside(page, event);
}

bool ReadModeManager::mouseDoubleClickChildInside(QGraphicsItem *item, bool, PageItem *, QMouseEvent *event)
{
    QSharedPointer<vyx::AnnotData> record = getCurrentAnnot();
    QSharedPointer<DocumentView> view = getDocmentView();
    // A double click on a text box not yet selected: its first click made the box's item, which the scene then gives
    // the second one as a plain press. It is the double click that edits the box all the same.
    auto *box = dynamic_cast<TextBoxItem *>(item);
    if (box && view && event->button() == Qt::LeftButton && !box->isEditMode())
        box->enterEditMode(box->mapFromScene(view->mapToScene(event->position().toPoint())));
    if (!record || !view)
        return false;
    Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("Comment"), QStringLiteral("PopUpComment"),
                                                QStringLiteral("FromDoubleClick"), false);
    if (PageItem *page = view->getPageItem(record->pageIndex))
        page->createPageAnnotNote(record);
    return true;
}

bool ReadModeManager::contextMenuInside(PageItem *, QContextMenuEvent *event)
{
    // Without an annotation under the pointer the view shows its own menu.
    auto annot = m_controller ? qSharedPointerObjectCast<AnnotModeManager>(m_controller->getModePtr(PDFModeAnnot))
                              : QSharedPointer<AnnotModeManager>();
    // The menu acts on the annotation under the pointer now, whatever was selected or hovered before.
    if (annot)
        takePointerHit(event->pos());
    QSharedPointer<vyx::AnnotData> record = annot ? getCurrentAnnot() : nullptr;
    if (!record) {
        event->ignore();
        return true;
    }
    // In the annotation mode the menu belongs to annotations of the armed kind.
    if (m_controller->currentMode() == PDFModeAnnot && annot->getNextAnnot() &&
        annot->getNextAnnotMode() != record->type)
        return true;
    event->accept();
    annot->setSelectAnnot(record);
    // The menu covers the annotation: its tip would stay over the menu and whatever the menu opens.
    hideHoverShows();
    annot->showAnnotMenu(record->type);
    return true;
}

bool ReadModeManager::createCurrentAnnot(bool flag, int type)
{
    if (flag || !m_controller)
        return false;
    QSharedPointer<vyx::AnnotData> record = getCurrentAnnot();
    if (!record)
        return false;
    // An armed markup tool picks annotations of its own kind; reading and the select tool pick any.
    if (m_controller->currentMode() != PDFModeRead && type != vyx::AnnotNone && record->type != type)
        return false;
    QSharedPointer<DocumentView> view = getDocmentView();
    PageItem *item = view ? view->getPageItem(record->pageIndex) : nullptr;
    if (!item)
        return false;
    item->createPageAnnotItem(record, {});
    return true;
}

void ReadModeManager::onAnnotSaveFinished(QSharedPointer<vyx::AnnotData> annot)
{
    if (annot && annot->lastOfBatch)
        clearSelection();
}

void ReadModeManager::onSelectFinished(const DocSelectRspParam &rsp)
{
    m_charUnderPointer = rsp.charIndex;
    m_pageUnderPointer = rsp.selection.endPage;
    m_hoverAnnot = rsp.annotHandle;
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!m_controller || !view)
        return;
    updateHoverTip(view.data(), rsp.annotHandle);
    if (m_controller->getCursorMode() == CursorHand)
        return;
    bool lineShown = false;
    if (!setStickerCursor(view.data())) {
        if (m_charUnderPointer >= 0 && !m_hoverAnnot) {
            view->viewport()->setCursor(Qt::IBeamCursor);
        } else if (!m_pressed) {
            view->viewport()->setCursor(Qt::ArrowCursor);
            lineShown = showNoteLine(view.data());
        }
    }
    if (!lineShown)
        hideNoteLines(view.data());

    if (rsp.selection.startPage == -1)
        return;
    const QList<int> before = m_selectedPages;
    if (m_charRects.size() > rsp.rects.size() && !m_selectedPages.isEmpty()) {
        // The selection shrank: the first page the answer no longer lists loses its rectangles.
        int gone = m_selectedPages.last();
        for (int i = 0; i < rsp.pages.size() && i < m_selectedPages.size(); ++i) {
            if (rsp.pages.at(i) != m_selectedPages.at(i)) {
                gone = m_selectedPages.at(i);
                break;
            }
        }
        repaintPage(gone);
    } else {
        for (int page : rsp.pages) {
            if (PageItem *item = view->getPageItem(page)) {
                item->setRects(rsp.rects.value(page));
                item->update();
            }
        }
    }
    m_selectedPages = rsp.pages;
    m_charRects = rsp.rects;
    // Painting reads the selection from here: every page that left it is drawn again.
    for (int page : before)
        if (!m_charRects.contains(page))
            repaintPage(page);
}

bool ReadModeManager::showNoteLine(DocumentView *view)
{
    PageItem *item = m_hoverAnnot ? view->getPageItem(m_pageUnderPointer) : nullptr;
    auto *note = item ? qobject_cast<AnnotNoteWidget *>(item->annotNoteHash().value(m_hoverAnnot)) : nullptr;
    if (!note)
        return false;
    if (m_noteLinePage != m_pageUnderPointer)
        hideNoteLines(view);
    note->showNotaSubline(true);
    m_noteLinePage = m_pageUnderPointer;
    return true;
}

void ReadModeManager::hideNoteLines(DocumentView *view)
{
    for (int page : {m_pageUnderPointer, m_noteLinePage}) {
        if (PageItem *item = page >= 0 ? view->getPageItem(page) : nullptr)
            item->annotNoteSubline(false, QPoint(), {});
    }
    m_noteLinePage = -1;
}

void ReadModeManager::deleteHoverItem()
{
    m_hoverAnnot = nullptr;
    hideHoverShows();
}

void ReadModeManager::hideHoverShows()
{
    releaseHoverTip();
    hidePreviews();
}

void ReadModeManager::hidePreviews()
{
    for (const QPointer<QGraphicsObject> &item : std::as_const(m_previewItems))
        if (item)
            item->hide();
    // The next answer over any annotation, the same one too, shows the preview again.
    m_previewAnnot = nullptr;
}

void ReadModeManager::watchView(DocumentView *view)
{
    if (!view || m_watchedView == view)
        return;
    if (m_watchedView) {
        m_watchedView->removeEventFilter(this);
        m_watchedView->viewport()->removeEventFilter(this);
    }
    m_watchedView = view;
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

bool ReadModeManager::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *view = m_watchedView.data();
    if (view && watched == view && event->type() == QEvent::Hide) {
        hideHoverShows();
    } else if (view && watched == m_watchedView->viewport() && event->type() == QEvent::Leave) {
        // The tip lies beside the pointer; a quick move onto it is no leaving of the annotation.
        QWidget *under = QApplication::widgetAt(QCursor::pos());
        if (!m_hoverTip || !under || (under != m_hoverTip && !m_hoverTip->isAncestorOf(under)))
            hideHoverShows();
    }
    return PDFModeBase::eventFilter(watched, event);
}

AnnotItemHoverWidget *ReadModeManager::hoverWidget() const
{
    return m_hoverTip.data();
}

void ReadModeManager::releaseHoverTip()
{
    if (m_hoverTip) {
        m_hoverTip->hide();
        m_hoverTip->deleteLater();
    }
    m_hoverTip = nullptr;
    m_tipAnnot = nullptr;
}

void ReadModeManager::updateHoverTip(DocumentView *view, void *annot)
{
    if (!annot) {
        releaseHoverTip();
        return;
    }
    // A tip shows one annotation: another one under the pointer gets a fresh tip.
    if (m_hoverTip && m_tipAnnot != annot)
        releaseHoverTip();
    PageItem *page = view->getPageItem(m_pageUnderPointer);
    // A picked sticker shows its handles where the tip would lie, and a press on the tip is no press on a handle:
    // no tip while it stays picked. Once let go, the next answer over it brings a fresh one.
    const QSharedPointer<QGraphicsItem> box = page ? page->outerFrameHash()->value(annot) : nullptr;
    if (box && box->isVisible() && box->isSelected()) {
        releaseHoverTip();
        return;
    }
    auto annotMode = m_controller ? qSharedPointerObjectCast<AnnotModeManager>(m_controller->getModePtr(PDFModeAnnot))
                                  : QSharedPointer<AnnotModeManager>();
    const bool noteOpen = page && page->annotNoteHash().contains(annot);
    const bool barShown = annotMode && annotMode->annotFloatBarIsShow();
    const QPoint at = QCursor::pos() + QPoint(0, 20);
    if (!m_hoverTip) {
        QSharedPointer<vyx::AnnotData> record = getCurrentAnnot();
        if (!record)
            return;
        m_hoverTip = new AnnotItemHoverWidget(view);
        m_tipAnnot = annot;
        watchView(view);
        m_hoverTip->setAnnotText(record->contents);
        m_hoverTip->setBackGroundColor(record->type == vyx::AnnotStickerType ? QColor(255, 233, 40) : record->color);
        if (!page)
            return;
        const bool menuShown = annotMode && annotMode->annotMenu() && annotMode->annotMenu()->isVisible();
        // A text box shows its text itself.
        if (noteOpen || barShown || menuShown || record->contents.trimmed().isEmpty() ||
            record->type == vyx::AnnotTextbox) {
            m_hoverTip->hide();
        } else {
            m_hoverTip->move(at);
            m_hoverTip->show();
        }
        return;
    }
    if (!page)
        return;
    if (noteOpen || barShown)
        m_hoverTip->hide();
    else
        m_hoverTip->move(at);
}

bool ReadModeManager::setStickerCursor(DocumentView *view)
{
    auto annotMode = m_controller ? qSharedPointerObjectCast<AnnotModeManager>(m_controller->getModePtr(PDFModeAnnot))
                                  : QSharedPointer<AnnotModeManager>();
    if (!annotMode || annotMode->getNextAnnotMode() != vyx::AnnotStickerType ||
        m_controller->currentMode() != PDFModeAnnot)
        return false;
    QSharedPointer<vyx::AnnotData> armed = annotMode->getNextAnnot();
    const QString path = armed ? static_cast<vyx::AnnotSticker *>(armed.data())->imagePath : QString();
    if (path.isEmpty())
        return false;
    // Every move answers: the image is read once per picked sticker.
    if (path != m_cursorImage) {
        const QImage image = QImageReader(path).read();
        if (image.isNull())
            return false;
        const QPixmap scaled = QPixmap::fromImage(image.scaled(64, 64, Qt::KeepAspectRatio, Qt::FastTransformation));
        m_stickerCursor = QCursor(scaled, scaled.width() / 2, scaled.height() / 2);
        m_cursorImage = path;
    }
    view->viewport()->setCursor(m_stickerCursor);
    return true;
}

void ReadModeManager::onShowCharsHover(const DocSelectRspParam &rsp)
{
    // The preview changes only when the pointer reaches another annotation.
    if (rsp.annotHandle == m_previewAnnot)
        return;
    m_previewAnnot = rsp.annotHandle;
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!m_controller || !view)
        return;
    watchView(view.data());
    auto annotMode = qSharedPointerObjectCast<AnnotModeManager>(m_controller->getModePtr(PDFModeAnnot));
    if (annotMode && annotMode->charsItemIsExit())
        return;
    QSharedPointer<vyx::AnnotData> record = getCurrentAnnot();
    const bool markup = record && record->type >= vyx::AnnotHighlight && record->type <= vyx::AnnotTilde;
    for (auto it = m_previewItems.cbegin(); it != m_previewItems.cend(); ++it) {
        if (!it.value() || (markup && it.key() == record->pageIndex))
            continue;
        it.value()->hide();
    }
    if (!markup)
        return;
    PageItem *page = view->getPageItem(record->pageIndex);
    if (!page)
        return;
    QPointer<QGraphicsObject> item = m_previewItems.value(record->pageIndex);
    if (!item) {
        const AnnotItemFactory &factory = annotItemFactory();
        item = factory.charsItem ? factory.charsItem(page, true) : nullptr;
        if (!item)
            return;
        m_previewItems.insert(record->pageIndex, item);
    }
    if (auto *base = dynamic_cast<AnnotBase *>(item.data()))
        base->setAnnotData(record);
    item->setOpacity(0.7);
    item->show();
}

void ReadModeManager::onSynchronizeData(QHash<int, IPage *> pageHash, QHash<int, QRectF> itemRectHash)
{
    m_requestPages = pageHash;
    m_requestRects = itemRectHash;
}

QSharedPointer<vyx::AnnotData> ReadModeManager::getCurrentAnnot()
{
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!m_hoverAnnot || !m_controller || !view)
        return {};
    PageItem *item = view->getPageItem(m_pageUnderPointer);
    if (!item)
        return {};
    QMutexLocker locker(&engineMutex());
    IPage *page = m_controller->getPageHandle(m_pageUnderPointer);
    if (!page)
        return {};
    return PDFBase::AnnotationConvertToApp(m_hoverAnnot, page, item->boundingRect(), m_pageUnderPointer, {});
}

QString ReadModeManager::copyText(int page, const QList<QRectF> &rects)
{
    if (m_selectionPages.isEmpty() || !m_controller)
        return {};
    QMutexLocker locker(&engineMutex());
    IPage *handle = m_selectionPages.value(page);
    // The page kept from the request must still be the document's page at that index.
    if (!handle || !m_controller->doc() || m_controller->getPageHandle(page) != handle)
        return {};
    QSharedPointer<PageTextStore> store = m_controller->pageTextStore();
    IPageText *pageText = store ? store->text(page, handle) : nullptr;
    if (!pageText)
        return {};
    return PDFBase::textInRects(pageText, handle, rects, m_selectionRects.value(page));
}

void ReadModeManager::copyAllText()
{
    if (!m_controller || m_selectedPages.isEmpty())
        return;
    if (!m_controller->checkPermissionWidthUI(PermissionKind::CopyText, QString()))
        return;
    QString text;
    for (int page : m_selectedPages) {
        const QString pageText = copyText(page, m_charRects.value(page));
        // The next page's text starts a line of its own.
        if (!text.isEmpty() && !pageText.isEmpty())
            text += QLatin1Char('\n');
        text += pageText;
    }
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void ReadModeManager::keyPressInside(QKeyEvent *event)
{
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_C) {
        copyAllText();
        event->accept();
    }
    if (!m_controller)
        return;
    QSharedPointer<PDFModeBase> annot = m_controller->getModePtr(PDFModeAnnot);
    if (annot && annot.data() != this)
        annot->keyPressInside(event);
}
