#include "ribbon/docpageribbontabbar.h"
#include "widgets/lazyicon.h"

#include "app/afterfirstpaint.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "widgets/macapplymenu.h"
#include "services/analytics/gadealer.h"
#include "document/bus/signalcenter.h"

#include <ribbon/ribbongroup.h>
#include <ribbon/ribbonpage.h>
#include <ribbon/ribbonquickaccessbar.h>
#include <ribbon/vyxpdfstyle.h>

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QToolButton>
#include <QUndoStack>
#include <QWheelEvent>

DocPageRibbonTabBar::DocPageRibbonTabBar(QSharedPointer<DocBusinessController> controller, QWidget *parent)
    : vyxribbon::RibbonBar(parent)
    , m_controller(controller)
{
    beginUpdate();
    createRibbonBar();
    connect(controller->signalCenter().data(), &SignalCenter::modeChanged, this,
            &DocPageRibbonTabBar::slotModeChanged);
    endUpdate();
    connect(controller->signalCenter().data(), &SignalCenter::cropFinish, this,
            &DocPageRibbonTabBar::slotCropFinish);
}

DocPageRibbonTabBar::~DocPageRibbonTabBar()
{
    // Children go in the order they were given to the ribbon. The style was made its last child when the ribbon was
    // built, but menus made later (the recent list, the colour menus) come after it and use it as they go: the style
    // is made the last child again.
    if (m_style) {
        m_style->setParent(nullptr);
        m_style->setParent(this);
    }
}

void DocPageRibbonTabBar::createRibbonBar()
{
    // The white background comes from the style sheet's RibbonBar rule: a selector-less style sheet on the ribbon
    // would also override the hover and checked colours of every button in it.
    setObjectName(QStringLiteral("RibbonBar"));
    setContextualTabsVisible(false);
    setTitleGroupsVisible(false);
    setMinimizationEnabled(true);
    setKeyTipsEnable(false);
    setTabsElideMode(Qt::ElideNone);
    QFont font = QApplication::font();
    font.setPixelSize(12);
    setFont(font);

    // The ribbon style serves every widget of the ribbon. Under the application's style sheet a widget's style
    // passes to its children, also to those made later: given before the children are made, it restyles nothing.
    // Without a style sheet it does not pass, and each child is given it once all are made.
    m_style = new vyxribbon::VyxPdfStyle;
    m_styleSheet = !qApp->styleSheet().isEmpty();
    if (m_styleSheet)
        setStyle(m_style);

    createQuickBar();

    m_toolsGroup = new QActionGroup(this);
    m_toolsGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    connect(m_toolsGroup, &QActionGroup::triggered, this, &DocPageRibbonTabBar::slotCursorActionGroup);

    createHomeGroup(addPage(tr("&Home")));
    holdShortcuts(vyx::TabHome);
    // The other tabs are made empty; makeAllPages() fills them.
    addPage(tr("&Edit"));
    addPage(tr("&Comment"));
    addPage(tr("&Convert"));
    addPage(tr("&View"));
    addPage(tr("Page"))->setObjectName(QStringLiteral("pagePage"));
    connectViewState();

    createRightActions();

    // The ribbon's last child, so that it goes after every widget that uses it.
    m_style->setParent(this);
    // Each setStyle restyles the widget's whole subtree, so the children are not given it needlessly.
    if (!m_styleSheet) {
        setStyle(m_style);
        for (QWidget *child : findChildren<QWidget *>()) {
            if (!child->isWindow())
                child->setStyle(m_style);
        }
    }

    // The first document's page 1 does not wait for tabs nobody sees yet.
    if (AfterFirstPaint::isDone())
        makeAllPages();
    else
        AfterFirstPaint::run(this, [this] { makeAllPages(); });
}

void DocPageRibbonTabBar::makeAllPages()
{
    if (m_allPagesMade)
        return;
    m_allPagesMade = true;
    // The tab drawn after the first page keeps its updates off until then; the batch must not turn them on.
    const bool drawn = updatesEnabled();
    beginUpdate();
    createEditGroup(page(vyx::TabEdit));
    createCommentGroup(page(vyx::TabComment));
    createConvertGroup(page(vyx::TabConvert));
    createViewGroup(page(vyx::TabView));
    createPageGroup(page(vyx::TabPage));
    for (int tab = vyx::TabEdit; tab <= vyx::TabPage; ++tab)
        holdShortcuts(tab);
    if (!m_styleSheet) {
        for (int tab = vyx::TabEdit; tab <= vyx::TabPage; ++tab) {
            for (QWidget *child : page(tab)->findChildren<QWidget *>()) {
                if (!child->isWindow())
                    child->setStyle(m_style);
            }
        }
    }
    endUpdate();
    if (!drawn)
        setUpdatesEnabled(false);
    // A markup tool of the Comment tab may have been armed meanwhile.
    if (m_shownMode >= 0)
        slotModeChanged(m_shownMode, m_shownSubType);
}

// A key of a tab's button works only while a widget holding its action is shown; the bar holds them too, so that
// the key works whichever tab is shown and while the ribbon is collapsed. One action has one key, so it never
// fires twice.
void DocPageRibbonTabBar::holdShortcuts(int tab)
{
    const QList<QAction *> held = actions();
    for (vyxribbon::RibbonGroup *group : page(tab)->groups()) {
        for (QAction *action : group->actions()) {
            if (!action->shortcuts().isEmpty() && !held.contains(action))
                QWidget::addAction(action);
        }
    }
}

void DocPageRibbonTabBar::createQuickBar()
{
    vyxribbon::RibbonQuickAccessBar *bar = quickAccessBar();
    bar->setVisible(true);
    bar->actionCustomizeButton()->setVisible(false);

    m_actionSave = new QAction(lazyIcon(QStringLiteral(":/img/ribbonbar/quickbar/save.svg")), tr("&Save"), this);
    m_actionSave->setToolTip(tr("Save"));
    // The File menu's save rules enable it.
    m_actionPrint = new QAction(lazyIcon(QStringLiteral(":/img/ribbonbar/quickbar/print.svg")), tr("&Print..."), this);
    m_actionPrint->setPriority(QAction::LowPriority);
    m_actionPrint->setEnabled(false);

    m_fileButton = new QToolButton(bar);
    m_fileButton->setObjectName(QStringLiteral("RibbonFileButton"));
    QFont font = QApplication::font();
    font.setPixelSize(13);
    m_fileButton->setFont(font);
    m_fileButton->setIcon(lazyIcon(QStringLiteral(":/img/ribbonbar/quickbar/file_toolbtn.svg")));
    m_fileButton->setText(QStringLiteral("File"));
    m_fileButton->setPopupMode(QToolButton::InstantPopup);
    m_fileButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    createFileMenu();
    m_fileButton->setMenu(m_fileMenu);

    bar->addWidget(m_fileButton);
    bar->addSeparator();
    bar->addAction(m_actionSave);
    bar->addAction(m_actionPrint);

    QUndoStack *stack = controller()->undoStack().data();
    m_actionUndo = stack->createUndoAction(this, tr("&Undo"));
    m_actionUndo->setIcon(lazyIcon(QStringLiteral(":/img/ribbonbar/quickbar/undo.svg")));
    m_actionUndo->setShortcuts(QKeySequence::Undo);
    m_actionUndo->setToolTip(tr("Undo"));
    m_actionRedo = stack->createRedoAction(this, tr("&Redo"));
    m_actionRedo->setIcon(lazyIcon(QStringLiteral(":/img/ribbonbar/quickbar/redo.svg")));
    // Ctrl+Y redoes wherever the focus is, as the page view's own keys have it; the platform's redo keys stay.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redoKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Y));
    m_actionRedo->setShortcuts(redoKeys);
    m_actionRedo->setToolTip(tr("Redo"));
    bar->addAction(m_actionUndo);
    bar->addAction(m_actionRedo);
    bar->addSeparator();

    macApplyMenu *menu = Singleton<macApplyMenu>::instance().get();
    connect(menu, &macApplyMenu::macUndoSig, m_actionUndo, [this, menu](bool) {
        if (menu->reaches(this))
            m_actionUndo->activate(QAction::Trigger);
    });
    connect(menu, &macApplyMenu::macRedoSig, m_actionRedo, [this, menu](bool) {
        if (menu->reaches(this))
            m_actionRedo->activate(QAction::Trigger);
    });
}

void DocPageRibbonTabBar::createRightActions()
{
    m_actionMinimize = addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/quickbar/ribbonMin.svg")), tr("ribbonMin"),
                                 Qt::ToolButtonIconOnly);
    m_actionMinimize->setToolTip(tr("Collapse the Ribbon"));
    connect(m_actionMinimize, &QAction::triggered, this, &DocPageRibbonTabBar::onMinimize);
    // A double click on a tab minimises too; the icon follows either way.
    connect(this, &vyxribbon::RibbonBar::minimizationChanged, this, [this](bool minimized) {
        m_actionMinimize->setIcon(lazyIcon(minimized ? QStringLiteral(":/img/ribbonbar/quickbar/open.svg")
                                                  : QStringLiteral(":/img/ribbonbar/quickbar/ribbonMin.svg")));
        m_actionMinimize->setToolTip(minimized ? tr("Expand the Ribbon") : tr("Collapse the Ribbon"));
    });
    connect(this, &vyxribbon::RibbonBar::currentPageChanged, this, &DocPageRibbonTabBar::onRibbonPageChanged);
    createCloudAction();
    createOcrDownloadAction();

    m_actionSearch = addAction(lazyIcon(QStringLiteral(":/img/PdfSearch/search.svg")), tr("Search"),
                               Qt::ToolButtonIconOnly);
    m_actionSearch->setShortcuts(QKeySequence::Find);
    connect(m_actionSearch, &QAction::triggered, this, [this] {
        setCurrentPageIndex(vyx::TabHome);
        Q_EMIT controller()->signalCenter()->searchBarShow();
    });

    m_actionAi = addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/page/aiIcon.svg")), tr("Corvandell AI"),
                           Qt::ToolButtonTextBesideIcon);
    connect(m_actionAi, &QAction::triggered, this, [this] {
        setCurrentPageIndex(vyx::TabHome);
        Q_EMIT controller()->signalCenter()->aiFrameShow();
    });

    m_actionDivider = addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/page/vector.svg")), QString(),
                                Qt::ToolButtonTextBesideIcon);
    m_actionDivider->setEnabled(false);
}

void DocPageRibbonTabBar::onMinimize()
{
    setMinimized(!isMinimized());
}

void DocPageRibbonTabBar::sendGa(const QString &category, const QString &action, const QString &label)
{
    Singleton<GaDealer>::instance()->sendGaData(category, action, label, false);
}

void DocPageRibbonTabBar::checkCursorTool()
{
    QAction *tool = nullptr;
    switch (controller()->getCursorMode()) {
    case CursorHand:
        tool = m_actionHand;
        break;
    case CursorSelect:
        tool = m_actionSelect;
        break;
    }
    if (!tool)
        return;
    tool->setChecked(true);
    m_currentToolAction = tool;
}

void DocPageRibbonTabBar::slotModeChanged(int mode, int operateType)
{
    m_shownMode = mode;
    m_shownSubType = operateType;
    if (mode != PDFModeRead && mode != PDFModeAnnot)
        return;
    if (mode == PDFModeRead && (operateType == 0 || operateType == 1))
        checkCursorTool();
    // Underline, Strikethrough and Tilde live on the Comment tab.
    if (mode == PDFModeAnnot && operateType > vyx::AnnotHighlight && operateType <= vyx::AnnotTilde)
        makeAllPages();
    QAction *markup = nullptr;
    switch (operateType) {
    case vyx::AnnotHighlight:
        markup = m_actionHighlight;
        break;
    case vyx::AnnotUnderline:
        markup = m_actionUnderline;
        break;
    case vyx::AnnotStrikethrough:
        markup = m_actionStrikethrough;
        break;
    case vyx::AnnotTilde:
        markup = m_actionTilde;
        break;
    default:
        break;
    }
    if (markup)
        markup->setChecked(true);
}

void DocPageRibbonTabBar::slotCursorActionGroup(QAction *action)
{
    if (action == m_currentToolAction) {
        // The user clicked the checked tool, which the exclusion policy has just unchecked.
        checkCursorTool();
        return;
    }
    m_currentToolAction = action;
}

void DocPageRibbonTabBar::resetCursorMode()
{
    checkCursorTool();
}

void DocPageRibbonTabBar::slotCropFinish()
{
    m_actionSelect->setChecked(true);
    controller()->setModeByPermission(PDFModeRead, ModeNoTool);
}

void DocPageRibbonTabBar::onEndReadMode()
{
    controller()->setCursorMode(CursorSelect);
}

void DocPageRibbonTabBar::onRibbonPageChanged(vyxribbon::RibbonPage *page)
{
    makeAllPages();
    const int index = pages().indexOf(page);
    const int mode = controller()->currentMode();
    if (mode == PDFModeCrop && index != vyx::TabEdit)
        controller()->exitCurrentMode();
    if (index == vyx::TabEdit) {
        if (controller()->currentMode() != PDFModeCrop) {
            // The tool in use from now on, as a click on it would make it: a click then leaves it, not the last.
            m_actionEdit->setChecked(true);
            m_currentToolAction = m_actionEdit;
            slotEdit(true);
        }
    } else if (controller()->currentMode() == PDFModeEdit) {
        controller()->exitCurrentMode();
        checkCursorTool();
    }
}

void DocPageRibbonTabBar::slotPageChange(vyx::TABLEPAGE tab)
{
    setCurrentPageIndex(int(tab));
}

void DocPageRibbonTabBar::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void DocPageRibbonTabBar::showEvent(QShowEvent *event)
{
    vyxribbon::RibbonBar::showEvent(event);
}
