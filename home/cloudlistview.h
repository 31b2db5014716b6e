#pragma once

#include "home/baselistdelegate.h"
#include "home/filelistfilter.h"
#include "home/listmodeldata.h"
#include "home/listviewt.h"

class CloudListModel : public ListModelData<CloudFilePropInfo>
{
public:
    using ListModelData::ListModelData;
};

// Shows each record's creation time.
class CloudListDelegate : public BaseListDelegate
{
public:
    explicit CloudListDelegate(QObject *parent = nullptr) : BaseListDelegate(true, parent) {}
};

// The list of the cloud files page. Every cloud list of the process shows one model, so a listing shows in every
// window; each list keeps its own search (the model then holds the matches, the origin list the whole folder).
class CloudListView : public ListViewT<CloudFilePropInfo, CloudListModel, CloudListDelegate>
{
    Q_OBJECT
public:
    explicit CloudListView(QWidget *parent = nullptr);

    // Rows whose name contains text (case-sensitive), matched against the whole folder; empty ends the search.
    void setSearchContent(const QString &text);
    // The page changed the model: during a search the whole folder follows.
    void addToOriginList(const CloudFilePropInfo &record);
    void resetOriginList();
    void removeFromOriginList(const CloudFilePropInfo &record);
    bool searching() const { return m_filter.filtering(); }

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
