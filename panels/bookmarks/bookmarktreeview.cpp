/*
 * Shows the bookmarks in a tree whose rows are painted and edited by its own delegate. The view
 * accepts drags only from itself and leaves the move to the model. To paint a row, the delegate
 * cuts a margin off its right side, fills the background and then places icon, title and page
 * label in what is left; the title gets the width that the label does not need. Edits are
 * permission-checked when the editor is created and cleaned up when the text goes back to the
 * model.
 */
#include "panels/bookmarks/bookmarktreeview.h"

#include "panels/bookmarks/bookmarkmodel.h"

#include "document/docbusinesscontroller.h"
#include "services/analytics/gadealer.h"
#include "app/singleton.h"

#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// The height of a row while titles are not wrapped. It leaves 4 pixels above and below the
// 20-pixel icon placed by doIconRect.
constexpr int kRowHeight = 28;

QStyle *styleOf(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

} // namespace

BookmarkTreeView::BookmarkTreeView(QSharedPointer<DocBusinessController> controller, QWidget *parent)
    : QTreeView(parent)
{
    setObjectName(QStringLiteral("BookmarkTreeView"));
    setDragDropMode(QAbstractItemView::InternalMove);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setTextElideMode(Qt::ElideRight);
    // No click or key opens an editor by itself; an explicit edit() call is needed, such as the
    // one in BookmarkView::editModelIndex.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIndentation(12);
    header()->hide();
    // setItemDelegate takes no ownership; the delegate is deleted because the view is its parent.
    setItemDelegate(new BookmarkItemDelegate(std::move(controller), this));
}

BookmarkTreeView::~BookmarkTreeView() = default;

BookmarkItemDelegate *BookmarkTreeView::getDelegate() const
{
    return qobject_cast<BookmarkItemDelegate *>(itemDelegate());
}

void BookmarkTreeView::mousePressEvent(QMouseEvent *event)
{
    // A press on empty space clears the current row, after which the panel adds new bookmarks at
    // the end of the top level.
    if (!indexAt(event->position().toPoint()).isValid() && selectionModel())
        selectionModel()->clearCurrentIndex();
    QTreeView::mousePressEvent(event);
}

void BookmarkTreeView::resizeEvent(QResizeEvent *event)
{
    // With wrapping on, sizeHint derives the row heights from the view's width, so a resize has to
    // measure the rows again.
    doItemsLayout();
    QTreeView::resizeEvent(event);
}

void BookmarkTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    // Drops come only from this tree.
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QTreeView::dragMoveEvent(event);
}

void BookmarkTreeView::dropEvent(QDropEvent *event)
{
    // The drop arrives as an event of its own, so the test from dragMoveEvent is repeated.
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QTreeView::dropEvent(event);
}

BookmarkItemDelegate::BookmarkItemDelegate(QSharedPointer<DocBusinessController> controller, QTreeView *view)
    : QStyledItemDelegate(view), m_controller(controller), m_view(view)
{
    // Rendering at the screen's pixel ratio keeps the 20-pixel icon sharp on high-density
    // displays.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    m_pixmap = QIcon(QStringLiteral(":/img/bookmark/bookmark.svg")).pixmap(QSize(20, 20), ratio);
}

BookmarkItemDelegate::~BookmarkItemDelegate() = default;

QRect BookmarkItemDelegate::doIconRect(const QStyleOptionViewItem &option) const
{
    const QRect r = option.rect;
    // A QRect built from two points includes both corners, so left to left + 19 is 20 pixels wide.
    return QRect(QPoint(r.left(), r.top() + 4), QPoint(r.left() + 19, r.top() + 23));
}

QRect BookmarkItemDelegate::doPageRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect r = option.rect;
    // Measured in the option's font, which is the one drawPage draws with. With the row's right
    // edge at 200 and a label 10 wide, the rectangle runs from 184 to 195.
    const int w = option.fontMetrics.boundingRect(index.data(BookmarkModel::PageLabelRole).toString()).width();
    return QRect(QPoint(r.right() - w - 6, r.top()), QPoint(r.right() - 5, r.bottom()));
}

QRect BookmarkItemDelegate::doTitleRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect r = option.rect;
    // Begins 2 pixels after the icon and stops 2 before the page label: with the label at 184, the
    // title ends at 182.
    return QRect(QPoint(r.left() + 22, r.top()), QPoint(doPageRect(option, index).left() - 2, r.bottom()));
}

void BookmarkItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem copy(option);
    QColor background = Qt::white;
    if (option.state & QStyle::State_Selected)
        background = QColor(236, 238, 240);
    else if (option.state & QStyle::State_MouseOver)
        background = QColor(244, 245, 246);
    // The right margin is 8 pixels beside a visible scroll bar and 20 without one. The three draw
    // calls get the narrowed copy, so the label keeps clear of the margin as well.
    const bool scrollBar = m_view && m_view->verticalScrollBar()->isVisible();
    copy.rect.setRight(copy.rect.right() - (scrollBar ? 8 : 20));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(background);
    painter->drawRoundedRect(QRect(copy.rect.x(), copy.rect.y(), copy.rect.width(), copy.rect.height()), 4, 4);
    painter->restore();
    drawIcon(painter, copy, index);
    drawTitle(painter, copy, index);
    drawPage(painter, copy, index);
}

void BookmarkItemDelegate::drawIcon(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    styleOf(option)->drawItemPixmap(painter, doIconRect(option), Qt::AlignCenter, m_pixmap);
}

void BookmarkItemDelegate::drawTitle(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    painter->save();
    const QRect rect = doTitleRect(option, index);
    const QString title = index.data(Qt::DisplayRole).toString();
    const QVariant fontValue = index.data(Qt::FontRole);
    // The title is measured in the font it is drawn in, so that a larger text size never runs into the page label.
    QFont font = option.font;
    if (fontValue.isValid() && !fontValue.isNull()) {
        font = fontValue.value<QFont>();
        // Kerning is switched off before both measuring and drawing, so the two agree on the
        // width.
        font.setKerning(false);
    }
    painter->setFont(font);
    QPalette palette = option.palette;
    const QColor color = index.data(Qt::ForegroundRole).value<QColor>();
    const QBrush brush(color.isValid() ? color : QColor(Qt::black));
    // The style reads the palette's current colour group, so all three are set; otherwise the
    // title could change colour when the window loses focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Text, brush);
    const QString elided = QFontMetrics(font).elidedText(title, Qt::ElideRight, rect.width() - 5);
    styleOf(option)->drawItemText(painter, rect, Qt::AlignLeft | Qt::AlignVCenter, palette, true, elided,
                                  QPalette::Text);
    painter->restore();
}

void BookmarkItemDelegate::drawPage(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    painter->save();
    QPalette palette = option.palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, Qt::black);
    painter->setFont(option.font);
    styleOf(option)->drawItemText(painter, doPageRect(option, index), Qt::AlignLeft | Qt::AlignVCenter, palette, true,
                                  index.data(BookmarkModel::PageLabelRole).toString(), QPalette::Text);
    painter->restore();
}

QSize BookmarkItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Without wrapping the row height is fixed, whatever the text size.
    if (!m_warp)
        return QSize(-1, kRowHeight);
    // 96 pixels of the view's width are held back from the text, so a view 296 wide wraps titles
    // at 200. The qMax below keeps the width positive in a very narrow view.
    const int width = (m_view ? m_view->width() : option.rect.width()) - 96;
    // Measured in the font the title is drawn in.
    const QVariant fontValue = index.data(Qt::FontRole);
    const QFontMetrics metrics(fontValue.isValid() ? fontValue.value<QFont>() : option.font);
    // The height passed in is no limit: word wrapping can return a taller box, and that becomes
    // the row height.
    const QRect box = metrics.boundingRect(QRect(0, 0, qMax(1, width), kRowHeight), Qt::TextWordWrap,
                                           index.data(Qt::DisplayRole).toString());
    return QSize(option.rect.width(), box.height());
}

QWidget *BookmarkItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    // Returning no editor makes the view's edit() call open nothing, so the check covers each way
    // of starting an edit.
    if (controller && !controller->checkPermissionWidthUI(PermissionKind::Edit, QString()))
        return nullptr;
    auto *editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("bookmarkLineEdit"));
    return editor;
}

void BookmarkItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(index.data(Qt::EditRole).toString());
        line->setFont(index.data(Qt::FontRole).value<QFont>());
    }
}

void BookmarkItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return;
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("NavigationPane"), QStringLiteral("Bookmark"), QStringLiteral("RenameBookmark"),
                       false);
    // An empty title is refused. The old one goes back into the line edit because
    // BookmarkView::slotCloseEditor reads the text from there and then finds no change.
    if (line->text().isEmpty()) {
        line->setText(index.data(Qt::DisplayRole).toString());
        return;
    }
    // A title is one line, as the editor shows it: a pasted line break or tab becomes one space.
    QString title = line->text();
    // The pair is replaced first, so "A" and "B" split by it end up one space apart; the loop
    // alone would leave two.
    title.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar &c : title) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    model->setData(index, title, Qt::DisplayRole);
}

void BookmarkItemDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const
{
    // The editor begins where the title does, so the icon stays visible.
    QRect rect = doTitleRect(option, index);
    rect.setRight(rect.right() - 10);
    editor->setGeometry(rect);
}
