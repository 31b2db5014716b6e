/*
 * Links the nodes of the comment tree, each around one shared annotation record that the accessors
 * read and write directly, so a change shows wherever that pointer is held.
 */
#include "panels/comments/commentitem.h"

#include "panels/comments/commentmodel.h"

CommentItem::CommentItem(CommentItem *parent) : m_data(QSharedPointer<vyx::AnnotData>::create()), m_parent(parent) {}

CommentItem::~CommentItem()
{
    // Only comment rows own children; the model owns group rows' children.
    if (m_level == CommentLevel)
        qDeleteAll(m_children);
}

CommentItem *CommentItem::child(int row) const
{
    return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr;
}

int CommentItem::childPosition() const
{
    return m_parent ? int(m_parent->m_children.indexOf(const_cast<CommentItem *>(this))) : 0;
}

QString CommentItem::getText() const
{
    if (!m_data->contents.isEmpty())
        return m_data->contents;
    if (!m_data->subject.isEmpty())
        return m_data->subject;
    return CommentModel::getTypeString(m_data->type);
}

bool CommentItem::appendChildren(CommentItem *item)
{
    // The item's own parent is left as it is; childPosition() needs the caller to set it.
    m_children.append(item);
    return true;
}

bool CommentItem::insertChildren(int row, CommentItem *item)
{
    if (row < 0 || row > m_children.size())
        return false;
    m_children.insert(row, item);
    return true;
}

bool CommentItem::insertChildren(int row, int count)
{
    if (row < 0 || row > m_children.size())
        return false;
    // Each new row goes in at the same place, so the last one made comes first; they start at
    // group level.
    for (int i = 0; i < count; ++i)
        m_children.insert(row, new CommentItem(this));
    return true;
}

void CommentItem::removeChildren(CommentItem *item)
{
    m_children.removeOne(item);
}
