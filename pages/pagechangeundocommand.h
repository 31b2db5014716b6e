#pragma once

#include "app/undocommand.h"
#include "document/pagechangetask.h"

#include <QList>
#include <QPointer>
#include <utility>

class DocBusinessController;
class DocumentView;

// Tells who shows a document's pages that a page change was queued for it as a task; the controller's
// toPageChangeFinish answers each. The organiser shows a long one as busy. GUI thread.
class PageChangeNotifier : public QObject
{
    Q_OBJECT
public:
    static PageChangeNotifier *instance();
    // Queues the change on controller's task thread, announcing it first.
    static void queue(DocBusinessController *controller, PageChangeParam &param);

Q_SIGNALS:
    void changeQueued(const QObject *controller);
};

// A page command whose change runs as a page-change task. A redo that the engine refuses, leaving the document as
// it was, takes the command off the stack: there is nothing to undo, and the document is not marked changed.
class PageTaskCommand : public UndoCommand
{
    Q_OBJECT
protected:
    PageTaskCommand(DocumentView *view, QUndoCommand *parent);
    void queue(PageChangeParam &param, bool redo);

    QPointer<DocumentView> m_view;

private:
    void onAnswer(const PageChangeRsqParam &rsp);

    quint64 m_asked = 0;
    bool m_askedRedo = false;
};

// Moves pages: the redo queues the move as a page-change task, the undo queues the move back. The organiser
// follows when the task's result arrives.
class PageChangeUndoCommand : public PageTaskCommand
{
    Q_OBJECT
public:
    explicit PageChangeUndoCommand(DocumentView *view, QUndoCommand *parent = nullptr);

    // Keeps the target index, the pages (ascending) and the drop page; the type is the command's own.
    void setParam(PageChangeParam param);

    void onRedo() override;
    void onUndo() override;

private:
    void send(int type);

    int m_targetIndex = 0;
    QList<int> m_pages;
    int m_dropPageIndex = 0;
};

// Turns pages a quarter turn through a page-change task; the undo turns them back.
class PageRotateUndoCommand : public PageTaskCommand
{
    Q_OBJECT
public:
    explicit PageRotateUndoCommand(DocumentView *view, QUndoCommand *parent = nullptr);

    void setParam(QList<int> pages, bool clockwise);
    void execute(bool clockwise);

    void onRedo() override;
    void onUndo() override;

private:
    QList<int> m_pages;
    bool m_clockwise = true;
};

// Deletes pages at once, on the GUI thread under the engine lock, keeping an engine copy of each so that the
// undo can put them back. Reports through DocBusinessController::toPageChangeFinish, synchronously, after the
// lock is left. A page whose copy cannot be made is not deleted. A redo that deletes no page leaves the stack.
class PageDeleteUndoCommand : public UndoCommand
{
    Q_OBJECT
public:
    explicit PageDeleteUndoCommand(DocumentView *view, QUndoCommand *parent = nullptr);
    // Frees the copies under the engine lock.
    ~PageDeleteUndoCommand() override;

    // The pages, ascending.
    void setParam(QList<int> pages);
    // Frees the kept copies and copies the command's pages afresh. Call with the engine lock held.
    void clonePage();

    void onRedo() override;
    void onUndo() override;

    // Pages removed by the last redo, highest first.
    QList<int> deletedPages() const { return m_deleted; }

private:
    void freeCopies();

    QPointer<DocumentView> m_view;
    QList<int> m_pages;
    QList<std::pair<int, void *>> m_pageCopies;
    QList<int> m_deleted;
};
