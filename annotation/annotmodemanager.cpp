/*
 * Turns pointer, key and menu input into annotation edits, on top of the read mode's text
 * selection. An armed template, filled from the stored preferences, becomes the new annotation on
 * release and is replaced at once by a fresh one. The selected record is what the menu and key
 * commands work on, and a separate record feeds paste. Edits of existing annotations pass a
 * permission check and go to the undo stack as commands, while commands that are not valid are
 * deleted. Bubbles on the visible pages are rebuilt from cached records, which are dropped when
 * the signal hub, the undo stack or an engine message reports a change.
 */
#include "annotation/annotmodemanager.h"

#include "annotation/annotbase.h"
#include "annotation/annotitemfactory.h"
#include "annotation/annotundocommands.h"
#include "app/framework.h"
#include "app/guiutil.h"
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/docbusinesscontroller.h"
#include "document/pagetextstore.h"
#include "document/pdfbase.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "document/bus/signalcenter.h"
#include "services/analytics/gadealer.h"
#include "view/documentview.h"
#include "view/menustyle.h"
#include "view/pageitem.h"

#include <pdfengine/iannot.h>
#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDebug>
#include <QGraphicsObject>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QTimer>
#include <QUndoStack>

namespace {

constexpr int kMarkerDelayMs = 400;
// Marker records are kept for the visible pages and this many pages on either side.
constexpr int kMarkerKeptPages = 8;
constexpr double kPasteStep = 15.0;

// The lock belongs to the Framework singleton, so it is one for all documents. The methods below
// take it in small scopes around engine page and annotation list access and let go of it before
// they build items or windows.
EngineMutex &engineMutex()
{
    return Singleton<Framework>::instance()->engineMutex;
}

// Relies on the enum order: the four markup types must stay contiguous, with highlight the lowest
// and tilde the highest, or the range takes in a foreign type.
bool isMarkup(int type)
{
    return type >= vyx::AnnotHighlight && type <= vyx::AnnotTilde;
}

// The types whose body can be duplicated and pasted back on the page.
bool isBox(int type)
{
    return type == vyx::AnnotTextbox || type == vyx::AnnotStickerType;
}

appConfig *preferencesStore()
{
    return Singleton<PDFClientConfig>::instance()->appCfg();
}

void sendGa(const QString &category, const QString &action, const QList<QString> &labels)
{
    Singleton<GaDealer>::instance()->sendGaData(category, action, labels, false);
}

// Indexed directly by the annotation type, with an empty entry for 0, so its order has to follow
// the enum. Check isMarkup before using it.
const char *const kMarkupActions[] = {"", "Highlight", "Underline", "Strikethrough", "Tilde"};

} // namespace

// The result points into the prefs passed in: it is valid as long as that object lives, and a
// write through it reaches the store only when the caller saves prefs. Types without a stored
// style give null.
PreferencesParam::AnnotStyleParam *annotStylePreference(PreferencesParam &prefs, int type)
{
    switch (type) {
    case vyx::AnnotHighlight:
        return &prefs.comment.highlight;
    case vyx::AnnotUnderline:
        return &prefs.comment.underLine;
    case vyx::AnnotStrikethrough:
        return &prefs.comment.strikethrough;
    case vyx::AnnotTilde:
        return &prefs.comment.tilde;
    case vyx::AnnotTextbox:
        return &prefs.comment.textBox;
    case vyx::AnnotStickerType:
        return &prefs.comment.sticker;
    default:
        return nullptr;
    }
}

AnnotModeManager::AnnotModeManager(DocBusinessController *controller, QObject *parent)
    : ReadModeManager(controller, parent), m_colorGroup(QSharedPointer<QHash<int, QColor>>::create())
{
    // Gives each markup type a starting colour, which onAnnotColorChange replaces later.
    for (int type = vyx::AnnotHighlight; type <= vyx::AnnotTilde; ++type)
        m_colorGroup->insert(type, QColor(240, 150, 40));

    // The menu has no parent widget, so the destructor of this manager has to release it.
    m_annotMenu = new QMenu(nullptr);
    auto *style = new MenuStyle;
    // QWidget::setStyle does not take ownership, so the style is made a child of the menu and goes
    // with it.
    style->setParent(m_annotMenu);
    m_annotMenu->setStyle(style);
    m_annotMenu->setObjectName(QStringLiteral("m_annotMenu"));
    m_annotMenu->setWindowFlags(m_annotMenu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    GuiUtil::setTranslucentWindow(m_annotMenu);
    // The entries are not translated.
    m_deleteAction = new QAction(QStringLiteral("Delete"), m_annotMenu);
    m_cutAction = new QAction(QStringLiteral("Cut"), m_annotMenu);
    m_pasteAction = new QAction(QStringLiteral("Paste"), m_annotMenu);
    m_copyAction = new QAction(QStringLiteral("Copy"), m_annotMenu);
    m_openPopupAction = new QAction(QStringLiteral("Open Pop-up note"), m_annotMenu);
    m_openAllPopupAction = new QAction(QStringLiteral("Open all Pop-ups"), m_annotMenu);
    m_resetPopupAction = new QAction(QStringLiteral("Reset Pop-up note Location"), m_annotMenu);
    m_closePopupAction = new QAction(QStringLiteral("Close Pop-up note"), m_annotMenu);
    m_closeAllPopupAction = new QAction(QStringLiteral("Close all Pop-ups"), m_annotMenu);
    m_propertiesAction = new QAction(QStringLiteral("Properties"), m_annotMenu);
    m_defaultAction = new QAction(QStringLiteral("Set Current Properties as Default"), m_annotMenu);
    m_annotMenu->addActions({m_deleteAction, m_copyAction, m_cutAction, m_pasteAction});
    m_annotMenu->addSeparator();
    m_annotMenu->addActions(
        {m_openPopupAction, m_closePopupAction, m_resetPopupAction, m_openAllPopupAction, m_closeAllPopupAction});
    m_annotMenu->addSeparator();
    m_annotMenu->addActions({m_propertiesAction, m_defaultAction});

    if (QSharedPointer<SignalCenter> hub = signalCenter()) {
        connect(hub.data(), &SignalCenter::commentAdd, this, &AnnotModeManager::onAnnotSaveFinished);
        // A page's kept marker records go with any change of its annotations, before the markers are rebuilt.
        auto dropPageOf = [this](QSharedPointer<vyx::AnnotData> annot) {
            // A signal without a record does not say which page changed; -1 then drops the records
            // of all pages.
            dropMarkerRecords(annot ? annot->pageIndex : -1);
        };
        connect(hub.data(), &SignalCenter::commentAdd, this, dropPageOf);
        connect(hub.data(), &SignalCenter::commentDelete, this, dropPageOf);
        connect(hub.data(), &SignalCenter::commentDelete, this, &AnnotModeManager::onAnnotDeleteFinished);
        // Scrolling rebuilds the markers directly, without the delay that page and view-type
        // changes get.
        connect(hub.data(), &SignalCenter::ScrollBarValueChanged, this,
                &AnnotModeManager::analyseVisibleAnnotationItem);
        // Page and view-type changes are followed once the layout has settled; each change starts its own timer.
        connect(hub.data(), &SignalCenter::currentPageChanged, this, [this](int) { scheduleMarkers(); });
        connect(hub.data(), &SignalCenter::sigChangeViewType, this, [this](int) { scheduleMarkers(); });
    }
    // Every annotation change is an undo step, done, undone or redone.
    if (m_controller && m_controller->undoStack())
        connect(m_controller->undoStack().data(), &QUndoStack::indexChanged, this, [this] { dropMarkerRecords(-1); });
    connect(m_annotMenu, &QMenu::aboutToShow, this, &AnnotModeManager::hideFloatBar);
    menuSigConnect();
}

AnnotModeManager::~AnnotModeManager()
{
    // The actions and the style are children of the menu and go with it. deleteLater waits for the
    // event loop, so the menu is not destroyed in the middle of one of its own signals.
    m_annotMenu->deleteLater();
}

void AnnotModeManager::scheduleMarkers()
{
    // With this object as the timer's context, a timer still pending when the manager is destroyed
    // does not fire.
    QTimer::singleShot(kMarkerDelayMs, this, &AnnotModeManager::analyseVisibleAnnotationItem);
}

void AnnotModeManager::menuSigConnect()
{
    // The event is sent here and not in onAnnotDelete, because the Delete key and the cut command
    // go through that method too and did not come from the menu's Delete entry.
    connect(m_deleteAction, &QAction::triggered, this, [this] {
        sendGa(QStringLiteral("Comment"), QStringLiteral("Delete"), {QStringLiteral("FromRightClick")});
        onAnnotDelete();
    });
    connect(m_copyAction, &QAction::triggered, this, &AnnotModeManager::onAnnotCopy);
    connect(m_cutAction, &QAction::triggered, this, &AnnotModeManager::onAnnotCut);
    connect(m_pasteAction, &QAction::triggered, this, &AnnotModeManager::onAnnotPaste);
    connect(m_openPopupAction, &QAction::triggered, this, &AnnotModeManager::onAnnotOpenPopup);
    connect(m_closePopupAction, &QAction::triggered, this, &AnnotModeManager::onAnnotClosePopup);
    connect(m_resetPopupAction, &QAction::triggered, this, &AnnotModeManager::onAnnotResetPopup);
    connect(m_openAllPopupAction, &QAction::triggered, this, &AnnotModeManager::onAnnotOpenAllPopup);
    connect(m_closeAllPopupAction, &QAction::triggered, this, &AnnotModeManager::onAnnotCloseAllPopup);
    connect(m_propertiesAction, &QAction::triggered, this, &AnnotModeManager::onProperitiesChanged);
    connect(m_defaultAction, &QAction::triggered, this, &AnnotModeManager::onSetCurrentAsDefault);
}

// --- mode -----------------------------------------------------------------------------------------------------

void AnnotModeManager::setOperateType(int type)
{
    PDFModeBase::setOperateType(type);
    m_operateType = type;
    // Arms the template for the new tool. A type without a stored style leaves nothing armed, and
    // a release then makes no annotation.
    setNextAnnot(type);
}

void AnnotModeManager::beginMode()
{
    m_annotActive = true;
}

void AnnotModeManager::endMode()
{
    if (QSharedPointer<DocumentView> view = getDocmentView())
        view->viewport()->setCursor(Qt::ArrowCursor);
    // The tip and preview of the annotation mode's hover answers: the next mode gets answers of its own.
    hideHoverShows();
    m_annotActive = false;
}

void AnnotModeManager::onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg)
{
    ReadModeManager::onMessageNotify(type, msg);
    dropMarkerRecords(-1);
    // A crop or a turn moves the page's origin under the markers: they are placed again once the page settles.
    scheduleMarkers();
    // The selection and the current item describe the page as it was before the message. With both
    // gone, the commands that need a selection return early until something is picked again.
    m_selectAnnot.reset();
    setCurrentAnnotItem({});
    // A kept box item holds its first record, placed by the page's old origin, and a pick reuses it: made again
    // from the page as it is now, it frames the annotation where it is drawn and moves it from there.
    if (msg && (type == vyx::MsgPageCrop || type == vyx::MsgPageSizeChange)) {
        QSharedPointer<DocumentView> view = getDocmentView();
        for (int page : std::as_const(msg->pages))
            if (PageItem *item = view ? view->getPageItem(page) : nullptr)
                item->outerFrameHash()->clear();
    }
}

// Replaces the armed template with a new record filled from the stored preferences and returns it.
// The old record is not changed, so a caller that still holds it can go on using it while the next
// one is armed. A type without a style returns null and leaves nothing armed.
QSharedPointer<vyx::AnnotData> AnnotModeManager::setNextAnnot(int type)
{
    PreferencesParam prefs = preferencesStore()->getPreferences();
    m_nextAnnot.reset();
    const PreferencesParam::AnnotStyleParam *style = annotStylePreference(prefs, type);
    if (!style)
        return {};
    if (isMarkup(type)) {
        auto chars = QSharedPointer<vyx::AnnotChars>::create();
        chars->type = vyx::AnnotationType(type);
        chars->color = style->color;
        chars->opacity = style->opacity;
        chars->subject = style->subject;
        // A highlight has no line, so its thickness preference is not used.
        if (type != vyx::AnnotHighlight)
            chars->lineWidth = style->thickness;
        m_nextAnnot = chars;
    } else if (type == vyx::AnnotTextbox) {
        auto box = QSharedPointer<vyx::AnnotTextBoxData>::create();
        box->color = style->color;
        box->opacity = style->opacity;
        box->subject = style->subject;
        // The one thickness preference serves as the border width here and as the line width of
        // the markups above.
        box->borderWidth = style->thickness;
        m_nextAnnot = box;
    } else {
        auto sticker = QSharedPointer<vyx::AnnotSticker>::create();
        // The base opacity is what the file gets; with the image opacity alone the sticker is saved opaque.
        sticker->opacity = style->opacity;
        sticker->imageOpacity = style->opacity;
        sticker->subject = style->subject;
        m_nextAnnot = sticker;
    }
    // One of the three branches has set a record by now: the types with a style are the four
    // markups, the text box and the sticker. The author is shared by all of them.
    m_nextAnnot->author = prefs.comment.author;
    return m_nextAnnot;
}

void AnnotModeManager::armSticker(const QString &imagePath)
{
    if (!m_controller)
        return;
    // The ribbon may have armed the tool already; switching again would ask for the permission twice.
    if (!m_nextAnnot || m_nextAnnot->type != vyx::AnnotStickerType)
        m_controller->setModeByPermission(PDFModeAnnot, vyx::AnnotStickerType);
    // The switch above need not have armed a sticker, for instance when permission is refused, so
    // the type is tested again before the cast.
    if (m_nextAnnot && m_nextAnnot->type == vyx::AnnotStickerType)
        m_nextAnnot.staticCast<vyx::AnnotSticker>()->imagePath = imagePath;
}

// --- pointer ---------------------------------------------------------------------------------------------------

bool AnnotModeManager::mousePressInside(PageItem *page, QMouseEvent *event)
{
    takePointerHit(event->position().toPoint());
    if (event->button() == Qt::LeftButton && createCurrentAnnot(false, getNextAnnotMode()))
        event->accept();
    // The read mode gets the press whether or not it was accepted above, and its answer is the
    // result.
    return ReadModeManager::mousePressInside(page, event);
}

// The order matters: the selection is first brought up to the release point, then the read mode
// finishes its part, and only then is the annotation made from the result. The read mode's return
// value is not used.
bool AnnotModeManager::mouseReleaseInside(PageItem *page, QMouseEvent *event)
{
    selectMarkupUpTo(event);
    ReadModeManager::mouseReleaseInside(page, event);
    return createOnRelease(event);
}

// A release outside the pages still completes the selection, but createOnRelease is not called
// here.
bool AnnotModeManager::mouseReleaseOutside(QMouseEvent *event)
{
    selectMarkupUpTo(event);
    return ReadModeManager::mouseReleaseOutside(event);
}

// Unlike mouseReleaseInside, this does not pass the release on to the read mode; it clears the
// selected status itself before the annotation is made.
bool AnnotModeManager::mouseReleaseChildInside(QGraphicsItem *, bool, PageItem *, QMouseEvent *event)
{
    selectMarkupUpTo(event);
    clearSelectedStatus();
    return createOnRelease(event);
}

void AnnotModeManager::selectMarkupUpTo(QMouseEvent *event)
{
    // A quick drag is released before the answers to its moves are in: the markup is made over the text up to the
    // release point, not over what the last answer selected.
    if (isMarkup(getNextAnnotMode()))
        selectUpTo(event);
}

// Hands the armed template to the page on which the selection ended, after filling in the page
// index, the engine page and the position. The result tells whether there is an end page, not
// whether an annotation was made: with nothing armed it is still true.
bool AnnotModeManager::createOnRelease(QMouseEvent *event)
{
    const int end = iEndPageIndex();
    QSharedPointer<DocumentView> view = getDocmentView();
    PageItem *item = view && end >= 0 ? view->getPageItem(end) : nullptr;
    QSharedPointer<vyx::AnnotData> annot = m_nextAnnot;
    if (item && annot && annot->type != vyx::AnnotNone && m_controller) {
        annot->pageIndex = end;
        {
            // Held just for fetching the handle; the lock is released before the page item is
            // asked to make the annotation.
            QMutexLocker locker(&engineMutex());
            annot->page = m_controller->getPageHandle(end);
        }
        // From the viewport to the scene to the page item: the record's rectangle is in item
        // coordinates, not in the units of the PDF page. Only its corner moves, its size stays.
        const QPointF at = item->mapFromScene(view->mapToScene(event->position().toPoint()));
        annot->rect.moveTopLeft(at);
        // The local pointer keeps the record being placed, while the member already gets a new one
        // of the same type. Without this the next release would change the record that was just
        // handed over.
        setNextAnnot(annot->type);
        item->createPageAnnotItem(annot, {});
    }
    if (item)
        item->setMoved(false);
    return end >= 0;
}

// --- markup from the read mode's selection -------------------------------------------------------------------

void AnnotModeManager::setNewAnnotFromRead(int type, bool isSetMode)
{
    if (!m_controller)
        return;
    if (!m_controller->getPermissionByMode(PDFModeAnnot)) {
        m_controller->exitCurrentMode();
        return;
    }
    auto read = qSharedPointerObjectCast<ReadModeManager>(m_controller->getModePtr(PDFModeRead));
    // Without selected text there is nothing to mark up yet, so the tool is only switched on.
    if (!read || read->charRectHash().isEmpty()) {
        m_controller->setMode(PDFModeAnnot, type);
        return;
    }
    // Takes new defaults instead of a template armed earlier, so the markup gets the preferences
    // as they are now.
    QSharedPointer<vyx::AnnotData> annot = setNextAnnot(type);
    QSharedPointer<DocumentView> view = getDocmentView();
    PageItem *item = view ? view->getPageItem(read->iEndPageIndex()) : nullptr;
    if (!annot || !item)
        return;
    annot->pageIndex = item->pageIndex();
    {
        QMutexLocker locker(&engineMutex());
        annot->page = m_controller->getPageHandle(annot->pageIndex);
    }
    // As on release, the record about to be handed over must not stay the armed template.
    setNextAnnot(type);
    // The selection belongs to the read mode and not to this manager, so that mode is passed
    // along; createOnRelease passes an empty pointer in this place.
    item->createPageAnnotItem(annot, read);
    // The mode changes last, once the read mode's selection has been used.
    if (isSetMode)
        m_controller->setMode(PDFModeAnnot, type);
}

// --- selection, items, float bar ----------------------------------------------------------------------------

void AnnotModeManager::setSelectAnnot(QSharedPointer<vyx::AnnotData> annot)
{
    // Null, or a record without an engine handle, leaves the earlier selection standing; this
    // method cannot be used to clear it.
    if (annot && annot->handle)
        m_selectAnnot = annot;
}

void AnnotModeManager::setCurrentAnnotItem(QSharedPointer<QGraphicsObject> item)
{
    m_currentItem.reset();
    m_currentItem = item;
    // charsItemHide and charsItemIsExit test this second pointer and not the shared one, so the
    // two must be set together.
    m_currentItemAlive = item.data();
}

void AnnotModeManager::charsItemHide()
{
    // The item goes with its page item, which may go first.
    if (m_currentItemAlive)
        m_currentItemAlive->hide();
}

bool AnnotModeManager::charsItemIsExit() const
{
    return m_currentItemAlive && m_currentItemAlive->isVisible();
}

// The bar is made through the factory on first use and kept for later calls. When there is no
// factory function or no view, the call ends with a log line.
void AnnotModeManager::showFloatBar()
{
    const AnnotItemFactory &factory = annotItemFactory();
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!m_floatBar && factory.floatBar && view)
        m_floatBar = factory.floatBar(m_controller, view.data());
    if (!m_floatBar) {
        qInfo() << "annotation float bar not available";
        return;
    }
    m_floatBar->move(QCursor::pos());
    // The bar gets its annotation before it is shown, so it does not appear with the state of the
    // previous one.
    if (factory.setFloatBarAnnot)
        factory.setFloatBarAnnot(m_floatBar, m_selectAnnot);
    m_floatBar->show();
}

void AnnotModeManager::hideFloatBar()
{
    if (m_floatBar && !m_floatBar->isHidden())
        m_floatBar->hide();
}

bool AnnotModeManager::annotFloatBarIsShow() const
{
    return m_floatBar && m_floatBar->isVisible();
}

// Null when there is no view, so callers check the result before they use the item themselves.
PageItem *AnnotModeManager::pageItemOf(const vyx::AnnotData &annot) const
{
    QSharedPointer<DocumentView> view = getDocmentView();
    return view ? view->getPageItem(annot.pageIndex) : nullptr;
}

// --- menu ------------------------------------------------------------------------------------------------------

bool AnnotModeManager::canCopy(int type)
{
    return isMarkup(type) || isBox(type);
}

// Sets which entries are visible for the type and returns their texts in menu order. A text box or
// sticker keeps all of them, a markup loses Cut and Paste, and other types lose Copy and Cut but
// keep Paste.
QStringList AnnotModeManager::annotMenuEntries(int type)
{
    const QList<QAction *> actions = m_annotMenu->actions();
    // The actions are reused from one call to the next, so what the last type hid has to be shown
    // again first.
    for (QAction *action : actions)
        action->setVisible(true);
    if (isMarkup(type)) {
        m_cutAction->setVisible(false);
        m_pasteAction->setVisible(false);
    } else if (!canCopy(type)) {
        m_copyAction->setVisible(false);
        m_cutAction->setVisible(false);
    }
    QStringList entries;
    // The visibility has been set by now; just the list stays empty.
    if (type == vyx::AnnotTextbox)
        return entries;
    for (QAction *action : actions)
        if (action->isVisible() && !action->isSeparator())
            entries << action->text();
    return entries;
}

void AnnotModeManager::showAnnotMenu(int type)
{
    // A text box has a menu of its own.
    if (type == vyx::AnnotTextbox)
        return;
    annotMenuEntries(type);
    // exec runs its own event loop until the menu closes, so the selection may have changed or
    // gone when it returns.
    m_annotMenu->exec(QCursor::pos());
}

// --- commands --------------------------------------------------------------------------------------------------

void AnnotModeManager::pushValid(AnnotCreateCommand *command)
{
    // A command whose annotation is not in the document would be an empty undo step.
    if (command->isValid())
        m_controller->undoStack()->push(command);
    else
        delete command;
}

// The gate for changes to colour, words, size and properties; saving, copying and deleting go
// through checkPermissionWidthUI instead. A missing controller counts as not allowed.
bool AnnotModeManager::commentAllowed()
{
    return m_controller && m_controller->checkPermission(PermissionKind::Comment, QString());
}

void AnnotModeManager::saveAnnot(QSharedPointer<vyx::AnnotData> annot)
{
    if (!annot || !m_controller || !m_controller->checkPermissionWidthUI(PermissionKind::Comment, QString()))
        return;
    // When nothing was made there is nothing to undo.
    pushValid(new AnnotCreateCommand(annot, pageItemOf(*annot), nullptr, false, true, false));
}

// Places a copy of the record on the record's own page. The record acts as the paste source: its
// handle is a body that this paste uses up, and it is given another one for the next paste.
void AnnotModeManager::copyAnnot(QSharedPointer<vyx::AnnotData> annot)
{
    if (!annot || !m_controller || !m_controller->checkPermissionWidthUI(PermissionKind::Comment, QString()))
        return;
    PageItem *item = pageItemOf(*annot);
    // A null handle also means that snapshotOf could not copy the body, so there is nothing to
    // paste.
    if (!item || !isBox(annot->type) || !annot->handle)
        return;
    annot->document = m_controller->doc() ? m_controller->doc()->handle() : nullptr;
    auto copy = QSharedPointer<vyx::AnnotData>::create(*annot);
    // Kept inside its page, as placing is.
    QRectF rect = copy->rect;
    // On a page 600 wide, a box 100 wide whose right edge would be at 640 gets its left edge at
    // 499 and ends at 599, one unit inside the page.
    if (rect.right() > item->width())
        rect.moveLeft(item->width() - rect.width() - 1);
    if (rect.bottom() > item->height())
        rect.moveTop(item->height() - rect.height() - 1);
    // Comes last because of boxes larger than the page: one 700 wide on a page of 600 was just
    // moved to -101 and now starts at 0.
    rect.moveTopLeft(QPointF(qMax(0.0, rect.left()), qMax(0.0, rect.top())));
    copy->rect = rect;
    auto *command = new AnnotCreateCommand(copy, item, nullptr, false, false, true);
    // The body went to the page: the next paste takes a fresh copy of it.
    annot->handle = command->nextPasteBody();
    // The source got its next body above, before the command that supplies it can be deleted here.
    if (!command->isValid()) {
        delete command;
        return;
    }
    m_controller->undoStack()->push(command);
}

// Finds the replies by going over the page's annotation list until a pass adds nothing, as a reply
// may stand before what it answers. With the list C, B, A, where B answers A and C answers B, the
// first pass from A adds B, the second adds C and the third ends the search. The result does not
// contain the note itself.
QList<QSharedPointer<vyx::AnnotData>> AnnotModeManager::repliesTo(const vyx::AnnotData &annot, PageItem *item) const
{
    QList<QSharedPointer<vyx::AnnotData>> replies;
    if (!annot.handle || !item || !m_controller)
        return replies;
    const QRectF pageRect = item->boundingRect();
    QMutexLocker locker(&engineMutex());
    IPage *page = m_controller->getPageHandle(annot.pageIndex);
    IAnnotList *list = page ? page->getAnnotList() : nullptr;
    // A note that is no longer on the page has no thread to search.
    if (!list || !list->find(annot.handle))
        return replies;
    // Replies to replies too: the whole thread under the note.
    QList<void *> thread{annot.handle};
    for (bool grew = true; grew;) {
        grew = false;
        for (int i = 0; i < list->count(); ++i) {
            IAnnotation *candidate = list->getAt(i);
            IAnnotation *answered = candidate ? candidate->getInReplyTo() : nullptr;
            // The second test keeps a handle from being added twice. Without it every pass would
            // find the same replies again, and the loop would not end.
            if (answered && thread.contains(answered->getHandle()) && !thread.contains(candidate->getHandle())) {
                thread.append(candidate->getHandle());
                grew = true;
            }
        }
    }
    // Entry 0 is the note itself, which the caller deletes with a command of its own.
    for (qsizetype i = 1; i < thread.size(); ++i) {
        QSharedPointer<vyx::AnnotData> reply =
            PDFBase::AnnotationConvertToApp(thread.at(i), page, pageRect, annot.pageIndex, {});
        if (!reply) {
            // A kind the program lists no record for still leaves with the note it answers.
            reply = QSharedPointer<vyx::AnnotData>::create();
            reply->handle = thread.at(i);
            reply->pageIndex = annot.pageIndex;
            reply->rect = PDFBase::transformRectToApp(page, list->find(thread.at(i))->getRect(), pageRect);
        }
        reply->page = page;
        replies.append(reply);
    }
    return replies;
}

void AnnotModeManager::delAnnot(QSharedPointer<vyx::AnnotData> annot)
{
    if (!annot || !m_controller || !m_controller->checkPermissionWidthUI(PermissionKind::Comment, QString()))
        return;
    PageItem *item = pageItemOf(*annot);
    // Gathered before the command for the note is made, because repliesTo finds nothing once the
    // note has left the page.
    const QList<QSharedPointer<vyx::AnnotData>> replies = repliesTo(*annot, item);
    auto *command = new AnnotDeleteCommand(annot, item);
    // A command that is not valid also takes this way: pushValid deletes it, and the replies stay
    // because their note was not removed.
    if (replies.isEmpty() || !command->isValid()) {
        pushValid(command);
        return;
    }
    // A reply would be left answering a note that is gone: it goes with it, in one step that undo brings back whole,
    // each annotation at its own place in the drawing order.
    auto *group = new AnnotGroupCommand(nullptr, true);
    group->AddUndoItem(command);
    for (const QSharedPointer<vyx::AnnotData> &reply : replies) {
        auto *child = new AnnotDeleteCommand(reply, item);
        if (child->isValid())
            group->AddUndoItem(child);
        else
            delete child;
    }
    m_controller->undoStack()->push(group);
}

// isColour selects between the two colours of an annotation: true stands for the AnnotChangeColor
// bit and false for the AnnotChangeFillColor bit, as groupUndoCommand passes them.
void AnnotModeManager::changeAnnotColor(QSharedPointer<vyx::AnnotData> annot, bool isColour)
{
    if (!annot || !commentAllowed())
        return;
    pushValid(new AnnotColorCommand(annot, pageItemOf(*annot), isColour));
}

void AnnotModeManager::changeAnnotWord(QSharedPointer<vyx::AnnotData> annot, unsigned char mask)
{
    if (!annot || mask == 0 || !commentAllowed())
        return;
    pushValid(new AnnotWordCommand(annot, pageItemOf(*annot), mask));
}

// The caller writes the new place into the record first. isPopup says that it is the pop-up that
// moved, as in onAnnotResetPopup.
void AnnotModeManager::resizeAnnot(QSharedPointer<vyx::AnnotData> annot, bool isPopup)
{
    if (!annot || !commentAllowed())
        return;
    pushValid(new AnnotResizeCommand(annot, pageItemOf(*annot), isPopup));
}

// Turns the changed properties into a single undo step. Each bit set in the mask adds one child
// command, so a mask with colour and opacity gives up to two children that are undone together. A
// child that is not valid is deleted and the others still count.
void AnnotModeManager::groupUndoCommand(QSharedPointer<vyx::AnnotData> annot, unsigned int mask)
{
    if (!annot || !commentAllowed())
        return;
    PageItem *item = pageItemOf(*annot);
    auto *group = new AnnotGroupCommand(nullptr);
    auto add = [group](AnnotCreateCommand *command) {
        if (command->isValid())
            group->AddUndoItem(command);
        else
            delete command;
    };
    if (mask & vyx::AnnotChangeColor)
        add(new AnnotColorCommand(annot, item, true));
    if (mask & vyx::AnnotChangeFillColor)
        add(new AnnotColorCommand(annot, item, false));
    if (mask & vyx::AnnotChangeOpacity)
        add(new AnnotOpacityCommand(annot, item));
    if (mask & vyx::AnnotChangeBorderWidth)
        add(new AnnotWidthCommand(annot, item));
    if (mask & vyx::AnnotChangeAuthor)
        add(new AnnotWordCommand(annot, item, vyx::AnnotChangeAuthor));
    if (mask & vyx::AnnotChangeSubject)
        add(new AnnotWordCommand(annot, item, vyx::AnnotChangeSubject));
    // Pushed also when empty: the properties were applied.
    m_controller->undoStack()->push(group);
}

// --- menu commands ------------------------------------------------------------------------------------------

QSharedPointer<vyx::AnnotData> AnnotModeManager::snapshotOf(const QSharedPointer<vyx::AnnotData> &annot)
{
    // Copies the fields of the base record only, whatever the real type is, so the result must not
    // be cast to a text box or sticker record.
    auto copy = QSharedPointer<vyx::AnnotData>::create(*annot);
    if (!isBox(annot->type) || !m_controller)
        return copy;
    // The body as it is now: a paste after a cut, or after the source went, pastes what was copied.
    QMutexLocker locker(&engineMutex());
    IPage *page = m_controller->getPageHandle(annot->pageIndex);
    IAnnotList *list = page ? page->getAnnotList() : nullptr;
    IAnnotation *source = list ? list->find(annot->handle) : nullptr;
    PDFDocument *doc = m_controller->doc();
    copy->handle = source && doc ? VYX_CopyAnnotBody(doc->handle(), source) : nullptr;
    copy->document = doc ? doc->handle() : nullptr;
    return copy;
}

// Copy has two targets: for a markup the text under its rectangles goes to the system clipboard,
// while a text box or sticker becomes the paste source inside this manager. Each has its own
// permission, for copying text and for commenting.
void AnnotModeManager::onAnnotCopy()
{
    if (!m_selectAnnot || !m_controller)
        return;
    const int type = m_selectAnnot->type;
    if (isMarkup(type)) {
        if (!m_controller->checkPermissionWidthUI(PermissionKind::CopyText, QString()))
            return;
        const QList<QRectF> rects = m_selectAnnot.staticCast<vyx::AnnotChars>()->charRects;
        QString text;
        QSharedPointer<DocumentView> view = getDocmentView();
        PageItem *item = pageItemOf(*m_selectAnnot);
        {
            QMutexLocker locker(&engineMutex());
            IPage *page = m_controller->getPageHandle(m_selectAnnot->pageIndex);
            QSharedPointer<PageTextStore> store = m_controller->pageTextStore();
            IPageText *pageText = page && store && item ? store->text(m_selectAnnot->pageIndex, page) : nullptr;
            if (pageText)
                text = PDFBase::textInRects(pageText, page, rects, item->boundingRect());
        }
        QApplication::clipboard()->setText(text, QClipboard::Clipboard);
    } else if (isBox(type)) {
        if (!m_controller->checkPermissionWidthUI(PermissionKind::Comment, QString()))
            return;
        m_copyAnnot = snapshotOf(m_selectAnnot);
    }
}

void AnnotModeManager::onAnnotDelete()
{
    if (!m_selectAnnot)
        return;
    // Passed by value, so the record stays alive even if a slot resets the selection while the
    // delete runs.
    delAnnot(m_selectAnnot);
    m_selectAnnot.reset();
}

void AnnotModeManager::onAnnotCut()
{
    if (!m_selectAnnot || !canCopy(m_selectAnnot->type))
        return;
    // Copying has to come first: snapshotOf needs the annotation to be on the page to duplicate
    // its body.
    onAnnotCopy();
    onAnnotDelete();
}

void AnnotModeManager::onAnnotPaste()
{
    if (!m_copyAnnot)
        return;
    // The shift stays in the paste source, so pastes in a row do not cover each other: they land
    // 15, 30 and 45 units from the original, right and down, before copyAnnot keeps them inside
    // the page.
    m_copyAnnot->rect.translate(kPasteStep, kPasteStep);
    copyAnnot(m_copyAnnot);
}

void AnnotModeManager::keyPressInside(QKeyEvent *event)
{
    // A note or shape selected without an item of its own: its float bar shows it is the selection.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && m_selectAnnot && !m_currentItem &&
        annotFloatBarIsShow()) {
        event->accept();
        hideFloatBar();
        onAnnotDelete();
        return;
    }
    // An exact comparison: Ctrl together with Shift or Alt is not handled here.
    if (event->modifiers() != Qt::ControlModifier)
        return;
    switch (event->key()) {
    case Qt::Key_C:
        if (m_selectAnnot)
            m_copyAnnot = snapshotOf(m_selectAnnot);
        break;
    case Qt::Key_X:
        onAnnotCut();
        break;
    case Qt::Key_V:
        if (m_copyAnnot)
            onAnnotPaste();
        break;
    default:
        break;
    }
}

void AnnotModeManager::onAnnotOpenPopup()
{
    if (!m_selectAnnot)
        return;
    sendGa(QStringLiteral("Comment"), QStringLiteral("PopUpComment"), {QStringLiteral("FromRightClick")});
    if (PageItem *item = pageItemOf(*m_selectAnnot))
        item->createPageAnnotNote(m_selectAnnot);
}

void AnnotModeManager::onAnnotClosePopup()
{
    PageItem *item = m_selectAnnot ? pageItemOf(*m_selectAnnot) : nullptr;
    // The table is keyed by the annotation's handle and gives null when no note window is open for
    // it.
    QWidget *note = item ? item->annotNoteHash().value(m_selectAnnot->handle) : nullptr;
    if (note && annotItemFactory().closeNote)
        annotItemFactory().closeNote(note);
}

void AnnotModeManager::onAnnotResetPopup()
{
    // Without a pop-up record there is no note place to reset.
    if (!m_selectAnnot || !m_selectAnnot->popup)
        return;
    m_selectAnnot->popup->position = QPointF(0, 0);
    // The position is changed before this call because the command is built from the record. The
    // open window, if there is one, is told afterwards.
    resizeAnnot(m_selectAnnot, true);
    PageItem *item = pageItemOf(*m_selectAnnot);
    QWidget *note = item ? item->annotNoteHash().value(m_selectAnnot->handle) : nullptr;
    if (note && annotItemFactory().resetNote)
        annotItemFactory().resetNote(note);
}

// Works on the page of the selected annotation, not on the whole document. The records are
// collected under the engine lock and the notes opened after it is released, so building windows
// does not hold the engine.
void AnnotModeManager::onAnnotOpenAllPopup()
{
    PageItem *item = m_selectAnnot ? pageItemOf(*m_selectAnnot) : nullptr;
    if (!item || !m_controller)
        return;
    QList<QSharedPointer<vyx::AnnotData>> records;
    {
        QMutexLocker locker(&engineMutex());
        const int index = item->pageIndex();
        IPage *page = m_controller->getPageHandle(index);
        IAnnotList *list = page ? page->getAnnotList() : nullptr;
        const int count = list ? list->count() : 0;
        for (int i = 0; i < count; ++i) {
            IAnnotation *annot = list->getAt(i);
            if (!annot)
                continue;
            // Annotations for which the conversion gives no record are left out.
            if (QSharedPointer<vyx::AnnotData> record =
                    PDFBase::AnnotationConvertToApp(annot->getHandle(), page, item->boundingRect(), index, {}))
                records << record;
        }
    }
    for (const QSharedPointer<vyx::AnnotData> &record : std::as_const(records))
        item->createPageAnnotNote(record);
}

void AnnotModeManager::onAnnotCloseAllPopup()
{
    PageItem *item = m_selectAnnot ? pageItemOf(*m_selectAnnot) : nullptr;
    if (!item || !annotItemFactory().closeNote)
        return;
    // A copy: windows take themselves off the page's table while they close.
    const QHash<void *, QWidget *> notes = item->annotNoteHash();
    for (QWidget *note : notes)
        annotItemFactory().closeNote(note);
}

void AnnotModeManager::onSetCurrentAsDefault()
{
    if (!m_selectAnnot)
        return;
    appConfig *store = preferencesStore();
    // A working copy: nothing changes for others until setPreferences stores it below.
    PreferencesParam prefs = store->getPreferences();
    const int type = m_selectAnnot->type;
    if (PreferencesParam::AnnotStyleParam *style = annotStylePreference(prefs, type)) {
        style->subject = m_selectAnnot->subject;
        style->opacity = m_selectAnnot->opacity;
        // The colour stored for stickers is left as it is, since setNextAnnot does not use one for
        // them.
        if (type != vyx::AnnotStickerType)
            style->color = m_selectAnnot->color;
        // The width is kept in different record types, so the cast has to follow the type. A
        // highlight takes neither branch and keeps its stored thickness.
        if (type == vyx::AnnotTextbox)
            style->thickness = m_selectAnnot.staticCast<vyx::AnnotTextBoxData>()->borderWidth;
        else if (isMarkup(type) && type != vyx::AnnotHighlight)
            style->thickness = m_selectAnnot.staticCast<vyx::AnnotChars>()->lineWidth;
    }
    // Stored for every type, also for one that has no style of its own.
    prefs.comment.author = m_selectAnnot->author;
    store->setPreferences(prefs);
    rearmFromPreferences();
}

void AnnotModeManager::rearmFromPreferences()
{
    // The armed template was filled from the defaults of its arming; the next annotation takes the new ones.
    const int kind = getNextAnnotMode();
    if (kind == vyx::AnnotNone)
        return;
    // The image path is not a preference, so the template made below starts without it. It is
    // saved here and put back, or the armed sticker would lose its picture.
    const QString image =
        kind == vyx::AnnotStickerType ? m_nextAnnot.staticCast<vyx::AnnotSticker>()->imagePath : QString();
    setNextAnnot(kind);
    if (kind == vyx::AnnotStickerType && m_nextAnnot)
        m_nextAnnot.staticCast<vyx::AnnotSticker>()->imagePath = image;
}

void AnnotModeManager::onProperitiesChanged()
{
    if (!m_selectAnnot || !m_controller || !m_controller->checkPermissionWidthUI(PermissionKind::Comment, QString()))
        return;
    const AnnotItemFactory &factory = annotItemFactory();
    if (!factory.properties) {
        qInfo() << "annotation properties dialog not available";
        return;
    }
    // A reference of its own: the selection may be reset while the dialog is open, and the steps
    // after it still need this record.
    QSharedPointer<vyx::AnnotData> annot = m_selectAnnot;
    unsigned int mask = 0;
    // When the dialog answers false, nothing is rearmed and no undo step is made. Otherwise the
    // mask says which properties groupUndoCommand has to turn into commands.
    if (!factory.properties(annot, &mask))
        return;
    // The dialog may have made its values the defaults.
    rearmFromPreferences();
    const int type = annot->type;
    // Just a changed markup colour is reported. The isMarkup test also keeps the index into
    // kMarkupActions in range.
    if ((mask & vyx::AnnotChangeColor) && isMarkup(type)) {
        sendGa(QStringLiteral("Comment"), QString::fromLatin1(kMarkupActions[type]),
               {QStringLiteral("Fromproperties"), annot->color.name()});
    }
    groupUndoCommand(annot, mask);
}

// --- markers -------------------------------------------------------------------------------------------------

void AnnotModeManager::analyseVisibleAnnotationItem()
{
    QSharedPointer<DocumentView> view = getDocmentView();
    if (!view)
        return;
    const QPair<int, int> range = view->visiblePageRange();
    // Records of pages far from the view are converted again when they come back.
    for (auto it = m_markerRecords.begin(); it != m_markerRecords.end();) {
        // With pages 20 to 22 in view and 8 kept on either side, the records of pages 12 to 30
        // stay and those of page 11 go.
        if (it.key() < range.first - kMarkerKeptPages || it.key() > range.second + kMarkerKeptPages)
            it = m_markerRecords.erase(it);
        else
            ++it;
    }
    for (int page = range.first; page <= range.second; ++page) {
        if (PageItem *item = view->getPageItem(page)) {
            // parseAnnotations only adds bubbles, so the old ones are cleared first; otherwise
            // each scroll step would put another set on top.
            item->clearAnnotBubbleItem();
            parseAnnotations(page);
        }
    }
}

// Makes the bubbles of one page from the kept records when these still match, and otherwise
// converts the page's annotations again and keeps the result.
void AnnotModeManager::parseAnnotations(int pageIndex)
{
    QSharedPointer<DocumentView> view = getDocmentView();
    PageItem *item = view ? view->getPageItem(pageIndex) : nullptr;
    if (!item || !item->page())
        return;
    const QRectF bounds = item->boundingRect();
    QList<QSharedPointer<vyx::AnnotData>> records;
    {
        QMutexLocker locker(&engineMutex());
        IPage *page = item->page()->handle();
        IAnnotList *list = page ? page->getAnnotList() : nullptr;
        const int count = list ? list->count() : 0;
        const auto kept = m_markerRecords.constFind(pageIndex);
        // The records are reused while the engine page, the number of annotations and the item's
        // bounds are the same. A change that leaves all three alone, such as a new colour, does
        // not show here, which is why such changes have to call dropMarkerRecords.
        if (kept != m_markerRecords.constEnd() && kept->enginePage == page && kept->annotCount == count &&
            kept->bounds == bounds) {
            records = kept->records;
        } else {
            for (int i = 0; i < count; ++i) {
                IAnnotation *annot = list->getAt(i);
                const int subtype = annot ? annot->getSubtype() : 0;
                // Annotations get a marker when their engine subtype lies between highlight and
                // strikeout in numeric order, or is a stamp. The others are not converted at all,
                // though they still count in annotCount.
                const bool marked =
                    (subtype >= VYX_ANNOT_HIGHLIGHT && subtype <= VYX_ANNOT_STRIKEOUT) || subtype == VYX_ANNOT_STAMP;
                if (!marked)
                    continue;
                if (QSharedPointer<vyx::AnnotData> record =
                        PDFBase::AnnotationConvertToApp(annot->getHandle(), page, bounds, pageIndex, {}))
                    records << record;
            }
            // Nothing is kept for a page without an engine handle, so the next call looks again.
            if (page)
                m_markerRecords.insert(pageIndex, {page, count, bounds, records});
            else
                m_markerRecords.remove(pageIndex);
        }
    }
    // Runs after the lock is released. The bubbles and the kept entry share the same record
    // objects, so a change made through one is seen by the other.
    for (const QSharedPointer<vyx::AnnotData> &record : std::as_const(records))
        item->createAnnotBubbleItem(record);
}

void AnnotModeManager::dropMarkerRecords(int page)
{
    // A negative page stands for all pages; callers use it when they cannot tell which page
    // changed.
    if (page < 0)
        m_markerRecords.clear();
    else
        m_markerRecords.remove(page);
}

// Clears what may still show a deleted annotation: the hover item and its open note window. The
// handle serves only as a key into the table here, since the annotation behind it has been
// removed.
void AnnotModeManager::onAnnotDeleteFinished(QSharedPointer<vyx::AnnotData> annotData)
{
    if (!annotData)
        return;
    deleteHoverItem();
    PageItem *item = pageItemOf(*annotData);
    QWidget *note = item ? item->annotNoteHash().value(annotData->handle) : nullptr;
    if (note && annotItemFactory().closeNote)
        annotItemFactory().closeNote(note);
}

void AnnotModeManager::onAnnotColorChange(int type, QColor color)
{
    // The hash is held by shared pointer, so whoever else holds it sees the new colour too. An
    // existing entry for the type is overwritten.
    m_colorGroup->insert(type, color);
}
