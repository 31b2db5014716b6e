// The format side of the text box: the caret's format, the primitives of the commands and the panel's slots.

#include "annotation/textboxitem.h"

#include "annotation/annotundocommands.h"
#include "annotation/textboxcommands.h"
#include "annotation/textstylewidget.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfbase.h"
#include "document/paragraphformat.h"
#include "document/pdfdocument.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <pdfengine/fontmapper.h>
#include <pdfengine/iannot.h>
#include <pdfengine/idocument.h>
#include <pdfengine/iparagraph.h>

#include <QDebug>
#include <QMutexLocker>
#include <QUndoStack>

#include <cmath>
#include <string>

namespace {

// Returned by reference, so that a QMutexLocker taken on the result locks the Framework's own
// mutex and not a copy.
EngineMutex &engineMutex()
{
    return Singleton<Framework>::instance()->engineMutex;
}

// Goes from the page to its view, the view's controller and the controller's document, and gives
// null as soon as one of them is missing, so a page outside a view yields null.
IDocument *engineDocument(PageItem *page)
{
    DocumentView *view = page ? page->getDocumentView() : nullptr;
    QSharedPointer<DocBusinessController> controller = view ? view->getDocBC() : nullptr;
    return controller && controller->doc() ? controller->doc()->handle() : nullptr;
}

// An annotation command whose annotation is gone would be an empty undo step.
void pushAnnot(const QSharedPointer<QUndoStack> &stack, AnnotCreateCommand *command)
{
    // Takes over the command either way. A pushed one belongs to the stack, which runs its redo at
    // once; with no stack or an invalid command it is deleted here, so the caller must not touch
    // it afterwards.
    if (stack && command->isValid())
        stack->push(command);
    else
        delete command;
}

} // namespace

TextProperty TextBoxItem::getCaretProperty(int index)
{
    QMutexLocker locker(&engineMutex());
    IParagraph *paragraph = paragraphHandle();
    // Without a caret caretIndex() is -1, and that ends here as a default-constructed record.
    if (!paragraph || index < 0)
        return {};
    return paragraphTextProperty(paragraph, index);
}

void TextBoxItem::updateStyleWidget()
{
    // getCaretProperty takes the engine lock and has released it by the time the panel is filled,
    // so this must be called without the lock held.
    m_styleWidget->setProperty(getCaretProperty(caretIndex()));
}

// Ties the panel's text-format signals to the slots below, or unties them, from one table, so that
// both directions handle the same pairs. A new format signal needs its row here. The border,
// background and opacity slots are not in the table.
void TextBoxItem::connectSignalCenter(bool on)
{
    using W = TextStyleWidget;
    using T = TextBoxItem;
    const std::pair<void (W::*)(), void (T::*)()> pairs[] = {
        {&W::toTextFontSizeChange, &T::onEditFontSizeChange},
        {&W::toTextFontChange, &T::onEditFontChange},
        {&W::toTextColorChange, &T::onEditColorChange},
        {&W::toTextBoldChange, &T::onEditTextBoldChange},
        {&W::toTextItalicChange, &T::onEditTextItalicChange},
        {&W::toTextUnderlineChange, &T::onEditTextUnderlineChange},
        {&W::toTextStrikeoutChange, &T::onEditTextStrikeoutChange},
        {&W::toTextSuperScriptChange, &T::onEditTextSuperScriptChange},
        {&W::toTextSubScriptChange, &T::onEditTextSubScriptChange},
        {&W::toTextAlignChange, &T::onEditTextAlignChange},
    };
    for (const auto &pair : pairs) {
        // With a unique connection a second call with true adds nothing. Otherwise one click in
        // the panel would run its slot twice and push two commands.
        if (on)
            connect(m_styleWidget, pair.first, this, pair.second, Qt::UniqueConnection);
        else
            disconnect(m_styleWidget, pair.first, this, pair.second);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Primitives: the engine lock is held by the calling command.

void TextBoxItem::insertText(int index, const QString &text, const TextProperty &property, IParaUndoItem *undo)
{
    IParagraph *paragraph = paragraphHandle();
    if (text.isEmpty() || !paragraph)
        return;
    // UTF-32 gives one unit per code point: an emoji that takes two units in the QString is one
    // here. The string has to stay alive through the insert, which gets a bare pointer into it.
    const std::u32string wide = text.toStdU32String();
    // The property names its font, while the paragraph wants a font index, so the name is resolved
    // first, with the text and its position passed along.
    const int font = Singleton<PDFBase>::instance()->getPDFFont(engineDocument(pageItem()), paragraph, text, index,
                                                                property.fontName, property.fontSize);
    paragraph->insertWideText(index, font, property.color, wide.c_str(), property.style, property.fontSize,
                              property.decoration, property.script, undo);
    // The text is the user's: only its length goes to the log.
    qDebug().noquote() << "insertText caret/fontSize/length/color:" << index << property.fontSize << text.size()
                       << QString::number(property.color, 16);
}

void TextBoxItem::deleteText(int start, int end, IParaUndoItem *undo)
{
    IParagraph *paragraph = paragraphHandle();
    if (start < 0 || !paragraph)
        return;
    // A negative end means there is no second bound: start 5 with end -1 is passed on as 5 to 5.
    paragraph->deleteText(start, end < 0 ? start : end, undo);
}

void TextBoxItem::insertEnter(int index, IParaUndoItem *undo)
{
    IParagraph *paragraph = paragraphHandle();
    if (index < 0 || !paragraph)
        return;
    // The line break carries no TextProperty: -1 stands where insertText passes a font index, and
    // zeros where it passes color, style, size, decoration and script.
    paragraph->insertText(index, -1, 0, "\n", 0, 0, 0, 0, undo);
}

void TextBoxItem::backspace(int index, IParaUndoItem *undo)
{
    IParagraph *paragraph = paragraphHandle();
    if (index < 0 || !paragraph)
        return;
    paragraph->backspace(index, undo);
}

// Sets the size and then rebuilds the annotation, as other sizes can change the room the text
// needs. False does not mean that the size was refused: it also comes back when the size was
// written and the rectangle stayed the same, or when the annotation is gone.
bool TextBoxItem::setFontSize(int start, int end, float size, IParaUndoItem *undo)
{
    IParagraph *paragraph = paragraphHandle();
    if (start < 0 || end < 0 || !paragraph || !paragraph->getFont(start))
        return false;
    paragraph->setFontSize(start, end, size, undo);
    IAnnotation *annot = annotHandle();
    if (!annot || !pageItem())
        return false;
    // Has to be read before the rebuild, since updateFromParagraph can change the rectangle and
    // the comparison needs the old one.
    const PDSDK_FloatRect before = annot->getRect();
    annot->generateAppearance();
    annot->updateFromParagraph();
    const PDSDK_FloatRect after = annot->getRect();
    // The y1 and x2 edges decide, with a small tolerance for float noise. If y1 goes from 100 to
    // 86, the difference of 14 counts as a change; if both edges stay put, the record is left
    // alone.
    if (std::fabs(before.y1 - after.y1) <= 0.000001f && std::fabs(before.x2 - after.x2) <= 0.000001f)
        return false;
    // The record holds page-item coordinates and the engine its own, hence the conversion.
    // m_record is set here, because paragraphHandle gives null without a record.
    m_record->rect = PDFBase::transformBoxToApp(m_record->page, after, pageItem()->boundingRect());
    return true;
}

void TextBoxItem::SetFontByIndex(int start, int end, int fontIndex, IParaUndoItem *undo)
{
    IParagraph *paragraph = paragraphHandle();
    // Without a caret range() yields -1 twice, and such a range is dropped here, as in the other
    // range primitives below. The font arrives as an index already, so no name is looked up.
    if (start >= 0 && end >= 0 && paragraph)
        paragraph->setFont(start, end, fontIndex, undo);
}

void TextBoxItem::setFontColor(int start, int end, unsigned int color, IParaUndoItem *undo)
{
    IParagraph *paragraph = paragraphHandle();
    if (start >= 0 && end >= 0 && paragraph)
        paragraph->setFontColor(start, end, color, undo);
}

// Takes no on or off value, and neither do italic, underline and strikeout: the paragraph gets
// just the range and the undo item.
void TextBoxItem::setBold(int start, int end, IParaUndoItem *undo)
{
    IParagraph *paragraph = paragraphHandle();
    if (start >= 0 && end >= 0 && paragraph)
        paragraph->setBold(start, end, undo);
}

void TextBoxItem::setItalic(int start, int end, IParaUndoItem *undo)
{
    IParagraph *paragraph = paragraphHandle();
    if (start >= 0 && end >= 0 && paragraph)
        paragraph->setItalic(start, end, undo);
}

void TextBoxItem::setUnderline(int start, int end, IParaUndoItem *undo)
{
    IParagraph *paragraph = paragraphHandle();
    if (start >= 0 && end >= 0 && paragraph)
        paragraph->setUnderline(start, end, undo);
}

void TextBoxItem::setStrikeout(int start, int end, IParaUndoItem *undo)
{
    IParagraph *paragraph = paragraphHandle();
    if (start >= 0 && end >= 0 && paragraph)
        paragraph->setStrikeout(start, end, undo);
}

// Superscript, subscript and neither are three values of the same setScript call, so switching one
// off means writing NoScript.
void TextBoxItem::setSuperScript(int start, int end, IParaUndoItem *undo)
{
    IParagraph *paragraph = paragraphHandle();
    if (start >= 0 && end >= 0 && paragraph)
        paragraph->setScript(start, end, TextProperty::SuperScript, undo);
}

void TextBoxItem::setSubScript(int start, int end, IParaUndoItem *undo)
{
    IParagraph *paragraph = paragraphHandle();
    if (start >= 0 && end >= 0 && paragraph)
        paragraph->setScript(start, end, TextProperty::SubScript, undo);
}

void TextBoxItem::setNoScript(int start, int end, IParaUndoItem *undo)
{
    IParagraph *paragraph = paragraphHandle();
    if (start >= 0 && end >= 0 && paragraph)
        paragraph->setScript(start, end, TextProperty::NoScript, undo);
}

void TextBoxItem::setAlign(int index, int alignment, IParaUndoItem *undo)
{
    IParagraph *paragraph = paragraphHandle();
    if (index < 0 || !paragraph)
        return;
    // One index is enough: the paragraph tells where the stretch that shares an alignment ends,
    // and the alignment is set from index up to there.
    paragraph->setAlign(index, paragraph->getAlignRangeEnd(index), alignment, undo);
}

// ---------------------------------------------------------------------------------------------------------------
// The panel's format slots: one command each.

void TextBoxItem::pushBoxFormat(const std::function<UndoCommand *(int lower, int upper)> &make)
{
    int lower = -1;
    int upper = -1;
    // Puts the bounds in order whichever way the selection was dragged: an anchor at 9 with the
    // moving end at 4 gives 4 and 9.
    range(&lower, &upper);
    if (hasSelection()) {
        push(make(lower, upper));
        return;
    }
    // Nothing selected: the font and size are the whole box's. An empty box has nothing to change; what is typed
    // next takes the panel's format.
    int count = 0;
    {
        // The block ends the lock before the push below. Pushing runs the command at once, and
        // updateCaretIndex must not be called under the lock either.
        QMutexLocker locker(&engineMutex());
        if (IParagraph *paragraph = paragraphHandle())
            count = paragraph->charCount();
    }
    // A count of 1 is treated as empty too. With a count of 12 the command gets 0 to 11, as the
    // upper bound is the index of the last character.
    if (count <= 1)
        return;
    // Saved before the push, which moves the caret and selection as it runs the command. Both ends
    // are kept, so a bare caret comes back with its end at -1.
    const int start = m_caretStart;
    const int end = m_caretEnd;
    push(make(0, count - 1));
    // The command selects what it changed; the caret stays where the user left it.
    updateCaretIndex(start, end);
}

void TextBoxItem::onEditFontSizeChange()
{
    const float size = m_styleWidget->getProperty().fontSize;
    // An empty field, or one that holds no number or zero, is no size to write.
    if (size <= 0)
        return;
    pushBoxFormat(
        [this, size](int lower, int upper) { return new TextBox::SetFontSizeCommand(lower, upper, size, this); });
}

void TextBoxItem::onEditFontChange()
{
    const TextProperty property = m_styleWidget->getProperty();
    int font = -1;
    {
        QMutexLocker locker(&engineMutex());
        // The index used below does not come from this call, whose result is dropped, but from the
        // mapper's findFont.
        Singleton<PDFBase>::instance()->getPDFFont(engineDocument(pageItem()), property.fontName, property.fontSize);
        // Without a mapper font stays -1 and nothing is pushed. The UTF-8 bytes are a temporary
        // that lives until findFont returns.
        if (IFontMapper *mapper = VYX_GetFontMapper())
            font = mapper->findFont(property.fontName.toUtf8().constData(), -1);
    }
    // A name that names no font.
    if (font < 0)
        return;
    // Runs after the lock's block has closed, since pushBoxFormat takes the lock itself when
    // nothing is selected.
    pushBoxFormat([this, font](int lower, int upper) { return new TextBox::SetFontCommand(lower, upper, font, this); });
}

void TextBoxItem::onEditColorChange()
{
    // A bare caret has no moving end, so color, bold and italic do nothing then, where font and
    // size would go to the whole text.
    if (m_caretEnd < 0)
        return;
    int lower = -1;
    int upper = -1;
    range(&lower, &upper);
    push(new TextBox::SetFontColorCommand(lower, upper, m_styleWidget->getProperty().color, this));
}

void TextBoxItem::onEditTextBoldChange()
{
    if (m_caretEnd < 0)
        return;
    int lower = -1;
    int upper = -1;
    range(&lower, &upper);
    push(new TextBox::SetTextBoldCommand(lower, upper, this));
}

void TextBoxItem::onEditTextItalicChange()
{
    if (m_caretEnd < 0)
        return;
    int lower = -1;
    int upper = -1;
    range(&lower, &upper);
    push(new TextBox::SetTextItalicCommand(lower, upper, this));
}

// Unlike bold and italic, this and strikeout do not ask for a moving end: with a bare caret at 4
// the command is pushed for 4 to 4.
void TextBoxItem::onEditTextUnderlineChange()
{
    int lower = -1;
    int upper = -1;
    range(&lower, &upper);
    push(new TextBox::SetTextUnderlineCommand(lower, upper, this));
}

void TextBoxItem::onEditTextStrikeoutChange()
{
    int lower = -1;
    int upper = -1;
    range(&lower, &upper);
    push(new TextBox::SetTextStrikeoutCommand(lower, upper, this));
}

void TextBoxItem::onEditTextSuperScriptChange()
{
    int lower = -1;
    int upper = -1;
    range(&lower, &upper);
    int script = TextProperty::NoScript;
    {
        // The script is read under the lock, and the block releases it before the command is
        // pushed.
        QMutexLocker locker(&engineMutex());
        script = paragraphRangeScript(paragraphHandle(), lower, upper);
    }
    // The button works as a switch: a range reported as superscript goes back to no script, and
    // one with another answer, subscript included, becomes superscript.
    if (script == TextProperty::SuperScript)
        push(new TextBox::SetTextNoScriptCommand(lower, upper, this));
    else
        push(new TextBox::SetTextSuperScriptCommand(lower, upper, this));
}

void TextBoxItem::onEditTextSubScriptChange()
{
    int lower = -1;
    int upper = -1;
    range(&lower, &upper);
    int script = TextProperty::NoScript;
    {
        QMutexLocker locker(&engineMutex());
        script = paragraphRangeScript(paragraphHandle(), lower, upper);
    }
    // The mirror of the superscript slot: a range reported as superscript turns into subscript in
    // one command, without passing through no script.
    if (script == TextProperty::SubScript)
        push(new TextBox::SetTextNoScriptCommand(lower, upper, this));
    else
        push(new TextBox::SetTextSubScriptCommand(lower, upper, this));
}

void TextBoxItem::onEditTextAlignChange()
{
    // Alignment needs a position, not a range, so the caret index is passed: with a selection from
    // 2 to 9 whose moving end is 9, that is 9. setAlign finds the end of the stretch itself.
    push(new TextBox::SetTextAlignCommand(caretIndex(), m_styleWidget->getProperty().alignment, this));
}

// ---------------------------------------------------------------------------------------------------------------
// The panel's box style: annotation commands, one per real change.

void TextBoxItem::onBorderWidthChanged()
{
    const double width = m_styleWidget->getStyle().borderWidth;
    if (!m_record || qFuzzyCompare(width, m_record->borderWidth))
        return;
    // The record is changed before the command is built from it, and a repeated signal with the
    // same width then stops at the check above.
    m_record->borderWidth = width;
    pushAnnot(undoStack(), new AnnotWidthCommand(m_record, pageItem(), nullptr));
}

void TextBoxItem::onBorderStyleChanged() {}

void TextBoxItem::onBorderColorChanged()
{
    const QColor color = m_styleWidget->getStyle().borderColor;
    if (!m_record || color == m_record->color)
        return;
    m_record->color = color;
    // The flag tells the two colors apart: true goes with the border's color, false with the fill
    // in onBackColorChanged.
    pushAnnot(undoStack(), new AnnotColorCommand(m_record, pageItem(), true, nullptr));
}

void TextBoxItem::onBackColorChanged()
{
    const QColor color = m_styleWidget->getStyle().backColor;
    if (!m_record || color == m_record->fillColor)
        return;
    m_record->fillColor = color;
    pushAnnot(undoStack(), new AnnotColorCommand(m_record, pageItem(), false, nullptr));
}

void TextBoxItem::onOpacityChanged()
{
    // The panel counts in percent and the record in fractions, so 40 becomes 0.4. Because of the
    // division the values are compared with qFuzzyCompare and not for exact equality.
    const double opacity = m_styleWidget->getStyle().opacity / 100.0;
    // The slider and the spin box both report one change: the second finds the record already there.
    if (!m_record || qFuzzyCompare(opacity, m_record->opacity))
        return;
    m_record->opacity = opacity;
    pushAnnot(undoStack(), new AnnotOpacityCommand(m_record, pageItem(), nullptr));
}
