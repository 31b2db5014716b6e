/*
 * Builds the start page (a rail, a navigation column, a top bar and a stack of three lists) and
 * passes events between the user, the account, the cloud service and the lists. The index in the
 * list stack, 0 recent, 1 starred, 2 cloud, decides which list a search reaches and which top bar
 * buttons work. Widgets come first, then the pages, then the connections, since each step uses
 * pointers set by the one before. The first show loads the local history and, when signed in, asks
 * for the cloud lists; a sign-in makes the same requests, and one flag keeps them from being
 * doubled.
 */
#include "home/homepage.h"

#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "cloud/cloudmanager.h"
#include "cloud/cloudpredefine.h"
#include "cloud/serializeconfig.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "home/cloudstackedview.h"
#include "home/filelistpage.h"
#include "home/filelistorder.h"
#include "home/recentstackedview.h"
#include "home/starredstackedview.h"
#include "home/toolbuttons.h"
#include "home/toolsview.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"
#include "widgets/macapplymenu.h"

#include <QButtonGroup>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A named box layout on parent with the given margins and spacing.
template <typename Layout> Layout *boxLayout(QWidget *parent, const char *name, const QMargins &margins, int spacing)
{
    // Constructing a layout with a parent installs it on that widget, so a widget passed here must
    // not have a layout yet.
    auto *layout = new Layout(parent);
    layout->setObjectName(QLatin1String(name));
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

std::function<bool(const QString &)> &openFileQuery()
{
    // A function-local static is built on first use, so the query can be set without depending on
    // the order in which globals are initialised. It starts empty, which isFileOpen reads as no
    // file being open.
    static std::function<bool(const QString &)> query;
    return query;
}

void sendGa(const QString &action)
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("HomePage"), action, QString(), false);
}

// The two differ only in opacity: 0.44 while the search box is empty, 0.88 once something is
// typed.
const char *const kTextDim = "color: rgba(22, 24, 28, 0.44);";
const char *const kTextFull = "color: rgba(22, 24, 28, 0.88);";

} // namespace

// Static, so one value serves all start pages in the process. Signing out clears
// s_cloudTaskResumed alone; resetProcessFlags clears all four.
bool HomePage::s_cloudTaskResumed = false;
bool HomePage::s_prefixFilesChecked = false;
bool HomePage::s_autoSavedOffered = false;
QStringList HomePage::s_autoSavedCopies;

HomePage::HomePage(QWidget *parent) : QWidget(parent)
{
    setupForm();
    initUi();
    m_fileListArea->setCurrentIndex(0);
}

HomePage::~HomePage() = default;

bool HomePage::signedIn()
{
    // The local shared_ptr keeps the center alive through the call; without a center the user
    // counts as signed out.
    const std::shared_ptr<UserRightsCenter> center = UserRightsCenter::instance();
    return center && center->isLogin();
}

void HomePage::setOpenFileQuery(std::function<bool(const QString &)> query)
{
    // Replaces the query for all start pages at once; an empty function switches the check off.
    openFileQuery() = std::move(query);
}

bool HomePage::isFileOpen(const QString &path)
{
    // Without a query the answer is false, so callers then go on as if the file were closed.
    return openFileQuery() && openFileQuery()(path);
}

void HomePage::onFileRenameFailed(const RenameCloudFileStruct &request)
{
    // The record still carries the old name and newName the refused one. For a.pdf refused as
    // b.pdf, the transfer record is set back to a.pdf first, then the copy b.pdf in the folder
    // named after the file id gets the local name of a.pdf again.
    const CloudFilePropInfo &record = request.fileInfo;
    // The id and both names become parts of a path below, so a name holding a slash, for instance,
    // ends the undo before any path is built. Equal names leave nothing to undo.
    if (!FileListPage::isSafeFileId(record.fileId) || !FileListPage::isSafeName(record.fileShowName) ||
        !FileListPage::isSafeName(request.newName) || record.fileShowName == request.newName)
        return;
    const std::shared_ptr<SerializeConfig> transfers = Singleton<SerializeConfig>::instance();
    CloudFilePropInfo done = transfers->checkTransDoneFileInfo(record.fileId);
    // Only a record that shows the refused name is rewritten; one with any other name is left as
    // it is.
    if (!done.fileId.isEmpty() && done.fileShowName == request.newName) {
        done.fileShowName = record.fileShowName;
        transfers->updateTransDoneFileConfig(done);
    }
    // Every start page hears the failure; the first one moves the copy, the others find nothing left to move.
    const QString folder = QDir::fromNativeSeparators(CloudPredefine::workSpaceDir() + QLatin1Char('/') + record.fileId);
    const QString moved = folder + QLatin1Char('/') + request.newName;
    const QString old = folder + QLatin1Char('/') + CloudPredefine::localName(record.fileShowName);
    // The copy must stand under the refused name and the old name must be free, so that the rename
    // replaces no other file. The canonical path is checked too, because a symbolic link can lead
    // out of the workspace even when the names are plain. A file that is open keeps its path,
    // since its document was opened by that path.
    if (!QFileInfo::exists(moved) || QFileInfo::exists(old) || FileListPage::insideWorkSpace(moved).isEmpty() ||
        isFileOpen(moved))
        return;
    if (!QFile::rename(moved, old))
        qWarning().noquote() << "rename undo failed: the copy keeps the name the service refused";
}

void HomePage::resetProcessFlags()
{
    // Returns the shared state to its starting values, as if no start page had been shown in this
    // process.
    s_cloudTaskResumed = false;
    s_prefixFilesChecked = false;
    s_autoSavedOffered = false;
    s_autoSavedCopies.clear();
}

void HomePage::setupForm()
{
    // Creates and lays out the widgets without connecting anything. Style sheets and findChild
    // select by object name, so an odd one such as rencentlyFiles must stay as it is unless its
    // users change with it.
    setObjectName(QStringLiteral("HomePage"));
    resize(1080, 714);
    setWindowTitle(tr("Form"));
    auto *horizontalLayout = boxLayout<QHBoxLayout>(this, "horizontalLayout", QMargins(0, 0, 0, 0), 0);

    // The rail.
    auto *leftArea = new QFrame(this);
    leftArea->setObjectName(QStringLiteral("leftArea"));
    leftArea->setFixedWidth(80);
    leftArea->setFrameShape(QFrame::StyledPanel);
    leftArea->setFrameShadow(QFrame::Raised);
    leftArea->setLineWidth(0);
    auto *rail = boxLayout<QVBoxLayout>(leftArea, "verticalLayout_2", QMargins(8, 18, 0, 0), 13);
    // Each button is appended to the rail, so the order of the calls is the order from top to
    // bottom.
    auto railButton = [leftArea, rail](const char *name, const QString &text, bool checkable) {
        auto *button = new ToolButtonIconUnder(leftArea);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(61, 61);
        button->setIconSize(QSize(28, 28));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(checkable);
        button->setText(text);
        rail->addWidget(button);
        return button;
    };
    m_filesBtn = railButton("filesBtn", tr("Files"), true);
    // Checked from the start to agree with the outer stack, whose first page holds the file lists.
    m_filesBtn->setChecked(true);
    m_filesBtn->setAutoExclusive(true);
    // Open starts an action and has no page to stay on, so it is neither checkable nor a member of
    // the rail's button group.
    m_openFileBtn = railButton("openFile", tr("Open"), false);
    m_convertBtn = railButton("convert", tr("Tools"), true);
    // The expanding spacer takes the spare height and keeps the buttons at the top.
    rail->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout->addWidget(leftArea);

    m_stackedWidget = new QStackedWidget(this);
    m_stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    m_stackedWidget->setLineWidth(0);
    horizontalLayout->addWidget(m_stackedWidget);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto *pageLayout = boxLayout<QHBoxLayout>(page, "horizontalLayout_2", QMargins(0, 0, 0, 0), 0);
    // Becomes index 0 of the outer stack. The tools view follows as index 1 in initUi, and the
    // rail buttons switch by these numbers.
    m_stackedWidget->addWidget(page);

    // The navigation column.
    auto *chose = new QFrame(page);
    chose->setObjectName(QStringLiteral("pageChoseArea"));
    chose->setFixedWidth(208);
    chose->setLineWidth(0);
    auto *nav = boxLayout<QVBoxLayout>(chose, "verticalLayout_6", QMargins(15, 18, 16, 16), 6);
    auto navButton = [chose, nav](const char *name, const QString &text, const QString &icon, int iconSide) {
        auto *button = new ToolButtonIconLeft(chose);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(178, 40);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setText(text);
        // Two pictures are expected for each button: the icon cloudFiles leads to cloudFiles.svg
        // and cloudFiles_green.svg in the resources.
        const QString base = QStringLiteral(":/homePage/img/homePage/") + icon;
        button->setIconsPath(base + QStringLiteral(".svg"), base + QStringLiteral("_green.svg"),
                             QSize(iconSide, iconSide));
        nav->addWidget(button);
        return button;
    };
    m_recentBtn = navButton("rencentlyFiles", tr("Recent Files"), QStringLiteral("rencentlyFiles"), 24);
    m_recentBtn->setAutoRepeatDelay(300);
    m_starredBtn = navButton("starredFiles", tr("Starred Files"), QStringLiteral("starredFiles"), 24);
    m_cloudBtn = navButton("cloudFiles", tr("Cloud Files"), QStringLiteral("cloudFiles"), 20);
    nav->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *storageRow = new QHBoxLayout;
    storageRow->setObjectName(QStringLiteral("horizontalLayout_7"));
    storageRow->setSpacing(0);
    // The storage row shows only while an account is signed in (progressChange).
    m_progressBarText = new QLabel(chose);
    m_progressBarText->setObjectName(QStringLiteral("progressBarText"));
    m_progressBarText->setMinimumHeight(20);
    m_goCloudBtn = new QPushButton(tr("View"), chose);
    m_goCloudBtn->setObjectName(QStringLiteral("goCloudBtn"));
    m_goCloudBtn->setFixedSize(36, 20);
    m_goCloudBtn->setCursor(Qt::PointingHandCursor);
    m_goCloudBtn->hide();
    storageRow->addWidget(m_progressBarText);
    storageRow->addWidget(m_goCloudBtn);
    nav->addLayout(storageRow);
    m_progressBar = new QProgressBar(chose);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setFixedHeight(6);
    m_progressBar->setMaximumWidth(5645);
    // QProgressBar ignores a value outside its range, so whoever sets it must stay within 3 to
    // 100: a use of 1 percent has to be passed as 3 or the bar does not move. The reset that
    // follows leaves it showing no progress.
    m_progressBar->setRange(3, 100);
    m_progressBar->reset();
    m_progressBar->setTextVisible(false);
    m_progressBar->setFormat(tr("%p%"));
    nav->addWidget(m_progressBar);
    m_progressBarText->hide();
    m_progressBar->hide();
    pageLayout->addWidget(chose);

    // The right side: top bar, separator, lists.
    auto *rightArea = new QFrame(page);
    rightArea->setObjectName(QStringLiteral("rightArea"));
    rightArea->setFrameShape(QFrame::NoFrame);
    rightArea->setLineWidth(0);
    auto *right = boxLayout<QVBoxLayout>(rightArea, "verticalLayout_3", QMargins(0, 0, 4, 0), 0);
    auto *topArea = new QFrame(rightArea);
    topArea->setObjectName(QStringLiteral("topArea"));
    topArea->setFixedHeight(80);
    topArea->setLineWidth(11);
    // initUi finds the right column and the button row through this pointer, by parent and by
    // layout position, so a change of nesting here needs the same change there.
    m_topBar = topArea;
    auto *topLayout = boxLayout<QVBoxLayout>(topArea, "verticalLayout_5", QMargins(0, 0, 0, 0), 0);
    auto *bar = new QHBoxLayout;
    bar->setObjectName(QStringLiteral("horizontalLayout_3"));
    bar->setSpacing(16);
    // Left and bottom follow the style; a negative left metric means the style names no fixed
    // margin, and 9 is used for both. The bottom value also surrounds the lists on three sides. A
    // style that gives 11 for both makes the bar's margins 11, 0, 16, 11 and those of documentArea
    // 12, 11, 11, 11.
    const QMargins defaults = style()->pixelMetric(QStyle::PM_LayoutLeftMargin) >= 0
                                  ? QMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin), 0, 16,
                                             style()->pixelMetric(QStyle::PM_LayoutBottomMargin))
                                  : QMargins(9, 0, 16, 9);
    bar->setContentsMargins(defaults);
    topLayout->addLayout(bar);
    auto *searchHolder = new QWidget(topArea);
    searchHolder->setObjectName(QStringLiteral("widget"));
    searchHolder->setFixedWidth(188);
    auto *searchLayout = boxLayout<QHBoxLayout>(searchHolder, "horizontalLayout_11", QMargins(10, 0, 10, 0), 0);
    m_searchEdit = new QLineEdit(searchHolder);
    m_searchEdit->setObjectName(QStringLiteral("search_lineEdit"));
    m_searchEdit->setFixedSize(168, 29);
    // The built-in clear button stays off because m_searchClear does that work.
    m_searchEdit->setClearButtonEnabled(false);
    m_searchEdit->setPlaceholderText(tr("Search..."));
    // This layout sits on the line edit itself, so the two small buttons lie inside the box, one
    // at each end with the spacer between them.
    auto *inEdit = boxLayout<QHBoxLayout>(m_searchEdit, "horizontalLayout_ledit", QMargins(8, 0, 10, 0), 0);
    auto smallButton = [](QWidget *parent, const char *name) {
        auto *button = new QPushButton(parent);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(16, 16);
        button->setFlat(true);
        return button;
    };
    m_searchBtn = smallButton(m_searchEdit, "search_btn");
    m_searchClear = smallButton(m_searchEdit, "search_clear");
    m_searchClear->hide();
    inEdit->addWidget(m_searchBtn);
    inEdit->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    inEdit->addWidget(m_searchClear);
    searchLayout->addWidget(m_searchEdit);
    auto iconButton = [topArea](const char *name, bool flat) {
        auto *button = new QPushButton(topArea);
        button->setObjectName(QLatin1String(name));
        button->setFlat(flat);
        return button;
    };
    m_listBtn = iconButton("listBtn", true);
    m_listBtn->setMaximumSize(24, 24);
    m_listBtn->setIconSize(QSize(24, 24));
    m_listBtn->setToolTip(tr("change view state"));
    m_clearBtn = iconButton("clear", true);
    m_clearBtn->setMaximumSize(24, 24);
    m_clearBtn->setIconSize(QSize(24, 24));
    m_clearBtn->setToolTip(tr("Clear all recent record"));
    auto *separator = new QLabel(topArea);
    separator->setObjectName(QStringLiteral("lineFrame"));
    separator->setFixedSize(1, 12);
    m_newFolderBtn = iconButton("newFolderBtn", false);
    m_newFolderBtn->setFixedSize(24, 24);
    // Works on the cloud page only; onPageChanged enables it when index 2 comes up.
    m_newFolderBtn->setEnabled(false);
    m_uploadBtn = iconButton("uploadBtn", false);
    m_uploadBtn->setFixedSize(24, 24);
    bar->addWidget(searchHolder);
    bar->addWidget(m_listBtn);
    bar->addWidget(m_clearBtn);
    bar->addWidget(separator);
    bar->addWidget(m_newFolderBtn);
    bar->addWidget(m_uploadBtn);
    right->addWidget(topArea);

    auto *documentArea = new QHBoxLayout;
    documentArea->setObjectName(QStringLiteral("documentArea"));
    documentArea->setContentsMargins(12, defaults.bottom(), defaults.bottom(), defaults.bottom());
    documentArea->setSpacing(0);
    m_fileListArea = new QStackedWidget(rightArea);
    m_fileListArea->setObjectName(QStringLiteral("fileListArea"));
    m_fileListArea->setLineWidth(0);
    documentArea->addWidget(m_fileListArea);
    right->addLayout(documentArea);
    pageLayout->addWidget(rightArea);
}

void HomePage::initUi()
{
    // In an exclusive group, checking one button unchecks the others, whether by a click or by
    // setChecked, so the navigation column marks one list at a time.
    m_navGroup = new QButtonGroup(this);
    m_navGroup->setExclusive(true);
    m_navGroup->addButton(m_recentBtn);
    m_navGroup->addButton(m_starredBtn);
    m_navGroup->addButton(m_cloudBtn);
    m_recentBtn->setChecked(true);
    m_railGroup = new QButtonGroup(this);
    m_railGroup->setExclusive(true);
    m_railGroup->addButton(m_filesBtn);
    m_railGroup->addButton(m_convertBtn);

    m_recentPage = new RecentStackedView(this);
    m_starredPage = new StarredStackedView(this);
    m_cloudPage = new CloudStackedView(this);
    // This order fixes the indexes 0, 1 and 2 that onPageChanged, onSearch and the button slots
    // use as plain numbers. A page inserted in front of another would shift them.
    m_fileListArea->addWidget(m_recentPage);
    m_fileListArea->addWidget(m_starredPage);
    m_fileListArea->addWidget(m_cloudPage);

    // The separator row between the top bar and the lists.
    auto *right = static_cast<QVBoxLayout *>(m_topBar->parentWidget()->layout());
    auto *lineHolder = new QFrame(m_topBar->parentWidget());
    auto *lineLayout = new QHBoxLayout(lineHolder);
    lineLayout->setContentsMargins(20, 0, 20, 0);
    auto *line = new QFrame(lineHolder);
    line->setObjectName(QStringLiteral("lineFrame"));
    line->setFixedHeight(1);
    lineLayout->addWidget(line);
    // Index 1 places the row right after the top bar at 0 and moves the lists from 1 to 2.
    right->insertWidget(1, lineHolder);

    // Item 0 of the top bar's layout is the button row from setupForm, and the cast relies on it
    // staying a QHBoxLayout. Position 0 in that row puts the path frame to the left of the search
    // box.
    static_cast<QHBoxLayout *>(m_topBar->layout()->itemAt(0)->layout())->insertWidget(0, createCloudPathFrame());
    // Child widgets inherit the line edit's text cursor, so the buttons ask for the arrow
    // themselves.
    m_searchBtn->setCursor(Qt::ArrowCursor);
    m_searchClear->setCursor(Qt::ArrowCursor);

    // Created without a parent, since the stack takes ownership when it is added.
    m_toolsView = new ToolsView;
    m_stackedWidget->addWidget(m_toolsView);

    initConnect();
    // The first page added became current before onPageChanged was connected, so no signal has set
    // the clear button yet and it is done here by hand.
    setClearBtnEnable();
    m_storageTotal = 0;
    m_storageUsed = 0;
}

void HomePage::initConnect()
{
    // The account, cloud and menu objects are shared by all windows and can outlive this page.
    // With this as receiver or context, Qt drops the connections when the page is destroyed, so a
    // closed window gets no more calls.
    connect(UserRightsCenter::instance().get(), &UserRightsCenter::loginStateChange, this,
            &HomePage::onLoginStateChange);
    CloudManager *cloud = Singleton<CloudManager>::instance().get();
    connect(cloud, &CloudManager::starFinish, this, &HomePage::starUpdate);
    connect(cloud, &CloudManager::renameFinish, this, &HomePage::renameUpdate);
    connect(cloud, &CloudManager::renameFileFailed, this, &HomePage::onFileRenameFailed);
    connect(cloud, &CloudManager::deleteFileFinish, this, &HomePage::deleteFileUpdate);
    connect(cloud, &CloudManager::createDirectoryFinish, this, &HomePage::onCreateDirectoryFinish);
    connect(cloud, &CloudManager::deleteFolderFinish, this, &HomePage::deleteFolderUpdate);
    // Both pages receive the same list, built once in showEvent; the inRecent and starred flags of
    // each record tell what it belongs to.
    connect(this, &HomePage::getHisConfig, m_recentPage, &RecentStackedView::onUpdateHisList);
    connect(this, &HomePage::getHisConfig, m_starredPage, &StarredStackedView::onUpdateHisList);
    connect(m_fileListArea, &QStackedWidget::currentChanged, this, &HomePage::onPageChanged);
    connect(m_listBtn, &QPushButton::clicked, this, &HomePage::onViewModeToggle);
    m_listBtn->setProperty("state", QStringLiteral("listmode"));
    connect(m_clearBtn, &QPushButton::clicked, this, &HomePage::onClear);
    connect(m_newFolderBtn, &QPushButton::clicked, this, &HomePage::onNewFolderBtnClick);
    connect(m_uploadBtn, &QPushButton::clicked, this, &HomePage::onUploadBtnClick);
    connect(m_openFileBtn, &QToolButton::clicked, this, &HomePage::onOpenFile);
    // The menu's Open is meant for the window whose menu bar sent it.
    macApplyMenu *relay = Singleton<macApplyMenu>::instance().get();
    connect(relay, &macApplyMenu::macOpenSig, this, [this, relay] {
        if (relay->reaches(this))
            onOpenFile();
    });
    // textChanged fires for typing, clear and setText alike, so the list follows the box however
    // its text changes. textEdited, used below for the colour, fires only for the user's own
    // edits, which is why the clear button needs a second handler to dim the text again.
    connect(m_searchEdit, &QLineEdit::textChanged, this, &HomePage::onSearch);
    connect(m_recentBtn, &QToolButton::clicked, this, &HomePage::recentBtnClicked);
    connect(m_starredBtn, &QToolButton::clicked, this, &HomePage::starBtnClicked);
    connect(m_cloudBtn, &QToolButton::clicked, this, &HomePage::onCloudBtnClicked);
    connect(m_searchEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_searchClear->setVisible(!text.isEmpty()); });
    connect(m_searchClear, &QPushButton::clicked, m_searchEdit, &QLineEdit::clear);
    connect(m_filesBtn, &QToolButton::clicked, this, [this] { m_stackedWidget->setCurrentIndex(0); });
    connect(m_convertBtn, &QToolButton::clicked, this, [this] { m_stackedWidget->setCurrentIndex(1); });
    connect(m_searchEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_searchEdit->setStyleSheet(QLatin1String(text.isEmpty() ? kTextDim : kTextFull));
    });
    connect(m_searchClear, &QPushButton::clicked, this,
            [this] { m_searchEdit->setStyleSheet(QLatin1String(kTextDim)); });
    connect(m_goCloudBtn, &QPushButton::clicked, this, [] {
        if (const std::shared_ptr<UserRightsCenter> center = UserRightsCenter::instance())
            center->goCloudHome();
    });
    connect(UserRightsCenter::instance().get(), &UserRightsCenter::useDataChange, this, &HomePage::progressChange);
}

QString HomePage::getSearchText() const
{
    // A box holding only spaces gives an empty search text here, while the clear button, which
    // tests the raw text, still shows.
    return m_searchEdit->text().trimmed();
}

void HomePage::setClearBtnEnable()
{
    // The rule of onPageChanged, applied without a change of page: the button works on the recent
    // list only, and only while that list has rows.
    m_clearBtn->setEnabled(m_fileListArea->currentIndex() == 0 && !m_recentPage->viewEmpty());
}

void HomePage::checkRecentBtn()
{
    m_recentBtn->setChecked(true);
    m_starredBtn->setChecked(false);
    m_cloudBtn->setChecked(false);
    // setChecked does not emit clicked, so the slot that switches the page is called directly.
    recentBtnClicked();
}

void HomePage::onPageChanged(int index)
{
    // Runs from currentChanged, so choosing the page that is already on show does not come through
    // here.
    m_cloudPathInner->setVisible(index == 2);
    m_clearBtn->setEnabled(index == 0 && !m_recentPage->viewEmpty());
    m_newFolderBtn->setEnabled(index == 2);
}

void HomePage::recentBtnClicked()
{
    m_fileListArea->setCurrentIndex(0);
    // The three pages share one search box, but onSearch refreshes only the page on show.
    // Refreshing at the switch applies text typed meanwhile on another page. The rows at hand
    // appear first and the cloud is asked afterwards.
    m_recentPage->filterSearchContent();
    if (HomePage::signedIn())
        Singleton<CloudManager>::instance()->getRecentRecord();
}

void HomePage::starBtnClicked()
{
    // Works as recentBtnClicked does: switch, apply the current search, then ask the cloud for its
    // list if an account is signed in.
    m_fileListArea->setCurrentIndex(1);
    m_starredPage->filterSearchContent();
    if (HomePage::signedIn())
        Singleton<CloudManager>::instance()->getStarList();
}

void HomePage::onCloudBtnClicked()
{
    m_fileListArea->setCurrentIndex(2);
    // Signed out there is no cloud folder to list, so the page shows its UnloginView and no
    // refresh is requested.
    if (HomePage::signedIn()) {
        m_cloudPage->filterSearchContent();
        Q_EMIT refreshCloudDir();
    } else {
        m_cloudPage->showStackWidget(CloudStackedView::UnloginView);
    }
}

void HomePage::onSearch()
{
    // Runs for each change of the text: typing a four-letter word sends four events and filters
    // the list four times.
    sendGa(QStringLiteral("FileSearch"));
    switch (m_fileListArea->currentIndex()) {
    case 0:
        m_recentPage->filterSearchContent();
        break;
    case 1:
        m_starredPage->filterSearchContent();
        break;
    case 2:
        m_cloudPage->filterSearchContent();
        break;
    default:
        break;
    }
}

void HomePage::onViewModeToggle()
{
    // The new mode must be stored before viewTypeChange goes out, because the file views take
    // their list or icon choice from this page when they are told to change.
    m_isListMode = !m_isListMode;
    m_listBtn->setProperty("state", m_isListMode ? QStringLiteral("listmode") : QStringLiteral("iconmode"));
    // The style does not look at a dynamic property again when it changes; unpolish and polish
    // make it evaluate the rules for state anew, without which the old icon could stay.
    m_listBtn->style()->unpolish(m_listBtn);
    m_listBtn->style()->polish(m_listBtn);
    Q_EMIT viewTypeChange();
}

void HomePage::onClear()
{
    sendGa(QStringLiteral("ClearRencentList"));
    // Repeats the condition under which the button is enabled, so a call made while another list
    // is on show clears nothing.
    if (m_fileListArea->currentIndex() == 0)
        m_recentPage->onClearRecord();
}

void HomePage::onOpenFile()
{
    // Both cases: file systems here tell "a.PDF" from "a.pdf".
    const QString path = PdfCommon::getOpenFileName(this, tr("Open File"), tr("PDF files (*.pdf *.PDF)"));
    if (path.isEmpty())
        return;
    // The origin is stored before openFile is emitted, since directly connected slots run inside
    // the emit and may already read it. The record is read, changed and written back whole, so its
    // other fields are kept.
    if (auto ga = Singleton<GaDealer>::instance()) {
        OpenFileGaInfo info = ga->openInfo();
        info.openFrom = QStringLiteral("FromHomePage");
        ga->setOpenInfo(info);
    }
    Q_EMIT openFile(path, 0);
}

CloudFilePropInfo HomePage::readCloudFileRecord(const QSharedPointer<PdfHistoryConfig> &record)
{
    CloudFilePropInfo result;
    // A null record gives a default row without a path.
    if (!record)
        return result;
    result.type = 0;
    result.localProp = CloudPredefine::getFilePropInfo(record->docInfo->filePath, false);
    // When the lookup returns no path or no name, the recorded path supplies it, so the row can
    // still be named: /docs/a.pdf gives a.pdf. fileShowName is taken only after this step.
    if (result.localProp.filePath.isEmpty())
        result.localProp.filePath = QDir::fromNativeSeparators(record->docInfo->filePath);
    if (result.localProp.fileName.isEmpty())
        result.localProp.fileName = QFileInfo(record->docInfo->filePath).fileName();
    result.fileShowName = result.localProp.fileName;
    result.totalPage = record->docInfo->pageCount;
    result.locked = record->docInfo->lockState == kLockStateLocked;
    result.viewSnapshot.page = record->pageIndex;
    result.viewSnapshot.scale = record->scale;
    result.viewSnapshot.viewType = record->viewType;
    result.viewSnapshot.fitType = record->fitViewType;
    result.viewSnapshot.visibleArea = record->viewRect;
    result.imagePath = record->imagePath;
    result.openTime = record->openTime;
    // The flags are separate bits of one value, so a record can be recent, starred and pinned at
    // the same time.
    result.inRecent = record->fileFlags & PdfHistoryConfig::RecentFlag;
    result.starred = record->fileFlags & PdfHistoryConfig::StarredFlag;
    result.pinned = record->fileFlags & PdfHistoryConfig::PinnedFlag;
    return result;
}

void HomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag is set by the first show, so this branch serves the later ones. It returns before
    // the cloud requests; a sign-in after the first show is handled by onLoginStateChange.
    if (m_firstShown) {
        // Back from a document tab: files saved there since have another size.
        m_recentPage->refreshLocalFiles();
        m_starredPage->refreshLocalFiles();
        return;
    }
    // Set before the loading starts, so a show event that arrives during it takes the branch above
    // and the history is not loaded twice.
    m_firstShown = true;
    const QList<QSharedPointer<PdfHistoryConfig>> history =
        Singleton<PDFClientConfig>::instance()->historyConfig()->getConfigList();
    if (!history.isEmpty()) {
        // Restored files first, so that their rows show the restored size and time.
        checkPrefixFiles(history);
        QList<CloudFilePropInfo> records;
        records.reserve(history.size());
        for (const QSharedPointer<PdfHistoryConfig> &record : history)
            records << readCloudFileRecord(record);
        // Latest opened first. The stable sort keeps the history's order among equal times: a, b
        // and c opened at 5, 9 and 5 come out as b, a, c.
        std::stable_sort(records.begin(), records.end(), [](const CloudFilePropInfo &a, const CloudFilePropInfo &b) {
            return a.openTime > b.openTime;
        });
        Q_EMIT getHisConfig(records);
    }
    if (HomePage::signedIn()) {
        // A sign-in announced before the first show has already made these requests; then only the
        // storage bar is brought up to date.
        if (!m_cloudListRequested) {
            m_cloudListRequested = true;
            Singleton<CloudManager>::instance()->getRecentRecord();
            Singleton<CloudManager>::instance()->getStarList();
            Q_EMIT refreshCloudDir();
            resumeCloudTask();
        }
        progressChange();
    }
}

void HomePage::onLoginStateChange(bool isSignedIn)
{
    if (!isSignedIn) {
        // Lowering both flags lets the next sign-in, perhaps with another account, request its
        // lists and resume its transfers. Local rows stay, as only the cloud ones are dropped.
        m_cloudListRequested = false;
        s_cloudTaskResumed = false;
        m_recentPage->clearCloudItem();
        m_starredPage->clearCloudItem();
        m_cloudPage->clearCloudItem();
        resetStorageBar();
        return;
    }
    // The sign-in can be announced again, or after showEvent has made the requests; in both cases
    // the lists were already asked for and nothing more is sent.
    if (m_cloudListRequested)
        return;
    m_cloudListRequested = true;
    Singleton<CloudManager>::instance()->getRecentRecord();
    Singleton<CloudManager>::instance()->getStarList();
    Q_EMIT refreshCloudDir();
    resumeCloudTask();
    progressChange();
}

void HomePage::mousePressEvent(QMouseEvent *event)
{
    // A left press that no child widget accepted moves the focus to the page, which takes the text
    // cursor out of the search box.
    if (event->button() == Qt::LeftButton)
        setFocus(Qt::OtherFocusReason);
    QWidget::mousePressEvent(event);
}
