#pragma once

#include <QAbstractListModel>
#include <QList>

#include <algorithm>
#include <functional>
#include <numeric>

// A flat one-column list of records; a row hands out its whole record under Qt::UserRole and has no text of its
// own. The owning page may put records into m_dataList directly between beginInsertRows and endInsertRows.
template <typename T>
class ListModelData : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // A row has no children: views and proxies walk a tree and would find the list again under each row.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_dataList.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 1; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_dataList.size() || role != Qt::UserRole)
            return QVariant();
        return QVariant::fromValue(m_dataList.at(index.row()));
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags result = QAbstractListModel::flags(index);
        if (index.isValid())
            result |= Qt::ItemIsEditable;
        return result;
    }

    void setDataList(const QList<T> &list)
    {
        Q_EMIT layoutAboutToBeChanged();
        m_dataList = list;
        Q_EMIT layoutChanged();
    }

    // A default record out of range.
    T dataAt(int row) const { return row >= 0 && row < m_dataList.size() ? m_dataList.at(row) : T(); }

    void clearData()
    {
        beginResetModel();
        m_dataList.clear();
        endResetModel();
    }

    // Appends records as one insertion; nothing is announced for none.
    void appendData(const QList<T> &records)
    {
        if (records.isEmpty())
            return;
        const int first = int(m_dataList.size());
        beginInsertRows(QModelIndex(), first, first + int(records.size()) - 1);
        m_dataList.append(records);
        endInsertRows();
    }

    void insertData(int row, const T &record)
    {
        row = qBound(0, row, int(m_dataList.size()));
        beginInsertRows(QModelIndex(), row, row);
        m_dataList.insert(row, record);
        endInsertRows();
    }

    void removeData(int row)
    {
        if (row < 0 || row >= m_dataList.size())
            return;
        beginRemoveRows(QModelIndex(), row, row);
        m_dataList.removeAt(row);
        endRemoveRows();
    }

    void updateData(int row, const T &record)
    {
        if (row < 0 || row >= m_dataList.size())
            return;
        m_dataList[row] = record;
        Q_EMIT dataChanged(index(row, 0), index(row, 0), {});
    }

    // Not stable: records that compare equal may change places. The views' marks on rows (the selection, the
    // current row) move with their records; left where they were, they would mark whatever record came there.
    void sortData(const std::function<bool(const T &, const T &)> &lessThan)
    {
        Q_EMIT layoutAboutToBeChanged();
        QList<int> order(m_dataList.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [this, &lessThan](int a, int b) { return lessThan(m_dataList.at(a), m_dataList.at(b)); });
        QList<T> sorted;
        sorted.reserve(m_dataList.size());
        QList<int> newRow(m_dataList.size());
        for (int i = 0; i < order.size(); ++i) {
            sorted << m_dataList.at(order.at(i));
            newRow[order.at(i)] = i;
        }
        m_dataList = sorted;
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        for (const QModelIndex &old : from)
            to << (old.row() >= 0 && old.row() < newRow.size() ? index(newRow.at(old.row()), old.column()) : QModelIndex());
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged();
    }

    // Every row painted again (a resize changes what fits in them), as one change.
    void refreshAll()
    {
        if (!m_dataList.isEmpty())
            Q_EMIT dataChanged(index(0, 0), index(int(m_dataList.size()) - 1, 0), {});
    }

    QList<T> m_dataList;
};
