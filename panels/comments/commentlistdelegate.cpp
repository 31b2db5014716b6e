/*
 * Paints the comment tree's rows and runs their in-place editing. Rows with ItemIndexRole 0 are
 * group bars, rows with 1 are comment cards; sizing, painting and the mouse hit test share the
 * same frame arithmetic, so an inset changed in one place must be changed in the others. The event
 * filter keeps the mouse position and button state that painting reads to draw the option button.
 * A finished edit travels through commitData to setModelData and then closes the editor, while
 * CurrentModeRole on the row tells sizeHint to reserve room for the editor until the edit ends.
 */
#include "panels/comments/commentlistdelegate.h"

#include "panels/comments/commenteditor.h"
#include "panels/comments/commentlist.h"
#include "panels/comments/commentmodel.h"
#include "panels/comments/commentsortfilterproxymodel.h"

#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "services/analytics/gadealer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

const QColor kGroupBar(0xEC, 0xEE, 0xF0);
// Serves both as the border of a selected card and as the text colour of search hits.
const QColor kSelected(0x00, 0xAD, 0x6F);
const QColor kHovered(0xE7, 0xE7, 0xE9);
// Grey for the date and for card text that UserTextRole does not mark as the user's own.
const QColor kFallback(0x99, 0x9A, 0x9B);
const QString kDateFormat = QStringLiteral("yyyy/MM/dd HH:mm");
// Past this many entries the whole height cache is dropped and refilled on demand. Widths are part
// of the key, so each new panel width adds entries beside the old ones.
constexpr int kHeightCacheLimit = 50000;
constexpr int kDocumentMargin = 4; // QTextDocument's default

QFont pixelFont(int size, bool kerning)
{
    QFont font = QApplication::font();
    font.setPixelSize(size);
    font.setKerning(kerning);
    return font;
}

// The icon is requested at 20 by 20, the size of the rectangles passed in, so it fills them
// without an offset.
void drawPixmap(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect, const QIcon &icon)
{
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawItemPixmap(painter, rect, Qt::AlignLeft | Qt::AlignVCenter, icon.pixmap(QSize(20, 20)));
}

// Draws document with its origin at the rectangle's top-left, clipped to its size.
void drawDocument(QPainter *painter, QTextDocument &document, const QRect &rect)
{
    painter->save();
    painter->translate(rect.topLeft());
    document.drawContents(painter, QRectF(0, 0, rect.width(), rect.height()));
    painter->restore();
}

// Both corners are inside the rectangle, as QRect counts them: left 10 and right 29 give a width
// of 20, not 19. The offsets in the drawing code rely on this.
QRect fromCorners(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

CommentListDelegate::CommentListDelegate(CommentList *list, QObject *parent)
    : QStyledItemDelegate(parent), m_list(list), m_optionButton(new QPushButton(list)),
      m_optionIcon(QStringLiteral(":/img/comment/commentOption.svg")),
      m_expandedIcon(QStringLiteral(":/img/comment/dropDown.svg")),
      m_collapsedIcon(QStringLiteral(":/img/comment/pullUp.svg"))
{
    // Never shown: the style draws the option button with it, so style sheet rules for its name apply.
    m_optionButton->setObjectName(QStringLiteral("commentOption"));
    m_optionButton->setFixedSize(20, 20);
    m_optionButton->hide();
}

// The option button is not deleted here: it is a child of the list, which owns it.
CommentListDelegate::~CommentListDelegate() = default;

// The visible card inside a row: 20 pixels free on either side of the tree's width and an 8 pixel
// gap below, which separates it from the next row. A tree 300 wide gives a frame from x 20 to 279;
// a group row 36 high gives a bar 28 high.
QRect CommentListDelegate::rowFrame(const QRect &rect, int treeWidth)
{
    return QRect(20, rect.top(), treeWidth - 40, rect.height() - 8);
}

// A 20 by 20 square near the frame's top right corner; a frame ending at x 279 puts it at 249 to
// 268. Painting and the press handler both call this, so the drawn button and the clickable area
// coincide.
QRect CommentListDelegate::doOptionRect(const QRect &frame)
{
    return fromCorners(frame.right() - 30, frame.top() + 11, frame.right() - 11, frame.top() + 30);
}

// Height of a card's text at the given width, cached by text and width. The width must be the
// tree's width less 60, which is what the card's text rectangle measures: 40 outside the frame and
// 10 inside it on each side.
int CommentListDelegate::textHeight(const QString &text, int width) const
{
    const QPair<QString, int> key(text, width);
    if (const auto it = m_heights.constFind(key); it != m_heights.constEnd())
        return it.value();
    // Laid out as the card draws it (font, wrap mode, width), but with a bare text layout: a text document per row
    // costs several times more, and the tree asks for every row's height when groups open.
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QFont font = pixelFont(12, false);
    qreal height = 0;
    // A document makes a block of each paragraph; a layout knows one paragraph only.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\n\\r\\x{2029}]"));
    // An empty paragraph still yields one line, so blank lines and an empty text take up height.
    // The pattern tries the carriage return and line feed pair first, which keeps it a single
    // break.
    for (const QString &paragraph : text.split(breaks)) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            // Wraps 8 pixels narrower than the card paints, since the painted document has no
            // margin. The estimate therefore errs towards more lines, not towards clipped text.
            line.setLineWidth(width - 2 * kDocumentMargin);
            height += line.height();
        }
        layout.endLayout();
    }
    // As a text document with its default margin around it would measure.
    const int measured = int(height + 2 * kDocumentMargin);
    if (m_heights.size() > kHeightCacheLimit)
        m_heights.clear();
    m_heights.insert(key, measured);
    return measured;
}

// Fills the height cache ahead of the view's own requests. The width must be computed as sizeHint
// does for the tree, otherwise the keys differ and the work is wasted.
void CommentListDelegate::prepareHeights(const QStringList &texts) const
{
    const QTreeView *tree = m_list->getTreeView();
    if (!tree)
        return;
    const int width = tree->width() - 60;
    for (const QString &text : texts)
        textHeight(text, width);
}

QSize CommentListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = option.widget ? option.widget->width() : option.rect.width();
    switch (index.data(CommentModel::ItemIndexRole).toInt()) {
    case 0:
        return QSize(width - 40, 36);
    case 1: {
        const int height = textHeight(index.data(Qt::DisplayRole).toString(), width - 60);
        const bool editing = index.data(CommentModel::CurrentModeRole).toBool();
        // The text needs 40 pixels above, 38 below and the 8 pixel gap, 86 in all; 8 are already
        // in the measured height as margins, which leaves 78. Text lines of 30 measure 38, so the
        // row is 116, the frame 108 and the text rectangle 30 again. While editing, the row is at
        // least 198, which leaves the editor 120.
        return QSize(width - 40, height < 120 && editing ? 198 : height + 78);
    }
    default:
        return QSize(-1, -1);
    }
}

void CommentListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Without a widget the 40 pixels that sizeHint took off are added back, so the frame comes out
    // as wide as the row.
    const int treeWidth = opt.widget ? opt.widget->width() : opt.rect.width() + 40;
    const QRect frame = rowFrame(opt.rect, treeWidth);
    const int level = index.data(CommentModel::ItemIndexRole).toInt();
    if (level == 0)
        drawGroup(painter, opt, index, frame);
    else if (level == 1)
        drawComment(painter, opt, index, frame);
}

void CommentListDelegate::drawGroup(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                                    const QRect &frame) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(kGroupBar);
    painter->drawRoundedRect(frame, 4, 4);

    const QFont font = pixelFont(12, false);
    const QFontMetrics metrics(font);
    painter->setFont(font);
    painter->setPen(Qt::black);
    const QString title = index.data(Qt::DisplayRole).toString();
    const int advance = metrics.horizontalAdvance(title);
    painter->drawText(fromCorners(frame.left() + 10, frame.top() + 6, frame.left() + 14 + advance, frame.top() + 25),
                      title, QTextOption());
    const QAbstractItemModel *model = index.model();
    // Counts the children in the model the painted index belongs to; through a filtering proxy
    // these are only the rows that pass the filter.
    const QString count = QString::number(model ? model->rowCount(index) : 0);
    const int countWidth = metrics.boundingRect(count).width();
    // Placed by its right edge, just left of the arrow, so longer numbers grow towards the title.
    painter->drawText(
        fromCorners(frame.right() - 32 - countWidth, frame.top() + 6, frame.right() - 31, frame.top() + 25), count,
        QTextOption());
    const auto *tree = m_list->getTreeView();
    const bool expanded = tree && tree->isExpanded(index);
    drawPixmap(painter, option, fromCorners(frame.right() - 30, frame.top() + 4, frame.right() - 11, frame.top() + 23),
               expanded ? m_expandedIcon : m_collapsedIcon);
    painter->restore();
}

void CommentListDelegate::drawComment(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                                      const QRect &frame) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor border = Qt::white;
    // Selection is tested first, so a selected card keeps its border while the mouse is over it.
    if (option.state & QStyle::State_Selected)
        border = kSelected;
    else if (option.state & QStyle::State_MouseOver)
        border = kHovered;
    painter->setPen(QPen(border, 1));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(frame, 4, 4);

    const int left = frame.left();
    const int top = frame.top();
    const int right = frame.right();
    const int bottom = frame.bottom();

    // Text.
    const QRect textRect = fromCorners(left + 10, top + 40, right - 10, bottom - 38);
    QTextDocument text;
    text.setDocumentMargin(0);
    text.setDefaultFont(pixelFont(12, false));
    QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
    textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text.setDefaultTextOption(textOption);
    text.setPlainText(index.data(Qt::DisplayRole).toString());
    text.setTextWidth(textRect.width());
    // The grey must be applied before the highlighting: both set the foreground, and the later one
    // wins on the matched characters.
    if (!index.data(CommentModel::UserTextRole).toBool())
        setTextColor(&text);
    highlightText(&text);
    drawDocument(painter, text, textRect);

    // Option button.
    QStyleOptionButton button;
    button.rect = doOptionRect(frame);
    button.state = QStyle::State_Enabled;
    button.icon = m_optionIcon;
    button.iconSize = QSize(20, 20);
    // The position is in viewport coordinates, like the painted rectangles, so only the card under
    // the mouse shows a hovered (1) or pressed (2) button.
    if (button.rect.contains(m_mousePos)) {
        if (m_mouseState == 2)
            button.state |= QStyle::State_Sunken;
        else if (m_mouseState == 1)
            button.state |= QStyle::State_MouseOver;
    }
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, m_optionButton);

    // Type icon and author.
    drawPixmap(painter, option, fromCorners(left + 10, top + 11, left + 29, top + 30),
               CommentModel::getTypeIcon(index.data(CommentModel::CommentTypeRole).toInt()));
    const QFont authorFont = pixelFont(14, true);
    // Starts at left + 31 and ends at right - 49, clear of the option button that begins at right
    // - 30. A frame 260 wide leaves 180.
    const int authorWidth = right - left - 79;
    QTextDocument author;
    author.setDefaultFont(authorFont);
    author.setDefaultTextOption(QTextOption(Qt::AlignLeft | Qt::AlignVCenter));
    // Shortened before highlighting, so a match in the part that was cut off is not marked.
    author.setPlainText(QFontMetrics(authorFont)
                            .elidedText(index.data(CommentModel::AuthorRole).toString(), Qt::ElideRight, authorWidth));
    highlightText(&author);
    drawDocument(painter, author, QRect(left + 31, top + 8, authorWidth, 20));

    // Date.
    const int dateWidth = QFontMetrics(pixelFont(12, false)).horizontalAdvance(QStringLiteral("2023/00/00 00:00:00"));
    QTextDocument date;
    date.setDefaultFont(pixelFont(12, true));
    date.setDefaultTextOption(QTextOption(Qt::AlignLeft | Qt::AlignVCenter));
    date.setPlainText(index.data(CommentModel::ModifyDateRole).toDateTime().toString(kDateFormat));
    setTextColor(&date);
    highlightText(&date);
    drawDocument(painter, date, fromCorners(left + 26, bottom - 30, left + 25 + dateWidth, bottom - 11));

    // Colour dot.
    const QColor color = index.data(CommentModel::ColorRole).value<QColor>();
    painter->setBrush(color);
    painter->setPen(QPen(color.darker(120), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawEllipse(fromCorners(left + 10, bottom - 24, left + 21, bottom - 13));
    painter->restore();
}

void CommentListDelegate::setTextColor(QTextDocument *document)
{
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setForeground(kFallback);
    cursor.mergeCharFormat(format);
}

void CommentListDelegate::highlightText(QTextDocument *document) const
{
    const QString search = m_list->getFilterString();
    // An empty search would give the loop below nothing to advance by.
    if (search.isEmpty())
        return;
    QTextCursor edit(document);
    edit.beginEditBlock();
    QTextCharFormat format;
    format.setForeground(kSelected);
    // Plain text, ignoring case: the proxy's pattern is marked as the text the user typed.
    QTextCursor found = document->find(search);
    while (!found.isNull()) {
        found.mergeCharFormat(format);
        // Continues after the previous match, so the loop ends and overlapping hits are marked
        // once: "aa" in "aaa" colours the first two letters.
        found = document->find(search, found);
    }
    edit.endEditBlock();
}

// Gives an editor only for a valid comment row and only when the controller is alive and grants
// the comment permission. Returning null makes the view open none.
QWidget *CommentListDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                           const QModelIndex &index) const
{
    QSharedPointer<DocBusinessController> controller = m_list->getDocBC();
    const bool allowed = controller && controller->checkPermissionWidthUI(PermissionKind::Comment, QString());
    if (!allowed || !index.isValid() || index.data(CommentModel::ItemIndexRole).toInt() != 1) {
        // The row was opened for editing before the editor was asked for: without one it closes again.
        leaveEditMode(index);
        return nullptr;
    }
    auto *editor = new CommentEditor(parent);
    editor->setObjectName(QStringLiteral("CommenItemTextEdit"));
    connect(editor, &CommentEditor::editingFinished, this, &CommentListDelegate::commitAndCloseEditor);
    return editor;
}

void CommentListDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    // A commit has already closed the row; an editor closed without one (Escape) has not.
    leaveEditMode(index);
    QStyledItemDelegate::destroyEditor(editor, index);
}

// Clears the row's editing flag and has the view ask for its height again, so a row raised to 198
// shrinks back to its text. Does nothing if the flag is already off, so it may follow a commit.
// The casts are needed because the delegate interface is const.
void CommentListDelegate::leaveEditMode(const QModelIndex &index) const
{
    if (!index.isValid() || !index.data(CommentModel::CurrentModeRole).toBool())
        return;
    const_cast<QAbstractItemModel *>(index.model())->setData(index, false, CommentModel::CurrentModeRole);
    Q_EMIT const_cast<CommentListDelegate *>(this)->sizeHintChanged(index);
}

void CommentListDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *commentEditor = qobject_cast<CommentEditor *>(editor);
    if (commentEditor && index.data(CommentModel::ItemIndexRole).toInt() == 1)
        commentEditor->setText(index.data(Qt::DisplayRole).toString());
}

void CommentListDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("NavigationPane"), QStringLiteral("CommentList"), QStringLiteral("EditComment"),
                       false);
    auto *commentEditor = qobject_cast<CommentEditor *>(editor);
    if (!commentEditor || index.data(CommentModel::ItemIndexRole).toInt() != 1)
        return;
    // Under a search the written text (or the modification date it stamps) may no longer match: the proxy then
    // drops the row, and an index taken before the write would name a row that is gone.
    const QPersistentModelIndex row(index);
    // Cleared before the text is written, so the row is no longer in edit mode if the write moves
    // or removes it; destroyEditor then finds nothing left to close.
    model->setData(row, false, CommentModel::CurrentModeRole);
    // Unchanged text is not written, so confirming without an edit leaves the modification date
    // alone.
    if (row.isValid() && commentEditor->text() != row.data(Qt::DisplayRole).toString()) {
        model->setData(row, commentEditor->text(), Qt::EditRole);
        QTreeView *tree = m_list->getTreeView();
        if (tree && row.isValid())
            tree->scrollTo(row);
    }
    // No sizeHintChanged is sent on this path; the full layout picks up the new height, also when
    // the text stayed the same.
    if (QTreeView *tree = m_list->getTreeView())
        tree->doItemsLayout();
}

void CommentListDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                               const QModelIndex &) const
{
    qDebug() << "CommentListDelegate::updateEditorGeometry" << option.rect;
    const QTreeView *tree = m_list->getTreeView();
    const bool scrollBar = tree && tree->verticalScrollBar()->isVisible();
    const QRect &r = option.rect;
    // The same 40 above and 38 below as the card's text: a row of 198 gives an editor 120 high.
    // The right inset is smaller with a scroll bar, because the bar already takes width from the
    // viewport while the frame follows the whole tree.
    editor->setGeometry(fromCorners(r.left() + 25, r.top() + 40, r.right() - (scrollBar ? 10 : 22), r.bottom() - 38));
}

// Works on the sender, so it must be reached through an editor's signal. The data is committed
// before the close, because closing lets the view destroy the editor. The mark is set before
// either signal, so a focus change they cause cannot commit a second time.
void CommentListDelegate::commitAndCloseEditor()
{
    auto *editor = qobject_cast<CommentEditor *>(sender());
    // The confirm button takes the focus from the text box first: commit once.
    if (!editor || editor->property("committed").toBool())
        return;
    editor->setProperty("committed", true);
    Q_EMIT commitData(editor);
    Q_EMIT closeEditor(editor);
}

// Serves two kinds of object: editors, whose keys go on to the base class, and the tree's
// viewport, recognised by its initName property, whose mouse events drive the option button.
bool CommentListDelegate::eventFilter(QObject *object, QEvent *event)
{
    // Escape closes the editor without a commit: the focus it loses on the way commits nothing either.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        qobject_cast<CommentEditor *>(object))
        object->setProperty("committed", true);
    if (object->property("initName").toString() != QLatin1String("CommentListViewport"))
        return QStyledItemDelegate::eventFilter(object, event);
    QTreeView *tree = m_list->getTreeView();
    // Refreshes the whole viewport, since the button the mouse has left must be redrawn as well as
    // the one it entered.
    auto repaint = [tree] {
        if (tree)
            tree->viewport()->update();
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton) {
            repaint();
            break;
        }
        m_mousePos = mouse->position().toPoint();
        const QModelIndex index = tree ? tree->indexAt(m_mousePos) : QModelIndex();
        // Group rows and empty space leave the stored button state alone, and the press goes on to
        // the tree.
        if (index.data(CommentModel::ItemIndexRole).toInt() != 1 || !index.isValid())
            return false;
        // The painted frame follows the tree's width; the hit test uses the same.
        const QRect row = tree->visualRect(index);
        const QRect frame = rowFrame(row, tree->width());
        m_mouseState = 2;
        if (frame.contains(m_mousePos) && doOptionRect(frame).contains(m_mousePos)) {
            Q_EMIT signalOptionClicked(index, m_mousePos);
            repaint();
            // Consumes the press, so the tree does not also treat a click on the option button as
            // a click on the row.
            return true;
        }
        repaint();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_mousePos = mouse->position().toPoint();
            m_mouseState = 0;
        }
        repaint();
        break;
    }
    case QEvent::Leave:
        m_mouseState = 0;
        repaint();
        break;
    case QEvent::MouseMove:
        m_mousePos = static_cast<QMouseEvent *>(event)->position().toPoint();
        m_mouseState = 1;
        repaint();
        break;
    default:
        break;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
