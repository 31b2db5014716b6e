/*
 * Builds a frameless pop-up whose content sits in an inner panel, and decides when it closes and
 * how it is dragged. The widget filters its own events: a hover leave or a loss of activation goes
 * to unActiveAction(), which closes the widget, and closeEvent() then emits releaseFinished(). The
 * mouse handlers share m_pressed and m_lastPos to move it while moving is enabled.
 */
#include "widgets/floatingwidget.h"

#include "app/guiutil.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

FloatingWidget::FloatingWidget(QWidget *parent) : QWidget(parent)
{
    GuiUtil::setTranslucentWindow(this);
    setAttribute(Qt::WA_StyledBackground);

    m_visiblePanel = new QWidget(this);
    m_visiblePanel->setObjectName(QStringLiteral("visiblePanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // The margin leaves room for the shadow, which is painted outside the panel's own rectangle.
    layout->setContentsMargins(m_panelMargin, m_panelMargin, m_panelMargin, m_panelMargin);
    layout->addWidget(m_visiblePanel);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 20));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 1);
    m_visiblePanel->setGraphicsEffect(shadow);

    // Without WA_Hover Qt sends no HoverLeave, so closing on leave could not work.
    setAttribute(Qt::WA_Hover);
    setWindowFlags(windowFlags() | Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    installEventFilter(this);
}

void FloatingWidget::unActiveAction()
{
    close();
}

bool FloatingWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        if (event->type() == QEvent::HoverLeave && m_closeOnLeave)
            unActiveAction();
        else if (event->type() == QEvent::ActivationChange && QApplication::activeWindow() != this
                 && m_closeOnDeactivate)
            unActiveAction();
    }
    return QWidget::eventFilter(watched, event);
}

void FloatingWidget::mousePressEvent(QMouseEvent *event)
{
    if (m_moveEnabled) {
        m_pressed = true;
        m_lastPos = event->globalPosition();
    }
    QWidget::mousePressEvent(event);
}

void FloatingWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_moveEnabled && m_pressed) {
        const QPointF delta = event->globalPosition() - m_lastPos;
        // Moves by the step since the last event, so m_lastPos must advance afterwards: from 100
        // to 103 shifts the window 3 pixels, and the next step counts from 103.
        move(pos() + QPoint(int(std::lround(delta.x())), int(std::lround(delta.y()))));
        m_lastPos = event->globalPosition();
    }
    QWidget::mouseMoveEvent(event);
}

void FloatingWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_moveEnabled)
        m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void FloatingWidget::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    Q_EMIT releaseFinished();
}
