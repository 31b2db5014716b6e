#pragma once

#include "home/baselistdelegate.h"
#include "home/filelistfilter.h"
#include "home/listmodeldata.h"
#include "home/listviewt.h"

class RecentListModel : public ListModelData<CloudFilePropInfo>
{
public:
    using ListModelData::ListModelData;
};

class StarredListModel : public ListModelData<CloudFilePropInfo>
{
public:
    using ListModelData::ListModelData;
};

class RecentListDelegate : public BaseListDelegate
{
public:
    explicit RecentListDelegate(QObject *parent = nullptr) : BaseListDelegate(false, parent) {}
};

class StarredListDelegate : public BaseListDelegate
{
public:
    explicit StarredListDelegate(QObject *parent = nullptr) : BaseListDelegate(false, parent) {}
};

namespace filelistviews {

// Every view of one kind shows the same model: the first view's model leaves its parent and lives on for the
// process; later views show it in place of their own. Returns the model shown.
template <typename Model>
Model *shareModel(QListView *view, Model *own)
{
    static Model *shared = nullptr;
    if (!shared) {
        shared = own;
        shared->setParent(nullptr);
    } else {
        view->setModel(shared);
    }
    return shared;
}

// The delegate's signals leave as the view's; a repaint request repaints the row and the whole viewport, since the
// row separators next to it depend on it too.
template <typename View>
void wireDelegate(View *view)
{
    auto *delegate = view->listDelegate();
    QObject::connect(delegate, &BaseListDelegate::renameItem, view, &View::renameItem);
    QObject::connect(delegate, &BaseListDelegate::intoSubDir, view, &View::intoSubDir);
    QObject::connect(delegate, &BaseListDelegate::openFile, view, &View::openFile);
    QObject::connect(delegate, &BaseListDelegate::topItem, view, &View::topItem);
    QObject::connect(delegate, &BaseListDelegate::starItem, view, &View::starItem);
    QObject::connect(delegate, &BaseListDelegate::optionItem, view, &View::optionItem);
    QObject::connect(delegate, &BaseListDelegate::refreshItem, view, [view](int row) {
        auto *model = view->listModel();
        if (row >= 0 && row < model->rowCount())
            Q_EMIT model->dataChanged(model->index(row, 0), model->index(row, 0), {});
        view->viewport()->update();
    });
}

} // namespace filelistviews

// The list of the Recent page; all windows' lists show one model, each with its own search filter.
class RecentListView : public ListViewT<CloudFilePropInfo, RecentListModel, RecentListDelegate>
{
    Q_OBJECT
public:
    explicit RecentListView(QWidget *parent = nullptr);
    FileListFilter *filter() { return &m_filter; }

Q_SIGNALS:
    void renameItem(const RenameCloudFileStruct &request);
    void intoSubDir(const CloudFilePropInfo &record);
    void openFile(const CloudFilePropInfo &record);
    void topItem(const CloudFilePropInfo &record);
    void starItem(const CloudFilePropInfo &record);
    void optionItem(const CloudFilePropInfo &record, const QPoint &pos, const QModelIndex &index);

private:
    FileListFilter m_filter{nullptr};
};

// The list of the Starred page; all windows' lists show one model, each with its own search filter.
class StarredListView : public ListViewT<CloudFilePropInfo, StarredListModel, StarredListDelegate>
{
    Q_OBJECT
public:
    explicit StarredListView(QWidget *parent = nullptr);
    FileListFilter *filter() { return &m_filter; }

Q_SIGNALS:
    void renameItem(const RenameCloudFileStruct &request);
    void intoSubDir(const CloudFilePropInfo &record);
    void openFile(const CloudFilePropInfo &record);
    void topItem(const CloudFilePropInfo &record);
    void starItem(const CloudFilePropInfo &record);
    void optionItem(const CloudFilePropInfo &record, const QPoint &pos, const QModelIndex &index);

private:
    FileListFilter m_filter{nullptr};
};
