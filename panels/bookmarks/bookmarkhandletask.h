#pragma once

#include "panels/bookmarks/bookmarkitem.h"

#include "app/abstracttask.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QSharedPointer>

class IDocument;
class IPDF_BookmarkTree;

// Every request names its bookmarks by engine handles taken from the tree items on the GUI thread, so the task
// never reads the panel's model. A null parent is the top level, a null `after` the first place.
struct CreateBookmarkData
{
    QString title;
    BookmarkHandle parent;
    BookmarkHandle after;
    PDSDK_Dest dest;
};

struct InsertBookmarkData
{
    BookmarkHandle item;
    BookmarkHandle parent;
    BookmarkHandle after;
};

struct BookmarkChangeData
{
    QString title;
    PDSDK_Dest dest;
    BookmarkHandle item;
};

struct BookmarkColorData
{
    BookmarkHandle item;
    QColor color;
};

struct BookmarkFontData
{
    BookmarkHandle item;
    QFont font;
};

// Operation codes of BookmarkReqParam::type.
enum BookmarkOperation : int {
    BookmarkRead = 0,
    BookmarkCreate = 1,
    BookmarkInsert = 2,
    BookmarkMoveBack = 3,
    BookmarkMove = 4,
    BookmarkRemove = 5,
    BookmarkSetTitle = 6,
    BookmarkSetDest = 7,
    BookmarkSetColor = 8,
    BookmarkSetFont = 9,
};

class BookmarkReqParam : public vyx::TaskReqParam
{
public:
    IDocument *doc = nullptr; // the tab's engine document; its controller cancels the task before closing it
    int type = BookmarkRead;
    QList<BookmarkHandle> takeItems;
    QList<InsertBookmarkData> insertItems;
    CreateBookmarkData createData;
    BookmarkHandle moveItem;
    BookmarkHandle moveAfter;
    BookmarkHandle moveParent;
    BookmarkChangeData changeData;
};

class BookmarkColorReq : public BookmarkReqParam
{
public:
    QList<BookmarkColorData> colors;
};

class BookmarkFontReq : public BookmarkReqParam
{
public:
    QList<BookmarkFontData> fonts;
};

class BookmarkRspResult : public vyx::TaskRspParam
{
public:
    int type = -1;
    BookmarkHandle bookmark; // the created bookmark
    BookmarkChangeData changeData;
    bool success = false;
};

// The outline read: top-level items with their subtrees, owned by the answer until taken.
class BookmarkParaseTreeRsp : public BookmarkRspResult
{
public:
    ~BookmarkParaseTreeRsp() override;
    // Once; later calls get nothing.
    QList<BookmarkItem *> takeItems();
    QList<BookmarkItem *> items;
};

Q_DECLARE_METATYPE(QSharedPointer<BookmarkRspResult>)

// Reads and changes a document's outline on the task thread, under the engine lock. Skips null handles; success
// says whether every engine call made succeeded.
class BookmarkHandleTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit BookmarkHandleTask(const QSharedPointer<vyx::TaskReqParam> &req);
    ~BookmarkHandleTask() override;

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;

    // Font flags of the engine: bit 0 italic, bit 1 bold (a weight above 500).
    static int styleFlags(const QFont &font);
    static void applyStyleFlags(QFont &font, int flags);

public Q_SLOTS:
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

Q_SIGNALS:
    void finishTask(const QSharedPointer<BookmarkRspResult> &rsp);

private:
    void paraseBookmarkTree(IDocument *doc, QList<BookmarkItem *> &items);
    void foreachChildBookmarks(IDocument *doc, IPDF_Bookmark *bookmark, BookmarkItem *item, int depth);

    IPDF_BookmarkTree *m_tree = nullptr;
};
