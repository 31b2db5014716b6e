#pragma once

#include "annotrecord/annotdata.h"
#include "annotrecord/textproperty.h"
#include "app/undocommand.h"

#include <pdfengine/pdsdktypes.h>

#include <QDateTime>
#include <QPointer>
#include <QRectF>
#include <QSharedPointer>
#include <QWeakPointer>

#include <string>

class DocBusinessController;
class DocumentView;
class IAnnotation;
class IParaUndoItem;
class PageItem;
class TextBoxItem;

// The undo commands of a text box's text and character formats. Each applies its change once, in its constructor,
// through a primitive of the item, recording it into an engine paragraph undo item; undo and redo replay that item
// on the annotation. A command outlives its item: it finds the annotation again from the shared record's handle
// (the record survives a delete and its undo), and only the caret and the redraw are skipped while the item is
// gone. Engine calls run under the engine lock; the caret moves and redraws follow once it is released. GUI
// thread only; commands never merge.
namespace TextBox {

// Where the caret goes after a step.
enum class Caret {
    Keep,        // caret and selection untouched
    Engine,      // the engine's caret, no selection
    EngineRange, // the engine's range
    Index,       // the command's index, no selection
    Range,       // the command's start to end
};

struct Behaviour
{
    int kind = 0;                   // of the engine undo item
    bool appearanceAtBuild = true;  // the caret and redraw after the change wait for the annotation's update
    bool appearanceOnReplay = true; // undo and redo rebuild the appearance
    Caret build = Caret::Keep;
    Caret redo = Caret::Keep;
    Caret undo = Caret::Keep;
    bool wholePage = false; // redraw the whole page item, not only the box
};

class TextBoxCommand : public UndoCommand
{
    Q_OBJECT
public:
    ~TextBoxCommand() override;

    void onRedo() override;
    void onUndo() override;

    // Whether the constructor's change reached the annotation (false: the caret and redraw were skipped).
    bool applied() const { return m_applied; }
    QSharedPointer<vyx::AnnotData> record() const { return m_record; }

protected:
    TextBoxCommand(const Behaviour &behaviour, TextBoxItem *item, QUndoCommand *parent);
    // Runs the change: the primitive under the lock, then the caret and redraw.
    void build();
    // The primitive; the engine lock is held.
    virtual void apply(TextBoxItem *item, IParaUndoItem *undo) = 0;
    // After the lock is released, before the caret moves.
    virtual void afterApply(TextBoxItem *) {}
    // Set by apply when the engine refused the text for characters no font has: the command is then obsolete,
    // and the user is told which.
    std::u32string m_refusedChars;

    int m_index = -1;
    int m_start = -1;
    int m_end = -1;
    QRectF m_refresh;

private:
    void replay(bool redo);
    IAnnotation *findAnnot() const;
    // The modification date into the annotation (an invalid one is left out) and the record. Under the lock.
    void writeDate(IAnnotation *annot, const QDateTime &date);
    void moveCaret(Caret caret, int engineCaret, int first, int last);
    // Draws the command's area again, with the area of a box that followed its annotation (empty when none did).
    void refresh(const QRectF &moved);
    // Lets the box follow its annotation's rectangle; the old and new box together when it moved, else empty.
    QRectF followAnnot();

    Behaviour m_behaviour;
    QPointer<TextBoxItem> m_item;
    QSharedPointer<vyx::AnnotData> m_record;
    QPointer<PageItem> m_page;
    QPointer<DocumentView> m_view;
    QWeakPointer<DocBusinessController> m_controller;
    IParaUndoItem *m_undo = nullptr;
    bool m_applied = false;
    // Undo gives the annotation back the date it had; redo the date of the change.
    QDateTime m_oldDate;
    QDateTime m_newDate;
    // And the rectangle: the annotation grows with its text, and the paragraph's states do not hold it.
    PDSDK_FloatRect m_oldRect;
    PDSDK_FloatRect m_newRect;
};

class TextInsertCommand : public TextBoxCommand
{
    Q_OBJECT
public:
    TextInsertCommand(int index, const QString &text, const TextProperty &property, TextBoxItem *item,
                      QUndoCommand *parent = nullptr);

protected:
    void apply(TextBoxItem *item, IParaUndoItem *undo) override;

private:
    QString m_text;
    TextProperty m_property;
};

class TextRemoveCommand : public TextBoxCommand
{
    Q_OBJECT
public:
    TextRemoveCommand(int start, int end, TextBoxItem *item, QUndoCommand *parent = nullptr);

protected:
    void apply(TextBoxItem *item, IParaUndoItem *undo) override;
};

class TextBackspaceCommand : public TextBoxCommand
{
    Q_OBJECT
public:
    TextBackspaceCommand(int index, TextBoxItem *item, QUndoCommand *parent = nullptr);

protected:
    void apply(TextBoxItem *item, IParaUndoItem *undo) override;
};

class TextInsertReturnCommand : public TextBoxCommand
{
    Q_OBJECT
public:
    TextInsertReturnCommand(int index, TextBoxItem *item, QUndoCommand *parent = nullptr);

protected:
    void apply(TextBoxItem *item, IParaUndoItem *undo) override;
};

class SetFontCommand : public TextBoxCommand
{
    Q_OBJECT
public:
    SetFontCommand(int start, int end, int fontIndex, TextBoxItem *item, QUndoCommand *parent = nullptr);

protected:
    void apply(TextBoxItem *item, IParaUndoItem *undo) override;

private:
    int m_font = -1;
};

class SetFontSizeCommand : public TextBoxCommand
{
    Q_OBJECT
public:
    SetFontSizeCommand(int start, int end, float size, TextBoxItem *item, QUndoCommand *parent = nullptr);

protected:
    void apply(TextBoxItem *item, IParaUndoItem *undo) override;
    void afterApply(TextBoxItem *item) override;

private:
    float m_size = 0.0f;
    bool m_grew = false;
};

class SetFontColorCommand : public TextBoxCommand
{
    Q_OBJECT
public:
    SetFontColorCommand(int start, int end, unsigned int color, TextBoxItem *item, QUndoCommand *parent = nullptr);

protected:
    void apply(TextBoxItem *item, IParaUndoItem *undo) override;

private:
    unsigned int m_color = 0;
};

// The seven range formats share one shape: a kind and a primitive.
class RangeFormatCommand : public TextBoxCommand
{
    Q_OBJECT
public:
    using Primitive = void (TextBoxItem::*)(int, int, IParaUndoItem *);

protected:
    RangeFormatCommand(const Behaviour &behaviour, Primitive primitive, int start, int end, TextBoxItem *item,
                       QUndoCommand *parent);
    void apply(TextBoxItem *item, IParaUndoItem *undo) override;

private:
    Primitive m_primitive;
};

class SetTextBoldCommand : public RangeFormatCommand
{
    Q_OBJECT
public:
    SetTextBoldCommand(int start, int end, TextBoxItem *item, QUndoCommand *parent = nullptr);
};

class SetTextItalicCommand : public RangeFormatCommand
{
    Q_OBJECT
public:
    SetTextItalicCommand(int start, int end, TextBoxItem *item, QUndoCommand *parent = nullptr);
};

class SetTextUnderlineCommand : public RangeFormatCommand
{
    Q_OBJECT
public:
    SetTextUnderlineCommand(int start, int end, TextBoxItem *item, QUndoCommand *parent = nullptr);
};

class SetTextStrikeoutCommand : public RangeFormatCommand
{
    Q_OBJECT
public:
    SetTextStrikeoutCommand(int start, int end, TextBoxItem *item, QUndoCommand *parent = nullptr);
};

class SetTextSuperScriptCommand : public RangeFormatCommand
{
    Q_OBJECT
public:
    SetTextSuperScriptCommand(int start, int end, TextBoxItem *item, QUndoCommand *parent = nullptr);
};

class SetTextSubScriptCommand : public RangeFormatCommand
{
    Q_OBJECT
public:
    SetTextSubScriptCommand(int start, int end, TextBoxItem *item, QUndoCommand *parent = nullptr);
};

class SetTextNoScriptCommand : public RangeFormatCommand
{
    Q_OBJECT
public:
    SetTextNoScriptCommand(int start, int end, TextBoxItem *item, QUndoCommand *parent = nullptr);
};

class SetTextAlignCommand : public TextBoxCommand
{
    Q_OBJECT
public:
    SetTextAlignCommand(int index, int alignment, TextBoxItem *item, QUndoCommand *parent = nullptr);

protected:
    void apply(TextBoxItem *item, IParaUndoItem *undo) override;

private:
    int m_alignment = 0;
};

} // namespace TextBox
