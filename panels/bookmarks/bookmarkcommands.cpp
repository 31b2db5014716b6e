/*
 * Undoable edits of the outline, kept in step between the engine and the panel's model. Each
 * command holds item pointers, not indexes, and sends a request through queue() on redo and on
 * undo; the answer reaches its handleFinished(), which checks the type and updates the model.
 * Delete and move find their rows already changed before the first redo, so their first answer is
 * treated apart. Engine handles are read from the items at each send, because redoing a create
 * gives the item a new one.
 */
#include "panels/bookmarks/bookmarkcommands.h"

#include "panels/bookmarks/bookmarkmodel.h"
#include "panels/bookmarks/bookmarktreeview.h"
#include "panels/bookmarks/bookmarkview.h"

#include "document/docbusinesscontroller.h"

#include <pdfengine/vyxengine.h>

#include <QDebug>

namespace {

void logCall(const char *function, int line)
{
    VYX_LogPrint(QStringLiteral("%1 %2 called").arg(QLatin1String(function)).arg(line));
}

// The engine handle that stands for item as a parent or a sibling: null for the root (the top level). False when
// a bookmark row has no engine bookmark (its creation failed): a request then must not be sent, or it would
// act on the top level instead.
bool handleOf(BookmarkView *view, BookmarkItem *item, BookmarkHandle *out)
{
    out->reset();
    if (!item || item == view->getRootItem())
        return true;
    *out = item->getData().zqBookmark;
    return !out->isNull();
}

// Sends one request for a command: callers fill in the type and its data, the document is added
// here. The command is the receiver of the connection, so it must be a QObject, and deleting it
// drops the connection: a late answer then reaches nobody.
template <typename Command>
void queue(BookmarkView *view, const QSharedPointer<BookmarkReqParam> &req, Command *command)
{
    req->doc = view->doc();
    auto *task = new BookmarkHandleTask(req);
    // The shared pointer owns the task. With no controller to pass it to, it goes out of scope
    // here, the task is deleted and no answer follows.
    QSharedPointer<AbstractTask> shared(task);
    QObject::connect(task, &BookmarkHandleTask::finishTask, command, &Command::handleFinished);
    if (QSharedPointer<DocBusinessController> controller = view->getDocBC())
        controller->addTask(shared);
}

void repaint(BookmarkView *view, BookmarkItem *item)
{
    if (BookmarkTreeView *tree = view->getItemView())
        tree->update(view->getModel()->indexFromItem(item));
}

// Whether the item is a row of the model now.
bool inModel(BookmarkItem *item)
{
    // An item counts only when it has a parent and that parent lists it. Handlers ask this first,
    // as a bookmark may have left the model while its request was queued.
    return item && item->parent() && item->childPosition() >= 0;
}

} // namespace

// ---- create

BookmarkCreateCommand::BookmarkCreateCommand(const QString &title, const PDSDK_Dest &dest, int row,
                                             const QModelIndex &parent, BookmarkView *view, QUndoCommand *parentCommand)
    : UndoCommand(true, parentCommand), m_view(view), m_parentItem(view->getModel()->getItem(parent)), m_row(row),
      m_title(title), m_dest(dest)
{
    // The item is built here but enters the model only in addBookmarkSuccess, once the engine has
    // created the bookmark.
    m_item = new BookmarkItem(m_parentItem);
    m_item->setTitle(title);
    m_item->setDest(dest);
}

// Frees the item only while the command holds it. An undone create is such a case: the next push
// discards undone commands, and the item goes with this one.
BookmarkCreateCommand::~BookmarkCreateCommand()
{
    if (m_owned)
        delete m_item;
}

void BookmarkCreateCommand::onRedo()
{
    if (!m_view)
        return;
    logCall("onRedo", __LINE__);
    auto req = QSharedPointer<BookmarkReqParam>::create();
    req->type = BookmarkCreate;
    req->createData.title = m_title;
    req->createData.dest = m_dest;
    // The row may not fit the parent. With 3 children a row of 5 becomes 3 and the bookmark goes
    // after child 2; a row of -1 becomes 0, which has no sibling before it and leaves the after
    // handle null.
    m_row = qBound(0, m_row, m_parentItem->childCount());
    const bool parentOk = handleOf(m_view, m_parentItem, &req->createData.parent);
    const bool afterOk = m_row == 0 || handleOf(m_view, m_parentItem->child(m_row - 1), &req->createData.after);
    if (!parentOk || !afterOk || !m_view->doc()) {
        qWarning() << "Bookmark create error";
        // QUndoStack deletes a command that is obsolete when redo() returns, so no entry remains
        // that could be undone.
        setObsolete(true);
        return;
    }
    queue(m_view, req, this);
}

void BookmarkCreateCommand::onUndo()
{
    if (!m_view)
        return;
    logCall("onUndo", __LINE__);
    auto req = QSharedPointer<BookmarkReqParam>::create();
    req->type = BookmarkRemove;
    // The handle is read from the item now, because each successful redo makes a new engine
    // bookmark and stores its handle there.
    req->takeItems = {m_item->getData().zqBookmark};
    queue(m_view, req, this);
}

void BookmarkCreateCommand::handleFinished(const QSharedPointer<BookmarkRspResult> &rsp)
{
    if (!m_view)
        return;
    if (!rsp)
        return;
    if (rsp->type == BookmarkCreate)
        addBookmarkSuccess(rsp);
    else if (rsp->type == BookmarkRemove)
        deleteBookmarkSuccess(rsp);
}

void BookmarkCreateCommand::addBookmarkSuccess(const QSharedPointer<BookmarkRspResult> &rsp)
{
    if (!rsp->success) {
        // Nothing was created: undoing this command must not remove anything.
        qWarning() << "Bookmark create error";
        m_item->setZqBookmark({});
        setObsolete(true);
        return;
    }
    BookmarkModel *model = m_view->getModel();
    // Set before the row is inserted, so whatever reacts to the insert already finds the engine
    // bookmark.
    m_item->setZqBookmark(rsp->bookmark);
    const QModelIndex parent = model->indexFromItem(m_parentItem);
    // Clamped again, as siblings may have gone while the request was queued: row 3 under a parent
    // left with 2 children becomes 2.
    const int row = qBound(0, m_row, m_parentItem->childCount());
    if (!model->insertRow(row, m_item, parent))
        return;
    // Only a successful insert passes the item to the model; when insertRow refuses, the command
    // keeps it.
    m_owned = false;
    m_view->updateToolBarState();
    const QModelIndex index = model->index(row, 0, parent);
    if (BookmarkTreeView *tree = m_view->getItemView()) {
        tree->setCurrentIndex(index);
        tree->scrollTo(index, QAbstractItemView::EnsureVisible);
        tree->update(index);
        // The title editor opens once, for the first add; a redo only selects and shows the row.
        if (m_firstAdd) {
            m_firstAdd = false;
            m_view->editModelIndex(index);
        }
        tree->expand(parent);
    }
}

void BookmarkCreateCommand::deleteBookmarkSuccess(const QSharedPointer<BookmarkRspResult> &rsp)
{
    if (!rsp->success) {
        qWarning() << "Bookmark delete error";
        return;
    }
    if (inModel(m_item)) {
        m_view->getModel()->takeRow(m_item->childPosition(), m_view->getModel()->indexFromItem(m_parentItem));
        // From here the destructor frees the item, unless a redo puts it back first.
        m_owned = true;
        m_view->updateToolBarState();
    }
}

// ---- delete

BookmarkDeleteCommand::BookmarkDeleteCommand(QList<QModelIndex> indexes, BookmarkView *view,
                                             QUndoCommand *parentCommand)
    : UndoCommand(true, parentCommand), m_view(view)
{
    // The rows leave the model at once, before the first redo asks the engine. Parent and position
    // are read before takeRow, while the item is still in its place, and only rows the model gave
    // up are recorded.
    BookmarkModel *model = view->getModel();
    for (const QModelIndex &index : indexes) {
        if (!index.isValid())
            continue;
        BookmarkItem *item = model->getItem(index);
        BookmarkItem *parent = item->parent();
        const int row = item->childPosition();
        if (model->takeRow(row, model->indexFromItem(parent)))
            m_items.append({item, parent, row});
    }
}

BookmarkDeleteCommand::~BookmarkDeleteCommand()
{
    if (!m_owned)
        return;
    for (const Taken &taken : m_items)
        delete taken.item;
}

void BookmarkDeleteCommand::onRedo()
{
    if (!m_view)
        return;
    logCall("onRedo", __LINE__);
    auto req = QSharedPointer<BookmarkReqParam>::create();
    req->type = BookmarkRemove;
    for (const Taken &taken : m_items)
        req->takeItems.append(taken.item->getData().zqBookmark);
    queue(m_view, req, this);
}

// Puts back the bookmarks that were taken, by their handles, where undoing by a create would need
// title and destination again.
void BookmarkDeleteCommand::onUndo()
{
    if (!m_view)
        return;
    logCall("onUndo", __LINE__);
    auto req = QSharedPointer<BookmarkReqParam>::create();
    req->type = BookmarkInsert;
    for (const Taken &taken : m_items) {
        InsertBookmarkData entry;
        entry.item = taken.item->getData().zqBookmark;
        // Without a usable parent or sibling handle the entry stays in the list but its own handle
        // is cleared, so it names no bookmark that could land at the wrong level. Row 0 needs no
        // sibling and leaves the after handle null.
        if (!handleOf(m_view, taken.parent, &entry.parent) ||
            (taken.row > 0 && !handleOf(m_view, taken.parent->child(taken.row - 1), &entry.after)))
            entry.item.reset();
        req->insertItems.append(entry);
    }
    queue(m_view, req, this);
}

void BookmarkDeleteCommand::handleFinished(const QSharedPointer<BookmarkRspResult> &rsp)
{
    if (!m_view)
        return;
    if (!rsp)
        return;
    if (rsp->type == BookmarkRemove)
        TakeBookmarkSuccess(rsp);
    else if (rsp->type == BookmarkInsert)
        InsertBookmarkSuccess(rsp);
}

void BookmarkDeleteCommand::TakeBookmarkSuccess(const QSharedPointer<BookmarkRspResult> &rsp)
{
    // The constructor took the rows out already, so the first answer has none to take. Later redos
    // do, because the undo before them put the rows back.
    if (m_firstRun) {
        m_firstRun = false;
        if (!rsp->success)
            qWarning() << "Bookmark delete error";
        return;
    }
    if (!rsp->success) {
        qWarning() << "Bookmark delete error";
        return;
    }
    BookmarkModel *model = m_view->getModel();
    for (const Taken &taken : m_items) {
        // Uses the present position, not the recorded one, since each removal shifts the siblings
        // below: once row 1 is taken, the former row 2 is row 1.
        if (inModel(taken.item))
            model->takeRow(taken.item->childPosition(), model->indexFromItem(taken.parent));
    }
    m_owned = true;
    m_view->updateToolBarState();
}

void BookmarkDeleteCommand::InsertBookmarkSuccess(const QSharedPointer<BookmarkRspResult> &rsp)
{
    if (!rsp->success) {
        qWarning() << "Bookmark Add error";
        return;
    }
    BookmarkModel *model = m_view->getModel();
    for (const Taken &taken : m_items)
        model->insertRow(qBound(0, taken.row, taken.parent->childCount()), taken.item,
                         model->indexFromItem(taken.parent));
    // The model has the items again, so the destructor must leave them alone.
    m_owned = false;
    m_view->updateToolBarState();
}

// ---- move

BookmarkMoveCommand::BookmarkMoveCommand(const QModelIndex &sourceParent, int sourceRow,
                                         const QModelIndex &destinationParent, int destinationRow, BookmarkView *view,
                                         QUndoCommand *parentCommand)
    : UndoCommand(true, parentCommand), m_view(view), m_sourceRow(sourceRow), m_destinationRow(destinationRow)
{
    // Runs after the view has moved the row, so the bookmark is found at its destination: with
    // destinationRow 2 it is child 2, and child 1 is the sibling it now follows.
    BookmarkModel *model = view->getModel();
    m_destinationParent = model->getItem(destinationParent);
    m_sourceParent = model->getItem(sourceParent);
    m_item = m_destinationParent->child(destinationRow);
    m_destinationAfter = m_destinationParent->child(destinationRow - 1);
    // Read after the model's move: the sibling that preceded the moved bookmark.
    m_sourceAfter = m_sourceParent->child(sourceRow - 1);
}

void BookmarkMoveCommand::onRedo()
{
    if (!m_view)
        return;
    logCall("onRedo", __LINE__);
    auto req = QSharedPointer<BookmarkReqParam>::create();
    req->type = BookmarkMove;
    if (m_item)
        req->moveItem = m_item->getData().zqBookmark;
    // A null sibling is no failure: handleOf gives a null handle, which stands for the first place
    // under the parent. A row without an engine bookmark is one, and the moved handle is cleared
    // so that the request names nothing to move.
    if (!handleOf(m_view, m_destinationParent, &req->moveParent) ||
        !handleOf(m_view, m_destinationAfter, &req->moveAfter))
        req->moveItem.reset();
    queue(m_view, req, this);
}

void BookmarkMoveCommand::onUndo()
{
    if (!m_view)
        return;
    logCall("onUndo", __LINE__);
    auto req = QSharedPointer<BookmarkReqParam>::create();
    // A type of its own lets handleFinished tell the answer to an undo from the answer to a redo.
    req->type = BookmarkMoveBack;
    if (m_item)
        req->moveItem = m_item->getData().zqBookmark;
    if (!handleOf(m_view, m_sourceParent, &req->moveParent) || !handleOf(m_view, m_sourceAfter, &req->moveAfter))
        req->moveItem.reset();
    queue(m_view, req, this);
}

void BookmarkMoveCommand::handleFinished(const QSharedPointer<BookmarkRspResult> &rsp)
{
    if (!m_view)
        return;
    if (!rsp)
        return;
    if (rsp->type == BookmarkMoveBack)
        undoChangeMoveSuccess(rsp);
    else if (rsp->type == BookmarkMove)
        changeMoveSuccess(rsp);
}

// The source is the item's present parent and position, not stored ones, so one method serves
// redo, undo and the way back after a refused drop. An item outside the model is left alone.
void BookmarkMoveCommand::moveModelRow(BookmarkItem *parent, int row)
{
    if (!inModel(m_item))
        return;
    BookmarkModel *model = m_view->getModel();
    model->moveRows(model->indexFromItem(m_item->parent()), m_item->childPosition(), 1, model->indexFromItem(parent),
                    row);
    m_view->getItemView()->viewport()->update();
}

void BookmarkMoveCommand::undoChangeMoveSuccess(const QSharedPointer<BookmarkRspResult> &rsp)
{
    // A move the engine refused leaves the rows where the engine has them.
    if (rsp->success)
        moveModelRow(m_sourceParent, m_sourceRow);
}

void BookmarkMoveCommand::changeMoveSuccess(const QSharedPointer<BookmarkRspResult> &rsp)
{
    if (m_firstRun) {
        m_firstRun = false;
        if (!rsp->success) {
            // The drop moved the row already; the engine did not follow, so the row goes back and the command
            // leaves the stack at its next undo.
            qWarning() << "Bookmark move error";
            moveModelRow(m_sourceParent, m_sourceRow);
            setObsolete(true);
        }
        return;
    }
    // Later redos start from the row an undo put back, so here the model has to move it.
    if (rsp->success)
        moveModelRow(m_destinationParent, m_destinationRow);
}

// ---- title

BookmarkTitleChangeCommand::BookmarkTitleChangeCommand(const QString &oldTitle, const QString &newTitle,
                                                       const QModelIndex &index, BookmarkView *view,
                                                       QUndoCommand *parentCommand)
    : UndoCommand(true, parentCommand), m_view(view), m_item(view->getModel()->getItem(index)), m_newTitle(newTitle),
      m_oldTitle(oldTitle)
{
}

// Shared by redo and undo, which differ only in the title passed; the request type is the same for
// both.
void BookmarkTitleChangeCommand::send(const QString &title)
{
    auto req = QSharedPointer<BookmarkReqParam>::create();
    req->type = BookmarkSetTitle;
    req->changeData.title = title;
    req->changeData.item = m_item->getData().zqBookmark;
    queue(m_view, req, this);
}

void BookmarkTitleChangeCommand::onRedo()
{
    if (!m_view)
        return;
    logCall("onRedo", __LINE__);
    send(m_newTitle);
}

void BookmarkTitleChangeCommand::onUndo()
{
    if (!m_view)
        return;
    logCall("onUndo", __LINE__);
    send(m_oldTitle);
}

void BookmarkTitleChangeCommand::handleFinished(const QSharedPointer<BookmarkRspResult> &rsp)
{
    if (!m_view)
        return;
    if (rsp && rsp->type == BookmarkSetTitle)
        changeTitleSuccess(rsp);
}

// The title comes from the answer, so this works for redo and undo without knowing which was sent.
void BookmarkTitleChangeCommand::changeTitleSuccess(const QSharedPointer<BookmarkRspResult> &rsp)
{
    if (!inModel(m_item))
        return;
    m_view->getModel()->setData(m_view->getModel()->indexFromItem(m_item), rsp->changeData.title, Qt::DisplayRole);
    repaint(m_view, m_item);
}

// ---- destination

BookmarkPageChangeCommand::BookmarkPageChangeCommand(const PDSDK_Dest &dest, const QModelIndex &index,
                                                     BookmarkView *view, QUndoCommand *parentCommand)
    : UndoCommand(true, parentCommand), m_view(view), m_item(view->getModel()->getItem(index)), m_newDest(dest)
{
}

void BookmarkPageChangeCommand::send(const PDSDK_Dest &dest)
{
    auto req = QSharedPointer<BookmarkReqParam>::create();
    req->type = BookmarkSetDest;
    req->changeData.dest = dest;
    req->changeData.item = m_item->getData().zqBookmark;
    queue(m_view, req, this);
}

void BookmarkPageChangeCommand::onRedo()
{
    if (!m_view)
        return;
    logCall("onRedo", __LINE__);
    // Saved before the request goes out, since the answer overwrites the destination in the model
    // and onUndo has no other source for the old one.
    m_oldDest = m_item->getDest();
    send(m_newDest);
}

void BookmarkPageChangeCommand::onUndo()
{
    if (!m_view)
        return;
    logCall("onUndo", __LINE__);
    send(m_oldDest);
}

void BookmarkPageChangeCommand::handleFinished(const QSharedPointer<BookmarkRspResult> &rsp)
{
    if (!m_view)
        return;
    if (rsp && rsp->type == BookmarkSetDest)
        changePageNumberSuccess(rsp);
}

// As with the title, the value comes from the answer, so one method serves both directions.
void BookmarkPageChangeCommand::changePageNumberSuccess(const QSharedPointer<BookmarkRspResult> &rsp)
{
    if (!inModel(m_item))
        return;
    m_view->getModel()->setData(m_view->getModel()->indexFromItem(m_item), QVariant::fromValue(rsp->changeData.dest),
                                BookmarkModel::DestRole);
    repaint(m_view, m_item);
}

// ---- font and colour

BookmarkStyleCommand::BookmarkStyleCommand(const QVariant &value, int role, int requestType,
                                           const QList<QModelIndex> &indexes, BookmarkView *view,
                                           QUndoCommand *parentCommand)
    : UndoCommand(true, parentCommand), m_view(view), m_value(value), m_role(role), m_requestType(requestType)
{
    // Each item is kept with its own former value, so undo can restore a mixed selection: for a
    // red and a blue row set to green, redo sends green twice and undo sends red and blue.
    for (const QModelIndex &index : indexes) {
        if (index.isValid())
            m_items.append({view->getModel()->getItem(index), index.data(role)});
    }
}

// Pairs each handle with the new value or its own old one, as m_redo says, so the flag must be set
// before the call. The subclass's request() turns the pairs into its typed list and leaves the
// type to be set here.
void BookmarkStyleCommand::send()
{
    QList<QPair<BookmarkHandle, QVariant>> values;
    for (const auto &entry : std::as_const(m_items))
        values.append({entry.first->getData().zqBookmark, m_redo ? m_value : entry.second});
    QSharedPointer<BookmarkReqParam> req = request(values);
    req->type = m_requestType;
    queue(m_view, req, this);
}

void BookmarkStyleCommand::onRedo()
{
    if (!m_view)
        return;
    logCall("onRedo", __LINE__);
    m_redo = true;
    send();
}

void BookmarkStyleCommand::onUndo()
{
    if (!m_view)
        return;
    logCall("onUndo", __LINE__);
    m_redo = false;
    send();
}

void BookmarkStyleCommand::handleFinished(const QSharedPointer<BookmarkRspResult> &rsp)
{
    if (!m_view)
        return;
    if (rsp && rsp->type == m_requestType)
        styleChanged();
}

// Gets no response to read values from, so m_redo picks them again, by the same rule as send().
void BookmarkStyleCommand::styleChanged()
{
    BookmarkModel *model = m_view->getModel();
    for (const auto &entry : std::as_const(m_items)) {
        if (inModel(entry.first))
            model->setData(model->indexFromItem(entry.first), m_redo ? m_value : entry.second, m_role);
    }
    m_view->getItemView()->viewport()->update();
}

BookmarkChangeFontCommand::BookmarkChangeFontCommand(const QFont &font, const QList<QModelIndex> &indexes,
                                                     BookmarkView *view, QUndoCommand *parentCommand)
    : BookmarkStyleCommand(font, Qt::FontRole, BookmarkSetFont, indexes, view, parentCommand)
{
}

// An item that had no font stored gives an invalid variant, which value<QFont>() turns into a
// default QFont.
QSharedPointer<BookmarkReqParam>
BookmarkChangeFontCommand::request(const QList<QPair<BookmarkHandle, QVariant>> &values) const
{
    auto req = QSharedPointer<BookmarkFontReq>::create();
    for (const auto &value : values)
        req->fonts.append({value.first, value.second.value<QFont>()});
    return req;
}

BookmarkColorCommand::BookmarkColorCommand(const QColor &color, const QList<QModelIndex> &indexes, BookmarkView *view,
                                           QUndoCommand *parentCommand)
    : BookmarkStyleCommand(color, Qt::ForegroundRole, BookmarkSetColor, indexes, view, parentCommand)
{
}

// Here an invalid variant becomes a default QColor, which is itself invalid and not black.
QSharedPointer<BookmarkReqParam>
BookmarkColorCommand::request(const QList<QPair<BookmarkHandle, QVariant>> &values) const
{
    auto req = QSharedPointer<BookmarkColorReq>::create();
    for (const auto &value : values)
        req->colors.append({value.first, value.second.value<QColor>()});
    return req;
}
