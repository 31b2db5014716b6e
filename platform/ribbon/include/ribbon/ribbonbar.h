#pragma once

#include <ribbon/ribbonpage.h>

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace vyxribbon {

class RibbonQuickAccessBar;
class RibbonTabBar;

// The ribbon: a row with the quick-access bar, the page tabs and actions at its right end, over the current page's
// groups. It can be minimised to the tab row alone. GUI thread only; pages, groups and actions it makes are its
// children.
class RibbonBar : public QWidget
{
    Q_OBJECT
public:
    explicit RibbonBar(QWidget *parent = nullptr);
    ~RibbonBar() override;

    // Adds a tab with its page; the first page added becomes current.
    RibbonPage *addPage(const QString &title);
    int pageCount() const;
    RibbonPage *page(int index) const;
    QList<RibbonPage *> pages() const;

    int currentPageIndex() const;
    RibbonPage *currentPage() const;
    // An index out of range changes nothing.
    void setCurrentPageIndex(int index);

    // An action at the right end of the tab row, made as a child of the ribbon.
    QAction *addAction(const QIcon &icon, const QString &text, Qt::ToolButtonStyle style, QMenu *menu = nullptr);
    // The button that shows a right-end action; null for any other action.
    QToolButton *rightButton(QAction *action) const;

    RibbonQuickAccessBar *quickAccessBar() const { return m_quickBar; }

    // Minimised, only the tab row shows; a double click on a tab also toggles it when minimisation is enabled.
    bool isMinimized() const { return m_minimized; }
    void setMinimized(bool minimized);
    bool isMinimizationEnabled() const { return m_minimizationEnabled; }
    void setMinimizationEnabled(bool enabled);

    // Batch construction: layout work waits until the matching endUpdate. Calls nest.
    void beginUpdate();
    void endUpdate();

    // Settings of ribbons that have contextual tabs, group titles and key tips; this ribbon draws none of the first
    // and last, and group titles only where they are enabled.
    bool isContextualTabsVisible() const { return m_contextualTabsVisible; }
    void setContextualTabsVisible(bool visible) { m_contextualTabsVisible = visible; }
    bool isTitleGroupsVisible() const { return m_titleGroupsVisible; }
    void setTitleGroupsVisible(bool visible);
    bool isKeyTipsEnabled() const { return m_keyTipsEnabled; }
    void setKeyTipsEnable(bool enabled) { m_keyTipsEnabled = enabled; }
    Qt::TextElideMode tabsElideMode() const;
    void setTabsElideMode(Qt::TextElideMode mode);

    // The tab row, for tests and for styling.
    QWidget *tabBar() const;
    QWidget *pageArea() const;

Q_SIGNALS:
    void currentPageChanged(vyxribbon::RibbonPage *page);
    void minimizationChanged(bool minimized);

protected:
    // Turning the wheel over the ribbon neither switches tabs nor scrolls what lies behind it.
    void wheelEvent(QWheelEvent *event) override;

private:
    void onTabChanged(int index);

    RibbonQuickAccessBar *m_quickBar = nullptr;
    RibbonTabBar *m_tabBar = nullptr;
    QHBoxLayout *m_rightLayout = nullptr;
    QStackedWidget *m_stack = nullptr;
    QList<RibbonPage *> m_pages;
    QList<QPair<QAction *, QToolButton *>> m_rightButtons;
    int m_updateDepth = 0;
    bool m_minimized = false;
    bool m_minimizationEnabled = true;
    bool m_contextualTabsVisible = true;
    bool m_titleGroupsVisible = true;
    bool m_keyTipsEnabled = true;
};

} // namespace vyxribbon
