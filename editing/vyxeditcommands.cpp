/*
 * Turns each edit of a cell's text or format into one undoable step. A subclass constructor gives
 * the base a Behaviour and a range, then hands apply the cell call that makes the change; apply
 * runs it at once, with an engine undo item recording it. Later steps replay that item through the
 * page's layout, so they work without the cell, and refresh brings view and caret up to date. An
 * edit that changes nothing leaves the item empty and makes the command obsolete, and the user may
 * be told why. The state for holding back such tips is shared by all commands.
 */
#include "editing/vyxeditcommands.h"

#include "app/enginelocker.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "document/paragraphformat.h"
#include "document/pdfpage.h"
#include "document/bus/signalcenter.h"
#include "editing/editcellitem.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <QUndoStack>

#include <pdfengine/iparagraph.h>
#include <pdfengine/vyxengine.h>

namespace VYXEdit {

using Caret = EditTextCommand::Caret;

// Only records; the change waits for apply in the subclass constructor, and the base is given
// false because the work is done before the push. With a null cell the members stay unset and
// apply makes the command obsolete.
EditTextCommand::EditTextCommand(const Behaviour &behaviour, int start, int end, EditCellItem *cell,
                                 QUndoCommand *parent)
    : UndoCommand(false, parent), m_behaviour(behaviour), m_start(start), m_end(end), m_cell(cell)
{
    if (!cell)
        return;
    m_life = cell->lifeToken();
    m_pageItem = cell->pageItem();
    m_paragraph = cell->paragraph();
    if (PageItem *page = cell->pageItem()) {
        m_pageIndex = page->pageIndex();
        m_hub = page->signalCenter();
        m_stack = page->undoStack();
        if (page->page())
            m_layout = page->page()->layout();
    }
}

EditTextCommand::~EditTextCommand()
{
    if (m_undo) {
        EngineLocker lock;
        m_undo->release();
    }
}

QString EditTextCommand::noRoomText(bool onLine)
{
    return onLine ? tr("Not changed: there is no room for more text on this line.")
                  : tr("Not changed: the text would run into the text below it.");
}

namespace {
// While tips are held, only the first refusal is remembered, so an edit sent to several paragraphs
// gives one tip at most. If three refuse, heldTip keeps the first and the other two are dropped.
bool tipsHeld = false;
QString heldTip;
int tipsTold = 0;

void showNoRoomTip(const QString &tip)
{
    // Counted even when no Framework exists to show the tip, so noRoomTold still reports it.
    ++tipsTold;
    if (Singleton<Framework>::exists())
        Singleton<Framework>::instance()->showTips(tip);
}
} // namespace

// A running total that is not reset: compare its value before and after an edit to learn whether a
// tip was told. A held tip counts only once it is released and told.
int EditTextCommand::noRoomTold()
{
    return tipsTold;
}

// Needs a matching releaseNoRoomTips, or later refusals stay silent. Holds do not nest: a second
// call drops the tip held so far.
void EditTextCommand::holdNoRoomTips()
{
    tipsHeld = true;
    heldTip.clear();
}

// With tell false the held tip is dropped unseen. The hold ends before the tip is shown, so a
// refusal arising meanwhile is told directly.
void EditTextCommand::releaseNoRoomTips(bool tell)
{
    tipsHeld = false;
    const QString tip = heldTip;
    heldTip.clear();
    if (tell && !tip.isEmpty())
        showNoRoomTip(tip);
}

namespace {
void tellRefusal(const QString &tip)
{
    if (tipsHeld) {
        if (heldTip.isEmpty())
            heldTip = tip;
        return;
    }
    showNoRoomTip(tip);
}
} // namespace

// ParagraphResizeCommand uses this too, so its refusals obey the same hold.
void EditTextCommand::tellNoRoom(bool onLine)
{
    tellRefusal(noRoomText(onLine));
}

QString EditTextCommand::boxStartText()
{
    return tr("Not changed: this is the start of the text box, and text boxes are not joined.");
}

void EditTextCommand::apply(const std::function<void(EditCellItem *, IParaUndoItem *)> &primitive)
{
    {
        // The lock covers the change and the reading of the refusal's reasons, but not the tips,
        // which follow after the block. The returns inside leave the whole method, so a missing
        // cell or a successful edit tells nothing.
        EngineLocker lock;
        if (!m_cell || !m_paragraph || !m_layout) {
            setObsolete(true);
            return;
        }
        // Taken before the change, because refresh must also repaint where the text used to be.
        m_updateRect = m_cell->getUpdateRect();
        m_undo = VYX_CreateParaUndoItem(m_behaviour.kind);
        if (!m_undo) {
            setObsolete(true);
            return;
        }
        primitive(m_cell, m_undo);
        // Whether the engine recorded anything is the test for success; the primitive's own result
        // is not looked at.
        if (!m_undo->isEmpty()) {
            refresh(m_cell, m_behaviour.afterRedo, m_behaviour.checkOnApply);
            return;
        }
        // Nothing was changed (a bad range, no room for the text, or characters no font has): no step to keep.
        setObsolete(true);
        m_refused = m_paragraph->refusedForSpace();
        m_refusedOnLine = m_paragraph->refusedOnLine();
        if (m_behaviour.addsText)
            m_refusedChars = m_paragraph->refusedCharacters();
    }
    if (m_refused)
        tellNoRoom(m_refusedOnLine);
    tellUnwritableCharacters(m_refusedChars);
}

// A skipped call lets the stack move its index without touching the document. The flag holds for
// one call, and refuseStep sets it to take back an undo that did nothing.
void EditTextCommand::redo()
{
    if (m_skipNext)
        m_skipNext = false;
    else
        UndoCommand::redo();
}

// The counterpart for a refused redo, which is taken back by a skipped undo.
void EditTextCommand::undo()
{
    if (m_skipNext)
        m_skipNext = false;
    else
        UndoCommand::undo();
}

// Puts the stack's index back after a replay that changed nothing. With three commands and the
// last one's undo refused, the index drops from 3 to 2; the queued call finds this command at 2
// and calls stack->redo(), which skips the work and returns the index to 3. A refused redo goes
// the other way, from 3 back to 2.
void EditTextCommand::refuseStep(bool undoing)
{
    // The stack moves its index only after the command returns: the step back waits for the next event.
    QMetaObject::invokeMethod(
        this,
        [this, undoing] {
            // The stack may be gone by the time the event runs. If the command itself is deleted
            // first, Qt drops the queued call, since the command is its context object.
            const QSharedPointer<QUndoStack> stack = m_stack.toStrongRef();
            if (!stack)
                return;
            // Only while nothing else moved the stack meanwhile.
            const int at = undoing ? stack->index() : stack->index() - 1;
            if (at < 0 || at >= stack->count() || stack->command(at) != this)
                return;
            m_skipNext = true;
            if (undoing)
                stack->redo();
            else
                stack->undo();
            // The skipped call has normally cleared this already; doing it again keeps a later
            // real step from being skipped if the stack did not reach this command.
            m_skipNext = false;
        },
        Qt::QueuedConnection);
}

void EditTextCommand::onRedo()
{
    VYX_LogPrint(QStringLiteral("onRedo %1 called").arg(__LINE__));
    replay(true);
}

void EditTextCommand::onUndo()
{
    VYX_LogPrint(QStringLiteral("onUndo %1 called").arg(__LINE__));
    replay(false);
}

// Without an undo item or a layout nothing was applied, so there is nothing to replay. Otherwise
// the engine's result decides: true leads to a refresh under the lock, false to refuseStep and a
// tip after it.
void EditTextCommand::replay(bool redo)
{
    if (!m_undo || !m_layout)
        return;
    {
        EngineLocker lock;
        // Replayed through the layout even when the cell is gone, so the document never parts from the history.
        if (redo ? m_undo->redo(m_layout) : m_undo->undo(m_layout)) {
            refresh(liveCell(), redo ? m_behaviour.afterRedo : m_behaviour.afterUndo,
                    redo ? m_behaviour.checkOnRedo : m_behaviour.checkOnUndo);
            return;
        }
    }
    // The paragraph is out of reach (its page was deleted; a page an undo put back is a copy with paragraphs of
    // its own): nothing changed, so the step is refused rather than counted as done.
    refuseStep(!redo);
    if (Singleton<Framework>::exists())
        Singleton<Framework>::instance()->showTips(
            redo ? tr("Not redone: this change was made on a page that has been deleted since.")
                 : tr("Not undone: this change was made on a page that has been deleted since."));
}

// The stored pointer is used only while the token lives. After that the cell is found by its
// paragraph, which works as long as the page item exists and one of its cells holds that same
// paragraph object.
EditCellItem *EditTextCommand::liveCell() const
{
    if (m_life.toStrongRef())
        return m_cell;
    if (!m_pageItem)
        return nullptr;
    const auto cells = m_pageItem->editItems() + m_pageItem->addItems();
    for (const auto &held : cells) {
        EditCellItem *cell = EditCellItem::fromCell(held.data());
        if (cell->paragraph() == m_paragraph)
            return cell;
    }
    return nullptr;
}

// Expects the change to be made and m_updateRect to hold the area recorded before it. The cell,
// when there is one, is updated before the caret is set, so the caret lands in the changed text.
void EditTextCommand::refresh(EditCellItem *cell, Caret caret, bool check)
{
    // The page may have another index than when the edit was made.
    if (m_pageItem)
        m_pageIndex = m_pageItem->pageIndex();
    if (cell) {
        cell->editUpdate(&m_updateRect);
        switch (caret) {
        case Caret::Engine:
            cell->updateCaretIndex(cell->getCurrentCaret(), -1);
            break;
        // Asks the engine for the range instead of reusing m_start and m_end, which are positions
        // from before the change.
        case Caret::EngineRange: {
            int first = -1, last = -1;
            cell->getCurrentCaretRange(&first, &last);
            cell->updateCaretIndex(first, last);
            break;
        }
        case Caret::Index:
            // Used after an undo, when the text is as it was and the old position is valid again.
            cell->updateCaretIndex(m_start, -1);
            break;
        case Caret::Range:
            cell->updateCaretIndex(m_start, m_end);
            break;
        case Caret::Unchanged:
            break;
        }
    } else if (m_pageItem && m_pageItem->getDocumentView()) {
        // No cell to update, yet the replay changed the page, so the recorded area is repainted
        // from here.
        m_pageItem->getDocumentView()->updateRenderView(m_pageIndex, m_updateRect);
    }
    // Sent with or without a cell, as the document has changed either way.
    if (QSharedPointer<SignalCenter> hub = m_hub.toStrongRef())
        Q_EMIT hub->needParsePages({m_pageIndex});
    if (check && cell)
        Q_EMIT cell->checkContent();
}

namespace {
// The first caret rule holds after the edit and its redo, the second after an undo. Removing 4 to
// 9 leaves the caret where the engine puts it, and the undo selects 4 to 9 again; undoing an
// insertion at 4 puts the caret back at 4.
constexpr EditTextCommand::Behaviour kInsert{1, Caret::Engine, Caret::Index, false, true, true, true};
constexpr EditTextCommand::Behaviour kReplace{19, Caret::Engine, Caret::Range, true, false, false, true};
constexpr EditTextCommand::Behaviour kRemove{2, Caret::Engine, Caret::Range, true, true, true};
// Same kind as kRemove, but it works from a single index, so its undo restores a caret and not a
// selection.
constexpr EditTextCommand::Behaviour kBackspace{2, Caret::Engine, Caret::Index, false, true, true};
constexpr EditTextCommand::Behaviour kReturn{1, Caret::Engine, Caret::Index, false, true, true};

// All three flags are off for format commands, which differ only in their kind and caret rules.
constexpr EditTextCommand::Behaviour format(int kind, Caret redo, Caret undo)
{
    return {kind, redo, undo, false, false, false};
}
} // namespace

TextInsertCommand::TextInsertCommand(int index, const QString &text, const TextProperty &property,
                                     EditCellItem *cell, QUndoCommand *parent)
    : EditTextCommand(kInsert, index, -1, cell, parent)
{
    // Capturing by reference is enough, since apply runs the lambda before it returns. The command
    // keeps no copy of the text; a redo takes it from the undo item.
    apply([&](EditCellItem *c, IParaUndoItem *u) { c->insertText(index, text, property, u); });
}

TextReplaceCommand::TextReplaceCommand(int start, int end, const QString &text, EditCellItem *cell,
                                       QUndoCommand *parent)
    : EditTextCommand(kReplace, start, end, cell, parent)
{
    apply([&](EditCellItem *c, IParaUndoItem *u) { c->replaceText(start, end, text, u); });
}

TextRemoveCommand::TextRemoveCommand(int start, int end, EditCellItem *cell, QUndoCommand *parent)
    : EditTextCommand(kRemove, start, end, cell, parent)
{
    apply([&](EditCellItem *c, IParaUndoItem *u) { c->deleteText(start, end, u); });
}

TextBackspaceCommand::TextBackspaceCommand(int index, EditCellItem *cell, QUndoCommand *parent)
    : EditTextCommand(kBackspace, index, -1, cell, parent)
{
    // Must run before the test below, which reads its outcome. A refusal for lack of space is left
    // out there because apply has already told it.
    apply([&](EditCellItem *c, IParaUndoItem *u) { c->backspace(index, u); });
    // At a box's start there is nothing before the caret to take: the text above, if any, is a box of its own.
    if (index == 0 && isObsolete() && !refusedForSpace())
        tellRefusal(boxStartText());
}

TextInsertReturnCommand::TextInsertReturnCommand(int index, EditCellItem *cell, QUndoCommand *parent)
    : EditTextCommand(kReturn, index, -1, cell, parent)
{
    // Undo returns the caret to the index at which Enter was pressed.
    apply([&](EditCellItem *c, IParaUndoItem *u) { c->insertEnter(index, u); });
}

SetFontCommand::SetFontCommand(int start, int end, int fontIndex, EditCellItem *cell, QUndoCommand *parent)
    : EditTextCommand(format(3, Caret::EngineRange, Caret::Range), start, end, cell, parent)
{
    // After the change the selection is the range the engine reports; an undo selects the original
    // start and end.
    apply([&](EditCellItem *c, IParaUndoItem *u) { c->setFontByIndex(start, end, fontIndex, u); });
}

SetFontSizeCommand::SetFontSizeCommand(int start, int end, float size, EditCellItem *cell, QUndoCommand *parent)
    : EditTextCommand(format(4, Caret::EngineRange, Caret::Range), start, end, cell, parent)
{
    apply([&](EditCellItem *c, IParaUndoItem *u) { c->setFontSize(start, end, size, u); });
}

// Leaves caret and selection alone in both directions.
SetFontColorCommand::SetFontColorCommand(int start, int end, unsigned int color, EditCellItem *cell,
                                         QUndoCommand *parent)
    : EditTextCommand(format(5, Caret::Unchanged, Caret::Unchanged), start, end, cell, parent)
{
    apply([&](EditCellItem *c, IParaUndoItem *u) { c->setFontColor(start, end, color, u); });
}

// Unlike the font commands, this one asks the engine for the range after an undo as well, not only
// after a redo.
SetTextAlignCommand::SetTextAlignCommand(int start, int end, int alignment, EditCellItem *cell, QUndoCommand *parent)
    : EditTextCommand(format(16, Caret::EngineRange, Caret::EngineRange), start, end, cell, parent)
{
    apply([&](EditCellItem *c, IParaUndoItem *u) { c->setAlign(start, end, alignment, u); });
}

// Defines the constructor of a command that needs nothing but a range. The primitive must be a
// cell method taking start, end and the undo item, in that order.
#define VYXEDIT_RANGE_COMMAND(Name, kind, redo, undo, primitive)                                                       \
    Name::Name(int start, int end, EditCellItem *cell, QUndoCommand *parent)                                           \
        : EditTextCommand(format(kind, redo, undo), start, end, cell, parent)                                          \
    {                                                                                                                  \
        apply([&](EditCellItem *c, IParaUndoItem *u) { c->primitive(start, end, u); });                                \
    }
// Underline and strikeout leave the caret alone. The others take the engine's range after a redo
// and the original one after an undo: bold set on 3 to 8 and undone selects 3 to 8 again.
VYXEDIT_RANGE_COMMAND(SetTextBoldCommand, 6, Caret::EngineRange, Caret::Range, setBold)
VYXEDIT_RANGE_COMMAND(SetTextItalicCommand, 7, Caret::EngineRange, Caret::Range, setItalic)
VYXEDIT_RANGE_COMMAND(SetTextUnderlineCommand, 8, Caret::Unchanged, Caret::Unchanged, setUnderline)
VYXEDIT_RANGE_COMMAND(SetTextStrikeoutCommand, 9, Caret::Unchanged, Caret::Unchanged, setStrikeout)
VYXEDIT_RANGE_COMMAND(SetTextSuperScriptCommand, 10, Caret::EngineRange, Caret::Range, setSuperScript)
VYXEDIT_RANGE_COMMAND(SetTextSubScriptCommand, 11, Caret::EngineRange, Caret::Range, setSubScript)
VYXEDIT_RANGE_COMMAND(SetTextNoScriptCommand, 12, Caret::EngineRange, Caret::Range, setNoScript)
#undef VYXEDIT_RANGE_COMMAND

} // namespace VYXEdit
