/*
 * Shows and edits the look of a text box on two stacked pages, one for border, background and
 * opacity, one for the text. It applies nothing itself: a user change emits a signal without
 * arguments, and the new state is read with getProperty or getStyle. setProperty, setStyle and
 * setStyleProperty go the other way and fill the controls with the panel's signals blocked, so
 * showing a value does not report it. Typed fonts and sizes are held back by two flags until the
 * edit is finished.
 */
#include "annotation/textstylewidget.h"

#include "document/pdfbase.h"
#include "app/singleton.h"
#include "widgets/colorsettingbutton.h"
#include "widgets/doublevaliedit.h"
#include "widgets/popupcolormenu.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int kWidth = 240;
// Panel heights for the two pages: the font page has three rows of controls and gets 30 pixels
// more.
constexpr int kStyleHeight = 128;
constexpr int kFontHeight = 158;

} // namespace

TextStyleWidget::TextStyleWidget(QWidget *parent) : QWidget(parent)
{
    buildForm();
    setFixedSize(kWidth, kStyleHeight);
    m_lineStyleBtn->setEnabled(false);
    // The panel lies in the page scene, where Qt would embed its pop-ups too: under the next page and cut at the
    // view's edge. They open as windows of their own, and the font list as wide as its names.
    for (QComboBox *box : {m_fontFam, m_fontSize})
        box->view()->window()->setWindowFlag(Qt::BypassGraphicsProxyWidget);
    // Connected before the fonts are added, so that addItems already sets the width: the widest
    // name plus the scroll bar plus both frame edges.
    connect(m_fontFam->model(), &QAbstractItemModel::rowsInserted, this, [this] {
        QAbstractItemView *list = m_fontFam->view();
        list->setMinimumWidth(list->sizeHintForColumn(0) + list->verticalScrollBar()->sizeHint().width() +
                              2 * list->frameWidth());
    });
    m_fontSize->addItems(fontSizeEntries());
    // Without a PDFBase instance the font list stays empty; the field is editable, so a name can
    // still be typed.
    if (Singleton<PDFBase>::exists())
        m_fontFam->addItems(Singleton<PDFBase>::instance()->getSystemFont());
    m_stack->setCurrentIndex(0);
    m_textColor->setColor(QColor(0, 0, 255));
    m_frameColorBtn->setColor(QColor(255, 0, 0));
    m_backColorBtn->setColor(QColor(0, 0, 0, 0));
    // Connects the on_ slots by object name and signal name, so the names given in buildForm must
    // match them exactly; renaming one side loses the connection without a compile error. It comes
    // last so that the defaults set above do not run the slots.
    QMetaObject::connectSlotsByName(this);
}

TextStyleWidget::~TextStyleWidget() = default;

// Ascending order matters: stepFontSize takes the first entry past the shown size, scanning from
// either end of the list.
QStringList TextStyleWidget::fontSizeEntries()
{
    return {QStringLiteral("6"),  QStringLiteral("8"),  QStringLiteral("9"),  QStringLiteral("10"),
            QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"),
            QStringLiteral("20"), QStringLiteral("22"), QStringLiteral("24"), QStringLiteral("26"),
            QStringLiteral("28"), QStringLiteral("30"), QStringLiteral("36"), QStringLiteral("48"),
            QStringLiteral("72")};
}

// The button starts as a child of the panel and moves to the font page when buildForm adds it to
// the grid.
QToolButton *TextStyleWidget::toolButton(const char *name, bool checkable)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(20, 20);
    button->setCheckable(checkable);
    return button;
}

void TextStyleWidget::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TextStyleWidget"));
    resize(kWidth, kFontHeight);
    setMinimumSize(kWidth, kStyleHeight);
    setMaximumSize(kWidth, kFontHeight);
    setWindowTitle(tr("Form"));

    auto *outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("textBoxStyleframe"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    outer->addWidget(frame);

    auto *column = new QVBoxLayout(frame);
    column->setObjectName(QStringLiteral("verticalLayout"));
    QMargins margins = column->contentsMargins();
    margins.setTop(0);
    column->setContentsMargins(margins);

    auto *pageRow = new QHBoxLayout();
    pageRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    pageRow->setSpacing(0);
    m_styleBtn = new QPushButton(tr("Style"), frame);
    m_styleBtn->setObjectName(QStringLiteral("TbStyleBtn"));
    m_fontBtn = new QPushButton(tr("Font"), frame);
    m_fontBtn->setObjectName(QStringLiteral("TbFontBtn"));
    m_pageGroup = new QButtonGroup(this);
    m_pageGroup->setObjectName(QStringLiteral("buttonGroup"));
    for (QPushButton *button : {m_styleBtn, m_fontBtn}) {
        button->setCheckable(true);
        button->setFixedHeight(40);
        m_pageGroup->addButton(button);
        pageRow->addWidget(button);
    }
    m_styleBtn->setChecked(true);
    m_styleBtn->setToolTip(tr("Border, background and opacity of the box"));
    m_fontBtn->setToolTip(tr("Font, size, color and alignment of the text"));
    column->addLayout(pageRow);

    // The order of the addWidget calls fixes the page numbers: style is 0 and font is 1, as the
    // page slots assume.
    m_stack = new QStackedWidget(frame);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    column->addWidget(m_stack);

    // Style page.
    auto *stylePage = new QWidget(m_stack);
    stylePage->setObjectName(QStringLiteral("StylePage"));
    auto *styleColumn = new QVBoxLayout(stylePage);
    styleColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    styleColumn->setContentsMargins(0, 0, 0, 0);
    auto *borderRow = new QHBoxLayout();
    borderRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    borderRow->setSpacing(12);
    auto *lineWidthLab = new QLabel(stylePage);
    lineWidthLab->setObjectName(QStringLiteral("linewidthLab"));
    lineWidthLab->setFixedSize(20, 20);
    m_frameWidthSpin = new QSpinBox(stylePage);
    m_frameWidthSpin->setObjectName(QStringLiteral("frameWidthSpin"));
    m_frameWidthSpin->setFixedSize(61, 20);
    m_frameWidthSpin->setRange(0, 99);
    m_frameWidthSpin->setSingleStep(1);
    m_lineStyleBtn = new QToolButton(stylePage);
    m_lineStyleBtn->setObjectName(QStringLiteral("linestyleBtn"));
    m_lineStyleBtn->setFixedSize(26, 20);
    m_backColorBtn = new ColorSettingButton(stylePage);
    m_backColorBtn->setObjectName(QStringLiteral("backcolorBtn"));
    m_backColorBtn->setFixedSize(20, 20);
    m_frameColorBtn = new ColorSettingButton(stylePage);
    m_frameColorBtn->setObjectName(QStringLiteral("framecolorBtn"));
    m_frameColorBtn->setFixedSize(20, 20);
    borderRow->addWidget(lineWidthLab);
    borderRow->addWidget(m_frameWidthSpin);
    borderRow->addWidget(m_lineStyleBtn);
    borderRow->addWidget(m_backColorBtn);
    borderRow->addWidget(m_frameColorBtn);
    borderRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    styleColumn->addLayout(borderRow);

    auto *opacityRow = new QHBoxLayout();
    opacityRow->setObjectName(QStringLiteral("horizontalLayout_4"));
    opacityRow->setSpacing(12);
    auto *opacityLab = new QLabel(stylePage);
    opacityLab->setObjectName(QStringLiteral("opacityLab"));
    opacityLab->setFixedSize(20, 20);
    m_opacitySlider = new QSlider(Qt::Horizontal, stylePage);
    m_opacitySlider->setObjectName(QStringLiteral("opacitySlider"));
    m_opacitySlider->setFixedSize(113, 12);
    // Slider and spin box need the same range, because each copies its value into the other; a
    // narrower range on one side would clamp the value and push it back.
    m_opacitySlider->setRange(0, 100);
    m_opacitySlider->setValue(100);
    m_opacitySpin = new QSpinBox(stylePage);
    m_opacitySpin->setObjectName(QStringLiteral("opacitySpin"));
    m_opacitySpin->setFixedSize(63, 20);
    m_opacitySpin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    m_opacitySpin->setRange(0, 100);
    m_opacitySpin->setSingleStep(10);
    m_opacitySpin->setValue(100);
    m_opacitySpin->setSuffix(QStringLiteral("%"));
    opacityRow->addWidget(opacityLab);
    opacityRow->addWidget(m_opacitySlider);
    opacityRow->addWidget(m_opacitySpin);
    styleColumn->addLayout(opacityRow);
    m_stack->addWidget(stylePage);

    // Font page.
    auto *fontPage = new QWidget(m_stack);
    fontPage->setObjectName(QStringLiteral("FontPage"));
    auto *grid = new QGridLayout(fontPage);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(0, 0, 0, 0);
    m_fontFam = new QComboBox(fontPage);
    m_fontFam->setObjectName(QStringLiteral("fontfam"));
    m_fontFam->setEditable(true);
    m_fontFam->setFixedSize(84, 20);
    m_fontSize = new QComboBox(fontPage);
    m_fontSize->setObjectName(QStringLiteral("fontsize"));
    m_fontSize->setEditable(true);
    m_fontSize->setFixedSize(52, 20);
    grid->addWidget(m_fontFam, 0, 0, 1, 3);
    grid->addWidget(m_fontSize, 0, 3, 1, 2);
    m_fsAdd = toolButton("fsadd", false);
    m_fsSub = toolButton("fssub", false);
    grid->addWidget(m_fsAdd, 0, 5);
    grid->addWidget(m_fsSub, 0, 6);
    m_textColor = new ColorSettingButton(fontPage);
    m_textColor->setObjectName(QStringLiteral("textcolor"));
    m_textColor->setFixedSize(20, 20);
    grid->addWidget(m_textColor, 1, 0);
    m_bold = toolButton("bold", true);
    m_italic = toolButton("italic", true);
    m_underline = toolButton("underline", true);
    m_strike = toolButton("strike", true);
    m_superscript = toolButton("superscript", true);
    m_subscript = toolButton("subscript", true);
    int col = 1;
    for (QToolButton *button : {m_bold, m_italic, m_underline, m_strike, m_superscript, m_subscript})
        grid->addWidget(button, 1, col++);
    // The index in m_align is the alignment value itself, 0 left to 3 justify; getProperty and
    // setProperty rely on this order.
    m_align[0] = toolButton("leftjustify", true);
    m_align[1] = toolButton("centeralign", true);
    m_align[2] = toolButton("rightjustify", true);
    m_align[3] = toolButton("aligntext", true);
    for (int i = 0; i < 4; ++i)
        grid->addWidget(m_align[i], 2, i);
    m_stack->addWidget(fontPage);

    // The buttons and fields show pictures or numbers only: their tooltips say what they change.
    const std::pair<QWidget *, QString> tips[] = {
        {m_frameWidthSpin, tr("Border Width")},
        {m_lineStyleBtn, tr("Border Style")},
        {m_backColorBtn, tr("Background Color")},
        {m_frameColorBtn, tr("Border Color")},
        {m_opacitySlider, tr("Opacity")},
        {m_opacitySpin, tr("Opacity")},
        {m_fontFam, tr("Font")},
        {m_fontSize, tr("Font Size")},
        {m_fsAdd, tr("Increase Font Size")},
        {m_fsSub, tr("Decrease Font Size")},
        {m_textColor, tr("Text Color")},
        {m_bold, tr("Bold")},
        {m_italic, tr("Italic")},
        {m_underline, tr("Underline")},
        {m_strike, tr("Strikethrough")},
        {m_superscript, tr("Superscript")},
        {m_subscript, tr("Subscript")},
        {m_align[0], tr("Align Left")},
        {m_align[1], tr("Align Center")},
        {m_align[2], tr("Align Right")},
        {m_align[3], tr("Justify")},
    };
    for (const auto &tip : tips)
        tip.first->setToolTip(tip.second);

    // Needs the fields to be editable already, as lineEdit() returns null for a combo box that is
    // not.
    reportWhenTyped(m_fontFam, &m_fontTyped, &TextStyleWidget::toTextFontChange);
    reportWhenTyped(m_fontSize, &m_sizeTyped, &TextStyleWidget::toTextFontSizeChange);

    // The size steps are not named slots: they work on the selected entry.
    connect(m_fsAdd, &QToolButton::clicked, this, [this] { stepFontSize(1); });
    connect(m_fsSub, &QToolButton::clicked, this, [this] { stepFontSize(-1); });
    connect(m_frameColorBtn, &QPushButton::clicked, this,
            [this] { pickColor(m_frameColorBtn, &TextStyleWidget::toBorderColorChanged); });
    connect(m_backColorBtn, &QPushButton::clicked, this,
            [this] { pickColor(m_backColorBtn, &TextStyleWidget::toBackColorChanged); });
}

// Collects the font page as shown, even text still being typed. With no style or decoration button
// checked, those fields keep the defaults of a new TextProperty.
TextProperty TextStyleWidget::getProperty() const
{
    TextProperty property;
    property.fontName = m_fontFam->currentText();
    // Text that is no number becomes size 0, which setProperty takes as no size to show.
    bool ok = false;
    const float size = float(readTypedNumber(m_fontSize->currentText(), &ok));
    property.fontSize = ok ? size : 0.0f;
    property.color = m_textColor->color().rgba();
    if (m_bold->isChecked())
        property.style = TextProperty::Bold;
    if (m_italic->isChecked())
        property.style = m_bold->isChecked() ? TextProperty::Bold | TextProperty::Italic : TextProperty::Italic;
    if (m_underline->isChecked())
        property.decoration = TextProperty::Underline;
    if (m_strike->isChecked())
        property.decoration =
            m_underline->isChecked() ? TextProperty::Underline | TextProperty::Strikeout : TextProperty::Strikeout;
    property.script = m_superscript->isChecked() ? TextProperty::SuperScript
                      : m_subscript->isChecked() ? TextProperty::SubScript
                                                 : TextProperty::NoScript;
    // Minus 1 means that no alignment button is checked; given to setProperty, it unchecks all
    // four.
    property.alignment = -1;
    for (int i = 0; i < 4; ++i) {
        if (m_align[i]->isChecked()) {
            property.alignment = i;
            break;
        }
    }
    return property;
}

void TextStyleWidget::setProperty(const TextProperty &property)
{
    // Blocks the panel's signals, not those of its children: the currentTextChanged slots still
    // run, but what they emit goes nowhere.
    const QSignalBlocker blocker(this);
    if (!property.fontName.isEmpty())
        m_fontFam->setCurrentText(property.fontName);
    // Writes one decimal, so 12 appears as 12.0 and matches no entry's text; stepFontSize compares
    // numbers instead.
    if (property.fontSize > 0)
        m_fontSize->setEditText(QString::number(double(property.fontSize), 'f', 1));
    m_textColor->setColor(property.color);
    m_bold->setChecked(property.style & TextProperty::Bold);
    m_italic->setChecked(property.style & TextProperty::Italic);
    m_underline->setChecked(property.decoration & TextProperty::Underline);
    m_strike->setChecked(property.decoration & TextProperty::Strikeout);
    m_superscript->setChecked(property.script == TextProperty::SuperScript);
    m_subscript->setChecked(property.script == TextProperty::SubScript);
    for (int i = 0; i < 4; ++i)
        m_align[i]->setChecked(property.alignment == i);
}

StyleProperty TextStyleWidget::getStyle() const
{
    StyleProperty style;
    style.borderWidth = m_frameWidthSpin->value();
    style.opacity = m_opacitySpin->value();
    style.borderColor = m_frameColorBtn->color();
    style.backColor = m_backColorBtn->color();
    return style;
}

void TextStyleWidget::setStyle(const StyleProperty &style)
{
    const QSignalBlocker blocker(this);
    m_frameWidthSpin->setValue(style.borderWidth);
    m_opacitySlider->setValue(style.opacity);
    m_opacitySpin->setValue(style.opacity);
    m_frameColorBtn->setColor(style.borderColor);
    m_backColorBtn->setColor(style.backColor);
}

void TextStyleWidget::setStyleProperty(QSharedPointer<vyx::AnnotTextBoxData> record)
{
    if (!record)
        return;
    StyleProperty style;
    // The casts cut off fractions: a width of 2.7 shows as 2. Opacity turns from a fraction into a
    // percentage, 0.5 into 50.
    style.borderWidth = int(record->borderWidth);
    style.opacity = int(record->opacity * 100);
    style.borderColor = record->color;
    style.backColor = record->fillColor;
    setStyle(style);
}

void TextStyleWidget::on_TbStyleBtn_clicked(bool)
{
    m_stack->setCurrentIndex(0);
    setFixedHeight(kStyleHeight);
}

void TextStyleWidget::on_TbFontBtn_clicked(bool)
{
    m_stack->setCurrentIndex(1);
    setFixedHeight(kFontHeight);
}

// Slider and spin box set each other; the loop ends because valueChanged is not emitted for an
// unchanged value. Moving the slider from 100 to 40 sets the spin box, whose slot emits
// toOpacityChanged, and then this slot emits it too: two signals, both with 40 in getStyle.
void TextStyleWidget::on_opacitySlider_valueChanged(int value)
{
    m_opacitySpin->setValue(value);
    emit toOpacityChanged();
}

void TextStyleWidget::on_opacitySpin_valueChanged(int value)
{
    m_opacitySlider->setValue(value);
    emit toOpacityChanged();
}

void TextStyleWidget::on_frameWidthSpin_valueChanged(int)
{
    emit toBorderWidthChanged();
}

// The flag behind typed is m_fontTyped or m_sizeTyped, which the field's currentTextChanged slot
// checks as well.
void TextStyleWidget::reportWhenTyped(QComboBox *field, bool *typed, void (TextStyleWidget::*report)())
{
    // Each key would report a font or size on the way ("1" before "18"), and the listener showing what it applied
    // would write it back into the field under the typing.
    connect(field->lineEdit(), &QLineEdit::textEdited, this, [typed] { *typed = true; });
    // Return activates the typed entry and then finishes the edit; an entry picked after typing only activates.
    const auto finish = [this, typed, report] {
        // Reads and clears the flag in one go: typing 18 and pressing Return calls this twice, but
        // the second call finds false, so one report goes out.
        if (std::exchange(*typed, false))
            emit(this->*report)();
    };
    connect(field, &QComboBox::activated, this, finish);
    connect(field->lineEdit(), &QLineEdit::editingFinished, this, finish);
}

// Reports a font picked from the list, but not one being typed. Both checks matter: picking an
// entry after typing resets the modified mark while m_fontTyped is still set, and finish then
// sends the single report; once finish has cleared m_fontTyped, the typed text can still be marked
// as modified.
void TextStyleWidget::on_fontfam_currentTextChanged(const QString &)
{
    if (!m_fontTyped && !m_fontFam->lineEdit()->isModified())
        emit toTextFontChange();
}

// Same conditions as for the font. stepFontSize clears both marks, and blocks the combo box to
// keep this slot quiet.
void TextStyleWidget::on_fontsize_currentTextChanged(const QString &)
{
    if (!m_sizeTyped && !m_fontSize->lineEdit()->isModified())
        emit toTextFontSizeChange();
}

void TextStyleWidget::on_textcolor_clicked()
{
    pickColor(m_textColor, &TextStyleWidget::toTextColorChange);
}

// The button has toggled before clicked arrives, so getProperty already returns the new state.
// setChecked does not emit clicked, so setProperty does not run this slot. The same goes for the
// slots down to on_subscript_clicked.
void TextStyleWidget::on_bold_clicked(bool)
{
    emit toTextBoldChange();
}

void TextStyleWidget::on_italic_clicked(bool)
{
    emit toTextItalicChange();
}

void TextStyleWidget::on_underline_clicked(bool)
{
    emit toTextUnderlineChange();
}

void TextStyleWidget::on_strike_clicked(bool)
{
    emit toTextStrikeoutChange();
}

void TextStyleWidget::on_superscript_clicked(bool)
{
    emit toTextSuperScriptChange();
}

void TextStyleWidget::on_subscript_clicked(bool)
{
    emit toTextSubScriptChange();
}

void TextStyleWidget::on_leftjustify_clicked(bool)
{
    onAlignClicked(m_align[0]);
}

void TextStyleWidget::on_centeralign_clicked(bool)
{
    onAlignClicked(m_align[1]);
}

void TextStyleWidget::on_rightjustify_clicked(bool)
{
    onAlignClicked(m_align[2]);
}

void TextStyleWidget::on_aligntext_clicked(bool)
{
    onAlignClicked(m_align[3]);
}

// Makes the four buttons exclusive: clicking centre while left is checked unchecks left and
// reports; clicking centre again checks it back and reports nothing. Before the first click, none
// may be checked.
void TextStyleWidget::onAlignClicked(QToolButton *button)
{
    // The click already toggled the button: unchecked now means it was the checked one.
    if (!button->isChecked()) {
        button->setChecked(true);
        return;
    }
    for (QToolButton *other : m_align) {
        if (other != button)
            other->setChecked(false);
    }
    emit toTextAlignChange();
}

// Moves to a neighbouring entry, larger for step 1 and smaller for -1. With 13 shown, a step up
// finds 14 at index 5 and a step down finds 12 at index 4.
void TextStyleWidget::stepFontSize(int step)
{
    const int last = m_fontSize->count() - 1;
    if (last < 0)
        return;
    // From the size shown (the caret's size is shown without selecting an entry): the next larger or smaller entry;
    // beyond the list's end the size stays.
    bool isNumber = false;
    const double shown = readTypedNumber(m_fontSize->currentText(), &isNumber);
    int next = -1;
    if (isNumber && shown > 0) {
        for (int i = 0; i <= last; ++i) {
            // Scans up from the first entry or down from the last, so the first match is the
            // nearest while the entries ascend. With 12.0 shown, 12 itself is passed over: up
            // gives 14, down gives 10.
            const double size = m_fontSize->itemText(step > 0 ? i : last - i).toDouble();
            if (step > 0 ? size > shown : size < shown) {
                next = step > 0 ? i : last - i;
                break;
            }
        }
        // No entry lies beyond the shown size, such as 80 with a step up. Returning before the
        // flags are cleared leaves a typed 80 to be reported later.
        if (next < 0)
            return;
    } else {
        // Without a usable number, step from the selected entry, held within the list, or take the
        // first entry if none is selected.
        const int current = m_fontSize->currentIndex();
        next = current < 0 ? 0 : qBound(0, current + step, last);
    }
    // A step replaces what was typed, and applies at once, as one change: the listener may show another size in
    // the field while it applies this one (the caret's), and writing the entry again would report a second step.
    m_sizeTyped = false;
    m_fontSize->lineEdit()->setModified(false);
    {
        // Keeps on_fontsize_currentTextChanged from emitting the same signal for the new entry;
        // the one report follows after this block.
        const QSignalBlocker blocker(m_fontSize);
        // With 12 selected earlier but 10.0 shown, a step up lands on index 4 again: the index
        // does not change, so neither does the text.
        m_fontSize->setCurrentIndex(next);
        // The shown text may be a size that is no entry: show the entry itself.
        m_fontSize->setEditText(m_fontSize->itemText(next));
    }
    emit toTextFontSizeChange();
}

void TextStyleWidget::pickColor(ColorSettingButton *button, void (TextStyleWidget::*done)())
{
    // Made outside the panel and then given to it: a menu made as its child would be embedded in the scene at once.
    auto *menu = new PopupColorMenu(nullptr);
    // setParent replaces the window flags, so the menu's own are passed along; without them it
    // would become an ordinary child widget inside the panel.
    menu->setParent(this, menu->windowFlags() | Qt::BypassGraphicsProxyWidget);
    // A box's background can be taken off again; a text or border colour cannot be none.
    if (button == m_backColorBtn)
        menu->setFullyTransparent(true);
    // x() and y() are relative to the button's page, while mapToGlobal takes panel coordinates. A
    // 20-high button at y 0 opens the menu 84 below the panel's top.
    const QPoint at = mapToGlobal(QPoint(button->x(), button->y() + button->height() + 64));
    connect(menu, &PopupColorMenu::colorChange, this, [this, button, done](const QColor &color) {
        // A cancelled colour dialog reports an invalid colour: nothing was chosen.
        if (!color.isValid())
            return;
        // The button takes the colour before the signal goes out, so that getProperty or getStyle
        // already returns it.
        button->setColor(color);
        emit(this->*done)();
    });
    menu->exec(at);
    // Every click makes a menu: let each go once it has closed, chosen or not.
    menu->deleteLater();
}

// Accepting the release ends it at the panel, as keyPressEvent does for keys.
void TextStyleWidget::mouseReleaseEvent(QMouseEvent *event)
{
    qDebug() << "TextStyleWidget Release";
    event->accept();
}

void TextStyleWidget::keyPressEvent(QKeyEvent *event)
{
    // A key that no control of the panel took (Return in a spin box) would go on to the text box and edit its text.
    event->accept();
}
