/*
 * Turns presses on a vertical strip of checkable buttons into page numbers for the navigation
 * pane. A press goes from the button group to slotButtonGroupClicked, which clears the other
 * buttons and emits toSwitchNaviView with the page, or with 0 to close the pane. switchButton
 * sends requests from code down the same path, and slotHideNavi clears the strip and closes the
 * pane. The map from pages to buttons can be filled only after setupUi has made the buttons.
 */
#include "mainwindow/navigationbar.h"
#include "widgets/lazyicon.h"

#include "app/singleton.h"
#include "services/analytics/gadealer.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The buttons share a group so that a press unchecks the others. A checkable button of a group that takes the
// focus takes the Tab stop from the group's other checkable buttons, as radio buttons do, which would leave only
// one of them reachable by keyboard: each stays a Tab stop here.
class NavigationBarButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        // The base handler is what takes the Tab stops away, so they are given back after it.
        QPushButton::focusInEvent(event);
        if (QButtonGroup *buttons = group()) {
            for (QAbstractButton *btn : buttons->buttons())
                btn->setFocusPolicy(Qt::StrongFocus);
        }
    }
};

} // namespace

NavigationBar::NavigationBar(QWidget *parent) : QFrame(parent)
{
    setupUi();
    m_buttons = {{0, nullptr},         {1, m_bookmarkBtn}, {2, m_thumbnailBtn},
                 {3, m_annexBtn},      {4, m_annotBtn},    {5, m_layoutBtn}};

    m_bookmarkBtn->setIcon(lazyIcon(QStringLiteral(":/img/NavigationBar/bookmark.svg")));
    m_thumbnailBtn->setIcon(lazyIcon(QStringLiteral(":/img/NavigationBar/thumbnail.svg")));
    m_annotBtn->setIcon(lazyIcon(QStringLiteral(":/img/NavigationBar/comment.svg")));
    for (QPushButton *btn : {m_bookmarkBtn, m_thumbnailBtn, m_annotBtn})
        btn->setIconSize(QSize(20, 20));
    m_bookmarkBtn->setToolTip(QStringLiteral("Bookmarks"));
    m_thumbnailBtn->setToolTip(QStringLiteral("Thumbnail"));
    m_annotBtn->setToolTip(QStringLiteral("Commnet List"));
    m_layoutBtn->hide();
    m_annexBtn->hide();

    // Pressed, not clicked: at this moment the button still has its old check state, which the
    // slot reads to tell opening from closing.
    connect(m_group, &QButtonGroup::buttonPressed, this, &NavigationBar::slotButtonGroupClicked);
}

void NavigationBar::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("NavigationBar"));
    resize(40, 560);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_horizontalLayout = new QHBoxLayout(this);
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_horizontalLayout->setSpacing(1);
    m_horizontalLayout->setContentsMargins(0, 1, 0, 1);
    m_widget = new QWidget(this);
    m_widget->setObjectName(QStringLiteral("widget"));
    m_widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_verticalLayout = new QVBoxLayout(m_widget);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(16);
    m_verticalLayout->setContentsMargins(6, 8, 6, 0);
    m_group = new QButtonGroup(this);
    m_group->setObjectName(QStringLiteral("buttonGroup"));
    // An exclusive group would not let a press uncheck its checked button, so the slot clears the
    // others itself.
    m_group->setExclusive(false);
    auto makeButton = [this](const char *name) {
        QPushButton *btn = new NavigationBarButton(m_widget);
        btn->setObjectName(QLatin1String(name));
        btn->setFixedSize(28, 28);
        btn->setCheckable(true);
        btn->setAutoExclusive(false);
        m_group->addButton(btn);
        m_verticalLayout->addWidget(btn);
        return btn;
    };
    m_thumbnailBtn = makeButton("thumbnailBtn");
    m_bookmarkBtn = makeButton("bookmarkBtn");
    m_bookmarkBtn->setChecked(false);
    m_annexBtn = makeButton("annexBtn");
    m_annotBtn = makeButton("annotBtn");
    m_layoutBtn = makeButton("layoutBtn");
    m_verticalLayout->addItem(new QSpacerItem(20, 326, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_horizontalLayout->addWidget(m_widget);
    setWindowTitle(tr("Form"));
}

void NavigationBar::switchButton(int page)
{
    // An unknown page gives null and closes the pane, as 0 does. The button is checked after the
    // slot has run; checked before, it would look like a press on the open page.
    QAbstractButton *btn = m_buttons.value(page);
    slotButtonGroupClicked(btn);
    if (btn)
        btn->setChecked(true);
}

void NavigationBar::slotHideNavi()
{
    for (QAbstractButton *btn : m_group->buttons())
        btn->setChecked(false);
    Q_EMIT toSwitchNaviView(0);
}

void NavigationBar::slotButtonGroupClicked(QAbstractButton *btn)
{
    const int page = btn ? m_buttons.key(btn, 0) : 0;
    for (QAbstractButton *other : m_group->buttons()) {
        if (other != btn)
            other->setChecked(false);
    }
    if (!btn) {
        Q_EMIT toSwitchNaviView(0);
        return;
    }
    // A press on the unchecked bookmark button emits 1 and the release then checks it; the next
    // press finds it checked and emits 0.
    Q_EMIT toSwitchNaviView(btn->isChecked() ? 0 : page);

    // The action depends on the button alone, so a press that closes the pane is reported too. The
    // annex and layout buttons leave it empty and send nothing.
    QString action;
    if (btn == m_thumbnailBtn)
        action = QStringLiteral("Thumbnail");
    else if (btn == m_bookmarkBtn)
        action = QStringLiteral("Bookmark");
    else if (btn == m_annotBtn)
        action = QStringLiteral("CommentList");
    if (!action.isEmpty())
        Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("NavigationPane"), action, QStringLiteral("Null"),
                                                    false);
}
