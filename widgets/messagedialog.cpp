/*
 * A frameless message box with an icon, two texts and two buttons. The constructor builds the
 * widgets and wires the buttons; setTipMessage then fills in the text and derives the icon style
 * and the fixed size of the box from it. Mouse and keyboard share one path: Enter and Escape click
 * the buttons, whose handlers emit their own signal and then closeDialog with the result code.
 */
#include "widgets/messagedialog.h"

#include "app/guiutil.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The strings become the icon label's "type" property, so selectors in a style sheet have to use
// the same words. MSG_TYPE_INFO and values outside the enum both give "info".
QString styleValueOf(MessageDialog::MessageDialogType type)
{
    switch (type) {
    case MessageDialog::MSG_TYPE_WARN:
        return QStringLiteral("warn");
    case MessageDialog::MSG_TYPE_ERROR:
        return QStringLiteral("error");
    case MessageDialog::MSG_TYPE_CHECKED:
        return QStringLiteral("checked");
    default:
        return QStringLiteral("info");
    }
}

} // namespace

MessageDialog::MessageDialog(QWidget *parent) : BaseModalDialog(parent)
{
    // The box is all its own: the window manager's title bar around it made it a foreign box.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowTitle(tr("Corvandell PDF"));

    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_iconLabel->setFixedSize(48, 48);
    // Holds no text: setTipMessage gives it a height to push a short message down beside the icon.
    m_spacerLabel = new QLabel(this);
    m_tipLabel = new QLabel(this);
    m_tipLabel->setObjectName(QStringLiteral("tipLabel"));
    m_tipLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_tipLabel->setWordWrap(true);
    // Messages carry file names and server texts.
    m_tipLabel->setTextFormat(Qt::PlainText);
    m_infoLabel = new QLabel(this);
    m_infoLabel->setObjectName(QStringLiteral("infoLabel"));
    m_infoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_infoLabel->setWordWrap(true);
    m_infoLabel->setTextFormat(Qt::PlainText);
    m_cancelBtn = new QPushButton(tr("Cancel"), this);
    m_cancelBtn->setObjectName(QStringLiteral("borderBtn"));
    m_cancelBtn->setFixedSize(88, 32);
    m_confirmBtn = new QPushButton(tr("OK"), this);
    m_confirmBtn->setObjectName(QStringLiteral("fillBtn"));
    m_confirmBtn->setFixedSize(88, 32);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *top = new QHBoxLayout();
    top->setSpacing(12);
    top->setContentsMargins(0, 0, 0, 0);
    auto *iconColumn = new QVBoxLayout();
    iconColumn->setContentsMargins(0, 0, 0, 0);
    iconColumn->addWidget(m_iconLabel);
    // The stretch keeps the icon at the top when the text column is taller.
    iconColumn->addStretch();
    auto *textColumn = new QVBoxLayout();
    textColumn->setSpacing(0);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->addWidget(m_spacerLabel);
    textColumn->addWidget(m_tipLabel);
    textColumn->addWidget(m_infoLabel);
    top->addLayout(iconColumn);
    top->addLayout(textColumn);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    buttons->addWidget(m_cancelBtn);
    buttons->addWidget(m_confirmBtn);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(m_cancelBtn, &QPushButton::clicked, this, [this] {
        // Directly connected receivers of cancelClicked run before the closing is requested.
        Q_EMIT cancelClicked();
        Q_EMIT closeDialog(2);
    });
    connect(m_confirmBtn, &QPushButton::clicked, this, [this] {
        Q_EMIT confirmClicked();
        Q_EMIT closeDialog(1);
    });
}

void MessageDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The button that has the focus, else OK.
        if (focusWidget() == m_cancelBtn && !m_cancelBtn->isHidden()) {
            m_cancelBtn->click();
            return;
        }
        // isHidden() is true only for a button hidden explicitly, so the test does not depend on
        // the box being on screen, as isVisible() would.
        if (!m_confirmBtn->isHidden()) {
            m_confirmBtn->click();
            return;
        }
        // With OK hidden and the focus not on Cancel, the key goes on to the base class.
        break;
    case Qt::Key_Escape:
        if (!m_cancelBtn->isHidden())
            m_cancelBtn->click();
        else
            close();
        // Escape is fully handled here and does not reach the base class.
        return;
    default:
        break;
    }
    BaseModalDialog::keyPressEvent(event);
}

void MessageDialog::setTipMessage(const QString &message, MessageDialogType type, const QString &info)
{
    m_tipLabel->setText(message);
    const int h = GuiUtil::calcTextHeight(message, m_tipLabel->font(), 380);
    int a = qMax(h, 64);
    if (!info.isEmpty()) {
        m_infoLabel->setText(info);
        a += qMax(h, 40);
    }
    // The shorter the message, the more space above it: a height of 20 gets 16, one of 30 gets 10,
    // and from 37 on there is none.
    m_spacerLabel->setFixedHeight(h < 25 ? 16 : (h <= 36 ? 10 : 0));
    // Without an info text, a message height of 20 gives a = 64 and a box height of 204, just the
    // minimum; a height of 100 gives 240. The shadow margin is added on both sides.
    setFixedSize(480 + 2 * m_shadowMargin, 2 * m_shadowMargin + qMax(204, a + 140));
    setIconStyle(styleValueOf(type));
}

void MessageDialog::setIconStyle(const QString &style)
{
    m_iconLabel->setProperty("type", style);
    // Qt evaluates a style sheet's property selectors when a widget is polished, so a changed
    // property alone would leave the old picture in place.
    m_iconLabel->style()->unpolish(m_iconLabel);
    m_iconLabel->style()->polish(m_iconLabel);
}

void MessageDialog::hideCancelButton()
{
    m_cancelBtn->hide();
}

void MessageDialog::hideConfirmButton()
{
    // Enter then clicks a button only while Cancel has the focus.
    m_confirmBtn->hide();
}

void MessageDialog::setConfirmButtonText(const QString &text)
{
    m_confirmBtn->setText(text);
    // A text up to 64 wide gives 88, the width set in the constructor; one 100 wide gives 124.
    m_confirmBtn->setFixedWidth(qMax(GuiUtil::calcTextWidth(text, m_confirmBtn->font()), 64) + 24);
}

void MessageDialog::setCancelButtonText(const QString &text)
{
    m_cancelBtn->setText(text);
    m_cancelBtn->setFixedWidth(qMax(GuiUtil::calcTextWidth(text, m_cancelBtn->font()), 64) + 24);
}
