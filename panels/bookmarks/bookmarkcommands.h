#pragma once

#include "panels/bookmarks/bookmarkhandletask.h"

#include "app/undocommand.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QPointer>
#include <QVariant>

class BookmarkView;

// The undoable bookmark changes. Each redo and undo sends one request to a BookmarkHandleTask and brings the
// panel's model into line when the answer comes back; the delete and move commands change the model before they
// are pushed, so their first answer only confirms the engine's change. Commands keep tree items (which outlive
// them in the model or in the command that took them out), never model indexes.

class BookmarkCreateCommand : public UndoCommand
{
    Q_OBJECT
public:
    BookmarkCreateCommand(const QString &title, const PDSDK_Dest &dest, int row, const QModelIndex &parent,
                          BookmarkView *view, QUndoCommand *parentCommand = nullptr);
    ~BookmarkCreateCommand() override;

    void onRedo() override;
    void onUndo() override;
    void handleFinished(const QSharedPointer<BookmarkRspResult> &rsp);

private:
    void addBookmarkSuccess(const QSharedPointer<BookmarkRspResult> &rsp);
    void deleteBookmarkSuccess(const QSharedPointer<BookmarkRspResult> &rsp);

    QPointer<BookmarkView> m_view; // commands outliving the panel do nothing
    BookmarkItem *m_parentItem;
    int m_row;
    QString m_title;
    PDSDK_Dest m_dest;
    BookmarkItem *m_item;
    bool m_owned = true; // the item is out of the model
    bool m_firstAdd = true;
};

class BookmarkDeleteCommand : public UndoCommand
{
    Q_OBJECT
public:
    BookmarkDeleteCommand(QList<QModelIndex> indexes, BookmarkView *view, QUndoCommand *parentCommand = nullptr);
    ~BookmarkDeleteCommand() override;

    void onRedo() override;
    void onUndo() override;
    void handleFinished(const QSharedPointer<BookmarkRspResult> &rsp);

private:
    void TakeBookmarkSuccess(const QSharedPointer<BookmarkRspResult> &rsp);
    void InsertBookmarkSuccess(const QSharedPointer<BookmarkRspResult> &rsp);

    struct Taken
    {
        BookmarkItem *item;
        BookmarkItem *parent;
        int row;
    };
    QPointer<BookmarkView> m_view; // commands outliving the panel do nothing
    QList<Taken> m_items;
    bool m_owned = true;
    bool m_firstRun = true;
};

class BookmarkMoveCommand : public UndoCommand
{
    Q_OBJECT
public:
    BookmarkMoveCommand(const QModelIndex &sourceParent, int sourceRow, const QModelIndex &destinationParent,
                        int destinationRow, BookmarkView *view, QUndoCommand *parentCommand = nullptr);

    void onRedo() override;
    void onUndo() override;
    void handleFinished(const QSharedPointer<BookmarkRspResult> &rsp);

private:
    void undoChangeMoveSuccess(const QSharedPointer<BookmarkRspResult> &rsp);
    void changeMoveSuccess(const QSharedPointer<BookmarkRspResult> &rsp);
    // Moves the item's row to row under parent.
    void moveModelRow(BookmarkItem *parent, int row);

    QPointer<BookmarkView> m_view; // commands outliving the panel do nothing
    int m_sourceRow;
    int m_destinationRow;
    BookmarkItem *m_item;
    BookmarkItem *m_destinationParent;
    BookmarkItem *m_destinationAfter;
    BookmarkItem *m_sourceParent;
    BookmarkItem *m_sourceAfter;
    bool m_firstRun = true;
};

class BookmarkTitleChangeCommand : public UndoCommand
{
    Q_OBJECT
public:
    BookmarkTitleChangeCommand(const QString &oldTitle, const QString &newTitle, const QModelIndex &index,
                               BookmarkView *view, QUndoCommand *parentCommand = nullptr);

    void onRedo() override;
    void onUndo() override;
    void handleFinished(const QSharedPointer<BookmarkRspResult> &rsp);

private:
    void send(const QString &title);
    void changeTitleSuccess(const QSharedPointer<BookmarkRspResult> &rsp);

    QPointer<BookmarkView> m_view; // commands outliving the panel do nothing
    BookmarkItem *m_item;
    QString m_newTitle;
    QString m_oldTitle;
};

class BookmarkPageChangeCommand : public UndoCommand
{
    Q_OBJECT
public:
    BookmarkPageChangeCommand(const PDSDK_Dest &dest, const QModelIndex &index, BookmarkView *view,
                              QUndoCommand *parentCommand = nullptr);

    void onRedo() override;
    void onUndo() override;
    void handleFinished(const QSharedPointer<BookmarkRspResult> &rsp);

private:
    void send(const PDSDK_Dest &dest);
    void changePageNumberSuccess(const QSharedPointer<BookmarkRspResult> &rsp);

    QPointer<BookmarkView> m_view; // commands outliving the panel do nothing
    BookmarkItem *m_item;
    PDSDK_Dest m_newDest;
    PDSDK_Dest m_oldDest;
};

// Sets one style of a set of bookmarks (the model role and the request of a subclass); undo gives each bookmark
// its own earlier value back.
class BookmarkStyleCommand : public UndoCommand
{
    Q_OBJECT
public:
    void onRedo() override;
    void onUndo() override;
    void handleFinished(const QSharedPointer<BookmarkRspResult> &rsp);

protected:
    BookmarkStyleCommand(const QVariant &value, int role, int requestType, const QList<QModelIndex> &indexes,
                         BookmarkView *view, QUndoCommand *parentCommand);

    // The request that gives each bookmark handle its value.
    virtual QSharedPointer<BookmarkReqParam> request(const QList<QPair<BookmarkHandle, QVariant>> &values) const = 0;

private:
    void send();
    void styleChanged();

    QPointer<BookmarkView> m_view; // commands outliving the panel do nothing
    QVariant m_value;
    int m_role;
    int m_requestType;
    QList<QPair<BookmarkItem *, QVariant>> m_items;
    bool m_redo = true;
};

class BookmarkChangeFontCommand : public BookmarkStyleCommand
{
    Q_OBJECT
public:
    BookmarkChangeFontCommand(const QFont &font, const QList<QModelIndex> &indexes, BookmarkView *view,
                              QUndoCommand *parentCommand = nullptr);

protected:
    QSharedPointer<BookmarkReqParam> request(const QList<QPair<BookmarkHandle, QVariant>> &values) const override;
};

class BookmarkColorCommand : public BookmarkStyleCommand
{
    Q_OBJECT
public:
    BookmarkColorCommand(const QColor &color, const QList<QModelIndex> &indexes, BookmarkView *view,
                         QUndoCommand *parentCommand = nullptr);

protected:
    QSharedPointer<BookmarkReqParam> request(const QList<QPair<BookmarkHandle, QVariant>> &values) const override;
};
