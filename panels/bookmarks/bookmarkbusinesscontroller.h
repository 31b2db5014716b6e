#pragma once

#include "panels/bookmarks/bookmarkhandletask.h"

#include <QModelIndex>
#include <QObject>

class BookmarkView;
class IDocument;
class QUndoCommand;

// Between the bookmark panel and the document: turns the panel's edit signals into undo commands on the
// document's undo stack, and reads the outline into the panel's model once. GUI thread only.
class BookmarkBusinessController : public QObject
{
    Q_OBJECT
public:
    BookmarkBusinessController(BookmarkView *view, QObject *parent);
    ~BookmarkBusinessController() override;

    // Queues the read of doc's whole outline; the answer fills the panel's model.
    void parseBookmark(IDocument *doc);

public Q_SLOTS:
    void handleFinished(const QSharedPointer<BookmarkRspResult> &rsp);
    void slotAddBookmark(const QString &title, const PDSDK_Dest &dest, int row, const QModelIndex &parent);
    void slotMoveBookmark(const QModelIndex &sourceParent, int sourceRow, const QModelIndex &destinationParent,
                          int destinationRow);
    void slotDeleteBookmark(const QList<QModelIndex> &indexes);
    void slotChangeTitle(const QString &oldTitle, const QString &newTitle, const QModelIndex &index);
    void slotChangePageNumber(const PDSDK_Dest &dest, const QModelIndex &index);

private:
    void bookmarkParaseResult(const QSharedPointer<BookmarkRspResult> &rsp);
    void push(QUndoCommand *command);

    BookmarkView *m_view;
};
