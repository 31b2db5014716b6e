/*
 * Makes deleting, moving and side-resizing of paragraphs undoable. Each command records its
 * paragraphs as entries, so later steps work on the engine's objects and look the cell up anew.
 * Delete and resize do their work in the constructor and keep an engine undo item; move does it in
 * onRedo and needs none, since the opposite move reverses it. Engine changes run under
 * EngineLocker, and the repaint covers the area the text left as well as the one it now fills. A
 * move or resize that would change nothing marks itself obsolete, so QUndoStack does not keep it.
 */
#include "editing/paragraphcommands.h"

#include "app/enginelocker.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfpage.h"
#include "document/bus/signalcenter.h"
#include "editing/editcellitem.h"
#include "editing/vyxeditcommands.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <pdfengine/iparagraph.h>
#include <pdfengine/vyxengine.h>

#include <QMap>

namespace VYXEdit {

// The cell must not be null. Without a page item the index stays -1 and page and layout stay null,
// which the delete and resize commands test before they use the layout. The undo item is left null
// for the command to fill in.
ParagraphEntry ParagraphEntry::of(EditCellItem *cell)
{
    ParagraphEntry entry;
    entry.cell = cell;
    // The token expires with the cell, which is how a later step can tell whether the raw pointer
    // above may still be used.
    entry.life = cell->lifeToken();
    entry.paragraph = cell->paragraph();
    entry.pageItem = cell->pageItem();
    if (PageItem *page = cell->pageItem()) {
        entry.pageIndex = page->pageIndex();
        entry.page = page->page();
        entry.layout = entry.page ? entry.page->layout() : nullptr;
    }
    // The area before any change: the first repaint needs it to clear the place the paragraph
    // leaves.
    entry.updateRect = cell->getUpdateRect();
    return entry;
}

// Tries the entry's own cell through its token, then searches by paragraph pointer, since the page
// may hold another cell over the same paragraph. Null when the page item is gone or no cell holds
// the paragraph; callers must then do without a cell.
EditCellItem *ParagraphEntry::liveCell() const
{
    if (life.toStrongRef())
        return cell;
    if (!pageItem || !paragraph)
        return nullptr;
    const auto cells = pageItem->editItems() + pageItem->addItems();
    for (const auto &held : cells) {
        EditCellItem *other = EditCellItem::fromCell(held.data());
        if (other->paragraph() == paragraph)
            return other;
    }
    return nullptr;
}

// Cells without a paragraph are left out, so there may be fewer entries than cells, and the move
// can call through entry.paragraph without a null test.
ParagraphCommand::ParagraphCommand(bool applyOnPush, const QList<QSharedPointer<PageEditCell>> &cells,
                                   QUndoCommand *parent)
    : UndoCommand(applyOnPush, parent)
{
    EngineLocker lock;
    for (const QSharedPointer<PageEditCell> &held : cells) {
        EditCellItem *cell = EditCellItem::fromCell(held.data());
        if (cell && cell->paragraph())
            m_entries.append(ParagraphEntry::of(cell));
    }
}

// The command owns the engine's undo items and gives them back under the lock. A move leaves them
// null, hence the test.
ParagraphCommand::~ParagraphCommand()
{
    EngineLocker lock;
    for (const ParagraphEntry &entry : std::as_const(m_entries)) {
        if (entry.undo)
            entry.undo->release();
    }
}

// Call it after the engine change and after the cells are up to date: it takes the recorded area
// as the old one and the cell's area as the new one.
void ParagraphCommand::repaint()
{
    QMap<int, QRectF> areas;
    QMap<int, QPointer<PageItem>> pages;
    QSharedPointer<SignalCenter> hub;
    for (ParagraphEntry &entry : m_entries) {
        if (entry.pageItem)
            entry.pageIndex = entry.pageItem->pageIndex();
        // For a page's first entry the map returns a null rectangle, and joining with that leaves
        // the entry's area as it is. A move from x 10..60 to 40..90 ends up repainting 10..90.
        QRectF area = areas.value(entry.pageIndex) | entry.updateRect;
        if (EditCellItem *cell = entry.liveCell()) {
            // Becomes the old area of the next step, so an undo also clears the place this step
            // filled.
            entry.updateRect = cell->getUpdateRect();
            area |= entry.updateRect;
        }
        areas.insert(entry.pageIndex, area);
        pages.insert(entry.pageIndex, entry.pageItem);
        if (!hub && entry.pageItem)
            hub = entry.pageItem->signalCenter();
    }
    QList<int> touched;
    for (auto it = areas.constBegin(); it != areas.constEnd(); ++it) {
        PageItem *page = pages.value(it.key());
        if (page && page->getDocumentView())
            page->getDocumentView()->updateRenderView(it.key(), it.value());
        touched.append(it.key());
    }
    if (hub && !touched.isEmpty())
        Q_EMIT hub->needParsePages(touched);
}

// Delete

ParagraphDeleteCommand::ParagraphDeleteCommand(const QList<QSharedPointer<PageEditCell>> &cells,
                                               QUndoCommand *parent)
    : ParagraphCommand(false, cells, parent)
{
    EngineLocker lock;
    // The deletion happens here and not at the push, which is why the base is given false.
    for (ParagraphEntry &entry : m_entries) {
        entry.undo = VYX_CreateParaUndoItem(0);
        if (!entry.undo || !entry.page || !entry.layout)
            continue;
        // The entry keeps its paragraph pointer for onUndo to bind back, but the cell must let go
        // of it, or it would go on working on a paragraph that is no longer on the page.
        entry.page->deleteParagraph(entry.paragraph, entry.undo);
        entry.cell->setParagraph(nullptr);
        entry.cell->setActiveStatus(false);
    }
    if (m_entries.isEmpty()) {
        setObsolete(true);
        return;
    }
    repaint();
}

// Replays the item recorded in the constructor instead of calling deleteParagraph again, so one
// record serves all later steps.
void ParagraphDeleteCommand::onRedo()
{
    VYX_LogPrint(QStringLiteral("onRedo %1 called").arg(__LINE__));
    EngineLocker lock;
    for (ParagraphEntry &entry : m_entries) {
        if (!entry.undo || !entry.layout)
            continue;
        // Looked up before the engine takes the paragraph out, while another cell over it can
        // still be matched by its pointer.
        EditCellItem *cell = entry.liveCell();
        entry.undo->redo(entry.layout);
        if (cell) {
            cell->setParagraph(nullptr);
            cell->setActiveStatus(false);
        }
    }
    repaint();
}

void ParagraphDeleteCommand::onUndo()
{
    VYX_LogPrint(QStringLiteral("onUndo %1 called").arg(__LINE__));
    EngineLocker lock;
    // Backwards, so that each item finds the layout as its own deletion left it: with A, B and C
    // deleted, C comes back first, then B, then A.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (!it->undo || !it->layout)
            continue;
        // The engine gives back the same paragraph object; the cell is bound to it, not to one found by position.
        it->undo->undo(it->layout);
        // The paragraph is back in the layout by now even when this cell is gone; only the binding
        // is skipped.
        EditCellItem *cell = it->life.toStrongRef() ? it->cell : nullptr;
        if (!cell)
            continue;
        cell->setParagraph(it->paragraph);
        DocumentView *view = it->pageItem ? it->pageItem->getDocumentView() : nullptr;
        QSharedPointer<DocBusinessController> controller = view ? view->getDocBC() : nullptr;
        // An undo can run outside edit mode, and the cell must then come back inactive.
        cell->setActiveStatus(controller && controller->currentMode() == PDFModeEdit);
    }
    repaint();
}

// Move

ParagraphMoveCommand::ParagraphMoveCommand(const QList<QSharedPointer<PageEditCell>> &cells, double dx, double dy,
                                           QUndoCommand *parent)
    : ParagraphCommand(true, cells, parent), m_dx(dx), m_dy(dy)
{
    // onRedo tests the same flag, so pushing an empty or zero move does no work either.
    if (m_entries.isEmpty() || (dx == 0.0 && dy == 0.0))
        setObsolete(true);
}

// Serves both directions: redo passes (12.5, -3), undo (-12.5, 3). The cells take over the new
// boxes before repaint reads their areas.
void ParagraphMoveCommand::moveBy(float dx, float dy)
{
    EngineLocker lock;
    for (const ParagraphEntry &entry : std::as_const(m_entries))
        entry.paragraph->move(dx, dy, nullptr);
    for (const ParagraphEntry &entry : std::as_const(m_entries)) {
        if (EditCellItem *cell = entry.liveCell())
            cell->updatePosSize();
    }
    repaint();
}

void ParagraphMoveCommand::onRedo()
{
    if (isObsolete())
        return;
    VYX_LogPrint(QStringLiteral("onRedo %1 called").arg(__LINE__));
    moveBy(float(m_dx), float(m_dy));
}

void ParagraphMoveCommand::onUndo()
{
    VYX_LogPrint(QStringLiteral("onUndo %1 called").arg(__LINE__));
    // Rounded to float before the sign changes, so it is exactly the amount the redo used.
    moveBy(-float(m_dx), -float(m_dy));
}

// Resize

ParagraphResizeCommand::ParagraphResizeCommand(int side, float dx, double dy, EditCellItem *cell,
                                               QUndoCommand *parent)
    : UndoCommand(false, parent), m_side(side), m_dx(dx), m_dy(dy)
{
    bool refused = false;
    bool onLine = false;
    {
        // The lock ends with this block, so the tip for a refused resize is shown without holding
        // the engine.
        EngineLocker lock;
        if (!cell || !cell->paragraph()) {
            setObsolete(true);
            return;
        }
        m_entry = ParagraphEntry::of(cell);
        m_entry.undo = VYX_CreateParaUndoItem(20);
        if (!m_entry.undo || !m_entry.layout) {
            setObsolete(true);
            return;
        }
        m_entry.paragraph->resize(m_side, float(m_dx), m_entry.undo);
        if (!m_entry.undo->isEmpty()) {
            // The top moves only once the resize is accepted, so a refusal leaves the paragraph
            // where it was.
            if (m_dy != 0.0) {
                refresh();
                m_entry.paragraph->move(0.0f, float(m_dy), nullptr);
            }
            refresh();
            return;
        }
        // Refused (no room below for the lines it would add): nothing changed, no step to keep.
        setObsolete(true);
        refused = m_entry.paragraph->refusedForSpace();
        onLine = m_entry.paragraph->refusedOnLine();
    }
    if (refused) {
        EditTextCommand::tellNoRoom(onLine);
        // The cell's frame goes back to the paragraph's box.
        if (EditCellItem *live = m_entry.liveCell())
            live->updatePosSize();
    }
}

ParagraphResizeCommand::~ParagraphResizeCommand()
{
    if (m_entry.undo) {
        EngineLocker lock;
        m_entry.undo->release();
    }
}

void ParagraphResizeCommand::refresh()
{
    if (EditCellItem *cell = m_entry.liveCell()) {
        cell->editUpdate(&m_entry.updateRect);
    } else if (m_entry.pageItem && m_entry.pageItem->getDocumentView()) {
        m_entry.pageItem->getDocumentView()->updateRenderView(m_entry.pageItem->pageIndex(), m_entry.updateRect);
    }
}

void ParagraphResizeCommand::onRedo()
{
    VYX_LogPrint(QStringLiteral("onRedo %1 called").arg(__LINE__));
    if (!m_entry.undo)
        return;
    EngineLocker lock;
    // No undo item this time: the one from the constructor already holds the way back.
    m_entry.paragraph->resize(m_side, float(m_dx), nullptr);
    if (m_dy != 0.0) {
        refresh();
        m_entry.paragraph->move(0.0f, float(m_dy), nullptr);
    }
    refresh();
}

void ParagraphResizeCommand::onUndo()
{
    VYX_LogPrint(QStringLiteral("onUndo %1 called").arg(__LINE__));
    if (!m_entry.undo)
        return;
    EngineLocker lock;
    // The reverse of onRedo: the item was recorded before the move, so the move is taken back
    // first. With a dy of 5 the paragraph moves by -5, then gets its old edge back.
    if (m_dy != 0.0) {
        refresh();
        m_entry.paragraph->move(0.0f, -float(m_dy), nullptr);
    }
    m_entry.undo->undo(m_entry.layout);
    refresh();
}

} // namespace VYXEdit
