/*
 * Builds and runs the dialog that edits one annotation's colour, fill, opacity, thickness, author
 * and subject. runDialog works on a copy of the record: setProperties fills the controls from it,
 * the handlers connected in build write each change into it and set a bit in m_mask, and on Apply
 * takeEdits carries the fields back into the caller's record. The handlers do nothing until a
 * record is set. Filling the controls fires the same handlers, so the mask is cleared after
 * filling. The page shown decides which opacity controls are used, so the page is switched first.
 */
#include "annotation/annotpropertieswidget.h"

#include "annotation/annotmodemanager.h"
#include "annotation/paintbtn.h"
#include "annotrecord/annotchangemask.h"
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "widgets/dialogmgr.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// With no AM/PM mark in the format, hh counts 24 hours: seven past two in the afternoon shows as
// 14:07:00.
const QString kDateFormat = QStringLiteral("yyyy/MM/dd hh:mm:ss");

QLabel *fixedLabel(const QString &text, int width, int height, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFixedSize(width, height);
    return label;
}

// The layout has no parent yet: nobody owns it until the caller hands it to addLayout, which takes
// it over together with its items.
QHBoxLayout *row(int spacing)
{
    auto *layout = new QHBoxLayout();
    layout->setSpacing(spacing);
    return layout;
}

// The opacity as the whole percentage shown, cut as the record means it: 0.7 is 70 even though 0.7 * 100 falls
// just below, more so when the engine gave it as a float.
int percentOf(double opacity)
{
    // The cast cuts and does not round, so 0.555 gives 55, and 0.004 gives 0, which the controls
    // raise to their minimum of 1.
    return int(opacity * 100 + 1e-4);
}

void endRow(QHBoxLayout *layout)
{
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

// A copy of the concrete record, so that the dialog can edit without touching the shown annotation.
QSharedPointer<vyx::AnnotData> copyOf(const QSharedPointer<vyx::AnnotData> &annot)
{
    // Each kind is copied as its own class: a plain AnnotData copy would drop the line width,
    // border width or image opacity that setProperties reads by static cast. The casts rely on
    // type matching the class the record was made as.
    switch (annot->type) {
    case vyx::AnnotHighlight:
    case vyx::AnnotUnderline:
    case vyx::AnnotStrikethrough:
    case vyx::AnnotTilde:
        return QSharedPointer<vyx::AnnotChars>::create(*annot.staticCast<vyx::AnnotChars>());
    case vyx::AnnotTextbox:
        return QSharedPointer<vyx::AnnotTextBoxData>::create(*annot.staticCast<vyx::AnnotTextBoxData>());
    case vyx::AnnotStickerType:
        return QSharedPointer<vyx::AnnotSticker>::create(*annot.staticCast<vyx::AnnotSticker>());
    default:
        return QSharedPointer<vyx::AnnotData>::create(*annot);
    }
}

// The fields the dialog edits, from the edited copy back into the annotation's record.
void takeEdits(const QSharedPointer<vyx::AnnotData> &annot, const QSharedPointer<vyx::AnnotData> &edited)
{
    annot->color = edited->color;
    annot->fillColor = edited->fillColor;
    annot->opacity = edited->opacity;
    annot->author = edited->author;
    annot->subject = edited->subject;
    // The range test needs the markup kinds to stay next to each other in the enum, highlight
    // first and tilde last. Both records have the same type, since edited was made by copyOf.
    if (annot->type >= vyx::AnnotHighlight && annot->type <= vyx::AnnotTilde)
        annot.staticCast<vyx::AnnotChars>()->lineWidth = edited.staticCast<vyx::AnnotChars>()->lineWidth;
    else if (annot->type == vyx::AnnotTextbox)
        annot.staticCast<vyx::AnnotTextBoxData>()->borderWidth =
            edited.staticCast<vyx::AnnotTextBoxData>()->borderWidth;
}

} // namespace

AnnotPropertiesWidget::AnnotPropertiesWidget(QWidget *parent) : AbsDialogWidget(parent)
{
    build();
}

// The connections are made after the starting values are set, so those values fire no handler. The
// search for line edits comes last, because it finds just the fields that exist by then.
void AnnotPropertiesWidget::build()
{
    setWindowTitle(tr("Properties"));
    setObjectName(QStringLiteral("annotProWidget"));
    setFixedSize(480, 290);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("annotProFrame"));
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    auto *tabRow = new QFrame(frame);
    tabRow->setObjectName(QStringLiteral("btnGroupFrame"));
    tabRow->setFixedSize(432, 32);
    auto *tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(2, 2, 2, 2);
    tabLayout->setSpacing(0);
    m_tabs = new QButtonGroup(this);
    const QString names[2] = {QStringLiteral("annotAppearanceBtn"), QStringLiteral("annotGeneralBtn")};
    const QString texts[2] = {QStringLiteral("Appearance"), QStringLiteral("General")};
    for (int i = 0; i < 2; ++i) {
        auto *button = new QPushButton(texts[i], tabRow);
        button->setObjectName(names[i]);
        button->setFlat(true);
        button->setCheckable(true);
        // Two buttons of 214 fill 428, which is the row's 432 less its margin of 2 on either side.
        button->setFixedSize(214, 28);
        // The ids are 1 for Appearance and 2 for General; the idClicked handler and setProperties
        // use these numbers.
        m_tabs->addButton(button, i + 1);
        tabLayout->addWidget(button, 0, i == 0 ? Qt::AlignLeft : Qt::Alignment());
    }
    // Checking from code emits no idClicked. The markup page is the one shown at first, because a
    // stacked widget starts with the first page it is given.
    m_tabs->button(1)->setChecked(true);
    column->addWidget(tabRow);
    column->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    m_pages = new QStackedWidget(frame);
    m_pages->setObjectName(QStringLiteral("annotFuncFrame"));
    m_pages->setFixedSize(432, 172);
    column->addWidget(m_pages);

    // Markup page: highlights and stickers.
    m_markupPage = new QWidget(m_pages);
    auto *markup = new QVBoxLayout(m_markupPage);
    markup->setContentsMargins(16, 16, 0, 0);
    markup->setSpacing(8);
    // The colour label and button sit in a frame of their own so that setProperties can hide the
    // pair at once for a sticker.
    m_colorRow = new QFrame(m_markupPage);
    m_colorRow->setFixedSize(300, 30);
    auto *colorRow = new QHBoxLayout(m_colorRow);
    colorRow->setContentsMargins(0, 0, 0, 0);
    colorRow->addWidget(fixedLabel(QStringLiteral("Color : "), 63, 16, m_colorRow));
    m_colorBtn = new PaintBtn(m_colorRow, QColor(0, 0, 0, 25), QColor(QStringLiteral("#73D13D")));
    m_colorBtn->setObjectName(QStringLiteral("proColorBtn"));
    m_colorBtn->setFixedSize(28, 28);
    colorRow->addWidget(m_colorBtn);
    endRow(colorRow);
    markup->addWidget(m_colorRow);
    QHBoxLayout *opacityRow = row(12);
    opacityRow->addWidget(fixedLabel(QStringLiteral("Opacity \uFF1A"), 63, 16, m_markupPage));
    m_highlightSlider = new QSlider(Qt::Horizontal, m_markupPage);
    m_highlightSlider->setObjectName(QStringLiteral("hightLightSlider"));
    m_highlightSlider->setFixedSize(152, 16);
    // An opacity of 0 cannot be picked; the lowest is 1, stored as 0.01.
    m_highlightSlider->setRange(1, 100);
    m_highlightSpin = new QSpinBox(m_markupPage);
    m_highlightSpin->setObjectName(QStringLiteral("hightLightSpinbox"));
    m_highlightSpin->setFixedSize(100, 28);
    m_highlightSpin->setRange(1, 100);
    m_highlightSpin->setValue(50);
    m_highlightSlider->setValue(50);
    m_highlightSpin->setSuffix(QStringLiteral("%"));
    opacityRow->addWidget(m_highlightSlider);
    opacityRow->addWidget(m_highlightSpin);
    endRow(opacityRow);
    markup->addLayout(opacityRow);
    markup->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_pages->addWidget(m_markupPage);

    // Line page: underline, strikethrough, squiggly, text box.
    m_linePage = new QWidget(m_pages);
    auto *line = new QVBoxLayout(m_linePage);
    line->setContentsMargins(16, 16, 0, 0);
    line->setSpacing(12);
    QHBoxLayout *thickRow = row(14);
    thickRow->addWidget(fixedLabel(QStringLiteral("Thickness : "), 68, 16, m_linePage));
    m_thickSpin = new QSpinBox(m_linePage);
    m_thickSpin->setObjectName(QStringLiteral("thickSpinbox"));
    m_thickSpin->setFixedSize(60, 22);
    // A width outside this range is shown as the nearer limit: 0 shows as 1 and 20 as 12.
    m_thickSpin->setRange(1, 12);
    m_thickSpin->setSingleStep(1);
    m_thickSpin->setValue(1);
    thickRow->addWidget(m_thickSpin);
    m_borderStyleLabel = fixedLabel(QStringLiteral("Border style : "), 81, 16, m_linePage);
    auto *combo = new QComboBox(m_linePage);
    combo->setObjectName(QStringLiteral("borderComboBox"));
    combo->setFixedSize(90, 22);
    m_borderCombo = combo;
    thickRow->addWidget(m_borderStyleLabel);
    thickRow->addWidget(m_borderCombo);
    endRow(thickRow);
    line->addLayout(thickRow);
    QHBoxLayout *lineColorRow = row(20);
    lineColorRow->addWidget(fixedLabel(QStringLiteral("Color : "), 65, 16, m_linePage));
    m_lineColorBtn = new PaintBtn(m_linePage, QColor(0, 0, 0, 25), QColor(QStringLiteral("#E93C1C")));
    m_lineColorBtn->setObjectName(QStringLiteral("proLineColorBtn"));
    m_lineColorBtn->setFixedSize(28, 28);
    m_fillLabel = fixedLabel(QStringLiteral("Fill Color :"), 65, 16, m_linePage);
    m_fillColorBtn = new PaintBtn(m_linePage, QColor(0, 0, 0, 25), QColor(QStringLiteral("#E93C1C")));
    m_fillColorBtn->setObjectName(QStringLiteral("proFillColorBtn"));
    m_fillColorBtn->setFixedSize(28, 28);
    m_fillColorBtn->setFullyTransparent();
    lineColorRow->addWidget(m_lineColorBtn);
    lineColorRow->addWidget(m_fillLabel);
    lineColorRow->addWidget(m_fillColorBtn);
    endRow(lineColorRow);
    line->addLayout(lineColorRow);
    QHBoxLayout *lineOpacityRow = row(12);
    lineOpacityRow->addWidget(fixedLabel(QStringLiteral("Opacity \uFF1A"), 63, 16, m_linePage));
    m_lineSlider = new QSlider(Qt::Horizontal, m_linePage);
    m_lineSlider->setObjectName(QStringLiteral("lineSlider"));
    m_lineSlider->setFixedSize(152, 16);
    m_lineSlider->setRange(1, 100);
    m_lineSpin = new QSpinBox(m_linePage);
    m_lineSpin->setObjectName(QStringLiteral("lineSpinbox"));
    m_lineSpin->setFixedSize(100, 28);
    m_lineSpin->setRange(1, 100);
    m_lineSpin->setValue(50);
    m_lineSlider->setValue(50);
    m_lineSpin->setSuffix(QStringLiteral("%"));
    lineOpacityRow->addWidget(m_lineSlider);
    lineOpacityRow->addWidget(m_lineSpin);
    endRow(lineOpacityRow);
    line->addLayout(lineOpacityRow);
    line->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_pages->addWidget(m_linePage);

    // General page.
    m_generalPage = new QWidget(m_pages);
    auto *general = new QVBoxLayout(m_generalPage);
    general->setContentsMargins(16, 16, 0, 16);
    general->setSpacing(12);
    m_author = new QLineEdit(m_generalPage);
    m_author->setObjectName(QStringLiteral("authorEdit"));
    m_author->setFixedSize(200, 32);
    m_subject = new QLineEdit(m_generalPage);
    m_subject->setObjectName(QStringLiteral("subjectEdit"));
    m_subject->setFixedSize(200, 32);
    m_created = new QLabel(QStringLiteral("2099/9/9 09:09:09"), m_generalPage);
    m_created->setFixedHeight(20);
    m_modified = new QLabel(QStringLiteral("2099/9/9 09:09:09"), m_generalPage);
    m_modified->setFixedHeight(20);
    const std::pair<QLabel *, QWidget *> rows[4] = {
        {fixedLabel(QStringLiteral("Author:"), 54, 20, m_generalPage), m_author},
        {fixedLabel(QStringLiteral("Subject:"), 54, 20, m_generalPage), m_subject},
        {fixedLabel(QStringLiteral("Created:"), 60, 20, m_generalPage), m_created},
        {fixedLabel(QStringLiteral("Modified:"), 60, 20, m_generalPage), m_modified},
    };
    for (const auto &pair : rows) {
        QHBoxLayout *r = row(12);
        r->addWidget(pair.first);
        r->addWidget(pair.second);
        endRow(r);
        general->addLayout(r);
    }
    m_pages->addWidget(m_generalPage);

    QHBoxLayout *defaultRow = row(0);
    m_default = new QCheckBox(QStringLiteral("Set Current Properties as Default"), frame);
    m_default->setObjectName(QStringLiteral("annotDefaultCheckBox"));
    m_default->setFixedHeight(16);
    defaultRow->addWidget(m_default);
    endRow(defaultRow);
    column->addLayout(defaultRow);

    m_borderStyleLabel->hide();
    m_borderCombo->hide();

    // Each slider and its spin box mirror each other; either one writes the opacity.
    connect(m_highlightSlider, &QSlider::valueChanged, m_highlightSpin, &QSpinBox::setValue);
    // The two connections do not loop, because setValue with the value already held emits nothing.
    // Moving the slider to 60 sets the spin box to 60, which calls the slider with 60 and stops
    // there.
    connect(m_highlightSpin, qOverload<int>(&QSpinBox::valueChanged), m_highlightSlider, &QSlider::setValue);
    connect(m_lineSlider, &QSlider::valueChanged, m_lineSpin, &QSpinBox::setValue);
    connect(m_lineSpin, qOverload<int>(&QSpinBox::valueChanged), m_lineSlider, &QSlider::setValue);
    for (QSlider *slider : {m_highlightSlider, m_lineSlider})
        connect(slider, &QSlider::valueChanged, this, &AnnotPropertiesWidget::onOpacity);
    for (QSpinBox *spin : {m_highlightSpin, m_lineSpin})
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, &AnnotPropertiesWidget::onOpacity);
    for (PaintBtn *button : {m_colorBtn, m_lineColorBtn}) {
        connect(button, &PaintBtn::ToColorChange, this, [this](const QColor &color) {
            if (!m_record)
                return;
            m_record->color = color;
            m_mask |= vyx::AnnotChangeColor;
        });
    }
    connect(m_fillColorBtn, &PaintBtn::ToColorChange, this, [this](const QColor &color) {
        if (!m_record)
            return;
        m_record->fillColor = color;
        m_mask |= vyx::AnnotChangeFillColor;
    });
    // textChanged fires for setText from code too, so filling the field sets the author bit until
    // setProperties clears the mask.
    connect(m_author, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_record)
            return;
        m_record->author = text;
        m_mask |= vyx::AnnotChangeAuthor;
    });
    connect(m_subject, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_record)
            return;
        m_record->subject = text;
        m_mask |= vyx::AnnotChangeSubject;
    });
    connect(m_thickSpin, &QSpinBox::textChanged, this, [this](const QString &) {
        if (!m_record)
            return;
        const double width = m_thickSpin->value();
        if (m_record->type == vyx::AnnotTextbox)
            m_record.staticCast<vyx::AnnotTextBoxData>()->borderWidth = width;
        else if (m_record->type >= vyx::AnnotHighlight && m_record->type <= vyx::AnnotTilde)
            m_record.staticCast<vyx::AnnotChars>()->lineWidth = width;
        m_mask |= vyx::AnnotChangeBorderWidth;
    });
    // Fires for the user's clicks and not for setChecked, which is why setProperties chooses the
    // page itself.
    connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == 2)
            m_pages->setCurrentWidget(m_generalPage);
        else
            showAppearancePage();
    });
    // Apply is the dialog's only button: Return in any of its fields, the spin boxes' among them, applies.
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        // The search goes through all levels, so it reaches the edit that a spin box holds inside.
        // The id is read when Return is pressed, so it is enough that runDialog sets it after
        // construction.
        connect(edit, &QLineEdit::returnPressed, this,
                [this] { DialogMgr::DialogHide(GetDialogID(), DialogDef::DIALOG_BTN_APPLY); });
    }
}

// The value is the whole percentage, kept in the record as a fraction: 70 becomes 0.7. Dividing by
// 100.0 matters, since 70 / 100 in integers is 0.
void AnnotPropertiesWidget::onOpacity(int value)
{
    if (!m_record)
        return;
    m_record->opacity = value / 100.0;
    m_mask |= vyx::AnnotChangeOpacity;
}

void AnnotPropertiesWidget::showAppearancePage()
{
    if (!m_record)
        return;
    // On the way back from General the page is worked out again from the record's kind, as nothing
    // keeps which one was shown before. The range from underline to text box makes the enum order
    // count here too.
    const int type = m_record->type;
    if (type == vyx::AnnotHighlight || type == vyx::AnnotStickerType)
        m_pages->setCurrentWidget(m_markupPage);
    else if (type >= vyx::AnnotUnderline && type <= vyx::AnnotTextbox)
        m_pages->setCurrentWidget(m_linePage);
}

void AnnotPropertiesWidget::setOpacityControls(int percent)
{
    // The controls are picked by the page shown, so callers switch the page before calling this;
    // otherwise the other page's controls would be set.
    QSlider *slider = m_pages->currentWidget() == m_linePage ? m_lineSlider : m_highlightSlider;
    QSpinBox *spin = m_pages->currentWidget() == m_linePage ? m_lineSpin : m_highlightSpin;
    // Both are set because showOnCurrentPage blocks the signals by which one would move the other.
    slider->setValue(percent);
    spin->setValue(percent);
}

// A kind without a page of its own keeps the page shown; its controls still show this record, and
// showing it writes nothing back (the handlers would round the opacity into the record).
void AnnotPropertiesWidget::showOnCurrentPage()
{
    const bool line = m_pages->currentWidget() == m_linePage;
    {
        // The blockers end with the inner braces, so the controls emit again once the values are
        // in.
        const QSignalBlocker blockSlider(line ? m_lineSlider : m_highlightSlider);
        const QSignalBlocker blockSpin(line ? m_lineSpin : m_highlightSpin);
        setOpacityControls(percentOf(m_record->opacity));
    }
    if (line) {
        m_lineColorBtn->setSecondColor(m_record->color);
        m_fillColorBtn->setSecondColor(m_record->fillColor);
    } else {
        m_colorBtn->setSecondColor(m_record->color);
    }
    update();
}

// Keeps the pointer and not a copy: edits go into the object that the caller also holds. With a
// null record the controls and the mask stay as they are, and later edits are ignored.
void AnnotPropertiesWidget::setProperties(QSharedPointer<vyx::AnnotData> annot)
{
    // Must come before the fields are filled. The text handlers write into m_record, so filling
    // first would put the new author and subject into the record shown before.
    m_record = std::move(annot);
    if (!m_record)
        return;
    m_tabs->button(1)->setChecked(true);
    m_author->setText(m_record->author);
    m_subject->setText(m_record->subject);
    setCreateDate(m_record->createTime);
    setModifiledDate(m_record->modifyTime);
    const int type = m_record->type;
    switch (type) {
    case vyx::AnnotHighlight:
        m_colorRow->show();
        m_pages->setCurrentWidget(m_markupPage);
        m_colorBtn->setSecondColor(m_record->color);
        setOpacityControls(percentOf(m_record->opacity));
        break;
    case vyx::AnnotUnderline:
    case vyx::AnnotStrikethrough:
    case vyx::AnnotTilde:
        m_pages->setCurrentWidget(m_linePage);
        m_fillLabel->hide();
        m_fillColorBtn->hide();
        m_lineColorBtn->setSecondColor(m_record->color);
        setOpacityControls(percentOf(m_record->opacity));
        // The cast cuts the fraction, so a width of 2.5 shows as 2.
        m_thickSpin->setValue(int(m_record.staticCast<vyx::AnnotChars>()->lineWidth));
        break;
    case vyx::AnnotTextbox:
        m_lineColorBtn->show();
        m_fillLabel->show();
        m_fillColorBtn->show();
        m_pages->setCurrentWidget(m_linePage);
        m_lineColorBtn->setSecondColor(m_record->color);
        m_fillColorBtn->setSecondColor(m_record->fillColor);
        setOpacityControls(percentOf(m_record->opacity));
        m_thickSpin->setValue(int(m_record.staticCast<vyx::AnnotTextBoxData>()->borderWidth));
        break;
    case vyx::AnnotStickerType:
        m_colorRow->hide();
        m_pages->setCurrentWidget(m_markupPage);
        // A sticker is shown with its picture's opacity, while the handler writes the record's
        // opacity; AnnotOpacityCommand gives both the same value.
        setOpacityControls(percentOf(m_record.staticCast<vyx::AnnotSticker>()->imageOpacity));
        break;
    default:
        showOnCurrentPage();
        break;
    }
    m_mask = 0;
}

void AnnotPropertiesWidget::setPropertiesStatus(unsigned int)
{
    m_mask = 0;
}

// An invalid date turns into an empty string, so the label is then blank.
void AnnotPropertiesWidget::setCreateDate(const QDateTime &date)
{
    m_created->setText(date.toString(kDateFormat));
}

void AnnotPropertiesWidget::setModifiledDate(const QDateTime &date)
{
    m_modified->setText(date.toString(kDateFormat));
}

void AnnotPropertiesWidget::setCommentPrefer()
{
    appConfig *store = Singleton<PDFClientConfig>::instance()->appCfg();
    if (!store || !m_record)
        return;
    // This is a copy: nothing reaches the store until setPreferences at the end, so the style, the
    // author and the flag go in as one write.
    PreferencesParam prefs = store->getPreferences();
    if (m_default->isChecked()) {
        const int type = m_record->type;
        // A null entry means there is no style to fill for this kind; the author and the flag are
        // still stored.
        if (PreferencesParam::AnnotStyleParam *entry = annotStylePreference(prefs, type)) {
            if (type != vyx::AnnotStickerType)
                entry->color = m_record->color;
            entry->opacity = m_record->opacity;
            entry->subject = m_record->subject;
            // These are the kinds of the line page, whose spin box holds their width as a whole
            // number from 1 to 12.
            if (type >= vyx::AnnotUnderline && type <= vyx::AnnotTextbox)
                entry->thickness = m_thickSpin->value();
        }
        // The author is one for all kinds, unlike the subject, which goes into the entry of the
        // kind.
        prefs.comment.author = m_record->author;
    }
    prefs.comment.isDefault = m_default->isChecked();
    store->setPreferences(prefs);
}

void AnnotPropertiesWidget::showEvent(QShowEvent *event)
{
    AbsDialogWidget::showEvent(event);
    // Each showing starts with the box unchecked, so keeping the values as defaults has to be
    // asked for anew.
    m_default->setChecked(false);
}

bool AnnotPropertiesWidget::runDialog(QSharedPointer<vyx::AnnotData> annot, unsigned int *mask)
{
    if (!annot)
        return false;
    auto panel = QSharedPointer<AnnotPropertiesWidget>::create();
    // The Return handler closes the dialog by this id, so it has to be set before the dialog runs.
    panel->SetDialogID(dialogId());
    QSharedPointer<vyx::AnnotData> edited = copyOf(annot);
    panel->setProperties(edited);
    const int answer = DialogMgr::DialogExec(panel, DialogDef::DIALOG_BTN_APPLY);
    // Any answer but Apply ends here, before annot or the preferences are touched; *mask is left
    // unwritten too.
    if (answer != DialogDef::DIALOG_BTN_APPLY)
        return false;
    panel->setCommentPrefer();
    // Copies the edited fields whatever the mask says; the mask tells the caller which of them
    // changed.
    takeEdits(annot, edited);
    if (mask)
        *mask = panel->getPropertiesStatus();
    return true;
}
