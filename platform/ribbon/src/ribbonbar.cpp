/*
 * Puts a tab row, with the quick access bar, the tabs and the right-hand buttons, above a stack of
 * pages. addPage appends to m_pages and to the tab bar together, so a tab's index is also its
 * page's index, and the tab bar alone keeps the current one. A tab change, whether clicked or set
 * by setCurrentPageIndex, ends in onTabChanged, which fills, raises and announces the page.
 * Between beginUpdate and endUpdate layout is put off until the outermost endUpdate.
 */
#include <ribbon/ribbonbar.h>

#include <ribbon/ribbongroup.h>
#include <ribbon/ribbonpage.h>
#include <ribbon/ribbonquickaccessbar.h>

#include "ribbontabbar_p.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vyxribbon {

RibbonBar::RibbonBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RibbonBar"));
    setAttribute(Qt::WA_StyledBackground, true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *tabRow = new QWidget(this);
    tabRow->setObjectName(QStringLiteral("RibbonTabRow"));
    tabRow->setAttribute(Qt::WA_StyledBackground, true);
    auto *rowLayout = new QHBoxLayout(tabRow);
    rowLayout->setContentsMargins(4, 0, 6, 0);
    rowLayout->setSpacing(8);
    m_quickBar = new RibbonQuickAccessBar(tabRow);
    rowLayout->addWidget(m_quickBar);
    m_tabBar = new RibbonTabBar(tabRow);
    rowLayout->addWidget(m_tabBar, 0, Qt::AlignBottom);
    // The stretch takes the spare width, which keeps the tabs at the left and pushes the buttons
    // of m_rightLayout to the right edge.
    rowLayout->addStretch(1);
    m_rightLayout = new QHBoxLayout;
    m_rightLayout->setSpacing(2);
    rowLayout->addLayout(m_rightLayout);
    outer->addWidget(tabRow);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("RibbonPageArea"));
    outer->addWidget(m_stack);

    connect(m_tabBar, &QTabBar::currentChanged, this, &RibbonBar::onTabChanged);
    connect(m_tabBar, &RibbonTabBar::tabDoubleClicked, this, [this](int) {
        if (m_minimizationEnabled)
            setMinimized(!m_minimized);
    });
}

RibbonBar::~RibbonBar() = default;

RibbonPage *RibbonBar::addPage(const QString &title)
{
    auto *page = new RibbonPage(title, m_stack);
    page->setGroupTitlesVisible(m_titleGroupsVisible);
    // The page has to be in m_pages and the stack before its tab is added: the first addTab runs
    // onTabChanged at once, and page(0) would still be null there.
    m_pages.append(page);
    m_stack->addWidget(page);
    connect(page, &RibbonPage::titleChanged, this, [this, page](const QString &text) {
        m_tabBar->setTabText(int(m_pages.indexOf(page)), text);
    });
    // Adding the first tab makes it current and reports it through onTabChanged.
    m_tabBar->addTab(title);
    return page;
}

int RibbonBar::pageCount() const
{
    return int(m_pages.size());
}

RibbonPage *RibbonBar::page(int index) const
{
    // A tab bar without tabs reports -1 as its current index, so currentPage gives null for an
    // empty ribbon.
    return index >= 0 && index < m_pages.size() ? m_pages.at(index) : nullptr;
}

QList<RibbonPage *> RibbonBar::pages() const
{
    return m_pages;
}

int RibbonBar::currentPageIndex() const
{
    return m_tabBar->currentIndex();
}

RibbonPage *RibbonBar::currentPage() const
{
    return page(currentPageIndex());
}

void RibbonBar::setCurrentPageIndex(int index)
{
    if (index < 0 || index >= m_pages.size())
        return;
    m_tabBar->setCurrentIndex(index);
}

void RibbonBar::onTabChanged(int index)
{
    RibbonPage *current = page(index);
    if (!current)
        return;
    // A page's controls are made when it first becomes current (RibbonGroup).
    current->makeControls();
    m_stack->setCurrentWidget(current);
    // Inside an update the layout waits for endUpdate, which lays out whichever page is current by
    // then.
    if (m_updateDepth == 0) {
        current->updateLayout();
        // Controls made for this showing were laid out while still hidden: place them now, not at the next event.
        if (current->layout())
            current->layout()->activate();
    }
    Q_EMIT currentPageChanged(current);
}

QAction *RibbonBar::addAction(const QIcon &icon, const QString &text, Qt::ToolButtonStyle style, QMenu *menu)
{
    auto *action = new QAction(icon, text, this);
    if (menu)
        action->setMenu(menu);
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("RibbonRightButton"));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(style);
    button->setIconSize(QSize(16, 16));
    button->setDefaultAction(action);
    // With the default mode the menu would open only after the button is held down.
    if (menu)
        button->setPopupMode(QToolButton::InstantPopup);
    m_rightLayout->addWidget(button);
    m_rightButtons.append({action, button});
    // Qualified because the addAction of this class hides the base one; adding the action to the
    // widget lets its shortcut work.
    QWidget::addAction(action);
    return action;
}

QToolButton *RibbonBar::rightButton(QAction *action) const
{
    for (const auto &entry : m_rightButtons) {
        if (entry.first == action)
            return entry.second;
    }
    return nullptr;
}

void RibbonBar::setMinimized(bool minimized)
{
    if (minimized == m_minimized)
        return;
    m_minimized = minimized;
    m_stack->setVisible(!minimized);
    updateGeometry();
    Q_EMIT minimizationChanged(minimized);
}

void RibbonBar::setMinimizationEnabled(bool enabled)
{
    m_minimizationEnabled = enabled;
    // The flag guards the double click, so a ribbon left minimized could not be opened that way
    // again; it is restored here.
    if (!enabled)
        setMinimized(false);
}

void RibbonBar::beginUpdate()
{
    // Calls nest: begin, begin, end, end takes the depth through 1, 2, 1, 0, and painting stops at
    // the first and resumes at the last.
    if (m_updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void RibbonBar::endUpdate()
{
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth > 0)
        return;
    // Groups settle before the page picks the size that fits. Groups whose controls are not made
    // yet return at once.
    for (RibbonPage *p : m_pages) {
        for (RibbonGroup *group : p->groups())
            group->updateLayout();
    }
    if (RibbonPage *current = currentPage())
        current->updateLayout();
    setUpdatesEnabled(true);
}

void RibbonBar::setTitleGroupsVisible(bool visible)
{
    // Kept as well as applied, so that pages added later start with it.
    m_titleGroupsVisible = visible;
    for (RibbonPage *p : m_pages)
        p->setGroupTitlesVisible(visible);
}

Qt::TextElideMode RibbonBar::tabsElideMode() const
{
    return m_tabBar->elideMode();
}

void RibbonBar::setTabsElideMode(Qt::TextElideMode mode)
{
    m_tabBar->setElideMode(mode);
}

QWidget *RibbonBar::tabBar() const
{
    return m_tabBar;
}

QWidget *RibbonBar::pageArea() const
{
    return m_stack;
}

void RibbonBar::wheelEvent(QWheelEvent *event)
{
    // Accepted so that the wheel does not go on to the parent and scroll something behind the
    // ribbon.
    event->accept();
}

} // namespace vyxribbon
