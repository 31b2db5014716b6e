#pragma once

#include "document/bus/lifecheck.h"

#include <QPointer>
#include <QSharedPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

class BottomStatusBar;
class DocBusinessController;
struct OssUploadParam;
class DocPageRibbonTabBar;
class DocOpenRspParam;
class DocumentView;
class NavigationBar;
class NavigationView;
class PageManageWidget;
class PasswordDialogWidget;
class QHBoxLayout;
class QSplitter;
class RightNavigationBar;
class RightStackedView;
class QStackedWidget;
class QVBoxLayout;
namespace vyxribbon {
class RibbonPage;
} // namespace vyxribbon

// The page that one tab of a main window shows for one document. It creates and owns the document's controller
// and every widget around the page view (navigation bar and pane, page view, bottom status bar), relays the open
// protocol between the main window and the controller, and acts on the open's result. GUI thread only.
class DocTabPage : public QWidget, public LifeCheck
{
    Q_OBJECT
public:
    explicit DocTabPage(QWidget *parent = nullptr);
    // Asks the controller to open openPath before the widgets are built, so that the engine opens the file on the
    // task thread while the GUI thread builds the page. openFile is then not to be emitted for that file.
    DocTabPage(QWidget *parent, const QString &openPath, const QString &password = QString());
    ~DocTabPage() override;

    QSharedPointer<DocBusinessController> getDocBC() const { return m_controller; }
    QSharedPointer<DocumentView> getDocView() const { return m_view; }
    QSharedPointer<NavigationView> getNavigationView() const { return m_naviView; }
    RightStackedView *getRightStackedView() const { return m_rightView; }
    NavigationBar *getNavigationBar() const { return m_naviBar; }
    RightNavigationBar *getRightNavigationBar() const { return m_rightBar.data(); }
    DocPageRibbonTabBar *getRibbon() const { return m_ribbon; }
    // The page organiser; made when first asked for, or after the first page paint.
    PageManageWidget *getPageManageWidget() const;
    QStackedWidget *pageStack() const { return m_pageStack; }
    BottomStatusBar *getBottomStatusBar() const { return m_bottomBar; }
    // The prompt of an open that waits for the password; null otherwise.
    QSharedPointer<PasswordDialogWidget> passwordPrompt() const { return m_passwordPrompt; }

    void setIsOcrDocTab(bool on) { m_isOcrDocTab = on; }
    bool isOcrDocTab() const { return m_isOcrDocTab; }
    // Whether the open was given up because the file is damaged or cannot be read (not by the user).
    bool openFailed() const { return m_openFailed; }

    // How often a cloud document's reading position is reported (8 hours; tests shorten it).
    static void setReportInterval(int ms);
    QTimer *reportTimer() { return &m_reportTimer; }

    void setupLeftWidget(QWidget *widget);
    void setupViewWidget(QWidget *widget);
    void setupRightWidget(QWidget *widget);

    void updateCover(const DocOpenRspParam &rsp);
    // Asks for the cover once the view's first page image is on screen (at once when the view is not shown; after
    // a second when no image comes), so that the page the view opens at is rendered first.
    void updateCoverAfterFirstPaint(const DocOpenRspParam &rsp);
    void updateStatusBarPin();
    void resizeStatusBarPin();

Q_SIGNALS:
    void openFileInTab(const QString &path, const QVariant &value = 0);
    void openFile(const QString &path, const QString &password = QString());
    void openNewFile(const QString &path);
    void openNewFileWithFlag(const QString &path, int tag);
    void toClose();
    void cancelOpenFile(DocTabPage *page);
    void sigFullScreen(bool on);

public Q_SLOTS:
    void onOpenFileFinish(const DocOpenRspParam &rsp);
    void slotFullScreen(bool on);
    void onUpdateBottomBar(int index);
    // The Page tab shows the page organiser in place of the document view.
    void slotPageChange(vyxribbon::RibbonPage *page);
    // A page chosen in the organiser: the document view at that page, the ribbon at its first tab.
    void slotViewChange(int pageIndex);
    // Crop frames on (the organiser's selected pages, or every page) or off (every frame cleared).
    void slotCropPage(bool on);
    // Cropping started or ended from the organiser's page menu; starting asks for the modify permission.
    void slotCropPageFromMenu(bool on);
    // The ribbon's cloud icon follows the uploads of this tab's cloud file.
    void onUploadProgress(const OssUploadParam &param);
    // Reports the reading position of this tab's cloud file.
    void onReportTimeout();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void dropOpenResult();
    void build();
    void wire();
    void makePageManage();
    void onPasswordNeeded(const QString &path);
    void onPasswordAnswer(int button);
    void onOpened(const DocOpenRspParam &rsp);
    void closePasswordPrompt();
    void setupSplitterSlot(int index, QWidget *widget, int minWidth, int maxWidth, int stretch);
    // The ribbon, the status bar and the navigation bars beside the view, which a tab made at start-up keeps from
    // drawing until the first page is on screen.
    QList<QWidget *> chrome() const;
    // Lets them draw.
    void drawChrome();

    DocPageRibbonTabBar *m_ribbon = nullptr;
    BottomStatusBar *m_bottomBar = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    QHBoxLayout *m_rowLayout = nullptr;
    QSplitter *m_splitter = nullptr;
    NavigationBar *m_naviBar = nullptr;
    // The pane and the view sit in the splitter, but these pointers delete them: members go before QWidget's
    // destructor deletes the children, so each is deleted once, after the controller (declared last, goes first).
    QSharedPointer<NavigationView> m_naviView;
    QSharedPointer<RightNavigationBar> m_rightBar;
    RightStackedView *m_rightView = nullptr;
    QSharedPointer<DocumentView> m_view;
    // A child of the page stack, deleted by this pointer after the controller, like the view (it subscribes to
    // the controller's bus, which has no unsubscribe).
    QSharedPointer<PageManageWidget> m_pageManage;
    QSharedPointer<DocBusinessController> m_controller;
    QSharedPointer<PasswordDialogWidget> m_passwordPrompt;
    QStackedWidget *m_pageStack = nullptr;
    QWidget *m_docPage = nullptr;
    int m_floatBarWidth = 576;
    bool m_isOcrDocTab = false;
    bool m_openFailed = false;
    // The temporary document of extracted pages once it was saved elsewhere: removed when the tab goes.
    QString m_savedTempFile;
    // The path of the open that waits for a password.
    QString m_pendingPath;
    QTimer m_reportTimer;
};
