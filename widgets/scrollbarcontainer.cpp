/*
 * Acts as its own event filter to pass enter, leave and wheel events on to a target before
 * handling them itself.
 */
#include "widgets/scrollbarcontainer.h"

#include <QCoreApplication>
#include <QEvent>

ScrollBarContainer::ScrollBarContainer(QWidget *target, QWidget *parent) : QWidget(parent), m_target(target)
{
    setAttribute(Qt::WA_Hover);
    installEventFilter(this);
}

bool ScrollBarContainer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::Wheel:
            // The QPointer turns null when the target is destroyed; the event is still swallowed
            // then.
            if (m_target)
                QCoreApplication::sendEvent(m_target, event);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
