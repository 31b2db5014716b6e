#include "widgets/lazyicon.h"
#include "mainwindow/mainwindow.h"

#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/storedfile.h"
#include "app/singleton.h"
#include "cloud/cloudmanager.h"
#include "cloud/cloudpredefine.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/docbusinesscontroller.h"
#include "document/docopentask.h"
#include "mainwindow/doctabpage.h"
#include "mainwindow/hometabpage.h"
#include "mainwindow/ntabbar.h"
#include "mainwindow/ntabwidget.h"
#include "mainwindow/windowbar.h"
#include "mainwindow/windowbutton.h"
#include "ribbon/docpageribbontabbar.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"
#include "services/update/checkupdate.h"
#include "view/documentview.h"
#include "document/bus/signalcenter.h"
#include "widgets/dialogmgr.h"
#include "view/menustyle.h"
#include "widgets/processingwithcancel.h"
#include "widgets/widgetsignalsmanager.h"

#include <windowagent/widgetwindowagent.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int kTitleHeight = 40;
// The home page is 36 pixels shorter than the window although it lies 40 down.
constexpr int kHomeHeightCut = 36;

void sendGa(const QString &category, const QString &action, const QString &label)
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(category, action, label, false);
}

QWK::WindowButton *makeTitleButton(QWidget *parent, const char *name, int width)
{
    auto *button = new QWK::WindowButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(width, kTitleHeight);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// rect moved, and shrunk where it is larger, into area.
QRect fitInto(QRect rect, const QRect &area)
{
    rect.setSize(rect.size().boundedTo(area.size()));
    rect.moveLeft(qBound(area.left(), rect.left(), area.right() + 1 - rect.width()));
    rect.moveTop(qBound(area.top(), rect.top(), area.bottom() + 1 - rect.height()));
    return rect;
}

bool isLocalPdf(const QUrl &url)
{
    const QFileInfo info(url.toLocalFile());
    return url.isLocalFile() && info.isFile() && info.suffix().toLower() == QLatin1String("pdf");
}

// One spelling per file name, so that a tab's tip, its working copy and its recent-list entry are those of the
// file however it was named.
QString cleanAbsolute(const QString &path)
{
    return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Whether shown, a tab's path, names the file whose clean and canonical paths are given.
bool namesFile(const QString &shown, const QString &clean, const QString &canonical)
{
    if (cleanAbsolute(shown) == clean)
        return true;
    return !canonical.isEmpty() && QFileInfo(shown).canonicalFilePath() == canonical;
}

// The tab of tabs showing the file at path, or -1. File names are case-sensitive here; a link or another spelling
// of an open file finds that file's tab.
int tabShowing(const nTabWidget *tabs, const QString &path)
{
    const QString clean = cleanAbsolute(path);
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    for (int pageIndex : tabs->GetAllPageIndex()) {
        const QString tip = tabs->GetTabTip(pageIndex);
        if (tip == path || namesFile(tip, clean, canonical))
            return pageIndex;
    }
    return -1;
}

// The tab of tabs bound to the cloud file fileId, or -1.
int tabBoundTo(const nTabWidget *tabs, const QString &fileId)
{
    for (int pageIndex : tabs->GetAllPageIndex()) {
        const auto *page = qobject_cast<DocTabPage *>(tabs->GetTab(pageIndex));
        const QSharedPointer<DocBusinessController> controller = page ? page->getDocBC() : nullptr;
        if (controller && controller->fileId() == fileId)
            return pageIndex;
    }
    return -1;
}

constexpr int kChangedOrCopyMask = NTAB::EN_TAG_MODIFIED | NTAB::EN_TAG_NOUNDO_MODIFIED | NTAB::EN_TAG_OCR |
                                   NTAB::EN_TAG_EXTRACTED | NTAB::EN_TAG_AUTOSAVE;

// A tab of any window: where it is, and its page.
struct TabRef
{
    MainWindow *window = nullptr;
    int pageIndex = -1;
};

// The tab of any window showing an auto-save copy restored for the file at path.
TabRef restoredCopyTab(const QString &path)
{
    const QString clean = cleanAbsolute(path);
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    for (MainWindow *window : Singleton<Framework>::instance()->allMainWnd()) {
        const nTabWidget *tabs = window->tabWidget();
        for (int pageIndex : tabs->GetAllPageIndex()) {
            const int tag = tabs->GetTabTag(pageIndex);
            if (!(tag & NTAB::EN_TAG_AUTOSAVE) || (tag & (NTAB::EN_TAG_OCR | NTAB::EN_TAG_EXTRACTED)))
                continue;
            bool isCopy = false;
            const QString user = PdfCommon::ParseFileName(tabs->GetTabTip(pageIndex), &isCopy);
            if (isCopy && !user.isEmpty() && namesFile(user, clean, canonical))
                return {window, pageIndex};
        }
    }
    return {};
}

// The tab of any window showing the file at path with nothing of the user's in it: no change, nothing saved.
TabRef untouchedTabOf(const QString &path)
{
    for (MainWindow *window : Singleton<Framework>::instance()->allMainWnd()) {
        const nTabWidget *tabs = window->tabWidget();
        const int pageIndex = tabShowing(tabs, path);
        if (pageIndex < 0 || (tabs->GetTabTag(pageIndex) & kChangedOrCopyMask))
            continue;
        const auto *page = qobject_cast<DocTabPage *>(tabs->GetTab(pageIndex));
        const QSharedPointer<DocBusinessController> controller = page ? page->getDocBC() : nullptr;
        if (controller && controller->savedContentPath() == controller->docInfo().filePath)
            return {window, pageIndex};
    }
    return {};
}

// What the tools page asked to do with a document once it is open.
void applyOperator(DocTabPage *page, vyx::OpenFileWithOperator op)
{
    QSharedPointer<DocBusinessController> docBC = page->getDocBC();
    switch (op) {
    case vyx::OpenEdit:
        docBC->setModeByPermission(PDFModeEdit, EditContent);
        // Choosing the Edit tab asks for edit mode again, so it is shown only once the mode was granted.
        if (docBC->currentMode() == PDFModeEdit && page->getRibbon())
            page->getRibbon()->slotPageChange(vyx::TabEdit);
        break;
    case vyx::OpenAiChat:
        Q_EMIT docBC->signalCenter()->aiFrameShow();
        break;
    case vyx::OpenOcr:
        Q_EMIT docBC->signalCenter()->startOcr();
        break;
    default:
        break;
    }
}

// The same for a tab that was already there: now when its document is open, else once its open has succeeded.
void applyOperatorToShownTab(const TabRef &tab, vyx::OpenFileWithOperator op)
{
    auto *page = tab.window ? qobject_cast<DocTabPage *>(tab.window->tabWidget()->GetTab(tab.pageIndex)) : nullptr;
    if (!page || op == vyx::OpenNothing || page->openFailed())
        return;
    QSharedPointer<DocBusinessController> docBC = page->getDocBC();
    if (docBC->doc()) {
        applyOperator(page, op);
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(docBC.data(), &DocBusinessController::openFileFinish, page,
                             [page, op, once](const DocOpenRspParam &rsp) {
                                 QObject::disconnect(*once);
                                 if (rsp.result == OpenResult::Opened)
                                     applyOperator(page, op);
                             });
}

// The tab of any window showing the file at path, searched in the order activeExistedWnd searches.
TabRef shownTabOf(const QString &path)
{
    for (MainWindow *window : Singleton<Framework>::instance()->allMainWnd()) {
        const int pageIndex = tabShowing(window->tabWidget(), path);
        if (pageIndex >= 0)
            return {window, pageIndex};
    }
    return {};
}
} // namespace

QPointer<MainWindow> MainWindow::s_lastActive;

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    Singleton<Framework>::instance()->insertMainWnd(this);
    registerDocumentHost();
    keepBlockedCloseRequests();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QApplication::applicationDisplayName());

    // The frameless flags are set before the window's widgets exist: a change of the flags later reparents the
    // window, which sends every widget below it a style change.
    m_agent = new vyxwindowagent::WidgetWindowAgent(this);
    m_agent->setup(this);

    initUi();
    initTabKeys();

    m_agent->setTitleBar(m_titleBar);
    m_agent->setSystemButton(vyxwindowagent::SystemButton::Minimize, m_minBtn);
    m_agent->setSystemButton(vyxwindowagent::SystemButton::Maximize, m_maxBtn);
    m_agent->setSystemButton(vyxwindowagent::SystemButton::Close, m_closeBtn);

    nTabBar *bar = m_tabWidget->GetTabBar();
    for (QWidget *widget : {static_cast<QWidget *>(bar->GetAddBtn()), static_cast<QWidget *>(bar->GetBar()),
                            static_cast<QWidget *>(bar->GetMoreBtn()), static_cast<QWidget *>(m_logoBtn),
                            static_cast<QWidget *>(m_avatarBtn), static_cast<QWidget *>(m_loginBtn),
                            static_cast<QWidget *>(m_menuBtn), static_cast<QWidget *>(m_menuBar),
                            static_cast<QWidget *>(m_minBtn), static_cast<QWidget *>(m_maxBtn),
                            static_cast<QWidget *>(m_closeBtn)})
        m_agent->setHitTestVisible(widget, true);
    // Linux draws no window buttons of its own on a frameless window, so the title row keeps no room for them and
    // shows the program's own minimise, maximise and close buttons at its right end.
    m_agent->setSystemButtonArea(QRect());

    initAccountSide();
    macApplyMenuInit();
    updateLeftWidth();
    Q_EMIT homePageChange(1);

    setAcceptDrops(true);
    // On a screen smaller than the first size the window takes the free area of the screen, so that its title row,
    // window buttons and edges stay reachable; the minimum yields only as far as the screen makes it.
    QSize first(1400, 800);
    QSize minimum(1000, 600);
    if (QScreen *screen = this->screen()) {
        const QSize area = screen->availableGeometry().size();
        first = first.boundedTo(area);
        minimum = minimum.boundedTo(area);
    }
    setMinimumSize(minimum);
    resize(first);
    m_homePage->resize(first.width(), first.height() - kHomeHeightCut);
    m_tabWidget->resize(first);
    qInfo() << "resize mainwindow:" << size();

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        auto later = [this] {
            QTimer::singleShot(500, this, [this] { onResizeContent(size()); });
        };
        connect(screen, &QScreen::geometryChanged, this, later);
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, later);
    }
}

MainWindow::~MainWindow()
{
    if (auto framework = Singleton<Framework>::instance())
        framework->removeMainWnd(this);
    // A closing document waits for its running task; it does so while the window around it is still whole.
    const QList<int> pages = m_tabWidget->GetAllPageIndex();
    for (int pageIndex : pages)
        delete m_tabWidget->TakeTab(pageIndex);
}

void MainWindow::initUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_titleBar = new QWK::WindowBar(this);
    m_titleBar->setObjectName(QStringLiteral("TitleBar"));
    m_titleBar->setFixedHeight(kTitleHeight);
    m_titleBar->setHostWidget(this);
    layout->addWidget(m_titleBar);
    m_centerWidget = new QWidget(this);
    m_centerWidget->setObjectName(QStringLiteral("CenterWidget"));
    layout->addWidget(m_centerWidget);

    // The tab widget lies over the title row, so that its strip forms the title row.
    m_tabWidget = new nTabWidget(this);
    m_tabWidget->SetTabHeight(kTitleHeight);
    m_tabWidget->SetClosable(true);
    m_tabWidget->move(0, 0);
    m_tabWidget->resize(size());
    connect(m_tabWidget, &nTabWidget::ToDragNewWindow, this, &MainWindow::OnNewWindow);
    connect(m_tabWidget, &nTabWidget::ToTabDragEmpty, this, &MainWindow::OnTabDragEmpty);
    connect(m_tabWidget, &nTabWidget::ToAddNew, this, &MainWindow::OnAddNew);
    connect(m_tabWidget, &nTabWidget::ToAddNew, this, [] {
        if (auto ga = Singleton<GaDealer>::instance()) {
            OpenFileGaInfo info = ga->openInfo();
            info.openFrom = QStringLiteral("FromTopBar");
            ga->setOpenInfo(info);
        }
    });
    connect(m_tabWidget, &nTabWidget::ToClosePage, this, &MainWindow::OnTryCloseTab);
    connect(m_tabWidget, &nTabWidget::ToTabMenuSignal, this, [this](int menu, const QVariant &value) {
        if (menu == 1)
            doSaveFile(SaveActionNone, m_tabWidget->GetTabByTip(value.toString(), Qt::CaseSensitive));
    });
    connect(m_tabWidget, &nTabWidget::ToTabChanged, this, &MainWindow::OnTabChanged);
    // Hidden under the home page, the document stack keeps its room, so that the tab row stays on top.
    QSizePolicy stackPolicy = m_tabWidget->stack()->sizePolicy();
    stackPolicy.setRetainSizeWhenHidden(true);
    m_tabWidget->stack()->setSizePolicy(stackPolicy);

    m_logoBtn = makeTitleButton(this, "TitleLogoBtn", 60);
    m_logoBtn->setCheckable(true);
    m_logoBtn->setChecked(true);
    m_logoBtn->setToolTip(tr("Home"));
    m_logoBtn->setIconNormal(lazyIcon(QStringLiteral(":/img/title/logo.svg")));
    m_logoBtn->setIconSize(QSize(24, 24));

    QWidget *left = m_tabWidget->GetLeftWidget();
    left->setFixedWidth(72);
    auto *leftLayout = new QHBoxLayout(left);
    leftLayout->setContentsMargins(8, 0, 4, 0);
    leftLayout->setSpacing(0);
    leftLayout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_logoBtn->setParent(left);
    leftLayout->addWidget(m_logoBtn, 2);

    m_rightArea = m_tabWidget->GetRightWidget();
    m_loginBtn = makeTitleButton(m_rightArea, "TitleLoginBtn", 96);
    m_loginBtn->setText(tr(" Login"));
    m_loginBtn->setIcon(lazyIcon(QStringLiteral(":/img/title/titleLogin.svg")));
    m_loginBtn->setIconSize(QSize(20, 20));
    m_avatarBtn = makeTitleButton(m_rightArea, "TitleLoginOkBtn", 52);
    m_avatarBtn->setIconSize(QSize(20, 20));
    m_menuBtn = makeTitleButton(m_rightArea, "TitleMenuBtn", 40);
    m_minBtn = makeTitleButton(m_rightArea, "TitleMinBtn", 40);
    m_minBtn->setToolTip(tr("Minimize"));
    m_maxBtn = makeTitleButton(m_rightArea, "TitleMaxBtn", 40);
    m_maxBtn->setCheckable(true);
    m_maxBtn->setChecked(false);
    m_maxBtn->setToolTip(tr("Maximize"));
    m_closeBtn = makeTitleButton(m_rightArea, "TitleCloseBtn", 40);
    m_closeBtn->setToolTip(tr("Close"));
    auto *rightLayout = new QHBoxLayout(m_rightArea);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    for (QWidget *button : {static_cast<QWidget *>(m_loginBtn), static_cast<QWidget *>(m_avatarBtn),
                            static_cast<QWidget *>(m_menuBtn), static_cast<QWidget *>(m_minBtn),
                            static_cast<QWidget *>(m_maxBtn), static_cast<QWidget *>(m_closeBtn)})
        rightLayout->addWidget(button);
    m_avatarBtn->hide();
    m_loginBtn->hide();

    m_helpMenu = new QMenu;
    m_helpMenu->setParent(this, m_helpMenu->windowFlags() | Qt::NoDropShadowWindowHint);
    m_helpMenu->setFixedWidth(158);
    m_helpMenu->setObjectName(QStringLiteral("RightTitleMenu"));
    auto *style = new MenuStyle;
    style->setParent(m_helpMenu);
    m_helpMenu->setStyle(style);
    m_contactAct = m_helpMenu->addAction(lazyIcon(QStringLiteral(":/img/title/contactus.svg")),
                                         QStringLiteral("Contact Us"));
    m_guideAct = m_helpMenu->addAction(lazyIcon(QStringLiteral(":/img/title/userguide.svg")),
                                       QStringLiteral("User Guide"));
    m_helpMenu->addSeparator();
    m_aboutAct = m_helpMenu->addAction(QStringLiteral("About"));
    m_updateAct = m_helpMenu->addAction(QStringLiteral("Check for Update"));
    connect(m_updateAct, &QAction::triggered, this, [] {
        if (std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance()) {
            ga->sendGaData(QStringLiteral("PublicMode"), QStringLiteral("Update"), QString(), false);
            ga->sendGaData(QStringLiteral("CorePublicModule"), QStringLiteral("Update"), QString(), false);
        }
        Singleton<CheckUpdate>::instance()->checkForUpdate(true);
    });
    m_menuBtn->setMenu(m_helpMenu);

    connect(m_logoBtn, &QAbstractButton::clicked, this, &MainWindow::OnLogoBtnClicked);
    connect(m_avatarBtn, &QAbstractButton::clicked, this, &MainWindow::OnUserBtnClicked);

    m_homePage = new HomeTabPage(this);
    m_homePage->move(0, kTitleHeight);
    m_homePage->resize(width(), height() - kTitleHeight);
    connect(m_homePage, &HomeTabPage::ToOpenFile, this, &MainWindow::OnOpenFileWithTag);

    connect(WidgetSignalsManager::getInstance(), &WidgetSignalsManager::sigSendWidget, this, &MainWindow::onRelay,
            Qt::DirectConnection);
}

void MainWindow::initTabKeys()
{
    const struct
    {
        QList<QKeySequence> keys;
        int step;
    } moves[] = {
        {{QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1},
        // X11 reports Shift+Tab as Backtab; the shortcut map also tries it as Shift+Tab.
        {{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
          QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
         -1},
    };
    for (const auto &move : moves) {
        auto *action = new QAction(this);
        action->setShortcuts(move.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        const int step = move.step;
        connect(action, &QAction::triggered, this, [this, step] { switchTab(step); });
    }
}

void MainWindow::switchTab(int step)
{
    // The strip is hidden in full screen: the tab on show stays.
    if (isFullScreen())
        return;
    const QList<nTabButton *> tabs = m_tabWidget->GetTabBar()->tabs();
    if (tabs.isEmpty())
        return;
    const int current = m_homePageFlag ? -1 : m_tabWidget->GetCurrentPageIndex();
    int at = -1;
    for (int i = 0; i < tabs.size(); ++i) {
        if (tabs.at(i)->GetPageIndex() == current)
            at = i;
    }
    const int count = int(tabs.size());
    // From the home page the first step lands on the first or the last tab.
    at = at < 0 ? (step > 0 ? 0 : count - 1) : ((at + step) % count + count) % count;
    m_tabWidget->SetCurrentIndex(tabs.at(at)->GetPageIndex());
}

QRect MainWindow::systemButtonArea(const QSize &titleRowSize)
{
    return QRect(-((titleRowSize.width() - 70) / 2), 6, titleRowSize.width(), titleRowSize.height());
}

void MainWindow::updateLeftWidth()
{
    // The logo and this window's menu bar sit left of the tabs.
    int width = m_logoBtn->width() + 12;
    if (m_menuBar)
        width += m_menuBar->sizeHint().width();
    m_tabWidget->GetLeftWidget()->setFixedWidth(width);
}

void MainWindow::AddTab(DocTabPage *page, const QString &title, const QString &tip)
{
    if (page)
        m_tabWidget->AddTab(page, title, tip);
}

void MainWindow::insertTab(int, DocTabPage *page, const QString &title, const QString &tip)
{
    AddTab(page, title, tip);
}

void MainWindow::SetTitleBarVisible(bool visible)
{
    m_titleBar->setVisible(visible);
    m_centerWidget->setVisible(visible);
    m_tabWidget->SetTabVisible(visible);
}

void MainWindow::OnTabChanged(int)
{
    m_tabWidget->stack()->show();
    m_homePage->hide();
    m_logoBtn->setChecked(false);
    Q_EMIT homePageChange(2);
}

void MainWindow::OnLogoBtnClicked()
{
    m_logoBtn->setChecked(true);
    m_homePage->show();
    m_homePage->raise();
    // The document under the home page is hidden too, so that its shortcuts do not act on it unseen.
    m_tabWidget->stack()->hide();
    m_tabWidget->SelectNone();
    Q_EMIT homePageChange(1);
}

void MainWindow::onResizeContent(const QSize &size)
{
    m_homePage->resize(size.width(), size.height() - kHomeHeightCut);
    m_tabWidget->resize(size);
}

void MainWindow::showLoadingWidget()
{
    if (m_loadingWidget)
        return;
    auto *mask = new ProcessingWithCancel(false, this);
    mask->hideCancel();
    m_loadingWidget = mask;
    QTimer::singleShot(100, this, [this] {
        if (m_loadingWidget)
            m_loadingWidget->showCenter();
    });
}

void MainWindow::closeLoadingWidget()
{
    if (!m_loadingWidget)
        return;
    m_loadingWidget->close();
    m_loadingWidget->deleteLater();
    m_loadingWidget = nullptr;
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_O)
        OnAddNew();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    onResizeContent(size());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_tabWidget->GetPageCount() == 0) {
        if (closeDialogsWithLastWindow())
            QWidget::closeEvent(event);
        else
            event->ignore();
        return;
    }
    event->ignore();
    OnCloseBtnClicked();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Q_EMIT winShow();
    if (Singleton<UserRightsCenter>::exists() && UserRightsCenter::instance()->isLogin())
        onLoginStateChange(true);
    // The automatic update check runs once per process, at the first show of a window.
    static bool updateChecked = false;
    if (!updateChecked) {
        updateChecked = true;
        Singleton<CheckUpdate>::instance()->checkForUpdate(false);
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        s_lastActive = this;
    if (event->type() != QEvent::WindowStateChange)
        return;
    m_maxBtn->setChecked(windowState() == Qt::WindowMaximized);
    if (!isMinimized())
        setAttribute(Qt::WA_Mapped);
    updateLeftWidth();
}

void MainWindow::onFullScreen(bool on)
{
    SetTitleBarVisible(!on);
    if (on) {
        m_maximizedBeforeFullScreen = windowState() == Qt::WindowMaximized;
        showFullScreen();
        QTimer::singleShot(0, this, [this] { m_tabWidget->resize(size()); });
        sendGa(QStringLiteral("View"), QStringLiteral("FullScreen"), QString());
        Q_EMIT disableWindow(true);
    } else {
        if (m_maximizedBeforeFullScreen)
            showMaximized();
        else
            showNormal();
        Q_EMIT disableWindow(false);
    }
}

bool MainWindow::isCloudFile(const QString &path)
{
    const QString cloudDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/cloud");
    return path.contains(cloudDir, Qt::CaseSensitive);
}

int MainWindow::cloudTag(const QString &path)
{
    return isCloudFile(path) ? NTAB::EN_TAG_CLOUD : 0;
}

MainWindow *MainWindow::windowOfPage(const QWidget *page)
{
    nTabWidget *tabs = nTabWidget::owningTabWidget(page);
    return tabs ? qobject_cast<MainWindow *>(tabs->window()) : nullptr;
}

void MainWindow::OnOpenFile(const QString &path)
{
    createTabAndOpen(path, cloudTag(path), 0, vyx::OpenNothing, OpenFileGaInfo());
}

void MainWindow::OnOpenFileWithTag(const QString &path, int tag)
{
    createTabAndOpen(path, tag | cloudTag(path), 0, vyx::OpenNothing, OpenFileGaInfo());
}

void MainWindow::openFileWithOperator(const QString &path, vyx::OpenFileWithOperator op)
{
    createTabAndOpen(path, 0, 0, op, OpenFileGaInfo());
}

bool MainWindow::activeExistedWnd(const QString &path)
{
    const auto windows = Singleton<Framework>::instance()->allMainWnd();
    for (MainWindow *window : windows) {
        if (window->activeExistedTab(path))
            return true;
    }
    return false;
}

bool MainWindow::reopenAfterClose(const QString &path)
{
    const auto windows = Singleton<Framework>::instance()->allMainWnd();
    for (MainWindow *window : windows) {
        const int pageIndex = tabShowing(window->m_tabWidget, path);
        if (pageIndex < 0)
            continue;
        QWidget *page = window->m_tabWidget->GetTab(pageIndex);
        for (ClosingTab &closing : window->m_closingTabs) {
            if (closing.page == page) {
                if (!closing.reopen.contains(path))
                    closing.reopen.append(path);
                return true;
            }
        }
        return false;
    }
    return false;
}

void MainWindow::setTabClosing(QWidget *page, bool closing)
{
    m_closingTabs.removeIf([page](const ClosingTab &tab) { return !tab.page || (tab.page == page); });
    if (closing && page)
        m_closingTabs.append(ClosingTab{page, {}});
}

bool MainWindow::isPathOpen(const QString &path)
{
    const auto windows = Singleton<Framework>::instance()->allMainWnd();
    for (MainWindow *window : windows) {
        if (tabShowing(window->m_tabWidget, path) >= 0)
            return true;
    }
    return false;
}

bool MainWindow::isFileOrCloudCopyOpen(const QString &path)
{
    if (isPathOpen(path))
        return true;
    // A tab bound to a cloud file writes that file's copy at each save, whatever file it shows (an uploaded local
    // file too): the copy is as open as the file of the tab.
    const QString fileId = CloudPredefine::getFileIdByPath(cleanAbsolute(path));
    if (fileId.isEmpty())
        return false;
    const auto windows = Singleton<Framework>::instance()->allMainWnd();
    for (MainWindow *window : windows) {
        if (tabBoundTo(window->m_tabWidget, fileId) >= 0)
            return true;
    }
    return false;
}

bool MainWindow::activeExistedTab(const QString &path)
{
    const int pageIndex = tabShowing(m_tabWidget, path);
    if (pageIndex < 0)
        return false;
    m_tabWidget->SetCurrentIndex(pageIndex);
    PdfCommon::activeWindow(this);
    qInfo() << "pdf file is exists in other window";
    return true;
}

void MainWindow::OnAddNew()
{
    const QStringList paths = PdfCommon::getOpenFileNames(this, tr("Open PDF Files"),
                                                          tr("PDF files %1").arg(QStringLiteral("(*.pdf)")));
    for (const QString &path : paths)
        createTabAndOpen(path, cloudTag(path), 0, vyx::OpenNothing, OpenFileGaInfo());
}

MainWindow *MainWindow::relayTarget()
{
    const auto windows = Singleton<Framework>::instance()->allMainWnd();
    if (s_lastActive && windows.contains(s_lastActive.data()))
        return s_lastActive;
    return windows.value(0);
}

void MainWindow::onRelay(const QString &, const QString &key, const QVariant &value)
{
    // The senders know no window; the one the user worked in last asked (its file dialog has closed by now, and
    // the window manager may not have given the focus back yet).
    if (relayTarget() != this)
        return;
    if (key == QLatin1String("openFile")) {
        const QString path = value.toString();
        createTabAndOpen(path, cloudTag(path), 0, vyx::OpenNothing, OpenFileGaInfo());
    } else if (key == QLatin1String("openOCRFile")) {
        const QString path = value.toString();
        createTabAndOpen(path, cloudTag(path) | NTAB::EN_TAG_OCR, 0, vyx::OpenNothing, OpenFileGaInfo());
    } else if (key == QLatin1String("openFileWithOperator")) {
        if (!value.canConvert<ToolsViewData>())
            return;
        const ToolsViewData data = value.value<ToolsViewData>();
        createTabAndOpen(data.filePath, 0, 0, data.op, OpenFileGaInfo());
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl &url : urls) {
        if (isLocalPdf(url)) {
            event->acceptProposedAction();
            break;
        }
    }
    QWidget::dragEnterEvent(event);
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl &url : urls) {
        if (!isLocalPdf(url))
            continue;
        const QString path = url.toLocalFile();
        createTabAndOpen(path, cloudTag(path), 0, vyx::OpenNothing, OpenFileGaInfo());
    }
    QWidget::dropEvent(event);
}

void MainWindow::onAddStartGa(bool withFile)
{
    QDateTime started;
    if (auto config = Singleton<PDFClientConfig>::instance())
        started = config->appCfg()->getSaveParam().startUpDt;
    const qint64 ms = started.isValid() ? started.msecsTo(QDateTime::currentDateTime()) : 0;
    const double seconds = double(ms / 10) / 100.0;
    sendGa(QStringLiteral("CrashRate"), withFile ? QStringLiteral("StartWithFile") : QStringLiteral("Start"),
           QString::number(seconds, 'g', 6));
    sendGa(QStringLiteral("CorePublicModule"), QStringLiteral("Start"), QString());
}

void MainWindow::createTabAndOpen(const QString &named, int tag, int, vyx::OpenFileWithOperator op, OpenFileGaInfo,
                                  const QString &password)
{
    const QString path = cleanAbsolute(named);
    // A file named at start-up opens before the window shows; its error waits for the window, so that it shows
    // over it.
    const auto refuse = [this](const QString &text) {
        const auto show = [text] {
            DialogMgr::InforShow(tr("Open Failed!"), text, TextDialogWidget::TXT_DLG_ERROR, 0x300);
        };
        if (isVisible())
            show();
        else
            QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
    };
    const QFileInfo info(path);
    if (!info.exists()) {
        refuse(tr("Opening the directory failed because the file does not exist."));
        return;
    }
    if (info.size() > kMaxFileSize) {
        refuse(tr("Oops, the file is too large. We can't open files larger than 2G."));
        return;
    }
    qInfo() << "try to open file:" << path;
    const bool reopens = reopenAfterClose(path);
    if (reopens)
        qInfo() << "pdf file opens again once its closing tab is gone";
    if (activeExistedWnd(path)) {
        // A tab on its way out is left as it is.
        if (!reopens)
            applyOperatorToShownTab(shownTabOf(path), op);
        return;
    }
    // A restored auto-save copy stands for its file, so that one tab holds the file and the recovered work: the
    // file opened again brings the copy's tab forward, and the copy takes the place of a tab of the file with
    // nothing of the user's in it (the file named at start, opened before the copies were offered).
    QPointer<QWidget> replaced;
    bool isCopy = false;
    const QString userFile = PdfCommon::ParseFileName(path, &isCopy);
    if (!isCopy) {
        const TabRef restored = restoredCopyTab(path);
        if (restored.window) {
            restored.window->tabWidget()->SetCurrentIndex(restored.pageIndex);
            PdfCommon::activeWindow(restored.window);
            qInfo() << "pdf file is open as its restored copy";
            applyOperatorToShownTab(restored, op);
            return;
        }
    } else if ((tag & NTAB::EN_TAG_AUTOSAVE) && !userFile.isEmpty()) {
        const TabRef untouched = untouchedTabOf(userFile);
        if (untouched.window)
            replaced = untouched.window->tabWidget()->GetTab(untouched.pageIndex);
    }

    // Another process on this profile (another login session) with the file open works on the same copies.
    const QString owned = userFile.isEmpty() ? path : userFile;
    if (!PdfCommon::ClaimFile(owned)) {
        qWarning() << "pdf file is open in another process:" << path;
        refuse(tr("\"%1\" is open in another running Corvandell PDF. Continue there, or close it there first.")
                   .arg(QFileInfo(owned).fileName()));
        return;
    }

    m_homePage->hide();
    Q_EMIT homePageChange(2);
    // Made inside the tab stack: moving a finished page there would restyle every widget in it once more. The
    // page asks for the open first, so that the file opens while the page and its tab are built.
    auto *page = new DocTabPage(m_tabWidget->stack(), path, password);
    if (tag == NTAB::EN_TAG_OCR)
        page->setIsOcrDocTab(true);
    const QString title = QFileInfo(userFile).fileName();
    m_tabWidget->AddTab(page, title, path);
    connect(page, &QObject::destroyed, qApp, [owned] { PdfCommon::ReleaseFile(owned); });
    wireTab(page, tag, op);
    if (replaced) {
        if (MainWindow *window = windowOfPage(replaced))
            window->OnCloseTab(window->tabWidget()->GetPageIndex(replaced));
    }

    if (auto ga = Singleton<GaDealer>::instance()) {
        const bool cloud = isCloudFile(path);
        OpenFileGaInfo record = ga->openInfo();
        record.location = cloud ? QStringLiteral("Cloud") : QStringLiteral("Local");
        record.fileSize = QString::number(info.size()) + QLatin1Char('B');
        ga->setOpenInfo(record);
        ga->sendGaData(QStringLiteral("HomePage"),
                       cloud ? QStringLiteral("CloudFileOption") : QStringLiteral("LocalFileOption"),
                       QStringLiteral("Open"), false);
    }
}

namespace {
// The window that holds the page now and the page's index there; a page dragged to another window is served by
// that window from then on.
struct TabPlace
{
    MainWindow *window = nullptr;
    int pageIndex = -1;
};
TabPlace placeOf(const QWidget *page)
{
    MainWindow *window = MainWindow::windowOfPage(page);
    if (!window)
        return {};
    return {window, window->tabWidget()->GetPageIndex(const_cast<QWidget *>(page))};
}
void setTagBit(const QWidget *page, int bit, bool on)
{
    const TabPlace place = placeOf(page);
    if (!place.window)
        return;
    nTabWidget *tabs = place.window->tabWidget();
    const int tag = tabs->GetTabTag(place.pageIndex);
    tabs->SetTabTag(place.pageIndex, NTAB::EN_TabTag(on ? (tag | bit) : (tag & ~bit)));
}
} // namespace

// A restored auto-save copy that cannot be opened would be offered again at every start: it is set aside, and the
// file it stands for opens once the copy's tab is gone, so that the user is not left with nothing.
void MainWindow::setAsideRestoredCopy(DocTabPage *page, const QString &copy)
{
    if (!page->openFailed() || !PdfCommon::IsInTempDir(copy) ||
        !QFileInfo(copy).fileName().startsWith(PdfCommon::AutoSavePrefix))
        return;
    // The map leads from the copy's name to its file: read before the name changes.
    const QString original = PdfCommon::UserFilePath(copy);
    const QString aside = StoredFile::keepAside(copy);
    if (aside.isEmpty()) {
        qWarning().noquote() << "damaged auto save file could not be set aside:" << copy;
        return;
    }
    qWarning().noquote() << "damaged auto save file set aside:" << aside;
    if (original == copy || !QFileInfo(original).isFile())
        return;
    int tag = cloudTag(original);
    if (PdfCommon::IsInOcrTempDir(original))
        tag |= NTAB::EN_TAG_OCR;
    else if (PdfCommon::IsUnsavedResult(original))
        tag |= NTAB::EN_TAG_EXTRACTED;
    connect(page, &QObject::destroyed, this, [this, original, tag] {
        QMetaObject::invokeMethod(
            this, [this, original, tag] { createTabAndOpen(original, tag, 0, vyx::OpenNothing, OpenFileGaInfo()); },
            Qt::QueuedConnection);
    });
}

void MainWindow::wireTab(DocTabPage *page, int tag, vyx::OpenFileWithOperator op)
{
    QSharedPointer<DocBusinessController> controller = page->getDocBC();
    SignalCenter *center = controller->signalCenter().data();
    disconnect(page, &DocTabPage::openFileInTab, nullptr, nullptr);
    connect(page, &DocTabPage::openFileInTab, page, [page](const QString &path, const QVariant &) {
        if (MainWindow *window = windowOfPage(page))
            window->OnOpenFile(path);
    });
    connect(center, &SignalCenter::saveFile, page, [page](SaveRspAction action) {
        const TabPlace place = placeOf(page);
        if (place.window)
            place.window->doSaveFile(action, place.pageIndex);
    });
    connect(controller.data(), &DocBusinessController::saveFileFinish, page, [page, tag](const DocSaveRspParam &rsp) {
        if (MainWindow *window = windowOfPage(page))
            window->onTabSaveFinished(page, tag, rsp);
    });
    // A restored cloud copy whose upload waits for the file's record is not shown as synced.
    connect(controller.data(), &DocBusinessController::openFileFinish, page, [page](const DocOpenRspParam &rsp) {
        MainWindow *window = windowOfPage(page);
        const QString fileId = page->getDocBC() ? page->getDocBC()->fileId() : QString();
        if (rsp.result == OpenResult::Opened && window && !fileId.isEmpty() && page->getRibbon() &&
            window->m_copiesAwaitingRecord.contains(fileId))
            page->getRibbon()->setCloudActionStyle(QStringLiteral("wait-sync"));
    });
    connect(controller.data(), &DocBusinessController::fileIdChanged, page, [page] {
        MainWindow *window = windowOfPage(page);
        if (window && window->currentDocPage() == page)
            window->updateSaveToCloudItem();
    });
    // The cloud store binds a tab to the cloud file its document was uploaded as, and unbinds it when that failed.
    CloudManager *cloud = Singleton<CloudManager>::instance().get();
    connect(cloud, &CloudManager::bindTabFile, page, [page](const CloudFilePropInfo &info) {
        QSharedPointer<DocBusinessController> docBC = page->getDocBC();
        if (!docBC || !docBC->fileId().isEmpty() || docBC->docInfo().filePath != info.localProp.filePath)
            return;
        docBC->setBindCloud(true);
        docBC->setFileId(info.fileId);
    });
    connect(cloud, &CloudManager::unbindTabFile, page, [page](const CloudFilePropInfo &info) {
        QSharedPointer<DocBusinessController> docBC = page->getDocBC();
        if (!docBC || docBC->docInfo().filePath != info.localProp.filePath)
            return;
        const bool wasBound = !docBC->fileId().isEmpty();
        docBC->setBindCloud(false);
        docBC->setFileId(QString());
        // The failed upload's last report comes after this and no longer names the tab's file: the tab shows the
        // failure now, or its icon would go on turning with nothing to stop it.
        if (wasBound && page->getRibbon())
            page->getRibbon()->setCloudActionStyle(QStringLiteral("sync-fail"));
    });
    // Deleted from the cloud while open, the file is no cloud file's any more: the tab keeps the document, bound to
    // nothing, and a sync sends it up as a new file.
    connect(cloud, &CloudManager::deleteFileFinish, page, [page](const CloudFilePropInfo &info) {
        QSharedPointer<DocBusinessController> docBC = page->getDocBC();
        if (!docBC || info.fileId.isEmpty() || docBC->fileId() != info.fileId)
            return;
        docBC->setBindCloud(false);
        docBC->setFileId(QString());
        page->getRibbon()->setCloudActionStyle(QStringLiteral("sync-to-cloud"));
    });
    // The tab's file now has a copy in the cloud folder: the tab shows that copy instead.
    connect(cloud, &CloudManager::replaceTabFile, page, [page, tag](const CloudFilePropInfo &info) {
        QSharedPointer<DocBusinessController> docBC = page->getDocBC();
        const TabPlace place = placeOf(page);
        if (!docBC || !place.window || docBC->docInfo().filePath != info.localProp.filePath)
            return;
        CloudFilePropInfo record = info;
        if (page->getDocView())
            record.viewSnapshot = page->getDocView()->snapshot();
        CloudManager *manager = Singleton<CloudManager>::instance().get();
        manager->appendCloudFileInfoInCache(record);
        MainWindow *window = place.window;
        window->OnCloseTab(place.pageIndex);
        window->createTabAndOpen(CloudPredefine::localFilePath(record), (tag & ~0x6E) | 0x20, 0, vyx::OpenNothing,
                                 OpenFileGaInfo());
        QTimer::singleShot(1000, window, [] {
            const auto account = UserRightsCenter::instance();
            if (account && account->isLogin())
                Singleton<CloudManager>::instance()->getRecentRecord();
        });
    });
    connect(center, &SignalCenter::docModify, page,
            [page](bool changed) { setTagBit(page, NTAB::EN_TAG_MODIFIED, changed); });
    connect(center, &SignalCenter::docNoUndoModify, page,
            [page](bool changed) { setTagBit(page, NTAB::EN_TAG_NOUNDO_MODIFIED, changed); });
    m_tabWidget->SetTabTag(m_tabWidget->GetPageIndex(page), NTAB::EN_TabTag(tag));
    connect(page, &DocTabPage::cancelOpenFile, page, [](DocTabPage *which) {
        const TabPlace place = placeOf(which);
        if (!place.window)
            return;
        if (place.window->tabWidget()->GetTabTag(place.pageIndex) & NTAB::EN_TAG_AUTOSAVE)
            place.window->setAsideRestoredCopy(which, place.window->tabWidget()->GetTabTip(place.pageIndex));
        place.window->OnCloseTab(place.pageIndex);
    });
    connect(page, &DocTabPage::sigFullScreen, page, [page](bool on) {
        if (MainWindow *window = windowOfPage(page))
            window->onFullScreen(on);
    });
    connect(page, &DocTabPage::openNewFile, page, [page](const QString &path) {
        MainWindow *window = windowOfPage(page);
        if (!window)
            return;
        if (path.isEmpty())
            window->OnAddNew();
        else
            window->createTabAndOpen(path, cloudTag(path), 0, vyx::OpenNothing, OpenFileGaInfo());
    });
    connect(page, &DocTabPage::openNewFileWithFlag, page, [page](const QString &path, int flag) {
        if (MainWindow *window = windowOfPage(page))
            window->OnOpenFileWithTag(path, flag);
    });
    connect(page, &DocTabPage::toClose, page, [page] {
        if (MainWindow *window = windowOfPage(page))
            window->OnTryCloseTab(window->tabWidget()->GetCurrentPageIndex());
    });
    connect(controller.data(), &DocBusinessController::openFileFinish, page,
            [page, op](const DocOpenRspParam &rsp) {
                if (rsp.result == OpenResult::Opened)
                    applyOperator(page, op);
            });
}

DocTabPage *MainWindow::currentDocPage() const
{
    if (m_homePageFlag)
        return nullptr;
    return qobject_cast<DocTabPage *>(m_tabWidget->GetCurrentPage());
}

MainWindow *MainWindow::bringToFront()
{
    MainWindow *window = Singleton<Framework>::instance()->activeMainWindow();
    if (!window)
        window = new MainWindow(nullptr);
    // A minimised window comes back as it was.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void MainWindow::centreOnScreen()
{
    QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect rect(QPoint(0, 0), frameGeometry().size());
    rect.moveCenter(area.center());
    move(fitInto(rect, area).topLeft());
}

void MainWindow::OnNewWindow(QWidget *page, const QString &title, const QString &tip)
{
    auto *window = new MainWindow(nullptr);
    window->setWindowFlags(windowFlags() | Qt::Window);
    // Under the cursor, where the tab was let go, but wholly inside the free area of the screen there, so that
    // its title row and window buttons can be reached.
    const QPoint cursor = QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = this->screen();
    const QRect area = screen->availableGeometry();
    window->setMinimumSize(window->minimumSize().boundedTo(area.size()));
    window->setGeometry(fitInto(QRect(cursor - QPoint(150, 25), window->size()), area));
    window->show();
    if (auto *docPage = qobject_cast<DocTabPage *>(page))
        window->m_tabWidget->AddTab(docPage, title, tip);
    else
        delete page;
}

void MainWindow::OnTabDragEmpty(QWidget *)
{
    close();
}

