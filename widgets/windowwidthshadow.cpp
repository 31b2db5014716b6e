/*
 * Wraps a central widget in a margin that leaves room for its shadow, and manages the window's
 * states around it. Maximizing drops the layout margin and returning to normal restores it.
 * Closing either goes through or, with m_realClose off, ends in signalPreClose for a listener to
 * decide. A separate flag records that the window was hidden in place of closing, and showNor or
 * setWinVisible(true) clears it.
 */
#include "widgets/windowwidthshadow.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QTimer>

struct WindowWidthShadow::Private
{
    bool hideAsClose = false;
};

WindowWidthShadow::WindowWidthShadow(QWidget *parent)
    : FramelessWindow<QWidget>(parent, true), d(std::make_unique<Private>())
{
    m_centralWidget = new QWidget(this);
    m_centralWidget->setObjectName(QStringLiteral("centralWidget"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_centralWidget);
    setMinimumSize(10, 10);
    setShadowEnable(true);
}

WindowWidthShadow::~WindowWidthShadow() = default;

void WindowWidthShadow::setShadowEnable(bool enable)
{
    if (enable) {
        // Enabling again keeps the installed effect and just reapplies the margins.
        if (!m_shadow) {
            m_shadow = new QGraphicsDropShadowEffect(m_centralWidget);
            m_shadow->setColor(QColor(0, 0, 0, 100));
            m_shadow->setBlurRadius(10);
            m_shadow->setOffset(0, 0);
        }
        m_layout->setContentsMargins(m_shadowMargin, m_shadowMargin, m_shadowMargin, m_shadowMargin);
        m_centralWidget->setGraphicsEffect(m_shadow);
    } else {
        m_layout->setContentsMargins(0, 0, 0, 0);
        // setGraphicsEffect(nullptr) deletes the installed effect.
        m_centralWidget->setGraphicsEffect(nullptr);
        // The effect is gone, so the pointer must be reset for the next enable to make a new one.
        m_shadow = nullptr;
    }
}

void WindowWidthShadow::setCenterMargin(int margin)
{
    if (!layout())
        return;
    m_shadowMargin = margin;
    setContentsMargins(margin, margin, margin, margin);
}

void WindowWidthShadow::showMax()
{
    qDebug() << "WindowWidthShadow::showMax()";
    // No margin when maximized, so the content reaches the window's edges.
    m_layout->setContentsMargins(0, 0, 0, 0);
    showMaximized();
}

void WindowWidthShadow::showNor()
{
    qDebug() << "WindowWidthShadow::showNor()";
    m_layout->setContentsMargins(4, 4, 4, 4);
    setIsHideAsClose(false);
    showNormal();
}

void WindowWidthShadow::showMin()
{
    qDebug() << "WindowWidthShadow::showMin()";
    showMinimized();
}

void WindowWidthShadow::fullScreen()
{
    showFullScreen();
}

void WindowWidthShadow::winClose()
{
    close();
}

void WindowWidthShadow::winHideAsClose()
{
    // Set before hiding, so the property already reads true while the window hides.
    setIsHideAsClose(true);
    hide();
}

void WindowWidthShadow::winMax()
{
    showMax();
}

void WindowWidthShadow::winNor()
{
    showNor();
}

void WindowWidthShadow::setWinVisible(bool show)
{
    // A plain hide leaves the flag as it was.
    if (show)
        setIsHideAsClose(false);
    setVisible(show);
}

bool WindowWidthShadow::isHideAsClose() const
{
    return d->hideAsClose;
}

void WindowWidthShadow::setIsHideAsClose(bool hideAsClose)
{
    if (d->hideAsClose == hideAsClose)
        return;
    d->hideAsClose = hideAsClose;
    Q_EMIT isHideAsCloseChanged(hideAsClose);
}

void WindowWidthShadow::changeTitleBarHeight(int height)
{
    // With the default margin of 4, a height of 40 is stored as 44.
    titleBarHeight = height + m_shadowMargin;
}

void WindowWidthShadow::resizeWinSize(int width, int height)
{
    // The sizes given are for the content: 300 x 200 with margin 4 makes a window of 308 x 208.
    resize(width + 2 * m_shadowMargin, height + 2 * m_shadowMargin);
}

void WindowWidthShadow::centerInParent()
{
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    const QRect pg = parent->geometry();
    // A parent at x 100, 800 wide, and a window 300 wide give x = 100 + 500 / 2 = 350.
    move(pg.x() + (pg.width() - width()) / 2, pg.y() + (pg.height() - height()) / 2);
}

void WindowWidthShadow::moveOutoffScreen()
{
    move(0, m_outOfScreenY);
}

bool WindowWidthShadow::isOutoffScreen() const
{
    // Tests y alone, which is what moveOutoffScreen sets to -10000.
    return y() <= m_outOfScreenY;
}

void WindowWidthShadow::setArrowCursor()
{
    setCursor(Qt::ArrowCursor);
}

void WindowWidthShadow::setRealClose(bool realClose)
{
    m_realClose = realClose;
}

int WindowWidthShadow::winState() const
{
    return int(windowState());
}

void WindowWidthShadow::setDpi(double dpi)
{
    if (qFuzzyCompare(dpi, m_dpi))
        return;
    m_dpi = dpi;
    Q_EMIT dpiChanged(dpi);
}

void WindowWidthShadow::closeEvent(QCloseEvent *event)
{
    if (m_realClose) {
        event->accept();
        return;
    }
    // The window is shown again before the signal, so listeners find it on screen; ignoring the
    // event then keeps it open.
    if (isMaximizedState())
        winMax();
    else
        winNor();
    Q_EMIT signalPreClose();
    event->ignore();
}

void WindowWidthShadow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        // Both calls wait until the state change has been handled; with this as context, they are
        // dropped if the window is destroyed first.
        QTimer::singleShot(1, this, [this] { Q_EMIT winStateChanged(); });
        QTimer::singleShot(30, this, [this] { repaint(); });
    }
    FramelessWindow<QWidget>::changeEvent(event);
}
