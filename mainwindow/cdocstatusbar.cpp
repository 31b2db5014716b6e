/*
 * Lets a left-button drag move the bar within its parent: a press made while the shared flag is
 * set stores the grab point, moves follow it, and a release clears it.
 */
#include "mainwindow/cdocstatusbar.h"

#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"

#include <QAction>
#include <QFrame>
#include <QMouseEvent>

bool CDocStatusBar::s_bPin = false;

CDocStatusBar::CDocStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setAttribute(Qt::WA_MouseTracking);
    setWindowFlag(Qt::FramelessWindowHint);
    // Without a config instance the shared flag keeps its last value, false at first.
    if (auto config = Singleton<PDFClientConfig>::instance())
        s_bPin = config->appCfg()->getSaveParam().bottomBarPin;
}

void CDocStatusBar::addPermanentSeparator()
{
    auto *action = new QAction(this);
    action->setSeparator(true);
    addAction(action);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    // Permanent widgets sit at the right end, where temporary messages do not cover them.
    addPermanentWidget(line);
}

void CDocStatusBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && s_bPin)
        m_pressPoint = event->position().toPoint();
    QStatusBar::mousePressEvent(event);
}

// Keeps the grabbed pixel under the cursor: a bar at (100, 500), pressed at (10, 5) and dragged to
// (14, 5), moves to (104, 500).
void CDocStatusBar::mouseMoveEvent(QMouseEvent *event)
{
    // (0, 0) means no drag, so a press on the very first pixel never drags.
    if ((event->buttons() & Qt::LeftButton) && !m_pressPoint.isNull() && parentWidget())
        move(mapToParent(event->position().toPoint()) - m_pressPoint);
    QStatusBar::mouseMoveEvent(event);
}

void CDocStatusBar::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressPoint = QPoint();
    QStatusBar::mouseReleaseEvent(event);
}
