#include "widgets/checkpermissionwidget.h"

#include "widgets/dialogdef.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

CheckPermissionWidget::CheckPermissionWidget(const QString &fileName, const QString &action, QWidget *parent)
    : AbsDialogWidget(parent)
{
    setObjectName(QStringLiteral("CheckPermissionWidget"));
    setWindowTitle(tr("Encrypted File"));
    setFixedSize(480, 172);
    setWindowModality(Qt::ApplicationModal);

    m_mainFrame = new QFrame(this);
    m_mainFrame->setObjectName(QStringLiteral("c_checkMainFrame"));
    m_mainFrame->setFixedSize(480, 172);
    auto *layout = new QVBoxLayout(m_mainFrame);
    layout->setSpacing(20);
    layout->setContentsMargins(24, 24, 24, 24);

    auto *messageRow = new QHBoxLayout();
    messageRow->setSpacing(12);
    messageRow->setContentsMargins(0, 0, 0, 0);
    m_icon = new QLabel(m_mainFrame);
    m_icon->setObjectName(QStringLiteral("checkPwdImgLab"));
    m_icon->setFixedSize(48, 48);
    m_message = new QLabel(m_mainFrame);
    m_message->setObjectName(QStringLiteral("CheckPermissionLable"));
    m_message->setFixedSize(372, 48);
    m_message->setWordWrap(true);
    // The file name is outside text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setText(tr("%1  is an encrypted file. Please enter a password to %2 the file.").arg(fileName, action));
    messageRow->addWidget(m_icon);
    messageRow->addWidget(m_message);

    auto *inputColumn = new QVBoxLayout();
    inputColumn->setSpacing(3);
    inputColumn->setContentsMargins(0, 0, 0, 0);
    m_inputFrame = new QFrame(m_mainFrame);
    m_inputFrame->setObjectName(QStringLiteral("c_checkInputFrame"));
    m_inputFrame->setFixedSize(432, 32);
    auto *inputLayout = new QHBoxLayout(m_inputFrame);
    inputLayout->setSpacing(0);
    inputLayout->setContentsMargins(3, 3, 3, 3);
    m_edit = new QLineEdit(m_inputFrame);
    m_edit->setObjectName(QStringLiteral("CheckPermissionEdit"));
    m_edit->setFixedSize(388, 22);
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setClearButtonEnabled(false);
    m_edit->setPlaceholderText(tr("Please enter the password."));
    m_eyeBtn = new QToolButton(m_inputFrame);
    m_eyeBtn->setObjectName(QStringLiteral("c_mviewpwd"));
    m_eyeBtn->setFixedSize(20, 20);
    inputLayout->addWidget(m_edit);
    inputLayout->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    inputLayout->addWidget(m_eyeBtn);
    m_errorTip = new QLabel(tr(" "), m_mainFrame);
    m_errorTip->setObjectName(QStringLiteral("CheckPermissionErrLab"));
    m_errorTip->setFixedSize(432, 20);
    inputColumn->addWidget(m_inputFrame);
    inputColumn->addWidget(m_errorTip);

    layout->addLayout(messageRow);
    layout->addLayout(inputColumn);

    connect(&m_errorTimer, &QTimer::timeout, this, [this] {
        m_errorTimer.stop();
        m_errorTip->setText(tr(" "));
    });
    connect(m_edit, &QLineEdit::returnPressed, this,
            [this] { Q_EMIT SigButtonClicked(DialogDef::DIALOG_BTN_OK); });
    connect(m_eyeBtn, &QToolButton::clicked, this, &CheckPermissionWidget::toggleEcho);
}

QString CheckPermissionWidget::GetLineEditText() const
{
    return m_edit->text();
}

void CheckPermissionWidget::ShowErrorTips()
{
    m_errorTip->setText(tr("Incorrect password. Please try again."));
    m_errorTimer.start(3000);
}

void CheckPermissionWidget::DialogCloseClicked()
{
    // Whoever waits for the answer hears of the close; it hides the prompt itself.
    Q_EMIT SigButtonClicked(DialogDef::DIALOG_BTN_CLOSE);
}

void CheckPermissionWidget::toggleEcho()
{
    const bool hidden = m_edit->echoMode() == QLineEdit::Password;
    m_edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    m_eyeBtn->setIcon(QIcon(hidden ? QStringLiteral(":/img/common/permitEye.svg")
                                   : QStringLiteral(":/img/common/prohibitEye.svg")));
}
