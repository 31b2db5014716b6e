#pragma once

#include <QHash>
#include <QIcon>
#include <QPoint>
#include <QStyledItemDelegate>

class CommentList;
class QPushButton;
class QTextDocument;

// Draws the comment list's rows (grey group bars with title, visible count and arrow; white comment cards with
// type icon, author, option button, text, colour dot and date, the search text marked), sizes comment rows to
// their text, edits a comment's text in place and reports presses on a row's option button. Row heights are
// cached per text and width: the tree scrolls per pixel and asks for every row's height.
class CommentListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    CommentListDelegate(CommentList *list, QObject *parent);
    ~CommentListDelegate() override;

    bool eventFilter(QObject *object, QEvent *event) override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // Frame of a row drawn in rect for a tree width: 20 from the left, 8 free below.
    static QRect rowFrame(const QRect &rect, int treeWidth);
    static QRect doOptionRect(const QRect &frame);
    // Height of a comment's text wrapped to width as a text document with its default margin measures it, in the
    // font the card draws it with; cached per text and width.
    int textHeight(const QString &text, int width) const;
    // Measures the texts at the tree's present width ahead of need: a load hands each slice's rows over, so that
    // opening every group later finds their heights made.
    void prepareHeights(const QStringList &texts) const;

public Q_SLOTS:
    void commitAndCloseEditor();

Q_SIGNALS:
    void signalOptionClicked(const QModelIndex &index, const QPoint &point);

private:
    void drawGroup(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                   const QRect &frame) const;
    void drawComment(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                     const QRect &frame) const;
    void highlightText(QTextDocument *document) const;
    // Ends a row's edit mode (the taller card) and has the tree lay the row out again.
    void leaveEditMode(const QModelIndex &index) const;
    static void setTextColor(QTextDocument *document);

    CommentList *m_list;
    QPoint m_mousePos;
    QPushButton *m_optionButton;
    int m_mouseState = 0; // 0 none, 1 moving over the viewport, 2 left button down
    mutable QHash<QPair<QString, int>, int> m_heights;
    QIcon m_optionIcon;
    QIcon m_expandedIcon;
    QIcon m_collapsedIcon;
};
