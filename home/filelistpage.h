#pragma once

#include "cloud/cloudfilepropinfo.h"
#include "home/listmodeldata.h"

#include <QWidget>

class BaseFileView;
class FileListFilter;
class HomePage;
class QListView;
class QStackedWidget;

// What the Recent and Starred pages share, written once: an empty view and a file view in a stack, the search
// refresh, the operations on one row (open, star, pin, rename, delete) and the slots that apply an outcome
// announced through the home page to the page's rows. The pages differ where the subclass says so. GUI thread.
class FileListPage : public QWidget
{
    Q_OBJECT
public:
    enum ViewType { EmptyView = 0, FileView = 1 };

    HomePage *homePage() const { return m_home; }
    BaseFileView *fileView() const { return m_fileView; }
    ListModelData<CloudFilePropInfo> *listModel() const { return m_model; }
    FileListFilter *listFilter() const { return m_filter; }
    // True when the model has no rows.
    bool viewEmpty() const;
    // The file view takes the home page's list or icon choice first.
    void showStackWidget(int type);
    // The refresh: search, sort, then the file view when there are rows, else the empty view.
    virtual void filterSearchContent();
    // Drops every cloud row (from the model and, during a search, from the whole list), then refreshes.
    void clearCloudItem();
    // Reads again the size and change time of the rows' local files, which saves may have changed since they were
    // listed.
    void refreshLocalFiles();

    // Checks on what the cloud service names before a path is built from it: a file id of letters, digits, "_"
    // and "-"; a name without "/", "\" or NUL that is not "." or "..".
    static bool isSafeFileId(const QString &fileId);
    static bool isSafeName(const QString &name);
    // Why a new name the user typed is refused, empty when it can be given: a name stays in its folder.
    static QString renameRefusal(const QString &name);
    // The canonical form of path when it lies inside the cloud workspace, else empty.
    static QString insideWorkSpace(const QString &path);
    // True when Delete may send what stands at path to the trash: a file, or a link (the link itself goes).
    // A folder, device or pipe that took a listed file's place is left alone.
    static bool isTrashableFile(const QString &path);

public Q_SLOTS:
    void onFileViewTypeChange();
    void onRenameItem(const RenameCloudFileStruct &request);
    void onOpenFile(const CloudFilePropInfo &record);
    void onStarFile(const CloudFilePropInfo &record);
    void onInTopFile(const CloudFilePropInfo &record);
    void onDeleteFile(const CloudFilePropInfo &record);
    void onRenameFinish(const RenameCloudFileStruct &request);
    virtual void onStarFinish(const CloudFilePropInfo &record) = 0;
    void onInTopFinish(const CloudFilePropInfo &record);
    virtual void onDeleteFileFinish(const CloudFilePropInfo &record) = 0;

    // An empty list's view: picture, title and hint; the caller appends what follows the texts.
    static QWidget *createEmptyView(const QString &title, const QString &hint, int hintMinHeight);

protected:
    FileListPage(HomePage *homePage, int kind, QWidget *parent);

    // Builds the stack: emptyView at 0, the file view holding list at 1.
    void initView(QListView *list, ListModelData<CloudFilePropInfo> *model, FileListFilter *filter,
                  QWidget *emptyView);
    // The connections both pages make to the home page and the file view.
    void connectCommon();
    // The text in this page's translation context.
    QString trPage(const char *text) const;
    // The missing-file box confirmed: the Recent page removes the record, the Starred page unstars it.
    virtual void onMissingFileConfirmed(const CloudFilePropInfo &record) = 0;
    virtual const char *missingFileText() const = 0;

    // The first row standing for record, or -1.
    int findRow(const CloudFilePropInfo &record) const;
    // Replaces the row standing for record (and its entry in the whole list during a search).
    void replaceRow(const CloudFilePropInfo &record);
    // Drops the row standing for record and its entry in the whole list.
    void removeRow(const CloudFilePropInfo &record);

    HomePage *m_home;
    BaseFileView *m_fileView = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListView *m_list = nullptr;
    ListModelData<CloudFilePropInfo> *m_model = nullptr;
    FileListFilter *m_filter = nullptr;

private:
    void deleteLocalFile(const CloudFilePropInfo &record);
    void deleteCloudFile(const CloudFilePropInfo &record);
    void showError(const QString &text);
    // The local copy of a cloud file, checked to lie in the workspace; empty (and logged) otherwise.
    QString cloudCopyPath(const CloudFilePropInfo &record) const;

    const int m_kind;
};
