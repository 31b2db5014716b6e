/*
 * Serves the comments as a tree of two levels under a hidden root, where each index carries a
 * pointer to its item. The page map holds the comments independently of the tree, so a change of
 * grouping can throw away root and groups and rebuild them from the map. makeGroup and creatParent
 * send no signals themselves; the methods that call them do so inside a model reset. Single
 * inserts and removals are announced row by row, and the affected group is then reported as
 * changed so that a proxy tests it again.
 */
#include "panels/comments/commentmodel.h"

#include <QApplication>
#include <QDebug>
#include <QFontMetrics>

#include <algorithm>

namespace {

// Used for both the group's key and its title, so comments whose titles would read the same day
// always share a group.
const QString kDayFormat = QStringLiteral("yyyy/MM/dd");

} // namespace

CommentModel::CommentModel(QObject *parent) : QAbstractItemModel(parent), m_root(new CommentItem) {}

CommentModel::~CommentModel()
{
    // Comments are held by the page map, groups by the group list, and the root by neither, so
    // each item is deleted once.
    qDeleteAll(m_pageMap);
    qDeleteAll(m_groups);
    delete m_root;
}

// Adds to what the model already holds: nothing is cleared, and a group that exists for a key
// takes the new items too.
void CommentModel::setItems(const QList<CommentItem *> &items)
{
    beginResetModel();
    for (CommentItem *item : items)
        // Before the items already under the page: a page lists its newest item first.
        m_pageMap.insert(m_pageMap.lowerBound(item->getPageNumber()), item->getPageNumber(), item);
    // Groups are filled in the order of the list, not of the map, which runs backwards within a
    // page.
    creatParent(items);
    endResetModel();
}

// A key is unique only within one grouping: "4" can be a page index or a type number, so the hash
// has to be emptied whenever the display flag changes. By date only the day counts, so comments of
// 09:00 and 17:00 on one day get the same key.
QString CommentModel::groupKey(const vyx::AnnotData &data) const
{
    switch (m_displayFlag) {
    case ByPage:
        return QString::number(data.pageIndex);
    case ByDate:
        return data.modifyTime.toString(kDayFormat);
    case ByAuthor:
        return data.author;
    case ByType:
        return QString::number(int(data.type));
    }
    return QString();
}

// Copies into the group only the field it is grouped by; the other roles of a group row say
// nothing about its comments. The group is registered with the root for the tree, in the list for
// deletion and in the hash for lookup, and all three must stay in step. Call it only inside a
// model reset.
CommentItem *CommentModel::makeGroup(const QSharedPointer<vyx::AnnotData> &from, const QString &key)
{
    auto *group = new CommentItem(m_root);
    group->setCommentItemIndex(CommentItem::GroupLevel);
    switch (m_displayFlag) {
    case ByPage:
        group->setPageNumber(from->pageIndex);
        break;
    case ByDate:
        group->setModifyDate(from->modifyTime);
        break;
    case ByAuthor:
        group->setAuthor(from->author);
        break;
    case ByType:
        group->setCommentType(from->type);
        break;
    }
    m_root->appendChildren(group);
    m_groups.append(group);
    m_groupByKey.insert(key, group);
    return group;
}

// Call it only inside a model reset, since no rows are announced. Groups appear in the order in
// which their first comment comes up.
void CommentModel::creatParent(const QList<CommentItem *> &items)
{
    if (m_displayFlag < ByPage || m_displayFlag > ByType)
        return;
    for (CommentItem *item : items) {
        const QString key = groupKey(*item->getData());
        CommentItem *group = m_groupByKey.value(key);
        if (!group)
            group = makeGroup(item->getData(), key);
        group->appendChildren(item);
        // Needed as well as the child link, because parent() follows this pointer: after a regroup
        // it would still point to a deleted group.
        item->setParent(group);
    }
}

// The comments survive, held by the page map, but their parent pointers are stale until
// creatParent runs. The root is replaced too, which drops its list of the deleted groups.
void CommentModel::destroyGroups()
{
    qDeleteAll(m_groups);
    m_groups.clear();
    m_groupByKey.clear();
    delete m_root;
    m_root = new CommentItem;
}

void CommentModel::clear()
{
    beginResetModel();
    qDeleteAll(m_pageMap);
    m_pageMap.clear();
    destroyGroups();
    endResetModel();
}

void CommentModel::setDisplayFlag(DisplayFlag flag)
{
    if (flag == m_displayFlag)
        return;
    beginResetModel();
    // The flag comes before the rebuild because groupKey and makeGroup both read it.
    m_displayFlag = flag;
    destroyGroups();
    creatParent(itemsInFileOrder());
    endResetModel();
}

QList<CommentItem *> CommentModel::itemsInFileOrder() const
{
    // The page map holds a page's newest item first; the groups are built oldest first, as the load made them, so
    // that comments the sort finds equal keep their order after a regroup.
    QList<CommentItem *> ordered;
    // With b, a on page 0 and d, c on page 1 in the map, the first round appends b, a and turns
    // them into a, b. The second starts at position 2 and reverses only d, c, which gives a, b, c,
    // d.
    ordered.reserve(m_pageMap.size());
    for (auto it = m_pageMap.constBegin(); it != m_pageMap.constEnd();) {
        const auto end = m_pageMap.upperBound(it.key());
        const qsizetype from = ordered.size();
        for (; it != end; ++it)
            ordered.append(it.value());
        std::reverse(ordered.begin() + from, ordered.end());
    }
    return ordered;
}

// Looks only under the record's own page, so a record with another page index is not found even if
// the handle matches. The row is the comment's position within its group.
QModelIndex CommentModel::getModelIndex(const QSharedPointer<vyx::AnnotData> &annot) const
{
    if (!annot || !annot->handle)
        return {};
    for (auto it = m_pageMap.lowerBound(annot->pageIndex); it != m_pageMap.constEnd() && it.key() == annot->pageIndex;
         ++it) {
        if (it.value()->getData()->handle == annot->handle)
            return createIndex(it.value()->childPosition(), 0, it.value());
    }
    return {};
}

QModelIndex CommentModel::getParentIndex(const QSharedPointer<vyx::AnnotData> &annot)
{
    if (!annot)
        return {};
    const QString key = groupKey(*annot);
    CommentItem *group = m_groupByKey.value(key);
    if (!group) {
        // The reset invalidates indexes taken earlier, so callers must fetch theirs after this
        // call.
        beginResetModel();
        group = makeGroup(annot, key);
        endResetModel();
        qDebug() << "parent->childPosition()" << group->childPosition();
    }
    return createIndex(group->childPosition(), 0, group);
}

void CommentModel::itemDataChange(CommentItem *item, const QSharedPointer<vyx::AnnotData> &data)
{
    if (!item)
        return;
    // Only the record is exchanged: the row stays in its present group, whatever key the new
    // record would give.
    item->setData(data);
    const QModelIndex index = createIndex(item->childPosition(), 0, item);
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole});
    groupChanged(index.parent());
}

void CommentModel::groupChanged(const QModelIndex &group)
{
    // A search or filter shows a group by its comments, and a proxy asks a row again only when its own data
    // changes: without this a group hidden while it had no matching comment stays hidden with one.
    if (group.isValid())
        Q_EMIT dataChanged(group, group, {ChildCountRole});
}

// A row equal to the child count appends. The item's parent pointer is not set here, so it must
// already be the group that the index names.
bool CommentModel::insertRow(int row, CommentItem *item, const QModelIndex &parent)
{
    CommentItem *parentItem = getItem(parent);
    if (!item || row < 0 || row > parentItem->childCount())
        return false;
    beginInsertRows(parent, row, row);
    parentItem->insertChildren(row, item);
    // Goes to the front of its page's run, as in setItems, so that a later regroup places it after
    // the page's older comments.
    m_pageMap.insert(m_pageMap.lowerBound(item->getPageNumber()), item->getPageNumber(), item);
    endInsertRows();
    groupChanged(parent);
    return true;
}

bool CommentModel::removeRows(int row, int count, const QModelIndex &parent)
{
    CommentItem *parentItem = getItem(parent);
    if (!parentItem)
        return false;
    if (count <= 0 || row < 0 || row + count > parentItem->childCount())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        // The same row each time, because a removal moves the next child up: row 2 with count 3
        // takes the former children 2, 3 and 4.
        CommentItem *item = parentItem->child(row);
        parentItem->removeChildren(item);
        // Removed by page and pointer, since a page can have several comments, and before the
        // delete, so that the map never holds a dead item.
        m_pageMap.remove(item->getPageNumber(), item);
        delete item;
    }
    endRemoveRows();
    // The empty group goes in a second removal, started after the first has ended, because its row
    // lies under the root and not under the parent just changed.
    if (parentItem != m_root && parentItem->childCount() == 0) {
        const int position = parentItem->childPosition();
        beginRemoveRows(QModelIndex(), position, position);
        m_root->removeChildren(parentItem);
        m_groups.removeOne(parentItem);
        // Found by searching the hash for the pointer, which works without deriving the key again.
        m_groupByKey.remove(m_groupByKey.key(parentItem));
        delete parentItem;
        endRemoveRows();
        // Returns without groupChanged, since the parent index now refers to a deleted group.
        return true;
    }
    groupChanged(parent);
    return true;
}

bool CommentModel::insertRows(int row, int count, const QModelIndex &parent)
{
    CommentItem *parentItem = getItem(parent);
    if (row < 0 || row > parentItem->childCount() || count <= 0)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    const bool done = parentItem->insertChildren(row, count);
    endInsertRows();
    return done;
}

// Takes only this model's own indexes: one from a proxy has to be mapped to the source first, as
// its internal pointer is not a CommentItem.
CommentItem *CommentModel::getItem(const QModelIndex &index) const
{
    if (index.isValid()) {
        if (auto *item = static_cast<CommentItem *>(index.internalPointer()))
            return item;
    }
    return m_root;
}

// The type filter matches these translated names through TypeStringRole, so its choices must be
// written the same way. An unknown type gives an empty name.
QString CommentModel::getTypeString(int type)
{
    switch (type) {
    case vyx::AnnotHighlight:
        return tr("Highlight");
    case vyx::AnnotUnderline:
        return tr("Underline");
    case vyx::AnnotStrikethrough:
        return tr("Strikethrough");
    case vyx::AnnotTilde:
        return tr("Tilde");
    case vyx::AnnotTextbox:
        return tr("Textbox");
    case vyx::AnnotStickerType:
        return tr("Sticker");
    case vyx::AnnotRectangle:
        return tr("Rectangle");
    case vyx::AnnotOval:
        return tr("Oval");
    case vyx::AnnotTextType:
        return tr("Text");
    case vyx::AnnotPolylineType:
        return tr("Polyline");
    case vyx::AnnotPolygonType:
        return tr("Polygon");
    default:
        return QString();
    }
}

QIcon CommentModel::getTypeIcon(int type)
{
    // Made once: a row is painted with its type's icon on every repaint.
    static const QHash<int, QIcon> icons = [] {
        const QIcon text(QStringLiteral(":/img/comment/addtext.svg"));
        const QIcon other(QStringLiteral(":/img/comment/otherAnnot.svg"));
        return QHash<int, QIcon>{{vyx::AnnotHighlight, QIcon(QStringLiteral(":/img/comment/highlight.svg"))},
                                 {vyx::AnnotUnderline, QIcon(QStringLiteral(":/img/comment/underline.svg"))},
                                 {vyx::AnnotStrikethrough, QIcon(QStringLiteral(":/img/comment/strikethrough.svg"))},
                                 {vyx::AnnotTilde, QIcon(QStringLiteral(":/img/comment/tilde.svg"))},
                                 {vyx::AnnotTextbox, text},
                                 {vyx::AnnotStickerType, QIcon(QStringLiteral(":/img/comment/sticker.svg"))},
                                 {vyx::AnnotRectangle, other},
                                 {vyx::AnnotOval, other},
                                 {vyx::AnnotTextType, text},
                                 {vyx::AnnotPolylineType, other},
                                 {vyx::AnnotPolygonType, other}};
    }();
    // A type without an entry gives a null icon.
    return icons.value(type);
}

QModelIndex CommentModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() && column != 0)
        return {};
    CommentItem *child = getItem(parent)->child(row);
    return child && column == 0 ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex CommentModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    // Groups report no parent, because the root is represented by the invalid index and never by
    // an index of its own.
    CommentItem *parentItem = getItem(index)->parent();
    if (!parentItem || parentItem == m_root)
        return {};
    return createIndex(parentItem->childPosition(), 0, parentItem);
}

int CommentModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return getItem(parent)->childCount();
}

int CommentModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant CommentModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const CommentItem *item = getItem(index);
    // Groups are read through the same record type as comments, so every item given an index must
    // have a record.
    const vyx::AnnotData &data = *item->getData();
    const bool group = item->getCommentItemIndex() == CommentItem::GroupLevel;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (!group)
            return item->getText();
        switch (m_displayFlag) {
        case ByPage:
            // Page indexes count from zero: index 4 is shown as "Page 5".
            return tr("Page ") + QString::number(data.pageIndex + 1);
        case ByDate:
            return data.modifyTime.toString(kDayFormat);
        case ByAuthor:
            // Shortened to 128 pixels for the title only; AuthorRole returns the full name.
            return QFontMetrics(QApplication::font()).elidedText(data.author, Qt::ElideRight, 128);
        case ByType:
            return getTypeString(data.type);
        }
        return QString();
    case ItemIndexRole:
        return item->getCommentItemIndex();
    case PageNumberRole:
        return data.pageIndex;
    case ModifyDateRole:
        return data.modifyTime;
    case AuthorRole:
        return data.author;
    case CommentTypeRole:
        return int(data.type);
    case ColorRole:
        return data.color;
    case TypeStringRole:
        return getTypeString(data.type);
    case ChildCountRole:
        // Counts all of a group's comments, including those a proxy hides; the search relies on it
        // to go down into a group.
        return item->childCount();
    case CreateDateRole:
        return data.createTime;
    case UserTextRole:
        return item->isUserText();
    case CurrentModeRole:
        return item->getCurrentMode();
    default:
        return {};
    }
}

bool CommentModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    CommentItem *item = getItem(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // An invalid index resolves to the root, so it is refused here together with the groups.
        if (item == m_root || item->getCommentItemIndex() != CommentItem::CommentLevel)
            return false;
        item->setText(value.toString());
        Q_EMIT commentChange(index);
        return true;
    case CurrentModeRole:
        // No signal is sent for the mode, so whoever sets it has to get the view to lay the row
        // out again.
        item->setCurrenMode(value.toBool());
        return true;
    default:
        return false;
    }
}

Qt::ItemFlags CommentModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Only comments can be edited. Declaring them childless spares the view from asking each one
    // for children.
    if (getItem(index)->getCommentItemIndex() == CommentItem::CommentLevel)
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}
