/*
 * Covers its parent with a mask that holds a progress ring and a Cancel button, centred between
 * two stretches. With progress, the caller drives the ring through setProgress; without it, an
 * endless animation drives the ring's value property. Cancel only reports and closes the mask, so
 * stopping the work is up to whoever receives cancelClicked.
 */
#include "widgets/processingwithcancel.h"

#include "widgets/progresswidget.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

ProcessingWithCancel::ProcessingWithCancel(bool hasProgress, QWidget *parent)
    : QWidget(parent), m_hasProgress(hasProgress)
{
    setWindowFlags(windowFlags() | Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                   | Qt::NoDropShadowWindowHint);

    m_maskLabel = new QLabel(this);
    m_maskLabel->setObjectName(QStringLiteral("maskLabel"));
    m_progress = new ProgressWidget(m_maskLabel);
    m_progress->setFixedSize(80, 80);
    m_cancelBtn = new QPushButton(tr("Cancel"), m_maskLabel);
    m_cancelBtn->setObjectName(QStringLiteral("borderBtn"));
    m_cancelBtn->setFixedSize(88, 32);
    auto *maskLayout = new QVBoxLayout(m_maskLabel);
    maskLayout->setSpacing(0);
    maskLayout->setContentsMargins(0, 0, 0, 0);
    maskLayout->addStretch();
    maskLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    maskLayout->addWidget(m_cancelBtn, 0, Qt::AlignCenter);
    maskLayout->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_maskLabel);

    // The parent's size is taken once; a later resize of the parent is not followed.
    setFixedSize(parent ? parent->size() : QSize(320, 280));

    m_progress->setHasProgress(hasProgress);
    if (!hasProgress) {
        m_progress->setShowText(false);
        // Owned by the ring, so the turning stops when the ring goes.
        auto *animation = new QPropertyAnimation(m_progress, "value", m_progress);
        // In turning mode the value sets the arc's start, so 0 to 100 is one full turn in 1200 ms.
        // Both ends draw the same picture, which makes the loop seamless.
        animation->setStartValue(0);
        animation->setEndValue(100);
        animation->setDuration(1200);
        animation->setLoopCount(-1);
        animation->start();
    }

    connect(m_cancelBtn, &QPushButton::clicked, this, [this] {
        // Emitted before close(), so directly connected receivers run while the mask is still up.
        Q_EMIT cancelClicked();
        close();
    });
}

void ProcessingWithCancel::hideCancel()
{
    // A hidden button takes no room in the layout, so the ring moves to the middle.
    m_cancelBtn->hide();
}

void ProcessingWithCancel::setProgress(double fraction)
{
    // The cast truncates: 0.999 shows 99%, and 100% needs the full 1.0.
    m_progress->setValue(int(fraction * 100));
    // Paints at once instead of waiting for the event loop, which work on the GUI thread may be
    // holding up.
    m_progress->repaint();
}

void ProcessingWithCancel::showCenter()
{
    if (QWidget *parent = parentWidget()) {
        move((parent->width() - width()) / 2, (parent->height() - height()) / 2);
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Without a parent, move() takes screen coordinates, so the area's own origin is added.
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    show();
}
