/*
 * Builds the colour, copy, note and delete controls and turns them into calls on the annotation
 * mode. The annotation is handed in before the bar is shown and is shared with the caller, so a
 * new colour goes into that same record. The mode is held weakly and locked for each action; once
 * it is gone, a click still hides the bar but changes no annotation. Copy, note and delete hide
 * the bar afterwards, while a colour choice closes just the menu.
 */
#include "annotation/annotfloatbar.h"

#include "annotation/annotmodemanager.h"
#include "annotation/floatingplacement.h"
#include "annotation/menucolorbutton.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "services/analytics/gadealer.h"
#include "view/documentview.h"
#include "widgets/annotcolormenu.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// The analytics action of a markup kind; empty for the others.
QString markupAction(int type)
{
    switch (type) {
    case vyx::AnnotHighlight:
        return QStringLiteral("Highlight");
    case vyx::AnnotUnderline:
        return QStringLiteral("Underline");
    case vyx::AnnotStrikethrough:
        return QStringLiteral("Strikethrough");
    case vyx::AnnotTilde:
        return QStringLiteral("Tilde");
    default:
        return QString();
    }
}

void sendComment(const QString &action, const QString &label)
{
    Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("Comment"), action, label, false);
}

QPushButton *squareButton(const QString &name, const QString &icon, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(30, 30);
    button->setIcon(QIcon(icon));
    return button;
}

} // namespace

AnnotFloatBar::AnnotFloatBar(DocBusinessController *controller, QWidget *parent)
    : ViewFloatingWidget(controller ? controller->getDocView().data() : nullptr, parent), m_controller(controller)
{
    FloatingPlacement::apply(this, parent);
    setFixedSize(196, 66);
    // Without a controller the weak pointer stays empty and mode() returns null, which the
    // handlers below test for.
    if (controller)
        m_mode = qSharedPointerObjectCast<AnnotModeManager>(controller->getModePtr(PDFModeAnnot));

    auto *layout = new QHBoxLayout(visiblePanel());
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    m_colorBtn = new MenuColorButton(visiblePanel());
    m_colorBtn->setObjectName(QStringLiteral("colorBtn"));
    m_colorBtn->setFixedSize(42, 30);
    m_colorMenu = new AnnotColorMenu(m_colorBtn, vyx::AnnotHighlight);
    m_colorBtn->setMenu(m_colorMenu);
    m_copyBtn = squareButton(QStringLiteral("copyBtn"), QStringLiteral(":/img/annot/copy.svg"), visiblePanel());
    m_copyBtn->setToolTip(tr("Copy Text"));
    m_editBtn = squareButton(QStringLiteral("editBtn"), QStringLiteral(":/img/annot/note.svg"), visiblePanel());
    auto *separator = new QFrame(visiblePanel());
    separator->setStyleSheet(QStringLiteral("background-color: rgb(231, 231, 233);border:none;"));
    separator->setFixedSize(1, 16);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    m_deleteBtn =
        squareButton(QStringLiteral("deleteAnnotBtn"), QStringLiteral(":/img/annot/delete.svg"), visiblePanel());
    layout->addWidget(m_colorBtn);
    layout->addWidget(m_copyBtn);
    layout->addWidget(m_editBtn);
    layout->addWidget(separator);
    layout->addWidget(m_deleteBtn);

    connect(m_copyBtn, &QPushButton::clicked, this, [this] {
        // The strong reference keeps the mode alive during the call. No annotation is passed here,
        // unlike for the Delete key, which names m_annot.
        if (QSharedPointer<AnnotModeManager> annot = mode())
            annot->onAnnotCopy();
        hide();
    });
    connect(m_editBtn, &QPushButton::clicked, this, [this] {
        sendComment(QStringLiteral("PopUpComment"), QStringLiteral("FromFloatBar"));
        if (QSharedPointer<AnnotModeManager> annot = mode())
            annot->onAnnotOpenPopup();
        hide();
    });
    connect(m_deleteBtn, &QPushButton::clicked, this, [this] {
        sendComment(QStringLiteral("Delete"), QStringLiteral("FromFloatBar"));
        if (QSharedPointer<AnnotModeManager> annot = mode())
            annot->onAnnotDelete();
        hide();
    });
    connect(m_colorMenu, &QMenu::aboutToShow, this, [this] {
        // The menu is a window of its own, so picking a colour releases the mouse outside the bar;
        // the bar must not close on that. The aboutToHide handler turns the closing on again.
        setCloseOnOutsideRelease(false);
        if (m_annot)
            m_colorMenu->setCurrentAnnotType(m_annot->type);
        m_colorMenu->clearBtnChecked();
    });
    connect(m_colorMenu, &QMenu::aboutToHide, this, [this] { setCloseOnOutsideRelease(true); });
    connect(m_colorMenu, &AnnotColorMenu::ToColorChange, this, &AnnotFloatBar::onColorChange);
}

AnnotFloatBar::~AnnotFloatBar() = default;

void AnnotFloatBar::setCurrentAnnot(QSharedPointer<vyx::AnnotData> annot)
{
    // A null annotation leaves the previous colour on the button and shows the copy button.
    m_annot = annot;
    if (annot)
        m_colorBtn->setSecondColor(annot->color);
    // Notes and shapes have no text under them and cannot be pasted: their copy would take nothing.
    m_copyBtn->setVisible(!annot || AnnotModeManager::canCopy(annot->type));
}

void AnnotFloatBar::onColorChange(int type, const QColor &color)
{
    // The permission is asked for last, once there is an annotation, a mode and a valid colour to
    // apply.
    QSharedPointer<AnnotModeManager> annot = mode();
    if (!m_annot || !annot || !color.isValid() || !m_controller ||
        !m_controller->checkPermissionWidthUI(PermissionKind::Comment, QString()))
        return;
    m_colorBtn->setSecondColor(color);
    m_colorBtn->update();
    // Written before changeAnnotColor, which is handed the record and no separate colour.
    m_annot->color = color;
    Q_UNUSED(type)
    const QString action = markupAction(m_annot->type);
    // A kind without a markup action, such as a note, is recoloured but sends no event.
    // color.name() gives #rrggbb, so the alpha is not reported.
    if (!action.isEmpty())
        Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("Comment"), action,
                                                    QList<QString>{QStringLiteral("FromFloatBar"), color.name()},
                                                    false);
    annot->changeAnnotColor(m_annot, true);
    // Hiding the menu emits aboutToHide, which lets the bar close on an outside release again.
    m_colorMenu->hidePopupColorMenu();
    m_colorMenu->hide();
}

void AnnotFloatBar::keyPressEvent(QKeyEvent *event)
{
    // An ignored key event would travel on to the parent widget; accepting it first stops that for
    // the early return too.
    event->accept();
    if (event->key() != Qt::Key_Delete)
        return;
    if (QSharedPointer<AnnotModeManager> annot = mode()) {
        // The record is deleted first, then the mode lets go of its item, then the bar is hidden.
        annot->delAnnot(m_annot);
        annot->setCurrentAnnotItem({});
        annot->hideFloatBar();
    }
}
