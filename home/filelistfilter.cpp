/*
 * Matches records to rows by identity and holds a copy of the model's rows while a search narrows
 * the model. The copy is taken when a text is set with no filter on, and later texts search that
 * same copy, so a changed text can bring back rows the last one hid. Without a search the copy
 * goes stale, so the origin list methods return at once.
 */
#include "home/filelistfilter.h"

bool isSameFile(const CloudFilePropInfo &record, const CloudFilePropInfo &row)
{
    if (!record.fileId.isEmpty())
        return row.fileId == record.fileId;
    // The empty id test keeps a cloud row from matching a local record with the same path.
    return row.fileId.isEmpty() && row.localProp.filePath == record.localProp.filePath;
}

int findSameFile(const QList<CloudFilePropInfo> &list, const CloudFilePropInfo &record)
{
    for (int i = 0; i < list.size(); ++i)
        if (isSameFile(record, list.at(i)))
            return i;
    return -1;
}

void FileListFilter::setSearchContent(const QString &text)
{
    // Copying again during a search would lose rows: if "a" left 3 of 10, a copy taken for "ab"
    // would hold just those 3.
    if (!m_filtering)
        m_originList = m_model->m_dataList;
    if (text.isEmpty()) {
        m_model->setDataList(m_originList);
        m_filtering = false;
        return;
    }
    m_filtering = true;
    QList<CloudFilePropInfo> shown;
    for (const CloudFilePropInfo &record : std::as_const(m_originList))
        if (record.fileShowName.contains(text, Qt::CaseSensitive))
            shown << record;
    m_model->setDataList(shown);
}

void FileListFilter::addToOriginList(const CloudFilePropInfo &record)
{
    if (!m_filtering)
        return;
    removeFromOriginList(record);
    m_originList.append(record);
}

void FileListFilter::removeFromOriginList(const CloudFilePropInfo &record)
{
    if (!m_filtering)
        return;
    const int at = findSameFile(m_originList, record);
    if (at >= 0)
        m_originList.removeAt(at);
}

void FileListFilter::resetOriginList()
{
    if (m_filtering)
        m_originList = m_model->m_dataList;
}

void FileListFilter::updateInOriginList(const CloudFilePropInfo &match,
                                        const std::function<CloudFilePropInfo(const CloudFilePropInfo &)> &change)
{
    if (!m_filtering)
        return;
    const int at = findSameFile(m_originList, match);
    if (at >= 0)
        m_originList[at] = change(m_originList.at(at));
}

void FileListFilter::removeCloudFromOriginList()
{
    if (!m_filtering)
        return;
    m_originList.erase(std::remove_if(m_originList.begin(), m_originList.end(),
                                      [](const CloudFilePropInfo &r) { return !r.fileId.isEmpty(); }),
                       m_originList.end());
}

void FileListFilter::cutList(int count)
{
    // A negative count becomes 0, because resize needs a size of zero or more.
    const int keep = qMax(count, 0);
    if (m_filtering) {
        if (m_originList.size() > keep)
            m_originList.resize(keep);
        return;
    }
    QList<CloudFilePropInfo> rows = m_model->m_dataList;
    if (rows.size() > keep) {
        rows.resize(keep);
        m_model->setDataList(rows);
    }
}
