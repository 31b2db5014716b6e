// The annotation child items of PageItem: the items of selected annotations, note markers, note windows and the
// line from an open note to its annotation.
#include "view/pageitem.h"

#include "annotrecord/annotdata.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfbase.h"
#include "document/bus/pdfmodebase.h"
#include "view/documentview.h"
#include "view/pageannotmaker.h"

#include <QDebug>
#include <QGraphicsLineItem>
#include <QMutexLocker>
#include <QPen>
#include <QWidget>

#include <memory>

namespace {

std::unique_ptr<PageAnnotMaker> &makerSlot()
{
    static std::unique_ptr<PageAnnotMaker> maker;
    return maker;
}

bool isMarkup(int type)
{
    return type >= vyx::AnnotHighlight && type <= vyx::AnnotTilde;
}

} // namespace

void PageAnnotMaker::install(PageAnnotMaker *maker)
{
    makerSlot().reset(maker);
}

PageAnnotMaker *PageAnnotMaker::instance()
{
    return makerSlot().get();
}

void PageItem::releaseAnnotItems()
{
    m_boxItems.clear();
    m_bubbles.clear();
    // A note window takes itself out of m_notes when it goes: delete from a copy.
    const QHash<void *, QPointer<QWidget>> notes = std::exchange(m_notes, {});
    for (const QPointer<QWidget> &note : notes)
        delete note.data();
}

void PageItem::createPageAnnotItem(QSharedPointer<vyx::AnnotData> annot, QSharedPointer<PDFModeBase> readManager)
{
    if (PageAnnotMaker *maker = PageAnnotMaker::instance())
        maker->createPageAnnotItem(this, annot, readManager);
    else
        qWarning() << "no annotation items: the page cannot show annotation" << (annot ? int(annot->type) : 0);
}

QRectF PageItem::calcAnnotRect(QSharedPointer<vyx::AnnotData> annot) const
{
    if (!annot || !isMarkup(annot->type))
        return QRectF(0, 0, 0, 0);
    const QList<QRectF> &rects = annot.staticCast<vyx::AnnotChars>()->charRects;
    if (rects.isEmpty())
        return QRectF(0, 0, 0, 0);
    // On a page turned 90, 180 or 270 degrees a box runs from its first corner in the page's own sense, so its
    // width or height is negative in the item: only its normalized extent counts.
    const QRectF first = rects.first().normalized();
    double left = first.left();
    double top = first.top();
    double right = first.right();
    double bottom = first.bottom();
    for (const QRectF &box : rects) {
        const QRectF r = box.normalized();
        left = qMin(left, r.left());
        top = qMin(top, r.top());
        right = qMax(right, r.right());
        bottom = qMax(bottom, r.bottom());
    }
    const QRectF result(left - 6, top - 6, right - left + 12, bottom - top + 12);
    qDebug() << "calcAnnotRect:" << rects << "===>" << result;
    return result;
}

void PageItem::removeOuterFrame(QSharedPointer<vyx::AnnotData> annot)
{
    if (annot)
        m_boxItems.remove(annot->handle);
}

QSharedPointer<QGraphicsItem> PageItem::createAnnotBubbleItem(QSharedPointer<vyx::AnnotData> annot)
{
    // Only a markup or a sticker with a note shows the marker, as when the page is first shown: a text box's contents
    // are its own text.
    if (!annot || annot->contents.isEmpty() || !(isMarkup(annot->type) || annot->type == vyx::AnnotStickerType))
        return {};
    const QColor color = annot->type == vyx::AnnotStickerType ? QColor(255, 233, 40) : annot->color;
    PageAnnotMaker *maker = PageAnnotMaker::instance();
    QSharedPointer<QGraphicsItem> bubble = maker ? maker->makeBubble(this, color) : nullptr;
    if (!bubble)
        return {};
    QPointF at = annot->rect.topLeft();
    if (isMarkup(annot->type)) {
        const QList<QRectF> &rects = annot.staticCast<vyx::AnnotChars>()->charRects;
        // A character box of a turned page may start at another corner than its top-left.
        if (!rects.isEmpty())
            at = rects.first().normalized().topLeft();
    }
    bubble->setPos(at - QPointF(0, 12));
    m_bubbles.insert(annot->handle, bubble);
    return bubble;
}

void PageItem::clearAnnotBubbleItem()
{
    m_bubbles.clear();
}

int PageItem::removeAnnotBubbleItemByHandle(void *handle)
{
    return int(m_bubbles.remove(handle));
}

void PageItem::createPageAnnotNote(QSharedPointer<vyx::AnnotData> annot)
{
    // Text boxes show their text themselves: they have no note window.
    if (!annot || !annot->handle || annot->type == vyx::AnnotNone || annot->type == vyx::AnnotTextbox)
        return;
    if (QWidget *open = m_notes.value(annot->handle)) {
        // The note sits in a host window on the view: the host is what comes to the front.
        QWidget *host = open;
        while (host->parentWidget() && host->parentWidget() != m_view)
            host = host->parentWidget();
        host->raise();
        return;
    }
    PageAnnotMaker *maker = PageAnnotMaker::instance();
    QWidget *note = maker ? maker->makeNote(this, m_view, annot) : nullptr;
    if (note)
        m_notes.insert(annot->handle, note);
}

void PageItem::removeNote(QWidget *note)
{
    for (auto it = m_notes.begin(); it != m_notes.end(); ++it) {
        if (it.value() == note) {
            m_notes.erase(it);
            return;
        }
    }
}

QHash<void *, QWidget *> PageItem::annotNoteHash() const
{
    QHash<void *, QWidget *> notes;
    for (auto it = m_notes.constBegin(); it != m_notes.constEnd(); ++it)
        if (it.value())
            notes.insert(it.key(), it.value().data());
    return notes;
}

void PageItem::annotNoteSubline(bool show, const QPoint &viewPoint, QSharedPointer<vyx::AnnotData> annot)
{
    if (!show) {
        if (m_noteLine)
            m_noteLine->hide();
        return;
    }
    if (!annot || !m_view)
        return;
    // Made on first use: a long document's pages are made before the first one paints.
    if (!m_noteLine) {
        m_noteLine = new QGraphicsLineItem(this);
        m_noteLine->hide();
    }
    {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        QSharedPointer<DocBusinessController> controller = m_view->getDocBC();
        IPage *page = controller ? controller->getPageHandle(pageIndex()) : nullptr;
        if (page)
            PDFBase::AnnotationConvertToApp(annot->handle, page, boundingRect(), pageIndex(), annot);
    }
    m_noteLine->setPen(QPen(annot->color, 2));
    const QPointF from = mapFromScene(m_view->mapToScene(viewPoint));
    m_noteLine->setLine(QLineF(from, annot->rect.center()));
    m_noteLine->show();
}
