/*
 * Keeps the bookmark tree as nodes that list their children and point to their parent, and wraps
 * engine bookmarks in shared handles that release them. The two links are kept separately: listing
 * or unlisting a child does not touch its parent pointer, so the caller sets that through the
 * constructor or setParent.
 */
#include "panels/bookmarks/bookmarkitem.h"

#include "app/framework.h"
#include "app/singleton.h"

#include <pdfengine/bookmark.h>

#include <QMutexLocker>

namespace {

void releaseBookmark(IPDF_Bookmark *bookmark)
{
    // Releasing touches the engine's shared context.
    if (std::shared_ptr<Framework> framework = Singleton<Framework>::instance()) {
        QMutexLocker locker(&framework->engineMutex);
        bookmark->release();
    } else {
        // Without a Framework there is no engineMutex to lock.
        bookmark->release();
    }
}

} // namespace

BookmarkHandle makeBookmarkHandle(IPDF_Bookmark *bookmark)
{
    // releaseBookmark dereferences its pointer unchecked, so null gets an empty handle without
    // that deleter.
    return bookmark ? BookmarkHandle(bookmark, &releaseBookmark) : BookmarkHandle();
}

BookmarkItem::BookmarkItem(BookmarkItem *parent) : m_parent(parent) {}

BookmarkItem::BookmarkItem(const BookmarkData &data, BookmarkItem *parent) : m_data(data), m_parent(parent) {}

BookmarkItem::~BookmarkItem()
{
    qDeleteAll(m_children);
}

void BookmarkItem::appendRows(BookmarkItem *child)
{
    m_children.append(child);
}

bool BookmarkItem::insertChildren(int position, BookmarkItem *child)
{
    // A position equal to the size appends: with 3 children, 0 to 3 are valid.
    if (position < 0 || position > m_children.size())
        return false;
    m_children.insert(position, child);
    return true;
}

bool BookmarkItem::insertChildren(BookmarkItem *child)
{
    m_children.append(child);
    return true;
}

bool BookmarkItem::insertChildren(int position, int count)
{
    if (position < 0 || position > m_children.size() || count < 0)
        return false;
    for (int i = 0; i < count; ++i)
        m_children.insert(position, new BookmarkItem(this));
    return true;
}

bool BookmarkItem::removeChildren(BookmarkItem *child)
{
    m_children.removeOne(child);
    return true;
}

BookmarkItem *BookmarkItem::takeChild(int row)
{
    if (row < 0 || row >= m_children.size())
        return nullptr;
    return m_children.takeAt(row);
}

BookmarkItem *BookmarkItem::child(int row) const
{
    return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr;
}

int BookmarkItem::childPosition() const
{
    if (!m_parent)
        return 0;
    // The row is searched for on each call, so no stored index can go stale when siblings shift.
    return int(m_parent->m_children.indexOf(const_cast<BookmarkItem *>(this)));
}
