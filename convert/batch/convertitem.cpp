/*
 * Builds the rows of the batch conversion list and the button that adds files to it. A row keeps
 * one file's path, output path, page count and status; clicks on Remove, Restart and the unlock
 * button leave as signals, so the owner does the work and then updates the row through setRow,
 * setStatus and setTotalCount. Whether the page range can be edited depends on the status, a known
 * page count and whether the target takes a range, so those calls meet in the same enable and
 * disable helpers. Typed page numbers pass a validator, and a finished edit moves the other box if
 * the two are out of order.
 */
#include "convert/batch/convertitem.h"

#include "widgets/doublevaliedit.h"
#include "widgets/openfolder.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolTip>

namespace {

// Text that is no number counts as 0, which lies below the first page and so also stands for an
// empty box.
int decimal(const QString &text)
{
    return readTypedInteger(text, nullptr);
}

QLabel *fixedLabel(const char *name, int width, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFixedSize(width, 24);
    return label;
}

QPushButton *optionButton(const char *name, const QString &icon, const QString &tip, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(20, 20);
    button->setIconSize(QSize(20, 20));
    button->setIcon(QIcon(icon));
    button->setToolTip(tip);
    return button;
}

} // namespace

// Refuses a number outside the range at once, where QIntValidator alone may let one that is too
// large stand as unfinished. With 20 pages, "2" is accepted, but a following "5" makes 25 and is
// refused. Empty text stays allowed so that a box can be cleared before retyping.
QValidator::State CustomIntValidator::validate(QString &input, int &pos) const
{
    if (input.isEmpty())
        return Intermediate;
    const int value = decimal(input);
    if (value < bottom() || value > top())
        return Invalid;
    return QIntValidator::validate(input, pos);
}

// QLineEdit calls this when Return is pressed or the focus leaves while the text is not
// acceptable. An emptied box reads as 0, below the bottom of 1, and so gets "1", after which
// editingFinished can follow with a number in the box.
void CustomIntValidator::fixup(QString &input) const
{
    if (decimal(input) < bottom())
        input = QString::number(bottom());
}

ConvertPageRange::ConvertPageRange(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ConvertPageRange"));
    setWindowTitle(tr("Form"));
    setFixedSize(130, 24);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(6);
    layout->setContentsMargins(0, 0, 0, 0);
    m_begin = new QLineEdit(this);
    m_begin->setObjectName(QStringLiteral("begin"));
    m_end = new QLineEdit(this);
    m_end->setObjectName(QStringLiteral("end"));
    for (QLineEdit *edit : {m_begin, m_end}) {
        edit->setFixedSize(40, 24);
        edit->setAlignment(Qt::AlignCenter);
        edit->setFocusPolicy(Qt::ClickFocus);
    }
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFixedSize(8, 1);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(m_begin);
    layout->addWidget(line);
    layout->addWidget(m_end);
    layout->addSpacerItem(new QSpacerItem(28, 24, QSizePolicy::Fixed, QSizePolicy::Fixed));
    // Lets a click beside the boxes take the focus from one of them, which ends the edit and so
    // runs the fixup and the ordering below.
    setFocusPolicy(Qt::ClickFocus);
    // One validator serves both boxes, so setPageNumber moves the limits of both at once. The
    // range 1 to 0 holds no number: nothing can be typed until a page count arrives.
    m_validator = new CustomIntValidator(1, 0, this);
    m_begin->setValidator(m_validator);
    m_end->setValidator(m_validator);

    // The box edited last wins and the other follows: with 2 to 5 shown, a start of 8 makes it 8
    // to 8. setText does not emit editingFinished, so the two handlers cannot set each other off.
    connect(m_begin, &QLineEdit::editingFinished, this, [this] {
        const int start = decimal(m_begin->text());
        if (start > decimal(m_end->text()))
            m_end->setText(QString::number(start));
    });
    // The mirror case: with 4 to 9 shown, an end of 3 pulls the start down to 3.
    connect(m_end, &QLineEdit::editingFinished, this, [this] {
        const int end = decimal(m_end->text());
        if (end < decimal(m_begin->text()))
            m_begin->setText(QString::number(end));
    });
}

// Starts the range afresh as 1 to n, dropping what was typed. For a count of 0 or less both boxes
// go blank, and getStartPage and getEndPage then return 0.
void ConvertPageRange::setPageNumber(int n)
{
    m_pageNumber = n;
    m_validator->setRange(1, n);
    if (n <= 0) {
        m_begin->clear();
        m_end->clear();
    } else {
        m_begin->setText(QStringLiteral("1"));
        m_end->setText(QString::number(n));
    }
}

int ConvertPageRange::getStartPage() const
{
    return decimal(m_begin->text());
}

int ConvertPageRange::getEndPage() const
{
    return decimal(m_end->text());
}

// The status cell holds an icon, an unlock button and a progress bar. The constructor hides none
// of the three, so a new row needs a setStatus call to show the right one.
ConvertItem::ConvertItem(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConvertItem"));
    QFont font = QToolTip::font();
    font.setKerning(false);
    setFont(font);

    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(8);
    layout->setContentsMargins(16, 14, 16, 14);
    m_noLab = fixedLabel("noLab", 40, this);
    m_nameLab = fixedLabel("nameLab", 186, this);
    m_totalLab = fixedLabel("totalLab", 106, this);
    m_range = new ConvertPageRange(this);
    m_range->setObjectName(QStringLiteral("pageRange"));

    auto *status = new QWidget(this);
    status->setObjectName(QStringLiteral("status"));
    status->setFixedSize(106, 24);
    auto *statusLayout = new QHBoxLayout(status);
    statusLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    statusLayout->setSpacing(0);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    m_tips = new QLabel(status);
    m_tips->setObjectName(QStringLiteral("ConvStTips"));
    m_tips->setFixedSize(20, 20);
    QFont tipsFont = m_tips->font();
    tipsFont.setKerning(false);
    m_tips->setFont(tipsFont);
    m_unlock = new QPushButton(status);
    m_unlock->setObjectName(QStringLiteral("ConvStUnlock"));
    m_unlock->setFixedSize(76, 24);
    m_progress = new QProgressBar(status);
    m_progress->setObjectName(QStringLiteral("ConvStProgress"));
    m_progress->setFixedSize(64, 4);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    statusLayout->addWidget(m_tips);
    statusLayout->addWidget(m_unlock);
    statusLayout->addWidget(m_progress);

    auto *option = new QWidget(this);
    option->setObjectName(QStringLiteral("optionWidget"));
    option->setFixedSize(80, 24);
    option->setAttribute(Qt::WA_TranslucentBackground);
    auto *optionLayout = new QHBoxLayout(option);
    optionLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    optionLayout->setSpacing(4);
    optionLayout->setContentsMargins(0, 0, 0, 0);
    m_close = optionButton("ConvertClose", QStringLiteral(":/img/convert/convertClose.png"), tr("Remove"), option);
    m_restart =
        optionButton("ConvertRestart", QStringLiteral(":/img/convert/convertRestart.svg"), tr("Restart"), option);
    m_explorer = optionButton("ConvertExplorer", QStringLiteral(":/img/convert/convertExplorer.svg"),
                              tr("Open File Directory"), option);
    optionLayout->addWidget(m_close);
    optionLayout->addWidget(m_restart);
    optionLayout->addWidget(m_explorer);
    optionLayout->addStretch();
    m_restart->hide();

    layout->addWidget(m_noLab);
    layout->addWidget(m_nameLab);
    layout->addWidget(m_totalLab);
    layout->addWidget(m_range);
    layout->addWidget(status);
    layout->addWidget(option);

    connect(m_close, &QPushButton::clicked, this, [this] { emit deleteItem(this); });
    // Sends the position held at the time of the click, so rows behind a removed one need a new
    // setRow, or Restart would name another row.
    connect(m_restart, &QPushButton::clicked, this, [this] { emit itemRestart(m_row); });
    connect(m_explorer, &QPushButton::clicked, this, [this] { openContainingFolder(outFilePath()); });
    connect(m_unlock, &QPushButton::clicked, this, [this] { emit itemlockPress(this); });
}

// Takes an index counted from 0 and shows it counted from 1: row 0 reads "1".
void ConvertItem::setRow(int row)
{
    m_row = row;
    m_noLab->setText(QString::number(row + 1));
}

// completeBaseName drops just the last suffix, so "a.b.pdf" shows as "a.b". A name too wide for
// the label loses its middle, and the tooltip keeps it in full.
void ConvertItem::setData(QListWidgetItem *item, const QString &path)
{
    m_item = item;
    m_filePath = path;
    const QString name = QFileInfo(path).completeBaseName();
    m_nameLab->setText(QFontMetrics(font()).elidedText(name, Qt::ElideMiddle, m_nameLab->width()));
    m_nameLab->setToolTip(name);
}

// The first switch picks what the status cell shows, the second sets the page range and the
// buttons. Unreadable has no case in either: the cell keeps what it showed, while the second
// switch's default treats the row like an added one.
void ConvertItem::setStatus(StatusFlag status)
{
    m_status = status;
    switch (status) {
    case Added:
    case Ready:
        m_unlock->hide();
        m_tips->hide();
        m_progress->hide();
        break;
    case Locked:
        m_unlock->show();
        m_tips->hide();
        m_progress->hide();
        break;
    case Succeeded:
    case Failed:
        m_unlock->hide();
        m_tips->setPixmap(QIcon(status == Succeeded ? QStringLiteral(":/img/convert/convertSuccess.svg")
                                                    : QStringLiteral(":/img/convert/convertFail.png"))
                              .pixmap(16, 16));
        m_progress->hide();
        m_tips->show();
        break;
    case Converting:
        m_unlock->hide();
        m_tips->hide();
        m_progress->show();
        break;
    default:
        break;
    }
    switch (status) {
    case Failed:
        // m_pageCount is still -1 when no page count was ever learned; the range then has no
        // limits to type within and is left as it was.
        if (m_pageCount != -1)
            enablePageNumber();
        m_restart->show();
        m_close->show();
        break;
    case Converting:
        m_close->hide();
        disabelPageNumber();
        break;
    default:
        enablePageNumber();
        m_close->show();
        m_restart->hide();
        break;
    }
}

// Hides QWidget::setToolTip, which is not virtual: called through a QWidget pointer, the tip would
// go to the whole row instead of the icon. setStatus shows the icon for Succeeded and Failed.
void ConvertItem::setToolTip(const QString &tip)
{
    m_tips->setToolTip(tip);
}

void ConvertItem::disabelPageNumber()
{
    if (m_range->isEnabled())
        m_range->setEnabled(false);
}

// Brings the range in line with m_rangeOffered, so for a whole-file target this call disables it.
void ConvertItem::enablePageNumber()
{
    if (m_range->isEnabled() != m_rangeOffered)
        m_range->setEnabled(m_rangeOffered);
}

// With 10 pages and 3 to 5 typed, false sets 3 and 5 aside and shows 1 to 10; a later true puts 3
// to 5 back. A second false in a row finds m_rangeOffered already off and leaves the kept texts
// alone.
void ConvertItem::setRangeOffered(bool offered)
{
    if (!offered) {
        // A format that converts the whole file shows the whole file, not a range it does not apply; the range
        // the user set is kept for a format that takes one again.
        if (m_rangeOffered)
            m_keptRange = {m_range->beginEdit()->text(), m_range->endEdit()->text()};
        if (m_pageCount > 0)
            m_range->setPageNumber(m_pageCount);
    } else if (!m_rangeOffered && !m_keptRange.isEmpty()) {
        m_range->beginEdit()->setText(m_keptRange.value(0));
        m_range->endEdit()->setText(m_keptRange.value(1));
        m_keptRange.clear();
    }
    // Set before enablePageNumber, which reads it. A converting row, or a failed one without a
    // page count, is not opened here, in step with setStatus.
    m_rangeOffered = offered;
    if (!offered)
        disabelPageNumber();
    else if (m_status != Converting && (m_status != Failed || m_pageCount != -1))
        enablePageNumber();
}

QString ConvertItem::outFilePath() const
{
    return m_outFilePath.isEmpty() ? m_filePath : m_outFilePath;
}

// A count of 0 or less shows "-", which totalCount reads back as 0, and empties the range.
// m_pageCount then keeps its last value, or -1 if no count was ever known.
void ConvertItem::setTotalCount(int n)
{
    // A new count starts the range afresh.
    m_keptRange.clear();
    if (n <= 0) {
        m_totalLab->setText(QStringLiteral("-"));
    } else {
        m_pageCount = n;
        m_totalLab->setText(QString::number(n));
    }
    m_range->setPageNumber(n);
}

int ConvertItem::totalCount() const
{
    return decimal(m_totalLab->text());
}

// Resets the range boxes alone; unlike setTotalCount it leaves the total shown, m_pageCount and
// the kept range as they are.
void ConvertItem::setPageCount(int n)
{
    m_range->setPageNumber(n);
}

int ConvertItem::getStartPage() const
{
    return m_range->getStartPage();
}

int ConvertItem::getEndPage() const
{
    return m_range->getEndPage();
}

// QProgressBar ignores a value outside its range, here 0 to 100, and keeps the last one.
void ConvertItem::setValue(int value)
{
    m_progress->setValue(value);
}

int ConvertItem::value() const
{
    return m_progress->value();
}

// Leaves out the folder button, which keeps working while the others are held. Enabling a button
// does not show it: visibility belongs to setStatus.
void ConvertItem::setButtonsEnabled(bool enabled)
{
    for (QPushButton *button : {m_close, m_restart, m_unlock})
        button->setEnabled(enabled);
}

AddConvFileBtn::AddConvFileBtn(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_main = new QPushButton(tr("Add Files"), this);
    m_main->setObjectName(QStringLiteral("ConvAddfileBtu"));
    m_main->setFixedSize(84, 24);
    m_option = new QPushButton(this);
    m_option->setObjectName(QStringLiteral("ConvOption"));
    m_option->setFixedSize(24, 24);
    layout->addWidget(m_main);
    layout->addWidget(m_option);

    m_menu = new QMenu(this);
    m_menu->setWindowFlag(Qt::NoDropShadowWindowHint);
    m_menu->setFixedSize(121, 112);
    connect(m_menu->addAction(tr("Add Opened Files")), &QAction::triggered, this, &AddConvFileBtn::toAddOpenFiles);
    connect(m_menu->addAction(tr("Add Files")), &QAction::triggered, this, &AddConvFileBtn::toAddFiles);
    connect(m_menu->addAction(tr("Add Folder")), &QAction::triggered, this, &AddConvFileBtn::toAddFolder);

    connect(m_main, &QPushButton::clicked, this, &AddConvFileBtn::toAddFiles);
    // The option button starts 84 pixels right of the main one, with no gap between them, so
    // moving its origin by -84 across and 24 down opens the menu under the left edge of the pair.
    connect(m_option, &QPushButton::clicked, this,
            [this] { m_menu->exec(m_option->mapToGlobal(QPoint(-m_main->width(), m_option->height()))); });
}
