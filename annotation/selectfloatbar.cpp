/*
 * Builds the selection bar's row of controls and turns a click on it into a copy or a new markup.
 * One table drives the four markup groups, and a markup of type t sits at index t - 1 in that
 * table and in the button and menu arrays. A button click makes the markup as it stands; a
 * drop-down choice first stores the colour, then makes the markup the same way. Both then empty
 * the read mode's selection and hide the bar. The modes are held weakly, so each use takes a
 * strong pointer first and is skipped once the mode is gone.
 */
#include "annotation/selectfloatbar.h"

#include "annotation/annotmodemanager.h"
#include "annotation/floatingplacement.h"
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/docbusinesscontroller.h"
#include "services/analytics/gadealer.h"
#include "view/documentview.h"
#include "widgets/annotcolormenu.h"
#include "widgets/imagecolorbtn.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

// What differs between the four groups: object names for the frame and its two buttons, the icon
// resource, and the action label sent to analytics.
struct MarkupGroup
{
    const char *frame;
    const char *icon;
    const char *left;
    const char *right;
    const char *action;
};

// By markup type 1 to 4.
const MarkupGroup kGroups[4] = {
    {"highLightFrame", ":/img/ribbonbar/home/highlight.svg", "highButtonLeft", "highButtonRight", "Highlight"},
    {"underlineFrame", ":/img/ribbonbar/comment/underline.svg", "underlineBtnLeft", "underlineBtnRight", "Underline"},
    {"deleteLineFrame", ":/img/ribbonbar/comment/strikethrough.svg", "deleteLineBtnLeft", "deleteLineBtnRight",
     "Strikethrough"},
    {"waveLineFrame", ":/img/ribbonbar/comment/tilde.svg", "waveLineBtnLeft", "waveLineBtnRight", "Tilde"},
};

// Guards each index of the form type - 1 that comes from a caller: type 0 would read index -1 and
// type 5 would read index 4, past the end.
bool isMarkup(int type)
{
    return type >= vyx::AnnotHighlight && type <= vyx::AnnotTilde;
}

// The preference entry of a markup type: "Highlight", "UnderLine", "strikethrough", "Tilde".
PreferencesParam::AnnotStyleParam &entryOf(PreferencesParam &prefs, int type)
{
    // The result refers into the caller's prefs, so writing through it changes that copy only,
    // until it is handed to setPreferences. Types outside the four fall to the highlight entry,
    // hence the isMarkup check before a colour is written.
    switch (type) {
    case vyx::AnnotUnderline:
        return prefs.comment.underLine;
    case vyx::AnnotStrikethrough:
        return prefs.comment.strikethrough;
    case vyx::AnnotTilde:
        return prefs.comment.tilde;
    default:
        return prefs.comment.highlight;
    }
}

appConfig *config()
{
    return Singleton<PDFClientConfig>::instance()->appCfg();
}

} // namespace

SelectFloatBar::SelectFloatBar(DocumentView *view, QSharedPointer<DocBusinessController> controller, QWidget *parent)
    : ViewFloatingWidget(view, parent), m_controller(controller)
{
    FloatingPlacement::apply(this, parent);
    // The row must fit this width: margins 20, copy button 30, separator 1, four groups of 52 (30
    // + 20 + 2 of margins) and five gaps of 8 make 299. A wider button or a fifth group needs a
    // new size.
    setFixedSize(326, 66);
    for (int i = 0; i < 4; ++i)
        m_menus[i] = new AnnotColorMenu(this, i + 1);

    auto *layout = new QHBoxLayout(visiblePanel());
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    m_copyBtn = new QPushButton(visiblePanel());
    m_copyBtn->setObjectName(QStringLiteral("SelectCopyBtn"));
    m_copyBtn->setFixedSize(30, 30);
    m_copyBtn->setIcon(QIcon(QStringLiteral(":/img/annot/copy.svg")));
    m_copyBtn->setToolTip(tr("Copy Text"));
    auto *separator = new QFrame(visiblePanel());
    separator->setStyleSheet(QStringLiteral("background-color: rgb(231, 231, 233);border:none;"));
    separator->setFixedSize(1, 16);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    layout->addWidget(m_copyBtn);
    layout->addWidget(separator);

    for (int i = 0; i < 4; ++i) {
        const MarkupGroup &group = kGroups[i];
        const int type = i + 1;
        auto *frame = new QFrame(visiblePanel());
        frame->setObjectName(QString::fromLatin1(group.frame));
        auto *row = new QHBoxLayout(frame);
        row->setContentsMargins(1, 1, 1, 1);
        row->setSpacing(0);
        m_left[i] = new ImageColorBtn(QIcon(QString::fromLatin1(group.icon)), frame);
        m_left[i]->setObjectName(QString::fromLatin1(group.left));
        m_left[i]->setFixedSize(30, 30);
        m_right[i] = new QPushButton(frame);
        m_right[i]->setObjectName(QString::fromLatin1(group.right));
        m_right[i]->setFixedSize(20, 30);
        m_right[i]->setMenu(m_menus[i]);
        row->addWidget(m_left[i]);
        row->addWidget(m_right[i]);
        layout->addWidget(frame);

        // The type is captured by value, since the lambda runs long after the loop has ended.
        connect(m_left[i], &QPushButton::clicked, this, [this, type] { onMarkup(type); });
        connect(m_menus[i], &AnnotColorMenu::ToColorChange, this, &SelectFloatBar::onColorChange);
        AnnotColorMenu *menu = m_menus[i];
        // Presses in the open drop-down must not close the bar.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            setCloseOnOutsideRelease(false);
            menu->clearBtnChecked();
        });
        connect(menu, &QMenu::aboutToHide, this, [this, menu] {
            setCloseOnOutsideRelease(true);
            menu->clearBtnChecked();
        });
    }

    // Without a controller, or when a mode is of another class, the weak pointers stay empty and
    // the bar still works as a widget.
    if (controller) {
        m_annotMode = qSharedPointerObjectCast<AnnotModeManager>(controller->getModePtr(PDFModeAnnot));
        m_readMode = qSharedPointerObjectCast<ReadModeManager>(controller->getModePtr(PDFModeRead));
    }
    connect(m_copyBtn, &QPushButton::clicked, this, [this] {
        if (QSharedPointer<ReadModeManager> read = m_readMode.toStrongRef())
            read->copyAllText();
        // Copying closes the bar without calling clearReadSelection, unlike the markup actions.
        close();
    });
}

SelectFloatBar::~SelectFloatBar() = default;

ImageColorBtn *SelectFloatBar::markupButton(int type) const
{
    return isMarkup(type) ? m_left[type - 1] : nullptr;
}

QPushButton *SelectFloatBar::dropDownButton(int type) const
{
    return isMarkup(type) ? m_right[type - 1] : nullptr;
}

AnnotColorMenu *SelectFloatBar::colorMenu(int type) const
{
    return isMarkup(type) ? m_menus[type - 1] : nullptr;
}

void SelectFloatBar::setSecondColor()
{
    PreferencesParam prefs = config()->getPreferences();
    for (int type = vyx::AnnotHighlight; type <= vyx::AnnotTilde; ++type) {
        m_left[type - 1]->setSecondColor(entryOf(prefs, type).color);
        m_left[type - 1]->update();
    }
}

// Drops both the page list and the character rectangles; clearing the rectangles also repaints
// their pages.
void SelectFloatBar::clearReadSelection()
{
    if (QSharedPointer<ReadModeManager> read = m_readMode.toStrongRef()) {
        read->clearSelectedPages();
        read->clearCharRects();
    }
}

void SelectFloatBar::onMarkup(int type)
{
    if (!isMarkup(type))
        return;
    Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("Comment"), QString::fromLatin1(kGroups[type - 1].action),
                                                QStringLiteral("FromFloatBar"), false);
    if (QSharedPointer<AnnotModeManager> annot = m_annotMode.toStrongRef())
        annot->setNewAnnotFromRead(type, false);
    // Cleared only after the markup was requested, because the request is made from this
    // selection.
    clearReadSelection();
    hide();
}

void SelectFloatBar::onColorChange(int type, const QColor &color)
{
    if (!isMarkup(type) || !color.isValid())
        return;
    Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("Comment"), QString::fromLatin1(kGroups[type - 1].action),
                                                QStringLiteral("FromFloatBar"), false);
    // The shared map and the preferences both take the colour before the markup is requested, so
    // neither still holds the old one at that point.
    if (m_colorGroup)
        m_colorGroup->insert(type, color);
    PreferencesParam prefs = config()->getPreferences();
    entryOf(prefs, type).color = color;
    config()->setPreferences(prefs);
    if (QSharedPointer<AnnotModeManager> annot = m_annotMode.toStrongRef())
        annot->setNewAnnotFromRead(type, false);
    clearReadSelection();
    setSecondColor();
    // Hiding an open menu emits aboutToHide, which turns closing on an outside release back on.
    m_menus[type - 1]->hide();
    hide();
}
