/*
 * Presents a tree of BookmarkItem nodes to Qt's item views. An index carries the address of its
 * node, so getItem and indexFromItem translate between the two, with the root standing for the
 * invalid index. Structural changes are made between the matching begin and end calls, which keeps
 * attached views and persistent indexes in step with the nodes. A drag records this model's id and
 * the node's address; the drop looks that node up in the live tree, moves it through moveRows and
 * then reports the move with modelMoveRow.
 */
#include "panels/bookmarks/bookmarkmodel.h"

#include "panels/bookmarks/bookmarkitem.h"

#include "document/docbusinesscontroller.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace {

const QString kDragFormat = QStringLiteral("DrapBookmark");

// Counts up from 1, so 0 is no model's id and two models in one process get different ids. The
// counter is unsynchronised, which relies on models being created on one thread.
quint64 nextModelId()
{
    static quint64 counter = 0;
    return ++counter;
}

} // namespace

BookmarkModel::BookmarkModel(QSharedPointer<DocBusinessController> controller, QObject *parent)
    : QAbstractItemModel(parent), m_controller(controller), m_rootItem(new BookmarkItem(nullptr)),
      m_icon(QStringLiteral(":/img/bookmark/bookmark.svg")), m_modelId(nextModelId())
{
}

BookmarkModel::~BookmarkModel()
{
    delete m_rootItem;
}

BookmarkItem *BookmarkModel::getItem(const QModelIndex &index) const
{
    // An index without a node pointer falls through to the root as well, so callers get a node in
    // every case.
    if (index.isValid())
        if (auto *item = static_cast<BookmarkItem *>(index.internalPointer()))
            return item;
    return m_rootItem;
}

QModelIndex BookmarkModel::indexFromItem(const BookmarkItem *item) const
{
    // The root has no index of its own, since views name it by the invalid index. An item with a
    // negative position is treated the same way, because createIndex needs a real row.
    if (!item || item == m_rootItem || item->childPosition() < 0)
        return {};
    return createIndex(item->childPosition(), 0, const_cast<BookmarkItem *>(item));
}

void BookmarkModel::appendRow(BookmarkItem *parent, QList<BookmarkItem *> &items)
{
    if (!parent || items.isEmpty())
        return;
    const int first = parent->childCount();
    // Qt wants the inclusive range before the rows exist: with 3 children and 2 new items it is 3
    // to 4. The parent must be a node of this tree, or the rows would be announced in the wrong
    // place.
    beginInsertRows(indexFromItem(parent), first, first + int(items.size()) - 1);
    for (BookmarkItem *item : items) {
        parent->appendRows(item);
        item->setParent(parent);
    }
    endInsertRows();
}

bool BookmarkModel::insertRow(int row, BookmarkItem *item, const QModelIndex &parent)
{
    BookmarkItem *parentItem = getItem(parent);
    if (!item || row < 0 || row > parentItem->childCount())
        return false;
    beginInsertRows(parent, row, row);
    parentItem->insertChildren(row, item);
    // Views may ask parent() about the row as soon as endInsertRows runs, so the item has to name
    // its new parent before that.
    item->setParent(parentItem);
    endInsertRows();
    return true;
}

BookmarkItem *BookmarkModel::takeRow(int row, const QModelIndex &parent)
{
    BookmarkItem *parentItem = getItem(parent);
    // Unlike insertRow, a row equal to the child count is refused, as nothing stands there to
    // take.
    if (row < 0 || row >= parentItem->childCount())
        return nullptr;
    beginRemoveRows(parent, row, row);
    BookmarkItem *item = parentItem->takeChild(row);
    endRemoveRows();
    return item;
}

void BookmarkModel::clearModel()
{
    // The reset makes views drop the indexes they hold, which carry the addresses of the nodes
    // deleted here. Node pointers obtained earlier from getItem or getRootItem are stale
    // afterwards too.
    beginResetModel();
    delete m_rootItem;
    m_rootItem = new BookmarkItem(nullptr);
    endResetModel();
}

bool BookmarkModel::shrinkTextSize()
{
    // The size starts at 12 and moves in steps of 2, so this test makes 12 the smallest size. The
    // step from 14 to 12 still answers true; the next call answers false.
    if (m_textSize < 14)
        return false;
    m_textSize -= 2;
    return true;
}

bool BookmarkModel::enlargeTextSize()
{
    // The last step goes from 22 to 24, and a call at 24 answers false. No signal is sent for a
    // new size, so the caller has to repaint the view.
    if (m_textSize > 23)
        return false;
    m_textSize += 2;
    return true;
}

QModelIndex BookmarkModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return {};
    BookmarkItem *child = getItem(parent)->child(row);
    return child && column >= 0 ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex BookmarkModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    BookmarkItem *parentItem = getItem(index)->parent();
    // The parent of a top-level item is the hidden root, which views know as the invalid index.
    if (!parentItem || parentItem == m_rootItem)
        return {};
    // Parent indexes use column 0, matching the parents that index() and rowCount() accept.
    return createIndex(parentItem->childPosition(), 0, parentItem);
}

int BookmarkModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return getItem(parent)->childCount();
}

int BookmarkModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant BookmarkModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const BookmarkItem *item = getItem(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        return item->getTitle();
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(m_icon) : QVariant();
    case Qt::FontRole: {
        QFont font = item->getFont();
        // The item supplies the style and the panel the size, so shrinking or enlarging reaches
        // all rows without touching the items.
        font.setPixelSize(m_textSize);
        return font;
    }
    case Qt::TextAlignmentRole:
        return index.column() == 1 ? QVariant(int(Qt::AlignCenter)) : QVariant();
    case Qt::ForegroundRole:
        return item->getFontColor();
    case PageLabelRole:
        // Pages count from 0 internally and from 1 on screen, so page 0 reads "1". A page of -1
        // means that the bookmark has no page to show.
        return item->getPageNumber() == -1 ? QStringLiteral("...") : QString::number(item->getPageNumber() + 1);
    case DestRole:
        return QVariant::fromValue(item->getDest());
    default:
        return {};
    }
}

bool BookmarkModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    BookmarkItem *item = getItem(index);
    // Only the title branch announces itself with dataChanged; font, colour and destination are
    // written to the item without a signal.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (index.column() != 0)
            return false;
        item->setTitle(value.toString());
        Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        return true;
    case Qt::FontRole:
        item->setFont(value.value<QFont>());
        return true;
    case Qt::ForegroundRole:
        item->setFontColor(value.value<QColor>());
        return true;
    case DestRole:
        item->setDest(value.value<PDSDK_Dest>());
        return true;
    default:
        return false;
    }
}

QStringList BookmarkModel::mimeTypes() const
{
    // The base type stays first, because QAbstractItemModel::mimeData encodes its rows under the
    // first type listed.
    return QAbstractItemModel::mimeTypes() << kDragFormat;
}

QMimeData *BookmarkModel::mimeData(const QModelIndexList &indexes) const
{
    // The base class answers null for an empty index list.
    QMimeData *data = QAbstractItemModel::mimeData(indexes);
    if (!data)
        return data;
    for (const QModelIndex &index : indexes) {
        if (!index.isValid() || index.column() != 0)
            continue;
        // The model's id and the item's address: a drop looks the address up among this model's live items and
        // never uses it as a pointer.
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << m_modelId << quint64(quintptr(index.internalPointer()));
        // setData keeps one value per format, so with several rows the last one would win; the
        // bookmark tree selects a single row.
        data->setData(kDragFormat, bytes);
    }
    return data;
}

BookmarkItem *BookmarkModel::findItem(quint64 id) const
{
    // Walks the tree with an explicit list instead of recursion. Only nodes reached from the root
    // are dereferenced, and the id is merely compared, so an id that matches no node gives null.
    // The root itself is not a possible result.
    QList<BookmarkItem *> pending{m_rootItem};
    while (!pending.isEmpty()) {
        BookmarkItem *item = pending.takeLast();
        for (int i = 0; i < item->childCount(); ++i) {
            BookmarkItem *child = item->child(i);
            if (quint64(quintptr(child)) == id)
                return child;
            pending.append(child);
        }
    }
    return nullptr;
}

bool BookmarkModel::canDropMimeData(const QMimeData *, Qt::DropAction, int, int, const QModelIndex &) const
{
    // Anything may hover; the format, permission and ancestry tests wait for dropMimeData.
    return true;
}

bool BookmarkModel::dropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &parent)
{
    if (!data || !data->hasFormat(kDragFormat))
        return false;
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    if (controller && !controller->checkPermissionWidthUI(PermissionKind::Edit, QString()))
        return false;
    QDataStream stream(data->data(kDragFormat));
    quint64 modelId = 0;
    quint64 itemId = 0;
    stream >> modelId >> itemId;
    // Reading past the end sets the stream's status, so truncated data is refused along with drags
    // from another model.
    if (stream.status() != QDataStream::Ok || modelId != m_modelId)
        return false;
    BookmarkItem *dragged = findItem(itemId);
    if (!dragged)
        return false;
    // The item may not go below itself.
    for (BookmarkItem *up = getItem(parent); up; up = up->parent()) {
        // The walk starts at the target itself, so a drop on the dragged item is refused like one
        // on its descendants. Either would cut the branch off from the root.
        if (up == dragged)
            return false;
    }
    // The old place is read before the move, since the signal reports it and the item's position
    // is different afterwards.
    const QModelIndex oldParent = indexFromItem(dragged->parent());
    const int row = dragged->childPosition();
    // A drop on the present parent changes nothing, even when the item is not its first child.
    if (oldParent == parent)
        return false;
    moveRows(oldParent, row, 1, parent, 0);
    Q_EMIT modelMoveRow(oldParent, row, parent, 0);
    // The view must not remove the source row itself.
    return false;
}

Qt::DropActions BookmarkModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

bool BookmarkModel::insertRows(int row, int count, const QModelIndex &parent)
{
    BookmarkItem *parentItem = getItem(parent);
    if (row < 0 || row > parentItem->childCount() || count <= 0)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    parentItem->insertChildren(row, count);
    endInsertRows();
    return true;
}

bool BookmarkModel::removeRows(int row, int count, const QModelIndex &parent)
{
    BookmarkItem *parentItem = getItem(parent);
    if (row < 0 || count <= 0 || row + count > parentItem->childCount())
        return false;
    // Each take closes the gap, so the loop keeps taking the same row: removing 2 rows from row 1
    // of A B C D takes B, then C. The items are not handed back, so a caller that wants them must
    // fetch their pointers first.
    beginRemoveRows(parent, row, row + count - 1);
    // Taken, not deleted: whoever removes rows keeps them.
    for (int i = 0; i < count; ++i)
        parentItem->takeChild(row);
    endRemoveRows();
    return true;
}

bool BookmarkModel::moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                             const QModelIndex &destinationParent, int destinationChild)
{
    BookmarkItem *source = getItem(sourceParent);
    BookmarkItem *destination = getItem(destinationParent);
    // The ancestry test is made in dropMimeData and not here, so other callers must make sure that
    // the destination is neither the moved item nor below it.
    if (count != 1 || sourceRow < 0 || sourceRow >= source->childCount())
        return false;
    // The move is announced as a removal and an insertion, so views see a new row and forget its
    // selection and expanded state.
    beginRemoveRows(sourceParent, sourceRow, sourceRow);
    BookmarkItem *item = source->takeChild(sourceRow);
    endRemoveRows();
    // Clamped after the removal, when a move within one parent has one child fewer: sending row 0
    // of 3 to 5 gives row 2, the end.
    const int row = qBound(0, destinationChild, destination->childCount());
    // The destination index may have moved with the removal: find it again from its item.
    const QModelIndex target = indexFromItem(destination);
    beginInsertRows(target, row, row);
    destination->insertChildren(row, item);
    item->setParent(destination);
    endInsertRows();
    return true;
}

Qt::ItemFlags BookmarkModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == 0)
        return base | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return base | Qt::ItemIsDragEnabled;
}
