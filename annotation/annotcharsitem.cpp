#include "annotation/annotcharsitem.h"

#include "annotation/annotmodemanager.h"
#include "document/bus/signalcenter.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

AnnotCharsItem::AnnotCharsItem(PageItem *page, bool hover)
    : QGraphicsObject(page), AnnotBase(page), m_hover(hover), m_view(page ? page->getDocumentView() : nullptr)
{
    if (m_view)
        m_view->viewport()->installEventFilter(this);
    if (QSharedPointer<SignalCenter> hub = page ? page->signalCenter() : nullptr)
        connect(hub.data(), &SignalCenter::focusOut, this, [this] {
            m_frameVisible = false;
            update();
        });
    setFlag(ItemIsFocusable);
    // The hover preview never takes the focus: it would take it from the selected annotation's item. Nor does it
    // take the pointer: a press on the markup under it must reach the page, which picks the markup.
    if (!hover)
        setFocus(Qt::OtherFocusReason);
    else
        setAcceptedMouseButtons(Qt::NoButton);
}

AnnotCharsItem::~AnnotCharsItem()
{
    if (m_view)
        m_view->viewport()->removeEventFilter(this);
}

void AnnotCharsItem::setAnnotData(QSharedPointer<vyx::AnnotData> data)
{
    if (!data || data->type < vyx::AnnotHighlight || data->type > vyx::AnnotTilde) {
        qWarning() << "AnnotCharsItem Annot type is error!";
        return;
    }
    m_record = data.staticCast<vyx::AnnotChars>();
    // Made from a text selection: created with its own rectangle, before the frame's margin is added below.
    if (!m_record->handle)
        saveAnnot();
    QRectF &rect = m_record->rect;
    // Read back from a turned page, the rectangle may run from a corner other than its top-left: grown as it is,
    // it would shrink.
    rect = rect.normalized().adjusted(-6, -6, 6, 6);
    prepareGeometryChange();
    m_size = QSize(int(rect.width()), int(rect.height()));
    setPos(rect.topLeft());
    m_rects = m_record->charRects;
    for (QRectF &r : m_rects)
        r = mapRectFromParent(r);
}

QRectF AnnotCharsItem::boundingRect() const
{
    return QRectF(0, 0, m_size.width(), m_size.height());
}

int AnnotCharsItem::framePenWidth(double viewScale)
{
    return viewScale > 0 ? int(1.0 / viewScale) : 0;
}

void AnnotCharsItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!m_frameVisible || !m_record)
        return;
    const QList<QRectF> &chars = m_record->charRects;
    m_rects = chars;
    for (int i = 0; i < chars.size(); ++i)
        m_rects[i] = mapRectFromParent(chars.at(i));
    if (m_rects.isEmpty())
        return;
    QPen pen(QColor(143, 143, 128), framePenWidth(m_view ? m_view->getScale() : 1.0), Qt::DashLine);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    for (const QRectF &rect : std::as_const(m_rects))
        painter->drawRect(rect);
}

bool AnnotCharsItem::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && m_view && isVisible()) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::RightButton) {
            const QPoint at = mouse->position().toPoint();
            bool inside = false;
            for (const QRectF &rect : std::as_const(m_rects)) {
                const QRect onView = m_view->mapFromScene(mapRectToScene(rect)).boundingRect();
                if (onView.contains(at)) {
                    inside = true;
                    break;
                }
            }
            if (!inside)
                setVisible(false);
        }
    }
    return QGraphicsObject::eventFilter(watched, event);
}

void AnnotCharsItem::keyPressEvent(QKeyEvent *event)
{
    if (m_hover) {
        QGraphicsObject::keyPressEvent(event);
        return;
    }
    if (event->key() != Qt::Key_Delete)
        return;
    QSharedPointer<AnnotModeManager> mode = annotMode();
    if (!mode)
        return;
    // The mode may hold the last reference to this item: it stays alive until this handler has returned.
    QSharedPointer<QGraphicsObject> self = mode->currentAnnotItem();
    mode->delAnnot(m_record);
    mode->setCurrentAnnotItem({});
    mode->hideFloatBar();
    if (self)
        QTimer::singleShot(0, [self] {});
}

void AnnotCharsItem::focusOutEvent(QFocusEvent *event)
{
    QGraphicsObject::focusOutEvent(event);
}
