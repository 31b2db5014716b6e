#pragma once

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHoverEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

// The list view of every file list: it makes and owns its model and delegate, shows a scroll bar only when there
// is something to scroll but lets it be used only while the pointer is over it, lays two 4-pixel gradient labels
// over its top and bottom edges, and ignores Return and Enter (rename goes through the item menu). The row under
// the pointer is looked up again whenever the rows change or a modal box over the window closes: the view only
// follows pointer moves, and a still pointer would leave the hover look on the row that used to be there.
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

    void setModel(QAbstractItemModel *model) override
    {
        for (const QMetaObject::Connection &connection : std::as_const(m_rowWatch))
            QObject::disconnect(connection);
        m_rowWatch.clear();
        QListView::setModel(model);
        if (!model)
            return;
        const auto recheck = [this] { recheckPointerLater(); };
        m_rowWatch << QObject::connect(model, &QAbstractItemModel::modelReset, this, recheck)
                   << QObject::connect(model, &QAbstractItemModel::layoutChanged, this, recheck)
                   << QObject::connect(model, &QAbstractItemModel::rowsInserted, this, recheck)
                   << QObject::connect(model, &QAbstractItemModel::rowsRemoved, this, recheck);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_watchedWindow && event->type() == QEvent::WindowUnblocked)
            recheckPointerLater();
        if (watched == this && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
        return QAbstractItemView::eventFilter(watched, event);
    }

protected:
    // A removed row takes the selection with it: the view would otherwise select the next row, a file nobody
    // picked.
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override
    {
        const QModelIndex current = currentIndex();
        if (current.isValid() && current.parent() == parent && current.row() >= start && current.row() <= end &&
            selectionModel())
            selectionModel()->clear();
        QListView::rowsAboutToBeRemoved(parent, start, end);
    }

    // Auto-scroll is off so that a drag near an edge does not scroll, which also stops the view from following
    // its current row: a key that moves the current row brings it into view here.
    void keyPressEvent(QKeyEvent *event) override
    {
        const QPersistentModelIndex before = currentIndex();
        QListView::keyPressEvent(event);
        const QModelIndex current = currentIndex();
        if (current.isValid() && current != before)
            scrollTo(current);
    }

    void showEvent(QShowEvent *event) override
    {
        QListView::showEvent(event);
        if (window() != m_watchedWindow) {
            if (m_watchedWindow)
                m_watchedWindow->removeEventFilter(this);
            m_watchedWindow = window();
            if (m_watchedWindow != this)
                m_watchedWindow->installEventFilter(this);
        }
    }

    // After the view has laid out the changed rows.
    void recheckPointerLater()
    {
        if (m_recheckPending)
            return;
        m_recheckPending = true;
        QTimer::singleShot(0, this, [this] { recheckPointer(); });
    }

    void recheckPointer()
    {
        m_recheckPending = false;
        if (!isVisible())
            return;
        QWidget *area = viewport();
        const QPoint global = QCursor::pos();
        const QPoint local = area->mapFromGlobal(global);
        QWidget *under = QApplication::widgetAt(global);
        const bool over = under && (under == area || area->isAncestorOf(under));
        QHoverEvent hover(over ? QEvent::HoverMove : QEvent::HoverLeave, local, global, local);
        QCoreApplication::sendEvent(area, &hover);
        area->update();
    }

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
    QList<QMetaObject::Connection> m_rowWatch;
    QPointer<QWidget> m_watchedWindow;
    bool m_recheckPending = false;
};
