#pragma once

#include "document/bus/notifymessage.h"

#include <QFrame>
#include <QPersistentModelIndex>
#include <QSharedPointer>

class CommentBusinessController;
class CommentFilter;
class CommentItem;
class CommentListDelegate;
class CommentModel;
class CommentSortFilterProxyModel;
class CommentTreeView;
class DocBusinessController;
class IDocument;
class MessageCenter;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
namespace vyx {
struct AnnotData;
}

// The comments page of a document tab's navigation pane: the document's annotations grouped by page, day,
// author or type, searched, filtered, edited and deleted (through the annotation mode's undo commands). Loads on
// its first show, reloads when pages are inserted, removed or moved, and follows single annotation changes from
// the document's signal hub. GUI thread only.
class CommentList : public QFrame, public NotifyMessage
{
    Q_OBJECT
public:
    CommentList(const QSharedPointer<DocBusinessController> &controller, QWidget *parent);
    ~CommentList() override;

    // Null while no document is open.
    IDocument *doc() const;
    // Null once the tab's controller is gone: the tab owns it.
    QSharedPointer<DocBusinessController> getDocBC() const { return m_docController.toStrongRef(); }
    // Takes the items (a non-empty list) into the model.
    void setItems(const QList<CommentItem *> &items);
    void updateState();
    int getDisplayFlag() const;
    CommentTreeView *getTreeView() const { return m_treeView; }
    CommentSortFilterProxyModel *getFilterProxyModel() const { return m_proxy; }
    CommentModel *model() const { return m_model; }
    CommentFilter *commentFilter() const { return m_filter; }
    CommentBusinessController *commentController() const { return m_commentController.data(); }
    QStackedWidget *stackedWidget() const { return m_stack; }
    QLineEdit *searchEdit() const { return m_searchEdit; }
    QMenu *sortMenu() const { return m_sortMenu; }
    QMenu *optionMenu() const { return m_optionMenu; }
    QString getFilterString() const;

    void onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg) override;

public Q_SLOTS:
    void slotAddComment(const QSharedPointer<vyx::AnnotData> &annot);
    void slotDeleteComment(const QSharedPointer<vyx::AnnotData> &annot);
    void slotItemClicked(const QModelIndex &index);
    void slotItemDoubleClicked(const QModelIndex &index);
    void slotChangeComment(const QModelIndex &index);
    void slotOptionClicked(const QModelIndex &index, const QPoint &point);
    void slotTreeMenu(const QPoint &point);
    void slotFilterRegularExpressionChanged();
    void slotCommentFilterShow();
    void slotFilterRegExpChanged();
    void slotEdit();
    void slotDelete();

Q_SIGNALS:
    void toHideNaviView();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The list, or the empty page saying whether the document has no comments or the search left none.
    void showMatches();
    void buildWidgets();
    void buildMenus();
    void sendGa(const QString &label) const;
    void setGrouping(int flag, const QString &label);
    void reload();

    QWeakPointer<DocBusinessController> m_docController;
    // The bus this panel subscribed to; it leaves it when destroyed.
    QWeakPointer<MessageCenter> m_messageCenter;
    QSharedPointer<CommentBusinessController> m_commentController;
    bool m_loaded = false;
    QMenu *m_optionMenu = nullptr;
    QMenu *m_sortMenu = nullptr;
    QActionGroup *m_sortGroup = nullptr;
    QPersistentModelIndex m_currentIndex;
    CommentModel *m_model = nullptr;
    CommentFilter *m_filter = nullptr;
    CommentSortFilterProxyModel *m_proxy = nullptr;
    CommentListDelegate *m_delegate = nullptr;
    CommentTreeView *m_treeView = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_emptyText = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    QPushButton *m_closeBtn = nullptr;
    QPushButton *m_explainAllBtn = nullptr;
    QPushButton *m_collapseAllBtn = nullptr;
    QPushButton *m_sortBtn = nullptr;
    QPushButton *m_filterBtn = nullptr;
};
