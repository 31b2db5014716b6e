/*
 * Copies the crop rectangle of one page to the pages of a document view that the user picks by
 * number and parity. SetPageItem records the source page and has UpdateData fill the fields from
 * it; pressing OK runs slotOkBtn, which walks the view's pages and gives each one the rectangle or
 * clears its frame. The view's list of cropped pages is shared state: UpdateData reads it to
 * decide whether to refill the fields and empties it when it does, and slotOkBtn builds it anew.
 */
#include "pages/pagerangedlg.h"

#include "pages/cropbtnwidget.h"
#include "pages/cropmodemanager.h"
#include "pages/croppage.h"
#include "document/docbusinesscontroller.h"
#include "view/documentview.h"
#include "view/pageitem.h"
#include "widgets/doublevaliedit.h"
#include "widgets/intvaliedit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Registered once, so that the dialog can be made by its type name.
const int kRegistered = qRegisterMetaType<PageRangeDlg *>();

} // namespace

// The parent doubles as the view to work on. With any other parent m_view is null, and UpdateData
// and slotOkBtn return before touching a page.
PageRangeDlg::PageRangeDlg(QWidget *parent) : QDialog(parent), m_view(qobject_cast<DocumentView *>(parent))
{
    // Uses the constant once, so that the compiler does not warn about it as unused.
    Q_UNUSED(kRegistered)
    setFixedSize(350, 265);
    CreateUi();
}

PageRangeDlg::~PageRangeDlg() = default;

void PageRangeDlg::CreateUi()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 0, 30);
    column->setSpacing(20);
    column->addWidget(new QLabel(tr("Page Range"), this));
    m_group = new QButtonGroup(this);
    m_allRadio = new QRadioButton(tr("All Page"), this);
    m_group->addButton(m_allRadio, 0);
    column->addWidget(m_allRadio);

    auto *rangeRow = new QHBoxLayout;
    rangeRow->setSpacing(6);
    m_rangeRadio = new QRadioButton(tr("The"), this);
    m_group->addButton(m_rangeRadio, 1);
    m_fromEdit = new IntValiEdit(this);
    m_fromEdit->setFixedSize(65, 28);
    m_toEdit = new IntValiEdit(this);
    m_toEdit->setFixedSize(65, 28);
    // The 31 only fills the label until UpdateData writes the view's page count.
    m_countLabel = new QLabel(tr("/%1page").arg(31), this);
    m_invalidLabel = new QLabel(tr("Invalid!"), this);
    m_invalidLabel->setStyleSheet(QStringLiteral("color: red;"));
    m_invalidLabel->hide();
    rangeRow->addWidget(m_rangeRadio);
    rangeRow->addWidget(m_fromEdit);
    rangeRow->addWidget(new QLabel(tr("-"), this));
    rangeRow->addWidget(m_toEdit);
    rangeRow->addWidget(m_countLabel);
    rangeRow->addWidget(m_invalidLabel);
    rangeRow->addStretch();
    column->addLayout(rangeRow);

    auto *applyRow = new QHBoxLayout;
    applyRow->addWidget(new QLabel(tr("Apply to"), this));
    m_applyTo = new QComboBox(this);
    m_applyTo->setFixedSize(136, 28);
    m_applyTo->addItems({tr("Odd and Even"), tr("Odd-numbered"), tr("Even-numbered")});
    applyRow->addWidget(m_applyTo);
    applyRow->addStretch();
    column->addLayout(applyRow);

    auto *okRow = new QHBoxLayout;
    m_okBtn = new QPushButton(tr("OK"), this);
    m_okBtn->setFixedSize(100, 32);
    okRow->addStretch();
    okRow->addWidget(m_okBtn);
    okRow->addStretch();
    column->addLayout(okRow);

    for (IntValiEdit *edit : {m_fromEdit, m_toEdit})
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) {
            m_okBtn->setEnabled(!text.isEmpty());
            m_invalidLabel->setVisible(text.isEmpty());
        });
    // idClicked comes from a user's click and not from setChecked, which is why UpdateData enables
    // the two boxes itself.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        m_fromEdit->setEnabled(id == 1);
        m_toEdit->setEnabled(id == 1);
        m_okBtn->setEnabled(true);
    });
    connect(m_applyTo, &QComboBox::currentIndexChanged, this, [this] { m_okBtn->setEnabled(true); });
    connect(m_okBtn, &QPushButton::pressed, this, &PageRangeDlg::slotOkBtn);
}

void PageRangeDlg::SetPageItem(PageItem *item)
{
    m_pageItem = item;
    UpdateData();
}

void PageRangeDlg::UpdateData()
{
    if (!m_view || !m_pageItem)
        return;
    // A reference to the view's own list, so the clear below empties it for the view too.
    QList<AbstractPageItem *> &list = m_view->cropPageItemList();
    // A page that is already listed keeps the fields as they were last set, and OK stays off until
    // one of them changes.
    if (list.contains(m_pageItem.data())) {
        m_okBtn->setEnabled(false);
        return;
    }
    list.clear();
    const int number = m_pageItem->pageIndex() + 1;
    const int count = m_view->pageCount();
    m_fromEdit->setEnabled(true);
    m_toEdit->setEnabled(true);
    m_fromEdit->validator()->setRange(1, count);
    m_toEdit->validator()->setRange(1, count);
    m_fromEdit->setText(QString::number(number));
    m_toEdit->setText(QString::number(number));
    m_applyTo->setCurrentIndex(0);
    m_rangeRadio->setChecked(true);
    m_countLabel->setText(tr("/%1page").arg(count));
    // Must come last: setText above fires textChanged, whose handler turns OK on.
    m_okBtn->setEnabled(false);
}

void PageRangeDlg::slotOkBtn()
{
    close();
    if (!m_view)
        return;
    const int count = m_view->pageCount();
    int from = 1;
    int to = count;
    if (!m_allRadio->isChecked()) {
        const int a = readTypedInteger(m_fromEdit->text(), nullptr);
        const int b = readTypedInteger(m_toEdit->text(), nullptr);
        // The two numbers may be typed in either order: 8 and 3 still mean pages 3 to 8.
        from = std::min(a, b);
        to = std::max(a, b);
    }
    QList<AbstractPageItem *> &list = m_view->cropPageItemList();
    list.clear();
    CropPage *own = CropPage::of(m_pageItem.data());
    // Without a page there is no rectangle to copy.
    if (!own)
        return;
    const QRectF rect = own->cropRectF();
    QWidget *buttons = nullptr;
    if (QSharedPointer<DocBusinessController> controller = m_view->getDocBC())
        if (auto crop = qSharedPointerObjectCast<CropModeManager>(controller->getModePtr(PDFModeCrop)))
            buttons = crop->GetCropBtnWidget();
    // Noted before the loop and put back after it, so that changing the frames does not leave the
    // buttons shown or hidden differently.
    const bool buttonsShown = buttons && buttons->isVisible();
    const int parity = m_applyTo->currentIndex();
    const QList<AbstractPageItem *> items = m_view->pageItemList();
    for (AbstractPageItem *abstract : items) {
        auto *item = qobject_cast<PageItem *>(abstract);
        if (!item)
            continue;
        const int number = item->pageIndex() + 1;
        // Parity 1 drops even page numbers and parity 2 odd ones: from 2 to 6, Odd-numbered leaves
        // 3 and 5, Even-numbered 2, 4 and 6.
        const bool admitted = number >= from && number <= to && !(parity == 1 && number % 2 == 0) &&
                              !(parity == 2 && number % 2 == 1);
        if (admitted) {
            if (CropPage *frame = CropPage::of(item))
                frame->SetCropRectF(rect, true);
            list.append(item);
            item->update();
        } else if (item != m_pageItem) {
            // The source page keeps its frame even when the range leaves it out, though it is then
            // not in the list.
            item->ClearCropPage();
        }
    }
    if (buttons)
        buttons->setVisible(buttonsShown);
}
