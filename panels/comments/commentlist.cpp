/*
 * Runs the comment panel: it loads the comments when first shown, displays them as a grouped tree
 * and keeps that in step with the document. The data lies in m_model, the view sees it through
 * m_proxy, and indexes from the view are proxy indexes that need mapToSource() before m_model can
 * use them. Loaded slices arrive in setItems(), single changes in slotAddComment() and
 * slotDeleteComment(), while inserted, removed or moved pages reload everything. updateState()
 * then settles the buttons and whether the tree or a message is on view. Edits and deletions go to
 * the annotation mode, found through the document's controller.
 */
#include "panels/comments/commentlist.h"

#include "panels/comments/commentbusinesscontroller.h"
#include "panels/comments/commenteditor.h"
#include "panels/comments/commentfilter.h"
#include "panels/comments/commentlistdelegate.h"
#include "panels/comments/commentmodel.h"
#include "panels/comments/commentsortfilterproxymodel.h"

#include "annotation/annotmodemanager.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "document/bus/messagecenter.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfbase.h"
#include "document/pdfdocument.h"
#include "services/analytics/gadealer.h"
#include "view/documentview.h"
#include "view/menustyle.h"
#include "view/pageitem.h"

#include <QAction>
#include <QActionGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutexLocker>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kSubscribedMessages = vyx::MsgPageInsert | vyx::MsgPageRemove | vyx::MsgPageMove |
                                    vyx::MsgPageSizeChange | vyx::MsgPageRectRefresh | vyx::MsgPageModify;

// Starts disabled; updateState() enables the tool buttons once the model holds a comment.
QPushButton *toolButton(QWidget *parent, const QString &name, const QString &icon)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(20, 20);
    button->setIconSize(QSize(20, 20));
    button->setIcon(QIcon(icon));
    button->setEnabled(false);
    return button;
}

} // namespace

CommentList::CommentList(const QSharedPointer<DocBusinessController> &controller, QWidget *parent)
    : QFrame(parent), m_docController(controller)
{
    m_commentController = QSharedPointer<CommentBusinessController>(new CommentBusinessController(this, nullptr));
    // Comes before the connections below, which need the widgets.
    buildWidgets();
    if (controller && controller->messageCenter()) {
        // m_messageCenter is only a weak reference, so the destructor can tell whether the bus
        // still exists before it unsubscribes.
        m_messageCenter = controller->messageCenter();
        controller->messageCenter()->subscribeMessage(QFlags<vyx::MessageType>(kSubscribedMessages), this);
    }

    connect(m_treeView, &QAbstractItemView::pressed, this, &CommentList::slotItemClicked);
    connect(m_treeView, &QAbstractItemView::doubleClicked, this, &CommentList::slotItemDoubleClicked);
    connect(m_searchEdit, &QLineEdit::textChanged, this, &CommentList::slotFilterRegularExpressionChanged);
    m_model = new CommentModel(this);
    connect(m_model, &CommentModel::commentChange, this, &CommentList::slotChangeComment);
    m_proxy = new CommentSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_treeView->setModel(m_proxy);
    m_delegate = new CommentListDelegate(this, this);
    m_treeView->setItemDelegate(m_delegate);
    // The filter sits on the viewport, since that is the widget to which an item view's mouse
    // events go.
    m_treeView->viewport()->installEventFilter(m_delegate);
    connect(m_delegate, &CommentListDelegate::signalOptionClicked, this, &CommentList::slotOptionClicked);
    buildMenus();

    // Both buttons are set by hand here: after collapseAll() no group is open, so collapsing goes
    // off and expanding comes on. The handler of the other button mirrors this.
    connect(m_collapseAllBtn, &QPushButton::clicked, this, [this] {
        sendGa(QStringLiteral("CollapseCommentList"));
        m_treeView->collapseAll();
        m_collapseAllBtn->setEnabled(false);
        m_explainAllBtn->setEnabled(true);
    });
    connect(m_explainAllBtn, &QPushButton::clicked, this, [this] {
        sendGa(QStringLiteral("ExplainCommentList"));
        m_treeView->expandAll();
        m_explainAllBtn->setEnabled(false);
        m_collapseAllBtn->setEnabled(true);
    });
    connect(m_filterBtn, &QPushButton::clicked, this, &CommentList::slotCommentFilterShow);
    m_filter = new CommentFilter(this);
    m_filter->hide();
    connect(m_filter, &CommentFilter::signalConfirm, this, &CommentList::slotFilterRegExpChanged);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CommentList::slotTreeMenu);
    connect(m_closeBtn, &QPushButton::clicked, this, &CommentList::toHideNaviView);
    // Shown while the document was still opening: the list loads once it is open.
    if (controller) {
        // A panel that has never been shown ignores this signal, and its first showEvent() starts
        // the load instead.
        connect(controller.data(), &DocBusinessController::openFileFinish, this, [this] {
            if (m_loaded)
                m_commentController->slotParseComment();
        });
    }
}

CommentList::~CommentList()
{
    if (QSharedPointer<MessageCenter> bus = m_messageCenter.toStrongRef())
        bus->unsubscribeMessage(this);
}

void CommentList::buildWidgets()
{
    setObjectName(QStringLiteral("CommentList"));
    resize(262, 552);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout_5"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("widget_2"));
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(20, 16, 20, 20);
    headerLayout->setSpacing(0);
    auto *column = new QVBoxLayout;
    column->setSpacing(12);
    auto *rows = new QVBoxLayout;
    rows->setSpacing(16);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(tr("Comment List"), header);
    title->setObjectName(QStringLiteral("label"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    titleRow->addWidget(title);
    m_closeBtn = new QPushButton(header);
    m_closeBtn->setObjectName(QStringLiteral("commentListClose"));
    m_closeBtn->setFixedSize(16, 16);
    m_closeBtn->setIconSize(QSize(16, 16));
    m_closeBtn->setIcon(QIcon(QStringLiteral(":/img/thumbnail/thumbnailClose.png")));
    titleRow->addWidget(m_closeBtn);
    rows->addLayout(titleRow);
    auto *toolRow = new QHBoxLayout;
    toolRow->setSpacing(12);
    m_explainAllBtn =
        toolButton(header, QStringLiteral("commentExplainAll"), QStringLiteral(":/img/comment/commentExplainAll.svg"));
    m_collapseAllBtn = toolButton(header, QStringLiteral("commentCollapseAll"),
                                  QStringLiteral(":/img/comment/commentCollapseAll.svg"));
    m_sortBtn = toolButton(header, QStringLiteral("commentSort"), QStringLiteral(":/img/comment/commentSort.svg"));
    m_filterBtn =
        toolButton(header, QStringLiteral("commentFilter"), QStringLiteral(":/img/comment/commentFilter.svg"));
    m_explainAllBtn->setToolTip(tr("Expand All"));
    m_collapseAllBtn->setToolTip(tr("Collapse All"));
    m_sortBtn->setToolTip(tr("Sort"));
    m_filterBtn->setToolTip(tr("Filter"));
    for (QPushButton *button : {m_explainAllBtn, m_collapseAllBtn, m_sortBtn, m_filterBtn})
        toolRow->addWidget(button);
    toolRow->addStretch();
    rows->addLayout(toolRow);
    column->addLayout(rows);
    m_searchEdit = new QLineEdit(header);
    m_searchEdit->setObjectName(QStringLiteral("commentLineEdit"));
    m_searchEdit->setFixedHeight(28);
    m_searchEdit->setClearButtonEnabled(true);
    m_searchEdit->setPlaceholderText(tr("Search..."));
    QAction *search =
        m_searchEdit->addAction(QIcon(QStringLiteral(":/img/comment/commentSearch.svg")), QLineEdit::LeadingPosition);
    search->setObjectName(QStringLiteral("commentSearch"));
    // Qt gives its built-in clear action this object name, and setClearButtonEnabled() has to come
    // first to create it. If the name is not found, Qt's own icon stays.
    if (auto *clear = m_searchEdit->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setIcon(QIcon(QStringLiteral(":/img/comment/commentLineDelete.svg")));
    column->addWidget(m_searchEdit);
    headerLayout->addLayout(column);
    layout->addWidget(header);

    // Page 0 holds the picture and message, page 1 the tree; showMatches() switches by these
    // numbers, so the order of the two addWidget() calls counts.
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    auto *empty = new QWidget(m_stack);
    empty->setObjectName(QStringLiteral("page"));
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addSpacerItem(new QSpacerItem(20, 154, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *pictureRow = new QHBoxLayout;
    pictureRow->addStretch();
    auto *picture = new QLabel(empty);
    picture->setObjectName(QStringLiteral("emptyPixmap"));
    picture->setFixedSize(62, 72);
    picture->setPixmap(QIcon(QStringLiteral(":/img/comment/emptyPixmap.svg")).pixmap(QSize(62, 72)));
    pictureRow->addWidget(picture);
    pictureRow->addStretch();
    emptyLayout->addLayout(pictureRow);
    m_emptyText = new QLabel(tr("No comments exist in the document."), empty);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    emptyLayout->addWidget(m_emptyText);
    emptyLayout->addSpacerItem(new QSpacerItem(20, 154, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_stack->addWidget(empty);
    auto *treePage = new QWidget(m_stack);
    treePage->setObjectName(QStringLiteral("page_2"));
    auto *treeLayout = new QVBoxLayout(treePage);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    m_treeView = new CommentTreeView(treePage);
    m_treeView->setObjectName(QStringLiteral("commentTreeView"));
    m_treeView->setLineWidth(0);
    m_treeView->setIndentation(0);
    m_treeView->header()->hide();
    // Before the model is set: the proxy then sorts on column 0, descending, and nothing else ever sorts.
    m_treeView->setSortingEnabled(true);
    m_treeView->sortByColumn(0, Qt::DescendingOrder);
    // Without tracking, mouse moves would reach the delegate's event filter only while a button is
    // held.
    m_treeView->viewport()->setMouseTracking(true);
    m_treeView->viewport()->setProperty("initName", QStringLiteral("CommentListViewport"));
    treeLayout->addWidget(m_treeView);
    m_stack->addWidget(treePage);
    m_stack->setCurrentIndex(0);
    layout->addWidget(m_stack);
}

void CommentList::buildMenus()
{
    m_sortMenu = new QMenu(this);
    m_sortMenu->setObjectName(QStringLiteral("CommentSortMenu"));
    m_sortMenu->setFixedSize(136, 142);
    m_sortMenu->setWindowFlag(Qt::NoDropShadowWindowHint);
    m_sortGroup = new QActionGroup(m_sortMenu);
    m_sortGroup->setExclusive(true);
    const QList<QPair<QString, QString>> sorts = {{tr("Page"), QStringLiteral("SortByPage")},
                                                  {tr("Date"), QStringLiteral("SortByDate")},
                                                  {tr("Author"), QStringLiteral("SortByAuthor")},
                                                  {tr("Type"), QStringLiteral("SoryByType")}};
    // The position in the list is the grouping flag that setGrouping() casts to
    // CommentModel::DisplayFlag, so the order here must match that enum. Flag 0, by page, is
    // checked at the start.
    for (int flag = 0; flag < sorts.size(); ++flag) {
        QAction *action = m_sortMenu->addAction(sorts.at(flag).first);
        action->setCheckable(true);
        action->setChecked(flag == 0);
        m_sortGroup->addAction(action);
        const QString label = sorts.at(flag).second;
        connect(action, &QAction::triggered, this, [this, flag, label] { setGrouping(flag, label); });
    }
    m_sortBtn->setMenu(m_sortMenu);

    m_optionMenu = new QMenu(this);
    m_optionMenu->setWindowFlag(Qt::NoDropShadowWindowHint);
    auto *style = new MenuStyle;
    // setStyle() does not take ownership; as a child of the menu, the style is deleted with it.
    style->setParent(m_optionMenu);
    m_optionMenu->setStyle(style);
    m_optionMenu->addAction(QIcon(QStringLiteral(":/img/comment/commentEdit.svg")), tr("Edit"), this,
                            &CommentList::slotEdit);
    m_optionMenu->addAction(QIcon(QStringLiteral(":/img/comment/commentDelete.svg")), tr("Delete"), this,
                            &CommentList::slotDelete);
}

IDocument *CommentList::doc() const
{
    QSharedPointer<DocBusinessController> controller = getDocBC();
    return controller && controller->doc() ? controller->doc()->handle() : nullptr;
}

void CommentList::sendGa(const QString &label) const
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("NavigationPane"), QStringLiteral("CommentList"), label, false);
}

QString CommentList::getFilterString() const
{
    return m_searchEdit->text();
}

int CommentList::getDisplayFlag() const
{
    return m_model->getDisplayFlag();
}

void CommentList::setItems(const QList<CommentItem *> &items)
{
    // An empty slice leaves the rows alone but still reaches updateState(), so a document without
    // comments gets its message and disabled buttons.
    if (!items.isEmpty()) {
        QStringList texts;
        texts.reserve(items.size());
        for (const CommentItem *item : items)
            texts.append(item->getText());
        m_delegate->prepareHeights(texts);
        // A long load comes in slices, each a reset of the model, which collapses the tree: the groups expanded
        // meanwhile stay so, and after "Expand All" the groups of the later slices are expanded too.
        QSet<CommentItem *> expanded;
        // Groups are remembered by item, not by row, because new groups can shift the rows; this
        // needs setItems() to keep the group items it already has. A group the filter hides has no
        // proxy index and counts as collapsed.
        int groups = m_model->rowCount();
        for (int row = 0; row < groups; ++row) {
            const QModelIndex source = m_model->index(row, 0);
            if (m_treeView->isExpanded(m_proxy->mapFromSource(source)))
                expanded.insert(m_model->getItem(source));
        }
        // The test for groups > 0 matters on the first slice: with no groups yet, 0 == 0 would
        // pass for all expanded and the tree would open in full. With 2 groups both open, later
        // ones open too; with 1 of 2 open, only that one is opened again.
        const bool all = groups > 0 && expanded.size() == groups;
        m_model->setItems(items);
        if (all) {
            m_treeView->expandAll();
        } else if (!expanded.isEmpty()) {
            groups = m_model->rowCount();
            for (int row = 0; row < groups; ++row) {
                const QModelIndex source = m_model->index(row, 0);
                if (expanded.contains(m_model->getItem(source)))
                    m_treeView->setExpanded(m_proxy->mapFromSource(source), true);
            }
        }
    }
    updateState();
}

// Enables the buttons first and then takes back what has no use, so the order must stay. Of 3
// shown groups with 1 open, expanded is 1 and collapsed 2, and both buttons stay on; with all 3
// open, collapsed is 0 and "Expand All" goes off. When no group is shown, both counts are 0 and
// both go off.
void CommentList::updateState()
{
    const bool empty = m_model->getItems().isEmpty();
    for (QPushButton *button : {m_filterBtn, m_sortBtn, m_collapseAllBtn, m_explainAllBtn})
        button->setEnabled(!empty);
    showMatches();
    // The groups shown: one that the search or filter hides can be neither expanded nor collapsed by the buttons.
    int expanded = 0;
    int collapsed = 0;
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        if (m_treeView->isExpanded(m_proxy->index(row, 0)))
            ++expanded;
        else
            ++collapsed;
    }
    if (collapsed == 0)
        m_explainAllBtn->setEnabled(false);
    if (expanded == 0)
        m_collapseAllBtn->setEnabled(false);
}

// Drops the rows before asking for a new load, because their page numbers may no longer fit the
// document. The new rows come in through setItems().
void CommentList::reload()
{
    m_model->clear();
    m_commentController->slotParseComment();
}

void CommentList::onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &)
{
    // Moved pages too: rows name their page by index, so after a move they would lead to the old pages.
    if (type == vyx::MsgPageInsert || type == vyx::MsgPageRemove || type == vyx::MsgPageMove)
        reload();
}

void CommentList::showEvent(QShowEvent *event)
{
    // Loads on the first show only; later show events find m_loaded set. The openFileFinish
    // handler and slotAddComment() look at the same flag.
    if (!m_loaded) {
        m_loaded = true;
        m_commentController->slotParseComment();
    }
    QFrame::showEvent(event);
}

void CommentList::resizeEvent(QResizeEvent *event)
{
    // Lays the rows out again so that their sizes are worked out for the new width.
    m_treeView->doItemsLayout();
    QFrame::resizeEvent(event);
}

void CommentList::slotAddComment(const QSharedPointer<vyx::AnnotData> &annot)
{
    // Before the first show nothing is added, since the load to come reads the annotation from the
    // document anyway.
    if (!m_loaded || !annot)
        return;
    const QModelIndex index = m_model->getModelIndex(annot);
    // An annotation already listed is updated in its row, so a repeated call makes no second row.
    if (index.isValid()) {
        m_model->itemDataChange(m_model->getItem(index), annot);
        return;
    }
    const QModelIndex parent = m_model->getParentIndex(annot);
    CommentItem *group = m_model->getItem(parent);
    auto *item = new CommentItem(group);
    item->setCommentItemIndex(CommentItem::CommentLevel);
    item->setData(annot);
    // insertRow() takes the item over only when it succeeds; a refused one still belongs to this
    // method.
    if (!m_model->insertRow(group->childCount(), item, parent))
        delete item;
    m_treeView->viewport()->update();
    updateState();
}

void CommentList::slotDeleteComment(const QSharedPointer<vyx::AnnotData> &annot)
{
    // getModelIndex() answers with an index of m_model, so removeRows() needs no mapping; an
    // annotation that is not listed is skipped.
    const QModelIndex index = m_model->getModelIndex(annot);
    if (!index.isValid())
        return;
    m_model->removeRows(index.row(), 1, index.parent());
    updateState();
}

void CommentList::slotItemClicked(const QModelIndex &index)
{
    sendGa(QStringLiteral("ExplainCommentList"));
    const QModelIndex source = m_proxy->mapToSource(index);
    if (!source.isValid())
        return;
    // A press on a group row only folds or unfolds it; m_currentIndex keeps naming the last
    // comment. The number of open groups has changed, hence updateState().
    if (source.data(CommentModel::ItemIndexRole).toInt() == 0) {
        m_treeView->setExpanded(index, !m_treeView->isExpanded(index));
        qDebug() << "CommentList::slotItemClicked" << index;
        updateState();
        return;
    }
    // Pressing the current comment again does nothing: no second jump and no second annotation
    // item.
    if (m_currentIndex.isValid() && m_currentIndex == QPersistentModelIndex(index))
        return;
    QSharedPointer<DocBusinessController> controller = getDocBC();
    if (!controller)
        return;
    Q_EMIT controller->signalCenter()->focusOut();
    // A persistent index follows its row when others are inserted or removed before it and turns
    // invalid when the row goes.
    m_currentIndex = index;
    CommentItem *item = m_model->getItem(source);
    QSharedPointer<DocumentView> view = controller->getDocView();
    if (!view)
        return;
    view->setCurrentPage(item->getPageNumber(), false);
    PageItem *page = view->getPageItem(item->getPageNumber());
    if (!page) {
        qDebug() << "CommentList::slotItemClicked pageItem nullptr";
        return;
    }
    // The row keeps the geometry of its load, which a page turned since then no longer draws: read the
    // annotation again through the page as it is now.
    {
        // The lock covers just the engine calls; the block ends before the page item and the view
        // are used again. With no engine page, the record from the load stays in use.
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        if (IPage *handle = controller->getPageHandle(item->getPageNumber()))
            item->setData(PDFBase::AnnotationConvertToApp(item->getData()->handle, handle, page->boundingRect(),
                                                          item->getPageNumber(), item->getData()));
    }
    page->createPageAnnotItem(item->getData(), QSharedPointer<PDFModeBase>());
    // Reads the rectangle after the refresh above, so the view goes to the place the annotation
    // has now. It is in the page item's coordinates and must be mapped to the scene.
    view->setShowViewRect(page->mapRectToScene(item->getCommentRectF()));
}

void CommentList::slotItemDoubleClicked(const QModelIndex &index)
{
    // The view's index goes to the proxy, which passes the value on to the model. The layout is
    // redone because the row may need another height in this mode.
    m_proxy->setData(index, true, CommentModel::CurrentModeRole);
    m_treeView->doItemsLayout();
}

// The index comes from m_model's own signal, so it is not mapped. The changed record is handed to
// the annotation mode; when there is none, the change stays in the row.
void CommentList::slotChangeComment(const QModelIndex &index)
{
    CommentItem *item = index.isValid() ? m_model->getItem(index) : nullptr;
    QSharedPointer<DocBusinessController> controller = getDocBC();
    if (!item || !controller)
        return;
    if (auto mode = qSharedPointerDynamicCast<AnnotModeManager>(controller->getModePtr(PDFModeAnnot)))
        mode->changeAnnotWord(item->getData(), vyx::AnnotChangeContents);
}

void CommentList::slotOptionClicked(const QModelIndex &index, const QPoint &point)
{
    // Edit and Delete work on m_currentIndex, and popup() returns at once, so the row has to be
    // stored before the menu opens. point is in viewport coordinates.
    m_currentIndex = index;
    m_optionMenu->popup(m_treeView->viewport()->mapToGlobal(point));
}

void CommentList::slotTreeMenu(const QPoint &point)
{
    const QModelIndex current = m_treeView->currentIndex();
    if (!current.isValid() || m_proxy->mapToSource(current).data(CommentModel::ItemIndexRole).toInt() == 0)
        return;
    // point is relative to this panel, which emitted the request, not to the tree's viewport as in
    // slotOptionClicked().
    m_optionMenu->popup(mapToGlobal(point));
}

void CommentList::slotEdit()
{
    sendGa(QStringLiteral("EditComment"));
    if (!m_currentIndex.isValid())
        return;
    // The role is set before edit(), so the row is already in that state when the delegate is
    // asked for an editor.
    m_proxy->setData(m_currentIndex, true, CommentModel::CurrentModeRole);
    m_treeView->edit(m_currentIndex);
    m_treeView->doItemsLayout();
}

void CommentList::slotDelete()
{
    sendGa(QStringLiteral("DeleteComment"));
    QSharedPointer<DocBusinessController> controller = getDocBC();
    // With no current row the mapping gives an invalid index, so the test below covers that case
    // as well as a group row.
    const QModelIndex source = m_proxy->mapToSource(m_currentIndex);
    if (!controller || !source.isValid() || source.data(CommentModel::ItemIndexRole).toInt() != 1)
        return;
    // Deletes the annotation through its mode; the row itself is not removed here but in
    // slotDeleteComment().
    if (auto mode = qSharedPointerDynamicCast<AnnotModeManager>(controller->getModePtr(PDFModeAnnot)))
        mode->delAnnot(m_model->getItem(source)->getData());
    m_treeView->clearSelection();
    m_currentIndex = QPersistentModelIndex();
}

void CommentList::slotFilterRegularExpressionChanged()
{
    // The mode is set before the pattern is applied, as it tells the proxy what the pattern is
    // for. The typed text is itself a regular expression: "a.c" matches "abc" and, as case is
    // ignored, "ABC".
    m_proxy->setFilterMode(CommentSortFilterProxyModel::SearchByText);
    m_proxy->applyFilter(QRegularExpression(m_searchEdit->text(), QRegularExpression::CaseInsensitiveOption));
    // Groups the search brings back come collapsed.
    updateState();
    m_treeView->viewport()->update();
}

void CommentList::showMatches()
{
    // A document with comments of which the search or filter keeps none says so, not that it has none.
    const bool none = m_model->getItems().isEmpty();
    const bool noneShown = none || !m_proxy->hasChildren();
    m_emptyText->setText(none ? tr("No comments exist in the document.") : tr("No comments match."));
    m_stack->setCurrentIndex(noneShown ? 0 : 1);
}

void CommentList::slotCommentFilterShow()
{
    // The chips are built anew at each opening, so they fit the comments of that moment;
    // addFilter() ticks again what m_selectedNames still holds.
    m_filter->clearData();
    const QMultiMap<int, CommentItem *> items = m_model->getItems();
    for (CommentItem *item : items)
        m_filter->addFilter(item);
    // The button is 20 pixels high, so the pop-up opens 24 pixels below its top edge, leaving a
    // gap of 4.
    m_filter->popup(m_filterBtn->mapToGlobal(QPoint(0, m_filterBtn->height() + 4)));
}

void CommentList::slotFilterRegExpChanged()
{
    // getFilter() must run first, because it fills the lists that getAuthor(), getColor() and
    // getType() return. applyFilter() comes last, when the mode and the criteria are all set.
    const QRegularExpression pattern(m_filter->getFilter());
    m_proxy->setFilterMode(CommentSortFilterProxyModel::FilterByChoice);
    m_proxy->setFilterAuthor(m_filter->getAuthor());
    m_proxy->setFilterColor(m_filter->getColor());
    m_proxy->setFilterType(m_filter->getType());
    m_proxy->applyFilter(pattern);
    updateState();
}

void CommentList::setGrouping(int flag, const QString &label)
{
    sendGa(label);
    // flag is the position of the chosen entry in the sort menu, 0 to 3.
    m_model->setDisplayFlag(CommentModel::DisplayFlag(flag));
    // The new groups come collapsed.
    updateState();
    m_treeView->viewport()->update();
}
