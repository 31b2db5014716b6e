/*
 * Runs one outline operation on the engine's bookmark tree per task: reading it into BookmarkItem
 * trees, or creating, inserting, moving, removing, retitling or restyling bookmarks. execute picks
 * the operation by the request's type and fills an answer, whose success stays false unless a
 * branch sets it; callback then stamps the type on that answer and emits it. The read walks
 * siblings in a loop and children by recursion, using the tree pointer that execute stores first.
 */
#include "panels/bookmarks/bookmarkhandletask.h"

#include <pdfengine/bookmark.h>
#include <pdfengine/idocument.h>

namespace {

// Deep enough for any real outline; a deeper one is cut there rather than overflowing the stack.
constexpr int kMaxDepth = 256;

} // namespace

// Frees the subtrees nobody took; after takeItems the list is empty and nothing is deleted.
BookmarkParaseTreeRsp::~BookmarkParaseTreeRsp()
{
    qDeleteAll(items);
}

QList<BookmarkItem *> BookmarkParaseTreeRsp::takeItems()
{
    QList<BookmarkItem *> taken;
    taken.swap(items);
    return taken;
}

BookmarkHandleTask::BookmarkHandleTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req)
{
    // A queued connection across threads can carry the finishTask argument only if its type is
    // registered.
    qRegisterMetaType<QSharedPointer<BookmarkRspResult>>("QSharedPointer<BookmarkRspResult>");
}

BookmarkHandleTask::~BookmarkHandleTask() = default;

int BookmarkHandleTask::styleFlags(const QFont &font)
{
    // Weight 700 in italics gives 2 | 1 = 3, upright 500 gives 0. Oblique counts as italic too, so
    // it comes back from applyStyleFlags as StyleItalic.
    return (font.weight() > 500 ? 2 : 0) | (font.style() != QFont::StyleNormal ? 1 : 0);
}

void BookmarkHandleTask::applyStyleFlags(QFont &font, int flags)
{
    // Flags only add: a clear bit leaves the font's style or weight as it was.
    if (flags & 1)
        font.setStyle(QFont::StyleItalic);
    if (flags & 2)
        font.setWeight(QFont::Bold);
}

void BookmarkHandleTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    // Stored before the checks, so an early return still hands callback an answer, with success
    // false.
    auto result = QSharedPointer<BookmarkRspResult>::create();
    *rsp = result;
    auto req = m_req.dynamicCast<BookmarkReqParam>();
    if (!req || !req->doc)
        return;
    m_tree = req->doc->getBookmarkTree();
    if (!m_tree)
        return;

    switch (req->type) {
    case BookmarkRead: {
        auto tree = QSharedPointer<BookmarkParaseTreeRsp>::create();
        *rsp = tree;
        paraseBookmarkTree(req->doc, tree->items);
        tree->success = !tree->items.isEmpty();
        break;
    }
    case BookmarkCreate: {
        const CreateBookmarkData &data = req->createData;
        IPDF_Bookmark *created =
            m_tree->createChild(data.title.toUtf8().constData(), data.parent.data(), data.after.data());
        if (created)
            created->setDest(data.dest, req->doc);
        result->bookmark = makeBookmarkHandle(created);
        result->success = created != nullptr;
        break;
    }
    case BookmarkInsert: {
        bool ok = true;
        for (const InsertBookmarkData &entry : req->insertItems) {
            // The call stands before && ok so that it still runs after an earlier entry has
            // failed.
            if (entry.item)
                ok = m_tree->insertChild(entry.item.data(), entry.parent.data(), entry.after.data()) == 0 && ok;
        }
        result->success = ok;
        break;
    }
    case BookmarkMoveBack:
    case BookmarkMove:
        result->success = req->moveItem &&
                          m_tree->moveChild(req->moveItem.data(), req->moveParent.data(), req->moveAfter.data()) != 1;
        break;
    case BookmarkRemove: {
        bool ok = true;
        for (const BookmarkHandle &item : req->takeItems) {
            if (item)
                ok = m_tree->removeChild(item.data()) == 0 && ok;
        }
        result->success = ok;
        break;
    }
    case BookmarkSetTitle:
        // A null item leaves success false here, unlike in the list operations, which skip it.
        if (req->changeData.item)
            result->success = req->changeData.item->setTitle(req->changeData.title.toUtf8().constData());
        result->changeData = req->changeData;
        break;
    case BookmarkSetDest:
        if (req->changeData.item)
            result->success = req->changeData.item->setDest(req->changeData.dest, req->doc);
        result->changeData = req->changeData;
        break;
    case BookmarkSetColor:
        // The type code alone does not prove that the request carries colours; another class fails
        // the cast and leaves success false.
        if (auto colors = req.dynamicCast<BookmarkColorReq>()) {
            bool ok = true;
            for (const BookmarkColorData &entry : colors->colors) {
                if (entry.item)
                    ok = entry.item->setColor(entry.color.rgb()) && ok;
            }
            result->success = ok;
        }
        break;
    case BookmarkSetFont:
        if (auto fonts = req.dynamicCast<BookmarkFontReq>()) {
            bool ok = true;
            for (const BookmarkFontData &entry : fonts->fonts) {
                if (entry.item)
                    ok = entry.item->setStyle(styleFlags(entry.font)) && ok;
            }
            result->success = ok;
        }
        break;
    default:
        break;
    }
}

void BookmarkHandleTask::paraseBookmarkTree(IDocument *doc, QList<BookmarkItem *> &items)
{
    for (BookmarkHandle bookmark = makeBookmarkHandle(m_tree->firstChild(nullptr)); bookmark;) {
        auto *item = new BookmarkItem(nullptr);
        items.append(item);
        foreachChildBookmarks(doc, bookmark.data(), item, 0);
        // The item must share the handle before the loop variable moves on: as its last holder the
        // variable would release the bookmark here, locking the engine mutex that this thread
        // already holds.
        item->setZqBookmark(bookmark);
        bookmark = makeBookmarkHandle(m_tree->nextSibling(bookmark.data()));
    }
}

void BookmarkHandleTask::foreachChildBookmarks(IDocument *doc, IPDF_Bookmark *bookmark, BookmarkItem *item, int depth)
{
    item->setTitle(QString::fromUtf8(bookmark->getTitle()));
    QColor color;
    color.setRgb(QRgb(bookmark->getColor()));
    item->setFontColor(color);
    QFont font = item->getFont();
    applyStyleFlags(font, bookmark->getStyle());
    item->setFont(font);
    PDSDK_Dest dest;
    // Page -1 marks a bookmark without a destination, the same value resetPageNumber sets.
    if (!bookmark->getDest(&dest, doc))
        dest.page = -1;
    item->setDest(dest);
    // Top-level bookmarks have depth 0, so one at depth 256 still gets its title, style and
    // destination, but its children are not read.
    if (depth >= kMaxDepth)
        return;
    for (BookmarkHandle child = makeBookmarkHandle(m_tree->firstChild(bookmark)); child;) {
        auto *childItem = new BookmarkItem(item);
        item->appendRows(childItem);
        foreachChildBookmarks(doc, child.data(), childItem, depth + 1);
        childItem->setZqBookmark(child);
        child = makeBookmarkHandle(m_tree->nextSibling(child.data()));
    }
}

void BookmarkHandleTask::callback(int, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    auto result = rsp.dynamicCast<BookmarkRspResult>();
    if (!result)
        return;
    if (auto req = m_req.dynamicCast<BookmarkReqParam>())
        result->type = req->type;
    Q_EMIT finishTask(result);
}
