/*
 * Shows the hits as word-wrapped text with the keyword marked in yellow. The delegate lays out
 * each row as a text document: sizeHint measures it and paint draws it, both at the width from
 * textWidth, so the drawn lines fit the reserved height. Measured heights are cached in the
 * model's items, and the view asks for a new layout when its width changes.
 */
#include "panels/search/searchtreeview.h"

#include "panels/search/searchresultmodel.h"

#include <QAbstractTextDocumentLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextCursor>
#include <QTextDocument>

SearchTreeView::SearchTreeView(QWidget *parent) : QTreeView(parent)
{
    header()->hide();
    // Wrapped rows differ in height and can be tall, so scrolling by whole rows would jump.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows start at the left edge, in keeping with a text width taken from the whole view.
    setIndentation(0);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameStyle(0);
    setObjectName(QStringLiteral("SearchTreeView"));
    setStyleSheet(QStringLiteral("SearchTreeView { border: none; background-color: transparent;}"));
}

SearchTreeView::~SearchTreeView() = default;

void SearchTreeView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    // The rows wrap to the width: the view keeps the heights it was given, so a new width lays them out again.
    if (event->size().width() != event->oldSize().width())
        scheduleDelayedItemsLayout();
}

SearchTreeDelegate::SearchTreeDelegate(SearchTreeView *view, QObject *parent)
    : QStyledItemDelegate(parent), m_view(view)
{
}

SearchTreeDelegate::~SearchTreeDelegate() = default;

QWidget *SearchTreeDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // The edit triggers are off in the view, so an editor appears only when one is opened from
    // code.
    return new QPushButton(index.data(Qt::DisplayRole).toString(), parent);
}

void SearchTreeDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

int SearchTreeDelegate::textWidth(const QStyleOptionViewItem &option) const
{
    // The width comes from the view rather than the row's rectangle, less 10 pixels: a view 300
    // wide wraps text at 290.
    const QWidget *widget = option.widget ? option.widget : m_view;
    return (widget ? widget->width() : option.rect.width()) - 10;
}

QSize SearchTreeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = textWidth(option);
    // The view asks every row's height again each time rows are added: a row keeps the height of its text for the
    // width it was laid out at, so that a long list is laid out once per width.
    const auto *model = qobject_cast<const SearchResultModel *>(index.model());
    // The cache lives in SearchResultModel's own items. For another model the cast gives null and
    // the text is measured on each call.
    SearchResultItem *item = model && index.isValid() ? model->getItem(index) : nullptr;
    int height = item ? item->height(width) : -1;
    if (height < 0) {
        QTextDocument document;
        document.setDefaultFont(option.font);
        document.setPlainText(index.data(Qt::DisplayRole).toString());
        document.setTextWidth(width);
        height = int(document.size().height());
        if (item)
            item->setHeight(width, height);
    }
    return QSize(width, height);
}

void SearchTreeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The base class paint is not called, so the selection background has to be drawn here, before
    // the text.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, QColor(0xEC, 0xEE, 0xF0));
    QStyleOptionViewItem copy(option);
    initStyleOption(&copy, index);
    copy.rect.setSize(sizeHint(option, index));
    // Built anew for each paint, because the cache keeps just the height and the keyword marks
    // belong to the document.
    QTextDocument document;
    document.setDefaultFont(option.font);
    document.setPlainText(index.data(Qt::DisplayRole).toString());
    document.setTextWidth(textWidth(option));
    highlightText(&document, index.data(SearchResultModel::KeywordRole).toString(),
                  index.data(SearchResultModel::FlagsRole).toInt());
    painter->save();
    // The document draws from its own origin, so the painter is moved to the row's corner and
    // restored afterwards for the next row.
    painter->translate(copy.rect.topLeft());
    document.drawContents(painter, QRectF(0, 0, qRound(document.size().width()), qRound(document.size().height())));
    painter->restore();
}

bool SearchTreeDelegate::isStrContainChinese(const QString &text) const
{
    for (const QChar c : text) {
        // Compares single UTF-16 units, so ideographs stored as surrogate pairs do not count.
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5)
            return true;
    }
    return false;
}

void SearchTreeDelegate::highlightText(QTextDocument *document, const QString &keyword, int flags) const
{
    if (!document || keyword.isEmpty())
        return;
    QTextDocument::FindFlags options;
    // Bit 1 asks for matching case and bit 2 for whole words, so 3 sets both.
    if (flags & 1)
        options |= QTextDocument::FindCaseSensitively;
    // Chinese is written without spaces between words, so a whole-word search would miss keywords
    // inside a run of text.
    if ((flags & 2) && !isStrContainChinese(keyword))
        options |= QTextDocument::FindWholeWords;
    QTextCursor start(document);
    QTextCharFormat format = start.charFormat();
    format.setBackground(QBrush(Qt::yellow, Qt::SolidPattern));
    QTextCursor editor(document);
    // One edit block groups the format changes, so the document is not laid out again after each
    // match.
    editor.beginEditBlock();
    QTextCursor cursor(document);
    while (!cursor.isNull() && !cursor.atEnd()) {
        // The search resumes behind the previous match, so matches do not overlap: "aa" in "aaaa"
        // is marked twice. A null cursor means no further match.
        cursor = document->find(keyword, cursor, options);
        if (cursor.isNull())
            break;
        cursor.mergeCharFormat(format);
    }
    editor.endEditBlock();
}
