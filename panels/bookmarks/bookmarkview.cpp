/*
 * Runs the bookmark panel: a toolbar and a menu above a stack that shows either an empty notice or
 * the tree. Edits asked for by the user leave here as signals or undo commands. The outline is
 * read once, as soon as the panel is shown and the document is open. Page messages take another
 * path: they walk the item tree, renumber destinations in place and write them to the engine under
 * its mutex. A bookmark whose page is removed remembers the page's place, so that a later
 * insertion can restore it.
 */
#include "panels/bookmarks/bookmarkview.h"

#include "panels/bookmarks/bookmarkbusinesscontroller.h"
#include "panels/bookmarks/bookmarkcommands.h"
#include "panels/bookmarks/bookmarkitem.h"
#include "panels/bookmarks/bookmarkmodel.h"
#include "panels/bookmarks/bookmarkpropdialog.h"
#include "panels/bookmarks/bookmarktreeview.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "document/bus/messagecenter.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "services/analytics/gadealer.h"
#include "view/documentview.h"
#include "view/menustyle.h"
#include "widgets/dialogmgr.h"

#include <pdfengine/bookmark.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutexLocker>
#include <QPushButton>
#include <QStackedWidget>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// onMessageNotify acts on insertion, removal and moving; the other types end in its default
// branch.
constexpr int kSubscribedMessages = vyx::MsgPageInsert | vyx::MsgPageRemove | vyx::MsgPageMove |
                                    vyx::MsgPageSizeChange | vyx::MsgPageRectRefresh | vyx::MsgPageModify;

QPushButton *toolButton(QWidget *parent, const QString &name, const QString &icon, const QString &tip)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(20, 20);
    button->setToolTip(tip);
    return button;
}

} // namespace

BookmarkView::BookmarkView(const QSharedPointer<DocBusinessController> &controller, QWidget *parent)
    : QWidget(parent), m_docController(controller)
{
    // The controller receives a panel whose tree and model do not exist yet, as buildWidgets
    // creates them further down.
    m_bookmarkController = QSharedPointer<BookmarkBusinessController>(new BookmarkBusinessController(this, nullptr));
    setObjectName(QStringLiteral("BookmarkView"));
    if (controller && controller->messageCenter()) {
        m_messageCenter = controller->messageCenter();
        controller->messageCenter()->subscribeMessage(QFlags<vyx::MessageType>(kSubscribedMessages), this);
    }
    // The widgets come first, because buildMenu attaches the menu to the More button and the
    // connections below need the objects from both.
    buildWidgets();
    buildMenu();

    connect(m_closeBtn, &QPushButton::clicked, this, &BookmarkView::toHideNaviView);
    connect(m_moreBtn, &QPushButton::pressed, this, &BookmarkView::updateState);
    connect(m_addBtn, &QPushButton::clicked, this, &BookmarkView::slotAddBtnClicked);
    connect(m_renameBtn, &QPushButton::clicked, this, &BookmarkView::slotRename);
    connect(m_deleteBtn, &QPushButton::clicked, this, &BookmarkView::slotDelete);
    connect(m_shrinkTextSizeBtn, &QPushButton::clicked, this, &BookmarkView::slotShrinkTextSize);
    connect(m_enlargeTextSizeBtn, &QPushButton::clicked, this, &BookmarkView::slotEnlargeTextSize);
    connect(m_treeView, &QWidget::customContextMenuRequested, this, &BookmarkView::slotCustomContextMenu);
    connect(m_model, &BookmarkModel::modelMoveRow, this, &BookmarkView::signalMoveBookmark);
    connect(m_delegate, &QAbstractItemDelegate::closeEditor, this, &BookmarkView::slotCloseEditor);
    connect(m_treeView, &QAbstractItemView::doubleClicked, this, &BookmarkView::editModelIndex);
    connect(m_treeView, &QAbstractItemView::clicked, this, &BookmarkView::slotItemClicked);
    // The menu also opens from a right click on a row, without the More button, so its state is
    // refreshed here too.
    connect(m_menu, &QMenu::aboutToShow, this, &BookmarkView::updateState);
    // Shown while the document was still opening: the outline is read once it is open.
    if (controller) {
        connect(controller.data(), &DocBusinessController::openFileFinish, this, [this] {
            // m_parsed is shared with showEvent: whichever comes first with an open document reads
            // the outline, and the other then does nothing.
            if (isVisible() && !m_parsed && doc()) {
                m_parsed = true;
                m_bookmarkController->parseBookmark(doc());
            }
        });
    }
    // buildMenu leaves Set Destination and Properties enabled, so this first call is what disables
    // them while no row is current.
    updateState();
}

BookmarkView::~BookmarkView()
{
    // The bus is held weakly and apart from the document controller, so unsubscribing does not
    // depend on the controller still being there. If the bus has gone, there is nothing left to
    // leave.
    if (QSharedPointer<MessageCenter> bus = m_messageCenter.toStrongRef())
        bus->unsubscribeMessage(this);
}

void BookmarkView::buildWidgets()
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setSpacing(20);
    headerLayout->setContentsMargins(16, 16, 20, 0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(0);
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(tr("Bookmark"), header);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Bold);
    titleFont.setStyle(QFont::StyleNormal);
    title->setFont(titleFont);
    titleRow->addWidget(title);
    m_closeBtn = new QPushButton(header);
    m_closeBtn->setObjectName(QStringLiteral("bookmarkClose"));
    m_closeBtn->setIcon(QIcon(QStringLiteral(":/img/thumbnail/thumbnailClose.png")));
    m_closeBtn->setIconSize(QSize(16, 16));
    m_closeBtn->setFixedSize(16, 16);
    titleRow->addWidget(m_closeBtn);
    headerLayout->addLayout(titleRow);

    auto *toolRow = new QHBoxLayout;
    toolRow->setSpacing(12);
    toolRow->setContentsMargins(0, 0, 0, 0);
    m_moreBtn = toolButton(header, QStringLiteral("moreBtn"), QStringLiteral(":/img/bookmark/more.svg"), tr("More"));
    m_addBtn =
        toolButton(header, QStringLiteral("addBtn"), QStringLiteral(":/img/bookmark/add.svg"), tr("Add Bookmarks"));
    m_renameBtn =
        toolButton(header, QStringLiteral("renameBtn"), QStringLiteral(":/img/bookmark/rename.svg"), tr("Rename"));
    m_deleteBtn =
        toolButton(header, QStringLiteral("deleteBtn"), QStringLiteral(":/img/bookmark/delete.svg"), tr("Delete"));
    m_shrinkTextSizeBtn = toolButton(header, QStringLiteral("shrinkTextSizeBtn"),
                                     QStringLiteral(":/img/bookmark/shrinkText.svg"), tr("Shrink Text"));
    m_enlargeTextSizeBtn = toolButton(header, QStringLiteral("enlargeTextSizeBtn"),
                                      QStringLiteral(":/img/bookmark/enlargeText.svg"), tr("Enlarge Text"));
    for (QPushButton *button :
         {m_moreBtn, m_addBtn, m_renameBtn, m_deleteBtn, m_shrinkTextSizeBtn, m_enlargeTextSizeBtn})
        toolRow->addWidget(button);
    toolRow->addStretch();
    headerLayout->addLayout(toolRow);
    layout->addWidget(header);

    // Page 0 is the empty notice and page 1 the tree. The setCurrentIndex calls elsewhere use
    // these numbers, so the pages must be added in this order.
    m_stackedWidget = new QStackedWidget(this);
    auto *empty = new QWidget(m_stackedWidget);
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setAlignment(Qt::AlignCenter);
    emptyLayout->setSpacing(8);
    emptyLayout->addStretch(20);
    auto *emptyPicture = new QLabel(empty);
    emptyPicture->setObjectName(QStringLiteral("bookmarkEmpty"));
    emptyPicture->setPixmap(QIcon(QStringLiteral(":/img/comment/emptyPixmap.svg")).pixmap(QSize(80, 80)));
    emptyPicture->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyPicture, 4);
    auto *emptyLabel = new QLabel(tr("No bookmark"), empty);
    emptyLabel->setObjectName(QStringLiteral("bookmarkEmptyLabel"));
    emptyLabel->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyLabel, 4);
    emptyLayout->addStretch(20);
    m_stackedWidget->addWidget(empty);

    auto *treePage = new QWidget(m_stackedWidget);
    auto *treeLayout = new QVBoxLayout(treePage);
    treeLayout->setSpacing(0);
    treeLayout->setContentsMargins(20, 0, 0, 0);
    m_treeView = new BookmarkTreeView(getDocBC(), this);
    // Without this policy customContextMenuRequested is not emitted and a right click would open
    // no menu.
    m_treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_treeView->setObjectName(QStringLiteral("treeView"));
    m_model = new BookmarkModel(getDocBC(), this);
    m_treeView->setModel(m_model);
    // The tree's constructor has already installed the delegate. The pointer is kept for the
    // closeEditor connection and the wrap setting.
    m_delegate = m_treeView->getDelegate();
    treeLayout->addWidget(m_treeView);
    m_stackedWidget->addWidget(treePage);
    m_stackedWidget->setCurrentIndex(0);
    layout->addWidget(m_stackedWidget);
}

void BookmarkView::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setFixedWidth(188);
    auto *style = new MenuStyle;
    // QWidget::setStyle takes no ownership, so the menu is made the parent that deletes the style.
    style->setParent(m_menu);
    m_menu->setStyle(style);
    m_deleteAction = m_menu->addAction(QIcon(QStringLiteral(":/img/bookmark/delete.svg")), tr("Delete"), this,
                                       &BookmarkView::slotDelete);
    m_menu->addAction(QIcon(QStringLiteral(":/img/bookmark/rename.svg")), tr("Rename"), this,
                      &BookmarkView::slotRename);
    m_menu->addAction(QIcon(QStringLiteral(":/img/bookmark/add.svg")), tr("Add Bookmarks"), this,
                      &BookmarkView::slotAddBtnClicked);
    m_menu->addAction(QIcon(QStringLiteral(":/img/bookmark/addChild.svg")), tr("Add Sub-Bookmark"), this,
                      &BookmarkView::slotAddChild);
    m_menu->addSeparator();
    m_expandAllAction = m_menu->addAction(QIcon(QStringLiteral(":/img/bookmark/expand.svg")),
                                          tr("Expand All Bookmarks"), this, &BookmarkView::slotExpandAllBookmarks);
    m_collapseAllAction =
        m_menu->addAction(QIcon(QStringLiteral(":/img/bookmark/collapse.svg")), tr("Collapse All Bookmarks"), this,
                          &BookmarkView::slotCollapseAllBookmarks);
    m_menu->addSeparator();
    m_menu->addAction(QIcon(QStringLiteral(":/img/bookmark/print.svg")), tr("Print Page"), this,
                      &BookmarkView::slotPrintPage);
    m_menu->addSeparator();
    m_setDestinationAction = m_menu->addAction(QIcon(QStringLiteral(":/img/bookmark/setDestination.svg")),
                                               tr("Set Destination"), this, &BookmarkView::slotSetdestination);
    m_propertiesAction = m_menu->addAction(QIcon(QStringLiteral(":/img/bookmark/properties.svg")), tr("Properties"),
                                           this, &BookmarkView::slotProperties);
    m_deleteAction->setEnabled(false);
    m_expandAllAction->setEnabled(false);
    m_collapseAllAction->setEnabled(false);
    // The button and the context menu share this one QMenu, so the action states set by
    // updateState hold for both.
    m_moreBtn->setMenu(m_menu);
}

IDocument *BookmarkView::doc() const
{
    QSharedPointer<DocBusinessController> controller = getDocBC();
    // Null while there is no controller, no document or no engine handle. showEvent and the
    // openFileFinish handler take that as not open yet and leave the outline for later.
    return controller && controller->doc() ? controller->doc()->handle() : nullptr;
}

BookmarkItem *BookmarkView::getRootItem() const
{
    return m_model->getRootItem();
}

void BookmarkView::updateToolBarState()
{
    // Switches the page only; updateState does this and refreshes the menu actions as well.
    m_stackedWidget->setCurrentIndex(getRootItem()->childCount() > 0 ? 1 : 0);
}

void BookmarkView::updateState()
{
    BookmarkItem *root = getRootItem();
    m_stackedWidget->setCurrentIndex(root->childCount() > 0 ? 1 : 0);
    // Looking at the top level is enough, since deeper rows can exist only below a top-level row
    // with children. The loop stops at the first such row.
    bool nested = false;
    for (int i = 0; i < root->childCount() && !nested; ++i)
        nested = root->child(i)->childCount() > 0;
    m_expandAllAction->setEnabled(nested);
    m_collapseAllAction->setEnabled(nested);
    const bool current = m_treeView->currentIndex().isValid();
    m_deleteAction->setEnabled(current);
    m_setDestinationAction->setEnabled(current);
    m_propertiesAction->setEnabled(current);
}

void BookmarkView::showEvent(QShowEvent *event)
{
    if (!m_parsed && doc()) {
        // Set before parsing, so that a show event or openFileFinish arriving meanwhile does not
        // read the outline a second time.
        m_parsed = true;
        m_bookmarkController->parseBookmark(doc());
    }
    QWidget::showEvent(event);
}

void BookmarkView::sendGa(const QString &label) const
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("NavigationPane"), QStringLiteral("Bookmark"), label, false);
}

bool BookmarkView::allowEdit() const
{
    QSharedPointer<DocBusinessController> controller = getDocBC();
    // The permission is asked for only with an open document. A true answer also means that the
    // controller exists, which slotProperties relies on when it fetches the undo stack.
    return controller && doc() && controller->checkPermissionWidthUI(PermissionKind::Edit, QString());
}

void BookmarkView::slotAddBtnClicked()
{
    sendGa(QStringLiteral("AddBookmark"));
    if (!allowEdit())
        return;
    const QModelIndex current = m_treeView->currentIndex();
    // With no current row the bookmark goes to the end of the top level. Otherwise it goes right
    // behind the current row under the same parent, so a current row 2 gives row 3.
    int row = getRootItem()->childCount();
    QModelIndex parent;
    if (current.isValid()) {
        row = current.row() + 1;
        parent = current.parent();
    }
    QSharedPointer<DocumentView> view = getDocBC() ? getDocBC()->getDocView() : nullptr;
    // Nothing is inserted here; the receiver gets title, destination, row and parent. Without a
    // document view the destination is a default one.
    emit signalAddBtnClicked(tr("New Bookmark"), view ? view->getBookmarkDest() : PDSDK_Dest(), row, parent);
    m_stackedWidget->setCurrentIndex(1);
}

void BookmarkView::slotAddChild()
{
    sendGa(QStringLiteral("AddChildBookmark"));
    if (!allowEdit())
        return;
    // Taking the sibling of an invalid index gives an invalid index again, so the test below also
    // covers having no current row.
    const QModelIndex current = m_treeView->currentIndex().siblingAtColumn(0);
    if (!current.isValid())
        return;
    QSharedPointer<DocumentView> view = getDocBC() ? getDocBC()->getDocView() : nullptr;
    // Row 0 makes the new bookmark the first child of the current one, ahead of those already
    // there.
    emit signalAddBtnClicked(tr("New Bookmark"), view ? view->getBookmarkDest() : PDSDK_Dest(), 0, current);
}

void BookmarkView::slotDelete()
{
    sendGa(QStringLiteral("DeleteBookmark"));
    if (!allowEdit())
        return;
    const QModelIndexList rows = m_treeView->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return;
    emit signalDeleteBtnClicked(rows);
    // Directly connected receivers have finished by now, so the row count and current index read
    // here reflect the deletion, and the empty notice appears if nothing is left.
    updateState();
}

void BookmarkView::slotRename()
{
    sendGa(QStringLiteral("RenameBookmark"));
    if (!allowEdit())
        return;
    const QModelIndex current = m_treeView->currentIndex().siblingAtColumn(0);
    // This only opens the editor; the new title is reported later by slotCloseEditor.
    if (current.isValid())
        editModelIndex(current);
}

void BookmarkView::editModelIndex(const QModelIndex &index)
{
    // Index and title are noted before the editor opens. When the editor closes after a commit,
    // the delegate has already written the new title to the model, so the old one could no longer
    // be read from there.
    m_editIndex = index;
    m_editOldTitle = index.data(Qt::DisplayRole).toString();
    m_treeView->edit(index);
}

void BookmarkView::slotCloseEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint)
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line || !m_editIndex.isValid())
        return;
    const QString text = line->text();
    // An unchanged title sends no signal. Neither does one that was emptied, because setModelData
    // has put the old text back into the line edit.
    if (text != m_editOldTitle)
        emit signalChangeTitle(m_editOldTitle, text, m_editIndex);
}

void BookmarkView::slotItemClicked(const QModelIndex &index)
{
    m_deleteBtn->setEnabled(true);
    const PDSDK_Dest dest = index.data(BookmarkModel::DestRole).value<PDSDK_Dest>();
    // A page of -1 means there is nowhere to go, so the click only selects the row.
    if (dest.page == -1)
        return;
    if (QSharedPointer<DocumentView> view = getDocBC() ? getDocBC()->getDocView() : nullptr)
        view->jumpToBookmarkDest(dest);
}

void BookmarkView::slotCustomContextMenu(const QPoint &pos)
{
    // The position is in viewport coordinates, which indexAt expects and which mapToGlobal must
    // therefore start from. A click beside the rows opens no menu.
    if (m_treeView->indexAt(pos).isValid())
        m_menu->popup(m_treeView->viewport()->mapToGlobal(pos));
}

void BookmarkView::slotExpandAllBookmarks()
{
    sendGa(QStringLiteral("ExpandBookmarks"));
    m_treeView->expandAll();
}

void BookmarkView::slotCollapseAllBookmarks()
{
    sendGa(QStringLiteral("CollapseBookmarks"));
    m_treeView->collapseAll();
}

void BookmarkView::slotWrapLongBookmarks()
{
    m_delegate->setWarp(true);
    // The delegate's sizeHint gives other heights once wrapping is on, so the rows need a new
    // layout; a repaint alone would keep the old heights.
    m_treeView->doItemsLayout();
    m_treeView->viewport()->update();
}

void BookmarkView::slotWrapNoLongBookmarks()
{
    m_delegate->setWarp(false);
    // Brings the rows back to the fixed height.
    m_treeView->doItemsLayout();
    m_treeView->viewport()->update();
}

void BookmarkView::slotPrintPage()
{
    sendGa(QStringLiteral("PrintPage"));
    if (QSharedPointer<DocBusinessController> controller = getDocBC())
        controller->CompatiblePrintPage(0);
}

void BookmarkView::slotSetdestination()
{
    sendGa(QStringLiteral("SetDestination"));
    const int answer = DialogMgr::QuestionExec(
        tr("Set Destination"), tr("Are you sure you want to set the destination to the current page?"),
        TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CANCEL | 0x100);
    // Any answer other than OK leaves the destination alone, including a closed dialog.
    if (answer != DialogDef::DIALOG_BTN_OK)
        return;
    // Read only after the question, because the dialog's event loop may let the tree change in the
    // meantime and an index taken earlier could be out of date.
    const QModelIndex current = m_treeView->currentIndex();
    if (!current.isValid() || !allowEdit())
        return;
    QSharedPointer<DocumentView> view = getDocBC() ? getDocBC()->getDocView() : nullptr;
    if (!view)
        return;
    // The receiver gets the document view's present position as the new destination, together with
    // the row's column 0 index.
    emit signalChangePageNumber(view->getBookmarkDest(), current.siblingAtColumn(0));
}

void BookmarkView::slotProperties()
{
    sendGa(QStringLiteral("BookmarkProperties"));
    const QModelIndexList rows = m_treeView->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return;
    // The dialog starts from the first selected row's font and colour, and these are the values
    // its change tests compare against.
    QSharedPointer<BookmarkPropDialog> dialog(new BookmarkPropDialog(
        rows.first().data(Qt::FontRole).value<QFont>(), rows.first().data(Qt::ForegroundRole).value<QColor>(), this));
    if (DialogMgr::DialogExec(dialog, DialogDef::DIALOG_BTN_APPLY | DialogDef::DIALOG_BTN_CLOSE) !=
        DialogDef::DIALOG_BTN_APPLY)
        return;
    // Permission is asked for after Apply, so the properties can be looked at without it.
    if (!allowEdit())
        return;
    QUndoStack *stack = getDocBC()->undoStack().data();
    // Font and colour are pushed as separate commands, and only if they changed, so changing
    // neither leaves the undo stack as it was. QUndoStack::push also runs the command at once.
    if (dialog->isFontChange())
        stack->push(new BookmarkChangeFontCommand(dialog->getFont(), rows, this));
    if (dialog->isColorChange())
        stack->push(new BookmarkColorCommand(dialog->getColor(), rows, this));
}

void BookmarkView::slotShrinkTextSize()
{
    sendGa(QStringLiteral("ReduceText"));
    const bool changed = m_model->shrinkTextSize();
    // The button goes grey on the click that finds no room, not on the one that reaches the limit:
    // from 14, the first click gives 12 and the second disables it. The opposite button is enabled
    // again in either case.
    m_shrinkTextSizeBtn->setEnabled(changed);
    m_enlargeTextSizeBtn->setEnabled(true);
    // The model sends no signal for a new text size, so the repaint is requested here.
    m_treeView->viewport()->update();
    update();
}

void BookmarkView::slotEnlargeTextSize()
{
    sendGa(QStringLiteral("EnlargeText"));
    const bool changed = m_model->enlargeTextSize();
    // From 12, six clicks reach 24, and the seventh disables the button.
    m_enlargeTextSizeBtn->setEnabled(changed);
    m_shrinkTextSizeBtn->setEnabled(true);
    m_treeView->viewport()->update();
    update();
}

void BookmarkView::onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg)
{
    if (!msg)
        return;
    // A copy, because the handlers sort the list in place and the message is shared with whoever
    // else holds it.
    QList<int> pages = msg->pages;
    switch (type) {
    case vyx::MsgPageInsert:
        insertPageUpdate(pages);
        break;
    case vyx::MsgPageRemove:
        removePageUpdate(pages);
        break;
    case vyx::MsgPageMove: {
        // Maps old page to new page. A single target is the start of a block: pages 5 and 6 with
        // target 2 go to 2 and 3. Otherwise pages and targets pair up by position, and a page
        // without a target is left out.
        QMultiMap<int, int> moves;
        for (int i = 0; i < pages.size(); ++i) {
            if (msg->targets.size() == 1)
                moves.insert(pages.at(i), msg->targets.first() + i);
            else if (i < msg->targets.size())
                moves.insert(pages.at(i), msg->targets.at(i));
        }
        movePageUpdate(moves);
        break;
    }
    default:
        return;
    }
    // The walks write to the items directly, without a model signal, so the page labels need this
    // repaint.
    m_treeView->viewport()->update();
}

void BookmarkView::storeDest(BookmarkItem *item, const PDSDK_Dest &dest)
{
    // The row changes first and in every case; the engine is written only if the tests below allow
    // it.
    item->setDest(dest);
    // The engine refuses a destination without a page; such a row keeps what the engine has.
    IDocument *document = doc();
    if (!item->handle() || dest.page < 0 || !document)
        return;
    // The mutex guards the engine call alone and is taken anew for each item, so a walk over a
    // large tree does not hold it throughout.
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    item->handle()->setDest(dest, document);
}

void BookmarkView::insertPageUpdate(QList<int> &pages)
{
    // The shifting loop needs ascending order. Inserting pages 1 and 3 moves a destination on page
    // 2 to 3 and then to 4; taken as 3, 1 it would stop at 3.
    std::sort(pages.begin(), pages.end());
    foreachChildInsertBookmarks(getRootItem(), pages);
}

void BookmarkView::removePageUpdate(QList<int> &pages)
{
    std::sort(pages.begin(), pages.end());
    foreachChildRemoveBookmarks(getRootItem(), pages);
}

void BookmarkView::movePageUpdate(QMultiMap<int, int> &moves)
{
    foreachChildMoveBookmarks(getRootItem(), moves);
}

void BookmarkView::foreachChildInsertBookmarks(BookmarkItem *item, QList<int> &pages)
{
    for (int i = 0; i < item->childCount(); ++i)
        foreachChildInsertBookmarks(item->child(i), pages);
    // The root only holds the top-level rows and has no destination to renumber.
    if (item == getRootItem())
        return;
    PDSDK_Dest dest = item->getDest();
    if (dest.page == -1) {
        // The page may be back (a removal undone): the engine's destination names it again, or the page was put
        // back where the removal took it from, as a new page object the destination is written for.
        IDocument *document = doc();
        PDSDK_Dest fresh;
        bool ok = false;
        if (item->handle() && document) {
            // The lock ends with this block, before storeDest further down takes the same mutex.
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            ok = item->handle()->getDest(&fresh, document);
        }
        int removed = item->removedPage();
        if (ok && fresh.page >= 0) {
            // The engine's answer wins. Clearing the remembered place stops later insertions from
            // acting on it again.
            item->setRemovedPage(-1);
            item->setDest(fresh);
        } else if (removed >= 0 && pages.contains(removed)) {
            // The page has come back where it was taken from: with a remembered place of 4 and
            // page 4 inserted, the bookmark points to 4 again. Here the engine must be written
            // too, since it could not name the page itself.
            item->setRemovedPage(-1);
            dest.page = removed;
            storeDest(item, dest);
        } else if (removed >= 0) {
            // The page is still missing, but its place shifts as a live page's would: with 4
            // remembered, inserting pages 0 and 1 gives 5 and then 6.
            for (int inserted : pages) {
                if (inserted <= removed)
                    ++removed;
            }
            item->setRemovedPage(removed);
        }
        // A bookmark without a page or a remembered place ends here unchanged.
        return;
    }
    int page = dest.page;
    // The inserted numbers are positions after the insertion, so each one at or before the running
    // page pushes it one further, and the next is compared with the pushed value.
    for (int inserted : pages) {
        if (inserted <= page)
            ++page;
    }
    // An unchanged page costs neither an engine call nor a lock.
    if (page != dest.page) {
        dest.page = page;
        storeDest(item, dest);
    }
}

void BookmarkView::foreachChildRemoveBookmarks(BookmarkItem *item, QList<int> &pages)
{
    for (int i = 0; i < item->childCount(); ++i)
        foreachChildRemoveBookmarks(item->child(i), pages);
    if (item == getRootItem())
        return;
    PDSDK_Dest dest = item->getDest();
    if (dest.page == -1) {
        if (item->removedPage() >= 0) {
            const int removed = item->removedPage();
            // The page went earlier, so only its remembered place moves down: with 6 remembered,
            // removing pages 2 and 4 leaves 4. That keeps it usable for an insertion after this
            // removal.
            item->setRemovedPage(removed -
                                 int(std::count_if(pages.cbegin(), pages.cend(), [&](int p) { return p < removed; })));
        }
        return;
    }
    if (pages.contains(dest.page)) {
        // The number is saved before the reset, as foreachChildInsertBookmarks needs it to restore
        // the bookmark. storeDest is not called, because a bookmark without a page has nothing to
        // write to the engine.
        item->setRemovedPage(dest.page);
        item->resetPageNumber();
        return;
    }
    // The removed numbers count pages as they stood before the removal, so the page drops by as
    // many as lay in front of it: page 5 with 1, 3 and 8 removed becomes 3.
    const int below = int(std::count_if(pages.cbegin(), pages.cend(), [&](int p) { return p < dest.page; }));
    if (below > 0) {
        dest.page -= below;
        storeDest(item, dest);
    }
}

void BookmarkView::foreachChildMoveBookmarks(BookmarkItem *item, QMultiMap<int, int> &moves)
{
    for (int i = 0; i < item->childCount(); ++i)
        foreachChildMoveBookmarks(item->child(i), moves);
    if (item == getRootItem() || moves.isEmpty())
        return;
    PDSDK_Dest dest = item->getDest();
    if (dest.page < 0)
        return;
    // The page order after the move: moved pages at their targets, the others filling the other places in their
    // old order.
    int page = -1;
    if (moves.contains(dest.page)) {
        // A page that was itself moved goes straight to its target.
        page = moves.value(dest.page);
    } else {
        QList<int> targets = moves.values();
        // binary_search below needs the targets in ascending order, while the map is ordered by
        // the old page.
        std::sort(targets.begin(), targets.end());
        int rank = 0; // the page's place among the pages that did not move
        for (int p = 0; p < dest.page; ++p)
            rank += moves.contains(p) ? 0 : 1;
        page = 0;
        // Steps through the new positions, skips those taken by moved pages and stops at the free
        // one that matches the rank. Moving page 3 to 0 gives page 1 a rank of 1: position 0 is
        // taken, 1 goes to old page 0, and 2 is the answer. The targets are finite, so a free
        // position is always reached.
        for (;; ++page) {
            if (std::binary_search(targets.cbegin(), targets.cend(), page))
                continue;
            if (rank-- == 0)
                break;
        }
    }
    if (page != dest.page) {
        dest.page = page;
        storeDest(item, dest);
    }
}
