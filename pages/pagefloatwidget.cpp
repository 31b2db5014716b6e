/*
 * Builds a small bar of three buttons and turns each click into a call on the page organiser,
 * after which the bar hides. No page index is passed, so the organiser must still know its page
 * when the click comes. The two rotations are also reported to analytics, before the organiser is
 * called.
 */
#include "pages/pagefloatwidget.h"

#include "app/singleton.h"
#include "pages/pagemanageview.h"
#include "services/analytics/gadealer.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>

PageFloatWidget::PageFloatWidget(PageManageView *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    initUi();
    ConnectSig();
}

void PageFloatWidget::initUi()
{
    // The sizes depend on each other: 108 by 48 less the margins leaves the frame's 84 by 28, and
    // three buttons of 20 with two gaps of 8 and margins of 4 fill those 84. The outer margins
    // also give the shadow room.
    setFixedSize(108, 48);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 30));
    shadow->setBlurRadius(12);
    setGraphicsEffect(shadow);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 10);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("pageFloatFrame"));
    frame->setFixedSize(84, 28);
    outer->addWidget(frame);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(8);
    auto button = [frame, row](const char *name) {
        auto *b = new QPushButton(frame);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(20, 20);
        // A click must not take the keyboard focus away from the widget that has it.
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    m_counterBtn = button("pageFloatCounterBtn");
    m_alongBtn = button("pageFloatAlongBtn");
    m_deleteBtn = button("pageFloatDeleteBtn");
}

void PageFloatWidget::ConnectSig()
{
    auto ga = [](const QString &direction) {
        if (auto dealer = Singleton<GaDealer>::instance())
            dealer->sendGaData(QStringLiteral("PageOrganization"), QStringLiteral("RotatePage"),
                               QList<QString>{direction, QStringLiteral("FromPage")}, false);
    };
    // With m_view as the context, the connection ends when the organiser is destroyed.
    connect(m_alongBtn, &QPushButton::clicked, m_view, [this, ga] {
        ga(QStringLiteral("Clockwise"));
        m_view->onAlongRotatePage();
        hide();
    });
    connect(m_counterBtn, &QPushButton::clicked, m_view, [this, ga] {
        ga(QStringLiteral("AntiClockwise"));
        m_view->onCounterRotatePage();
        hide();
    });
    connect(m_deleteBtn, &QPushButton::clicked, m_view, [this] {
        m_view->onDeleteRotatePage();
        hide();
    });
}

// A press beside the buttons is passed on to the parent widget.
void PageFloatWidget::mousePressEvent(QMouseEvent *event)
{
    event->ignore();
}
