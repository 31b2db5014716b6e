#pragma once

#include <pdfengine/pdsdktypes.h>

#include <QColor>
#include <QFont>
#include <QList>
#include <QSharedPointer>
#include <QString>

class IPDF_Bookmark;

// An engine bookmark, shared by the tree item that shows it and by the requests that name it, so that a request
// queued for the task thread never outlives the handle it carries. The last holder releases the handle under the
// engine lock: it must not be let go on a thread that holds that lock.
using BookmarkHandle = QSharedPointer<IPDF_Bookmark>;
BookmarkHandle makeBookmarkHandle(IPDF_Bookmark *bookmark);

// What a bookmark row shows, and the engine bookmark it stands for (null for none).
struct BookmarkData
{
    QString title;
    QFont font;
    QColor color;
    PDSDK_Dest dest;
    BookmarkHandle zqBookmark;
};

// One node of the bookmark tree. Owns its children; a child taken out of the list is the taker's to keep or
// delete. GUI thread, except that the outline read builds a detached tree on the task thread.
class BookmarkItem
{
public:
    explicit BookmarkItem(BookmarkItem *parent = nullptr);
    BookmarkItem(const BookmarkData &data, BookmarkItem *parent);
    ~BookmarkItem();
    BookmarkItem(const BookmarkItem &) = delete;
    BookmarkItem &operator=(const BookmarkItem &) = delete;

    // Neither of these sets the child's parent.
    void appendRows(BookmarkItem *child);
    bool insertChildren(int position, BookmarkItem *child);
    bool insertChildren(BookmarkItem *child);
    // count empty items with this item as parent.
    bool insertChildren(int position, int count);
    bool removeChildren(BookmarkItem *child);
    // Null for a row out of range; the child keeps its parent pointer.
    BookmarkItem *takeChild(int row);
    BookmarkItem *child(int row) const;
    int childCount() const { return int(m_children.size()); }
    // 0 without parent; -1 when the parent does not list this item.
    int childPosition() const;

    BookmarkItem *parent() const { return m_parent; }
    void setParent(BookmarkItem *parent) { m_parent = parent; }

    BookmarkData &getData() { return m_data; }
    const BookmarkData &getData() const { return m_data; }
    void setData(const BookmarkData &data) { m_data = data; }
    void setZqBookmark(const BookmarkHandle &handle) { m_data.zqBookmark = handle; }
    IPDF_Bookmark *handle() const { return m_data.zqBookmark.data(); }

    void setTitle(const QString &title) { m_data.title = title; }
    QString getTitle() const { return m_data.title; }
    void setFont(const QFont &font) { m_data.font = font; }
    QFont getFont() const { return m_data.font; }
    void setFontColor(const QColor &color) { m_data.color = color; }
    QColor getFontColor() const { return m_data.color; }
    void setDest(const PDSDK_Dest &dest) { m_data.dest = dest; }
    PDSDK_Dest getDest() const { return m_data.dest; }
    int getPageNumber() const { return m_data.dest.page; }
    void resetPageNumber() { m_data.dest.page = -1; }

    // Where the bookmark's page was when a removal took it (-1 for none), followed through later page changes so
    // that re-inserting the page there (a removal undone) gives the bookmark its page back.
    int removedPage() const { return m_removedPage; }
    void setRemovedPage(int page) { m_removedPage = page; }

    void setAlignmentFlag(Qt::AlignmentFlag flag) { m_alignment = flag; }
    Qt::AlignmentFlag AlignmentFlag() const { return m_alignment; }

private:
    QList<BookmarkItem *> m_children;
    BookmarkData m_data;
    Qt::AlignmentFlag m_alignment = Qt::AlignLeft;
    BookmarkItem *m_parent = nullptr;
    int m_removedPage = -1;
};
