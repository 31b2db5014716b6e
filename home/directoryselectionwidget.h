#pragma once

#include "cloud/clouddialogs.h"
#include "home/listmodeldata.h"
#include "home/listviewt.h"
#include "widgets/basemodaldialog.h"

#include <QStyledItemDelegate>

class QLabel;
class QPushButton;
class QToolButton;

class DirectoryShowModel : public ListModelData<CloudFilePropInfo>
{
public:
    using ListModelData::ListModelData;
};

// Paints the picker's rows (icon and name), edits a name in place (the extension kept aside, forbidden characters
// dropped as typed) and turns clicks into signals: a left press checks the row, a left double click on a folder
// enters it, a right press asks for the row menu. Double clicks never start editing.
class DirectoryShowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DirectoryShowDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}
    void setView(QListView *view) { m_view = view; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

Q_SIGNALS:
    void renameItem(const RenameCloudFileStruct &request) const;
    void checkChange(int row);
    void intoSubDir(const CloudFilePropInfo &record);
    void optionItem(const CloudFilePropInfo &record, const QPoint &pos, const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QListView *m_view = nullptr;
};

// The picker's list of one folder, with at most one checked row.
class DirectoryShowView : public ListViewT<CloudFilePropInfo, DirectoryShowModel, DirectoryShowDelegate>
{
    Q_OBJECT
public:
    explicit DirectoryShowView(QWidget *parent = nullptr);

    void resetCheck();
    // The checked row's record, or a default record.
    CloudFilePropInfo getCheckItem() const;
    int checkedRow() const { return m_checkedRow; }
    // Rows above the checked one went or came.
    void shiftCheck(int by) { m_checkedRow += by; }

public Q_SLOTS:
    void onCheckChange(int row);

Q_SIGNALS:
    void renameItem(const RenameCloudFileStruct &request);
    void intoSubDir(const CloudFilePropInfo &record);
    void optionItem(const CloudFilePropInfo &record, const QPoint &pos, const QModelIndex &index);

private:
    int m_checkedRow = -1;
};

// The modal folder picker: one cloud folder at a time, into a sub-folder and back, new folder, rename and delete,
// one item checked. In upload mode OK hands the file list and the chosen folder to selectDirFinish. Made once by the
// cloud manager and shown again for every upload; hidden, not closed, between uses. GUI thread only.
class DirectorySelectionWidget : public BaseModalDialog, public CloudFolderPicker
{
    Q_OBJECT
public:
    DirectorySelectionWidget(bool uploadMode, QWidget *parent = nullptr);

    void setFileList(const QList<QString> &paths) override;
    void setCloudDir(const CloudFilePropInfo &dir) override;
    int exec() override { return BaseModalDialog::exec(); }
    void exitAction() override;

    DirectoryShowView *listView() const { return m_listView; }
    CloudFilePropInfo currentDir() const { return m_currentDir; }
    QPushButton *previousButton() const { return m_previousBtn; }
    QPushButton *newFolderButton() const { return m_newFolderBtn; }
    QPushButton *confirmButton() const { return m_confirmBtn; }
    QPushButton *cancelButton() const { return m_cancelBtn; }

Q_SIGNALS:
    void selectDirFinish(const QList<QString> &paths, const QString &cloudPath);

public Q_SLOTS:
    void onGetCloudList(const CloudFilePropInfo &parent, const QList<CloudFilePropInfo> &items, bool view);
    void onCreateDirectoryFinish(bool ok, const CloudFilePropInfo &folder);
    void onRenameFinish(const RenameCloudFileStruct &request);
    void onIntoSubDir(const CloudFilePropInfo &folder);
    void onRenameItem(const RenameCloudFileStruct &request);
    void onPreviousDir();
    void onNewFolder();
    void onConfirmClick();
    void onOptionItem(const CloudFilePropInfo &record, const QPoint &pos, const QModelIndex &index);
    void onDeleteFile(const CloudFilePropInfo &record);
    void onDeleteFileFinish(const CloudFilePropInfo &record);
    void onDeleteFolderFinish(const CloudFilePropInfo &record);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void initView();
    void connectSignals();
    void removeMatching(const CloudFilePropInfo &record);

    QToolButton *m_cloudBtn = nullptr;
    QPushButton *m_previousBtn = nullptr;
    DirectoryShowView *m_listView = nullptr;
    QList<QString> m_fileList;
    QLabel *m_pathLabel = nullptr;
    CloudFilePropInfo m_currentDir;
    CloudFilePropInfo m_parentDir;
    const bool m_uploadMode;
    // The name of the folder this picker asked for and whose creation has not been answered; empty when none.
    QString m_requestedFolder;
    QPushButton *m_newFolderBtn = nullptr;
    QPushButton *m_cancelBtn = nullptr;
    QPushButton *m_confirmBtn = nullptr;
};
