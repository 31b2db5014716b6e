#pragma once

#include <QStyledItemDelegate>
#include <QTreeView>

class QTextDocument;

// The find panel's result list: flat rows of wrapped hit texts, scrolled per pixel, no editors.
class SearchTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit SearchTreeView(QWidget *parent = nullptr);
    ~SearchTreeView() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

// Draws a hit's context text wrapped to the list's width with every occurrence of the keyword marked.
class SearchTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    SearchTreeDelegate(SearchTreeView *view, QObject *parent);
    ~SearchTreeDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *, const QModelIndex &) const override {}
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Marks the keyword in the document: case as flags bit 0 says, whole words as bit 1 says except for a keyword
    // with Chinese characters.
    void highlightText(QTextDocument *document, const QString &keyword, int flags) const;
    bool isStrContainChinese(const QString &text) const;

private:
    int textWidth(const QStyleOptionViewItem &option) const;

    SearchTreeView *m_view;
};
