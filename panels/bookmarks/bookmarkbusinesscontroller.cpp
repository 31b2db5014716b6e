/*
 * Wires the bookmark panel to the document's undo stack. The constructor connects the view's five
 * edit signals to slots that each build one command and give it to push(), whose stack runs it at
 * once. Reading the outline takes another path, with no undo entry: parseBookmark() queues a task,
 * handleFinished() receives the answer, and bookmarkParaseResult() moves the items into the model.
 */
#include "panels/bookmarks/bookmarkbusinesscontroller.h"

#include "panels/bookmarks/bookmarkcommands.h"
#include "panels/bookmarks/bookmarkmodel.h"
#include "panels/bookmarks/bookmarkview.h"

#include "document/docbusinesscontroller.h"

#include <QDebug>
#include <QUndoStack>

BookmarkBusinessController::BookmarkBusinessController(BookmarkView *view, QObject *parent)
    : QObject(parent), m_view(view)
{
    connect(view, &BookmarkView::signalAddBtnClicked, this, &BookmarkBusinessController::slotAddBookmark);
    connect(view, &BookmarkView::signalDeleteBtnClicked, this, &BookmarkBusinessController::slotDeleteBookmark);
    connect(view, &BookmarkView::signalMoveBookmark, this, &BookmarkBusinessController::slotMoveBookmark);
    connect(view, &BookmarkView::signalChangeTitle, this, &BookmarkBusinessController::slotChangeTitle);
    connect(view, &BookmarkView::signalChangePageNumber, this, &BookmarkBusinessController::slotChangePageNumber);
}

BookmarkBusinessController::~BookmarkBusinessController() = default;

// Appends to whatever the model holds, so a second read into the same model would list the outline
// twice. Without a controller or a document nothing is queued.
void BookmarkBusinessController::parseBookmark(IDocument *doc)
{
    QSharedPointer<DocBusinessController> controller = m_view->getDocBC();
    if (!controller || !doc)
        return;
    auto req = QSharedPointer<BookmarkReqParam>::create();
    req->doc = doc;
    req->type = BookmarkRead;
    auto *task = new BookmarkHandleTask(req);
    QSharedPointer<AbstractTask> shared(task);
    // Connected before the task is queued, so an answer cannot come before there is a receiver.
    connect(task, &BookmarkHandleTask::finishTask, this, &BookmarkBusinessController::handleFinished);
    controller->addTask(shared);
}

void BookmarkBusinessController::handleFinished(const QSharedPointer<BookmarkRspResult> &rsp)
{
    if (rsp && rsp->type == BookmarkRead)
        bookmarkParaseResult(rsp);
}

void BookmarkBusinessController::bookmarkParaseResult(const QSharedPointer<BookmarkRspResult> &rsp)
{
    // The cast gives null for a response of another class; either failure leaves the model
    // untouched.
    auto tree = rsp.dynamicCast<BookmarkParaseTreeRsp>();
    if (!rsp->success || !tree) {
        qWarning() << "Bookmark Parase error";
        return;
    }
    QList<BookmarkItem *> items = tree->takeItems();
    m_view->getModel()->appendRow(m_view->getModel()->invisibleRootItem(), items);
    m_view->updateToolBarState();
}

// Owns command from the call on: QUndoStack::push() takes it over and calls its redo(), and
// without a stack it is deleted here.
void BookmarkBusinessController::push(QUndoCommand *command)
{
    QSharedPointer<DocBusinessController> controller = m_view->getDocBC();
    if (controller && controller->undoStack())
        controller->undoStack()->push(command);
    else
        delete command;
}

void BookmarkBusinessController::slotAddBookmark(const QString &title, const PDSDK_Dest &dest, int row,
                                                 const QModelIndex &parent)
{
    push(new BookmarkCreateCommand(title, dest, row, parent, m_view));
}

// The view has already moved the row; the command's constructor looks for it at the destination
// position.
void BookmarkBusinessController::slotMoveBookmark(const QModelIndex &sourceParent, int sourceRow,
                                                  const QModelIndex &destinationParent, int destinationRow)
{
    push(new BookmarkMoveCommand(sourceParent, sourceRow, destinationParent, destinationRow, m_view));
}

// The command's constructor takes the rows out of the model, before the stack runs it.
void BookmarkBusinessController::slotDeleteBookmark(const QList<QModelIndex> &indexes)
{
    push(new BookmarkDeleteCommand(indexes, m_view));
}

void BookmarkBusinessController::slotChangeTitle(const QString &oldTitle, const QString &newTitle,
                                                 const QModelIndex &index)
{
    push(new BookmarkTitleChangeCommand(oldTitle, newTitle, index, m_view));
}

void BookmarkBusinessController::slotChangePageNumber(const PDSDK_Dest &dest, const QModelIndex &index)
{
    push(new BookmarkPageChangeCommand(dest, index, m_view));
}
