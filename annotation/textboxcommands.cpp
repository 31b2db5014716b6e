/*
 * Turns edits of a text box's text and formats into steps that can be undone. A subclass
 * constructor stores its index or range and then calls build, which hands a new engine undo item
 * to the subclass's apply, updates the annotation, then moves the caret and redraws. Undo and redo
 * share replay, which runs the same undo item on the annotation and puts back the rectangle and
 * date that build saved. Beyond apply, commands differ mainly in the Behaviour they pass up: the
 * undo item's kind, when the appearance counts, and where the caret lands.
 */
#include "annotation/textboxcommands.h"

#include "annotation/textboxitem.h"
#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "document/paragraphformat.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <pdfengine/iannot.h>
#include <pdfengine/ipage.h>
#include <pdfengine/iparagraph.h>
#include <pdfengine/vyxengine.h>

#include <QDebug>
#include <QMutexLocker>

namespace TextBox {

namespace {

EngineMutex &engineMutex()
{
    return Singleton<Framework>::instance()->engineMutex;
}

void logLine(const char *operation, int line)
{
    VYX_LogPrint(QStringLiteral("%1 %2 called").arg(QLatin1String(operation)).arg(line));
}

// The three carets go in the order build, redo, undo. A text insert passes Engine, Engine, Index:
// the engine places the caret after the change and after a redo, while an undo returns it to the
// index of the insert.
Behaviour behaviour(int kind, bool atBuild, bool onReplay, Caret build, Caret redo, Caret undo, bool wholePage = false)
{
    Behaviour b;
    b.kind = kind;
    b.appearanceAtBuild = atBuild;
    b.appearanceOnReplay = onReplay;
    b.build = build;
    b.redo = redo;
    b.undo = undo;
    b.wholePage = wholePage;
    return b;
}

// Kind 0 in these three templates is only a filler; the commands that use them set their own kind
// through withKind.
const Behaviour kScript = behaviour(0, true, true, Caret::EngineRange, Caret::EngineRange, Caret::Range);
const Behaviour kPlainFormat = behaviour(0, true, true, Caret::Keep, Caret::Keep, Caret::Keep);
const Behaviour kBareFormat = behaviour(0, false, false, Caret::Keep, Caret::Keep, Caret::Keep);

// Takes the template by value, so the shared constant keeps its kind for the next command.
Behaviour withKind(Behaviour b, int kind)
{
    b.kind = kind;
    return b;
}

} // namespace

// Copies out of the item what a later replay needs, as the item may be gone by then. With no item
// the record stays null, build returns at once, and undo and redo find no undo item to run. The
// change cannot start here: apply is still pure virtual while this constructor runs.
TextBoxCommand::TextBoxCommand(const Behaviour &behaviour, TextBoxItem *item, QUndoCommand *parent)
    : UndoCommand(false, parent), m_behaviour(behaviour), m_item(item), m_newDate(QDateTime::currentDateTime())
{
    if (!item)
        return;
    m_record = item->getAnnotData();
    m_page = item->pageItem();
    m_view = m_page ? m_page->getDocumentView() : nullptr;
    if (m_view)
        m_controller = m_view->getDocBC();
}

// The engine frees its undo items with the engine; one released here could already be gone at shut-down.
TextBoxCommand::~TextBoxCommand() = default;

// To be called last in a subclass constructor, once the index, range and values that apply reads
// are set.
void TextBoxCommand::build()
{
    TextBoxItem *item = m_item;
    if (!item || !m_record)
        return;
    int caret = -1;
    int first = -1;
    int last = -1;
    {
        // Held only for this block. The item calls made inside it do not lock by themselves, while
        // followAnnot and the caret move below reach item methods that take this same lock.
        QMutexLocker locker(&engineMutex());
        // Taken before the change, so the area the box covered until now is drawn again even if
        // the box changes.
        m_refresh = QRectF(item->BBoxPos(), item->annotBBoxSize());
        m_undo = VYX_CreateParaUndoItem(m_behaviour.kind);
        if (!item->paragraphHandle()) {
            qWarning() << "text box command: the annotation has no paragraph";
            return;
        }
        if (IAnnotation *annot = item->annotHandle()) {
            m_oldDate = PdfCommon::DateTimePdfToApp(annot->getDate(VYX_DATE_MODIFICATION));
            // Both start as the rectangle before the change. The new one is read again only after
            // a successful update, so without one, undo and redo put back the same rectangle.
            m_oldRect = m_newRect = annot->getRect();
        }
        apply(item, m_undo);
        // Text with characters no font has changed nothing: no step to keep.
        if (!m_refusedChars.empty()) {
            // m_applied stays false on this path, so the caret and the redraw are skipped below.
            setObsolete(true);
        } else {
            // Formats whose replay leaves the appearance alone still reach the annotation here: without the update
            // the change would live only in the paragraph and be lost at the next save.
            const bool updated = item->UpdateAnnotAppearance();
            // With appearanceAtBuild set, a failed update means not applied. Without it, as for
            // the font size, an existing annotation is enough and the caret and redraw go ahead
            // whatever the update returned.
            m_applied = m_behaviour.appearanceAtBuild ? updated : item->annotHandle() != nullptr;
            if (m_applied) {
                writeDate(item->annotHandle(), m_newDate);
                m_newRect = item->annotHandle()->getRect();
            }
        }
        if (m_applied) {
            // Read while the lock is held and used after its release, when the box has its final
            // place.
            caret = item->getCurrentCaret();
            item->getCurrentCaretRange(&first, &last);
        }
    }
    tellUnwritableCharacters(m_refusedChars);
    // Runs even when the change was not applied, so an override must not count on m_applied.
    afterApply(item);
    if (!m_applied)
        return;
    // The box moves before the caret, because the caret's line is mapped from the page into the
    // item's own coordinates and would be off if the box shifted afterwards.
    const QRectF box = followAnnot();
    moveCaret(m_behaviour.build, caret, first, last);
    refresh(box);
}

QRectF TextBoxCommand::followAnnot()
{
    TextBoxItem *item = m_item;
    if (!item)
        return QRectF();
    // The box drawn before the change and the one after it both need the page drawn again.
    const QRectF before(item->BBoxPos(), item->annotBBoxSize());
    if (!item->followAnnotRect())
        return QRectF();
    // The two extra units go to the right and bottom only: boxes of 100 by 40 and 100 by 60 at the
    // same corner give an area of 102 by 62.
    return before.united(QRectF(item->BBoxPos(), item->annotBBoxSize())).adjusted(0, 0, 2, 2);
}

// Looks the annotation up anew on each call instead of keeping a pointer, since it can leave its
// page and come back between steps. When the controller is gone, the page stored in the record is
// used. The caller holds the engine lock.
IAnnotation *TextBoxCommand::findAnnot() const
{
    if (!m_record || !m_record->handle)
        return nullptr;
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    IPage *page = controller ? controller->getPageHandle(m_record->pageIndex) : m_record->page;
    IAnnotList *list = page ? page->getAnnotList() : nullptr;
    return list ? list->find(m_record->handle) : nullptr;
}

// The record takes the date even when it is invalid; the annotation then keeps the one it has.
// Callers must have made sure that the record exists.
void TextBoxCommand::writeDate(IAnnotation *annot, const QDateTime &date)
{
    m_record->modifyTime = date;
    if (date.isValid())
        annot->setDate(VYX_DATE_MODIFICATION, PdfCommon::DateTimeAppToPdf(date).constData());
}

void TextBoxCommand::onRedo()
{
    logLine("onRedo", __LINE__);
    replay(true);
}

void TextBoxCommand::onUndo()
{
    logLine("onUndo", __LINE__);
    replay(false);
}

// Works from the record and the annotation, and turns to the item only at the end for caret and
// redraw. The order matters: rectangle, then paragraph state, then the appearance built from it.
void TextBoxCommand::replay(bool redo)
{
    if (!m_undo)
        return;
    int caret = -1;
    int first = -1;
    int last = -1;
    {
        QMutexLocker locker(&engineMutex());
        IAnnotation *annot = findAnnot();
        if (!annot) {
            qWarning() << "text box command: the annotation is not on its page";
            return;
        }
        // Before the paragraph, which is laid out in it again.
        const PDSDK_FloatRect &rect = redo ? m_newRect : m_oldRect;
        // The rectangle is written only when it differs. For a box that grew from height 40 to 60,
        // undo sets 40 again and redo 60.
        const PDSDK_FloatRect now = annot->getRect();
        if (rect.x1 != now.x1 || rect.y1 != now.y1 || rect.x2 != now.x2 || rect.y2 != now.y2)
            annot->setRect(rect);
        if (redo)
            m_undo->redoAnnot(annot);
        else
            m_undo->undoAnnot(annot);
        // Underline, strikeout and alignment have this off, so their replay ends with the
        // paragraph's state and the date.
        if (m_behaviour.appearanceOnReplay) {
            annot->generateAppearance();
            annot->updateFromParagraph();
        }
        writeDate(annot, redo ? m_newDate : m_oldDate);
        // Asked of the annotation's own paragraph, not through the item, which may no longer
        // exist. Without a paragraph the values stay -1.
        if (IParagraph *paragraph = annot->getParagraph()) {
            caret = paragraph->getCaret();
            paragraph->getCaretRange(&first, &last);
        }
    }
    // The item may be gone (its annotation was deleted and brought back): the document is right all the same.
    if (!m_item)
        return;
    const QRectF box = followAnnot();
    moveCaret(redo ? m_behaviour.redo : m_behaviour.undo, caret, first, last);
    refresh(box);
}

// An end of -1 means no selection. The item drops whatever is passed here while it is not in edit
// mode.
void TextBoxCommand::moveCaret(Caret how, int engineCaret, int first, int last)
{
    TextBoxItem *item = m_item;
    if (!item)
        return;
    switch (how) {
    case Caret::Keep:
        break;
    case Caret::Engine:
        item->updateCaretIndex(engineCaret, -1);
        break;
    case Caret::EngineRange:
        item->updateCaretIndex(first, last);
        break;
    case Caret::Index:
        item->updateCaretIndex(m_index, -1);
        break;
    case Caret::Range:
        // Undoing the removal of 3 to 7 gives the item that same range back as its selection.
        item->updateCaretIndex(m_start, m_end);
        break;
    }
}

// An empty moved rectangle adds nothing to the union, so the area saved by build is still redrawn.
void TextBoxCommand::refresh(const QRectF &moved)
{
    if (!m_view || !m_page)
        return;
    m_view->updateRenderView(m_page->pageIndex(),
                             m_behaviour.wholePage ? m_page->boundingRect() : m_refresh.united(moved));
}

// ---------------------------------------------------------------------------------------------------------------

TextInsertCommand::TextInsertCommand(int index, const QString &text, const TextProperty &property, TextBoxItem *item,
                                     QUndoCommand *parent)
    : TextBoxCommand(behaviour(1, true, true, Caret::Engine, Caret::Engine, Caret::Index, true), item, parent),
      m_text(text), m_property(property)
{
    m_index = index;
    build();
}

// Clamps the index into the paragraph and keeps the result, which undo later uses for the caret:
// with 10 characters, 12 becomes 9 and -1 becomes 0.
void TextInsertCommand::apply(TextBoxItem *item, IParaUndoItem *undo)
{
    const int count = item->paragraphHandle()->charCount();
    if (m_index < 0)
        m_index = 0;
    else if (m_index >= count)
        m_index = count - 1;
    item->insertText(m_index, m_text, m_property, undo);
    // Read right after the insert, under the same lock; a non-empty result makes build drop the
    // command.
    m_refusedChars = item->paragraphHandle()->refusedCharacters();
}

TextRemoveCommand::TextRemoveCommand(int start, int end, TextBoxItem *item, QUndoCommand *parent)
    : TextBoxCommand(behaviour(2, true, true, Caret::Engine, Caret::Engine, Caret::Range), item, parent)
{
    m_start = start;
    m_end = end;
    build();
}

// Start and end may be equal: the Delete key without a selection passes the caret's index for
// both.
void TextRemoveCommand::apply(TextBoxItem *item, IParaUndoItem *undo)
{
    item->deleteText(m_start, m_end, undo);
}

// Shares kind 2 with the range removal but knows only an index, so undo returns the caret there
// without a selection.
TextBackspaceCommand::TextBackspaceCommand(int index, TextBoxItem *item, QUndoCommand *parent)
    : TextBoxCommand(behaviour(2, true, true, Caret::Engine, Caret::Engine, Caret::Index), item, parent)
{
    m_index = index;
    build();
}

void TextBackspaceCommand::apply(TextBoxItem *item, IParaUndoItem *undo)
{
    item->backspace(m_index, undo);
}

TextInsertReturnCommand::TextInsertReturnCommand(int index, TextBoxItem *item, QUndoCommand *parent)
    : TextBoxCommand(behaviour(1, true, true, Caret::Engine, Caret::Engine, Caret::Index, true), item, parent)
{
    m_index = index;
    build();
}

void TextInsertReturnCommand::apply(TextBoxItem *item, IParaUndoItem *undo)
{
    item->insertEnter(m_index, undo);
}

SetFontCommand::SetFontCommand(int start, int end, int fontIndex, TextBoxItem *item, QUndoCommand *parent)
    : TextBoxCommand(behaviour(3, true, true, Caret::EngineRange, Caret::EngineRange, Caret::Range), item, parent),
      m_font(fontIndex)
{
    m_start = start;
    m_end = end;
    build();
}

void SetFontCommand::apply(TextBoxItem *item, IParaUndoItem *undo)
{
    item->SetFontByIndex(m_start, m_end, m_font, undo);
}

SetFontSizeCommand::SetFontSizeCommand(int start, int end, float size, TextBoxItem *item, QUndoCommand *parent)
    : TextBoxCommand(behaviour(4, false, true, Caret::EngineRange, Caret::EngineRange, Caret::Range), item, parent),
      m_size(size)
{
    m_start = start;
    m_end = end;
    build();
}

void SetFontSizeCommand::apply(TextBoxItem *item, IParaUndoItem *undo)
{
    // Kept for afterApply, because the box can be reset only once the lock is released.
    m_grew = item->setFontSize(m_start, m_end, m_size, undo);
}

void SetFontSizeCommand::afterApply(TextBoxItem *item)
{
    const QSizeF before = m_refresh.size();
    // Setting the same record again makes the item take its size and position anew, now that the
    // annotation has grown.
    if (m_grew)
        item->setAnnotData(item->getAnnotData());
    // Width and height are compared separately: 100 by 40 before and 90 by 60 after give 102 by 62
    // with the margin.
    const QSizeF after = item->annotBBoxSize();
    // The larger of the old and the new box, so that both are drawn again.
    m_refresh = QRectF(item->BBoxPos(),
                       QSizeF(qMax(before.width(), after.width()) + 2, qMax(before.height(), after.height()) + 2));
}

SetFontColorCommand::SetFontColorCommand(int start, int end, unsigned int color, TextBoxItem *item,
                                         QUndoCommand *parent)
    : TextBoxCommand(withKind(kPlainFormat, 5), item, parent), m_color(color)
{
    m_start = start;
    m_end = end;
    build();
}

void SetFontColorCommand::apply(TextBoxItem *item, IParaUndoItem *undo)
{
    item->setFontColor(m_start, m_end, m_color, undo);
}

// Only stores the range and the primitive. Each derived constructor has to call build itself, or
// nothing is applied and there is nothing to replay.
RangeFormatCommand::RangeFormatCommand(const Behaviour &behaviour, Primitive primitive, int start, int end,
                                       TextBoxItem *item, QUndoCommand *parent)
    : TextBoxCommand(behaviour, item, parent), m_primitive(primitive)
{
    m_start = start;
    m_end = end;
}

void RangeFormatCommand::apply(TextBoxItem *item, IParaUndoItem *undo)
{
    (item->*m_primitive)(m_start, m_end, undo);
}

SetTextBoldCommand::SetTextBoldCommand(int start, int end, TextBoxItem *item, QUndoCommand *parent)
    : RangeFormatCommand(withKind(kPlainFormat, 6), &TextBoxItem::setBold, start, end, item, parent)
{
    build();
}

SetTextItalicCommand::SetTextItalicCommand(int start, int end, TextBoxItem *item, QUndoCommand *parent)
    : RangeFormatCommand(withKind(kPlainFormat, 7), &TextBoxItem::setItalic, start, end, item, parent)
{
    build();
}

SetTextUnderlineCommand::SetTextUnderlineCommand(int start, int end, TextBoxItem *item, QUndoCommand *parent)
    : RangeFormatCommand(withKind(kBareFormat, 8), &TextBoxItem::setUnderline, start, end, item, parent)
{
    build();
}

SetTextStrikeoutCommand::SetTextStrikeoutCommand(int start, int end, TextBoxItem *item, QUndoCommand *parent)
    : RangeFormatCommand(withKind(kBareFormat, 9), &TextBoxItem::setStrikeout, start, end, item, parent)
{
    build();
}

// A script change makes the selection follow the engine's range after build and redo, while undo
// selects the original start to end.
SetTextSuperScriptCommand::SetTextSuperScriptCommand(int start, int end, TextBoxItem *item, QUndoCommand *parent)
    : RangeFormatCommand(withKind(kScript, 10), &TextBoxItem::setSuperScript, start, end, item, parent)
{
    build();
}

SetTextSubScriptCommand::SetTextSubScriptCommand(int start, int end, TextBoxItem *item, QUndoCommand *parent)
    : RangeFormatCommand(withKind(kScript, 11), &TextBoxItem::setSubScript, start, end, item, parent)
{
    build();
}

SetTextNoScriptCommand::SetTextNoScriptCommand(int start, int end, TextBoxItem *item, QUndoCommand *parent)
    : RangeFormatCommand(withKind(kScript, 12), &TextBoxItem::setNoScript, start, end, item, parent)
{
    build();
}

// Takes an index instead of a range, and undo too leaves the caret where the engine reports it,
// not at that index.
SetTextAlignCommand::SetTextAlignCommand(int index, int alignment, TextBoxItem *item, QUndoCommand *parent)
    : TextBoxCommand(behaviour(16, false, false, Caret::Engine, Caret::Engine, Caret::Engine), item, parent),
      m_alignment(alignment)
{
    m_index = index;
    build();
}

void SetTextAlignCommand::apply(TextBoxItem *item, IParaUndoItem *undo)
{
    item->setAlign(m_index, m_alignment, undo);
}

} // namespace TextBox
