/*
 * Builds and runs a panel that shows and changes the format of edited text and aligns or
 * distributes objects. User input leaves as signals of the document's SignalCenter, and the
 * resulting format comes back through onTextPropertyFromItem, while onGetProperty lets a sender
 * read what the panel shows. Text changes go through sendAsOneStep, which joins the commands of
 * several selected objects into one undo step and delays the display until all are done. Showing a
 * received format must not send it again, so the font and size fields are written with their
 * signals blocked. Two 20 ms windows, one shared by the panels and one per panel, keep a single
 * size entry from being sent twice.
 */
#include "editing/editpropview.h"

#include "app/constants.h"
#include "app/framework.h"
#include "app/guiutil.h"
#include "app/singleton.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfbase.h"
#include "editing/vyxeditcommands.h"
#include "widgets/adjustcombo.h"
#include "widgets/clickablelineedit.h"
#include "widgets/colorsettingbutton.h"
#include "widgets/doublevaliedit.h"
#include "widgets/iconsizeproxystyle.h"
#include "widgets/popupcolormenu.h"

#include <QAction>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Shared by the panels of all tabs: a typed size handled in one panel is not handled again by another within 20 ms.
bool sizeEditGuard = false;

const QString iconDir = QStringLiteral(":/img/DocumentManager/EditMode/");

// One row of an object menu. buildObjectMenu turns a table of these into actions, in table order.
struct ObjectEntry
{
    // Only marked for translation here; buildObjectMenu looks it up under the same context,
    // "EditPropView". If the two contexts differ, the lookup finds nothing and the English text is
    // shown.
    const char *text;
    // File name under iconDir. The field uses a second image with an h in front: objTopAlign.png
    // in the menu, hobjTopAlign.png in the field, so a new row needs both.
    const char *icon;
    // Sent unchanged to the receiver of the signal. It does not depend on the row's place: the
    // last three align rows carry 7, 8 and 6.
    int code;
    int minObjects; // 0: always enabled
};

// With one object selected only the three page rows are enabled, since the others need at least
// two objects.
const ObjectEntry alignEntries[] = {
    {QT_TRANSLATE_NOOP("EditPropView", "Align Left"), "objLeftAlign.png", 0, 2},
    {QT_TRANSLATE_NOOP("EditPropView", "Align Right"), "objRightAlign.png", 1, 2},
    {QT_TRANSLATE_NOOP("EditPropView", "Align Top"), "objTopAlign.png", 2, 2},
    {QT_TRANSLATE_NOOP("EditPropView", "Align Bottom"), "objBottomAlign.png", 3, 2},
    {QT_TRANSLATE_NOOP("EditPropView", "Align Horizontal Center"), "objHCenterAlign.png", 4, 2},
    {QT_TRANSLATE_NOOP("EditPropView", "Align Vertical Center"), "objVCenterAlign.png", 5, 2},
    {QT_TRANSLATE_NOOP("EditPropView", "Center Page Horizontally"), "objPageHAlign.png", 7, 0},
    {QT_TRANSLATE_NOOP("EditPropView", "Center Page Vertically"), "objPageVAlign.png", 8, 0},
    {QT_TRANSLATE_NOOP("EditPropView", "Center Page"), "objPageCenterAlign.png", 6, 0},
};

// Codes 0 and 1 also occur in alignEntries, so the two tables must keep going out through
// different signals.
const ObjectEntry distributeEntries[] = {
    {QT_TRANSLATE_NOOP("EditPropView", "Horizontally"), "averageHSpace.png", 0, 3},
    {QT_TRANSLATE_NOOP("EditPropView", "Vertically"), "averageVSpace.png", 1, 3},
};

// 6 shows as 6, 10.5 as 10.5: at most six significant digits.
QString shortNumber(double value)
{
    // From a million on, this format turns to exponents: 1234567 gives 1.23457e+06.
    return QString::number(value, 'g', 6);
}

// One proxy style per use, made over the style of its first widget and shared by all later ones.
IconSizeProxyStyle *sharedIconStyle(IconSizeProxyStyle *&slot, QWidget *first, int size)
{
    // The slot is a reference, so the new style lands in the caller's global. The size counts only
    // in the call that creates the style; later calls get the existing one whatever size they
    // pass.
    if (!slot)
        slot = new IconSizeProxyStyle(first->style(), size);
    return slot;
}

// Used by the fields of both object boxes, at icon size 28. QWidget::setStyle takes no ownership,
// so a field that goes away leaves the style alive for the others.
IconSizeProxyStyle *g_objectFieldStyle = nullptr;
// Separate from the field style because the menus draw their icons at 20.
IconSizeProxyStyle *g_alignMenuStyle = nullptr;
IconSizeProxyStyle *g_distributeMenuStyle = nullptr;

// The button has no parent yet; the caller has to put it into a layout of the panel, which then
// gives it one.
QPushButton *checkButton(const char *name)
{
    auto *button = new QPushButton;
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(28, 28);
    button->setCheckable(true);
    return button;
}

// A widget does not own the actions added to it, so the shared pointer decides how long the icon
// lives. When the last reference goes, the action is deleted and leaves its widgets by itself.
QSharedPointer<QAction> iconAction(const QString &path)
{
    return QSharedPointer<QAction>(new QAction(QIcon(path), QString()));
}

} // namespace

// The order matters: initData works on the widgets made by initView, and it selects the first size
// before connectSignals, so that this selection is not sent as a change.
EditPropView::EditPropView(const QSharedPointer<DocBusinessController> &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    initView();
    initData();
    connectSignals();
}

EditPropView::~EditPropView() = default;

// Null without a controller. Callers test the result before they emit, so the panel can also stand
// without a document.
QSharedPointer<SignalCenter> EditPropView::signalCenter() const
{
    return m_controller ? m_controller->signalCenter() : QSharedPointer<SignalCenter>();
}

// Only builds and arranges the widgets. Font and object controls sit in a container each, so that
// onEditPropEnable can switch a whole section at once.
void EditPropView::initView()
{
    auto *main = new QVBoxLayout;
    main->setContentsMargins(20, 16, 20, 20);
    main->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(tr("Properties"));
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setFixedHeight(22);
    m_closeBtn = new QPushButton;
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    m_closeBtn->setFixedSize(24, 24);
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(m_closeBtn);

    auto line = [] {
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("lineFrame"));
        frame->setFixedHeight(1);
        return frame;
    };

    // Font section.
    m_fontSection = new QWidget;
    auto *font = new QVBoxLayout(m_fontSection);
    font->setContentsMargins(0, 0, 0, 0);
    font->setSpacing(0);
    auto *fontTitle = new QLabel(tr("Font"));
    fontTitle->setObjectName(QStringLiteral("fontTitle"));
    fontTitle->setFixedHeight(22);

    m_fontBox = new AdjustCombo;
    m_fontBox->setObjectName(QStringLiteral("fontComboBox"));
    m_fontBox->setFixedSize(244, 28);
    m_fontBox->setFocusPolicy(Qt::NoFocus);
    m_fontBox->setInsertPolicy(QComboBox::NoInsert);
    m_fontBox->setEditable(true);
    auto *fontField = new ClickableLineEdit;
    fontField->setObjectName(QStringLiteral("clickableLineEdit"));
    m_fontBox->setLineEdit(fontField);
    fontField->setReadOnly(true);
    fontField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_fontBox->setCompleter(nullptr);
    // The field is read-only, so a click in it could not start typing; it opens the list instead.
    connect(fontField, &ClickableLineEdit::clicked, m_fontBox, &QComboBox::showPopup);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(8);
    m_sizeBox = new AdjustCombo;
    m_sizeBox->setObjectName(QStringLiteral("fontSizeComboBox"));
    m_sizeBox->setFixedSize(172, 28);
    m_sizeBox->setEditable(true);
    m_sizeBox->setInsertPolicy(QComboBox::NoInsert);
    auto *sizeField = new QLineEdit;
    sizeField->setObjectName(QStringLiteral("clickableLineEdit"));
    m_sizeBox->setLineEdit(sizeField);
    sizeField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The range is wide on purpose of typing only: onSizeEditingFinished sets the limits that
    // count, with 300 as the largest size and 16 in place of 0.
    sizeField->setValidator(new TypedNumberValidator(0, 99999999, 1, sizeField));
    // setLineEdit gives the field a default completer, so this has to come after it. With the
    // completer left in, a typed number could be completed to a longer one from the list.
    m_sizeBox->setCompleter(nullptr);
    m_zoomInBtn = new QPushButton;
    m_zoomInBtn->setObjectName(QStringLiteral("fontZoomInBtn"));
    m_zoomInBtn->setFixedSize(28, 28);
    m_zoomOutBtn = new QPushButton;
    m_zoomOutBtn->setObjectName(QStringLiteral("fontZoomOutBtn"));
    m_zoomOutBtn->setFixedSize(28, 28);
    sizeRow->addWidget(m_sizeBox);
    sizeRow->addWidget(m_zoomInBtn);
    sizeRow->addWidget(m_zoomOutBtn);
    sizeRow->addStretch();

    auto *styleRow = new QHBoxLayout;
    styleRow->setSpacing(8);
    m_colorBtn = new ColorSettingButton;
    m_colorBtn->setObjectName(QStringLiteral("colorSetBtn"));
    m_colorBtn->setFixedSize(28, 28);
    m_colorBtn->setColor(QColor(Qt::black));
    m_boldBtn = checkButton("boldBtn");
    m_italicBtn = checkButton("italicBtn");
    m_underlineBtn = checkButton("underlineBtn");
    m_strikeoutBtn = checkButton("strikeoutBtn");
    m_superScriptBtn = checkButton("supperScriptBtn");
    m_subScriptBtn = checkButton("subScriptBtn");
    // An initializer list needs a single element type, and the colour button is of another class
    // than the rest, hence the casts.
    for (QWidget *w : {static_cast<QWidget *>(m_colorBtn), static_cast<QWidget *>(m_boldBtn),
                       static_cast<QWidget *>(m_italicBtn), static_cast<QWidget *>(m_underlineBtn),
                       static_cast<QWidget *>(m_strikeoutBtn), static_cast<QWidget *>(m_superScriptBtn),
                       static_cast<QWidget *>(m_subScriptBtn)})
        styleRow->addWidget(w);
    styleRow->addStretch();

    auto *alignRow = new QHBoxLayout;
    alignRow->setSpacing(8);
    m_alignGroup = new QButtonGroup(this);
    m_alignGroup->setExclusive(true);
    // The index becomes the button's id, which is both the value sent by editTextAlignChange and
    // the one compared with the alignment of a received format. Reordering the names would change
    // the meaning of both.
    const char *alignNames[] = {"leftAlignBtn", "centerAlignBtn", "rightAlignBtn", "adjustAlignBtn"};
    for (int id = 0; id < 4; ++id) {
        QPushButton *button = checkButton(alignNames[id]);
        m_alignGroup->addButton(button, id);
        alignRow->addWidget(button);
    }
    alignRow->addStretch();

    // The notes come up at the first change of a paragraph: they sit below every control, which would otherwise
    // move under the pointer between two clicks. A column asks a wrapped label for its height at the column's
    // width, not at the label's own, and a note then got the height of fewer, longer lines and was cut; in a row
    // beside a stretch it is asked at its own width.
    auto *notes = new QVBoxLayout;
    notes->setContentsMargins(0, 0, 0, 0);
    notes->setSpacing(8);
    const auto noteRow = [notes](QLabel *note) {
        note->setWordWrap(true);
        note->setFixedWidth(244);
        note->hide();
        auto *row = new QHBoxLayout;
        row->addWidget(note);
        row->addStretch();
        notes->addLayout(row);
    };
    font->addWidget(fontTitle);
    font->addSpacing(16);
    font->addWidget(m_fontBox);
    // It gets its text when a format arrives. Both notes go into the notes column, outside
    // m_fontSection, so disabling that section does not reach them and onEditPropEnable hides them
    // itself.
    m_substituteNote = new QLabel;
    m_substituteNote->setObjectName(QStringLiteral("substituteFontNote"));
    noteRow(m_substituteNote);
    m_overlapNote = new QLabel(tr("No free space beside or below this text: it now overlaps other text"));
    m_overlapNote->setObjectName(QStringLiteral("overlapNote"));
    noteRow(m_overlapNote);
    font->addSpacing(12);
    font->addLayout(sizeRow);
    font->addSpacing(20);
    font->addLayout(styleRow);
    font->addSpacing(20);
    font->addLayout(alignRow);
    font->addSpacing(20);

    // Object section.
    m_objectSection = new QWidget;
    auto *object = new QVBoxLayout(m_objectSection);
    object->setContentsMargins(0, 0, 0, 0);
    object->setSpacing(0);
    auto *objectTitle = new QLabel(tr("Object"));
    objectTitle->setObjectName(QStringLiteral("objectTitle"));
    objectTitle->setFixedHeight(22);
    // Makes a combo box that serves as an icon button: it gets no items, and its field shows the
    // icon of an action.
    auto objectBox = [](const char *name) {
        auto *box = new AdjustCombo;
        box->setObjectName(QLatin1String(name));
        box->setFixedSize(50, 28);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setIconSize(QSize(28, 28));
        auto *field = new ClickableLineEdit;
        field->setObjectName(QStringLiteral("clickableLineEdit"));
        box->setLineEdit(field);
        field->setReadOnly(true);
        field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        field->setTextMargins(0, 0, 0, 0);
        field->setStyle(sharedIconStyle(g_objectFieldStyle, field, 28));
        box->setCompleter(nullptr);
        // Passes the click on as the box's own signal, which connectSignals ties to runObjectMenu.
        // The font field calls showPopup instead, as its box has a real list.
        connect(field, &ClickableLineEdit::clicked, box, &AdjustCombo::showItemView);
        return box;
    };
    m_objAlignBox = objectBox("objAlignCombo");
    m_objDistributeBox = objectBox("objDistributeCombo");
    auto *objectRow = new QHBoxLayout;
    objectRow->addWidget(m_objAlignBox);
    objectRow->addSpacing(8);
    objectRow->addWidget(m_objDistributeBox);
    objectRow->addStretch();
    object->addWidget(objectTitle);
    object->addSpacing(16);
    object->addLayout(objectRow);

    main->addLayout(titleRow);
    main->addSpacing(12);
    main->addWidget(line());
    main->addSpacing(20);
    main->addWidget(m_fontSection);
    main->addSpacing(20);
    main->addWidget(line());
    main->addSpacing(20);
    main->addWidget(m_objectSection);
    main->addSpacing(20);
    main->addLayout(notes);
    main->addStretch();
    // The widgets and sections placed in the layout so far get the panel as their parent here, and
    // with it an owner.
    setLayout(main);
}

// Leaves the panel disabled; it becomes usable when the signal centre reports editPropViewEnable,
// and the distribute box when editDistributeEnableChange comes.
void EditPropView::initData()
{
    fillFontList();
    for (double size : fontSizeList)
        m_sizeBox->addItem(shortNumber(size));
    m_sizeBox->setCurrentIndex(m_sizeBox->findText(QStringLiteral("16"), Qt::MatchExactly | Qt::MatchCaseSensitive));

    // Kept as members because the fields switch between them. The two for the enabled state also
    // remember the last choice, as runObjectMenu replaces them.
    m_alignIconAction = iconAction(iconDir + QStringLiteral("hobjLeftAlign.png"));
    m_alignDisabledIconAction = iconAction(iconDir + QStringLiteral("hobjLeftAlign-disabled.png"));
    m_distributeIconAction = iconAction(iconDir + QStringLiteral("haverageHSpace.png"));
    m_distributeDisabledIconAction = iconAction(iconDir + QStringLiteral("haverageHSpace-disabled.png"));

    m_fontSection->setEnabled(false);
    m_objectSection->setEnabled(false);
    m_objAlignBox->setEnabled(false);
    m_objDistributeBox->setEnabled(false);
    setFieldAction(m_objAlignBox, m_alignDisabledIconAction);
    setFieldAction(m_objDistributeBox, m_distributeDisabledIconAction);

    // A pick from the list can also end the editing of the field. For 20 ms after a pick
    // m_sizeIndexChanging stays set, and onSizeEditingFinished sends nothing.
    m_sizeIndexTimer = new QTimer(this);
    m_sizeIndexTimer->setSingleShot(true);
    m_sizeIndexTimer->setInterval(20);
    connect(m_sizeIndexTimer, &QTimer::timeout, this, [this] { m_sizeIndexChanging = false; });
}

// Fills the list once: with entries present it returns at once, so it can be called at each
// opening.
void EditPropView::fillFontList()
{
    if (m_fontBox->count() > 0 || !Singleton<PDFBase>::exists())
        return;
    // The system fonts load on their own thread at start-up; until they have, the list fills when first opened.
    const QStringList fonts = Singleton<PDFBase>::instance()->getSystemFont();
    if (fonts.isEmpty())
        return;
    // Adding items to an empty combo box selects the first one and writes it into the field. The
    // text shown before is therefore kept and put back at the end.
    const QString shown = m_fontBox->lineEdit()->text();
    // Without this the first font of the list would reach onFontTextChanged and be sent as if the
    // user had picked it.
    const QSignalBlocker blocker(m_fontBox);
    m_fontBox->addItems(fonts);
    m_fontBox->setCurrentIndex(-1);
    m_fontBox->lineEdit()->setText(shown);
}

void EditPropView::connectSignals()
{
    connect(m_closeBtn, &QPushButton::clicked, this, &EditPropView::closeView);
    connect(m_fontBox, &AdjustCombo::showItemView, this, &EditPropView::fillFontList);
    connect(m_fontBox, &QComboBox::currentTextChanged, this, &EditPropView::onFontTextChanged);
    connect(m_sizeBox, &QComboBox::currentIndexChanged, this, &EditPropView::onSizeIndexChanged);
    connect(m_sizeBox->lineEdit(), &QLineEdit::editingFinished, this, &EditPropView::onSizeEditingFinished);
    // Leaving the field for the open list is no typed entry.
    connect(m_sizeBox, &AdjustCombo::showItemView, this, [this] { m_sizeBox->lineEdit()->blockSignals(true); });
    // Must follow each showItemView: as long as the field is blocked, typed sizes are not sent.
    connect(m_sizeBox, &AdjustCombo::hideItemView, this, [this] { m_sizeBox->lineEdit()->blockSignals(false); });
    connect(m_zoomInBtn, &QPushButton::clicked, this, &EditPropView::onFontZoomInBtn);
    connect(m_zoomOutBtn, &QPushButton::clicked, this, &EditPropView::onFontZoomOutBtn);
    connect(m_colorBtn, &QPushButton::clicked, this, &EditPropView::onColorBtn);
    connect(m_objAlignBox, &AdjustCombo::showItemView, this, [this] { runObjectMenu(m_objAlignBox, true); });
    connect(m_objDistributeBox, &AdjustCombo::showItemView, this,
            [this] { runObjectMenu(m_objDistributeBox, false); });

    // From here on the connections need the centre itself; the handlers connected above ask for it
    // on each use.
    const QSharedPointer<SignalCenter> center = signalCenter();
    if (!center)
        return;
    SignalCenter *c = center.data();
    // The signals carry no value: a checkable button has already toggled when clicked is emitted,
    // so the new state can be read through onGetProperty. With the centre as context the
    // connection ends with it, and the plain pointer is not used after that.
    const auto forward = [this, c](QPushButton *button, void (SignalCenter::*signal)()) {
        connect(button, &QPushButton::clicked, c,
                [this, c, signal] { sendAsOneStep([c, signal] { (c->*signal)(); }); });
    };
    forward(m_boldBtn, &SignalCenter::editTextBoldChange);
    forward(m_italicBtn, &SignalCenter::editTextItalicChange);
    forward(m_underlineBtn, &SignalCenter::editTextUnderlineChange);
    forward(m_strikeoutBtn, &SignalCenter::editTextStrikeoutChange);
    forward(m_superScriptBtn, &SignalCenter::editTextSuperScriptChange);
    forward(m_subScriptBtn, &SignalCenter::editTextSubScriptChange);
    // idClicked comes from clicks only, not from setChecked, so showing a received alignment sends
    // nothing back.
    connect(m_alignGroup, &QButtonGroup::idClicked, c,
            [this, c](int id) { sendAsOneStep([c, id] { Q_EMIT c->editTextAlignChange(id); }); });

    // These handlers are called directly because several write through a pointer of the emitter,
    // which reads the answer as soon as the emit returns. A queued call would come too late and
    // might find the target gone.
    connect(c, &SignalCenter::textPropertyFromItem, this, &EditPropView::onTextPropertyFromItem, Qt::DirectConnection);
    connect(c, &SignalCenter::textPropertyFromPanel, this, &EditPropView::onGetProperty, Qt::DirectConnection);
    connect(c, &SignalCenter::editPropViewEnable, this, &EditPropView::onEditPropEnable, Qt::DirectConnection);
    connect(c, &SignalCenter::editDistributeEnableChange, this, &EditPropView::onDistributeEnable,
            Qt::DirectConnection);
    connect(c, &SignalCenter::createAlignMenu, this, &EditPropView::onCreateAlignMenu, Qt::DirectConnection);
    connect(c, &SignalCenter::createDistributeMenu, this, &EditPropView::onCreateDistributeMenu,
            Qt::DirectConnection);
}

// Keeps the full name in m_fontName, since the field may show it shortened; onGetProperty reports
// the member, not the field. Both objects are blocked so that the new text does not look like a
// pick to onFontTextChanged.
void EditPropView::showFontName(const QString &fullName)
{
    m_fontName = fullName;
    QLineEdit *field = m_fontBox->lineEdit();
    const QSignalBlocker blocker(m_fontBox);
    const QSignalBlocker fieldBlocker(field);
    field->setText(GuiUtil::elidedShowText(fullName, field->font(), field->width() - 8, Qt::ElideRight));
}

void EditPropView::onFontTextChanged(const QString &)
{
    // Only a pick from the list gets here: the field is read-only and every other change is made blocked.
    const int index = m_fontBox->currentIndex();
    if (index < 0)
        return;
    // Taken from the list and not from the field, where the name may be cut with an ellipsis.
    const QString fullName = m_fontBox->itemText(index);
    // Shown before it is sent: the edited text then reports the font it has, the old one when the change was
    // refused, and that stays on show.
    showFontName(fullName);
    if (const QSharedPointer<SignalCenter> center = signalCenter())
        sendAsOneStep([&] { Q_EMIT center->editFontChange(fullName); });
}

// Shows the format of the edited text. The check buttons need no blocking: setChecked does not
// emit clicked, the signal that sends.
void EditPropView::onTextPropertyFromItem(const TextProperty &property)
{
    // sendAsOneStep is running. Each report replaces the one before, so of three paragraphs only
    // the last to report is shown once the step is closed.
    if (m_holdShown) {
        m_heldShown = property;
        return;
    }
    // An empty name leaves the font on show, and m_fontName, as they were.
    if (!property.fontName.isEmpty())
        showFontName(property.fontName);
    m_substituteNote->setText(tr("Written in %1: the document's font lacks these characters")
                                  .arg(property.substituteFont));
    m_substituteNote->setVisible(!property.substituteFont.isEmpty());
    m_overlapNote->setVisible(property.overlapsText);

    // One decimal at most, none where the size is whole at one decimal (11.955 shows as 12).
    const double size = std::round(double(property.fontSize) * 10.0) / 10.0;
    // 10.46 is rounded to 10.5 and shows as 10.5; 12.04 is rounded to 12 and shows without a
    // decimal.
    const QString sizeText = size != std::round(size) ? QString::number(size, 'f', 1) : shortNumber(size);
    {
        // The list follows the shown size, so that a step or a pick onto the entry chosen before still sends.
        const QSignalBlocker boxBlocker(m_sizeBox);
        // A size missing from the list gives -1, which clears the field. The text is therefore set
        // after the index, not before.
        m_sizeBox->setCurrentIndex(m_sizeBox->findText(sizeText, Qt::MatchExactly | Qt::MatchCaseSensitive));
        QLineEdit *field = m_sizeBox->lineEdit();
        const QSignalBlocker blocker(field);
        field->setText(sizeText);
    }
    m_colorBtn->setColor(property.color);
    // Style holds two flags: 1 is bold, 2 italic, 3 both.
    m_boldBtn->setChecked(property.style == 1 || property.style == 3);
    m_italicBtn->setChecked(property.style == 2 || property.style == 3);
    // Built like the style: 1 is underline, 2 strikeout, 3 both.
    m_underlineBtn->setChecked(property.decoration == 1 || property.decoration == 3);
    m_strikeoutBtn->setChecked(property.decoration == 2 || property.decoration == 3);
    // Both buttons follow one value, so a received format cannot check the two together.
    m_superScriptBtn->setChecked(property.script == TextProperty::SuperScript);
    m_subScriptBtn->setChecked(property.script == TextProperty::SubScript);
    const QList<QAbstractButton *> buttons = m_alignGroup->buttons();
    for (QAbstractButton *button : buttons) {
        // The exclusive group keeps its checked button; checking another one moves the check.
        if (m_alignGroup->id(button) == property.alignment)
            button->setChecked(true);
    }
}

// Fills the emitter's object with what the panel shows. Style and decoration are only added to, so
// flags already set in them stay set; the other fields written here are replaced.
void EditPropView::onGetProperty(TextProperty *property)
{
    if (!property)
        return;
    property->fontName = m_fontName;
    // Read from the text, not from the selected entry, because a typed size need not be in the
    // list.
    property->fontSize = float(readTypedNumber(m_sizeBox->currentText(), nullptr));
    property->color = m_colorBtn->color().rgba();
    property->script = m_superScriptBtn->isChecked() ? TextProperty::SuperScript
                     : m_subScriptBtn->isChecked()   ? TextProperty::SubScript
                                                     : TextProperty::NoScript;
    if (m_boldBtn->isChecked())
        property->style |= TextProperty::Bold;
    if (m_italicBtn->isChecked())
        property->style |= TextProperty::Italic;
    if (m_underlineBtn->isChecked())
        property->decoration |= TextProperty::Underline;
    if (m_strikeoutBtn->isChecked())
        property->decoration |= TextProperty::Strikeout;
    // -1 as long as no alignment button is checked.
    property->alignment = m_alignGroup->checkedId();
}

// Reached by a pick from the list and by selectSizeText, which relies on it to send the size. An
// index of -1 means no entry and sends nothing.
void EditPropView::onSizeIndexChanged(int index)
{
    if (index < 0)
        return;
    // Set before sending, so that an editingFinished arriving meanwhile is already ignored.
    // Starting a running timer begins its 20 ms anew.
    m_sizeIndexChanging = true;
    m_sizeIndexTimer->start();
    const float size = float(m_sizeBox->itemText(index).toInt());
    if (const QSharedPointer<SignalCenter> center = signalCenter())
        sendAsOneStep([&] { Q_EMIT center->editFontSizeChange(size); });
}

// Handles a typed size. QLineEdit can report the end of editing twice for one entry, on Enter and
// again when the focus leaves; the guard lets only the first through.
void EditPropView::onSizeEditingFinished()
{
    if (sizeEditGuard)
        return;
    sizeEditGuard = true;
    // The lambda touches only the global flag, so the timer may fire after this panel is gone.
    QTimer::singleShot(20, [] { sizeEditGuard = false; });
    // The pick has already sent its size through onSizeIndexChanged.
    if (m_sizeIndexChanging)
        return;

    QLineEdit *field = m_sizeBox->lineEdit();
    bool ok = false;
    double value = readTypedNumber(field->text(), &ok);
    // Unreadable text, 0 and negative values fall back to 16. If 16 is still the selected entry,
    // only the field is restored; otherwise the new selection sends it.
    if (!ok || value <= 0) {
        selectSizeText(QStringLiteral("16"));
        return;
    }
    // A typed 450 is shown and sent as 300. The text is changed under a blocker, so the correction
    // raises no signals of its own.
    if (value > 300) {
        value = 300;
        const QSignalBlocker blocker(field);
        field->setText(QStringLiteral("300"));
    }
    if (const QSharedPointer<SignalCenter> center = signalCenter())
        sendAsOneStep([&] { Q_EMIT center->editFontSizeChange(float(value)); });
}

// Selects the entry showing text; a change of the selection sends its size. Already selected: the field shows the
// entry again and nothing is sent.
void EditPropView::selectSizeText(const QString &text)
{
    const int index = m_sizeBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A text the list lacks changes neither the field nor the selection, and nothing is sent.
    if (index < 0)
        return;
    if (index != m_sizeBox->currentIndex()) {
        m_sizeBox->setCurrentIndex(index);
        return;
    }
    QLineEdit *field = m_sizeBox->lineEdit();
    const QSignalBlocker blocker(field);
    field->setText(text);
}

// True for about 20 ms after a typed size was handled in a panel, whichever tab it belongs to.
bool EditPropView::sizeEditGuarded()
{
    return sizeEditGuard;
}

// Only computes the next size from the one on show; zoomSize applies it.
double EditPropView::getZoomFontSize(bool up) const
{
    return stepFontSize(readTypedNumber(m_sizeBox->currentText(), nullptr), up);
}

void EditPropView::onFontZoomInBtn()
{
    zoomSize(true);
}

void EditPropView::onFontZoomOutBtn()
{
    zoomSize(false);
}

void EditPropView::zoomSize(bool up)
{
    // Paragraphs selected together differ in size: each steps from its own, not all to one taken from the field.
    const QSharedPointer<SignalCenter> center = signalCenter();
    if (center && objectCount() > 1) {
        sendAsOneStep([&] { Q_EMIT center->editFontSizeStep(up); });
        return;
    }
    // For a single text the step works like a pick: the selected entry changes, and
    // onSizeIndexChanged sends its size.
    selectSizeText(shortNumber(getZoomFontSize(up)));
}

// Runs send, which must push its commands before it returns, since the macro is closed right after
// it.
void EditPropView::sendAsOneStep(const std::function<void()> &send)
{
    // Every paragraph selected as an object pushes its own command: they go on the stack as one undo step.
    QUndoStack *stack = m_controller ? m_controller->undoStack().data() : nullptr;
    // With fewer than two objects the command goes on the stack by itself, under its own text.
    if (!stack || objectCount() < 2) {
        send();
        return;
    }
    // The panel keeps what the user gave until every paragraph had it: one that shows its format on the way
    // would change what the next ones read from the panel. Only a refusal by all of them is told.
    m_holdShown = true;
    m_heldShown.reset();
    VYXEdit::EditTextCommand::holdNoRoomTips();
    // Commands pushed until endMacro become children of one command. Its text is still unknown
    // here and is set below.
    stack->beginMacro(QString());
    send();
    stack->endMacro();
    // The stack hands out its commands as const; the step is its own, just made.
    auto *step = const_cast<QUndoCommand *>(stack->command(stack->index() - 1));
    // No children means that nobody pushed a command, so nothing was changed.
    const bool none = !step || step->childCount() == 0;
    if (step && none) {
        // Every paragraph refused: an obsolete step is dropped when undone, which changes nothing here.
        step->setObsolete(true);
        // Undoing an obsolete command removes it from the stack, so no empty step stays in the
        // undo history.
        stack->undo();
    } else if (step) {
        // The step takes the name of its first command, as the one on the stack when a single text
        // is changed.
        step->setText(step->child(0)->text());
    }
    VYXEdit::EditTextCommand::releaseNoRoomTips(none);
    // Cleared before the held format is shown; otherwise onTextPropertyFromItem would only store
    // it again.
    m_holdShown = false;
    if (m_heldShown) {
        const TextProperty shown = *m_heldShown;
        m_heldShown.reset();
        onTextPropertyFromItem(shown);
    }
}

// Opens the colour menu below the button. popup returns at once, so the colour arrives later
// through the connection.
void EditPropView::onColorBtn()
{
    // Each click builds a new menu; the one before goes with it.
    delete m_colorMenu.data();
    auto *menu = new PopupColorMenu(this);
    m_colorMenu = menu;
    connect(menu, &PopupColorMenu::colorChange, this, [this](const QColor &color) {
        if (!color.isValid())
            return;
        // Set before sending, because onGetProperty answers with the button's colour while the
        // change is being applied.
        m_colorBtn->setColor(color);
        if (const QSharedPointer<SignalCenter> center = signalCenter())
            sendAsOneStep([&] { Q_EMIT center->editColorChange(color.rgba()); });
    });
    // The button's position counts from the font section, while mapToGlobal expects panel
    // coordinates. 20 is the panel's left margin; the section starts at 16 + 24 + 12 + 1 + 20 =
    // 73, so 75 leaves 2 pixels below the button. A change to the heights above it in initView has
    // to be made here too.
    const QPoint at(m_colorBtn->x() + 20, m_colorBtn->y() + m_colorBtn->height() + 75);
    menu->popup(mapToGlobal(at));
}

// Replaces the icon in the field. The field does not own the action, so the caller must keep it in
// a member.
void EditPropView::setFieldAction(AdjustCombo *box, const QSharedPointer<QAction> &action)
{
    QLineEdit *field = box->lineEdit();
    const QList<QAction *> actions = field->actions();
    for (QAction *old : actions)
        field->removeAction(old);
    field->addAction(action.data(), QLineEdit::LeadingPosition);
    // The icon's button covers most of the small field: a click on it is a click on the field, which opens the menu.
    for (QObject *shown : action->associatedObjects()) {
        // The action is associated with the field as well as with the button made for it; only the
        // button has the field as its parent.
        auto *button = qobject_cast<QWidget *>(shown);
        if (button && button->parentWidget() == field)
            button->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void EditPropView::onEditPropEnable(bool enable)
{
    // The notes speak of the text being edited: they go with it, while the format it had stays shown.
    if (!enable) {
        m_substituteNote->hide();
        m_overlapNote->hide();
    }
    m_fontSection->setEnabled(enable);
    m_objectSection->setEnabled(enable);
    // initData disabled this box on its own, so enabling the section around it is not enough.
    m_objAlignBox->setEnabled(enable);
    setFieldAction(m_objAlignBox, enable ? m_alignIconAction : m_alignDisabledIconAction);
    // Only disabling changes the distribute icon here; whether it may look enabled is told
    // separately, through onDistributeEnable.
    if (!enable)
        setFieldAction(m_objDistributeBox, m_distributeDisabledIconAction);
}

void EditPropView::onDistributeEnable(bool enable)
{
    m_objDistributeBox->setEnabled(enable);
    setFieldAction(m_objDistributeBox, enable ? m_distributeIconAction : m_distributeDisabledIconAction);
}

// Asks through a signal whose receiver writes into count before the emit returns. Without a centre
// or an answer the result is 0, which the callers treat like a single object.
int EditPropView::objectCount()
{
    int count = 0;
    if (const QSharedPointer<SignalCenter> center = signalCenter())
        Q_EMIT center->moveCheckItemCount(&count);
    return count;
}

namespace {

// Enables each row by the number of objects: with two, all align rows are enabled but both
// distribute rows are not, as they need three. The connections hold copies of send and end with
// the menu.
QSharedPointer<QMenu> buildObjectMenu(const ObjectEntry *entries, int n, int count, IconSizeProxyStyle *&style,
                                      const std::function<void(int)> &send)
{
    QSharedPointer<QMenu> menu(new QMenu);
    menu->setStyle(sharedIconStyle(style, menu.data(), 20));
    for (int i = 0; i < n; ++i) {
        const ObjectEntry &entry = entries[i];
        const QString icon = QLatin1String(entry.icon);
        QAction *action = menu->addAction(QIcon(iconDir + icon), QCoreApplication::translate("EditPropView", entry.text));
        // Path of the field's version of the icon, which runObjectMenu reads from the chosen
        // action.
        action->setData(iconDir + QLatin1Char('h') + icon);
        action->setEnabled(entry.minObjects == 0 || count >= entry.minObjects);
        const int code = entry.code;
        QObject::connect(action, &QAction::triggered, menu.data(), [send, code] { send(code); });
    }
    menu->adjustSize();
    return menu;
}

} // namespace

// The menu may be handed out and outlive the centre. It holds only a weak reference, so it does
// not keep the centre alive, and a choice made after its end does nothing.
QSharedPointer<QMenu> EditPropView::createAlignMenu(int count)
{
    QWeakPointer<SignalCenter> center = signalCenter();
    return buildObjectMenu(alignEntries, int(std::size(alignEntries)), count, g_alignMenuStyle, [center](int code) {
        if (const QSharedPointer<SignalCenter> c = center.toStrongRef())
            Q_EMIT c->editObjAlignChange(code);
    });
}

QSharedPointer<QMenu> EditPropView::createDistributeMenu(int count)
{
    QWeakPointer<SignalCenter> center = signalCenter();
    return buildObjectMenu(distributeEntries, int(std::size(distributeEntries)), count, g_distributeMenuStyle,
                           [center](int code) {
                               if (const QSharedPointer<SignalCenter> c = center.toStrongRef())
                                   Q_EMIT c->editObjDistributeChange(code);
                           });
}

// Answers a request for the menu through the emitter's pointer; the emitter then shares ownership
// and decides how long the menu lives.
void EditPropView::onCreateAlignMenu(QSharedPointer<QMenu> *menu)
{
    if (menu)
        *menu = createAlignMenu(objectCount());
}

void EditPropView::onCreateDistributeMenu(QSharedPointer<QMenu> *menu)
{
    if (menu)
        *menu = createDistributeMenu(objectCount());
}

// Opens the menu for one of the object boxes in place of the box's own list, which is closed
// first.
void EditPropView::runObjectMenu(AdjustCombo *box, bool align)
{
    box->hidePopup();
    const QSharedPointer<QMenu> menu = align ? createAlignMenu(objectCount()) : createDistributeMenu(objectCount());
    // The box lies in the object section and the section in the panel, so the two positions add up
    // to panel coordinates.
    const QPoint p = mapToGlobal(box->pos() + m_objectSection->pos());
    const QRect below(QPoint(p.x(), p.y() + box->height()), menu->sizeHint());
    // Without a Framework to ask, the place below is taken as fitting.
    const bool fits = !Singleton<Framework>::exists() || Singleton<Framework>::instance()->checkIsInScreen(below);
    // With the box at y 1000, 28 high, and a menu 200 high, the menu opens at 1028, or at 800 if
    // it does not fit below.
    const QPoint at = fits ? below.topLeft() : QPoint(p.x(), p.y() - menu->sizeHint().height());
    // Blocks until the menu closes. By then the chosen action has already sent its code; null
    // means the menu was dismissed, and the icon stays as it is.
    QAction *chosen = menu->exec(at);
    if (!chosen)
        return;
    // A new action is made because the chosen one belongs to the menu and goes with it. Stored as
    // the enabled icon, it comes back after the box was disabled and enabled again.
    QSharedPointer<QAction> shown = iconAction(chosen->data().toString());
    (align ? m_alignIconAction : m_distributeIconAction) = shown;
    setFieldAction(box, shown);
}

void EditPropView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
}
