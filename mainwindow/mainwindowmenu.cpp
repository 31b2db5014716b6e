// The application menu bar of a main window.
#include "mainwindow/mainwindow.h"
#include "widgets/lazyicon.h"

#include "config/pdfhistoryconfig.h"
#include "app/guiutil.h"
#include "app/singleton.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "document/docbusinesscontroller.h"
#include "mainwindow/doctabpage.h"
#include "mainwindow/hometabpage.h"
#include "widgets/macapplymenu.h"
#include "mainwindow/ntabbar.h"
#include "mainwindow/ntabwidget.h"
#include "view/menustyle.h"
#include "services/account/cbs.h"
#include "services/analytics/gadealer.h"
#include "services/update/checkupdate.h"

#include <QFileInfo>
#include <QMenu>
#include <QLayout>
#include <QMenuBar>

namespace {
// QWidget::setStyle does not take ownership, so the style is made a child of the menu and is
// deleted with it.
QStyle *menuStyleFor(QMenu *menu)
{
    auto *style = new MenuStyle;
    style->setParent(menu);
    return style;
}

// Reaches the menu's direct entries only, separators and submenu entries included. Items inside a
// submenu keep their own state, and items added later are not covered.
void setMenuItemsEnabled(QMenu *menu, bool enabled)
{
    const auto actions = menu->actions();
    for (QAction *action : actions)
        action->setEnabled(enabled);
}
} // namespace

// The relay object is shared by all windows, so a signal emitted on it directly would not say
// which page it is for. The emitter may hold references to the caller's locals, as in addRelay, so
// it must be run before this returns and not be stored.
void MainWindow::relayToCurrent(const std::function<void()> &emitter)
{
    // Each window's menu bar speaks for this window's current document only.
    QWidget *target = m_homePageFlag ? static_cast<QWidget *>(m_homePage) : m_tabWidget->GetCurrentPage();
    Singleton<macApplyMenu>::instance()->relayTo(target, emitter);
}

// Builds the bar once per window. The tab widget and the layout of its left part must exist before
// this, and the slots connected here rely on the menus being made first.
void MainWindow::macApplyMenuInit()
{
    auto relay = Singleton<macApplyMenu>::instance();
    // The handlers keep this plain pointer and no share in the object, so the relay must outlive
    // the window's menus.
    macApplyMenu *r = relay.get();
    // Made in its place: moved there later, it and its menus would be restyled under the style sheet.
    m_menuBar = new QMenuBar(m_tabWidget->GetLeftWidget());
    m_menuBar->setObjectName(QStringLiteral("MainMenuBar"));
    // Kept inside the window beside the logo: the title row is the only place a frameless window has for it.
    m_menuBar->setNativeMenuBar(false);
    m_fileMenu = m_menuBar->addMenu(tr("File"));
    m_editMenu = m_menuBar->addMenu(tr("Edit"));
    m_viewMenu = m_menuBar->addMenu(tr("View"));
    m_gotoMenu = m_menuBar->addMenu(tr("Go to"));
    m_windowsMenu = m_menuBar->addMenu(tr("Windows"));
    m_menuHelp = m_menuBar->addMenu(tr("Help"));
    // QMenu::addMenu does not take over an existing menu, so these three get the window as parent,
    // which deletes them.
    m_exportMenu = new QMenu(tr("Export"), this);
    m_recentMenu = new QMenu(tr("Open Recent"), this);
    m_scaleMenu = new QMenu(tr("Display Scale"), this);
    m_tabWidget->GetLeftWidget()->layout()->addWidget(m_menuBar);

    // Adds an item whose click reaches the current page by way of relayToCurrent. The emitter is
    // copied into the connection because it is used long after this method ends; the target is
    // looked up at click time, so a tab change needs no reconnecting.
    auto addRelay = [this](QMenu *menu, const QString &text, std::function<void(bool)> emitter) {
        QAction *action = menu->addAction(text);
        connect(action, &QAction::triggered, this, [this, emitter](bool checked) {
            relayToCurrent([&] { emitter(checked); });
        });
        return action;
    };

    // File. "Open" is for this window's home page, which offers the dialog whichever tab is shown.
    connect(m_fileMenu->addAction(tr("Open")), &QAction::triggered, this,
            [this, r] { r->relayTo(this, [r] { Q_EMIT r->macOpenSig(); }); });
    m_fileMenu->addMenu(m_recentMenu);
    // Filled now and again at each opening, so the list follows the history as it is at that
    // moment.
    fillRecentMenu();
    connect(m_recentMenu, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
    // Connected on the menu and not on the single items, which fillRecentMenu throws away and
    // makes anew.
    connect(m_recentMenu, &QMenu::triggered, this, &MainWindow::onRecentTriggered);
    m_fileMenu->addSeparator();
    addRelay(m_fileMenu, tr("Save"), [r](bool c) { Q_EMIT r->macSaveSig(c); });
    addRelay(m_fileMenu, tr("Save as"), [r](bool) { Q_EMIT r->macSaveAsSig(); });
    m_saveCloudAct = addRelay(m_fileMenu, tr("Save to Cloud"), [r](bool c) { Q_EMIT r->macSaveCloudSig(c); });
    // Checked at each opening as well as on page changes, since a document's file id can differ by
    // then without any page change.
    connect(m_fileMenu, &QMenu::aboutToShow, this, &MainWindow::updateSaveToCloudItem);
    m_fileMenu->addSeparator();
    addRelay(m_fileMenu, tr("Print"), [r](bool c) { Q_EMIT r->macPrintSig(c); });
    m_fileMenu->addMenu(m_exportMenu);
    m_fileMenu->addSeparator();
    addRelay(m_fileMenu, tr("Close"), [r](bool) { Q_EMIT r->macCloseSig(); });
    addRelay(m_fileMenu, tr("Properties"), [r](bool) { Q_EMIT r->macPropertiesSig(); });
    m_fileMenu->addSeparator();

    m_exportMenu->setFixedWidth(136);
    m_exportMenu->setStyle(menuStyleFor(m_exportMenu));
    const QString convert = QStringLiteral(":/img/ribbonbar/convert/");
    addRelay(m_exportMenu, tr("Word"), [r](bool c) { Q_EMIT r->macToWordSig(c); })
        ->setIcon(lazyIcon(convert + QStringLiteral("word.svg")));
    addRelay(m_exportMenu, tr("Excel"), [r](bool c) { Q_EMIT r->macToExcelSig(c); })
        ->setIcon(lazyIcon(convert + QStringLiteral("excel.svg")));
    addRelay(m_exportMenu, tr("Powerpoint"), [r](bool c) { Q_EMIT r->macToPptSig(c); })
        ->setIcon(lazyIcon(convert + QStringLiteral("ppt.svg")));
    addRelay(m_exportMenu, tr("Image"), [r](bool c) { Q_EMIT r->macToImageSig(c); })
        ->setIcon(lazyIcon(convert + QStringLiteral("image.svg")));
    addRelay(m_exportMenu, tr("Text"), [r](bool c) { Q_EMIT r->macToTxtSig(c); })
        ->setIcon(lazyIcon(convert + QStringLiteral("txt.svg")));
    addRelay(m_exportMenu, tr("RTF"), [r](bool c) { Q_EMIT r->macToRtfSig(c); })
        ->setIcon(lazyIcon(convert + QStringLiteral("rtf.svg")));

    // Edit
    addRelay(m_editMenu, tr("Undo"), [r](bool c) { Q_EMIT r->macUndoSig(c); });
    addRelay(m_editMenu, tr("Redo"), [r](bool c) { Q_EMIT r->macRedoSig(c); });
    m_editMenu->addSeparator();
    addRelay(m_editMenu, tr("Copy"), [r](bool c) { Q_EMIT r->macCopySig(c); });
    addRelay(m_editMenu, tr("Paste"), [r](bool c) { Q_EMIT r->macPasteSig(c); });
    addRelay(m_editMenu, tr("Cut"), [r](bool c) { Q_EMIT r->macCutSig(c); });

    // View
    addRelay(m_viewMenu, tr("Single Page"), [r](bool) { Q_EMIT r->macOneSinglePageSig(); });
    addRelay(m_viewMenu, tr("Single Page Scrolling"), [r](bool) { Q_EMIT r->macOneScrollingSig(); });
    addRelay(m_viewMenu, tr("Two Page"), [r](bool) { Q_EMIT r->macTwoSinglePageSig(); });
    addRelay(m_viewMenu, tr("Two Page Scrolling"), [r](bool) { Q_EMIT r->macTwoScrollingSig(); });
    m_viewMenu->addSeparator();
    m_viewMenu->addMenu(m_scaleMenu);
    for (const QString &text : {tr("Actual Size"), tr("Fit Window"), tr("Fit Width"), tr("Fit Height")})
        m_scaleMenu->addAction(text);
    // The scale items have no handlers of their own: onScaleTriggered passes on the text of the
    // chosen one, so the translated text is the value the receiver has to recognise.
    connect(m_scaleMenu, &QMenu::triggered, this, &MainWindow::onScaleTriggered);

    // Go to
    addRelay(m_gotoMenu, tr("Previous Page"), [r](bool) { Q_EMIT r->macPreviousSig(); });
    addRelay(m_gotoMenu, tr("Next Page"), [r](bool) { Q_EMIT r->macNextSig(); });
    addRelay(m_gotoMenu, tr("Home Page"), [r](bool) { Q_EMIT r->macFirstSig(); });
    addRelay(m_gotoMenu, tr("Last Page"), [r](bool) { Q_EMIT r->macLastSig(); });

    // Windows
    connect(m_windowsMenu->addAction(tr("Minimize")), &QAction::triggered, this, [this] {
        showMinimized();
        // Disables the items of the Windows menu through the connection below, until winShow
        // enables them again.
        Q_EMIT disableWindow(true);
    });
    connect(m_windowsMenu->addAction(tr("Zoom")), &QAction::triggered, this, [this] {
        // Switches between maximised and normal size. A minimised or full-screen window is left as
        // it is.
        if (isMaximized())
            showNormal();
        else if (!isMinimized() && !isFullScreen())
            showMaximized();
    });
    m_windowsMenu->addSeparator();
    // Starts with no text; updateCurrentTabItem fills it in. The item is only a display and has no
    // click handler.
    m_currentTabAct = m_windowsMenu->addAction(lazyIcon(QStringLiteral(":/img/common/success.svg")), QString());
    updateCurrentTabItem();
    // The tab's mark changes without a tab change (a save drops "(AutoSave)").
    connect(m_windowsMenu, &QMenu::aboutToShow, this, &MainWindow::updateCurrentTabItem);

    // Help: the outgoing links and the update check.
    const struct
    {
        QString text;
        Cbs::LinkType link;
    } helpItems[] = {{tr("Check my account"), Cbs::LinkAccountCenter}, {QString(), Cbs::LinkNone},
                     {tr("Product Homepage"), Cbs::LinkProductHome},   {tr("User Guide"), Cbs::LinkProductGuide},
                     {QString(), Cbs::LinkNone},                       {tr("Feedback"), Cbs::LinkCustomerCenter},
                     {tr("Check for update"), Cbs::LinkNone},          {QString(), Cbs::LinkNone},
                     {tr("Privacy Policy"), Cbs::LinkPrivacyPolicy},   {tr("License Agreement"), Cbs::LinkTermsService}};
    for (const auto &item : helpItems) {
        // The text is tested before the link because separators carry LinkNone too. An empty text
        // gives a separator, a text with LinkNone gives the update check, and any other entry
        // opens its link. A new entry with a text and LinkNone would therefore also run the update
        // check.
        if (item.text.isEmpty())
            m_menuHelp->addSeparator();
        else if (item.link == Cbs::LinkNone)
            connect(m_menuHelp->addAction(item.text), &QAction::triggered, this, [] {
                Singleton<CheckUpdate>::instance()->checkForUpdate(true);
                if (std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance())
                    ga->sendGaData(QStringLiteral("PublicMode"), QStringLiteral("Update"), QString(), false);
            });
        else
            connect(m_menuHelp->addAction(item.text), &QAction::triggered, this,
                    [link = item.link] { Singleton<Cbs>::instance()->linkToUrl(link); });
    }

    connect(this, &MainWindow::homePageChange, this, &MainWindow::onHomePageChangeMenu);
    connect(this, &MainWindow::disableWindow, this,
            [this](bool disable) { setMenuItemsEnabled(m_windowsMenu, !disable); });
    // The counterpart of disableWindow: without it the items would stay disabled after a minimise.
    connect(this, &MainWindow::winShow, this, [this] { setMenuItemsEnabled(m_windowsMenu, true); });
}

// Only state 1 means the home page; any other value counts as a document page.
void MainWindow::onHomePageChangeMenu(int state)
{
    // Set before anything else, because updateSaveToCloudItem, updateCurrentTabItem and the relays
    // all read it.
    m_homePageFlag = state == 1;
    if (m_homePageFlag) {
        setMenuItemsEnabled(m_fileMenu, false);
        // Index 0 is "Open", the first item macApplyMenuInit adds. Putting another item before it
        // would leave that one enabled on the home page instead.
        m_fileMenu->actions().at(0)->setEnabled(true);
        // Recent files stay available because onRecentTriggered can open them without a document
        // page.
        m_recentMenu->menuAction()->setEnabled(true);
        m_exportMenu->setEnabled(false);
        setMenuItemsEnabled(m_editMenu, false);
        setMenuItemsEnabled(m_viewMenu, false);
        setMenuItemsEnabled(m_gotoMenu, false);
    } else {
        setMenuItemsEnabled(m_fileMenu, true);
        setMenuItemsEnabled(m_editMenu, true);
        setMenuItemsEnabled(m_viewMenu, true);
        setMenuItemsEnabled(m_gotoMenu, true);
        m_exportMenu->setEnabled(true);
        // Has to come after the File items are enabled as a group, which also switches on "Save to
        // Cloud" for documents that must not offer it.
        updateSaveToCloudItem();
    }
    updateCurrentTabItem();
}

void MainWindow::updateSaveToCloudItem()
{
    // On the home page the item stays disabled as onHomePageChangeMenu left it.
    if (!m_saveCloudAct || m_homePageFlag)
        return;
    const DocTabPage *page = currentDocPage();
    const QSharedPointer<DocBusinessController> controller = page ? page->getDocBC() : nullptr;
    // Enabled only for a document whose file id is empty. With an id set, or with no document page
    // or controller at all, the item is disabled.
    m_saveCloudAct->setEnabled(controller && controller->fileId().isEmpty());
}

void MainWindow::updateCurrentTabItem()
{
    if (!m_currentTabAct)
        return;
    // The home page is asked for as index -1, for which GetTabName has to give an empty name, so
    // that the item reads "Home".
    const int pageIndex = m_homePageFlag ? -1 : m_tabWidget->GetCurrentPageIndex();
    // The tab's own name: its tip is the path opened, for a recovered tab the auto-save copy's internal name.
    const QString name = m_tabWidget->GetTabName(pageIndex);
    // Qt menus take "&" as a shortcut mark: a file named "A&B.pdf" put in as it is would show
    // without its "&".
    m_currentTabAct->setText(name.isEmpty() ? tr("Home") : GuiUtil::mnemonicSafe(name));
}

void MainWindow::fillRecentMenu()
{
    // Removes the old items first, otherwise each opening would add the whole list again. The menu
    // deletes the actions it owns here, so no one may keep a pointer to them. Without a
    // configuration the menu stays empty.
    m_recentMenu->clear();
    auto config = Singleton<PDFClientConfig>::instance();
    if (!config)
        return;
    const auto records = config->historyConfig()->getConfigList();
    for (const auto &record : records) {
        const QString path = record->docInfo->filePath;
        QAction *action = m_recentMenu->addAction(GuiUtil::mnemonicSafe(QFileInfo(path).fileName()));
        // The label holds only the file name, so the tip carries the full path. onRecentTriggered
        // reads it back, and it tells apart two files of the same name in different folders.
        action->setToolTip(path);
    }
}

void MainWindow::onRecentTriggered(QAction *action)
{
    if (!action)
        return;
    // The home page has no document to relay to, so the window opens the file itself. With a
    // document shown, the page gets the action and has to take the path from it during the call.
    if (m_homePageFlag) {
        const QString path = action->toolTip();
        createTabAndOpen(path, cloudTag(path), 0, vyx::OpenNothing, OpenFileGaInfo());
        return;
    }
    relayToCurrent([action] { Q_EMIT Singleton<macApplyMenu>::instance()->macOpenRencentSig(action); });
}

void MainWindow::onScaleTriggered(QAction *action)
{
    if (!action)
        return;
    const QString text = action->text();
    // The old mark is cleared before the new one is set. In the other order, choosing the same
    // item twice would remove its mark. At the first choice there is nothing to clear.
    if (m_chosenScaleAct)
        m_chosenScaleAct->setIcon(QIcon());
    action->setIcon(lazyIcon(QStringLiteral(":/img/common/success.svg")));
    m_chosenScaleAct = action;
    // The text is captured by value, so the emitter does not depend on the action.
    relayToCurrent([text] { Q_EMIT Singleton<macApplyMenu>::instance()->macDisplayScreenSig(text); });
}
