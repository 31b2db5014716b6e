#pragma once

#include <QPixmap>
#include <QSharedPointer>
#include <QStyledItemDelegate>
#include <QTreeView>

class BookmarkItemDelegate;
class DocBusinessController;

// The bookmark tree: single selection, title edits started only by the panel, bookmarks moved by drag and drop
// inside the tree.
class BookmarkTreeView : public QTreeView
{
    Q_OBJECT
public:
    BookmarkTreeView(QSharedPointer<DocBusinessController> controller, QWidget *parent);
    ~BookmarkTreeView() override;

    BookmarkItemDelegate *getDelegate() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// Paints a bookmark row (rounded background, icon, title in the bookmark's font and colour elided before the
// page label) and edits titles in place after the edit permission check.
class BookmarkItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    BookmarkItemDelegate(QSharedPointer<DocBusinessController> controller, QTreeView *view);
    ~BookmarkItemDelegate() override;

    void setWarp(bool warp) { m_warp = warp; }
    bool warp() const { return m_warp; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    QRect doIconRect(const QStyleOptionViewItem &option) const;
    QRect doTitleRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    QRect doPageRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;

protected:
    virtual void drawIcon(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    virtual void drawTitle(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    virtual void drawPage(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

private:
    QWeakPointer<DocBusinessController> m_controller;
    QTreeView *m_view;
    bool m_warp = false;
    QPixmap m_pixmap;
};
