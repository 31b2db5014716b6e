/*
 * Sets up the comment tree and the plain-text editor for a comment. The editor watches its text
 * box through an event filter and reports the end of editing by signal; the receiver then reads
 * the result with text().
 */
#include "panels/comments/commenteditor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

CommentTreeView::CommentTreeView(QWidget *parent) : QTreeView(parent)
{
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::DoubleClicked);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

CommentEditor::CommentEditor(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_edit = new QTextEdit(this);
    m_edit->setObjectName(QStringLiteral("CommentEditor"));
    m_edit->setAcceptRichText(false);
    m_edit->installEventFilter(this);
    // Focus given to the editor goes to the text box, where the filter sees it leave.
    setFocusProxy(m_edit);
    layout->addWidget(m_edit);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    auto *confirm = new QPushButton(tr("confirm"), this);
    confirm->setObjectName(QStringLiteral("CommentEditorPushButton"));
    confirm->setFixedSize(60, 24);
    row->addWidget(confirm, 2);
    layout->addLayout(row);
    connect(confirm, &QPushButton::clicked, this, &CommentEditor::editingFinished);
}

void CommentEditor::setText(const QString &text)
{
    m_edit->setPlainText(text);
    m_edit->moveCursor(QTextCursor::End);
}

QString CommentEditor::text() const
{
    return m_edit->toPlainText();
}

QSize CommentEditor::sizeHint() const
{
    // The 32 covers the button row: 24 for the button and 4 for the spacing, with 4 to spare.
    return QSize(m_edit->width(), m_edit->height() + 32);
}

bool CommentEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::FocusOut)
        Q_EMIT editingFinished();
    // The event is passed on, so the text box still handles its own loss of focus.
    return QWidget::eventFilter(watched, event);
}
