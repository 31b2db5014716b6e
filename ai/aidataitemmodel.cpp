/*
 * Serves message records to a list view, one role per record field. Both data and flags reach a
 * record through rowData's range check, so a bad row gives an invalid value or no flags.
 * Structural changes run inside the begin/end calls that let views, and the delegate's kept
 * layouts, follow them.
 */
#include "ai/aidataitemmodel.h"

AiDataItemModel::AiDataItemModel(QObject *parent) : QAbstractListModel(parent) {}

AiDataItemModel::~AiDataItemModel()
{
    qDeleteAll(m_rows);
}

int AiDataItemModel::rowCount(const QModelIndex &) const
{
    return int(m_rows.size());
}

QVariant AiDataItemModel::data(const QModelIndex &index, int role) const
{
    const AiMessageData *record = rowData(index.row());
    if (!record)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return record->aiText;
    case StatusRole:
        return QVariant::fromValue(record->status);
    case RoleTypeRole:
        return QVariant::fromValue(record->roleType);
    case TimeRole:
        return record->time;
    case QuestionIdRole:
        return record->questionId;
    case SelectableRole:
        return record->selectable;
    default:
        return QVariant();
    }
}

Qt::ItemFlags AiDataItemModel::flags(const QModelIndex &index) const
{
    // An invalid QVariant converts to false, so a row out of range ends here too.
    if (!data(index, SelectableRole).toBool())
        return Qt::NoItemFlags;
    if (data(index, RoleTypeRole).value<AiMessageData::RoleType>() == AiMessageData::Tip)
        return Qt::NoItemFlags;
    // Editable only lets the delegate open its read-only selection editor; never selectable.
    return Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

QHash<int, QByteArray> AiDataItemModel::roleNames() const
{
    return {{Qt::DisplayRole, "aiText"},
            {StatusRole, "status"},
            {RoleTypeRole, "roleType"},
            {TimeRole, "time"},
            {QuestionIdRole, "questionId"}};
}

void AiDataItemModel::addData(AiMessageData *record)
{
    insertData(int(m_rows.size()), record);
}

void AiDataItemModel::insertData(int row, AiMessageData *record)
{
    if (!record)
        return;
    // A row equal to the size appends: with 3 rows, 0 to 3 are accepted and 4 is refused.
    if (row < 0 || row > m_rows.size()) {
        delete record; // owned from the call on
        return;
    }
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(row, record);
    endInsertRows();
}

void AiDataItemModel::removeData(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    // Taken out first and deleted after endRemoveRows, so a view reacting to the removal finds
    // neither the row nor a dangling pointer in the list.
    AiMessageData *record = m_rows.takeAt(row);
    endRemoveRows();
    delete record;
}

AiMessageData *AiDataItemModel::rowData(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

void AiDataItemModel::clear()
{
    beginResetModel();
    qDeleteAll(m_rows);
    m_rows.clear();
    endResetModel();
}
