#pragma once

#include "cloud/cloudfilepropinfo.h"

#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class CloudStackedView;
#include "config/pdfhistoryconfig.h"
class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class RecentStackedView;
class StarredStackedView;
class ToolButtonIconLeft;
class ToolButtonIconUnder;
class ToolsView;

// The start page of a main window: the rail (Files, Open, Tools), the navigation column with the storage bar, the
// top bar (cloud path, search, list/icon toggle, clear, new folder, upload) over the Recent, Starred and cloud
// pages, and the Tools page. It is the hub through which the pages and the cloud manager announce a star, pin, new
// name or deletion (its update signals). Its first show loads the history and, once per process, restores the
// working copies left by a run that ended without closing its documents. GUI thread only.
class HomePage : public QWidget
{
    Q_OBJECT
public:
    explicit HomePage(QWidget *parent = nullptr);
    ~HomePage() override;

    // Whether an account is signed in; false also once the account centre is gone (after shut-down).
    static bool signedIn();

    // The search box's text without white space at its ends.
    QString getSearchText() const;
    bool isListMode() const { return m_isListMode; }
    // Enables Clear exactly when the Recent page is shown and not empty.
    void setClearBtnEnable();
    // Checks Recent Files and shows its page.
    void checkRecentBtn();
    // One history record as a list row.
    static CloudFilePropInfo readCloudFileRecord(const QSharedPointer<PdfHistoryConfig> &record);
    void setCloudPath(const QString &cloudPath);
    void setPreviousBtnEnable(bool enable);
    // Starts the transfer resume, once per sign-in over all home pages.
    void resumeCloudTask();

    RecentStackedView *recentPage() const { return m_recentPage; }
    StarredStackedView *starredPage() const { return m_starredPage; }
    CloudStackedView *cloudPage() const { return m_cloudPage; }
    ToolsView *toolsPage() const { return m_toolsView; }

    // Whether a path is open in a tab of any main window. The main windows live above this layer and register the
    // answer; unset, no file is open.
    static void setOpenFileQuery(std::function<bool(const QString &)> query);
    static bool isFileOpen(const QString &path);
    // Lets the next first show in the process examine the working copies again (tests of the start-up).
    static void resetProcessFlags();

Q_SIGNALS:
    void openFile(const QString &path, int tag = 0);
    void getHisConfig(const QList<CloudFilePropInfo> &records);
    void viewTypeChange();
    void previousCloudDir();
    void refreshCloudDir();
    void renameUpdate(const RenameCloudFileStruct &request);
    void starUpdate(const CloudFilePropInfo &record);
    void inTopUpdate(const CloudFilePropInfo &record);
    void deleteFileUpdate(const CloudFilePropInfo &record);
    void deleteFolderUpdate(const CloudFilePropInfo &record);

public Q_SLOTS:
    void onOpenFile();
    void recentBtnClicked();
    void starBtnClicked();
    void onCloudBtnClicked();
    void onSearch();
    void onClear();
    void onNewFolderBtnClick();
    void onUploadBtnClick();
    // Restores the working copies of the history's files and offers their auto-saved copies; once per process.
    void checkPrefixFiles(const QList<QSharedPointer<PdfHistoryConfig>> &history);
    // The restore half of checkPrefixFiles for the history on disk, for callers that must have it done before a
    // file opens while no page is shown yet; the auto-saved copies it finds wait for the first page's offer.
    static void restoreWorkingCopies();
    // Offers the auto-saved copies that the restore found, 700 ms from now; once per process, by the first page.
    void offerAutoSavedCopies();
    void onLoginStateChange(bool signedIn);
    void onCreateDirectoryFinish(bool ok, const CloudFilePropInfo &folder);
    // Undoes the local half of a file rename the service did not take: the copy and the finished-transfer record
    // get their old name back, so that they match the row again.
    static void onFileRenameFailed(const RenameCloudFileStruct &request);
    void progressChange();

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void setupForm();
    void initUi();
    void initConnect();
    QWidget *createCloudPathFrame();
    void onPageChanged(int index);
    void onViewModeToggle();
    void resetStorageBar();
    void askAutoSavedCopies(const QStringList &copies);
    static void restoreWorkingCopies(const QList<QSharedPointer<PdfHistoryConfig>> &history);
    // Puts a working copy that cannot be written back into the list of copies offered for reopening, as the
    // file's auto-save copy.
    static void offerWorkingCopy(const QString &path);

    // Process-wide, GUI thread only.
    static bool s_cloudTaskResumed;
    static bool s_prefixFilesChecked;
    static bool s_autoSavedOffered;
    static QStringList s_autoSavedCopies;

    bool m_isListMode = true;
    bool m_firstShown = false;
    bool m_cloudListRequested = false;
    qint64 m_storageTotal = 0;
    qint64 m_storageUsed = 0;

    QButtonGroup *m_navGroup = nullptr;
    QButtonGroup *m_railGroup = nullptr;
    ToolButtonIconUnder *m_filesBtn = nullptr;
    ToolButtonIconUnder *m_openFileBtn = nullptr;
    ToolButtonIconUnder *m_convertBtn = nullptr;
    QStackedWidget *m_stackedWidget = nullptr;
    ToolButtonIconLeft *m_recentBtn = nullptr;
    ToolButtonIconLeft *m_starredBtn = nullptr;
    ToolButtonIconLeft *m_cloudBtn = nullptr;
    QLabel *m_progressBarText = nullptr;
    QPushButton *m_goCloudBtn = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QWidget *m_topBar = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    QPushButton *m_searchBtn = nullptr;
    QPushButton *m_searchClear = nullptr;
    QPushButton *m_listBtn = nullptr;
    QPushButton *m_clearBtn = nullptr;
    QPushButton *m_newFolderBtn = nullptr;
    QPushButton *m_uploadBtn = nullptr;
    QStackedWidget *m_fileListArea = nullptr;

    QWidget *m_cloudPathBar = nullptr;
    QWidget *m_cloudPathInner = nullptr;
    QPushButton *m_previousDirBtn = nullptr;
    QLabel *m_cloudPathLabel = nullptr;
    QPushButton *m_refreshDirBtn = nullptr;

    RecentStackedView *m_recentPage = nullptr;
    StarredStackedView *m_starredPage = nullptr;
    CloudStackedView *m_cloudPage = nullptr;
    ToolsView *m_toolsView = nullptr;
};
