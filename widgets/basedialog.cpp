/*
 * Frames a dialog's content between its own title bar and a row of buttons, and reports presses
 * without deciding what they mean. Row clicks leave as SigDialogBtn with the button's id, the
 * close button's as SigDialogClose, and DialogBtnSlot() passes an id on to the content. The
 * constructor makes the full set of standard buttons, from which SetButtons() deletes those not
 * wanted. The frame's size is derived from the content, the title height and the row, so
 * m_rowVisible has to be settled before fixFrameSize() runs.
 */
#include "widgets/basedialog.h"

#include "widgets/dialogdef.h"

#include <windowagent/widgetwindowagent.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The caption stays in English here: InitBottom() translates it for display and uses the original
// as the object name.
struct StandardButton
{
    int id;
    const char *caption;
};

// Left to right in the row, after the spacer.
const StandardButton kStandardButtons[] = {
    {DialogDef::DIALOG_BTN_CANCEL, QT_TRANSLATE_NOOP("QWidget", "Cancel")},
    {DialogDef::DIALOG_BTN_NO, QT_TRANSLATE_NOOP("QWidget", "No")},
    {DialogDef::DIALOG_BTN_RETRY, QT_TRANSLATE_NOOP("QWidget", "Retry")},
    {DialogDef::DIALOG_BTN_RENAME, QT_TRANSLATE_NOOP("QWidget", "Rename")},
    {DialogDef::DIALOG_BTN_APPLY, QT_TRANSLATE_NOOP("QWidget", "Apply")},
    {DialogDef::DIALOG_BTN_YES, QT_TRANSLATE_NOOP("QWidget", "Yes")},
    {DialogDef::DIALOG_BTN_OK, QT_TRANSLATE_NOOP("QWidget", "OK")},
};

} // namespace

BaseDialog::BaseDialog(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("BaseDialog"));
    // Only a starting size; fixFrameSize() replaces it once there is content.
    setFixedSize(1024, 768);
    auto *frameLayout = new QHBoxLayout(this);
    frameLayout->setSpacing(0);
    frameLayout->setContentsMargins(0, 0, 0, 0);

    m_mainWidget = new QWidget(this);
    m_mainWidget->setObjectName(QStringLiteral("BaseDialogMain"));
    frameLayout->addWidget(m_mainWidget);
    m_mainLayout = new QVBoxLayout(m_mainWidget);
    m_mainLayout->setSpacing(0);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);

    m_titleLabel = new QLabel(m_mainWidget);
    m_titleLabel->setObjectName(QStringLiteral("DlgTitle"));
    m_titleLabel->setFixedHeight(m_titleHeight);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    // Window titles may carry file names.
    m_titleLabel->setTextFormat(Qt::PlainText);
    // A layout on the label itself lets the close button lie over the title, 10 pixels from the
    // right edge.
    auto *titleLayout = new QHBoxLayout(m_titleLabel);
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(0, 0, 10, 0);
    m_closeBtn = new QToolButton(m_titleLabel);
    m_closeBtn->setObjectName(QStringLiteral("DlgCloseBtn"));
    m_closeBtn->setFixedSize(20, 20);
    titleLayout->addWidget(m_closeBtn, 0, Qt::AlignRight);

    m_bottomWidget = new QWidget(m_mainWidget);
    m_mainLayout->addWidget(m_titleLabel);
    m_mainLayout->addWidget(m_bottomWidget);

    // Connected before the agent's own close request, so that the manager sees the close button first.
    connect(m_closeBtn, &QToolButton::clicked, this, &BaseDialog::SigDialogClose);

    m_agent = new vyxwindowagent::WidgetWindowAgent(this);
    m_agent->setup(this);
    m_agent->setTitleBar(m_titleLabel);
    m_agent->setSystemButton(vyxwindowagent::SystemButton::Close, m_closeBtn);

    InitBottom();
}

BaseDialog::~BaseDialog() = default;

void BaseDialog::InitBottom()
{
    m_bottomWidget->setFixedHeight(m_bottomHeight);
    m_bottomWidget->setObjectName(QStringLiteral("BottomDlg"));

    m_buttonGroup = new QButtonGroup(m_bottomWidget);
    // Connected to the group, so buttons that AddButton() makes later are covered as well.
    connect(m_buttonGroup, &QButtonGroup::idClicked, this, &BaseDialog::SigDialogBtn);

    m_bottomLayout = new QHBoxLayout(m_bottomWidget);
    // Pushes the buttons to the right. While it is at index 0, SetButtons() takes it as the sign
    // that no widget was put at the left end.
    m_bottomLayout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_buttonLayout = new QHBoxLayout();
    m_buttonLayout->setSpacing(12);
    m_buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_bottomLayout->addLayout(m_buttonLayout);
    m_bottomLayout->setSpacing(0);
    m_bottomLayout->setContentsMargins(24, 0, 24, 24);

    for (const StandardButton &standard : kStandardButtons) {
        QPushButton *button = AddButton(QCoreApplication::translate("QWidget", standard.caption), standard.id);
        // Fixed English names whatever the language, for the style sheet.
        button->setObjectName(QString::fromLatin1(standard.caption));
    }
}

// The width is the text's, at least 56, plus 32: a text of 30 gives 88, one of 100 gives 132. The
// text also becomes the object name, which InitBottom() overrides for the standard buttons.
QPushButton *BaseDialog::AddButton(const QString &text, int id)
{
    const int textWidth = QFontMetrics(font()).boundingRect(text).width();
    auto *button = new QPushButton(text, m_bottomWidget);
    button->setFixedSize(qMax(textWidth, 56) + 32, 32);
    button->setObjectName(text);
    m_buttonGroup->addButton(button, id);
    m_buttonLayout->addWidget(button);
    return button;
}

QPushButton *BaseDialog::button(int id) const
{
    return qobject_cast<QPushButton *>(m_buttonGroup->button(id));
}

// Can only narrow the standard set: a button outside the mask is deleted, and a later call with a
// wider mask does not bring it back. Buttons added from texts by an earlier call go through the
// same test, and id 0 matches no mask.
void BaseDialog::SetButtons(int mask, const QList<QString> &texts)
{
    // A copy of the list, so removing buttons from the group does not disturb the loop.
    const QList<QAbstractButton *> buttons = m_buttonGroup->buttons();
    for (QAbstractButton *button : buttons) {
        if (m_buttonGroup->id(button) & mask) {
            button->show();
        } else {
            m_buttonGroup->removeButton(button);
            m_buttonLayout->removeWidget(button);
            button->setParent(nullptr);
            delete button;
        }
    }
    // The frame has no window-system title bar on this desktop, so its own close button stays: it is the only
    // way to close a box without buttons.
    m_closeBtn->show();

    // The ids are the positions in texts, starting at 0.
    for (int i = 0; i < texts.size(); ++i)
        AddButton(texts.at(i), i);

    const bool closeOnly = mask == DialogDef::DIALOG_BTN_DEFAULT_CLOSE || mask == DialogDef::DIALOG_BTN_CLOSE;
    const bool noBottomWidget = m_bottomLayout->count() > 0 && m_bottomLayout->itemAt(0)->spacerItem() != nullptr;
    // Kept in a member because isVisible() would be false as long as the frame itself is not
    // shown. The frame is not resized here; that happens in the next call that runs
    // fixFrameSize().
    m_rowVisible = !(closeOnly && texts.isEmpty() && noBottomWidget);
    m_bottomWidget->setVisible(m_rowVisible);
}

bool BaseDialog::SetDialogWidget(QSharedPointer<AbsDialogWidget> content)
{
    if (!content)
        return false;
    // A replaced content may live on elsewhere, and while connected it could still switch this
    // frame's buttons or report presses through it.
    if (m_content) {
        m_content->hide();
        disconnect(m_content.data(), &AbsDialogWidget::SigButtonEnable, this, &BaseDialog::SlotBtnEnable);
        disconnect(m_content.data(), &AbsDialogWidget::SigDialogBtn, this, &BaseDialog::SigDialogBtn);
        m_mainLayout->removeWidget(m_content.data());
    }
    // Drops the reference to the previous content, which may delete it; hence the unhooking above
    // comes first.
    m_content = content;
    // The previous content may have disabled it through SigButtonEnable.
    m_closeBtn->setEnabled(true);
    connect(m_content.data(), &AbsDialogWidget::SigButtonEnable, this, &BaseDialog::SlotBtnEnable);
    connect(m_content.data(), &AbsDialogWidget::SigDialogBtn, this, &BaseDialog::SigDialogBtn);
    // Measured before the content enters the layout, which may otherwise give it a size taken from
    // the frame.
    fixFrameSize();
    setWindowTitle(m_content->windowTitle());
    m_titleLabel->setText(m_content->windowTitle());
    setWindowModality(m_content->windowModality());
    // A content that names the widget to type into (a password line) gets the frame's focus there.
    setFocusProxy(m_content->focusProxy());
    // Replaces the name the content gave itself, so from here on it cannot be found under the old
    // one.
    m_content->setObjectName(QStringLiteral("DialogMain"));
    // Index 1 is between the title and the bottom row.
    m_mainLayout->insertWidget(1, m_content.data());
    return true;
}

QSharedPointer<AbsDialogWidget> BaseDialog::GetDialogWidget() const
{
    return m_content;
}

QString BaseDialog::GetDialogID() const
{
    return m_content ? m_content->GetDialogID() : QString();
}

// Detaches the content and its bottom widget, so that deleting the frame does not delete them as
// children. The frame keeps its own reference, so GetDialogWidget() still returns the content
// afterwards.
QSharedPointer<AbsDialogWidget> BaseDialog::TakeDialogWidget()
{
    if (m_content) {
        m_mainLayout->removeWidget(m_content.data());
        m_content->setParent(nullptr);
        if (QWidget *bottom = m_content->DefBottomWidget()) {
            m_bottomLayout->removeWidget(bottom);
            bottom->setParent(nullptr);
        }
    }
    return m_content;
}

void BaseDialog::fixFrameSize()
{
    const int contentWidth = m_content ? m_content->width() : width();
    const int contentHeight = m_content ? m_content->height() : 0;
    // Content of 480 by 272 with a title of 50 and a row of 60 makes 480 by 382, or 480 by 322
    // when the row is hidden.
    setFixedSize(contentWidth, contentHeight + m_titleHeight + (m_rowVisible ? m_bottomHeight : 0));
}

void BaseDialog::SetTitleHeight(int height)
{
    m_titleHeight = height;
    m_titleLabel->setFixedHeight(height);
    fixFrameSize();
}

void BaseDialog::SetBottomHeight(int height)
{
    m_bottomHeight = height;
    m_bottomWidget->setFixedHeight(height);
    fixFrameSize();
}

void BaseDialog::SetDefBottomWidget(QWidget *widget)
{
    if (!widget)
        return;
    // Goes in front of the spacer, so a SetButtons() call after this keeps the row even for a box
    // that can only be closed. Called after SetButtons(), it leaves m_rowVisible as it was.
    m_bottomLayout->insertWidget(0, widget);
    // The row only grows here: a widget 80 high raises a row of 56 to 80, one 40 high leaves it at
    // 56.
    m_bottomHeight = qMax(widget->height(), m_bottomWidget->height());
    m_bottomWidget->setFixedHeight(m_bottomHeight);
    fixFrameSize();
}

int BaseDialog::GetTitleHeight() const
{
    return m_titleHeight;
}

// Differs from m_bottomHeight while the row is hidden: the stored height is kept, but 0 is
// reported.
int BaseDialog::GetBottomHeight() const
{
    return m_rowVisible ? m_bottomHeight : 0;
}

void BaseDialog::SlotBtnEnable(int iBtnId, bool bEnable)
{
    ButtonEnable(iBtnId, bEnable);
}

// The close button is not in the group and needs its own branch. Ids without a button are ignored.
void BaseDialog::ButtonEnable(int id, bool enable)
{
    if (id == DialogDef::DIALOG_BTN_CLOSE) {
        m_closeBtn->setEnabled(enable);
        return;
    }
    if (QAbstractButton *button = m_buttonGroup->button(id))
        button->setEnabled(enable);
}

void BaseDialog::DialogBtnSlot(int id)
{
    if (m_content)
        m_content->DialogBtnSlot(id);
}

// QWidget::show() is not virtual, so raising and activating happen only when the call is made on a
// BaseDialog.
void BaseDialog::show()
{
    // Goes to the content's focus proxy if SetDialogWidget() found one.
    setFocus(Qt::OtherFocusReason);
    QWidget::show();
    raise();
    activateWindow();
}

void BaseDialog::showEvent(QShowEvent *event)
{
    // The content hides itself when constructed, so showing the frame alone would leave it hidden.
    if (m_content)
        m_content->show();
    QWidget::showEvent(event);
}

void BaseDialog::hideEvent(QHideEvent *event)
{
    if (m_content)
        m_content->hide();
    QWidget::hideEvent(event);
}

void BaseDialog::keyPressEvent(QKeyEvent *event)
{
    // As in any desktop dialog: Escape is the close button; Return on a button that has the keyboard is that
    // button, as Space is; Return, when nothing of the content has the keyboard, is the filled button (OK or Yes).
    const int key = event->key();
    // Enter on the number pad carries the keypad modifier and must still count; with any other
    // modifier the key is left to Qt.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Escape && m_closeBtn->isEnabled()) {
        m_closeBtn->click();
        return;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Outside a QDialog a push button lets Return through to here.
    auto *focused = qobject_cast<QAbstractButton *>(focusWidget());
    if (enter && focused && (qobject_cast<QPushButton *>(focused) || focused == m_closeBtn) && isAncestorOf(focused)) {
        if (focused->isEnabled())
            focused->click();
        // Return on a disabled button ends here too, so it does not fall through to the filled
        // button.
        return;
    }
    // The frame itself has the focus when the content named no focus proxy.
    if (enter && (!focusWidget() || focusWidget() == this)) {
        for (QAbstractButton *button : m_buttonGroup->buttons()) {
            // These are the English names from InitBottom(), so the match works in every language.
            const QString name = button->objectName();
            if ((name == QLatin1String("OK") || name == QLatin1String("Yes")) && button->isVisible() &&
                button->isEnabled()) {
                button->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

void BaseDialog::closeEvent(QCloseEvent *event)
{
    // The request runs through the content's DialogCloseClicked(), which a content may override.
    if (m_content) {
        // The content decides; the frame goes only when the manager hides it.
        m_content->DialogBtnSlot(DialogDef::DIALOG_BTN_CLOSE);
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
