#pragma once

#include "cloud/cloudfilepropinfo.h"

#include <QWidget>

class BaseFileView;
class CloudListView;
class HomePage;
class QStackedWidget;

// The cloud files page of the start page: one cloud folder at a time as a list or grid, walking into folders and
// back, and the row actions (open, new folder, rename, star, delete). Its rows follow the cloud manager's listings
// and the updates the home page relays to all its lists. GUI thread only.
class CloudStackedView : public QWidget
{
    Q_OBJECT
public:
    enum CloudViewType { UnloginView = 0, EmptyView = 1, FileView = 2 };

    CloudStackedView(HomePage *homePage, QWidget *parent = nullptr);

    // Shows dir (a default record is the root) once its listing arrives.
    void setCloudDir(const CloudFilePropInfo &dir);
    // Search, order, then the file view or the empty view.
    void filterSearchContent();
    void showStackWidget(CloudViewType type);
    CloudViewType currentView() const;
    // A folder with the first free "My Folder" name in the folder shown.
    void createNewFolder();
    // Drops every cloud row (sign-out).
    void clearCloudItem();
    bool checkDirectoryNameExist(const QString &name) const;
    bool viewEmpty() const;
    CloudListView *getListView() const { return m_listView; }
    BaseFileView *fileView() const { return m_fileView; }
    CloudFilePropInfo currentCloudDir() const { return m_currentCloudDir; }

public Q_SLOTS:
    void onLoginStateChange(bool signedIn);
    void onFileViewTypeChange();
    void onPreviousCloudDir();
    void onRefreshCloudDir();
    void onCreateDirectoryFinish(bool ok, const CloudFilePropInfo &folder);
    void onRenameItem(const RenameCloudFileStruct &request);
    void onIntoSubDir(const CloudFilePropInfo &folder);
    void onOpenFile(const CloudFilePropInfo &record);
    void onStarFile(const CloudFilePropInfo &record);
    void onDeleteFile(const CloudFilePropInfo &record);
    void onRenameFinish(const RenameCloudFileStruct &request);
    void onStarFinish(const CloudFilePropInfo &record);
    void onDeleteFileFinish(const CloudFilePropInfo &record);
    void onDeleteFolderFinish(const CloudFilePropInfo &record);
    void onGetCloudList(const CloudFilePropInfo &parent, const QList<CloudFilePropInfo> &items, bool view);
    void onAddCloudItem(const CloudFilePropInfo &record);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void initView();
    void connectSignals();
    QWidget *createUnloginView();
    QWidget *createEmptyView();
    QWidget *createFileView();
    QWidget *createTipView(const QString &title, const QString &tip, const QString &button);
    int findRow(const CloudFilePropInfo &record) const;
    void removeRow(const CloudFilePropInfo &record);
    void deleteLocalFile(const CloudFilePropInfo &record);
    void showError(const QString &text);

    HomePage *m_homePage;
    QStackedWidget *m_stackedWidget = nullptr;
    BaseFileView *m_fileView = nullptr;
    CloudListView *m_listView = nullptr;
    bool m_firstShown = false;
    CloudFilePropInfo m_currentCloudDir;
    CloudFilePropInfo m_parentCloudDir;
    // The name of the folder this page asked for and whose creation has not been answered; empty when none.
    QString m_requestedFolder;
};
