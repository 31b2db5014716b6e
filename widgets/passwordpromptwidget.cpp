/*
 * Builds a fixed-size password prompt and turns what the user does into SigButtonClicked. The
 * constructor lays out a message row above an input column, then wires Return, the eye button and
 * the tip timer. A caller waits for the signal, reads the line with GetLineEditText and, when the
 * password is refused, calls ShowErrorTips, which leaves the prompt up for another try. The tip is
 * cleared by the timer, not by typing.
 */
#include "widgets/passwordpromptwidget.h"
#include "widgets/lazyicon.h"

#include "widgets/dialogdef.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

PasswordPromptWidget::PasswordPromptWidget(const QString &message, const QString &messageName, QWidget *parent)
    : AbsDialogWidget(parent)
{
    setWindowTitle(tr("Encrypted File"));
    // The fixed sizes below add up to this one: across, 24 + 48 + 12 + 372 + 24 = 480; down, 24 +
    // 48 + 20 + 32 + 3 + 20 + 24 = 171 of 172. Enlarging one part alone makes the contents no
    // longer fit.
    setFixedSize(480, 172);
    setWindowModality(Qt::ApplicationModal);

    auto *mainFrame = new QFrame(this);
    mainFrame->setObjectName(QStringLiteral("c_checkMainFrame"));
    mainFrame->setFixedSize(480, 172);
    auto *layout = new QVBoxLayout(mainFrame);
    layout->setSpacing(20);
    layout->setContentsMargins(24, 24, 24, 24);

    auto *messageRow = new QHBoxLayout();
    messageRow->setSpacing(12);
    messageRow->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel(mainFrame);
    icon->setObjectName(QStringLiteral("checkPwdImgLab"));
    icon->setFixedSize(48, 48);
    m_message = new QLabel(mainFrame);
    m_message->setObjectName(messageName);
    m_message->setFixedSize(372, 48);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setText(message);
    messageRow->addWidget(icon);
    messageRow->addWidget(m_message);

    auto *inputColumn = new QVBoxLayout();
    inputColumn->setSpacing(3);
    inputColumn->setContentsMargins(0, 0, 0, 0);
    auto *inputFrame = new QFrame(mainFrame);
    inputFrame->setObjectName(QStringLiteral("c_checkInputFrame"));
    inputFrame->setFixedSize(432, 32);
    auto *inputLayout = new QHBoxLayout(inputFrame);
    inputLayout->setSpacing(0);
    inputLayout->setContentsMargins(3, 3, 3, 3);
    m_edit = new QLineEdit(inputFrame);
    m_edit->setObjectName(QStringLiteral("CheckPermissionEdit"));
    m_edit->setFixedSize(388, 22);
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setClearButtonEnabled(false);
    m_edit->setPlaceholderText(tr("Please enter the password."));
    m_eyeBtn = new QToolButton(inputFrame);
    m_eyeBtn->setObjectName(QStringLiteral("c_mviewpwd"));
    m_eyeBtn->setFixedSize(20, 20);
    inputLayout->addWidget(m_edit);
    inputLayout->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    inputLayout->addWidget(m_eyeBtn);
    // A blank text in a label of fixed size keeps the tip's place, so nothing moves when the error
    // text appears.
    m_errorTip = new QLabel(tr(" "), mainFrame);
    m_errorTip->setObjectName(QStringLiteral("CheckPermissionErrLab"));
    m_errorTip->setFixedSize(432, 20);
    inputColumn->addWidget(inputFrame);
    inputColumn->addWidget(m_errorTip);

    layout->addLayout(messageRow);
    layout->addLayout(inputColumn);

    m_tipTimer = new QTimer(this);
    // A QTimer repeats by default, so it is stopped on its first timeout; otherwise it would go on
    // firing every 3000 ms.
    connect(m_tipTimer, &QTimer::timeout, this, [this] {
        m_tipTimer->stop();
        m_errorTip->setText(tr(" "));
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { Q_EMIT SigButtonClicked(DialogDef::DIALOG_BTN_OK); });
    // The prompt's frame hands its focus to the password line: the user types at once.
    setFocusProxy(m_edit);
    connect(m_eyeBtn, &QToolButton::clicked, this, &PasswordPromptWidget::toggleEcho);
}

QString PasswordPromptWidget::GetLineEditText() const
{
    // text() gives the characters as typed, even while the echo mode masks them; nothing is
    // trimmed.
    return m_edit->text();
}

void PasswordPromptWidget::ShowErrorTips()
{
    m_errorTip->setText(tr("Incorrect password. Please try again."));
    // Starting a running timer restarts it: refusals at 0 and 2000 ms clear the tip at 5000 ms.
    m_tipTimer->start(3000);
    // The refused text stays, selected, so that the next try replaces it instead of being appended to it unseen.
    m_edit->selectAll();
    m_edit->setFocus();
}

void PasswordPromptWidget::DialogCloseClicked()
{
    // Whoever waits for the answer hears of the close, instead of the frame being hidden under it.
    Q_EMIT SigButtonClicked(DialogDef::DIALOG_BTN_CLOSE);
}

void PasswordPromptWidget::toggleEcho()
{
    // Read before the mode changes, since the old state picks both the new mode and the icon: a
    // masked line becomes readable and gets permitEye.
    const bool hidden = m_edit->echoMode() == QLineEdit::Password;
    m_edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    m_eyeBtn->setIcon(
        lazyIcon(hidden ? QStringLiteral(":/img/common/permitEye.svg") : QStringLiteral(":/img/common/prohibitEye.svg")));
}
