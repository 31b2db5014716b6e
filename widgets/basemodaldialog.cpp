/*
 * Runs a dialog in its own nested event loop. exec() shows the window and blocks until
 * closeDialog(code) is emitted by the close button, by closeEvent() or from elsewhere, then calls
 * exitAction() and returns the code. initBaseView() optionally builds the framed layout, and the
 * mouse handlers share m_dragging and m_lastPos to move the window by its surface.
 */
#include "widgets/basemodaldialog.h"

#include "app/guiutil.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

BaseModalDialog::BaseModalDialog(QWidget *parent) : QWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    QPalette pal = palette();
    const QColor background(QStringLiteral("#EAEDF0"));
    // All three groups get the colour, so the background does not change when the window is
    // inactive or disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, background);
        pal.setColor(group, QPalette::Highlight, background);
    }
    setPalette(pal);
}

BaseModalDialog::~BaseModalDialog() = default;

// The code is stored before exitAction() runs, because the default close() makes closeEvent() emit
// closeDialog(0) as well. With closeDialog(1), exec() still returns 1, while other listeners
// receive 1 and then 0.
int BaseModalDialog::exec()
{
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    connect(this, &BaseModalDialog::closeDialog, &loop, &QEventLoop::exit);
    // The loop lives on this stack frame, so the dialog may die under it; then the answer is "closed".
    QPointer<BaseModalDialog> self(this);
    connect(this, &QObject::destroyed, &loop, [&loop] { loop.exit(0); });
    const int result = loop.exec();
    if (!self)
        return 0;
    exitAction();
    return result;
}

void BaseModalDialog::exitAction()
{
    close();
}

QWidget *BaseModalDialog::contentWidget()
{
    return this;
}

void BaseModalDialog::setTitle(const QString &title)
{
    setWindowTitle(title);
}

// Call at most once, since a widget accepts a single top-level layout. The outer margin of
// m_shadowMargin keeps a strip around the panel in which its shadow can be painted.
void BaseModalDialog::initBaseView()
{
    m_visiblePanel = new QWidget(this);
    m_visiblePanel->setObjectName(QStringLiteral("visiblePanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(m_shadowMargin, m_shadowMargin, m_shadowMargin, m_shadowMargin);
    outer->addWidget(m_visiblePanel);

    auto *shadow = new QGraphicsDropShadowEffect(m_visiblePanel);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 20));
    shadow->setBlurRadius(16);
    m_visiblePanel->setGraphicsEffect(shadow);

    m_titleLabel = new QLabel(m_visiblePanel);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setFixedHeight(32);
    auto *titleLayout = new QHBoxLayout(m_titleLabel);
    titleLayout->setContentsMargins(12, 8, 12, 8);
    titleLayout->addStretch();
    m_closeBtn = new QPushButton(m_titleLabel);
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    m_closeBtn->setFixedSize(20, 20);
    titleLayout->addWidget(m_closeBtn);
    // The button only emits; during exec() the window is closed by the exitAction() that follows
    // the loop.
    connect(m_closeBtn, &QPushButton::clicked, this, [this] { Q_EMIT closeDialog(0); });

    m_contentArea = new QWidget(m_visiblePanel);
    auto *panelLayout = new QVBoxLayout(m_visiblePanel);
    panelLayout->setSpacing(0);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(m_titleLabel);
    panelLayout->addWidget(m_contentArea);
}

void BaseModalDialog::mousePressEvent(QMouseEvent *event)
{
    m_dragging = true;
    // Global coordinates are needed because the window moves under the pointer, which would shift
    // local ones.
    m_lastPos = event->globalPosition();
    QWidget::mousePressEvent(event);
}

void BaseModalDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        // The step since the previous event, not since the press: a delta of (1.5, -0.4) moves the
        // window by (2, 0).
        const QPointF delta = event->globalPosition() - m_lastPos;
        // std::lround rounds halves away from zero.
        move(pos() + QPoint(int(std::lround(delta.x())), int(std::lround(delta.y()))));
        m_lastPos = event->globalPosition();
    }
    QWidget::mouseMoveEvent(event);
}

void BaseModalDialog::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void BaseModalDialog::showEvent(QShowEvent *event)
{
    // A box placed by its caller, or moved by the user, stays where it is.
    if (isWindow() && !testAttribute(Qt::WA_Moved))
        GuiUtil::centreOverWindow(this, parentWidget());
    QWidget::showEvent(event);
}

// A slot called directly by closeDialog must not delete the dialog, as releaseFinished is emitted
// from it right afterwards.
void BaseModalDialog::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    Q_EMIT closeDialog(0);
    Q_EMIT releaseFinished();
}
