#pragma once

#include "cloud/cloudfilepropinfo.h"
#include "home/listmodeldata.h"

#include <QList>

#include <functional>

// Whether record stands for row: a record with a file id for the row with that file id, one without for the row
// with the same local path (both exact and case-sensitive).
bool isSameFile(const CloudFilePropInfo &record, const CloudFilePropInfo &row);
// The first entry of list that stands for record, or -1.
int findSameFile(const QList<CloudFilePropInfo> &list, const CloudFilePropInfo &record);

// The search filter of one list view over a list model that may be shared with other windows. While a search is
// applied the model holds only the matching rows and the origin list the whole list; changes to the whole list
// then go to both.
class FileListFilter
{
public:
    using Model = ListModelData<CloudFilePropInfo>;

    explicit FileListFilter(Model *model) : m_model(model) {}
    void setModel(Model *model) { m_model = model; }

    // Rows whose file name contains text (case-sensitive); an empty text shows the whole list.
    void setSearchContent(const QString &text);
    bool filtering() const { return m_filtering; }
    const QList<CloudFilePropInfo> &originList() const { return m_originList; }

    // While filtering: the record's match leaves the origin list, then the record is appended.
    void addToOriginList(const CloudFilePropInfo &record);
    // While filtering: the first entry standing for record leaves the origin list.
    void removeFromOriginList(const CloudFilePropInfo &record);
    // While filtering: the origin list becomes the model's rows.
    void resetOriginList();
    // While filtering: the entry standing for match becomes change(entry).
    void updateInOriginList(const CloudFilePropInfo &match,
                            const std::function<CloudFilePropInfo(const CloudFilePropInfo &)> &change);
    // While filtering: every cloud entry leaves the origin list.
    void removeCloudFromOriginList();
    // Keeps the first count rows of the whole list (none when count < 1): the model's without a search, the
    // origin list's during one (the caller then applies the search again).
    void cutList(int count);

private:
    Model *m_model;
    QList<CloudFilePropInfo> m_originList;
    bool m_filtering = false;
};
