#pragma once

#include "document/bus/notifymessage.h"

#include <pdfengine/pdsdktypes.h>

#include <QAbstractItemDelegate>
#include <QMultiMap>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

class BookmarkBusinessController;
class BookmarkItem;
class BookmarkItemDelegate;
class BookmarkModel;
class BookmarkTreeView;
class DocBusinessController;
class IDocument;
class MessageCenter;
class QAction;
class QMenu;
class QPushButton;
class QStackedWidget;

// The bookmark page of a document tab's navigation pane: a header of tool buttons over either "No bookmark" or
// the outline tree. Reads the outline on its first show; edits go through undo commands (its controller turns
// its signals into them). Follows page insertions, removals and moves on the document's message bus so that
// each bookmark keeps pointing at its page. GUI thread only.
class BookmarkView : public QWidget, public NotifyMessage
{
    Q_OBJECT
public:
    BookmarkView(const QSharedPointer<DocBusinessController> &controller, QWidget *parent);
    ~BookmarkView() override;

    // Null while no document is open.
    IDocument *doc() const;
    // Null once the tab's controller is gone: the tab owns it.
    QSharedPointer<DocBusinessController> getDocBC() const { return m_docController.toStrongRef(); }
    BookmarkItem *getRootItem() const;
    BookmarkTreeView *getItemView() const { return m_treeView; }
    BookmarkModel *getModel() const { return m_model; }
    BookmarkBusinessController *bookmarkController() const { return m_bookmarkController.data(); }
    QStackedWidget *stackedWidget() const { return m_stackedWidget; }
    QMenu *menu() const { return m_menu; }
    void updateToolBarState();
    void editModelIndex(const QModelIndex &index);

    void onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg) override;
    void insertPageUpdate(QList<int> &pages);
    void removePageUpdate(QList<int> &pages);
    void movePageUpdate(QMultiMap<int, int> &moves);

public Q_SLOTS:
    void slotAddBtnClicked();
    void slotDelete();
    void slotRename();
    void slotCloseEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint);
    void slotAddChild();
    void slotExpandAllBookmarks();
    void slotCollapseAllBookmarks();
    void slotWrapLongBookmarks();
    void slotWrapNoLongBookmarks();
    void slotPrintPage();
    void slotSetdestination();
    void slotProperties();
    void slotShrinkTextSize();
    void slotEnlargeTextSize();
    void slotCustomContextMenu(const QPoint &pos);
    void slotItemClicked(const QModelIndex &index);
    void updateState();

Q_SIGNALS:
    void toHideNaviView();
    void signalAddBtnClicked(const QString &title, const PDSDK_Dest &dest, int row, const QModelIndex &parent);
    void signalDeleteBtnClicked(const QList<QModelIndex> &indexes);
    void signalChangeTitle(const QString &oldTitle, const QString &newTitle, const QModelIndex &index);
    void signalChangePageNumber(const PDSDK_Dest &dest, const QModelIndex &index);
    void signalMoveBookmark(const QModelIndex &sourceParent, int sourceRow, const QModelIndex &destinationParent,
                            int destinationRow);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildWidgets();
    void buildMenu();
    void sendGa(const QString &label) const;
    bool allowEdit() const;
    // Writes a renumbered destination to the item and its engine bookmark (under the engine lock).
    void storeDest(BookmarkItem *item, const PDSDK_Dest &dest);
    void foreachChildInsertBookmarks(BookmarkItem *item, QList<int> &pages);
    void foreachChildRemoveBookmarks(BookmarkItem *item, QList<int> &pages);
    void foreachChildMoveBookmarks(BookmarkItem *item, QMultiMap<int, int> &moves);

    bool m_parsed = false;
    QWeakPointer<DocBusinessController> m_docController;
    // The bus this panel subscribed to; it leaves it when destroyed.
    QWeakPointer<MessageCenter> m_messageCenter;
    QSharedPointer<BookmarkBusinessController> m_bookmarkController;
    QMenu *m_menu = nullptr;
    QAction *m_expandAllAction = nullptr;
    QAction *m_collapseAllAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_propertiesAction = nullptr;
    QAction *m_setDestinationAction = nullptr;
    QPersistentModelIndex m_editIndex;
    QString m_editOldTitle;
    QPushButton *m_closeBtn = nullptr;
    QPushButton *m_moreBtn = nullptr;
    QPushButton *m_addBtn = nullptr;
    QPushButton *m_renameBtn = nullptr;
    QPushButton *m_deleteBtn = nullptr;
    QPushButton *m_shrinkTextSizeBtn = nullptr;
    QPushButton *m_enlargeTextSizeBtn = nullptr;
    QStackedWidget *m_stackedWidget = nullptr;
    BookmarkTreeView *m_treeView = nullptr;
    BookmarkModel *m_model = nullptr;
    BookmarkItemDelegate *m_delegate = nullptr;
};
