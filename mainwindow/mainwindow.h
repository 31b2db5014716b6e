#pragma once

#include "document/docsavetask.h"
#include "widgets/toolsviewdata.h"
#include "services/analytics/openfilegainfo.h"

#include <QMap>
#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AboutWidget;
class DocBusinessController;
class DocTabPage;
class HomeTabPage;
class nTabWidget;
class ProcessingWithCancel;
class QAction;
class QMenu;
class QMenuBar;

namespace QWK {
class WindowBar;
class WindowButton;
} // namespace QWK

namespace vyxwindowagent {
class WidgetWindowAgent;
}

// A top-level window of the program: a frameless window whose title row is the document tab strip, one tab per
// open document and a home page over the document area while no document is shown. Any number may be open; each
// registers with Framework for its whole life and deletes itself when it closes, which it does only with no tab.
// A file is open in at most one tab of all windows. GUI thread only.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    // The largest file a window opens.
    static constexpr qint64 kMaxFileSize = qint64(2) * 1024 * 1024 * 1024;

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void AddTab(DocTabPage *page, const QString &title, const QString &tip);
    // The position is not used: the tab goes to the end.
    void insertTab(int position, DocTabPage *page, const QString &title, const QString &tip);
    void SetTitleBarVisible(bool visible);

    // The common open: checks the file, brings forward a window that already shows it, or opens it in a new
    // tab. The third and fifth arguments are not used.
    // password: tried first, so that a file known to need it does not ask for it (the saved copy of an encrypted
    // document); a wrong one asks as usual.
    void createTabAndOpen(const QString &path, int tag, int, vyx::OpenFileWithOperator op, OpenFileGaInfo,
                          const QString &password = QString());
    // Opens a file in this window; a missing or too large file is reported and opens nothing.
    void OnOpenFile(const QString &path);
    void openFileWithOperator(const QString &path, vyx::OpenFileWithOperator op);
    // Brings forward the tab of any window that shows the file at path, under any name of it; true if there is one.
    static bool activeExistedWnd(const QString &path);
    bool activeExistedTab(const QString &path);
    // Whether the file at path is open in a tab of any window, under any name of it (letter case counts).
    static bool isPathOpen(const QString &path);
    // Also true for a cloud file's copy while a tab is bound to that cloud file.
    static bool isFileOrCloudCopyOpen(const QString &path);
    void onAddStartGa(bool withFile);

    // Saving and closing (mainwindow_close.cpp). doSaveFile saves the tab's document by its tag; doSaveAndClose
    // does the same and closes the tab once the save succeeded. tryCloseTab asks first when the document has
    // changes; false when the user kept the tab. closeAllTab and closeAllCloudTab report true only when every
    // such tab is gone, waiting for saves the question started. closeLater closes the window once it has no tab.
    void doSaveFile(SaveRspAction action, int pageIndex);
    void doSaveAndClose(int pageIndex);
    bool tryCloseTab(int pageIndex);
    bool closeAllTab();
    bool closeAllCloudTab();
    bool hasCloudTab();
    void closeLater();

    // A close request of the window system that came while a modal window blocked this one (a logout closing
    // every window while the first asks about its changes): the window runs its close once no question is up and
    // no other window is in its close. Dropped while this window's own close is under way.
    void closeWhenFree();

    void showLoadingWidget();
    void closeLoadingWidget();
    // Lets the document controllers reach the windows (dialog parent, busy indicator); once is enough.
    static void registerDocumentHost();
    // The active main window, or a new one when there is none, shown and brought to the front.
    static MainWindow *bringToFront();
    // Centres the window in the free area of its screen, its top-left corner (the title row) inside that area.
    void centreOnScreen();

    nTabWidget *tabWidget() const { return m_tabWidget; }
    HomeTabPage *homePage() const { return m_homePage; }
    QWK::WindowBar *titleBar() const { return m_titleBar; }
    vyxwindowagent::WidgetWindowAgent *windowAgent() const { return m_agent; }
    QMenuBar *menuBar() const { return m_menuBar; }
    bool isHomePageShown() const { return m_homePageFlag; }
    // The document tab on show, or null on the home page.
    DocTabPage *currentDocPage() const;
    // The main window whose tab widget holds page, or null.
    static MainWindow *windowOfPage(const QWidget *page);
    // Room the window agent keeps free for system buttons drawn by the window system, for a title row of size.
    static QRect systemButtonArea(const QSize &titleRowSize);
    // Whether path lies in the local folder of the cloud store.
    static bool isCloudFile(const QString &path);

Q_SIGNALS:
    void winShow();
    // 1: the home page is shown; 2: a document tab is shown.
    void homePageChange(int state);
    // True while a document is in full screen, and after "Minimize" from the menu until the next show.
    void disableWindow(bool disable);
    // The last save started by a close question has answered.
    void saveClosesDone();

public Q_SLOTS:
    void OnNewWindow(QWidget *page, const QString &title, const QString &tip);
    void OnTabDragEmpty(QWidget *widget);
    void OnTabChanged(int pageIndex);
    void OnLogoBtnClicked();
    void OnUserBtnClicked();
    void OnCloseBtnClicked();
    void OnAddNew();
    void OnCloseTab(int pageIndex);
    void OnTryCloseTab(int pageIndex);
    void OnOpenFileWithTag(const QString &path, int tag);
    void onResizeContent(const QSize &size);
    void onFullScreen(bool on);
    // The account buttons follow the sign-in state.
    void onLoginStateChange(bool signedIn);
    void onLoginBtnClicked();
    void onContact();
    void onFeedback();
    void onGuide();
    void onAbout();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void initUi();
    void initTabKeys();
    // Shows the tab step places along the strip from the current one, round the ends.
    void switchTab(int step);
    void macApplyMenuInit();
    void onHomePageChangeMenu(int state);
    void initAccountSide();
    // The account button's picture from the first letter of the account's e-mail.
    void avatarGeneration();
    void onRecentTriggered(QAction *action);
    // Refills "Open Recent" from the recent-file history; run each time the menu is about to show, so that it
    // lists what was opened since the window was built.
    void fillRecentMenu();
    void onScaleTriggered(QAction *action);
    void updateCurrentTabItem();
    // File > Save to Cloud, as the ribbon's: only for a document that is not yet a file of the cloud store.
    void updateSaveToCloudItem();
    void relayToCurrent(const std::function<void()> &emitter);
    void updateLeftWidth();
    // A relayed file opens in one window only: the main window last made active, else the first one.
    void onRelay(const QString &widget, const QString &key, const QVariant &value);
    static MainWindow *relayTarget();
    static QPointer<MainWindow> s_lastActive;
    void wireTab(DocTabPage *page, int tag, vyx::OpenFileWithOperator op);
    void setAsideRestoredCopy(DocTabPage *page, const QString &copy);
    static int cloudTag(const QString &path);
    DocTabPage *docPageAt(int pageIndex) const;
    std::shared_ptr<QMetaObject::Connection>
    onceOnSaveFinished(const QSharedPointer<DocBusinessController> &controller,
                       std::function<void(const DocSaveRspParam &)> handler);
    // True when a save task was queued. beforeClose: the tab closes once saved, its history kept until then.
    bool startSave(int pageIndex, int rspAction, SaveRspAction action,
                   std::function<void(const DocSaveRspParam &)> afterSave, bool beforeClose = false);
    void savesCloseDone();
    // Before a tab's document closes: when its saved changes would replace a file that another program changed
    // meanwhile, asks whether to replace it or keep both; when the file is gone, whether to write it there again
    // or save as. Modal. False when the tab stays.
    bool askChangedTargetAction(DocTabPage *page);
    bool closeTabsWhere(const std::function<bool(DocTabPage *)> &which);
    // Close requests kept by closeWhenFree; the first window holding one runs its close when the program is free.
    static void keepBlockedCloseRequests();
    static void runKeptCloses();
    static int s_closesUnderway;
    bool m_closeKept = false;
    int m_closesRunning = 0;
    // Brings the window to the front and, for a page index, shows that tab: a question about it is asked over what
    // it is about, not over whatever window or tab happened to be in front.
    void showForQuestion(int pageIndex = -1);
    // The program's modeless dialogs (conversion, install progress, notices) belong to no window: they close with
    // the last main window, each asking first about work it would stop. False when one stays, and so the window.
    bool closeDialogsWithLastWindow();
    void onTabSaveFinished(DocTabPage *page, int createTag, const DocSaveRspParam &rsp);
    // Writes the tab's working copy back before the tab goes; when that fails, tells why and offers a save as or to
    // discard the changes. False keeps the tab.
    bool writeBackOrKeep(DocTabPage *page);
    // After a plain save: a cloud document's copy goes up again; action 3 uploads the file as a new cloud file.
    void uploadAfterSave(DocTabPage *page, SaveRspAction action);
    void uploadRestoredCloudCopy(const QString &savedPath);
    // Uploads the local copy at path as the next version of fileId when the cloud lists have named that file;
    // false when they have not.
    bool uploadListedCloudCopy(const QString &fileId, const QString &path);

    QWidget *m_centerWidget = nullptr;
    vyxwindowagent::WidgetWindowAgent *m_agent = nullptr;
    QWK::WindowBar *m_titleBar = nullptr;
    QWK::WindowButton *m_logoBtn = nullptr;
    QWK::WindowButton *m_avatarBtn = nullptr;
    QWK::WindowButton *m_loginBtn = nullptr;
    QWK::WindowButton *m_menuBtn = nullptr;
    QWK::WindowButton *m_minBtn = nullptr;
    QWK::WindowButton *m_maxBtn = nullptr;
    QWK::WindowButton *m_closeBtn = nullptr;
    nTabWidget *m_tabWidget = nullptr;
    HomeTabPage *m_homePage = nullptr;
    QSharedPointer<AboutWidget> m_aboutWidget;
    bool m_maximizedBeforeFullScreen = false;
    QPointer<ProcessingWithCancel> m_loadingWidget;
    QMenu *m_helpMenu = nullptr;
    QWidget *m_rightArea = nullptr;
    QAction *m_contactAct = nullptr;
    QAction *m_guideAct = nullptr;
    QAction *m_feedbackAct = nullptr;
    QAction *m_aboutAct = nullptr;
    QAction *m_updateAct = nullptr;

    // The application menu bar.
    QMenuBar *m_menuBar = nullptr;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_gotoMenu = nullptr;
    QMenu *m_windowsMenu = nullptr;
    QMenu *m_menuHelp = nullptr;
    QMenu *m_exportMenu = nullptr;
    QMenu *m_recentMenu = nullptr;
    QMenu *m_scaleMenu = nullptr;
    QAction *m_chosenScaleAct = nullptr;
    QAction *m_currentTabAct = nullptr;
    QAction *m_saveCloudAct = nullptr;
    bool m_homePageFlag = true;
    int m_pendingSaveCloses = 0;
    // Restored cloud copies saved before any list named their file: file id -> local copy, uploaded once one does.
    QMap<QString, QString> m_copiesAwaitingRecord;
    bool m_listsWatched = false;

    // Tabs whose close is under way (its question up, its save running) and the files asked for meanwhile that
    // they show: those open again once the tab is gone, rather than being taken as open.
    struct ClosingTab
    {
        QPointer<QWidget> page;
        QStringList reopen;
    };
    QList<ClosingTab> m_closingTabs;
    void setTabClosing(QWidget *page, bool closing);
    // Notes path for opening after the close when the tab showing it is closing; true if so.
    static bool reopenAfterClose(const QString &path);
};
