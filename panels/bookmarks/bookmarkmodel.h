#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QSharedPointer>

class BookmarkItem;
class DocBusinessController;

// The bookmark panel's one-column tree over BookmarkItem nodes under an invisible root. Rows carry the title, the
// item's font at the panel's text size, its colour, the page label (256) and the destination (257). A drop moves
// a bookmark to be the first child of the row it is dropped on. GUI thread only.
class BookmarkModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role { PageLabelRole = 256, DestRole = 257 };

    BookmarkModel(QSharedPointer<DocBusinessController> controller, QObject *parent);
    ~BookmarkModel() override;

    BookmarkItem *invisibleRootItem() const { return m_rootItem; }
    BookmarkItem *getRootItem() const { return m_rootItem; }
    // The root for an invalid index.
    BookmarkItem *getItem(const QModelIndex &index) const;
    QModelIndex indexFromItem(const BookmarkItem *item) const;

    // Appends items under parent and makes it their parent.
    void appendRow(BookmarkItem *parent, QList<BookmarkItem *> &items);
    // row within 0 to the parent's child count; false otherwise.
    bool insertRow(int row, BookmarkItem *item, const QModelIndex &parent);
    // The caller keeps the item, which keeps its parent pointer. Null for a row that does not exist.
    BookmarkItem *takeRow(int row, const QModelIndex &parent);
    // Deletes every item (releasing their engine bookmarks) and starts a new root.
    void clearModel();

    bool shrinkTextSize();
    bool enlargeTextSize();
    int textSize() const { return m_textSize; }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    // Moves one row; destinationChild counts the destination's children after the removal.
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count, const QModelIndex &destinationParent,
                  int destinationChild) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    void modelMoveRow(const QModelIndex &sourceParent, int sourceRow, const QModelIndex &destinationParent,
                      int destinationRow);

private:
    // The live item with this drag id, or null.
    BookmarkItem *findItem(quint64 id) const;

    QWeakPointer<DocBusinessController> m_controller;
    BookmarkItem *m_rootItem = nullptr;
    QIcon m_icon;
    int m_textSize = 12;
    // Tells this model's drags from another panel's.
    quint64 m_modelId = 0;
};
