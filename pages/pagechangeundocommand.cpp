/*
 * Page commands that reach their document through the view's controller, looked up anew on each
 * use. Moves and rotations send the controller a numbered request and end when toPageChangeFinish
 * brings back the same number; a redo that changed nothing then takes its command off the undo
 * stack. Deletion works on the engine directly: under the engine lock it copies the pages, removes
 * them from the engine and from PDFDocument together, and emits the same signal once the lock is
 * released. The copies made by a redo are what the following undo puts back, so they stay until
 * the next redo or the destructor.
 */
#include "pages/pagechangeundocommand.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "view/documentview.h"

#include <pagelayout/renderutil.h>
#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>
#include <pdfengine/pageorganizer.h>

#include <QGuiApplication>
#include <QMutexLocker>
#include <QSet>
#include <QUndoStack>

#include <algorithm>
#include <vector>

namespace {

// A null view, such as a QPointer whose view has gone, gives a null controller, so callers need
// just the one check.
QSharedPointer<DocBusinessController> controllerOf(DocumentView *view)
{
    return view ? view->getDocBC() : QSharedPointer<DocBusinessController>();
}

EngineMutex &engineLock()
{
    return Singleton<Framework>::instance()->engineMutex;
}

// The busy cursor while a delete or its undo runs here on the GUI thread (many pages take seconds).
struct BusyCursor
{
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    // Override cursors form a stack, with one restore for one set. A copy of this object would
    // restore twice, so copying is off.
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

PageChangeNotifier *PageChangeNotifier::instance()
{
    static PageChangeNotifier notifier;
    return &notifier;
}

// The announcement goes out before the task is handed over, so a listener knows of the change
// before its answer can arrive.
void PageChangeNotifier::queue(DocBusinessController *controller, PageChangeParam &param)
{
    Q_EMIT instance()->changeQueued(controller);
    controller->onPageChangeTask(param);
}

PageTaskCommand::PageTaskCommand(DocumentView *view, QUndoCommand *parent) : UndoCommand(true, parent), m_view(view)
{
    if (const QSharedPointer<DocBusinessController> controller = controllerOf(view))
        connect(controller.data(), &DocBusinessController::toPageChangeFinish, this, &PageTaskCommand::onAnswer);
}

// Ids come from one counter shared by the task commands of all documents and start at 1, which
// leaves 0 to mean that no answer is awaited. A new request overwrites m_asked, so a late answer
// to an earlier request of this command is ignored.
void PageTaskCommand::queue(PageChangeParam &param, bool redo)
{
    const QSharedPointer<DocBusinessController> controller = controllerOf(m_view);
    if (!controller)
        return;
    static quint64 lastId = 0;
    param.requestId = ++lastId;
    m_asked = param.requestId;
    m_askedRedo = redo;
    PageChangeNotifier::queue(controller.data(), param);
}

// The controller's signal brings the answers to other commands' changes too; the id picks out this
// command's own. The test for 0 keeps an answer that carries id 0 from matching an idle command.
void PageTaskCommand::onAnswer(const PageChangeRsqParam &rsp)
{
    if (m_asked == 0 || rsp.requestId != m_asked)
        return;
    m_asked = 0;
    // An undo's answer, or a redo that did change something, leaves the command where it is on the
    // stack.
    if (!m_askedRedo || !rsp.changedNothing())
        return;
    setObsolete(true);
    const QSharedPointer<DocBusinessController> controller = controllerOf(m_view);
    QUndoStack *stack = controller ? controller->undoStack().data() : nullptr;
    // The stack deletes an obsolete command instead of undoing it: on top, this one goes now (the last thing done
    // here); under newer commands, when an undo reaches it.
    if (stack && stack->index() > 0 && stack->command(stack->index() - 1) == this)
        stack->undo();
}

PageChangeUndoCommand::PageChangeUndoCommand(DocumentView *view, QUndoCommand *parent) : PageTaskCommand(view, parent)
{
}

void PageChangeUndoCommand::setParam(PageChangeParam param)
{
    m_targetIndex = param.targetIndex;
    m_pages = param.pages;
    m_dropPageIndex = param.secondIndex;
}

// Type 2 is the move and type 3 the move back. Both carry the same indices, as recorded for the
// redo, so the receiver of type 3 has to work out the reverse itself.
void PageChangeUndoCommand::send(int type)
{
    PageChangeParam param;
    param.type = type;
    param.targetIndex = m_targetIndex;
    param.pages = m_pages;
    param.secondIndex = m_dropPageIndex;
    queue(param, type == 2);
}

void PageChangeUndoCommand::onRedo()
{
    send(2);
}

void PageChangeUndoCommand::onUndo()
{
    // A refused redo moved nothing, so a move back would disturb pages that are still in their
    // place.
    if (!isObsolete())
        send(3);
}

PageRotateUndoCommand::PageRotateUndoCommand(DocumentView *view, QUndoCommand *parent) : PageTaskCommand(view, parent)
{
}

void PageRotateUndoCommand::setParam(QList<int> pages, bool clockwise)
{
    m_pages = pages;
    m_clockwise = clockwise;
}

// Type 5 turns clockwise, type 4 anticlockwise. For a clockwise command the redo calls
// execute(true), which sends 5 and counts as a redo; the undo calls execute(false), which sends 4
// and does not, so its answer can never make the command obsolete.
void PageRotateUndoCommand::execute(bool clockwise)
{
    PageChangeParam param;
    param.type = clockwise ? 5 : 4;
    param.pages = m_pages;
    // The command's own way is its redo.
    queue(param, clockwise == m_clockwise);
}

void PageRotateUndoCommand::onRedo()
{
    execute(m_clockwise);
}

void PageRotateUndoCommand::onUndo()
{
    if (!isObsolete())
        execute(!m_clockwise);
}

PageDeleteUndoCommand::PageDeleteUndoCommand(DocumentView *view, QUndoCommand *parent)
    : UndoCommand(true, parent), m_view(view)
{
}

PageDeleteUndoCommand::~PageDeleteUndoCommand()
{
    // With no copies kept, the destructor does not wait for the engine lock.
    if (m_pageCopies.isEmpty())
        return;
    QMutexLocker locker(&engineLock());
    freeCopies();
}

void PageDeleteUndoCommand::setParam(QList<int> pages)
{
    m_pages = pages;
    // The order matters later: onRedo walks the list from its end to remove the highest page
    // first, and onUndo inserts from the lowest up.
    std::sort(m_pages.begin(), m_pages.end());
}

// The caller holds the engine lock. Clearing the list is what keeps a handle from being destroyed
// a second time by the next redo or the destructor.
void PageDeleteUndoCommand::freeCopies()
{
    for (const auto &copy : std::as_const(m_pageCopies))
        VYX_DestroyPageHandler(copy.second);
    m_pageCopies.clear();
}

void PageDeleteUndoCommand::clonePage()
{
    freeCopies();
    const QSharedPointer<DocBusinessController> controller = controllerOf(m_view);
    PDFDocument *doc = controller ? controller->doc() : nullptr;
    IDocument *engine = doc ? doc->handle() : nullptr;
    if (!engine || m_pages.isEmpty())
        return;
    // The copy that an undo puts back holds the page's unsaved text edits: they are written into its content
    // first, as a save would.
    for (int index : std::as_const(m_pages)) {
        if (PDFPage *wrapper = doc->getPage(index))
            wrapper->storeModify();
    }
    // The slots start as null, and each pairs with the page at the same position in m_pages. A
    // slot that is null after the call means a page without a copy: onRedo leaves that page in the
    // document and onUndo skips it.
    std::vector<void *> copies(size_t(m_pages.size()), nullptr);
    VYX_ClonePageHandlers(engine, m_pages.constData(), int(m_pages.size()), copies.data());
    m_pageCopies.reserve(m_pages.size());
    for (int j = 0; j < m_pages.size(); ++j)
        m_pageCopies.append({m_pages.at(j), copies[size_t(j)]});
}

// Copies the pages, removes those that have a copy from the engine, drops their PDFPage wrappers
// and reindexes the rest, all under one hold of the engine lock, so that nobody who takes the lock
// sees engine and wrappers disagree.
void PageDeleteUndoCommand::onRedo()
{
    const QSharedPointer<DocBusinessController> controller = controllerOf(m_view);
    PDFDocument *doc = controller ? controller->doc() : nullptr;
    if (!doc || !doc->handle())
        return;
    // Until the grid has followed (the answer is handled before the emit returns).
    const BusyCursor busy;
    PageChangeRsqParam response;
    response.type = 0;
    m_deleted.clear();
    {
        QMutexLocker locker(&engineLock());
        clonePage();
        IPageOrganizer *organizer = doc->handle()->pageOrganizer();
        if (organizer) {
            // A page without a copy could not be put back: it stays.
            QList<int> removable;
            for (const auto &[index, copy] : std::as_const(m_pageCopies)) {
                if (copy)
                    removable.append(index);
            }
            // The engine takes the whole ascending set in one call, but the wrappers go one at a
            // time and so from the highest down. With pages 2, 5 and 7 the order is 7, 5, 2;
            // removing 2 first would make the old page 5 number 4.
            if (!removable.isEmpty() && organizer->removePageSet(removable.constData(), int(removable.size()))) {
                for (int i = int(removable.size()) - 1; i >= 0; --i) {
                    doc->removePage(removable.at(i), nullptr);
                    m_deleted.append(removable.at(i));
                }
            } else {
                // Page by page where the page tree does not allow one pass. Highest first, so that the indices
                // below stay valid.
                for (int i = int(removable.size()) - 1; i >= 0; --i) {
                    if (!organizer->removePages(removable.at(i), 1))
                        continue;
                    doc->removePage(removable.at(i), nullptr);
                    m_deleted.append(removable.at(i));
                }
            }
            organizer->release();
        }
        doc->reindexPages();
        response.pages = m_deleted;
        // True only when all the requested pages went. If one of three has no copy, pages lists
        // the two removed and result is false.
        response.result = m_deleted.size() == m_pages.size();
        // Nothing went: nothing to undo, and the stack drops the command.
        if (m_deleted.isEmpty()) {
            freeCopies();
            setObsolete(true);
        }
    }
    // The lock's scope has ended, so slots called directly from here run without this method
    // holding the engine lock.
    Q_EMIT controller->toPageChangeFinish(response);
}

void PageDeleteUndoCommand::onUndo()
{
    const QSharedPointer<DocBusinessController> controller = controllerOf(m_view);
    PDFDocument *doc = controller ? controller->doc() : nullptr;
    if (!doc || !doc->handle() || isObsolete())
        return;
    const BusyCursor busy;
    PageChangeRsqParam response;
    response.type = 1;
    {
        QMutexLocker locker(&engineLock());
        IDocument *engine = doc->handle();
        // Only the pages the redo removed come back, in ascending order.
        const QSet<int> deleted(m_deleted.cbegin(), m_deleted.cend());
        // m_pageCopies follows the sorted m_pages, so at comes out ascending, and copies stays in
        // step with it. Ascending order makes the recorded indices right again: with 2 and 7
        // deleted, putting 2 back first moves the later pages up, and 7 is then the old place.
        QList<int> at;
        std::vector<void *> copies;
        for (const auto &[index, copy] : std::as_const(m_pageCopies)) {
            if (copy && deleted.contains(index)) {
                at.append(index);
                copies.push_back(copy);
            }
        }
        // Tells afterwards whether a failed restore left the page count as it was. If pages did go
        // in, the page-by-page way below must not run, or they would be inserted twice.
        const int before = engine->getPageCount();
        const double scale = RenderUtil::winDpiScale();
        // Gives a page now in the engine its PDFPage, sized in view units, and lists it in the
        // response. It has to run in ascending order, as the wrapper goes in at the same index.
        auto wrap = [&](int index) {
            IPage *page = engine->pageAt(index);
            if (!page)
                return false;
            auto *wrapper = new PDFPage(page, nullptr);
            wrapper->setSize(page->width() * scale, page->height() * scale);
            doc->insertPage(index, wrapper);
            response.pages.append(index);
            return true;
        };
        if (!at.isEmpty() && VYX_RestorePageHandlers(engine, at.constData(), copies.data(), int(at.size()))) {
            for (int index : std::as_const(at))
                wrap(index);
        } else if (engine->getPageCount() == before) {
            // Page by page where the page tree does not allow one pass: a blank page is put in and given the kept
            // contents.
            IPageOrganizer *organizer = engine->pageOrganizer();
            for (int j = 0; organizer && j < at.size(); ++j) {
                const int index = at.at(j);
                // A one-page document that serves just to import a blank page at index; it is
                // released at once, whether or not the import worked.
                IDocument *scratch = VYX_CreateDocument();
                bool imported = false;
                if (scratch && scratch->initBlank(1, 1.0f, 1.0f)) {
                    const int first = 0;
                    imported = organizer->importPages(index, scratch, &first, 1);
                }
                VYX_ReleaseDocument(scratch);
                if (!imported)
                    continue;
                IPage *page = engine->pageAt(index);
                if (!page || !page->pageHandle() || !VYX_CopyPageHandler(page->pageHandle(), copies[size_t(j)])) {
                    // A blank page must not stand in for the user's page.
                    organizer->removePages(index, 1);
                    continue;
                }
                // The engine page was loaded while it was still the 1 by 1 blank, so it is
                // reloaded before wrap reads its width and height.
                page->reload();
                wrap(index);
            }
            if (organizer)
                organizer->release();
        }
        doc->reindexPages();
        response.result = response.pages.size() == m_deleted.size();
    }
    Q_EMIT controller->toPageChangeFinish(response);
}
