/*
 * Holds the result list as a tree of items behind Qt's item model interface. An invisible root
 * owns the top-level rows, and an invalid index stands for that root, so top-level and nested rows
 * share the same code. Model indexes carry raw item pointers, which is why changes to the tree are
 * bracketed by the begin and end calls that let views and persistent indexes follow. Hits arrive
 * through the append methods, and clearSearchResult replaces the whole tree.
 */
#include "panels/search/searchresultmodel.h"

SearchResultItem::SearchResultItem(SearchResultItem *parent) : m_parent(parent) {}

SearchResultItem::~SearchResultItem()
{
    // An item owns its children, so deleting one frees its whole subtree. It does not detach
    // itself from its parent; the caller does that first.
    qDeleteAll(m_children);
}

SearchResultItem *SearchResultItem::child(int row) const
{
    return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr;
}

int SearchResultItem::childNumber() const
{
    if (!m_parent)
        return 0;
    // Scans the parent's children, so the cost grows with the row number. The result is -1 for an
    // item that has a parent set but is not yet among its children.
    return int(m_parent->m_children.indexOf(const_cast<SearchResultItem *>(this)));
}

bool SearchResultItem::insertChildren(int position, SearchResultItem *item)
{
    // The position is clamped: 9 among 3 children appends at 3. From here on the parent owns the
    // item.
    m_children.insert(qBound(0, position, int(m_children.size())), item);
    return true;
}

void SearchResultItem::removeChildren(SearchResultItem *item)
{
    // Detaches without deleting, so ownership passes back to the caller.
    m_children.removeOne(item);
}

SearchResultModel::SearchResultModel(QObject *parent) : QAbstractItemModel(parent), m_root(new SearchResultItem) {}

SearchResultModel::~SearchResultModel()
{
    delete m_root;
}

SearchResultItem *SearchResultModel::getItem(const QModelIndex &index) const
{
    if (index.isValid())
        if (auto *item = static_cast<SearchResultItem *>(index.internalPointer()))
            return item;
    return m_root;
}

QModelIndex SearchResultModel::getParentIndex(SearchResultItem *item) const
{
    // The root has no index of its own, so a top-level item reports an invalid parent, as Qt
    // expects.
    if (!item || !item->parent() || item->parent() == m_root)
        return {};
    return createIndex(item->parent()->childNumber(), 0, item->parent());
}

void SearchResultModel::appendSearchResultItem(int parentRow, QSharedPointer<SearchResultData> data)
{
    const int top = m_root->childCount();
    // With 3 top-level rows, parentRow 0 to 2 picks a parent, 3 is refused and a negative value
    // means the root.
    if (!data || parentRow >= top)
        return;
    auto *item = new SearchResultItem;
    item->setData(std::move(data));
    QModelIndex parentIndex;
    if (parentRow >= 0)
        parentIndex = index(parentRow, 0);
    SearchResultItem *parent = getItem(parentIndex);
    const int count = parent->childCount();
    beginInsertRows(parentIndex, count, count);
    parent->insertChildren(count, item);
    item->setParent(parent);
    endInsertRows();
}

void SearchResultModel::appendSearchResultItems(const QList<QSharedPointer<SearchResultData>> &data)
{
    // The items are built first because the row range must be announced exactly, and skipped null
    // records would make it too long. With 40 rows listed and 10 valid records, the range is 40 to
    // 49.
    QList<SearchResultItem *> items;
    items.reserve(data.size());
    for (const QSharedPointer<SearchResultData> &record : data) {
        if (!record)
            continue;
        auto *item = new SearchResultItem(m_root);
        item->setData(record);
        items.append(item);
    }
    if (items.isEmpty())
        return;
    const int first = m_root->childCount();
    beginInsertRows(QModelIndex(), first, first + int(items.size()) - 1);
    for (SearchResultItem *item : std::as_const(items))
        m_root->insertChildren(m_root->childCount(), item);
    endInsertRows();
}

void SearchResultModel::clearSearchResult()
{
    m_documentNames.clear();
    // An empty list has no valid range to announce: it would run from 0 to -1.
    if (m_root->childCount() == 0)
        return;
    beginRemoveRows(QModelIndex(), 0, m_root->childCount() - 1);
    delete m_root;
    // The new root must be in place before endRemoveRows, because views react to it by asking for
    // the row count. Item pointers obtained earlier are dangling from here on.
    m_root = new SearchResultItem;
    endRemoveRows();
}

bool SearchResultModel::insertRows(int row, SearchResultItem *item, const QModelIndex &parent)
{
    if (!m_root || !item)
        return false;
    SearchResultItem *parentItem = getItem(parent);
    // Clamped before the announcement, so that the row told to the views is the one where
    // insertChildren puts the item.
    row = qBound(0, row, parentItem->childCount());
    beginInsertRows(parent, row, row);
    parentItem->insertChildren(row, item);
    item->setParent(parentItem);
    endInsertRows();
    return true;
}

int SearchResultModel::addTheSearchDocumentName(const QString &name)
{
    if (name.isEmpty())
        return -1;
    // A name already listed gives back its row instead of adding a second one. A new name is
    // appended, so with 5 rows present it gets row 5.
    for (auto it = m_documentNames.cbegin(); it != m_documentNames.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    auto data = QSharedPointer<SearchResultData>::create();
    data->context = name;
    const int row = m_root->childCount();
    auto *item = new SearchResultItem;
    item->setData(data);
    insertRows(row, item, QModelIndex());
    m_documentNames.insert(row, name);
    return row;
}

int SearchResultModel::GetDocumentNameIndex(const QString &name) const
{
    if (name.isEmpty())
        return -1;
    for (auto it = m_documentNames.cbegin(); it != m_documentNames.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return -1;
}

QModelIndex SearchResultModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 has children; rowCount follows the same rule.
    if (parent.isValid() && parent.column() != 0)
        return {};
    // A row out of range yields a null child and so an invalid index.
    SearchResultItem *child = getItem(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex SearchResultModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    return getParentIndex(getItem(index));
}

int SearchResultModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() > 0)
        return 0;
    return getItem(parent)->childCount();
}

int SearchResultModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant SearchResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const QSharedPointer<SearchResultData> data = getItem(index)->data();
    // Rows made by the count-based insertRows have no record until setData gives them one.
    if (!data)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case ContextRole:
        return data->context;
    case PageRole:
        return data->pageIndex;
    case KeywordRole:
        return data->keyword;
    case DocNameRole:
        return data->docName;
    case RectsRole:
        return QVariant::fromValue(data->rects);
    case FlagsRole:
        return data->flags;
    default:
        return {};
    }
}

bool SearchResultModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    // Replaces the record instead of editing it, since the old one is shared with whoever else
    // holds it. The item's setData also drops the cached height, so the new text is measured
    // again.
    auto data = QSharedPointer<SearchResultData>::create();
    data->context = value.toString();
    getItem(index)->setData(data);
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags SearchResultModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
}

bool SearchResultModel::insertRows(int row, int count, const QModelIndex &parent)
{
    SearchResultItem *parentItem = getItem(parent);
    // A row equal to the child count is allowed and appends. Inserting 3 rows at 2 announces 2 to
    // 4.
    if (row < 0 || row > parentItem->childCount() || count <= 0)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        auto *item = new SearchResultItem(parentItem);
        parentItem->insertChildren(row, item);
    }
    endInsertRows();
    return true;
}

bool SearchResultModel::removeRows(int row, int count, const QModelIndex &parent)
{
    SearchResultItem *parentItem = getItem(parent);
    if (row < 0 || count <= 0 || row + count > parentItem->childCount())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        // The same row is taken on each pass, because the rows behind it move up as one goes.
        // Removing 2 rows at 1 takes the old rows 1 and 2.
        SearchResultItem *item = parentItem->child(row);
        parentItem->removeChildren(item);
        delete item;
    }
    endRemoveRows();
    return true;
}
