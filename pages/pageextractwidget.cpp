/*
 * Collects which pages to extract and how, and keeps the result in m_pageList. The list has two
 * sources: parseInput fills it from the typed range, and onPushPageIndex fills it from the chosen
 * page set, so the latter has to be called before pageList is read. setParam prepares the dialog
 * for each use and goes through the same radio handling as a click. Each change of the text runs
 * checkText, which colours the field and enables or disables the dialog's button through
 * SigButtonEnable.
 */
#include "pages/pageextractwidget.h"

#include "app/pdfcommon.h"
#include "pages/pagemanageitem.h"
#include "pages/pagemanageview.h"
#include "widgets/defaultpaintlineedit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

PageExtractWidget::PageExtractWidget(PageManageView *view, QWidget *parent) : AbsDialogWidget(parent), m_view(view)
{
    // The widgets must exist before the connections below, which use m_edit and m_group.
    initUi();
    connect(m_edit, &QLineEdit::editingFinished, this, &PageExtractWidget::parseInput);
    connect(m_edit, &QLineEdit::textChanged, this, &PageExtractWidget::checkText);
    connect(m_group, &QButtonGroup::buttonClicked, this, &PageExtractWidget::onRadioClicked);
}

void PageExtractWidget::initUi()
{
    setWindowTitle(tr("Extract"));
    setObjectName(QStringLiteral("pageExtract"));
    setFixedSize(480, 261);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 16);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("pageExtractFrame"));
    outer->addWidget(frame);
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("pageExtractBottomLine"));
    line->setFixedHeight(1);
    outer->addWidget(line);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto *rangeLabel = new QLabel(QStringLiteral("Page Range"), frame);
    rangeLabel->setObjectName(QStringLiteral("pageRangeLabel"));
    column->addWidget(rangeLabel);
    auto *allRow = new QHBoxLayout;
    allRow->setSpacing(6);
    m_allRadio = new QRadioButton(frame);
    m_allRadio->setObjectName(QStringLiteral("allPageRadio"));
    m_allRadio->setFixedSize(16, 16);
    m_combo = new QComboBox(frame);
    m_combo->setFixedHeight(32);
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The order is fixed by other code: onPushPageIndex tests the indices 0 to 4, and
    // getInputContent uses the index to pick its keyword.
    m_combo->addItems({tr("All pages"), tr("Landscape pages"), tr("Portrait pages"), tr("Even pages"), tr("Odd pages")});
    allRow->addWidget(m_allRadio);
    allRow->addWidget(m_combo);
    column->addLayout(allRow);

    auto *customRow = new QHBoxLayout;
    customRow->setSpacing(6);
    m_customRadio = new QRadioButton(frame);
    m_customRadio->setObjectName(QStringLiteral("customRadio"));
    m_customRadio->setFixedSize(16, 16);
    m_customLabel = new QLabel(QStringLiteral("Custom"), frame);
    m_customLabel->setFixedHeight(20);
    // The suffix is a start value; parseInput sets it again with the document's page count.
    m_edit = new DefaultPaintLineEdit(QStringLiteral(" / 200"), QColor(153, 154, 155), frame);
    m_edit->setObjectName(QStringLiteral("customLineEdit"));
    m_edit->setFixedHeight(28);
    m_edit->setProperty("state", QStringLiteral("normal"));
    // Limits typing to digits, commas and hyphens; whether they form a range is left to checkText.
    // The pattern also matches an empty text, so editingFinished still comes, and parseInput runs,
    // after the field was emptied.
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-,0-9]*")), m_edit));
    m_exampleLabel = new QLabel(tr("e.g. 1,5-9,12"), frame);
    m_tipLabel = new QLabel(frame);
    m_tipLabel->setObjectName(QStringLiteral("toolTipLabel"));
    m_tipLabel->setFixedSize(16, 16);
    m_tipLabel->setToolTip(QStringLiteral("If you want to extract pages 3,5,8, please enter \"3,5,8\" in the\r text "
                                          "box.\rIf you want to extract pages from 3 to 8, please enter \"3-8\" \rin "
                                          "the text box."));
    for (QWidget *w :
         {static_cast<QWidget *>(m_customRadio), static_cast<QWidget *>(m_customLabel), static_cast<QWidget *>(m_edit),
          static_cast<QWidget *>(m_exampleLabel), static_cast<QWidget *>(m_tipLabel)})
        customRow->addWidget(w);
    customRow->addStretch();
    column->addLayout(customRow);
    // Done by hand because checking m_allRadio below emits no buttonClicked, so onRadioClicked
    // does not run. It must follow the creation of the combo box and of all the custom widgets it
    // touches.
    setCustomEnabled(false);

    auto *moreLabel = new QLabel(QStringLiteral("More Options"), frame);
    moreLabel->setObjectName(QStringLiteral("extractMoreLabel"));
    moreLabel->setFixedHeight(22);
    column->addWidget(moreLabel);
    m_deleteBox = new QCheckBox(QStringLiteral("Delete pages after extracting"), frame);
    m_deleteBox->setObjectName(QStringLiteral("deleteCheckBox"));
    m_deleteBox->setFixedHeight(20);
    column->addWidget(m_deleteBox);
    m_separateBox = new QCheckBox(QStringLiteral("Extract pages as separate files"), frame);
    m_separateBox->setObjectName(QStringLiteral("separateCheckBox"));
    m_separateBox->setFixedHeight(20);
    column->addWidget(m_separateBox);

    m_group = new QButtonGroup(this);
    m_group->addButton(m_allRadio);
    m_group->addButton(m_customRadio);
    m_allRadio->setChecked(true);
}

// Exactly one side is usable at a time: the page set or the typed range. The custom radio itself
// is left out, as it must stay clickable to switch over.
void PageExtractWidget::setCustomEnabled(bool on)
{
    m_combo->setEnabled(!on);
    for (QWidget *w : {static_cast<QWidget *>(m_customLabel), static_cast<QWidget *>(m_edit),
                       static_cast<QWidget *>(m_exampleLabel), static_cast<QWidget *>(m_tipLabel)})
        w->setEnabled(on);
}

// Runs for a real click and for the signal that setParam emits itself. The list is emptied because
// it belonged to the former choice; parseInput or onPushPageIndex fills it again.
void PageExtractWidget::onRadioClicked(QAbstractButton *button)
{
    m_pageList.clear();
    m_customChosen = button != m_allRadio;
    if (button == m_allRadio) {
        setCustomEnabled(false);
        m_edit->clear();
    } else {
        setCustomEnabled(true);
    }
    // Called directly because the verdict depends on the choice as well as on the text: an empty
    // field is fine with a page set but not with a custom range, and switching between them need
    // not change the text.
    checkText(m_edit->text());
}

// Sorts its own copy, then extends each run while the next number is exactly one higher. For 9, 5,
// 6, 7, 1, 12 the run from 5 stops at 7, since 9 is not 8, and the result is "1,5-7,9,12". An
// empty list gives an empty text. The numbers should be distinct, as a repeated one ends its run.
QString PageExtractWidget::rangeText(QList<int> pageNumbers)
{
    std::sort(pageNumbers.begin(), pageNumbers.end());
    QStringList parts;
    int i = 0;
    while (i < pageNumbers.size()) {
        int j = i;
        while (j + 1 < pageNumbers.size() && pageNumbers.at(j + 1) == pageNumbers.at(j) + 1)
            ++j;
        parts.append(j == i
                         ? QString::number(pageNumbers.at(i))
                         : QString::number(pageNumbers.at(i)) + QLatin1Char('-') + QString::number(pageNumbers.at(j)));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

void PageExtractWidget::setParam()
{
    const QList<PageManageItem *> selected = m_view ? m_view->getSelectedPageItems() : QList<PageManageItem *>();
    if (selected.isEmpty()) {
        // setChecked does not emit buttonClicked, so the signal is emitted here to run
        // onRadioClicked as a click would.
        Q_EMIT m_group->buttonClicked(m_allRadio);
        m_edit->clear();
        m_combo->setCurrentIndex(0);
        m_allRadio->setChecked(true);
        return;
    }
    // Each use starts from the first set, as without a selection; it stays on show beside a typed range.
    m_combo->setCurrentIndex(0);
    QList<int> numbers;
    // Items count from 0, while the field shows page numbers from 1.
    for (PageManageItem *item : selected)
        numbers.append(item->getPageIndex() + 1);
    Q_EMIT m_group->buttonClicked(m_customRadio);
    m_edit->setText(rangeText(numbers));
    m_customRadio->setChecked(true);
    // setText fires textChanged but not editingFinished, so the list has to be read from the new
    // text here.
    parseInput();
}

void PageExtractWidget::parseInput()
{
    const int count = m_view ? m_view->getPageCount() : 0;
    m_edit->setDefaultText(QStringLiteral(" \\ ") + QString::number(count));
    QString text = m_edit->text();
    m_pageList = PdfCommon::CustomPageRange(text, count, false);
    // If the text was corrected, setText fires textChanged and checkText judges the new form; an
    // unchanged text fires nothing.
    m_edit->setText(text);
}

// CustomPageRange rewrites the text it is given, so it works on a copy, and its page list is not
// used here. The input counts as valid when the rewriting changed nothing.
void PageExtractWidget::checkText(const QString &typed)
{
    QString text = typed;
    PdfCommon::CustomPageRange(text, m_view ? m_view->getPageCount() : 0, false);
    const bool ok = text == typed;
    m_edit->setProperty("state", ok ? QStringLiteral("normal") : QStringLiteral("error"));
    // A style sheet does not look at a changed dynamic property by itself; unpolish and polish
    // make it apply the rules for the new state.
    m_edit->style()->unpolish(m_edit);
    m_edit->style()->polish(m_edit);
    // An empty range names no page: Extract would close the dialog and do nothing. (A range in normal form is
    // empty only when nothing is typed or a number ran past the last page.)
    Q_EMIT SigButtonEnable(0, ok && !(m_customChosen && text.isEmpty()));
}

// With the custom radio checked it returns early and keeps the list that parseInput made.
// Otherwise it builds a list of indices counted from 0.
void PageExtractWidget::onPushPageIndex()
{
    if (!m_allRadio->isChecked())
        return;
    m_pageList.clear();
    const int choice = m_combo->currentIndex();
    const int count = m_view ? m_view->getPageCount() : 0;
    // The landscape and portrait sets compare page sizes, so the view is asked to read them first;
    // the other sets need just the index.
    if (count > 0 && (choice == 1 || choice == 2))
        m_view->readPageSizes();
    for (int i = 0; i < count; ++i) {
        const QSizeF size = m_view->getPageItem(i)->getPixmapSize();
        // A square page counts as portrait, so each page is in exactly one of the two sets. Even
        // and odd refer to page numbers: index 1 is page 2, so the even set takes indices with
        // remainder 1.
        const bool admit = (choice == 0) || (choice == 1 && size.width() > size.height()) ||
                           (choice == 2 && size.width() <= size.height()) || (choice == 3 && i % 2 == 1) ||
                           (choice == 4 && i % 2 == 0);
        if (admit)
            m_pageList.append(i);
    }
}

bool PageExtractWidget::isDelete() const
{
    return m_deleteBox->isChecked();
}

bool PageExtractWidget::isSeperate() const
{
    return m_separateBox->isChecked();
}

// A typed text wins over the combo box. Choosing the page-set radio empties the field, so the
// keyword is returned then.
QString PageExtractWidget::getInputContent() const
{
    if (!m_edit->text().isEmpty())
        return m_edit->text();
    // Fixed words that do not follow the interface language, in the order of the combo box: index
    // 3, the even pages, gives "even". Without a current entry the index is -1 and the result is
    // empty.
    static const char *const keywords[] = {"all", "landscape", "Portrait", "even", "Odd"};
    const int choice = m_combo->currentIndex();
    return choice >= 0 && choice < 5 ? QLatin1String(keywords[choice]) : QString();
}
