/*
 * Sizes and paints chat rows and turns mouse events on the list's viewport into copy, retry and
 * text selection. sizeHint, the bubble rectangles and drawText share one measured layout per row,
 * which rowLayout keeps and watchModel moves along with the rows. The same rectangles serve
 * painting and hit testing, so a change in one of them moves both. eventFilter stores the mouse
 * position and state, and drawCopy and drawRetry read them at the next repaint.
 */
#include "ai/aidelegate.h"

#include "ai/aidataitemmodel.h"
#include "app/guiutil.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <limits>

// Static, so all delegates share one angle; drawTip advances it.
int AiDelegate::s_spinAngle = 0;

// One row's measurements together with its laid-out document. The document holds the same
// characters as text, which is what lets rowLayout append only the new end of a grown text.
struct AiDelegate::RowLayout
{
    QString text;
    AiMessageData::RoleType role = AiMessageData::Tip;
    int viewWidth = -1; // of the view it was measured for; -1 without one
    int natural = 0;    // the text's width on one line
    int width = 0;      // the width it is wrapped at
    QSize hint;
    QTextCharFormat format; // questions and answers: their black text
    QTextDocument document;
};

namespace {

// A text that only grew keeps its one-line width once that is this far past the wrap width: adding characters
// does not make a line narrower (the margin covers shaping across the joint).
constexpr int kGrownWidthMargin = 64;

// An invalid index gives Tip, which is not a bubble. The isBubble tests in eventFilter therefore
// also turn away the empty space below the last row.
AiMessageData::RoleType roleOf(const QModelIndex &index)
{
    const QVariant value = index.data(AiDataItemModel::RoleTypeRole);
    return value.isValid() ? value.value<AiMessageData::RoleType>() : AiMessageData::Tip;
}

bool isBubble(AiMessageData::RoleType role)
{
    return role == AiMessageData::Question || role == AiMessageData::Answer;
}

// The zero margin makes the document's size that of the text alone, so the paddings added in
// rowLayout and taken off in doTextRect are the whole border.
void layOut(QTextDocument *document, const QFont &font, const QString &text, qreal width)
{
    document->setDefaultFont(font);
    document->setDocumentMargin(0);
    QTextOption option(Qt::AlignLeft);
    // A word wider than the bubble (a link, a path, a hash) breaks where it must instead of running out of it.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    document->setPlainText(text);
    document->setTextWidth(width);
}

} // namespace

AiDelegate::AiDelegate(QListView *view, QObject *parent) : QStyledItemDelegate(parent), m_view(view)
{
    // Both buttons have no parent and are not shown: drawCopy hands the first to the style as its
    // widget, drawRetry renders the second into the row. The destructor therefore has to delete
    // them.
    m_copyButton = new QPushButton;
    m_copyButton->setObjectName(QStringLiteral("aiCopy"));
    m_copyButton->setFixedSize(16, 16);
    m_retryButton = new QPushButton;
    m_retryButton->setObjectName(QStringLiteral("aiRetry"));
    m_retryButton->setFixedSize(16, 16);
    m_retryButton->setIconSize(QSize(16, 16));
    m_retryButton->setIcon(QIcon(QString()));
}

AiDelegate::~AiDelegate()
{
    delete m_copyButton;
    delete m_retryButton;
}

QFont AiDelegate::textFont()
{
    // rowLayout measures with this font and drawText draws with it. A different font on either
    // side would break lines where the bubble was not sized for them.
    QFont font = QApplication::font();
    font.setPixelSize(13);
    font.setKerning(false);
    return font;
}

QFont AiDelegate::dateFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    return font;
}

int AiDelegate::dateWidth() const
{
    // A sample timestamp is measured instead of the row's own time, so the icons placed beside the
    // date keep the same offset on all rows.
    return GuiUtil::calcTextWidth(QStringLiteral("2023/00/00 00:00:00"), dateFont());
}

// The text's width on one line as the bubble's own layout sets it (its shaping, ligatures among them), rounded up:
// a width measured apart and rounded to the nearest pixel could end short of the last glyph and send the last word
// to a second line.
int AiDelegate::lineWidth(const QString &text, const QFont &font, int enough)
{
    // A text far wider than the bubble can be is not laid out a second time.
    const int advance = GuiUtil::calcTextWidth(text, font);
    // Such a text wraps at the maximum whatever its exact width. With enough at 328, an advance of
    // 5000 is returned as it is.
    if (advance >= enough)
        return advance;
    // No text width is set, so the document does not wrap and idealWidth is that of its longest
    // line; 100.2 becomes 101.
    QTextDocument line;
    line.setDefaultFont(font);
    line.setDocumentMargin(0);
    line.setPlainText(text);
    return int(std::ceil(line.idealWidth()));
}

QSize AiDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const AiMessageData::RoleType role = roleOf(index);
    // A role that is neither a status row nor a bubble gets an invalid size, and no layout is made
    // for it.
    if (role != AiMessageData::Tip && !isBubble(role))
        return QSize(-1, -1);
    return rowLayout(option, index).hint;
}

AiDelegate::RowLayout &AiDelegate::rowLayout(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Has to come before m_layouts is touched, because a change of model empties that list.
    watchModel(index.model());
    const int row = index.row();
    // Fills up with empty slots as far as this row: with 2 entries kept, a request for row 4
    // appends 3.
    while (m_layouts.size() <= row)
        m_layouts.append(nullptr);
    // A reference into the list, so assigning to kept replaces the row's entry. The list must not
    // be resized while it is in use.
    std::shared_ptr<RowLayout> &kept = m_layouts[row];
    const QString text = index.data(Qt::DisplayRole).toString();
    const AiMessageData::RoleType role = roleOf(index);
    // Without an option widget the view stands in. With neither, the width is -1 and the text is
    // not limited.
    const QWidget *widget = option.widget ? option.widget : m_view;
    int viewWidth = widget ? widget->width() : -1;
    // Rows lie beside the list's scroll bar once it shows: a bubble sized for the whole width would be cut at the
    // left (questions) or run under the bar (answers).
    if (const auto *list = qobject_cast<const QListView *>(widget); list && list->verticalScrollBar()->isVisible())
        viewWidth -= list->verticalScrollBar()->width();
    // False for an empty slot, so the later reads through kept that depend on sameFrame do not
    // meet null.
    const bool sameFrame = kept && kept->role == role && kept->viewWidth == viewWidth;
    if (sameFrame && kept->text == text)
        return *kept;

    const QFont font = textFont();
    // A list 300 px wide lets text run to 264 px. A question or answer bubble adds 24 px of
    // padding and is then 288 wide at most.
    const int maxWidth = widget ? viewWidth - 36 : std::numeric_limits<int>::max();
    // A status row that has become an answer fails sameFrame through its role, so it is rebuilt
    // and not extended.
    const bool grown = sameFrame && text.startsWith(kept->text);
    // With maxWidth 264, a grown text whose kept width is 328 or more is not measured again: it
    // wraps at 264 in any case.
    const int natural = grown && kept->natural >= maxWidth + kGrownWidthMargin
                            ? kept->natural
                            : lineWidth(text, font, maxWidth + kGrownWidthMargin);
    const int width = qMin(natural, maxWidth);
    // Appending is possible only while the wrap width stays the same. A short answer that still
    // widens its bubble takes the other branch and is laid out anew; once the maximum width is
    // reached, new pieces are just added at the end.
    if (grown && width == kept->width) {
        QTextCursor cursor(&kept->document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text.mid(kept->text.size()), kept->format);
    } else {
        kept = std::make_shared<RowLayout>();
        if (isBubble(role))
            kept->format.setForeground(QBrush(Qt::black));
        // The empty document gets its font and wrapping first. The text is then inserted with
        // kept->format, the same format that later pieces are appended with.
        layOut(&kept->document, font, QString(), width);
        // Undo is switched off so that the appended pieces do not pile up as undo steps.
        kept->document.setUndoRedoEnabled(false);
        QTextCursor(&kept->document).insertText(text, kept->format);
    }
    // Stored only now: the append above needs the former text to find where the new end begins.
    kept->text = text;
    kept->role = role;
    kept->viewWidth = viewWidth;
    kept->natural = natural;
    kept->width = width;
    const int height = int(kept->document.size().height());
    // The height covers 9 px of padding above and below the text and 24 px under the bubble for
    // date and icons. A text 16 px high gives a row of 58, a bubble of 34 and again 16 px for the
    // text in doTextRect.
    kept->hint = role == AiMessageData::Tip ? QSize(width + 44, height + 42) : QSize(width + 24, height + 42);
    return *kept;
}

void AiDelegate::watchModel(const QAbstractItemModel *model) const
{
    // The usual case, as this runs on each layout request. The QPointer turns null when the
    // watched model is destroyed, so a new model at the same address is still noticed.
    if (model == m_layoutModel)
        return;
    // The measuring methods are const, but connect and the slots below need a receiver they may
    // change.
    auto *self = const_cast<AiDelegate *>(this);
    if (m_layoutModel)
        disconnect(m_layoutModel, nullptr, self, nullptr);
    m_layouts.clear();
    m_layoutModel = model;
    if (!model)
        return;
    // Kept layouts follow their rows; their texts are checked on each use as well, since the panel changes rows in
    // place without telling the model's views.
    connect(model, &QAbstractItemModel::rowsInserted, self, [self](const QModelIndex &, int first, int last) {
        // Rows added behind the kept entries need nothing here, since rowLayout makes their slots
        // on demand. With 5 entries, rows 2 to 3 inserted put two empty slots at 2 and shift the
        // rest.
        if (first < self->m_layouts.size())
            self->m_layouts.insert(first, last - first + 1, nullptr);
    });
    connect(model, &QAbstractItemModel::rowsRemoved, self, [self](const QModelIndex &, int first, int last) {
        // The list may be shorter than the model: with 4 entries and rows 2 to 6 removed, min(7,
        // 4) - 2 = 2 entries go.
        if (first < self->m_layouts.size())
            self->m_layouts.remove(first, qMin(last + 1, int(self->m_layouts.size())) - first);
    });
    // These changes can reorder or replace rows in ways that no plain shift follows, so the
    // layouts are dropped and made again when asked for.
    const auto forget = [self] { self->m_layouts.clear(); };
    connect(model, &QAbstractItemModel::modelReset, self, forget);
    connect(model, &QAbstractItemModel::layoutChanged, self, forget);
    connect(model, &QAbstractItemModel::rowsMoved, self, forget);
}

QRect AiDelegate::doTextBackgroundRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect &item = option.rect;
    // The bubble takes its width from the size hint and not from option.rect, because a row can be
    // wider than its bubble. Answers and status rows are placed from the left edge, questions from
    // the right.
    const QSize size = sizeHint(option, index);
    switch (roleOf(index)) {
    case AiMessageData::Tip:
    case AiMessageData::Answer:
        return QRect(QPoint(item.left(), item.top()),
                     QPoint(item.left() + size.width() - 1, item.top() + size.height() - 25));
    case AiMessageData::Question:
        return QRect(QPoint(item.right() - size.width(), item.top()),
                     QPoint(item.right() - 1, item.top() + size.height() - 25));
    }
    qWarning() << "error doTextRect";
    return item;
}

QRect AiDelegate::doTextRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect bubble = doTextBackgroundRect(option, index);
    const AiMessageData::RoleType role = roleOf(index);
    if (role == AiMessageData::Tip) {
        // The text starts 4 px right of the icon. For a status text 100 px wide the bubble is 144
        // px and this rectangle 112 px wide.
        const int iconRight = doTipRect(option).right();
        return QRect(QPoint(iconRight + 4, bubble.top() + 8),
                     QPoint(iconRight + (bubble.right() - bubble.left()) - 28, bubble.bottom() + 8));
    }
    // Undoes the padding that rowLayout added, so the width is again RowLayout::width; drawText
    // compares the two before it uses the kept document.
    if (isBubble(role))
        return bubble.adjusted(12, 9, -12, -9);
    return bubble;
}

QRect AiDelegate::doTipRect(const QStyleOptionViewItem &option) const
{
    const QRect &item = option.rect;
    // QRect's two corner points are both inside it, so 12 to 27 is a square of 16 px.
    return QRect(QPoint(item.left() + 12, item.top() + 8), QPoint(item.left() + 27, item.top() + 23));
}

QRect AiDelegate::doDateRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect &item = option.rect;
    // The date lies in the strip under the bubble. On a row whose bottom is 157 the bubble ends at
    // 133 and the date runs from 137 to 156.
    const int width = dateWidth();
    switch (roleOf(index)) {
    case AiMessageData::Question:
        return QRect(QPoint(item.right() - width, item.bottom() - 20), QPoint(item.right() - 1, item.bottom() - 1));
    case AiMessageData::Answer:
        return QRect(QPoint(item.left(), item.bottom() - 20), QPoint(item.left() + width - 1, item.bottom() - 1));
    default:
        qWarning() << "error doDateRect";
        return item;
    }
}

QRect AiDelegate::doCopyRect(const QRect &item, const QModelIndex &index) const
{
    // A square of 16 px on the inner side of the date. For an answer at left 0 with a date 120 px
    // wide it covers 122 to 137. Rows of other kinds get an empty rectangle, which contains no
    // point.
    const int width = dateWidth();
    switch (roleOf(index)) {
    case AiMessageData::Question:
        return QRect(QPoint(item.right() - width - 18, item.bottom() - 20),
                     QPoint(item.right() - width - 3, item.bottom() - 5));
    case AiMessageData::Answer:
        return QRect(QPoint(item.left() + width + 2, item.bottom() - 20),
                     QPoint(item.left() + width + 17, item.bottom() - 5));
    default:
        return QRect();
    }
}

QRect AiDelegate::doRetryRect(const QRect &item) const
{
    // Measured from the right edge, where questions stand, so callers use it for question rows
    // only.
    const int width = dateWidth();
    return QRect(QPoint(item.right() - width - 32, item.bottom() - 18),
                 QPoint(item.right() - width - 17, item.bottom() - 3));
}

void AiDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The base class's paint is not called, so no selection or focus frame appears on a row.
    switch (roleOf(index)) {
    case AiMessageData::Tip:
        paintTip(painter, option, index);
        break;
    case AiMessageData::Question:
        paintQuestions(painter, option, index);
        break;
    case AiMessageData::Answer:
        paintAnswer(painter, option, index);
        break;
    }
}

void AiDelegate::paintTip(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The background comes first because the icon and the text are drawn over it.
    drawTextBackground(painter, option, index);
    drawTip(painter, option, index);
    drawText(painter, option, index);
}

void AiDelegate::paintQuestions(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    drawTextBackground(painter, option, index);
    drawText(painter, option, index);
    drawDate(painter, option, index);
    drawRetry(painter, option, index);
    drawCopy(painter, option, index);
}

void AiDelegate::paintAnswer(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    drawTextBackground(painter, option, index);
    drawText(painter, option, index);
    drawDate(painter, option, index);
    drawCopy(painter, option, index);
}

void AiDelegate::drawTextBackground(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const AiMessageData::RoleType role = roleOf(index);
    if (role != AiMessageData::Tip && !isBubble(role))
        return;
    const QRect bubble = doTextBackgroundRect(option, index);
    painter->save();
    QPainterPath path;
    // The square patch overlaps the rounded rectangle. Winding fill keeps the overlap filled,
    // where the default odd-even rule would leave a hole. The patch squares off one top corner:
    // the right one for questions, the left one otherwise.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(bubble, 8, 8);
    if (role == AiMessageData::Question)
        path.addRect(bubble.right() - 9, bubble.top(), 10, 10);
    else
        path.addRect(bubble.left(), bubble.top(), 10, 10);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, role == AiMessageData::Question ? QColor(0xE6, 0xF6, 0xF1) : QColor(0xF4, 0xF5, 0xF6));
    painter->restore();
}

void AiDelegate::drawText(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect rect = doTextRect(option, index);
    const AiMessageData::RoleType role = roleOf(index);
    if (isBubble(role)) {
        RowLayout &layout = rowLayout(option, index);
        // True as long as doTextRect takes off just the padding that rowLayout added. An override
        // that returns another width falls through to the fresh layout below.
        if (layout.width == rect.width()) {
            // In document coordinates. With the text's top at -500 in a viewport 400 px high, the
            // intersection keeps 500 to 899 of the document.
            QRectF clip(0, 0, rect.width(), rect.height());
            // A long answer is taller than the view: only its lines on screen are drawn.
            if (m_view && option.widget == m_view)
                clip = clip.intersected(QRectF(m_view->viewport()->rect().translated(-rect.topLeft())));
            // The row is out of sight. Going on from here would lay the text out again for
            // nothing.
            if (clip.isEmpty())
                return;
            painter->save();
            painter->setFont(textFont());
            painter->translate(rect.topLeft());
            layout.document.drawContents(painter, clip);
            painter->restore();
            return;
        }
    }
    // Status rows come here on each paint, as do bubbles whose kept layout has another width.
    painter->save();
    const QFont font = textFont();
    painter->setFont(font);
    QTextDocument document;
    layOut(&document, font, index.data(Qt::DisplayRole).toString(), rect.width());
    QBrush brush(Qt::black);
    if (role == AiMessageData::Tip) {
        QLinearGradient gradient(QPointF(rect.left(), rect.bottom()), QPointF(rect.right(), rect.top()));
        gradient.setColorAt(0, QColor(0x2F, 0xBF, 0xF7));
        gradient.setColorAt(1, QColor(0x7C, 0xFF, 0x91));
        brush = QBrush(gradient);
    }
    painter->translate(rect.topLeft());
    // Gradient coordinates stay in the view's space: the brush moves with the origin.
    if (role == AiMessageData::Tip)
        brush.setTransform(QTransform::fromTranslate(-rect.left(), -rect.top()));
    // The brush goes onto the characters through a selection of the whole document. Merging
    // changes the foreground and leaves the other properties as they were.
    QTextCursor cursor(&document);
    QTextCharFormat format;
    format.setForeground(brush);
    cursor.select(QTextCursor::Document);
    cursor.mergeCharFormat(format);
    document.drawContents(painter, QRectF(0, 0, rect.width(), rect.height()));
    painter->restore();
}

void AiDelegate::drawDate(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // drawItemText takes its pen from the palette role passed last, so the grey is put into a copy
    // of the palette and not set on the painter.
    QPalette palette = option.palette;
    palette.setColor(QPalette::All, QPalette::Text, QColor(0x99, 0x9A, 0x9B));
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    painter->save();
    painter->setFont(dateFont());
    style->drawItemText(painter, doDateRect(option, index), Qt::AlignLeft, palette, true,
                        index.data(AiDataItemModel::TimeRole).toString(), QPalette::Text);
    painter->restore();
}

void AiDelegate::drawCopy(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The icon appears only on the row under the last mouse position eventFilter stored, which is
    // in viewport coordinates like indexAt's argument.
    if (!m_view || m_view->indexAt(m_mousePos) != index)
        return;
    QStyleOptionButton button;
    button.state = QStyle::State_Enabled;
    button.icon = QIcon(QStringLiteral(":/img/ai/copy.png"));
    button.iconSize = QSize(16, 16);
    button.rect = doCopyRect(option.rect, index);
    if (button.rect.contains(m_mousePos)) {
        // After a release the state is 0, so the icon is drawn plain until the mouse moves again.
        if (m_mouseState == 2)
            button.state |= QStyle::State_Sunken;
        else if (m_mouseState == 1)
            button.state |= QStyle::State_MouseOver;
    }
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, m_copyButton);
}

void AiDelegate::drawTip(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QRect icon = doTipRect(option);
    painter->save();
    // The angle goes on by one degree a paint, not by time, so the icon turns only while something
    // repaints the row, as the panel's image timer does. It runs from 1 to 360 and then starts at
    // 1 again.
    if (s_spinAngle == 360)
        s_spinAngle = 0;
    ++s_spinAngle;
    const QPoint centre(icon.left() + icon.width() / 2, icon.top() + icon.height() / 2);
    // Moving to the centre and back makes the icon turn in place; without that it would swing
    // around the painter's origin.
    painter->translate(centre);
    painter->rotate(s_spinAngle);
    painter->translate(-centre);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(icon, QPixmap(QStringLiteral(":/img/ai/wait.png")));
    painter->restore();
}

void AiDelegate::drawRetry(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QRect rect = doRetryRect(option.rect);
    // The button is not shown and gets no mouse events itself, so its hover state is set by hand
    // before it is rendered.
    m_retryButton->setAttribute(Qt::WA_UnderMouse, rect.contains(m_mousePos) && m_mouseState != 2);
    painter->save();
    painter->translate(rect.topLeft());
    m_retryButton->render(painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter->restore();
}

QWidget *AiDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *editor = new QPlainTextEdit(parent);
    // eventFilter recognises the editor by this property.
    editor->setProperty("initName", QStringLiteral("AiTextEdit"));
    editor->setObjectName(QStringLiteral("aiTextEdit"));
    editor->setAttribute(Qt::WA_InputMethodEnabled, false);
    editor->setReadOnly(true);
    // Without focus the editor serves mouse selection only, and the keyboard stays where it was
    // while editors open under the moving mouse.
    editor->setFocusPolicy(Qt::NoFocus);
    // The same margin and wrap rule as in layOut, since the editor covers the painted text.
    editor->document()->setDocumentMargin(0);
    editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::All, QPalette::Highlight, QColor(0x00, 0x78, 0xD7));
    palette.setColor(QPalette::All, QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
    editor->setPalette(palette);
    editor->viewport()->setCursor(Qt::IBeamCursor);
    // The style sheets repeat the fill colours of drawTextBackground so that the editor blends
    // into its bubble; change them together.
    const AiMessageData::RoleType role = roleOf(index);
    if (role == AiMessageData::Question)
        editor->setStyleSheet(QStringLiteral("QPlainTextEdit#aiTextEdit {background-color: #e6f6f1; border: none;}"));
    else if (role == AiMessageData::Answer)
        editor->setStyleSheet(QStringLiteral("QPlainTextEdit#aiTextEdit {background-color: #f4f5f6; border: none;}"));
    QFont font = QApplication::font();
    font.setPixelSize(13);
    editor->setFont(font);
    editor->setPlainText(index.data(Qt::DisplayRole).toString());
    editor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *self = const_cast<AiDelegate *>(this);
    // While m_selectedText is not empty, eventFilter opens no editor on another row, so a
    // selection dragged across rows is kept.
    connect(editor, &QPlainTextEdit::selectionChanged, self,
            [self, editor] { self->m_selectedText = editor->textCursor().selectedText(); });
    return editor;
}

void AiDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    editor->setGeometry(doTextRect(option, index).adjusted(0, 0, 0, 2));
}

bool AiDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The panel installs this filter on the list's viewport, and the view installs it on the
    // editors it opens. The property tells them apart.
    const QString name = watched->property("initName").toString();
    if (name == QLatin1String("AiTextEdit")) {
        if (event->type() == QEvent::InputMethod || event->type() == QEvent::InputMethodQuery)
            return true;
        return QStyledItemDelegate::eventFilter(watched, event);
    }
    if (name != QLatin1String("aiListView") || !m_view)
        return QStyledItemDelegate::eventFilter(watched, event);
    auto repaint = [this] { m_view->viewport()->update(); };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton) {
            repaint();
            break;
        }
        m_mousePos = mouse->position().toPoint();
        const QModelIndex index = m_view->indexAt(m_mousePos);
        // Returning false hands the press on to the view and leaves the state as it was.
        if (!isBubble(roleOf(index)))
            return false;
        const QRect item = m_view->visualRect(index);
        if (!index.isValid() || !item.contains(m_mousePos)) {
            m_mouseState = 2;
            repaint();
            break;
        }
        // Copy is tested before retry, so a press on columns that both rectangles cover counts as
        // copy.
        if (doCopyRect(item, index).contains(m_mousePos)) {
            m_mouseState = 2;
            Q_EMIT signalCopyClicked(index);
            repaint();
            return true;
        }
        // Questions carry the retry icon: a press on it asks the question again.
        if (roleOf(index) == AiMessageData::Question && doRetryRect(item).contains(m_mousePos)) {
            m_mouseState = 2;
            // The receiver may add rows to the model, so index is not used after the signal.
            Q_EMIT signalRetryClicked(index);
            repaint();
            return true;
        }
        m_mouseState = 2;
        repaint();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_mousePos = mouse->position().toPoint();
            m_mouseState = 0;
        }
        // The release of whichever button drops the noted selection and the noted row, so the next
        // move can open an editor again, even on the same row.
        m_selectedText.clear();
        m_editIndex = QPersistentModelIndex();
        repaint();
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_mousePos = mouse->position().toPoint();
        m_mouseState = 1;
        const QModelIndex index = m_view->indexAt(m_mousePos);
        if (!isBubble(roleOf(index)))
            return false;
        // An editor opens once for each row entered. m_editIndex has row -1 at first, so row 3
        // opens one and further moves on row 3 do nothing. Answers still streaming are not
        // selectable and are passed over.
        if (index.isValid() && index.row() != m_editIndex.row() && m_selectedText.isEmpty() &&
            index.data(AiDataItemModel::SelectableRole).toBool()) {
            m_editIndex = index;
            // NoUpdate makes the row current without selecting it.
            m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            m_view->edit(index);
        }
        repaint();
        break;
    }
    case QEvent::FocusOut:
        // The same reset as on a release, so no pressed state or noted row outlives the focus.
        m_mouseState = 0;
        m_selectedText.clear();
        m_editIndex = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}
