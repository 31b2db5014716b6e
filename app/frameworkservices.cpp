// The process-wide services of Framework that every layer may use: tips, screen checks and temporary folders.
#include "app/framework.h"

#include "app/guiutil.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStandardPaths>
#include <QToolButton>
#include <QtDebug>


// QRect::contains() wants the whole rect inside, so one that straddles two monitors gives false,
// and so does a null rect. The geometry is the full screen, panels included.
bool Framework::checkIsInScreen(const QRect &rect) const
{
    QScreen *screen = nullptr;
    if (QWidget *window = activeMainWidget())
        screen = window->screen();
    // Covers both a missing main window and a window that reports no screen.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen && screen->geometry().contains(rect);
}

// The tip has no parent, so WA_DeleteOnClose is what frees it. The button and the end of the fade
// both go through close(); layouts, shadow and animation are children of the tip and go with it.
void Framework::showTips(const QString &text)
{
    QWidget *window = activeMainWidget();
    if (!window)
        return;
    const int textWidth = GuiUtil::calcTextWidth(text, 13);
    // The 80 is what surrounds the text: margins 2 x 8 and 2 x 16, spacing 12, button 20. A text
    // 150 wide gives 230; up to 100 the tip stays at 180.
    const int tipWidth = textWidth <= 100 ? 180 : textWidth + 80;

    auto *tip = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    tip->setAttribute(Qt::WA_DeleteOnClose);
    GuiUtil::setTranslucentWindow(tip);
    tip->setAttribute(Qt::WA_StyledBackground);
    tip->setFixedSize(tipWidth, 56);

    auto *outer = new QHBoxLayout(tip);
    // This margin leaves room for the shadow, which is painted outside frame but cannot leave the
    // tip.
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(0);
    auto *frame = new QWidget(tip);
    frame->setObjectName(QStringLiteral("fullScreenTip"));
    outer->addWidget(frame);

    auto *inner = new QHBoxLayout(frame);
    inner->setContentsMargins(16, 0, 16, 0);
    inner->setSpacing(12);
    auto *label = new QLabel(text, frame);
    label->setObjectName(QStringLiteral("fullScreenText"));
    // Tips may carry server messages: never interpret them as rich text.
    label->setTextFormat(Qt::PlainText);
    auto *close = new QToolButton(frame);
    close->setObjectName(QStringLiteral("fullScreenBtn"));
    close->setFixedSize(20, 20);
    inner->addWidget(label);
    inner->addWidget(close);
    connect(close, &QToolButton::clicked, tip, &QWidget::close);

    auto *shadow = new QGraphicsDropShadowEffect(tip);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 20));
    shadow->setBlurRadius(16);
    frame->setGraphicsEffect(shadow);

    const QRect area = window->geometry();
    // Centred across the window: at x 100 and 1000 wide, a 230 wide tip lands at 100 + 385 = 485.
    tip->move(area.x() + (area.width() - tipWidth) / 2, area.y() + 150);

    auto *fade = new QPropertyAnimation(tip, QByteArrayLiteral("windowOpacity"), tip);
    fade->setDuration(3000);
    // The keys are measured on eased progress, which is time squared here: 0.8 is reached at about
    // 2.3 s, and the rest of the fade takes the last 0.7 s.
    fade->setKeyValueAt(0, 1.0);
    fade->setKeyValueAt(0.6, 0.8);
    fade->setKeyValueAt(1, 0.0);
    fade->setEasingCurve(QEasingCurve::InQuad);
    connect(fade, &QPropertyAnimation::finished, tip, &QWidget::close);
    fade->start();
    tip->show();
}

QString Framework::appTempDir(const QString &name)
{
    const QString base = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                                         QStringLiteral("/tmp"));
    // An empty name means the base folder itself; mkpath() below also creates missing parents.
    const QString path = name.isEmpty() ? base : QDir::cleanPath(base + QLatin1Char('/') + name);
    if (!QDir(path).exists())
        QDir().mkpath(path);
    qInfo() << "appTempDir ==>" << path;
    return path;
}

QString Framework::userGuidePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/UserGuide/Corvandell PDF User Guide.pdf");
}

