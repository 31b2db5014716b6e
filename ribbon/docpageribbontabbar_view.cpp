// The View tab: page layout, fit and the view history.
#include "ribbon/docpageribbontabbar.h"
#include "widgets/lazyicon.h"

#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "widgets/macapplymenu.h"
#include "services/analytics/gadealer.h"
#include "view/documentview.h"
#include "view/menustyle.h"
#include "document/bus/signalcenter.h"

#include <ribbon/ribboncontrol.h>
#include <ribbon/ribbongroup.h>
#include <ribbon/ribbonpage.h>

#include <QActionGroup>
#include <QMenu>
#include <QUndoStack>

using vyxribbon::RibbonGroup;
using vyxribbon::RibbonPage;

namespace {

// A row words one command three ways: entryText for the menu, buttonText for the ribbon button and
// label for the analytics event. The first two hold untranslated source strings, so they must go
// through tr() where they are used; label is sent as it stands.
struct ViewEntry {
    const char *icon;
    const char *entryText;
    const char *buttonText;
    const char *label;
};

// Indexed by IDocumentView::ViewType.
const ViewEntry layoutEntries[] = {
    {":/img/ribbonbar/view/one.svg", QT_TRANSLATE_NOOP("DocPageRibbonTabBar", "&Single Page"),
     QT_TRANSLATE_NOOP("DocPageRibbonTabBar", "&Single Page"), "SinglePage"},
    {":/img/ribbonbar/view/oneContinu.svg", QT_TRANSLATE_NOOP("DocPageRibbonTabBar", "&Single Page Scrolling"),
     QT_TRANSLATE_NOOP("DocPageRibbonTabBar", "&Single Page Scrolling"), "SinglePageScrolling"},
    {":/img/ribbonbar/view/double.svg", QT_TRANSLATE_NOOP("DocPageRibbonTabBar", "&Two Page"),
     QT_TRANSLATE_NOOP("DocPageRibbonTabBar", "&Two Page"), "TwoPage"},
    {":/img/ribbonbar/view/doubleContinu.svg", QT_TRANSLATE_NOOP("DocPageRibbonTabBar", "&Two Page Scrolling"),
     QT_TRANSLATE_NOOP("DocPageRibbonTabBar", "&Two Scroll"), "TwoPageScrolling"},
};

// Indexed by IDocumentView::FitViewType.
const ViewEntry fitEntries[] = {
    {":/img/ribbonbar/view/fitHeight.svg", QT_TRANSLATE_NOOP("DocPageRibbonTabBar", "Fit Height"),
     QT_TRANSLATE_NOOP("DocPageRibbonTabBar", "&Fit Height"), "FitHeight"},
    {":/img/ribbonbar/view/fitWidth.svg", QT_TRANSLATE_NOOP("DocPageRibbonTabBar", "&Fit Width"),
     QT_TRANSLATE_NOOP("DocPageRibbonTabBar", "&Fit Width"), "FitWidth"},
    {":/img/ribbonbar/view/actualSize.svg", QT_TRANSLATE_NOOP("DocPageRibbonTabBar", "&Actual Size"),
     QT_TRANSLATE_NOOP("DocPageRibbonTabBar", "&Actual Size"), "ActualSize"},
    {":/img/ribbonbar/view/fitwindow.svg", QT_TRANSLATE_NOOP("DocPageRibbonTabBar", "&Fit Window"),
     QT_TRANSLATE_NOOP("DocPageRibbonTabBar", "&Fit Window"), "FitWindow"},
};

// Both tables have this many rows, and so do the menus built from them and the names in
// applyMenuFit. The range checks rely on it, so a row added to one table means extending the other
// or giving each its own count.
constexpr int entryCount = 4;

// QWidget::setStyle does not take ownership, so the style is made a child of the menu and dies
// with it.
QMenu *makeViewMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    auto *style = new MenuStyle;
    style->setParent(menu);
    menu->setStyle(style);
    menu->setWindowFlag(Qt::NoDropShadowWindowHint);
    return menu;
}

} // namespace

// The hand, select and full screen actions must exist before this runs. Setting m_viewPage marks
// the tab as built: until then onViewTypeChanged and onFitViewTypeChanged only store their value,
// and the calls at the end replay what was stored.
void DocPageRibbonTabBar::createViewGroup(RibbonPage *page)
{
    m_viewPage = page;
    RibbonGroup *cursor = page->addGroup(QString());
    cursor->setSpacing(12);
    cursor->addAction(m_actionHand, Qt::ToolButtonTextUnderIcon);
    setLarge(cursor, m_actionHand, false);
    cursor->addAction(m_actionSelect, Qt::ToolButtonTextUnderIcon);
    setLarge(cursor, m_actionSelect, false);

    RibbonGroup *layout = page->addGroup(QString());
    layout->setSpacing(12);
    layout->addAction(m_actionFullScreen, Qt::ToolButtonTextUnderIcon);
    setLarge(layout, m_actionFullScreen, true);

    m_layoutMenu = makeViewMenu(layout);
    for (int i = 0; i < entryCount; ++i) {
        QAction *entry = m_layoutMenu->addAction(lazyIcon(QString::fromLatin1(layoutEntries[i].icon)),
                                                 tr(layoutEntries[i].entryText));
        // The loop index is at once the table row, the menu position and the view type sent out,
        // so entries must be added in table order.
        connect(entry, &QAction::triggered, this, [this, i] { onLayoutChosen(i); });
    }
    // Done at each opening, because the page count can differ from what it was when the menu was
    // built.
    connect(m_layoutMenu, &QMenu::aboutToShow, this, &DocPageRibbonTabBar::updateTwoPageEntries);
    m_actionLayout = layout->addAction(lazyIcon(QString::fromLatin1(layoutEntries[0].icon)),
                                       tr(layoutEntries[0].buttonText), Qt::ToolButtonTextUnderIcon, m_layoutMenu,
                                       QToolButton::InstantPopup);
    setLarge(layout, m_actionLayout, true);

    m_fitMenu = makeViewMenu(layout);
    m_fitGroup = new QActionGroup(this);
    m_fitGroup->setExclusive(true);
    for (int i = 0; i < entryCount; ++i) {
        QAction *entry =
            m_fitMenu->addAction(lazyIcon(QString::fromLatin1(fitEntries[i].icon)), tr(fitEntries[i].entryText));
        entry->setCheckable(true);
        entry->setChecked(i == 0);
        m_fitGroup->addAction(entry);
        // Connected to triggered, not toggled: setChecked does not emit triggered, so when
        // onFitViewTypeChanged marks an entry the choice is not sent out a second time.
        connect(entry, &QAction::triggered, this, [this, i] { onFitChosen(i); });
    }
    m_actionFit = layout->addAction(lazyIcon(QString::fromLatin1(fitEntries[0].icon)), tr(fitEntries[0].buttonText),
                                    Qt::ToolButtonTextUnderIcon, m_fitMenu, QToolButton::InstantPopup);
    setLarge(layout, m_actionFit, true);

    RibbonGroup *history = page->addGroup(QString());
    m_actionPreviousView = history->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/view/previosView.svg")),
                                              tr("Previous View"), Qt::ToolButtonIconOnly);
    m_actionNextView = history->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/view/nextView.svg")),
                                          tr("Next View"), Qt::ToolButtonIconOnly);
    m_actionPreviousView->setEnabled(false);
    m_actionNextView->setEnabled(false);
    history->setLastGroup();

    // The two lambdas keep this raw pointer, so the signal center has to outlive the connections
    // made with it.
    SignalCenter *center = controller()->signalCenter().data();
    connect(m_actionPreviousView, &QAction::triggered, this, [center] { Q_EMIT center->sigPreviosView(); });
    connect(m_actionNextView, &QAction::triggered, this, [center] { Q_EMIT center->sigNextView(); });

    // What the document said before the tab was made.
    onViewTypeChanged(m_viewType);
    onFitViewTypeChanged(m_fitType);
    updateHistoryActions();
}

// Can run before createViewGroup, because each handler connected here copes with a tab that has no
// controls yet.
void DocPageRibbonTabBar::connectViewState()
{
    SignalCenter *center = controller()->signalCenter().data();
    connect(center, &SignalCenter::sigChangeViewType, this, &DocPageRibbonTabBar::onViewTypeChanged);
    connect(center, &SignalCenter::sigChangeFitViewType, this, &DocPageRibbonTabBar::onFitViewTypeChanged);
    // The slot takes nothing from these signals; it reads both states from the undo stack again,
    // so one slot serves undo and redo.
    connect(center, &SignalCenter::snapshotCanUndo, this, &DocPageRibbonTabBar::updateHistoryActions);
    connect(center, &SignalCenter::snapshotCanRedo, this, &DocPageRibbonTabBar::updateHistoryActions);

    macApplyMenu *menu = Singleton<macApplyMenu>::instance().get();
    // The type numbers are rows of layoutEntries: macTwoScrollingSig, for example, gives 3, the
    // two page scrolling row.
    const struct {
        void (macApplyMenu::*signal)();
        int type;
    } layoutCommands[] = {
        {&macApplyMenu::macOneSinglePageSig, 0},
        {&macApplyMenu::macOneScrollingSig, 1},
        {&macApplyMenu::macTwoSinglePageSig, 2},
        {&macApplyMenu::macTwoScrollingSig, 3},
    };
    for (const auto &command : layoutCommands) {
        // Copied out so that the lambda holds a plain number; the table is a local that is gone by
        // the time the menu fires.
        const int type = command.type;
        connect(menu, command.signal, this, [this, menu, type] {
            if (menu->reaches(this))
                applyMenuViewType(type);
        });
    }
    connect(menu, &macApplyMenu::macDisplayScreenSig, this, [this, menu](const QString &text) {
        if (menu->reaches(this))
            applyMenuFit(text);
    });
}

// Only the signal carries the choice to the view. The same signal comes back to onViewTypeChanged
// once connectViewState has run, and that is where m_viewType is stored and the page laid out
// again.
void DocPageRibbonTabBar::onLayoutChosen(int index)
{
    m_actionLayout->setIcon(lazyIcon(QString::fromLatin1(layoutEntries[index].icon)));
    m_actionLayout->setText(tr(layoutEntries[index].buttonText));
    Q_EMIT controller()->signalCenter()->sigChangeViewType(index);
    // This event goes after the view was told, unlike the other commands' events.
    sendGa(QStringLiteral("View"), QStringLiteral("ViewPageMode"), QString::fromLatin1(layoutEntries[index].label));
}

// Works like onLayoutChosen: the emitted signal returns to onFitViewTypeChanged, which stores
// m_fitType and checks the menu entry.
void DocPageRibbonTabBar::onFitChosen(int index)
{
    m_actionFit->setIcon(lazyIcon(QString::fromLatin1(fitEntries[index].icon)));
    m_actionFit->setText(tr(fitEntries[index].buttonText));
    Q_EMIT controller()->signalCenter()->sigChangeFitViewType(index);
    sendGa(QStringLiteral("View"), QStringLiteral("ViewScaleMode"), QString::fromLatin1(fitEntries[index].label));
}

// Types outside 0 to 3 are dropped before anything is stored, so m_viewType can later be used as
// an index without another check.
void DocPageRibbonTabBar::onViewTypeChanged(int type)
{
    if (type < 0 || type >= entryCount)
        return;
    m_viewType = type;
    if (!m_viewPage)
        return;
    QAction *entry = m_layoutMenu->actions().at(type);
    m_actionLayout->setIcon(entry->icon());
    m_actionLayout->setText(entry->text());
    m_viewPage->updateLayout();
}

// Accepts the four table rows and also FreeZoom, which has no menu entry. FreeZoom is stored like
// the others, but the button then gets its own icon and the text "Zoom".
void DocPageRibbonTabBar::onFitViewTypeChanged(int fit)
{
    if ((fit < 0 || fit >= entryCount) && fit != IDocumentView::FreeZoom)
        return;
    m_fitType = fit;
    if (!m_viewPage)
        return;
    if (fit >= 0 && fit < entryCount) {
        QAction *entry = m_fitMenu->actions().at(fit);
        // The group is exclusive, so checking this entry clears the one checked before.
        entry->setChecked(true);
        m_actionFit->setIcon(entry->icon());
        m_actionFit->setText(entry->text());
    } else {
        m_actionFit->setIcon(lazyIcon(QStringLiteral(":/img/ribbonbar/view/adjustScale.svg")));
        m_actionFit->setText(tr("Zoom"));
    }
    m_viewPage->updateLayout();
}

// Returns early while the tab is unbuilt. Without a view or a history stack both buttons end up
// disabled.
void DocPageRibbonTabBar::updateHistoryActions()
{
    if (!m_actionPreviousView)
        return;
    QSharedPointer<DocumentView> view = controller()->getDocView();
    QUndoStack *stack = view ? view->historyStack() : nullptr;
    m_actionPreviousView->setEnabled(stack && stack->canUndo());
    m_actionNextView->setEnabled(stack && stack->canRedo());
}

// Positions 2 and 3 are the two page layouts. They are disabled for a page count of exactly 1; a
// count of 0 or 2 leaves them enabled.
void DocPageRibbonTabBar::updateTwoPageEntries()
{
    const bool onePage = controller()->docInfo().pageCount == 1;
    const QList<QAction *> entries = m_layoutMenu->actions();
    entries.at(2)->setEnabled(!onePage);
    entries.at(3)->setEnabled(!onePage);
}

// Sets the view directly and then emits the signal, so the ribbon follows even when there is no
// view. Unlike onLayoutChosen it sends no analytics event.
void DocPageRibbonTabBar::applyMenuViewType(int type)
{
    if (QSharedPointer<DocumentView> view = controller()->getDocView())
        view->setViewType(IDocumentView::ViewType(type));
    Q_EMIT controller()->signalCenter()->sigChangeViewType(type);
}

// The menu hands over its text, not an index, so the text is matched exactly against names, whose
// order follows fitEntries: "Actual Size" gives 2. Text that matches nothing leaves everything
// unchanged.
void DocPageRibbonTabBar::applyMenuFit(const QString &text)
{
    static const char *const names[] = {"Fit Height", "Fit Width", "Actual Size", "Fit Window"};
    int fit = -1;
    for (int i = 0; i < entryCount; ++i) {
        if (text == QLatin1String(names[i]))
            fit = i;
    }
    if (fit < 0)
        return;
    // The menu can fire before the ribbon tab is built, when there is no button to update yet.
    if (m_actionFit) {
        m_actionFit->setIcon(lazyIcon(QString::fromLatin1(fitEntries[fit].icon)));
        m_actionFit->setText(tr(fitEntries[fit].buttonText));
    }
    if (QSharedPointer<DocumentView> view = controller()->getDocView())
        view->setFitViewType(IDocumentView::FitViewType(fit));
    Q_EMIT controller()->signalCenter()->sigChangeFitViewType(fit);
}
