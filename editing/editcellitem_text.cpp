// The edit cell's text primitives, format panel slots, keys, input method, clipboard and context menu.
#include "editing/editcellitem.h"

#include "app/constants.h"
#include "app/enginelocker.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "app/undocommand.h"
#include "document/docbusinesscontroller.h"
#include "document/paragraphformat.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "document/bus/signalcenter.h"
#include "editing/vyxeditcommands.h"
#include "services/analytics/gadealer.h"
#include "view/documentview.h"
#include "view/pageitem.h"
#include "widgets/macapplymenu.h"
#include "widgets/texteditmenu.h"

#include <pdfengine/fontmapper.h>
#include <pdfengine/iparagraph.h>

#include <QApplication>
#include <QClipboard>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QUndoStack>

#include <cmath>

namespace {

// The format setters call this before they check the range, so a call that then returns without
// touching the paragraph has still sent its event.
void sendFormatEvent(const QString &label)
{
    Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("Edit"), QStringLiteral("EditText"),
                                                QList<QString>{QStringLiteral("TextContent"), label}, false);
}

// Gives one element per code point, not per QChar: a letter followed by a character outside the
// basic plane is three QChars but two elements here. typeText() relies on that size to work out
// caret indexes, and replaceText() hands the elements to the engine.
std::u32string toUcs4(const QString &text)
{
    const QList<uint> units = text.toUcs4();
    return std::u32string(units.cbegin(), units.cend());
}

} // namespace

// Primitives

void EditCellItem::insertText(int index, const QString &text, const TextProperty &property, IParaUndoItem *undo)
{
    // The empty check also protects text.at(0) below, which needs at least one character.
    if (text.isEmpty() || !m_paragraph)
        return;
    EngineLocker lock;
    IFontMapper *mapper = VYX_GetFontMapper();
    // Each link of this chain may be missing, for instance when the cell has no page item; the
    // document is then passed on as null.
    DocumentView *view = m_pageItem ? m_pageItem->getDocumentView() : nullptr;
    QSharedPointer<DocBusinessController> controller = view ? view->getDocBC() : nullptr;
    IDocument *document = controller && controller->doc() ? controller->doc()->handle() : nullptr;
    // -1 stands for "no font found". Without a mapper it goes to the engine as it is.
    int font = -1;
    if (mapper) {
        mapper->prepare();
        font = mapper->findFont(property.fontName.toUtf8().constData(), -1);
        // A page's font (an Add Text box taking the last edited paragraph's format) has no family of its own here:
        // the box is written in the face that stands in for it when typing into that paragraph.
        if (font < 0 && !m_paragraph->getFont(index))
            font = mapper->findStandIn(property.fontName.toUtf8().constData());
        // The font is chosen from the first UTF-16 unit alone and then serves the whole string,
        // with the family found above as the preferred one.
        font = mapper->fontForChar(char16_t(text.at(0).unicode()), document, m_paragraph, index, font);
    }
    m_paragraph->insertText(index, font, property.color, text.toUtf8().constData(), property.style,
                            property.fontSize, property.decoration, property.script, undo);
}

// A line break is ordinary text for the engine: a "\n" sent through the same insertText() call,
// but with font -1 and size 0, so no format is named for it.
void EditCellItem::insertEnter(int index, IParaUndoItem *undo)
{
    if (index < 0 || !m_paragraph)
        return;
    EngineLocker lock;
    m_paragraph->insertText(index, -1, 0, "\n", 0, 0.0f, 0, 0, undo);
}

// A negative end means the range was given by its start only and collapses onto it: (5, -1)
// reaches the engine as 5 and 5. A negative start is refused.
void EditCellItem::deleteText(int start, int end, IParaUndoItem *undo)
{
    if (start < 0 || !m_paragraph)
        return;
    EngineLocker lock;
    m_paragraph->deleteText(start, end >= 0 ? end : start, undo);
}

void EditCellItem::backspace(int index, IParaUndoItem *undo)
{
    if (index < 0 || !m_paragraph)
        return;
    EngineLocker lock;
    m_paragraph->backspace(index, undo);
}

void EditCellItem::replaceText(int start, int end, const QString &text, IParaUndoItem *undo)
{
    if (!m_paragraph)
        return;
    EngineLocker lock;
    // Kept in a local because the engine gets a bare pointer into it, which has to stay valid for
    // the whole call.
    const std::u32string ucs4 = toUcs4(text);
    int out = 0;
    m_paragraph->replaceText(start, end, ucs4.c_str(), &out, undo);
}

void EditCellItem::setFontSize(int start, int end, float size, IParaUndoItem *undo)
{
    sendFormatEvent(QStringLiteral("FontSize"));
    if (start < 0 || end < 0 || !m_paragraph)
        return;
    EngineLocker lock;
    // The size is set only if the character at start has a font; otherwise the range keeps its
    // size.
    if (m_paragraph->getFont(start))
        m_paragraph->setFontSize(start, end, size, undo);
}

// The index is the font mapper's, as looked up by onEditFontChange(), not a family name or a
// position in the paragraph.
void EditCellItem::setFontByIndex(int start, int end, int fontIndex, IParaUndoItem *undo)
{
    sendFormatEvent(QStringLiteral("FontType"));
    if (start < 0 || end < 0 || !m_paragraph)
        return;
    EngineLocker lock;
    m_paragraph->setFont(start, end, fontIndex, undo);
}

void EditCellItem::setFontColor(int start, int end, unsigned int color, IParaUndoItem *undo)
{
    sendFormatEvent(QStringLiteral("FontColor"));
    if (start < 0 || end < 0 || !m_paragraph)
        return;
    EngineLocker lock;
    m_paragraph->setFontColor(start, end, color, undo);
}

// Unlike the other setters this one does not turn down negative carets, since alignment is also
// applied with only a caret and no selected range (see onEditTextAlignChange()).
void EditCellItem::setAlign(int start, int end, int alignment, IParaUndoItem *undo)
{
    sendFormatEvent(QStringLiteral("Alignment"));
    if (!m_paragraph)
        return;
    EngineLocker lock;
    m_paragraph->setAlign(start, end, alignment, undo);
}

// Writes one setter per line below. The call argument is pasted behind m_paragraph->, so it must
// be a single IParagraph call and may use the names start, end and undo. An empty label makes
// label[0] the terminating zero and no event is sent; the three script setters use that, and they
// share the engine's one setScript().
#define EDITCELL_TOGGLE(name, label, call)                                                                             \
    void EditCellItem::name(int start, int end, IParaUndoItem *undo)                                                   \
    {                                                                                                                  \
        if (label[0])                                                                                                  \
            sendFormatEvent(QStringLiteral(label));                                                                    \
        if (start < 0 || end < 0 || !m_paragraph)                                                                      \
            return;                                                                                                    \
        EngineLocker lock;                                                                                             \
        m_paragraph->call;                                                                                             \
    }
EDITCELL_TOGGLE(setBold, "Bold", setBold(start, end, undo))
EDITCELL_TOGGLE(setItalic, "Italics", setItalic(start, end, undo))
EDITCELL_TOGGLE(setUnderline, "Underline", setUnderline(start, end, undo))
EDITCELL_TOGGLE(setStrikeout, "Strikethrough", setStrikeout(start, end, undo))
EDITCELL_TOGGLE(setSuperScript, "", setScript(start, end, TextProperty::SuperScript, undo))
EDITCELL_TOGGLE(setSubScript, "", setScript(start, end, TextProperty::SubScript, undo))
EDITCELL_TOGGLE(setNoScript, "", setScript(start, end, TextProperty::NoScript, undo))
#undef EDITCELL_TOGGLE

// Panel slots

void EditCellItem::pushCommand(QUndoCommand *command)
{
    // The caller gives the command up in both cases: push() takes ownership and may delete it at
    // once, and without a stack it is deleted here. The pointer must not be used after this call.
    if (QSharedPointer<QUndoStack> stack = undoStack())
        stack->push(command);
    else
        delete command;
}

// The common path of the panel slots. It orders the two ends of the selection, builds the command
// with the slot's own values between the range and the cell, pushes it, and then brings the panel
// and the focus back in line. Alignment passes false for needsSelection, as it makes sense with a
// bare caret.
template <typename Command, typename... Args> void EditCellItem::pushRangeCommand(bool needsSelection, Args... args)
{
    // With only a caret nothing changes here: the panel keeps the value for the letters typed next, which go on
    // at the caret.
    if (needsSelection && !hasSelection()) {
        if (m_editCheck)
            focusTextEdit();
        return;
    }
    const int start = startCaret(m_anchor, m_moving);
    const int end = endCaret(m_anchor, m_moving);
    auto *command = new Command(start, end, args..., this, nullptr);
    // The command changes the text as it is made; the stack drops one that changed nothing.
    const bool unchanged = command->isObsolete();
    // isObsolete() has to be read before this line, because the stack deletes an obsolete command
    // as it is pushed.
    pushCommand(command);
    // The panel already shows the value the user gave (a typed size, a step, a toggled button): a change that was
    // refused (no room for it) puts it back to the selection's own format.
    if (unchanged)
        showFormat();
    // Only a cell being edited takes the focus back, so that typing can go on after a click in the
    // panel. A paragraph selected as an object does not.
    if (m_editCheck)
        focusTextEdit();
}

// Turns the panel's signals on or off for this cell. Both halves list the same signals, so one
// added to the connects must be added to the disconnects too, or the cell would go on reacting to
// the panel after it was switched off.
void EditCellItem::connectSignalCenter(bool on)
{
    QSharedPointer<SignalCenter> hub = signalCenter();
    if (!hub)
        return;
    SignalCenter *h = hub.data();
    if (!on) {
        // A null slot drops whatever connection this signal has to the cell; the hub's other
        // signals to it are not touched.
        disconnect(h, &SignalCenter::editFontSizeChange, this, nullptr);
        disconnect(h, &SignalCenter::editFontSizeStep, this, nullptr);
        disconnect(h, &SignalCenter::editFontChange, this, nullptr);
        disconnect(h, &SignalCenter::editColorChange, this, nullptr);
        disconnect(h, &SignalCenter::editTextBoldChange, this, nullptr);
        disconnect(h, &SignalCenter::editTextItalicChange, this, nullptr);
        disconnect(h, &SignalCenter::editTextUnderlineChange, this, nullptr);
        disconnect(h, &SignalCenter::editTextStrikeoutChange, this, nullptr);
        disconnect(h, &SignalCenter::editTextSuperScriptChange, this, nullptr);
        disconnect(h, &SignalCenter::editTextSubScriptChange, this, nullptr);
        disconnect(h, &SignalCenter::editTextAlignChange, this, nullptr);
        return;
    }
    // Qt::UniqueConnection makes switching on twice harmless. With a second connection a toggle
    // would run twice for one click and undo itself.
    connect(h, &SignalCenter::editFontSizeChange, this, &EditCellItem::onEditFontSizeChange, Qt::UniqueConnection);
    connect(h, &SignalCenter::editFontSizeStep, this, &EditCellItem::onEditFontSizeStep, Qt::UniqueConnection);
    connect(h, &SignalCenter::editFontChange, this, &EditCellItem::onEditFontChange, Qt::UniqueConnection);
    connect(h, &SignalCenter::editColorChange, this, &EditCellItem::onEditColorChange, Qt::UniqueConnection);
    connect(h, &SignalCenter::editTextBoldChange, this, &EditCellItem::onEditTextBoldChange, Qt::UniqueConnection);
    connect(h, &SignalCenter::editTextItalicChange, this, &EditCellItem::onEditTextItalicChange,
            Qt::UniqueConnection);
    connect(h, &SignalCenter::editTextUnderlineChange, this, &EditCellItem::onEditTextUnderlineChange,
            Qt::UniqueConnection);
    connect(h, &SignalCenter::editTextStrikeoutChange, this, &EditCellItem::onEditTextStrikeoutChange,
            Qt::UniqueConnection);
    connect(h, &SignalCenter::editTextSuperScriptChange, this, &EditCellItem::onEditTextSuperScriptChange,
            Qt::UniqueConnection);
    connect(h, &SignalCenter::editTextSubScriptChange, this, &EditCellItem::onEditTextSubScriptChange,
            Qt::UniqueConnection);
    connect(h, &SignalCenter::editTextAlignChange, this, &EditCellItem::onEditTextAlignChange, Qt::UniqueConnection);
}

void EditCellItem::onEditFontSizeChange(float size)
{
    pushRangeCommand<VYXEdit::SetFontSizeCommand>(true, size);
}

void EditCellItem::onEditFontSizeStep(bool up)
{
    // Checked here as well as in pushRangeCommand(), because the size below is read from the first
    // selected character.
    if (!hasSelection()) {
        focusTextEdit();
        return;
    }
    // The size as the panel would show it (11.955 counts as 12), so the step is the one the panel offers.
    const double own = std::round(double(getCaretProperty(startCaret(m_anchor, m_moving)).fontSize) * 10.0) / 10.0;
    // The step starts from the first character's size and the result goes to the whole range, so a
    // selection mixing 10 and 14 points ends up in one size. For 11.955 the rounding gives 119.55,
    // then 120, then 12.0, and the step is taken from 12.
    const double size = stepFontSize(own, up);
    // Nothing is pushed if no size could be read, or if the step leads nowhere.
    if (own <= 0.0 || size == own)
        return;
    pushRangeCommand<VYXEdit::SetFontSizeCommand>(true, float(size));
}

void EditCellItem::onEditFontChange(const QString &family)
{
    IFontMapper *mapper = VYX_GetFontMapper();
    int font = -1;
    if (mapper) {
        // The lock covers just the lookup and is released before the command is made.
        EngineLocker lock;
        mapper->prepare();
        font = mapper->findFont(family.toUtf8().constData(), -1);
    }
    // A family the system does not have changes nothing.
    if (font < 0) {
        // The panel still shows the family that was picked, so it is set back to the selection's
        // own. A missing mapper ends up here too, as font is still -1.
        showFormat();
        focusTextEdit();
        return;
    }
    pushRangeCommand<VYXEdit::SetFontCommand>(true, font);
}

void EditCellItem::onEditColorChange(unsigned int color)
{
    pushRangeCommand<VYXEdit::SetFontColorCommand>(true, color);
}

// Works for any style kept as a bit: has is the engine's test for one character, while field and
// bit say where the panel's TextProperty keeps the same state. The button's signal carries no
// value, so the wanted state has to be worked out here.
template <typename Command>
void EditCellItem::pushToggleCommand(bool (IParagraph::*has)(int), int TextProperty::*field, int bit)
{
    if (!hasSelection()) {
        focusTextEdit();
        return;
    }
    TextProperty panel;
    // True when this paragraph is one of at least two selected as objects; each of those cells
    // gets the button's signal for itself.
    const bool together = m_moveCheck && m_pageItem && m_pageItem->getMoveCheckCellList().size() > 1;
    if (together) {
        // The receiver fills the local property through the pointer, which works only because the
        // signal is delivered directly, before the emit returns. If no one answers, the property
        // stays unshowable and the plain toggle below is used.
        if (QSharedPointer<SignalCenter> hub = signalCenter())
            Q_EMIT hub->textPropertyFromPanel(&panel);
    }
    // Alone, a paragraph toggles by its own range. Several selected together follow one rule instead: each takes
    // the state the clicked button now shows (the opposite of the first paragraph's), so a bold heading among
    // regular paragraphs does not turn regular while they turn bold.
    if (!together || !panel.isShowable()) {
        pushRangeCommand<Command>(true);
        return;
    }
    const bool wanted = ((panel.*field) & bit) != 0;
    const int start = startCaret(m_anchor, m_moving);
    const int end = endCaret(m_anchor, m_moving);
    // Counts the characters that already have the style. For a range of 4: wanted with 4 set, or
    // unwanted with 0 set, needs nothing. Wanted with 2 set needs one toggle, which fills the
    // range. Unwanted with 4 set needs one, which clears it. Unwanted with 2 set needs two: the
    // first brings the count to 4, the second to 0.
    int count = 0;
    {
        EngineLocker lock;
        for (int i = start; i < end; ++i)
            count += (m_paragraph->*has)(i) ? 1 : 0;
    }
    if (wanted ? count == end - start : count == 0)
        return;
    // The engine's toggle sets the style on a range that has it only in part: cleared, it needs a second one.
    if (!wanted && count < end - start)
        pushRangeCommand<Command>(true);
    pushRangeCommand<Command>(true);
}

void EditCellItem::onEditTextBoldChange()
{
    pushToggleCommand<VYXEdit::SetTextBoldCommand>(&IParagraph::isBold, &TextProperty::style, TextProperty::Bold);
}

void EditCellItem::onEditTextItalicChange()
{
    pushToggleCommand<VYXEdit::SetTextItalicCommand>(&IParagraph::isItalic, &TextProperty::style,
                                                     TextProperty::Italic);
}

void EditCellItem::onEditTextUnderlineChange()
{
    pushToggleCommand<VYXEdit::SetTextUnderlineCommand>(&IParagraph::isUnderline, &TextProperty::decoration,
                                                        TextProperty::Underline);
}

void EditCellItem::onEditTextStrikeoutChange()
{
    pushToggleCommand<VYXEdit::SetTextStrikeoutCommand>(&IParagraph::isStrikeout, &TextProperty::decoration,
                                                        TextProperty::Strikeout);
}

// Superscript and subscript exclude each other, so the slot looks at the present script instead of
// toggling a bit. A range in superscript goes back to normal; one in subscript changes straight to
// superscript with one command.
void EditCellItem::onEditTextSuperScriptChange()
{
    if (!hasSelection()) {
        focusTextEdit();
        return;
    }
    int script = TextProperty::NoScript;
    {
        EngineLocker lock;
        script = paragraphRangeScript(m_paragraph, startCaret(m_anchor, m_moving), endCaret(m_anchor, m_moving));
    }
    if (script == TextProperty::SuperScript)
        pushRangeCommand<VYXEdit::SetTextNoScriptCommand>(true);
    else
        pushRangeCommand<VYXEdit::SetTextSuperScriptCommand>(true);
}

// The mirror image of the superscript slot: a range in subscript goes back to normal, anything
// else becomes subscript.
void EditCellItem::onEditTextSubScriptChange()
{
    if (!hasSelection()) {
        focusTextEdit();
        return;
    }
    int script = TextProperty::NoScript;
    {
        EngineLocker lock;
        script = paragraphRangeScript(m_paragraph, startCaret(m_anchor, m_moving), endCaret(m_anchor, m_moving));
    }
    if (script == TextProperty::SubScript)
        pushRangeCommand<VYXEdit::SetTextNoScriptCommand>(true);
    else
        pushRangeCommand<VYXEdit::SetTextSubScriptCommand>(true);
}

void EditCellItem::onEditTextAlignChange(int alignment)
{
    pushRangeCommand<VYXEdit::SetTextAlignCommand>(false, alignment);
}

// Typing and the clipboard

void EditCellItem::typeText(const QString &text)
{
    // Letters from the keyboard, input method commits and pasted text all come through here. A
    // selection is replaced by one command; otherwise the text is inserted at the caret in a
    // format picked below. Empty text, such as a clipboard without any, leaves the cell as it is.
    if (text.isEmpty())
        return;
    const int typed = int(toUcs4(text).size());
    if (hasSelection()) {
        const int start = startCaret(m_anchor, m_moving);
        // The caret index just behind the typed text: three letters over a selection starting at 5
        // give 8. Backspace compares it with the caret to tell whether it takes back a letter just
        // typed.
        m_typedEnd = start + typed;
        pushCommand(new VYXEdit::TextReplaceCommand(start, endCaret(m_anchor, m_moving), text, this, nullptr));
        return;
    }
    // The format is looked for in a fixed order: the panel's, overruled by that of a selection
    // just removed at this caret, then the one at the caret, and black text as the last resort.
    TextProperty property;
    if (QSharedPointer<SignalCenter> hub = signalCenter())
        Q_EMIT hub->textPropertyFromPanel(&property);
    // No panel to ask (or one that names no font yet): the text takes the format at the caret. An empty new block
    // has no format of its own: it takes the panel's, in a family that has the glyphs, as its frame is already as
    // tall as the panel's size.
    if (atRemovedSelection() && m_removedFormat.isShowable())
        property = m_removedFormat;
    if (!property.isShowable()) {
        const TextProperty caret = getCaretProperty(formatIndex());
        // A panel property that is not showable but has a size, say 14, survives only if the
        // caret's format is not showable either. With no size it is always replaced, and the next
        // test catches a caret that has none.
        if (caret.isShowable() || property.fontSize <= 0.0f)
            property = caret;
    }
    // Nothing to go by at all: black 12-point text.
    if (property.fontSize <= 0.0f) {
        property = TextProperty();
        property.fontSize = 12.0f;
        property.color = 0xFF000000u;
    }
    m_typedEnd = currentCaretIndex() + typed;
    // The remembered format serves one insertion only. It is dropped after the choice above, which
    // still needs it, and the text typed next goes by the panel or the caret again.
    m_removedAt = -1;
    pushCommand(new VYXEdit::TextInsertCommand(currentCaretIndex(), text, property, this, nullptr));
}

// Has to run before the removing command is pushed, while the selection and its characters still
// exist. Without a selection it leaves an earlier remembered format alone.
void EditCellItem::keepRemovedFormat()
{
    if (!hasSelection())
        return;
    // Removed and typed over in two steps, as typed over in one: the letters take the selection's format.
    m_removedAt = startCaret(m_anchor, m_moving);
    m_removedFormat = getCaretProperty(m_removedAt);
}

// Returns true only once the text has gone to the clipboard. cutText() depends on this: it removes
// the selection on true and on nothing else.
bool EditCellItem::copySelection()
{
    if (!hasSelection() || !m_paragraph)
        return false;
    DocumentView *view = m_pageItem ? m_pageItem->getDocumentView() : nullptr;
    QSharedPointer<DocBusinessController> controller = view ? view->getDocBC() : nullptr;
    if (controller && !controller->checkPermissionWidthUI(PermissionKind::CopyText, QString()))
        return false;
    // The text is copied out under the lock and the clipboard is set after its release, so the
    // engine is not held during the exchange with the system.
    std::u32string text;
    {
        EngineLocker lock;
        text = m_paragraph->getText(startCaret(m_anchor, m_moving), endCaret(m_anchor, m_moving));
    }
    QApplication::clipboard()->setText(QString::fromUcs4(text.data(), qsizetype(text.size())), QClipboard::Clipboard);
    return true;
}

void EditCellItem::copyText()
{
    copySelection();
}

void EditCellItem::cutText()
{
    // A copy refused by the document's permissions removes nothing.
    if (!copySelection())
        return;
    pushCommand(new VYXEdit::TextRemoveCommand(startCaret(m_anchor, m_moving), endCaret(m_anchor, m_moving), this,
                                               nullptr));
}

void EditCellItem::pasteText()
{
    // A cell selected only as an object has no caret to paste at.
    if (!m_editCheck)
        return;
    typeText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

// A menu command is meant for this cell only if it is being edited as text, sits in a view, and
// the menu reaches that view.
bool EditCellItem::menuReachesMe() const
{
    DocumentView *view = m_pageItem ? m_pageItem->getDocumentView() : nullptr;
    return m_editCheck && view && Singleton<macApplyMenu>::instance()->reaches(view);
}

// Keys and input method

void EditCellItem::keyPressEvent(QKeyEvent *event)
{
    // The order matters: the base class ignores the event, so accept() has to follow it. The
    // branches that find no use for the key ignore it again.
    QGraphicsObject::keyPressEvent(event);
    event->accept();
    // The keypad flag is taken out because the tests below compare modifiers exactly. On macOS the
    // arrow keys carry it as well, and Shift+Left would otherwise not equal Qt::ShiftModifier.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const int start = startCaret(m_anchor, m_moving);
    const int end = endCaret(m_anchor, m_moving);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return over a selection is two commands. The caret index for the second is read after
        // the first has been pushed, so it is the caret left by the removal and not the old end.
        if (hasSelection())
            pushCommand(new VYXEdit::TextRemoveCommand(start, end, this, nullptr));
        pushCommand(new VYXEdit::TextInsertReturnCommand(currentCaretIndex(), this, nullptr));
        return;
    case Qt::Key_Delete:
        // Delete has two meanings: for a paragraph selected as an object the hub is asked to
        // delete the selected paragraphs, while in text the range goes. keepRemovedFormat() comes
        // first because it reads the characters about to disappear.
        if (m_moveCheck) {
            if (QSharedPointer<SignalCenter> hub = signalCenter())
                Q_EMIT hub->deleteParagraphItems(m_pageItem);
        } else {
            keepRemovedFormat();
            pushCommand(new VYXEdit::TextRemoveCommand(start, end, this, nullptr));
            showFormat();
        }
        return;
    case Qt::Key_Backspace:
        if (hasSelection()) {
            keepRemovedFormat();
            pushCommand(new VYXEdit::TextRemoveCommand(start, end, this, nullptr));
            showFormat();
        } else {
            // A letter just typed taken back: the next one goes on in the format of those before it.
            if (m_typedEnd > 0 && m_typedEnd == currentCaretIndex())
                --m_typedEnd;
            pushCommand(new VYXEdit::TextBackspaceCommand(currentCaretIndex(), this, nullptr));
        }
        return;
    default:
        break;
    }
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    // moveCaret() takes signed codes: 1 for a letter, 2 for a line, 3 for Home and End, negative
    // towards the start. For keys other than arrows the value 2 left over here means nothing and
    // is not used.
    const int direction = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : key == Qt::Key_Up ? -2 : 2;
    if (arrow && mods == Qt::ShiftModifier) {
        moveCaret(direction, true);
        return;
    }
    // Only plain or with Shift, which extends the selection. Control+Home falls through to the
    // tests below.
    if ((key == Qt::Key_Home || key == Qt::Key_End) && (mods & ~Qt::ShiftModifier) == 0) {
        moveCaret(key == Qt::Key_Home ? -3 : 3, mods == Qt::ShiftModifier);
        return;
    }
    // The input widget claims the undo keys before the toolbar's shortcuts see them, so they step the history here.
    // The step may take this cell away: nothing of it is touched afterwards.
    if (stepByUndoKey(event, undoStack().data()))
        return;
    // On macOS Qt reports the Command key as ControlModifier, so these shortcuts hold there too.
    if (mods == Qt::ControlModifier) {
        if (key == Qt::Key_A) {
            selectAllText();
            refreshSelectBoxes();
            return;
        }
        if (key == Qt::Key_C) {
            copyText();
            return;
        }
        if (key == Qt::Key_V) {
            pasteText();
            return;
        }
        if (key == Qt::Key_X) {
            cutText();
            return;
        }
    }
    // Escape ends the editing but leaves the event ignored, so that something further out may
    // react to it as well.
    if (key == Qt::Key_Escape) {
        setEditCheck(false);
        update();
        event->ignore();
        return;
    }
    // Shift alone was handled above; arrows with any other modifiers arrive here and move the
    // caret without extending the selection.
    if (arrow) {
        moveCaret(direction, false);
        return;
    }
    const QString text = event->text();
    const bool functionKey = key >= Qt::Key_F1 && key <= Qt::Key_F12;
    // AltGr arrives as Control+Alt (or with the group switch): its text is typed.
    const bool shortcut = mods == Qt::ControlModifier || mods == Qt::AltModifier;
    const bool printable = ToolUtil::isWritableText(text, false);
    if (printable && !functionKey && !shortcut) {
        typeText(text);
        return;
    }
    event->ignore();
}

void EditCellItem::inputMethodEvent(QInputMethodEvent *event)
{
    // Only committed text is inserted. Letters still being composed arrive as preedit text, which
    // is not looked at, so nothing has to be taken back if the composition is cancelled.
    if (!event->commitString().isEmpty())
        typeText(event->commitString());
    QGraphicsObject::inputMethodEvent(event);
    event->accept();
}

// The cell gets its keys through the m_input widget. This filter takes that widget's keyboard and
// mouse events for the cell and leaves the rest to the widget; objects other than m_input go to
// the base class.
bool EditCellItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_input)
        return QGraphicsObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::InputMethod:
        // Keys and input method events are handled by a direct call, the others go through the
        // scene if the cell is in one. An undo key may remove the cell during keyPressEvent(), so
        // no member may be used between that call and the return.
        if (event->type() == QEvent::KeyPress)
            keyPressEvent(static_cast<QKeyEvent *>(event));
        else if (event->type() == QEvent::InputMethod)
            inputMethodEvent(static_cast<QInputMethodEvent *>(event));
        else if (scene())
            scene()->sendEvent(this, event);
        // True keeps the widget from handling the event itself. For a key the accepted flag still
        // counts: one left ignored is offered by Qt to the parent widget.
        return true;
    // The focus events return false, so the widget does its own focus work as well. A caret
    // appears only while the text is being edited.
    case QEvent::FocusIn:
        if (m_editCheck)
            showCaret();
        return false;
    case QEvent::FocusOut:
        // The timer is stopped before the flag is cleared and the repaint asked for last, so the
        // repaint finds the caret off and no later tick comes in between.
        m_caretTimer.stop();
        m_caretVisible = false;
        updateCaretRect();
        return false;
    default:
        return false;
    }
}

// Context menu

void EditCellItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // The base class ignores the event. If the cell is neither edited nor selected it stays that
    // way, and Qt offers it to the items underneath.
    QGraphicsObject::contextMenuEvent(event);
    if (!m_editCheck && !m_moveCheck)
        return;
    event->accept();
    QMenu menu;
    // Cut and Copy go by the selection boxes on show. For a paragraph selected as an object Cut,
    // Copy and Paste are disabled, while Delete and Select All act on whole paragraphs through the
    // hub.
    const bool shown = !m_selectBoxes.isEmpty();
    const TextEditMenuActions entries = addTextEditActions(&menu);
    connect(entries.cut, &QAction::triggered, this, &EditCellItem::cutText);
    entries.cut->setEnabled(!m_moveCheck && shown);
    connect(entries.copy, &QAction::triggered, this, &EditCellItem::copyText);
    entries.copy->setEnabled(!m_moveCheck && shown);
    connect(entries.paste, &QAction::triggered, this, &EditCellItem::pasteText);
    entries.paste->setEnabled(!m_moveCheck && !QApplication::clipboard()->text().isEmpty());
    connect(entries.remove, &QAction::triggered, this, [this] {
        if (m_moveCheck) {
            if (QSharedPointer<SignalCenter> hub = signalCenter())
                Q_EMIT hub->deleteParagraphItems(m_pageItem);
        } else if (hasSelection()) {
            pushCommand(new VYXEdit::TextRemoveCommand(startCaret(m_anchor, m_moving), endCaret(m_anchor, m_moving),
                                                       this, nullptr));
        }
    });
    entries.remove->setEnabled(m_moveCheck || shown);
    connect(entries.selectAll, &QAction::triggered, this, [this] {
        if (m_moveCheck) {
            if (QSharedPointer<SignalCenter> hub = signalCenter())
                Q_EMIT hub->selectParagraphItems(m_pageItem);
        } else {
            selectAllText();
            refreshSelectBoxes();
        }
    });
    // Declared out here because QMenu::addMenu() does not take ownership of a menu passed to it:
    // both have to live until exec() returns. The hub's receivers fill them through the pointers
    // during the emit, and one left null is simply not added.
    QSharedPointer<QMenu> align;
    QSharedPointer<QMenu> distribute;
    if (m_moveCheck) {
        menu.addSeparator();
        if (QSharedPointer<SignalCenter> hub = signalCenter()) {
            Q_EMIT hub->createAlignMenu(&align);
            Q_EMIT hub->createDistributeMenu(&distribute);
        }
        if (align) {
            align->setTitle(tr("Alignment"));
            align->setIcon(QIcon(QStringLiteral(":/img/DocumentManager/EditMode/objLeftAlign.png")));
            menu.addMenu(align.data());
        }
        if (distribute) {
            distribute->setTitle(tr("Distribute"));
            distribute->setIcon(QIcon(QStringLiteral(":/img/DocumentManager/EditMode/averageHSpace.png")));
            menu.addMenu(distribute.data());
        }
        // A flip mirrors every paragraph selected as an object, each about its own centre.
        if (QSharedPointer<SignalCenter> hub = signalCenter()) {
            // The shared pointer is gone by the time the menu is open, so the actions keep a
            // QPointer, which turns null if the hub is destroyed meanwhile.
            const QPointer<SignalCenter> target(hub.data());
            connect(menu.addAction(tr("Flip Horizontal")), &QAction::triggered, this, [target] {
                if (target)
                    Q_EMIT target->editObjHFlip();
            });
            connect(menu.addAction(tr("Flip Vertical")), &QAction::triggered, this, [target] {
                if (target)
                    Q_EMIT target->editObjVFlip();
            });
        }
        menu.addSeparator();
    }
    // Blocks until the menu closes. The chosen action's slot runs within this call, while the menu
    // and its submenus still exist.
    menu.exec(QCursor::pos());
}
