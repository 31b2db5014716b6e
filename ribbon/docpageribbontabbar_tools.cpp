// The tool actions of the Home, Edit and Comment tabs and their mode requests.
#include "ribbon/docpageribbontabbar.h"
#include "widgets/lazyicon.h"

#include "annotation/stickermenu.h"
#include "annotation/annotmodemanager.h"
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/docbusinesscontroller.h"
#include "services/analytics/gadealer.h"
#include "view/documentview.h"
#include "view/menustyle.h"
#include "widgets/annotcolormenu.h"
#include "document/bus/signalcenter.h"

#include <ribbon/ribboncontrol.h>
#include <ribbon/ribbongroup.h>
#include <ribbon/ribbonpage.h>

#include <QActionGroup>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

using vyxribbon::RibbonControl;
using vyxribbon::RibbonGroup;
using vyxribbon::RibbonPage;

namespace {

constexpr int groupSpacing = 12;

QKeySequence nativeKeys(const char *keys)
{
    return QKeySequence(QString::fromLatin1(keys), QKeySequence::NativeText);
}

// Qt's standard full-screen key has no binding on most Linux desktops; F11 is the key users expect there.
QList<QKeySequence> fullScreenKeys()
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::FullScreen);
    const QKeySequence f11(Qt::Key_F11);
    if (!keys.contains(f11))
        keys.prepend(f11);
    return keys;
}

} // namespace

void DocPageRibbonTabBar::setLarge(RibbonGroup *group, QAction *action, bool noWrap)
{
    // Through the group: its control may not be made yet.
    if (!group->sizeDefinition(action, 1))
        return;
    for (int size : {1, 2, 4})
        group->sizeDefinition(action, size)->setImageSize(1);
    if (noWrap)
        group->sizeDefinition(action, 1)->setWordWrap(false);
    group->updateLayout();
}

QAction *DocPageRibbonTabBar::addTool(RibbonGroup *group, const QString &icon, const QString &text, QMenu *menu)
{
    QAction *action = group->addAction(lazyIcon(icon), text, Qt::ToolButtonTextUnderIcon, menu);
    action->setCheckable(true);
    return action;
}

void DocPageRibbonTabBar::createHomeGroup(RibbonPage *page)
{
    RibbonGroup *cursor = page->addGroup(QString());
    cursor->setSpacing(groupSpacing);
    m_actionHand = addTool(cursor, QStringLiteral(":/img/ribbonbar/home/hand.svg"), tr("Hand"));
    m_actionHand->setShortcut(nativeKeys("Alt+3"));
    setLarge(cursor, m_actionHand, false);
    // Hand and Select are connected before they join the tools group, so their own handler runs first.
    connect(m_actionHand, &QAction::triggered, this, &DocPageRibbonTabBar::slotActionHand);
    m_toolsGroup->addAction(m_actionHand);
    m_actionSelect = addTool(cursor, QStringLiteral(":/img/ribbonbar/home/select.svg"), tr("Select"));
    m_actionSelect->setShortcut(nativeKeys("Alt+6"));
    setLarge(cursor, m_actionSelect, false);
    connect(m_actionSelect, &QAction::triggered, this, &DocPageRibbonTabBar::slotActionSelect);
    m_toolsGroup->addAction(m_actionSelect);

    RibbonGroup *tools = page->addGroup(QString());
    tools->setSpacing(groupSpacing);
    m_actionHighlight = addTool(tools, QStringLiteral(":/img/ribbonbar/home/highlight.svg"), tr("&Highlight"),
                                colorMenu(vyx::AnnotHighlight));
    setLarge(tools, m_actionHighlight, false);
    m_toolsGroup->addAction(m_actionHighlight);
    connect(m_actionHighlight, &QAction::triggered, this, [this](bool checked) {
        if (currentPageIndex() == vyx::TabHome)
            sendGa(QStringLiteral("Home"), QStringLiteral("Hightlight"));
        onMarkupTool(vyx::AnnotHighlight, checked);
    });
    // The annotation mode marks the read mode's selection; it is looked up when asked, as it goes with the document.
    connect(this, &DocPageRibbonTabBar::sigSetCharsAnnot, this, [this](int type, bool isSetMode) {
        QSharedPointer<DocBusinessController> docBC = controller();
        if (auto annot = docBC ? qSharedPointerObjectCast<AnnotModeManager>(docBC->getModePtr(PDFModeAnnot)) : nullptr)
            annot->setNewAnnotFromRead(type, isSetMode);
    });

    m_actionEdit = addTool(tools, QStringLiteral(":/img/ribbonbar/home/editObject.svg"), tr("&Edit"));
    m_actionEdit->setShortcut(nativeKeys("Ctrl+E"));
    setLarge(tools, m_actionEdit, true);
    m_toolsGroup->addAction(m_actionEdit);
    connect(m_actionEdit, &QAction::triggered, this, &DocPageRibbonTabBar::slotEdit);

    m_actionAddText = addTool(tools, QStringLiteral(":/img/ribbonbar/home/addText.svg"), tr("&Add Text"));
    setLarge(tools, m_actionAddText, true);
    m_toolsGroup->addAction(m_actionAddText);
    connect(m_actionAddText, &QAction::triggered, this, &DocPageRibbonTabBar::slotAddText);

    m_actionOcr = tools->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/home/ocr.svg")), tr("&OCR"),
                                   Qt::ToolButtonTextUnderIcon);
    connect(m_actionOcr, &QAction::triggered, this, &DocPageRibbonTabBar::slotActionOrc);
    connect(controller()->signalCenter().data(), &SignalCenter::startOcr, this, [this] { slotActionOrc(false); });
    m_toOfficeMenu = new QMenu(this);
    auto *menuStyle = new MenuStyle;
    menuStyle->setParent(m_toOfficeMenu);
    m_toOfficeMenu->setStyle(menuStyle);
    m_toOfficeMenu->setWindowFlag(Qt::NoDropShadowWindowHint);
    connect(m_toOfficeMenu->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/convert/word.svg")), tr("To Word")),
            &QAction::triggered, this, &DocPageRibbonTabBar::slotToWordGA);
    connect(m_toOfficeMenu->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/convert/excel.svg")), tr("To Excel")),
            &QAction::triggered, this, &DocPageRibbonTabBar::slotToExcelGA);
    connect(
        m_toOfficeMenu->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/convert/ppt.svg")), tr("To Powerpoint")),
        &QAction::triggered, this, &DocPageRibbonTabBar::slotToPPTGA);
    m_actionToOffice = tools->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/convert/word.svg")), tr("&To Office"),
                                        Qt::ToolButtonTextUnderIcon, m_toOfficeMenu, QToolButton::InstantPopup);
    setLarge(tools, m_actionToOffice, true);
    m_actionToImage = tools->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/convert/image.svg")), tr("&To Image"),
                                       Qt::ToolButtonTextUnderIcon);
    setLarge(tools, m_actionToImage, true);
    connect(m_actionToImage, &QAction::triggered, this, &DocPageRibbonTabBar::slotToImageGA);

    RibbonGroup *screen = page->addGroup(QString());
    m_actionFullScreen = screen->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/home/fullScreen.svg")),
                                           tr("&Full Screen"), Qt::ToolButtonTextUnderIcon);
    m_actionFullScreen->setShortcuts(fullScreenKeys());
    setLarge(screen, m_actionFullScreen, true);
    screen->setLastGroup();
    connect(m_actionFullScreen, &QAction::triggered, this, &DocPageRibbonTabBar::onFullScreen);

    connect(controller()->signalCenter().data(), &SignalCenter::endReadMode, this,
            &DocPageRibbonTabBar::onEndReadMode);
}

void DocPageRibbonTabBar::createEditGroup(RibbonPage *page)
{
    RibbonGroup *cursor = page->addGroup(QString());
    cursor->setSpacing(groupSpacing);
    cursor->addAction(m_actionHand, Qt::ToolButtonTextUnderIcon);
    setLarge(cursor, m_actionHand, false);
    cursor->addAction(m_actionSelect, Qt::ToolButtonTextUnderIcon);
    setLarge(cursor, m_actionSelect, false);

    RibbonGroup *edit = page->addGroup(QString());
    edit->setSpacing(groupSpacing);
    for (QAction *action : {m_actionEdit, m_actionAddText}) {
        edit->addAction(action, Qt::ToolButtonTextUnderIcon);
        edit->sizeDefinition(action, 1)->setWordWrap(false);
        // Shown large like on the Home tab, so that the shared action looks the same on both tabs.
        setLarge(edit, action, true);
    }
    m_actionCropPage = addTool(edit, QStringLiteral(":/img/ribbonbar/page/cropPage.svg"), tr("Crop Page"));
    setLarge(edit, m_actionCropPage, true);
    m_toolsGroup->addAction(m_actionCropPage);
    connect(m_actionCropPage, &QAction::triggered, this, &DocPageRibbonTabBar::slotActionCrop);
    edit->setLastGroup();
}

void DocPageRibbonTabBar::createCommentGroup(RibbonPage *page)
{
    RibbonGroup *cursor = page->addGroup(QString());
    cursor->setSpacing(groupSpacing);
    cursor->addAction(m_actionHand, Qt::ToolButtonTextUnderIcon);
    setLarge(cursor, m_actionHand, false);
    cursor->addAction(m_actionSelect, Qt::ToolButtonTextUnderIcon);
    setLarge(cursor, m_actionSelect, false);

    RibbonGroup *markup = page->addGroup(QString());
    markup->setSpacing(groupSpacing);
    markup->addAction(m_actionHighlight, Qt::ToolButtonTextUnderIcon, colorMenu(vyx::AnnotHighlight));
    setLarge(markup, m_actionHighlight, false);

    const struct {
        QAction **action;
        const char *icon;
        QString text;
        int type;
    } markups[] = {
        {&m_actionUnderline, ":/img/ribbonbar/comment/underline.svg", tr("Underline"), vyx::AnnotUnderline},
        {&m_actionStrikethrough, ":/img/ribbonbar/comment/strikethrough.svg", tr("Strikethrough"),
         vyx::AnnotStrikethrough},
        {&m_actionTilde, ":/img/ribbonbar/comment/tilde.svg", tr("Tilde"), vyx::AnnotTilde},
    };
    for (const auto &entry : markups) {
        QAction *action = addTool(markup, QString::fromLatin1(entry.icon), entry.text, colorMenu(entry.type));
        *entry.action = action;
        m_toolsGroup->addAction(action);
        const int type = entry.type;
        connect(action, &QAction::triggered, this, [this, type](bool checked) { onMarkupTool(type, checked); });
    }

    m_actionSticker = addTool(markup, QStringLiteral(":/img/ribbonbar/comment/sticker.svg"), tr("&Sticker"));
    setLarge(markup, m_actionSticker, true);
    m_toolsGroup->addAction(m_actionSticker);
    // toggled, not changed: changed also fires for text, icon and enabled changes, which must not leave the mode.
    connect(m_actionSticker, &QAction::toggled, this, &DocPageRibbonTabBar::onStickerToggled);
    markup->setLastGroup();
}

void DocPageRibbonTabBar::slotActionHand(bool checked)
{
    sendGa(QStringLiteral("PublicMode"), QStringLiteral("HandMode"));
    handModeChange(checked);
}

void DocPageRibbonTabBar::slotActionSelect(bool checked)
{
    sendGa(QStringLiteral("PublicMode"), QStringLiteral("SelectMode"));
    selectModeChange(checked);
}

void DocPageRibbonTabBar::handModeChange(bool checked)
{
    m_actionHand->setChecked(checked);
    controller()->setCursorMode(CursorHand);
    controller()->setModeByPermission(PDFModeRead, ModeNoTool);
}

void DocPageRibbonTabBar::selectModeChange(bool checked)
{
    m_actionSelect->setChecked(checked);
    controller()->setCursorMode(CursorSelect);
    controller()->setModeByPermission(PDFModeRead, ModeNoTool);
}

void DocPageRibbonTabBar::onMarkupTool(int type, bool checked)
{
    static const char *const actions[] = {"", "Highlight", "Underline", "Strikethrough", "Tilde"};
    if (!checked) {
        controller()->exitCurrentMode();
        return;
    }
    sendGa(QStringLiteral("Comment"), QString::fromLatin1(actions[type]), QStringLiteral("FromOption"));
    // In the read mode the annotation mode marks the current selection; without an annotation mode there is
    // nobody to take the request, and the tool is armed directly.
    if (controller()->currentMode() == PDFModeRead && controller()->getModePtr(PDFModeAnnot)) {
        Q_EMIT sigSetCharsAnnot(type, true);
        return;
    }
    controller()->setModeByPermission(PDFModeAnnot, type);
}

void DocPageRibbonTabBar::slotHightLight(bool checked)
{
    checked ? controller()->setModeByPermission(PDFModeAnnot, vyx::AnnotHighlight) : controller()->exitCurrentMode();
}

void DocPageRibbonTabBar::slotUnderline(bool checked)
{
    checked ? controller()->setModeByPermission(PDFModeAnnot, vyx::AnnotUnderline) : controller()->exitCurrentMode();
}

void DocPageRibbonTabBar::slotStrikethrough(bool checked)
{
    checked ? controller()->setModeByPermission(PDFModeAnnot, vyx::AnnotStrikethrough)
            : controller()->exitCurrentMode();
}

void DocPageRibbonTabBar::slotTilde(bool checked)
{
    checked ? controller()->setModeByPermission(PDFModeAnnot, vyx::AnnotTilde) : controller()->exitCurrentMode();
}

void DocPageRibbonTabBar::slotTextBox(bool checked)
{
    if (!checked) {
        controller()->exitCurrentMode();
        return;
    }
    sendGa(QStringLiteral("Comment"), QStringLiteral("AddTextBox"));
    controller()->setModeByPermission(PDFModeAnnot, vyx::AnnotTextbox);
}

void DocPageRibbonTabBar::slotEdit(bool checked)
{
    if (currentPageIndex() == vyx::TabHome)
        sendGa(QStringLiteral("Home"), QStringLiteral("EditText"));
    if (!checked) {
        controller()->exitCurrentMode();
        return;
    }
    sendGa(QStringLiteral("Edit"), QStringLiteral("EditText"));
    controller()->setModeByPermission(PDFModeEdit, EditContent);
}

void DocPageRibbonTabBar::slotAddText(bool checked)
{
    if (currentPageIndex() == vyx::TabHome)
        sendGa(QStringLiteral("Home"), QStringLiteral("AddText"));
    if (!checked) {
        controller()->exitCurrentMode();
        return;
    }
    sendGa(QStringLiteral("Edit"), QStringLiteral("AddText"), QStringLiteral("Click"));
    controller()->setModeByPermission(PDFModeEdit, EditAddText);
}

void DocPageRibbonTabBar::onStickerToggled(bool checked)
{
    if (!checked) {
        // Only while Sticker is the armed tool: when the user picks another tool, the group unchecks Sticker
        // first, and leaving the mode then would check Hand or Select and cancel the tool just picked.
        if (m_shownMode != PDFModeAnnot || m_shownSubType != vyx::AnnotStickerType)
            return;
        const QList<QAction *> tools = m_toolsGroup->actions();
        const bool otherPicked = std::any_of(tools.begin(), tools.end(), [this](QAction *tool) {
            return tool != m_actionSticker && tool->isChecked();
        });
        if (!otherPicked)
            controller()->exitCurrentMode();
        return;
    }
    // Checking Sticker only opens the picker; the tool is armed when a sticker is picked (slotStickerMenu).
    // toggled runs before the tools group's own handler, so the current tool is still the one before Sticker.
    m_toolBeforeSticker = m_currentToolAction != m_actionSticker ? m_currentToolAction : nullptr;
    StickerMenu *menu = stickerMenu();
    auto openPicker = [this, menu] {
        QToolButton *button = nullptr;
        for (RibbonGroup *group : page(vyx::TabComment)->groups()) {
            if ((button = group->controlByAction(m_actionSticker)))
                break;
        }
        if (menu->actions().isEmpty() || !button) {
            // Nothing to pick from (the sticker archive could not be read): as if the picker closed at once.
            // Queued, so that the tools group has finished with Sticker first.
            QMetaObject::invokeMethod(this, &DocPageRibbonTabBar::restoreToolBeforeSticker, Qt::QueuedConnection);
            return;
        }
        menu->popup(button->mapToGlobal(QPoint(0, button->height() - 1)));
    };
    // The picker reads its archive when first wanted; while the archive unpacks, the picker opens when it is done,
    // unless another tool was picked meanwhile.
    if (!menu->load()) {
        connect(
            menu, &StickerMenu::unpackFinished, this,
            [this, openPicker] {
                if (m_actionSticker->isChecked())
                    openPicker();
            },
            Qt::SingleShotConnection);
        return;
    }
    openPicker();
}

void DocPageRibbonTabBar::restoreToolBeforeSticker()
{
    // The picker serves every ribbon, also one whose Comment tab is not made yet.
    if (!m_actionSticker || !m_actionSticker->isChecked())
        return;
    if (m_shownMode == PDFModeAnnot && m_shownSubType == vyx::AnnotStickerType) {
        // The sticker tool is armed: leaving it goes through Sticker's own handler.
        m_actionSticker->setChecked(false);
        return;
    }
    QAction *tool = m_toolBeforeSticker;
    m_toolBeforeSticker = nullptr;
    if (tool && tool != m_actionSticker) {
        tool->setChecked(true);
        m_currentToolAction = tool;
    } else {
        m_actionSticker->setChecked(false);
        checkCursorTool();
    }
}

void DocPageRibbonTabBar::slotStickerMenu(const QString &filepath)
{
    if (filepath.isEmpty()) {
        // Only the ribbon that opened the picker has Sticker checked; every other ribbon already shows its tool.
        restoreToolBeforeSticker();
        return;
    }
    // The picker serves every document: the pick belongs to the one whose view is on screen in the active window.
    const QSharedPointer<DocumentView> view = controller() ? controller()->getDocView() : nullptr;
    if (!view || !view->isVisible() || !view->window()->isActiveWindow())
        return;
    controller()->setModeByPermission(PDFModeAnnot, vyx::AnnotStickerType);
    sendGa(QStringLiteral("Comment"), QStringLiteral("Sticky"));
    // Refused, the read mode is back: arming would only ask again.
    if (controller()->currentMode() != PDFModeAnnot)
        return;
    // The armed template takes the picked image.
    if (auto annot = qSharedPointerObjectCast<AnnotModeManager>(controller()->getModePtr(PDFModeAnnot)))
        annot->armSticker(filepath);
}

void DocPageRibbonTabBar::slotActionCrop(bool checked)
{
    const QSharedPointer<DocBusinessController> owner = controller();
    if (!owner)
        return;
    if (!owner->checkPermissionWidthUI(PermissionKind::Edit, QString())) {
        owner->setModeByPermission(PDFModeRead, ModeNoTool);
        return;
    }
    if (currentPageIndex() == vyx::TabPage)
        sendGa(QStringLiteral("PageOrganization"), QStringLiteral("CropPage"), QStringLiteral("FromOption"));
    else
        sendGa(QStringLiteral("Edit"), QStringLiteral("CropPage"), QStringLiteral("Click"));
    owner->setCursorMode(checked ? CursorHand : CursorSelect);
    owner->setModeByPermission(checked ? PDFModeCrop : PDFModeRead, ModeNoTool);
    Q_EMIT sigCropButtonClicked(checked);
}

void DocPageRibbonTabBar::onFullScreen()
{
    if (currentPageIndex() == vyx::TabHome)
        sendGa(QStringLiteral("Home"), QStringLiteral("FullScreen"));
    Q_EMIT signalFullScreen(true);
}

void DocPageRibbonTabBar::slotColorMenu(int type, const QColor &color)
{
    // The colour menu's eighth button (the palette) reports an invalid colour when it is clicked rather than
    // opened; it must not become the colour of new annotations.
    if (!color.isValid())
        return;
    // A colour from the palette leaves the colour bar open (a preset closes it); left open, it would take the
    // next press on the page only to close itself, and the first drag would make nothing.
    if (AnnotColorMenu *menu = colorMenu(type)) {
        menu->hidePopupColorMenu();
        menu->hide();
    }
    if (!controller()->checkPermissionWidthUI(PermissionKind::Comment, QString()))
        return;
    static const char *const actions[] = {"", "Highlight", "Underline", "Strikethrough", "Tilde"};
    const bool markup = type >= vyx::AnnotHighlight && type <= vyx::AnnotTilde;
    if (markup) {
        Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("Comment"), QString::fromLatin1(actions[type]),
                                                    QList<QString>{QStringLiteral("FromOption"), color.name()},
                                                    false);
    }
    auto annot = qSharedPointerObjectCast<AnnotModeManager>(controller()->getModePtr(PDFModeAnnot));
    if (annot)
        annot->onAnnotColorChange(type, color);
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    PreferencesParam prefs = config ? config->getPreferences() : PreferencesParam();
    if (markup) {
        makeAllPages();
        controller()->setModeByPermission(PDFModeAnnot, type);
        QAction *const tools[] = {nullptr, m_actionHighlight, m_actionUnderline, m_actionStrikethrough, m_actionTilde};
        tools[type]->setChecked(true);
        PreferencesParam::AnnotStyleParam *const styles[] = {nullptr, &prefs.comment.highlight,
                                                              &prefs.comment.underLine,
                                                              &prefs.comment.strikethrough, &prefs.comment.tilde};
        styles[type]->color = color;
    }
    if (config)
        config->setPreferences(prefs);
    // The mode switch armed the tool from the colours before this one.
    if (annot)
        annot->setNextAnnot(type);
}
