#pragma once

#include "panels/comments/commentitem.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QMultiMap>

// The comment tree: group rows (one per page, day, author or type, by the display flag) over comment rows, one
// per annotation. Owns every item; keeps all comment items in a page map, the most recently inserted first
// within a page. Groups are found by their key. GUI thread only.
class CommentModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum DisplayFlag : int { ByPage = 0, ByDate = 1, ByAuthor = 2, ByType = 3 };
    enum Roles : int {
        ItemIndexRole = 256,
        PageNumberRole = 257,
        ModifyDateRole = 258,
        AuthorRole = 259,
        CommentTypeRole = 260,
        ColorRole = 261,
        TypeStringRole = 262,
        ChildCountRole = 263,
        CreateDateRole = 264,
        UserTextRole = 265,
        CurrentModeRole = 266,
    };

    explicit CommentModel(QObject *parent);
    ~CommentModel() override;

    // Takes ownership of the items and groups them, in one reset.
    void setItems(const QList<CommentItem *> &items);
    void creatParent(const QList<CommentItem *> &items);
    // Destroys every item, in one reset; the display flag stays.
    void clear();
    QMultiMap<int, CommentItem *> getItems() const { return m_pageMap; }
    // Regroups every item in one reset; the current flag again does nothing.
    void setDisplayFlag(DisplayFlag flag);
    DisplayFlag getDisplayFlag() const { return m_displayFlag; }
    // The row of the annotation with the record's engine handle; invalid when it has none.
    QModelIndex getModelIndex(const QSharedPointer<vyx::AnnotData> &annot) const;
    // The group the record belongs in under the current grouping; a missing one is made (a model reset).
    QModelIndex getParentIndex(const QSharedPointer<vyx::AnnotData> &annot);
    void itemDataChange(CommentItem *item, const QSharedPointer<vyx::AnnotData> &data);
    // Inserts a comment item made with the group as its parent; false when row is out of range.
    bool insertRow(int row, CommentItem *item, const QModelIndex &parent);
    // Destroys the rows, and their group when it is left empty.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    // The root for an invalid index.
    CommentItem *getItem(const QModelIndex &index) const;

    static QString getTypeString(int type);
    static QIcon getTypeIcon(int type);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    // A comment's text was edited in the list (the record's contents already hold it).
    void commentChange(QModelIndex index);

private:
    QString groupKey(const vyx::AnnotData &data) const;
    CommentItem *makeGroup(const QSharedPointer<vyx::AnnotData> &from, const QString &key);
    void destroyGroups();
    QList<CommentItem *> itemsInFileOrder() const;
    void groupChanged(const QModelIndex &group);

    QMultiMap<int, CommentItem *> m_pageMap;
    QList<CommentItem *> m_groups;
    QHash<QString, CommentItem *> m_groupByKey;
    CommentItem *m_root = nullptr;
    DisplayFlag m_displayFlag = ByPage;
};
