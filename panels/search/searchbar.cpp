/*
 * Runs the keyword search panel: it turns the text field and two check boxes into a search, lists
 * the hits as they arrive and moves the document view to the chosen one. A change of keyword or
 * option stops the old search, clears the list and queues slices of pages one after another, each
 * finished slice queuing the next. Hits and page marks come back through the searcher's signals
 * and count only if their generation equals m_generation, which is 0 while no search is valid.
 * Hits are gathered and added to the model in batches, and the end of the search selects the first
 * one.
 */
#include "panels/search/searchbar.h"

#include "panels/search/searchmodemanager.h"
#include "panels/search/searchresultmodel.h"
#include "panels/search/searchtreeview.h"

#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "view/documentview.h"
#include "view/pageitem.h"
#include "widgets/dialogmgr.h"

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <utility>

namespace {

// Null when either the client configuration or its application part is missing, so callers need a
// fallback.
appConfig *preferences()
{
    auto config = Singleton<PDFClientConfig>::instance();
    return config ? config->appCfg() : nullptr;
}

} // namespace

// Builds the question shown when a result is chosen after the document changed. The answer comes
// from the dialog's buttons; the check box only tells whether to ask again.
ReSearchRemind::ReSearchRemind(QWidget *parent) : AbsDialogWidget(parent)
{
    setObjectName(QStringLiteral("ReSearchRemind"));
    resize(500, 129);
    setWindowTitle(tr("Corvandell PDF"));
    auto *layout = new QGridLayout(this);
    layout->setObjectName(QStringLiteral("gridLayout"));
    layout->setHorizontalSpacing(12);
    // Only three margins are fixed; the bottom one is read back from the layout and keeps its
    // value.
    layout->setContentsMargins(24, 24, 24, layout->contentsMargins().bottom());
    auto *pixmap = new QLabel(this);
    pixmap->setObjectName(QStringLiteral("pixmapLabel"));
    pixmap->setFixedSize(48, 48);
    pixmap->setPixmap(QIcon(QStringLiteral(":/img/common/tip-warn.svg")).pixmap(QSize(48, 48)));
    pixmap->hide();
    layout->addWidget(pixmap, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setObjectName(QStringLiteral("verticalLayout"));
    texts->setSpacing(4);
    auto *label = new QLabel(tr("Because the document has been modified since the last search, the search results "
                                "are no longer valid. Would you like to search again?"),
                             this);
    label->setObjectName(QStringLiteral("label"));
    label->setFixedHeight(44);
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    label->setFont(font);
    label->setWordWrap(true);
    texts->addWidget(label);
    layout->addLayout(texts, 0, 1);
    // Left out of the grid on purpose: DefBottomWidget() hands this box out separately.
    m_hide = new QCheckBox(tr("Hide this message"), this);
}

ReSearchRemind::~ReSearchRemind() = default;

QWidget *ReSearchRemind::DefBottomWidget()
{
    return m_hide;
}

// The box says "hide", so the answer is its opposite: ticked gives false.
bool ReSearchRemind::isShowAgain() const
{
    return !m_hide->isChecked();
}

// setupUi() has to run first, because the model, the selection and the connections below all use
// the widgets it creates.
SearchBar::SearchBar(QSharedPointer<DocBusinessController> controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setupUi();
    m_model = new SearchResultModel(this);
    m_selection = new QItemSelectionModel(m_model, this);
    m_tree->setModel(m_model);
    // Must follow setModel(), which gives the view a new selection model of its own and would
    // replace this one.
    m_tree->setSelectionModel(m_selection);
    m_searcher = PdfSearcher::create(controller);
    m_flushTimer = new QTimer(this);
    m_flushTimer->setSingleShot(true);
    connect(m_flushTimer, &QTimer::timeout, this, &SearchBar::flushHits);
    // Created without a parent because the shared pointer owns it; a parent widget would delete it
    // a second time.
    m_reminder = QSharedPointer<ReSearchRemind>(new ReSearchRemind(nullptr));
    if (controller && controller->getDocView())
        m_returnPage = controller->getDocView()->currentPage();

    connect(m_lineEdit, &QLineEdit::textChanged, this, &SearchBar::ontextChanged);
    connect(m_lineEdit, &QLineEdit::textEdited, this, &SearchBar::onTextEdited);
    connect(m_tree, &QAbstractItemView::clicked, this, &SearchBar::onSearchResultItemClicked);
    connect(m_searcher.data(), &PdfSearcher::searchResult, this, &SearchBar::onSearchResult);
    connect(m_searcher.data(), &PdfSearcher::docSearchFinish, this, &SearchBar::onDocSearchFinish);
    connect(m_searcher.data(), &PdfSearcher::pageSearchFinish, this, &SearchBar::onPageSearchFinis);
    connect(m_next, &QPushButton::clicked, this, &SearchBar::onSearchNext);
    connect(m_previous, &QPushButton::clicked, this, &SearchBar::onSearchPrev);
    connect(m_close, &QPushButton::clicked, this, &SearchBar::onClose);
    // An option changes which hits are valid, so ticking a box restarts the search with the
    // present text just as typing does.
    for (QCheckBox *box : {m_matchWord, m_caseSensitive})
        connect(box, &QCheckBox::stateChanged, this, [this] { ontextChanged(m_lineEdit->text()); });
    if (controller && controller->signalCenter()) {
        SignalCenter *center = controller->signalCenter().data();
        connect(center, &SignalCenter::searchBarShow, this, &SearchBar::onShow);
        // Counts changes that bypass the undo stack; a signal carrying false adds nothing.
        connect(center, &SignalCenter::docNoUndoModify, this, [this](bool modified) {
            if (modified)
                ++m_changes;
        });
    }
    // The index also moves on undo and redo, so taking a change back counts as another change
    // rather than cancelling the first.
    if (controller && controller->undoStack())
        connect(controller->undoStack().data(), &QUndoStack::indexChanged, this, [this] { ++m_changes; });
}

// Without this a queued or running slice would go on working for a list that no longer exists.
SearchBar::~SearchBar()
{
    stopSearch();
}

// Builds the widgets by hand. It hides only the result label; clearResults() is what hides the
// Previous and Next row as well.
void SearchBar::setupUi()
{
    setObjectName(QStringLiteral("SearchBar"));
    resize(248, 521);
    setMinimumWidth(248);
    setMaximumSize(3000, 3000);
    setWindowTitle(tr("Form"));
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_7"));
    outer->setSpacing(0);
    outer->setContentsMargins(20, 0, 0, 0);
    auto *upper = new QVBoxLayout;
    upper->setObjectName(QStringLiteral("verticalLayout_2"));
    upper->setSpacing(0);
    upper->setContentsMargins(0, upper->contentsMargins().top(), 20, 0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("widgetBar"));
    bar->setFixedHeight(22);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    barLayout->setSpacing(0);
    barLayout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(tr("Search"), bar);
    title->setObjectName(QStringLiteral("label_3"));
    barLayout->addWidget(title);
    barLayout->addStretch();
    m_close = new QPushButton(bar);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setMaximumSize(20, 20);
    m_close->setFlat(true);
    m_close->setIcon(QIcon(QStringLiteral(":/img/PdfSearch/SearchBarClose.svg")));
    barLayout->addWidget(m_close);
    upper->addWidget(bar);

    auto *options = new QStackedWidget(this);
    options->setObjectName(QStringLiteral("stackedWidget"));
    options->setMinimumSize(248, 132);
    options->setMaximumHeight(132);
    auto *searchPage = new QWidget(options);
    searchPage->setObjectName(QStringLiteral("SearchWidget"));
    auto *grid = new QGridLayout(searchPage);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(0, 0, 0, 0);
    m_lineEdit = new QLineEdit(searchPage);
    m_lineEdit->setObjectName(QStringLiteral("seachLineEdit"));
    m_lineEdit->setMinimumSize(248, 28);
    m_lineEdit->setMaximumWidth(248);
    m_lineEdit->setClearButtonEnabled(true);
    m_lineEdit->setPlaceholderText(tr("Searching..."));
    m_lineEdit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid rgba(219, 220, 224, 1);border-radius: "
                                             "4px;}QLineEdit::clear-button {background: none;}"));
    // The clear action exists only once setClearButtonEnabled(true) has run, and is found by the
    // name Qt gives it internally. If the lookup fails, the button keeps Qt's own icon.
    if (auto *clear = m_lineEdit->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setIcon(QIcon(QStringLiteral(":/img/PdfSearch/SearchClear.svg")));
    m_lineEdit->addAction(QIcon(QStringLiteral(":/img/PdfSearch/TextSearch.svg")), QLineEdit::LeadingPosition);
    grid->addWidget(m_lineEdit, 0, 0);
    m_matchWord = new QCheckBox(tr("Whole Word Match"), searchPage);
    m_matchWord->setObjectName(QStringLiteral("searchMatchWord"));
    m_matchWord->setMinimumWidth(208);
    grid->addWidget(m_matchWord, 1, 0);
    m_caseSensitive = new QCheckBox(tr("Case Sensitive"), searchPage);
    m_caseSensitive->setObjectName(QStringLiteral("searchCaseSensitive"));
    m_caseSensitive->setMinimumWidth(208);
    grid->addWidget(m_caseSensitive, 2, 0);
    auto *line = new QFrame(searchPage);
    line->setObjectName(QStringLiteral("line"));
    line->setFixedHeight(1);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 3, 0);
    options->addWidget(searchPage);
    upper->addWidget(options);

    m_btnWidget = new QWidget(this);
    m_btnWidget->setObjectName(QStringLiteral("btnWidget"));
    m_btnWidget->setMinimumSize(208, 28);
    m_btnWidget->setFixedHeight(28);
    auto *steps = new QHBoxLayout(m_btnWidget);
    steps->setObjectName(QStringLiteral("horizontalLayout_4"));
    steps->setSpacing(0);
    steps->setContentsMargins(0, 0, 0, 0);
    const QString stepStyle = QStringLiteral(
        "QPushButton {    background-color: #f9fafb;    border: 1px solid #DBDCE0;    border-radius: 4px;}");
    m_previous = new QPushButton(tr("Previous"), m_btnWidget);
    m_previous->setObjectName(QStringLiteral("previousSearchBtn"));
    m_next = new QPushButton(tr("Next"), m_btnWidget);
    m_next->setObjectName(QStringLiteral("nextSearchBtn"));
    for (QPushButton *button : {m_previous, m_next}) {
        button->setFixedSize(104, 24);
        button->setStyleSheet(stepStyle);
        steps->addWidget(button);
    }
    upper->addWidget(m_btnWidget);
    m_resultLabel = new QLabel(tr("Result 0 of 0 results"), this);
    m_resultLabel->setObjectName(QStringLiteral("searchResultLabel"));
    m_resultLabel->setFixedHeight(20);
    m_resultLabel->setMaximumWidth(208);
    m_resultLabel->hide();
    upper->addWidget(m_resultLabel);
    outer->addLayout(upper);

    // The order in which pages are added fixes the numbers used elsewhere: 0 is the result list, 1
    // the "cannot be found" page, 2 the blank page.
    m_resultPages = new QStackedWidget(this);
    m_resultPages->setObjectName(QStringLiteral("stackedWidget_3"));
    auto *listPage = new QWidget(m_resultPages);
    listPage->setObjectName(QStringLiteral("page"));
    auto *listLayout = new QVBoxLayout(listPage);
    listLayout->setSpacing(0);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_tree = new SearchTreeView(listPage);
    // The tree is also the parent because setItemDelegate() doesn't take ownership.
    m_delegate = new SearchTreeDelegate(m_tree, m_tree);
    m_tree->setItemDelegate(m_delegate);
    listLayout->addWidget(m_tree);
    m_resultPages->addWidget(listPage);
    auto *noResult = new QWidget(m_resultPages);
    noResult->setObjectName(QStringLiteral("page_2"));
    auto *noLayout = new QVBoxLayout(noResult);
    noLayout->addStretch();
    auto *picture = new QLabel(noResult);
    picture->setObjectName(QStringLiteral("noSearchedResultlabel"));
    picture->setFixedSize(80, 80);
    picture->setPixmap(QIcon(QStringLiteral(":/img/PdfSearch/NoSearchedResult.svg")).pixmap(QSize(80, 80)));
    noLayout->addWidget(picture, 0, Qt::AlignHCenter);
    auto *noFind = new QLabel(noResult);
    noFind->setObjectName(QStringLiteral("noFindlabel"));
    noFind->setWordWrap(true);
    noFind->setAlignment(Qt::AlignCenter);
    // Both texts go in through one arg() call, so a percent sign followed by a digit in the first
    // translation isn't taken for a place to fill.
    noFind->setText(
        QStringLiteral("<html><head/><body><p align=\"center\">%1</p><p align=\"center\">%2</p></body></html>")
            .arg(tr("The keyword cannot be found"), tr("please enter other keywords")));
    noLayout->addWidget(noFind);
    noLayout->addStretch();
    m_resultPages->addWidget(noResult);
    auto *blank = new QWidget(m_resultPages);
    blank->setObjectName(QStringLiteral("page_3"));
    m_resultPages->addWidget(blank);
    m_resultPages->setCurrentIndex(2);
    outer->addWidget(m_resultPages);
}

// Combines the boxes into the searcher's bits: case alone gives 1, whole word alone 2, both 3.
int SearchBar::flags() const
{
    return (m_caseSensitive->isChecked() ? SearchMatchCase : 0) | (m_matchWord->isChecked() ? SearchWholeWord : 0);
}

// Null when the controller is gone or its search mode is not a SearchModeManager; each caller
// tests for that and goes on without marks.
QSharedPointer<SearchModeManager> SearchBar::searchMode() const
{
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    return controller ? qSharedPointerDynamicCast<SearchModeManager>(controller->getModePtr(PDFModeSearch))
                      : QSharedPointer<SearchModeManager>();
}

void SearchBar::init()
{
    clearResults(2);
}

// Empties the list and everything that could refill it. The hits still waiting and their timer
// have to go too, or a late flush would put old hits into the new list. Invalidating m_lastFlush
// lets the first hit of the next search appear without a delay.
void SearchBar::clearResults(int resultPage)
{
    m_pendingHits.clear();
    m_flushTimer->stop();
    m_lastFlush.invalidate();
    m_model->clearSearchResult();
    m_hitCount = 0;
    m_resultLabel->setText(tr("Result 0 of 0 results"));
    m_resultLabel->hide();
    m_btnWidget->hide();
    m_resultPages->setCurrentIndex(resultPage);
}

void SearchBar::upDatePageView()
{
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    QSharedPointer<DocumentView> view = controller ? controller->getDocView() : nullptr;
    if (!view)
        return;
    const QPair<int, int> range = view->visiblePageRange();
    // The test for page >= 0 ends the loop at once for a range such as -1 to -1.
    for (int page = range.first; page <= range.second && page >= 0; ++page) {
        // A null rectangle asks for the whole item to be repainted.
        if (PageItem *item = view->getPageItem(page))
            item->update(QRectF());
    }
}

// The single way to start a search, used for typing, for the options, for a repeat after a
// document change and for the restart after a page change. It always stops the old search before
// clearing, so hits still on their way fail the generation test instead of landing in the emptied
// list.
void SearchBar::ontextChanged(const QString &text)
{
    // A restart still queued by onPagesChanged() would only repeat the search begun here.
    m_restartQueued = false;
    stopSearch();
    // Page 1 stays up until flushHits() switches to the list; an empty keyword goes to the blank
    // page below instead.
    clearResults(1);
    if (QSharedPointer<SearchModeManager> mode = searchMode())
        mode->beginMode();
    upDatePageView();
    if (text.isEmpty()) {
        m_resultPages->setCurrentIndex(2);
        return;
    }
    startSearch(text, flags());
}

// Can be called when nothing runs. It ends with m_generation at 0 and m_taskId at -1, the state in
// which the handlers below ignore reports.
void SearchBar::stopSearch()
{
    // The running slice stops at its next page; a queued one is dropped.
    m_searcher->cancel();
    // beginSearch() increments before it returns, so a real search starts from 1 and 0 is free to
    // mean none. Reports already queued to this thread are rejected by it.
    m_generation = 0;
    if (m_taskId != -1) {
        if (QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef())
            controller->cancelTask(m_taskId, false);
        m_taskId = -1;
    }
}

// Expects stopSearch() to have run. With no document it returns early and m_generation stays 0, so
// no search counts as running.
void SearchBar::startSearch(const QString &keyword, int flags)
{
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    if (!controller || !controller->doc())
        return;
    m_generation = m_searcher->beginSearch();
    // Keeps the change count as it stood at the start, to tell later whether the document has
    // changed since.
    m_changesAtSearch = m_changes;
    m_keyword = keyword;
    m_flags = flags;
    m_docName = QFileInfo(controller->docInfo().filePath).fileName();
    // Runs for each search, so without UniqueConnection onPagesChanged() would be called once more
    // per page change after every keystroke.
    if (QSharedPointer<SearchModeManager> mode = searchMode())
        connect(mode.data(), &SearchModeManager::pagesChanged, this, &SearchBar::onPagesChanged, Qt::UniqueConnection);
    // The page items belong to this thread: their rectangles travel with the request.
    m_itemRects.clear();
    QSharedPointer<DocumentView> view = controller->getDocView();
    const int pages = controller->doc()->pageListSize();
    m_itemRects.reserve(pages);
    for (int page = 0; page < pages; ++page) {
        PageItem *item = view ? view->getPageItem(page) : nullptr;
        // A page without an item still gets an entry, since the searcher looks rectangles up by
        // page number. Hits on such a page are listed but carry no rectangles.
        m_itemRects.append(item ? item->boundingRect() : QRectF());
    }
    queueSlice(0);
}

// Hands one slice to the task list. The request carries its own keyword, flags and generation, so
// the task needs nothing from the widgets. A slice takes at most 256 pages and may end sooner on
// time: 600 pages need at least three, starting at 0, 256 and 512 at the earliest.
void SearchBar::queueSlice(int firstPage)
{
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    if (!controller || !controller->doc())
        return;
    auto req = QSharedPointer<DocSearchReqParam>::create();
    req->searcher = m_searcher;
    req->keyword = m_keyword;
    req->flags = m_flags;
    req->generation = m_generation;
    req->document = controller->doc();
    req->docName = m_docName;
    req->firstPage = firstPage;
    req->itemRects = m_itemRects;
    auto *task = new DocSearchTask(req);
    // Connected before the task is added, because it may finish as soon as the controller has it.
    connect(task, &DocSearchTask::finishTask, this, &SearchBar::onSliceFinished);
    m_taskId = controller->addTask(QSharedPointer<AbstractTask>(task));
}

// An id alone isn't enough: the controller may have dropped the task without this object having
// cleared m_taskId.
bool SearchBar::searching() const
{
    if (m_taskId == -1)
        return false;
    const QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    return controller && controller->pendingTasks().contains(m_taskId);
}

void SearchBar::onSliceFinished(const DocSearchRspParam &rsp)
{
    // Has to come before m_taskId is touched: a late slice of an older search would otherwise wipe
    // the id of the one now running.
    if (rsp.generation != m_generation || m_generation == 0)
        return;
    // A slice the controller cancelled (the document is closing) has left its list before it reports.
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    const bool cancelled = rsp.cancelled || !controller || !controller->pendingTasks().contains(m_taskId);
    // Cleared only after the lookup above, which needs the id. A nextPage of -1 then ends the
    // chain, while 256 queues the slice that starts there.
    m_taskId = -1;
    if (cancelled || rsp.nextPage < 0)
        return;
    queueSlice(rsp.nextPage);
}

void SearchBar::onPagesChanged()
{
    // The hits listed so far carry the old page numbers and the next slice would start at a page number of the
    // changed document: a search ended before the change keeps its list (a click offers to search again).
    if (m_generation == 0 || m_taskId == -1)
        return;
    // Stopped now, so that nothing of it is listed any more; started again once every part of the program has
    // followed the change (the page view's items give the hits' places).
    stopSearch();
    m_restartQueued = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is taken and reset in one step. It is already false if typing or endSearch()
        // came in between, and then nothing restarts.
        if (std::exchange(m_restartQueued, false))
            ontextChanged(m_lineEdit->text());
    });
}

void SearchBar::onSearchResult(QSharedPointer<SearchResultData> data)
{
    // Zero is tested separately because a default SearchResultData also has generation 0 and would
    // match an idle bar.
    if (!data || data->generation != m_generation || m_generation == 0)
        return;
    m_pendingHits.append(data);
    ++m_hitCount;
    m_resultLabel->setText(tr("Result 1 of %1 results").arg(m_hitCount));
    scheduleFlush();
}

// Chooses when the waiting hits go into the model. The first batch of a search waits 0 ms, so it
// appears on the next pass of the event loop. Later ones wait the short gap if the batch is large
// compared with the list, otherwise the long one. Were kFlushGrowth 4, 25 waiting hits against 100
// rows would count as large (25 * 4 >= 100) and 24 would not. Long lists are thus updated less
// often.
void SearchBar::scheduleFlush()
{
    qint64 wait = 0;
    if (m_lastFlush.isValid()) {
        const bool grown = qint64(m_pendingHits.size()) * kFlushGrowth >= m_model->rowCount();
        // Time already passed since the last flush is taken off; a gap that is over gives 0 rather
        // than a negative wait.
        wait = qMax<qint64>(0, (grown ? kFlushGapMs : kFlushMaxGapMs) - m_lastFlush.elapsed());
    }
    // A running timer is only ever brought forward. Restarting it for each hit would let a steady
    // stream of hits put the flush off.
    if (!m_flushTimer->isActive() || m_flushTimer->remainingTime() > wait)
        m_flushTimer->start(int(wait));
}

void SearchBar::flushHits()
{
    // Needed when onDocSearchFinish() calls this directly while the timer is still counting.
    m_flushTimer->stop();
    if (m_pendingHits.isEmpty())
        return;
    m_model->appendSearchResultItems(m_pendingHits);
    m_pendingHits.clear();
    m_lastFlush.start();
    m_resultPages->setCurrentIndex(0);
}

void SearchBar::onPageSearchFinis(quint64 generation, int pageIndex, QList<QRectF> rects)
{
    // A page without hit rectangles has nothing to mark, so it causes no repaint.
    if (generation != m_generation || m_generation == 0 || rects.isEmpty())
        return;
    if (QSharedPointer<SearchModeManager> mode = searchMode())
        mode->setPageRects(pageIndex, rects);
    // A page on screen shows its marks at once.
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    if (QSharedPointer<DocumentView> view = controller ? controller->getDocView() : nullptr)
        if (PageItem *item = view->getPageItem(pageIndex))
            item->update(QRectF());
}

void SearchBar::onDocSearchFinish(quint64 generation, QString)
{
    if (generation != m_generation || m_generation == 0 || !m_model)
        return;
    // The last hits may still be waiting for the timer; without this the model could lack the row
    // that is selected below.
    flushHits();
    // With the id cleared, a later page change leaves the finished list alone, although
    // m_generation keeps its value.
    m_taskId = -1;
    if (m_hitCount == 0) {
        m_resultLabel->hide();
        m_btnWidget->hide();
        m_resultPages->setCurrentIndex(1);
    } else {
        m_btnWidget->show();
        m_resultLabel->show();
        const QModelIndex first = m_model->index(0, 0);
        m_selection->setCurrentIndex(first, QItemSelectionModel::Select);
        // Jumps directly rather than through the click handler, so m_jumped stays as it was:
        // emptying the field can still bring the user back to the page they came from.
        jumpSearchResultPage(first);
    }
    emit searchFinished(generation);
}

// Shows a hit: goes to its page, scrolls to its first rectangle, marks it as the selected one and
// updates the label. A hit without rectangles still turns to its page and is numbered, but leaves
// the previous mark in place.
void SearchBar::jumpSearchResultPage(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    QSharedPointer<DocumentView> view = controller ? controller->getDocView() : nullptr;
    const int page = index.data(SearchResultModel::PageRole).toInt();
    if (view)
        view->setCurrentPage(page, false);
    QList<QRectF> rects = index.data(SearchResultModel::RectsRole).value<QList<QRectF>>();
    // A hit listed before its page was turned lies where the turn took its words.
    if (QSharedPointer<SearchModeManager> mode = searchMode())
        rects = mode->followTurns(page, std::move(rects));
    if (!rects.isEmpty()) {
        PageItem *item = view ? view->getPageItem(page) : nullptr;
        if (item)
            view->setShowViewRect(item->mapRectToScene(rects.first()));
        if (QSharedPointer<SearchModeManager> mode = searchMode()) {
            // Read before setSelectRects() replaces it, so the page that loses its mark can be
            // repainted too.
            const int old = mode->selectPage();
            mode->setSelectRects(page, rects);
            if (PageItem *oldItem = view && old >= 0 ? view->getPageItem(old) : nullptr)
                oldItem->update(QRectF());
        }
        if (item)
            item->update(QRectF());
    }
    // Rows count from 0, the label from 1: row 0 of 12 hits reads "Result 1 of 12 results".
    m_resultLabel->setText(tr("Result %1 of %2 results").arg(index.row() + 1).arg(m_hitCount));
}

// Serves clicks and the Previous and Next buttons. If the document changed, it either searches
// again, which discards the index, or jumps to the old hit, as the user answers now or chose
// earlier.
void SearchBar::onSearchResultItemClicked(const QModelIndex &index)
{
    if (m_controller.isNull() || !m_model || !index.isValid())
        return;
    appConfig *config = preferences();
    SaveParamStruct param = config ? config->getSaveParam() : SaveParamStruct();
    // Read from the preferences each time, so a choice stored earlier applies here; without a
    // configuration the defaults of SaveParamStruct are used.
    m_remind = param.researchWidgetShow;
    m_searchAgain = param.researchAfterMod;
    const bool changed = changedSinceSearch();
    if (changed && m_remind) {
        const int answer = DialogMgr::DialogExec(m_reminder, DialogDef::DIALOG_BTN_YES | DialogDef::DIALOG_BTN_NO |
                                                                 DialogDef::DIALOG_BTN_CLOSE);
        m_remind = m_reminder->isShowAgain();
        // Closing the dialog counts as No.
        m_searchAgain = answer == DialogDef::DIALOG_BTN_YES;
        // The answer is stored only together with "hide": from then on the same choice is applied
        // without asking.
        if (!m_remind && config) {
            param.researchWidgetShow = false;
            param.researchAfterMod = m_searchAgain;
            config->setSaveParam(param);
        }
    }
    if (m_searchAgain && changed) {
        ontextChanged(m_lineEdit->text());
        return;
    }
    jumpSearchResultPage(index);
    m_jumped = true;
}

void SearchBar::onSearchNext()
{
    stepResult(1);
}

void SearchBar::onSearchPrev()
{
    stepResult(-1);
}

void SearchBar::stepResult(int step)
{
    const QModelIndex current = m_selection->currentIndex();
    if (!current.isValid() || !current.model())
        return;
    const int count = m_model->rowCount(current.parent());
    if (count == 0)
        return;
    // Wraps round at both ends of the list.
    const QModelIndex target = m_model->index((current.row() + step + count) % count, 0, current.parent());
    if (!target.isValid())
        return;
    // Select adds to the selection without dropping the old row, so that one is cleared first.
    m_selection->clearSelection();
    m_selection->setCurrentIndex(target, QItemSelectionModel::Select);
    // Goes through the click handler, so stepping also asks about a changed document.
    onSearchResultItemClicked(target);
}

// Returns to the page noted in onShow() when the user empties the field, unless they have already
// gone to a result by a click or a step. textEdited isn't sent for text set by the program.
void SearchBar::onTextEdited(const QString &text)
{
    if (!text.isEmpty() || m_jumped)
        return;
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    if (QSharedPointer<DocumentView> view = controller ? controller->getDocView() : nullptr)
        view->setCurrentPage(m_returnPage, false);
}

void SearchBar::onShow()
{
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    QSharedPointer<DocumentView> view = controller ? controller->getDocView() : nullptr;
    m_returnPage = view ? view->currentPage() : 0;
    // A new showing starts with a new page to return to, so earlier jumps no longer count.
    m_jumped = false;
    qDebug() << "show:" << m_returnPage;
}

// Stops the search before leaving the mode, so that late page reports are rejected instead of
// adding marks to a mode that has ended. The keyword stays in the field.
void SearchBar::endSearch()
{
    m_restartQueued = false;
    stopSearch();
    if (QSharedPointer<SearchModeManager> mode = searchMode())
        mode->endMode();
    upDatePageView();
    init();
}

void SearchBar::focusKeyword()
{
    m_lineEdit->setFocus(Qt::ShortcutFocusReason);
    // With the old keyword selected, typing replaces it.
    m_lineEdit->selectAll();
}

void SearchBar::onClose()
{
    // The search is ended and its list cleared before the signal announces that the bar is to
    // hide.
    endSearch();
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    if (controller && controller->signalCenter())
        emit controller->signalCenter()->searchBarHide();
}
