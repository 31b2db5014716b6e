#pragma once

#include <QTreeView>
#include <QWidget>

class QTextEdit;

// The comment list's tree: mouse tracking, editing on double-click only, scrolling per pixel.
class CommentTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit CommentTreeView(QWidget *parent);
};

// The in-place editor of a comment's text: a text box over a "confirm" button. editingFinished comes from the
// button and from the text box losing focus.
class CommentEditor : public QWidget
{
    Q_OBJECT
public:
    explicit CommentEditor(QWidget *parent);

    void setText(const QString &text);
    QString text() const;
    QTextEdit *textEdit() const { return m_edit; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void editingFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTextEdit *m_edit = nullptr;
};
