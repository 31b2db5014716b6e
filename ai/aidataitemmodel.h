#pragma once

#include "ai/aimessagedata.h"

#include <QAbstractListModel>
#include <QList>

// The rows of the AI conversation, oldest first; owns its records. The panel changes records in place through
// rowData and relays the view itself (no data-changed notices).
class AiDataItemModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        StatusRole = Qt::UserRole + 1,
        RoleTypeRole = Qt::UserRole + 2,
        TimeRole = Qt::UserRole + 4,
        QuestionIdRole = Qt::UserRole + 5,
        SelectableRole = Qt::UserRole + 6,
    };

    explicit AiDataItemModel(QObject *parent = nullptr);
    ~AiDataItemModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    void addData(AiMessageData *record);
    void insertData(int row, AiMessageData *record);
    void removeData(int row);
    // Valid until the next clear or a removal of that row; null out of range.
    AiMessageData *rowData(int row) const;
    void clear();

private:
    QList<AiMessageData *> m_rows;
};
