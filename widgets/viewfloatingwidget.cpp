/*
 * Closes a floating tool window by watching the whole application's events, and passes them on to
 * the base class instead of swallowing them.
 */
#include "widgets/viewfloatingwidget.h"

#include <QApplication>
#include <QMouseEvent>

ViewFloatingWidget::ViewFloatingWidget(DocumentView *, QWidget *parent) : FloatingWidget(parent)
{
    // The window type is one value within the flags, so the old one is cleared before Tool is set.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool | Qt::FramelessWindowHint
                   | Qt::NoDropShadowWindowHint);
    qApp->installEventFilter(this);
}

ViewFloatingWidget::~ViewFloatingWidget()
{
    qApp->removeEventFilter(this);
}

bool ViewFloatingWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (isVisible()) {
        switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            auto *me = static_cast<QMouseEvent *>(event);
            // Both sides are in screen coordinates, as this is a top-level window.
            if (m_closeOnOutsideRelease && !geometry().contains(me->globalPosition().toPoint()))
                close();
            break;
        }
        case QEvent::Wheel:
            close();
            break;
        case QEvent::NonClientAreaMouseButtonPress:
            close();
            break;
        default:
            break;
        }
    }
    return FloatingWidget::eventFilter(watched, event);
}
