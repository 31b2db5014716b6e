/*
 * Builds a pop-up of checkable chips from the comments it is given and turns the checked ones into
 * filter criteria. One round runs clearData(), addFilter() for each comment, popup(), then
 * signalConfirm, upon which the receiver calls getFilter() first and the getters after it. Two
 * kinds of state are kept apart: the chips and the checked lists live for one round, while
 * m_selectedNames carries the ticks over to the chips of the next. Each chip holds its section and
 * its unshortened value as dynamic properties, and getFilter() reads those rather than the
 * button's text.
 */
#include "panels/comments/commentfilter.h"

#include "panels/comments/commentitem.h"
#include "panels/comments/commentmodel.h"
#include "panels/comments/commentsortfilterproxymodel.h"

#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "services/analytics/gadealer.h"
#include "widgets/flowlayout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// An opaque red gives "#ff0000"; with an alpha of 128 it gives "#80ff0000", alpha first.
QString colorName(const QColor &color)
{
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

void sendGa(const QString &label)
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("NavigationPane"), QStringLiteral("CommentList"), label, false);
}

} // namespace

CommentFilter::CommentFilter(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("CommentFilter"));
    setFixedSize(400, 418);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Qt::Popup makes this a window of its own although it has a parent, and a click outside
    // closes it. Closing that way, or with the close button, emits no signalConfirm, so the list
    // keeps the filter it has.
    setWindowFlags(Qt::Popup | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::NoDropShadowWindowHint |
                   Qt::WindowFullscreenButtonHint);

    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *closeRow = new QHBoxLayout;
    closeRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    closeRow->setSpacing(0);
    closeRow->setContentsMargins(0, 6, 12, 0);
    closeRow->addStretch();
    auto *close = new QPushButton(this);
    close->setObjectName(QStringLiteral("filterClose"));
    close->setFixedSize(16, 16);
    close->setIcon(QIcon(QStringLiteral(":/img/comment/filterClose.svg")));
    closeRow->addWidget(close);
    outer->addLayout(closeRow);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("CommentFilterScrollArea"));
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("CommentFilterScrollAreaWidget"));
    auto *sections = new QVBoxLayout(content);
    sections->setObjectName(QStringLiteral("verticalLayout_3"));
    sections->setSpacing(12);
    sections->setContentsMargins(16, 0, 16, 8);
    // Appends a bold heading with an empty frame below it and returns the frame's flow layout,
    // which addChip() fills. The object names come in pairs, such as "author" and "authorFrame".
    auto section = [&](const QString &name, const QString &title) {
        auto *label = new QLabel(title, content);
        label->setObjectName(name);
        label->setFixedHeight(20);
        QFont font = label->font();
        font.setPointSize(10);
        font.setWeight(QFont::Bold);
        label->setFont(font);
        sections->addWidget(label);
        auto *frame = new QFrame(content);
        frame->setObjectName(name + QStringLiteral("Frame"));
        frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        frame->setFrameShape(QFrame::NoFrame);
        auto *layout = new FlowLayout(frame, 0, 12, 20);
        layout->setContentsMargins(8, 8, 8, 8);
        sections->addWidget(frame);
        return layout;
    };
    m_authorLayout = section(QStringLiteral("author"), tr("Author"));
    m_typeLayout = section(QStringLiteral("type"), tr("Type"));
    m_colorLayout = section(QStringLiteral("color"), tr("Color"));
    sections->addStretch();
    // QScrollArea wants the content's layout in place before setWidget(); a layout added later
    // would leave the content unseen.
    scroll->setWidget(content);
    outer->addWidget(scroll);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(1);
    outer->addWidget(line);

    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("widget_2"));
    auto *buttonsLayout = new QVBoxLayout(buttons);
    buttonsLayout->setContentsMargins(16, 16, 16, 16);
    buttonsLayout->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch();
    m_clear = new QPushButton(tr("Clear Filter"), buttons);
    m_clear->setObjectName(QStringLiteral("clearFilter"));
    m_clear->setFixedSize(89, 32);
    m_confirm = new QPushButton(tr("OK"), buttons);
    m_confirm->setObjectName(QStringLiteral("confirm"));
    m_confirm->setFixedSize(88, 32);
    row->addWidget(m_clear);
    row->addWidget(m_confirm);
    buttonsLayout->addLayout(row);
    outer->addWidget(buttons);

    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_clear, &QPushButton::clicked, this, &CommentFilter::slotClearFilterClicked);
    // Hides before it signals, so the pop-up is gone while the list is filtered. The chips outlive
    // the hiding, and their checks can still be read.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        hide();
        Q_EMIT signalConfirm();
    });
}

CommentFilter::~CommentFilter() = default;

// Deletes the chips at once, so it must not run from a chip's own signal. The lists of known
// values have to go with them, or addFilter() would take a value for listed and make no chip.
// Emptying the checked lists matters as well, because getFilter() only appends to them.
void CommentFilter::clearData()
{
    qDeleteAll(m_chips);
    m_chips.clear();
    m_authors.clear();
    m_types.clear();
    m_colors.clear();
    m_checkedAuthors.clear();
    m_checkedTypes.clear();
    m_checkedColors.clear();
}

// The chip's parent is the section's frame, found through the layout. name is a QString for
// authors and types but a QColor for colours, and getFilter() tells them apart by that type.
QPushButton *CommentFilter::addChip(FlowLayout *layout, const QString &type, const QVariant &name, const QString &label)
{
    auto *chip = new QPushButton(layout->parentWidget());
    chip->setProperty("name", name);
    chip->setProperty("type", type);
    chip->setCheckable(true);
    layout->addWidget(chip);
    m_chips.append(chip);
    // clicked fires for the user's clicks but not for setChecked(), so restoring or clearing
    // checks sends no usage event.
    connect(chip, &QPushButton::clicked, this, [label] { sendGa(label); });
    return chip;
}

void CommentFilter::addFilter(const CommentItem *item)
{
    if (!item)
        return;
    const QString author = item->getAuthor();
    // Comments without an author get no author chip. The comparison is case-sensitive: "Ann" and
    // "ann" become two chips.
    if (!author.isEmpty() && !m_authors.contains(author)) {
        QPushButton *chip = addChip(m_authorLayout, QStringLiteral("author"), author, QStringLiteral("FilterByAuthor"));
        chip->setObjectName(QStringLiteral("FilterButton"));
        chip->setToolTip(author);
        // Only the shown text is cut, in the middle, to 156 pixels; the tool tip and the name
        // property keep the whole author.
        chip->setText(QFontMetrics(chip->font()).elidedText(author, Qt::ElideMiddle, 156));
        chip->setChecked(m_selectedNames.contains(author));
        m_authors.append(author);
    }
    const int type = item->getCommentType();
    if (!m_types.contains(type)) {
        const QString name = CommentModel::getTypeString(type);
        QPushButton *chip = addChip(m_typeLayout, QStringLiteral("type"), name, QStringLiteral("FilterByType"));
        chip->setObjectName(QStringLiteral("FilterButton"));
        chip->setIcon(CommentModel::getTypeIcon(type));
        chip->setText(name);
        chip->setToolTip(name);
        chip->setChecked(m_selectedNames.contains(name));
        m_types.append(type);
    }
    const QColor color = item->getColor();
    // A near match shares the chip of the colour listed first: after (200, 0, 0), (201, 1, 1) is 3
    // away and adds nothing, while (202, 1, 1) is 4 away and gets its own.
    if (indexOfColor(color) == -1) {
        QPushButton *chip = addChip(m_colorLayout, QStringLiteral("color"), color, QStringLiteral("FilterByColor"));
        chip->setObjectName(QStringLiteral("FilterColorButton"));
        chip->setFixedSize(20, 20);
        // The selector goes by the object name set above. A radius of 10 on a 20-pixel button
        // makes a circle; when checked, the 5-pixel border on both sides leaves a dot 10 pixels
        // wide.
        chip->setStyleSheet(
            QStringLiteral(
                "QPushButton#FilterColorButton {background-color: %1;border-radius: 10px;border: 1px solid %2;}"
                // Checked: the dot shrinks inside a double ring, which shows on a dot of any colour.
                "QPushButton#FilterColorButton:checked {border: 5px double #2f7cf6;background-clip: padding;}")
                .arg(color.name(QColor::HexRgb), color.darker(150).name(QColor::HexRgb)));
        chip->setChecked(m_selectedNames.contains(color.name(QColor::HexRgb)));
        m_colors.append(color);
    }
}

void CommentFilter::popup(const QPoint &globalPos)
{
    move(globalPos);
    show();
}

// Call it once per round, before getAuthor(), getType() and getColor(), which hand out the lists
// filled here. With the author "Ann" and an opaque red checked it returns "Ann|#ff0000".
QString CommentFilter::getFilter()
{
    m_selectedNames.clear();
    QStringList names;
    for (QPushButton *chip : std::as_const(m_chips)) {
        const QVariant name = chip->property("name");
        const QString text = name.typeId() == QMetaType::QColor ? colorName(name.value<QColor>()) : name.toString();
        if (chip->isChecked()) {
            names.append(text);
            m_selectedNames.append(text);
            const QString type = chip->property("type").toString();
            if (type == QLatin1String("author"))
                m_checkedAuthors.append(text);
            else if (type == QLatin1String("type"))
                m_checkedTypes.append(text);
            else if (type == QLatin1String("color"))
                m_checkedColors.append(name.value<QColor>());
        } else {
            m_selectedNames.removeOne(text);
        }
    }
    return names.join(QLatin1Char('|'));
}

QString CommentFilter::getAuthor() const
{
    return CommentSortFilterProxyModel::joinNames(m_checkedAuthors);
}

QString CommentFilter::getType() const
{
    return CommentSortFilterProxyModel::joinNames(m_checkedTypes);
}

int CommentFilter::indexOfColor(const QColor &color) const
{
    for (int i = 0; i < m_colors.size(); ++i) {
        if (PdfCommon::areColorsSimilar(color, m_colors.at(i), 3))
            return i;
    }
    return -1;
}

void CommentFilter::slotClearFilterClicked()
{
    for (QPushButton *chip : std::as_const(m_chips))
        chip->setChecked(false);
    m_selectedNames.clear();
}
