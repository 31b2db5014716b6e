/*
 * Edits the crop frame of one page through four margins and, on saving, carries those margins to a
 * chosen set of pages. SetPageItem records the page's crop and image rectangles; a margin edit
 * then goes through marginChanged, which tests it against the live frame and previews the result
 * on the pages in the view's crop list. Saving rebuilds that list from range and parity, while
 * Cancel goes back to the recorded rectangle. Margins live both in the spin boxes, rounded, and in
 * member fields, and SetSpinValue writes the two together.
 */
#include "pages/selectajustdlg.h"

#include "app/pdfcommon.h"
#include "pages/croppage.h"
#include "view/documentview.h"
#include "view/pageitem.h"
#include "widgets/defaultpaintlineedit.h"
#include "widgets/doublevaliedit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One run of consecutive page numbers per part: 1, 2, 3, 5, 7, 8 gives "1-3,5,7-8".
QString rangeText(QList<int> numbers)
{
    // The runs are found by comparing neighbours, so the numbers must ascend; the list is a copy,
    // and the caller's order stays as it was.
    std::sort(numbers.begin(), numbers.end());
    QStringList parts;
    // i is the first and j the last number of a run, and the next run starts right after j. For 1,
    // 2, 3, 5 the first pass ends with j at the 3 and the second starts at the 5.
    for (int i = 0; i < numbers.size();) {
        int j = i;
        while (j + 1 < numbers.size() && numbers.at(j + 1) == numbers.at(j) + 1)
            ++j;
        parts.append(j == i ? QString::number(numbers.at(i))
                            : QStringLiteral("%1-%2").arg(numbers.at(i)).arg(numbers.at(j)));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

// Gives the number of pixels in one unit, as its uses show: pixels divided by it are units, and a
// margin multiplied by it is in pixels. If a unit took 40 pixels, 100 pixels would read as 2.5.
double unitsPerPx(const QString &unit)
{
    return CropPage::OneUnitValueToPx(unit);
}

} // namespace

// The parent doubles as the view to work on; if it is not a DocumentView, view is null, the page
// count is 0 and margin edits are ignored.
SelectAjustDlg::SelectAjustDlg(QWidget *parent) : QDialog(parent), view(qobject_cast<DocumentView *>(parent))
{
    // A child of the view: a frameless top level cannot be placed everywhere (Wayland).
    setWindowFlags(parent ? Qt::Widget | Qt::FramelessWindowHint : windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(384, 482);
    CreateUi();
    // A child widget that was not hidden explicitly would appear together with its parent.
    hide();
}

SelectAjustDlg::~SelectAjustDlg() = default;

void SelectAjustDlg::CreateUi()
{
    auto *outer = new QVBoxLayout(this);
    // Room for the shadow around the frame: 360 + 2 x 12 and 462 + 8 + 12 give the dialog's 384 x
    // 482.
    outer->setContentsMargins(12, 8, 12, 12);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("cropMainWindow"));
    frame->setFixedSize(360, 462);
    auto *shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 30));
    shadow->setBlurRadius(12);
    frame->setGraphicsEffect(shadow);
    outer->addWidget(frame);

    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(tr("Crop Setting"), frame);
    title->setObjectName(QStringLiteral("cropSettingLabel"));
    title->setFixedHeight(22);
    auto *closeButton = new QPushButton(frame);
    closeButton->setObjectName(QStringLiteral("cropClose"));
    closeButton->setFlat(true);
    closeButton->setFixedSize(16, 16);
    connect(closeButton, &QPushButton::clicked, this, &SelectAjustDlg::close);
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(closeButton);
    auto *titleHolder = new QWidget(frame);
    titleHolder->setFixedHeight(26);
    titleHolder->setLayout(titleRow);
    titleRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(titleHolder);
    column->addSpacing(8);

    auto *unitRow = new QHBoxLayout;
    auto *unitLabel = new QLabel(tr("Unit"), frame);
    unitLabel->setObjectName(QStringLiteral("cropUnit"));
    unitLabel->setFixedSize(30, 16);
    unitComboBox = new QComboBox(frame);
    unitComboBox->setObjectName(QStringLiteral("pageUnitComboBox"));
    unitComboBox->setFixedSize(120, 32);
    unitComboBox->addItems({tr("cm"), tr("mm"), tr("Inches"), tr("Point")});
    connect(unitComboBox, &QComboBox::currentTextChanged, this, &SelectAjustDlg::slotComboBoxChanged);
    unitRow->addWidget(unitLabel);
    unitRow->addWidget(unitComboBox);
    unitRow->addStretch();
    column->addLayout(unitRow);
    column->addSpacing(12);
    auto *marginLabel = new QLabel(tr("Margin Controls"), frame);
    marginLabel->setObjectName(QStringLiteral("cropPageMargin"));
    marginLabel->setFixedHeight(22);
    column->addWidget(marginLabel);
    column->addSpacing(8);

    auto makeSpin = [this, frame](const char *name) {
        auto *box = new TypedDoubleSpinBox(frame);
        box->setObjectName(QLatin1String(name));
        box->setFixedSize(120, 30);
        // The lower bound keeps negative margins out; the upper one is only a wide limit, as
        // SetCropRectF refuses a margin that leaves no frame.
        box->setRange(0, 9999999999.0);
        box->setDecimals(2);
        box->setSingleStep(0.1);
        box->setSuffix(tr("cm"));
        // A margin acts once typing ends: each digit on its way to 100 would move the frame, and with the ratio
        // locked the first digits can leave no room and take it to its 8 x 8 stand-in.
        box->setKeyboardTracking(false);
        return box;
    };
    auto makeIcon = [frame](const char *name) {
        auto *label = new QLabel(frame);
        label->setObjectName(QLatin1String(name));
        label->setFixedSize(28, 28);
        return label;
    };
    topSpin = makeSpin("topDoubleSpin");
    bottomSpin = makeSpin("bottomDoubleSpin");
    leftSpin = makeSpin("leftDoubleSpin");
    rightSpin = makeSpin("rightDoubleSpin");
    connect(topSpin, &QDoubleSpinBox::valueChanged, this, &SelectAjustDlg::slotTopValueChanged);
    connect(bottomSpin, &QDoubleSpinBox::valueChanged, this, &SelectAjustDlg::slotBottomValueChanged);
    connect(leftSpin, &QDoubleSpinBox::valueChanged, this, &SelectAjustDlg::slotLeftValueChanged);
    connect(rightSpin, &QDoubleSpinBox::valueChanged, this, &SelectAjustDlg::slotRightValueChanged);
    auto *firstRow = new QHBoxLayout;
    firstRow->setSpacing(4);
    firstRow->addWidget(makeIcon("cropTop"));
    firstRow->addWidget(topSpin);
    firstRow->addWidget(makeIcon("cropBottom"));
    firstRow->addWidget(bottomSpin);
    column->addLayout(firstRow);
    column->addSpacing(8);
    auto *secondRow = new QHBoxLayout;
    secondRow->setSpacing(4);
    secondRow->addWidget(makeIcon("cropLeft"));
    secondRow->addWidget(leftSpin);
    secondRow->addWidget(makeIcon("cropRight"));
    secondRow->addWidget(rightSpin);
    column->addLayout(secondRow);
    column->addSpacing(8);

    fixedCheck = new QCheckBox(tr("Fixed page width to height ratio"), frame);
    fixedCheck->setObjectName(QStringLiteral("cropFixed"));
    fixedCheck->setFixedHeight(20);
    // clicked, not toggled: the setChecked(false) in SetPageItem and slotRestBtn must not run the
    // slot.
    connect(fixedCheck, &QCheckBox::clicked, this, &SelectAjustDlg::slotFixedRatio);
    column->addWidget(fixedCheck);
    column->addSpacing(12);
    auto *rangeLabel = new QLabel(tr("Page Range"), frame);
    rangeLabel->setObjectName(QStringLiteral("cropPageRange"));
    column->addWidget(rangeLabel);
    column->addSpacing(8);

    rangeGroup = new QButtonGroup(this);
    allRadio = new QRadioButton(tr("All Pages"), frame);
    allRadio->setObjectName(QStringLiteral("cropAllPage"));
    allRadio->setFixedHeight(20);
    rangeGroup->addButton(allRadio, 0);
    column->addWidget(allRadio);
    column->addSpacing(8);

    auto *rangeRow = new QHBoxLayout;
    rangeRow->setSpacing(6);
    selectRadio = new QRadioButton(tr("The"), frame);
    selectRadio->setObjectName(QStringLiteral("cropSelectPage"));
    selectRadio->setFixedHeight(20);
    rangeGroup->addButton(selectRadio, 1);
    rangeLineEdit = new DefaultPaintLineEdit(QStringLiteral(" / 200"), QColor(153, 154, 155), frame);
    rangeLineEdit->setObjectName(QStringLiteral("customCropLineEdit"));
    rangeLineEdit->setFixedHeight(30);
    rangeLineEdit->setProperty("state", QStringLiteral("normal"));
    // Limits only the characters. Text such as "5--" can still be typed, and updateSaveSetting
    // judges whether it is a usable range.
    rangeLineEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-,0-9]*")), rangeLineEdit));
    // Two stages: each change of the text updates the Save button and the error state, but only
    // the end of typing rewrites the text in its normal form.
    connect(rangeLineEdit, &QLineEdit::editingFinished, this, &SelectAjustDlg::parseInput);
    connect(rangeLineEdit, &QLineEdit::textChanged, this, &SelectAjustDlg::updateSaveSetting);
    auto *example = new QLabel(tr("e.g. 1,5-9,12"), frame);
    example->setObjectName(QStringLiteral("cropRangeExample"));
    example->setEnabled(false);
    auto *help = new QLabel(frame);
    help->setObjectName(QStringLiteral("toolTipLabelCrop"));
    help->setFixedSize(16, 16);
    help->setEnabled(false);
    help->setToolTip(QStringLiteral("If you want to extract pages 3,5,8, please enter \"3,5,8\" in the\r text "
                                    "box.\rIf you want to extract pages from 3 to 8, please enter \"3-8\" \rin "
                                    "the text box."));
    help->setToolTipDuration(3000);
    rangeRow->addWidget(selectRadio);
    rangeRow->addWidget(rangeLineEdit);
    rangeRow->addWidget(example);
    rangeRow->addWidget(help);
    rangeRow->addStretch();
    column->addLayout(rangeRow);
    column->addSpacing(8);

    parityComboBox = new QComboBox(frame);
    parityComboBox->setFixedSize(328, 32);
    parityComboBox->addItems({tr("All pages in range"), tr("Odd Pages"), tr("Even Pages")});
    column->addWidget(parityComboBox);

    auto *bottom = new QWidget(frame);
    bottom->setObjectName(QStringLiteral("cropBottomArea"));
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setSpacing(12);
    bottomRow->setContentsMargins(0, 16, 12, 16);
    cancelBtn = new QPushButton(tr("Cancel"), bottom);
    cancelBtn->setObjectName(QStringLiteral("cropCancelBtn"));
    cancelBtn->setFixedSize(88, 32);
    okBtn = new QPushButton(tr("Save Setting"), bottom);
    okBtn->setObjectName(QStringLiteral("cropOkBtn"));
    okBtn->setFixedSize(110, 32);
    bottomRow->addStretch();
    bottomRow->addWidget(cancelBtn);
    bottomRow->addWidget(okBtn);
    column->addStretch();
    column->addWidget(bottom);

    connect(cancelBtn, &QPushButton::clicked, this, &SelectAjustDlg::cancel);
    connect(okBtn, &QPushButton::clicked, this, &SelectAjustDlg::slotOkBtn);
    // Connected once all the widgets exist, because setChecked below already runs it, and
    // updateSaveSetting uses the line edit and the OK button.
    connect(rangeGroup, &QButtonGroup::idToggled, this, [this] {
        rangeLineEdit->setEnabled(selectRadio->isChecked());
        updateSaveSetting();
    });
    connect(parityComboBox, &QComboBox::currentIndexChanged, this, &SelectAjustDlg::updateSaveSetting);
    allRadio->setChecked(true);
    rangeLineEdit->setEnabled(false);
}

int SelectAjustDlg::pageCount() const
{
    return view ? view->pageCount() : 0;
}

QDoubleSpinBox *SelectAjustDlg::spin(RECTTYPE type) const
{
    switch (type) {
    case TOP:
        return topSpin;
    case BOTTOM:
        return bottomSpin;
    case LEFT:
        return leftSpin;
    default:
        return rightSpin;
    }
}

// The last accepted value of one side in the current unit. It can hold more decimals than the box
// shows, and marginChanged goes back to it when an edit is refused.
double SelectAjustDlg::margin(RECTTYPE type) const
{
    switch (type) {
    case TOP:
        return topMargin;
    case BOTTOM:
        return bottomMargin;
    case LEFT:
        return leftMargin;
    default:
        return rightMargin;
    }
}

void SelectAjustDlg::setMargin(RECTTYPE type, double value)
{
    switch (type) {
    case TOP:
        topMargin = value;
        break;
    case BOTTOM:
        bottomMargin = value;
        break;
    case LEFT:
        leftMargin = value;
        break;
    default:
        rightMargin = value;
        break;
    }
}

// The frame as it is now, including previewed edits, unlike openedCropRect. Without a page or a
// frame the result is a null rectangle, which lockedMarginChanged turns away by its size.
QRectF SelectAjustDlg::liveRect() const
{
    CropPage *frame = CropPage::of(pageItem.data());
    return frame ? frame->cropRectF() : QRectF();
}

void SelectAjustDlg::repaintPage()
{
    if (pageItem)
        pageItem->update();
}

// Starts an editing session. The two rectangles recorded here are its fixed reference: margins are
// measured against the image rectangle, and slotRestBtn returns to the crop rectangle however many
// edits come between.
void SelectAjustDlg::SetPageItem(PageItem *item)
{
    pageItem = item;
    CropPage *frame = CropPage::of(item);
    if (!frame)
        return;
    openedCropRect = frame->cropRectF();
    openedPageImageRect = frame->pageImageRectF();
    InitUnitRadioBtns(unit);
    fixedCheck->setChecked(false);
}

// Sets box and field together with the box's signals blocked; otherwise the change would run
// marginChanged as if the user had typed it. The field keeps the decimals that the box rounds
// away.
void SelectAjustDlg::SetSpinValue(RECTTYPE type, double value)
{
    QDoubleSpinBox *box = spin(type);
    {
        const QSignalBlocker blocker(box);
        box->setValue(value);
    }
    setMargin(type, value);
}

// Refills the boxes from the rectangle recorded by SetPageItem, not from the live frame, so a
// caller that wants both to agree must put that rectangle back as well.
void SelectAjustDlg::InitUnitRadioBtns(const QString &which)
{
    fillMargins(which, openedCropRect);
}

// Turns a rectangle into four margins. With an image of 600 x 800 at 0,0 and a rectangle of 400 x
// 600 at 50,80, the pixels are top 80, left 50, right 600 - 450 = 150 and bottom 800 - 680 = 120,
// each then divided by the pixels per unit. An empty image or a rectangle of zero size leaves the
// boxes as they are.
void SelectAjustDlg::fillMargins(const QString &which, const QRectF &O)
{
    const QRectF F = openedPageImageRect;
    if (F.isEmpty() || (O.width() == 0 && O.height() == 0))
        return;
    const double f = unitsPerPx(which);
    SetSpinValue(TOP, O.y() / f);
    SetSpinValue(RIGHT, (F.x() + F.width() - (O.x() + O.width())) / f);
    SetSpinValue(LEFT, O.x() / f);
    SetSpinValue(BOTTOM, (F.y() + F.height() - (O.y() + O.height())) / f);
}

// Puts the rectangle on the dialog's own page as it is, and on the other pages of the crop list as
// the same margins fitted to their own image rectangles. Pages outside that list are not touched
// until the settings are saved.
void SelectAjustDlg::UpdateCropRectF(const QRectF &rect)
{
    if (!view || !pageItem)
        return;
    CropPage *own = CropPage::of(pageItem.data());
    if (own)
        own->restoreCropRectF(rect);
    pageItem->update();
    const QList<AbstractPageItem *> list = view->cropPageItemList();
    for (AbstractPageItem *abstract : list) {
        auto *other = qobject_cast<PageItem *>(abstract);
        if (!other || other == pageItem)
            continue;
        if (CropPage *frame = CropPage::of(other))
            frame->SetCropRectF(
                own ? cropMarginsOnPage(rect, own->pageImageRectF(), frame->pageImageRectF()) : rect, false);
        other->update();
    }
}

// Fewer decimals round a box's value, which would count as an edit if the signals were not
// blocked. The margin fields keep the unrounded values.
void SelectAjustDlg::SetDecimalsSingleStep(int decimals, double step)
{
    for (QDoubleSpinBox *box : {topSpin, bottomSpin, leftSpin, rightSpin}) {
        const QSignalBlocker blocker(box);
        box->setDecimals(decimals);
        box->setSingleStep(step);
    }
}

// Moves one edge of the live frame to the margin v and leaves the opposite edge in place. It
// returns false, with frame, box and field unchanged, when the edge would pass the far side of the
// image or meet the opposite edge of the frame.
bool SelectAjustDlg::SetCropRectF(RECTTYPE type, double v, const QString &which)
{
    if (!pageItem)
        return false;
    const double f = unitsPerPx(which);
    const QRectF F = openedPageImageRect;
    QRectF R = liveRect();
    const double x = R.x(), y = R.y(), w = R.width(), h = R.height();
    switch (type) {
    case TOP: {
        const double t = f * v;
        if (!(t <= F.y() + F.height() && t < y + h))
            return false;
        // Height gives up what the top edge gains: y 50, height 200 and a new top of 80 give
        // height 170, so the bottom stays at 250.
        R = QRectF(x, t, w, h - (t - y));
        break;
    }
    case BOTTOM: {
        // Measured up from the lower edge of the image: with an image 800 high at 0, a margin of
        // 100 pixels puts the edge at 700, and a frame that starts at 50 becomes 650 high.
        const double b = F.y() + F.height() - f * v;
        if (!(F.y() <= b && b > y))
            return false;
        R.setHeight(b - y);
        break;
    }
    case LEFT: {
        const double l = f * v;
        if (!(l <= F.x() + F.width() && l < x + w))
            return false;
        // The same trade as for the top: the right edge stays at x + w while the left one moves.
        R = QRectF(l, y, w - (l - x), h);
        break;
    }
    case RIGHT: {
        const double r = F.x() + F.width() - f * v;
        if (!(F.x() <= r && r > x))
            return false;
        R.setWidth(r - x);
        break;
    }
    }
    // Written to the frame at once, so that the next call in a series, as in lockedMarginChanged,
    // builds on this edge.
    if (CropPage *frame = CropPage::of(pageItem.data()))
        frame->restoreCropRectF(R);
    SetSpinValue(type, v);
    return true;
}

void SelectAjustDlg::slotTopValueChanged(double value)
{
    marginChanged(TOP, value);
}

void SelectAjustDlg::slotBottomValueChanged(double value)
{
    marginChanged(BOTTOM, value);
}

void SelectAjustDlg::slotLeftValueChanged(double value)
{
    marginChanged(LEFT, value);
}

void SelectAjustDlg::slotRightValueChanged(double value)
{
    marginChanged(RIGHT, value);
}

// Common path of the four boxes. With the ratio locked one edit moves all four edges and goes to
// lockedMarginChanged; otherwise only the edited edge moves.
void SelectAjustDlg::marginChanged(RECTTYPE type, double value)
{
    if (!pageItem || !view)
        return;
    if (fixedCheck->isChecked()) {
        lockedMarginChanged(type, value);
        return;
    }
    const QRectF before = liveRect();
    if (!SetCropRectF(type, value, unit)) {
        // Refused: the box shows the last accepted value.
        SetSpinValue(type, margin(type));
        return;
    }
    // SetCropRectF has already moved this page's frame. The result is read off, the old rectangle
    // put back, and UpdateCropRectF then applies the change to this page and the other listed ones
    // in one step.
    const QRectF R = liveRect();
    if (CropPage *frame = CropPage::of(pageItem.data()))
        frame->restoreCropRectF(before);
    UpdateCropRectF(R);
}

// Applies one edit to all four margins: the opposite side takes the same value, and the two cross
// sides move by the same step scaled with the frame's proportions, so that the ratio holds. A step
// that would push the cross sides below zero, or leave no frame at all, is handled apart.
void SelectAjustDlg::lockedMarginChanged(RECTTYPE type, double v)
{
    const double f = unitsPerPx(unit);
    const QRectF F = openedPageImageRect;
    const bool vertical = type == TOP || type == BOTTOM;
    const QRectF live = liveRect();
    if (live.width() <= 0 || live.height() <= 0)
        return;
    // Cross size over edited size: for a frame 400 wide and 200 high, a step of the top margin
    // counts twice on the left and right.
    const double k = vertical ? live.width() / live.height() : live.height() / live.width();
    // slotFixedRatio has made opposite margins equal, so top also stands for bottom and left for
    // right.
    const double previous = vertical ? topMargin : leftMargin;
    QDoubleSpinBox *crossFirst = vertical ? leftSpin : topSpin;
    // With k 2, top going from 1 to 1.5 and left at 2, the new cross margin is 0.5 x 2 + 2 = 3.
    const double c = (v - previous) * k + crossFirst->value();
    const RECTTYPE partner = type == TOP ? BOTTOM : type == BOTTOM ? TOP : type == LEFT ? RIGHT : LEFT;
    const RECTTYPE cross1 = vertical ? LEFT : TOP;
    const RECTTYPE cross2 = vertical ? RIGHT : BOTTOM;
    // The cross margins would turn negative, so the edit stops where they reach 0. With top at 3,
    // left at 2 and k 2, typing 1 gives c = -2; the limit is 3 - 2 / 2 = 2, so top and bottom
    // become 2 and left and right 0.
    if (c < 0) {
        double limited = previous - crossFirst->value() / k;
        // Rounded through text to the box's decimals, so that the value applied is the one the box
        // can show.
        limited = QString::number(limited, 'f', crossFirst->decimals()).toDouble();
        for (RECTTYPE each : {LEFT, RIGHT, TOP, BOTTOM}) {
            const double value = (each == cross1 || each == cross2) ? 0.0 : limited;
            if (!SetCropRectF(each, value, unit))
                SetSpinValue(each, margin(each));
        }
        repaintPage();
        UpdateCropRectF(liveRect());
        return;
    }
    const double xInset = vertical ? c * f : v * f;
    const double yInset = vertical ? v * f : c * f;
    // Equal insets from both sides must leave some width and height. If they do not, the frame
    // becomes an 8 x 8 square in the middle of the image: for 600 x 800 at 0,0 its corner lies at
    // 296,396.
    if (!(F.width() - 2 * xInset > 0 && F.height() - 2 * yInset > 0)) {
        // The opened rectangle stays as it was: Reset and Cancel go back to it, not to this stand-in.
        const QRectF R(F.x() + (F.width() - 8) / 2, F.y() + (F.height() - 8) / 2, 8, 8);
        UpdateCropRectF(R);
        fillMargins(unit, R);
        repaintPage();
        return;
    }
    // The partner and the cross sides go first and each builds on the frame the one before left.
    // The edited side comes last, and if it is refused its box returns to the accepted value.
    SetCropRectF(partner, v, unit);
    const double crossValue = std::max(0.0, c);
    SetCropRectF(cross1, crossValue, unit);
    SetCropRectF(cross2, crossValue, unit);
    if (!SetCropRectF(type, v, unit))
        SetSpinValue(type, margin(type));
    UpdateCropRectF(liveRect());
}

// Ticking the box evens out each pair of opposite margins. Their sum stays the same, so the frame
// is centred on the image but keeps its size, apart from rounding: top 1 and bottom 3 become 2 and
// 2. Unticking changes nothing.
void SelectAjustDlg::slotFixedRatio(bool on)
{
    if (!on || !pageItem)
        return;
    bool changed = false;
    if (!qFuzzyCompare(topSpin->value(), bottomSpin->value())) {
        const double average = (topSpin->value() + bottomSpin->value()) / 2;
        SetSpinValue(TOP, average);
        SetSpinValue(BOTTOM, average);
        changed = true;
    }
    if (!qFuzzyCompare(leftSpin->value(), rightSpin->value())) {
        const double average = (leftSpin->value() + rightSpin->value()) / 2;
        SetSpinValue(LEFT, average);
        SetSpinValue(RIGHT, average);
        changed = true;
    }
    // The fields take the rounded values of the boxes, so that the next locked step is counted
    // from what the user sees.
    topMargin = topSpin->value();
    bottomMargin = bottomSpin->value();
    leftMargin = leftSpin->value();
    rightMargin = rightSpin->value();
    if (!changed)
        return;
    const double f = unitsPerPx(unit);
    const QRectF F = openedPageImageRect;
    // Twice the left and twice the top margin are enough here, as the pairs are now equal.
    UpdateCropRectF(QRectF(F.x() + f * leftMargin, F.y() + f * topMargin, F.width() - 2 * f * leftMargin,
                           F.height() - 2 * f * topMargin));
}

// Changes the unit of display without moving the frame. Decimals and step are set first, so that
// the converted values are rounded to the new unit's precision and not to the old one's.
void SelectAjustDlg::slotComboBoxChanged(const QString &newUnit)
{
    if (!view || !pageItem)
        return;
    if (newUnit == tr("cm") || newUnit == tr("Inches"))
        SetDecimalsSingleStep(2, 0.1);
    else if (newUnit == tr("mm"))
        SetDecimalsSingleStep(1, 1);
    else
        SetDecimalsSingleStep(0, 1);
    view->cropUnit = newUnit;
    repaintPage();
    // Old pixels per unit over new: from cm to mm this is 10, so 2.5 becomes 25. The values come
    // from the margin fields, not from the boxes, whose decimals may just have been cut.
    const double ratio = unitsPerPx(unit) / unitsPerPx(newUnit);
    for (RECTTYPE type : {TOP, BOTTOM, LEFT, RIGHT}) {
        SetSpinValue(type, margin(type) * ratio);
        spin(type)->setSuffix(newUnit);
    }
    // Only now, since the ratio above needs the old unit.
    unit = newUnit;
}

// Releases the ratio lock, puts the recorded rectangle back on this page and its margins on the
// other listed pages, then refills the boxes from the same rectangle so that they agree with the
// frame.
void SelectAjustDlg::slotRestBtn()
{
    fixedCheck->setChecked(false);
    UpdateCropRectF(openedCropRect);
    InitUnitRadioBtns(unit);
}

// Sets the range choice from the view's crop list: a list as long as the document selects all
// pages, and a shorter one is written out as page numbers. An empty list leaves the choice as it
// was.
void SelectAjustDlg::UpdateData()
{
    if (!view)
        return;
    const QList<AbstractPageItem *> list = view->cropPageItemList();
    if (list.isEmpty())
        return;
    if (list.size() == pageCount()) {
        rangeLineEdit->clear();
        allRadio->setChecked(true);
        rangeLineEdit->setEnabled(false);
        return;
    }
    QList<int> numbers;
    for (AbstractPageItem *abstract : list)
        if (auto *item = qobject_cast<PageItem *>(abstract))
            numbers.append(item->pageIndex() + 1);
    rangeLineEdit->setText(rangeText(numbers));
    selectRadio->setChecked(true);
    rangeLineEdit->setEnabled(true);
    parseInput();
}

// Runs on each change of text, range or parity. CustomPageRange rewrites the string it is given to
// its normal form, and the text counts as valid only if it came back unchanged and not empty. The
// pages it returns stay in rangePages for slotOkBtn. An empty text keeps Save off unless all pages
// are chosen, but is not marked as an error.
void SelectAjustDlg::updateSaveSetting()
{
    rangeLineEdit->setDefaultText(QStringLiteral(" \\ %1").arg(pageCount()));
    const QString text = rangeLineEdit->text();
    QString normal = text;
    rangePages = PdfCommon::CustomPageRange(normal, pageCount(), false);
    // An empty range would clear every page's frame on the save.
    const bool valid = !normal.isEmpty() && normal == text;
    okBtn->setEnabled(allRadio->isChecked() || valid);
    const bool error = !text.isEmpty() && !valid;
    rangeLineEdit->setProperty("state", error ? QStringLiteral("error") : QStringLiteral("normal"));
    // A style sheet rule that depends on a property is not applied again when the property
    // changes; unpolish and polish make the style read it anew.
    rangeLineEdit->style()->unpolish(rangeLineEdit);
    rangeLineEdit->style()->polish(rangeLineEdit);
}

void SelectAjustDlg::parseInput()
{
    QString normal = rangeLineEdit->text();
    PdfCommon::CustomPageRange(normal, pageCount(), false);
    // A page past the end empties the normal form: the typed text stays, shown as an error, for the user to mend.
    if (!normal.isEmpty() && normal != rangeLineEdit->text())
        rangeLineEdit->setText(normal);
    // Needed although setText already triggers it through textChanged: when the text stays as it
    // is, no such signal comes.
    updateSaveSetting();
}

// Gives the chosen pages the margins of this page's frame, clears the frame of the others and
// records the chosen ones in the view's crop list, which is emptied first so that no page from an
// earlier choice stays in it.
void SelectAjustDlg::slotOkBtn()
{
    close();
    if (!view || !pageItem)
        return;
    view->cropPageItemList().clear();
    // Read before the loop, which may rewrite or clear this page's own frame.
    const QRectF R = liveRect();
    CropPage *ownFrame = CropPage::of(pageItem.data());
    const bool all = allRadio->isChecked();
    const int parity = parityComboBox->currentIndex();
    const QList<AbstractPageItem *> items = view->pageItemList();
    for (AbstractPageItem *abstract : items) {
        auto *item = qobject_cast<PageItem *>(abstract);
        if (!item)
            continue;
        // Zero-based, as are the entries of rangePages: index 1 is page 2. So the odd-pages
        // choice, parity 1, drops odd indexes, and the even-pages choice drops even ones.
        const int index = item->pageIndex();
        const bool own = item == pageItem;
        bool chosen = all || rangePages.contains(index);
        // The dialog's own page follows the range but not the parity.
        if (chosen && !own && ((parity == 1 && index % 2 == 1) || (parity == 2 && index % 2 == 0)))
            chosen = false;
        if (!chosen) {
            item->ClearCropPage();
            item->update();
            continue;
        }
        // The same margins on every page, from the box it shows, whatever its turn.
        if (CropPage *frame = CropPage::of(item))
            frame->SetCropRectF(ownFrame && frame != ownFrame
                                    ? cropMarginsOnPage(R, ownFrame->pageImageRectF(), frame->pageImageRectF())
                                    : R,
                                true);
        view->cropPageItemList().append(item);
        item->update();
    }
}

// Takes back the previewed edits through slotRestBtn, as they were already written to the frames
// while the user typed.
void SelectAjustDlg::cancel()
{
    close();
    slotRestBtn();
    close();
}

// The dialog's own Escape would only hide it, leaving the Crop Setting button down and the frame as edited.
void SelectAjustDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        cancel();
        event->accept();
        return;
    }
    // Other keys keep the dialog's usual handling, such as Enter pressing the default button.
    QDialog::keyPressEvent(event);
}

// The title button, Cancel, Escape and Save Setting all call close() and so pass here. Both cancel
// and slotOkBtn close first and change the frames afterwards, so a directly connected listener
// hears toClose before the pages have their final frames.
void SelectAjustDlg::closeEvent(QCloseEvent *event)
{
    emit toClose();
    QDialog::closeEvent(event);
}
