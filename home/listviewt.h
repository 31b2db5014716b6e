#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QResizeEvent>
#include <QScrollBar>

// The list view of every file list: it makes and owns its model and delegate, shows a scroll bar only when there
// is something to scroll but lets it be used only while the pointer is over it, lays two 4-pixel gradient labels
// over its top and bottom edges, and ignores Return and Enter (rename goes through the item menu).
template <typename T, typename Model, typename Delegate>
class ListViewT : public QListView
{
public:
    explicit ListViewT(QWidget *parent = nullptr) : QListView(parent)
    {
        // A bar over a list that fits would only show that there is nothing to scroll; rows take the view's width.
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
        horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
        setAttribute(Qt::WA_MouseTracking);
        setAttribute(Qt::WA_Hover);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setResizeMode(QListView::Adjust);
        setAutoScroll(false);
        setSpacing(0);
        setViewMode(QListView::ListMode);
        setFlow(QListView::TopToBottom);
        setLayoutMode(QListView::SinglePass);
        setUniformItemSizes(false);
        m_model = new Model(this);
        m_delegate = new Delegate(this);
        m_delegate->setView(this);
        setItemDelegate(m_delegate);
        setModel(m_model);
        m_topGradient = new QLabel(this);
        m_topGradient->setObjectName(QStringLiteral("topGradient"));
        m_bottomGradient = new QLabel(this);
        m_bottomGradient->setObjectName(QStringLiteral("bottomGradient"));
        installEventFilter(this);
    }

    Model *listModel() const { return m_model; }
    Delegate *listDelegate() const { return m_delegate; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == this && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
        return QAbstractItemView::eventFilter(watched, event);
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        horizontalScrollBar()->setEnabled(true);
        verticalScrollBar()->setEnabled(true);
        QWidget::enterEvent(event);
    }

    void leaveEvent(QEvent *event) override
    {
        verticalScrollBar()->setEnabled(false);
        horizontalScrollBar()->setEnabled(false);
        QWidget::leaveEvent(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QListView::resizeEvent(event);
        m_model->refreshAll();
        m_topGradient->setGeometry(0, 0, width(), 4);
        m_bottomGradient->setGeometry(0, height() - 4, width(), 4);
    }

    Model *m_model = nullptr;
    Delegate *m_delegate = nullptr;
    QLabel *m_topGradient = nullptr;
    QLabel *m_bottomGradient = nullptr;
};
