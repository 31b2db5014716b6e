/*
 * Shows a notice with up to three buttons and slides it up out of sight when it is dismissed.
 * showSpringBar records the kind, sets the text and buttons for it and shows the bar; the recorded
 * kind then decides what the action button does. Dismissal goes through slideOut, whose animation
 * hides the bar at its end. The show and hide events, not the callers, report visibility through
 * shownChanged.
 */
#include "view/springbar.h"

#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>

SpringBar::SpringBar(const QSharedPointer<DocBusinessController> &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("springBar"));
    outer->addWidget(frame);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 6, 20, 6);
    m_message =
        new QLabel(tr("Document restrictions: The document is protected, enter a password to enable editing."), frame);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    row->addWidget(m_message);
    // The expanding spacer takes the spare width, which keeps the buttons at the far end of the
    // row.
    row->addSpacerItem(new QSpacerItem(20, 32, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_action = new QPushButton(QStringLiteral("Enable edit"), frame);
    m_action->setObjectName(QStringLiteral("enableEditButton"));
    m_action->setFixedSize(88, 24);
    row->addWidget(m_action);
    row->addSpacing(16);
    m_remind = new QPushButton(QStringLiteral("Do not show again"), frame);
    m_remind->setObjectName(QStringLiteral("springBarRemindButton"));
    m_remind->setFixedSize(140, 24);
    row->addWidget(m_remind);
    row->addSpacing(16);
    m_close = new QPushButton(frame);
    m_close->setObjectName(QStringLiteral("springBarCloseBtn"));
    m_close->setFixedSize(16, 16);
    row->addWidget(m_close);

    m_animation = new QPropertyAnimation(this, "geometry", this);
    m_animation->setDuration(150);
    // The bar stays visible during the slide and is hidden only when the animation reaches its
    // end, so shownChanged(false) comes after the movement.
    connect(m_animation, &QPropertyAnimation::finished, this, &QWidget::hide);
    connect(m_close, &QPushButton::clicked, this, &SpringBar::slideOut);
    connect(m_action, &QPushButton::clicked, this, &SpringBar::onAction);
    connect(m_remind, &QPushButton::clicked, this, &SpringBar::onRemind);
    // Connected once, here: a signal centre that the controller gets later would not be heard.
    if (controller && controller->signalCenter())
        connect(controller->signalCenter().data(), &SignalCenter::passEditPermission, this,
                &SpringBar::onPassEditPermission);
    m_remind->hide();
    hide();
}

void SpringBar::showSpringBar(const SpringType &kind)
{
    m_kind = kind;
    switch (kind) {
    case SpringPdfA:
        m_message->setText(QStringLiteral("This is a standard PDF/A file, and we do not recommend editing it."));
        m_action->setText(QStringLiteral("Enable edit"));
        m_action->hide();
        m_action->setFixedWidth(88);
        break;
    case SpringRestricted:
        m_message->setText(
            QStringLiteral("Document Restrictions: This document is protected, enter a password to enable editing."));
        m_action->setText(QStringLiteral("Enable edit"));
        m_action->show();
        m_action->setFixedWidth(88);
        break;
    case SpringScanned: {
        m_message->setText(QStringLiteral("This is a scanned PDF, Perform OCR to make it editable and searchable."));
        m_action->setText(QStringLiteral("Perform OCR"));
        m_action->show();
        m_action->setFixedWidth(104);
        m_remind->show();
        // When the user has opted out, the kind and texts are already set but the bar is not shown
        // by this call.
        appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
        if (config && config->getPreferences().general.springBarIsNotRemind)
            return;
        break;
    }
    default:
        return;
    }
    // Back from a slide-out: where it was before.
    if (m_animation->state() == QAbstractAnimation::Running || geometry().y() < 0) {
        // Stopping midway does not emit finished, so the bar is not hidden by it, but its geometry
        // stays wherever the slide had got to and has to be put back.
        m_animation->stop();
        // Invalid until the first slideOut, in which case the present geometry is kept.
        if (m_restGeometry.isValid())
            setGeometry(m_restGeometry);
    }
    show();
    raise();
}

void SpringBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Q_EMIT shownChanged(true);
}

void SpringBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    Q_EMIT shownChanged(false);
}

// Remembers the starting place for showSpringBar, then moves the bar up by its own height: a bar
// 44 high at y 0 ends at y -44, which showSpringBar recognises by the negative y.
void SpringBar::slideOut()
{
    const QRect from = geometry();
    m_restGeometry = from;
    m_animation->setStartValue(from);
    m_animation->setEndValue(QRect(from.x(), from.y() - from.height(), from.width(), from.height()));
    m_animation->start();
}

// The controller is held weakly, so it may be gone by the time of the click; nothing happens then.
// A PDF/A notice has no branch here, and its button is hidden.
void SpringBar::onAction()
{
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    if (!controller)
        return;
    if (m_kind == SpringScanned) {
        if (controller->signalCenter())
            Q_EMIT controller->signalCenter()->startOcr();
    } else if (m_kind == SpringRestricted) {
        // The bar goes away only if the permission is granted; otherwise it stays for another try.
        if (controller->checkPermissionWidthUI(PermissionKind::Edit, QString()))
            slideOut();
    }
}

void SpringBar::onRemind()
{
    if (appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg()) {
        // Changes a copy of the whole preferences and hands it back, so the other settings keep
        // their values. Without a configuration nothing is stored, but the bar still slides out.
        PreferencesParam preferences = config->getPreferences();
        preferences.general.springBarIsNotRemind = true;
        config->setPreferences(preferences);
    }
    slideOut();
}

void SpringBar::onPassEditPermission()
{
    // Permission can be granted without this bar's button. Only a visible restriction notice is
    // answered by it; the other kinds stay.
    if (m_kind == SpringRestricted && isVisible())
        slideOut();
}
