#pragma once

#include "annotrecord/textproperty.h"
#include "app/undocommand.h"

#include <QPointer>
#include <QRectF>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>

#include <functional>
#include <string>

class EditCellItem;
class IParaLayout;
class IParaUndoItem;
class IParagraph;
class PageItem;
class QUndoStack;
class SignalCenter;

namespace VYXEdit {

// Base of the text and format commands of an edit cell. The change is made once, at construction, through a
// primitive of the cell into a fresh engine undo item; undo and redo replay that item through the page's layout,
// also when the cell is gone (a cell over the same paragraph, if the page has one, is refreshed instead). A
// command without an undo item or paragraph applies nothing and is obsolete. The engine lock is held from the
// first engine call to the last signal; the undo item is released with the command.
class EditTextCommand : public UndoCommand
{
    Q_OBJECT
public:
    // Where the caret goes after a change: the engine's caret, the engine's range, the recorded index, the
    // recorded range, or nowhere.
    enum class Caret { Engine, EngineRange, Index, Range, Unchanged };
    struct Behaviour
    {
        int kind;
        Caret afterRedo;
        Caret afterUndo;
        bool checkOnApply;
        bool checkOnRedo;
        bool checkOnUndo;
        bool addsText = false; // may be refused for characters no font has (see refusedCharacters)
    };

    ~EditTextCommand() override;
    void redo() override;
    void undo() override;
    void onRedo() override;
    void onUndo() override;

    IParaUndoItem *undoItem() const { return m_undo; }
    // Whether the engine refused the change because its text would have run into other text of the page; the
    // command is then obsolete and the user was told why (noRoomText).
    bool refusedForSpace() const { return m_refused; }
    // The characters no font has a glyph for, when the engine refused the change for them (the command is then
    // obsolete and the user was told which); empty otherwise.
    const std::u32string &refusedCharacters() const { return m_refusedChars; }
    // onLine: the edited line had no room for what the change added (typing), rather than the lines below.
    static QString noRoomText(bool onLine = false);
    // Shows noRoomText as a tip over the window, when there is one. Not under the engine lock.
    static void tellNoRoom(bool onLine = false);
    // Why a Backspace at the start of a box changed nothing (boxes are not joined).
    static QString boxStartText();
    // While held (one change sent to several paragraphs), a refusal is kept instead of told; released, the kept
    // one is told only when tell is true (none of them changed).
    static void holdNoRoomTips();
    static void releaseNoRoomTips(bool tell);
    // How many refusals were told since the start (of any kind: no room, a box's start).
    static int noRoomTold();
    int start() const { return m_start; }
    int end() const { return m_end; }

protected:
    EditTextCommand(const Behaviour &behaviour, int start, int end, EditCellItem *cell, QUndoCommand *parent);
    // Runs the primitive with the undo item under the engine lock, then refreshes as a redo does.
    void apply(const std::function<void(EditCellItem *, IParaUndoItem *)> &primitive);

private:
    void replay(bool redo);
    // After a replay that could not act and changed nothing: once the stack has taken the step, it is taken back
    // without replaying, so that the stack's index and clean mark stay with the document.
    void refuseStep(bool undoing);
    // The cell to refresh: the command's own while it lives, else one over the same paragraph on the page.
    EditCellItem *liveCell() const;
    void refresh(EditCellItem *cell, Caret caret, bool check);

    Behaviour m_behaviour;
    int m_start;
    int m_end;
    EditCellItem *m_cell;
    QWeakPointer<char> m_life;
    QPointer<PageItem> m_pageItem;
    int m_pageIndex = -1;
    QWeakPointer<SignalCenter> m_hub;
    QWeakPointer<QUndoStack> m_stack;
    IParaLayout *m_layout = nullptr;
    IParagraph *m_paragraph = nullptr;
    QRectF m_updateRect;
    IParaUndoItem *m_undo = nullptr;
    bool m_refused = false;
    bool m_skipNext = false;
    bool m_refusedOnLine = false;
    std::u32string m_refusedChars;
};

class TextInsertCommand : public EditTextCommand
{
public:
    TextInsertCommand(int index, const QString &text, const TextProperty &property, EditCellItem *cell,
                      QUndoCommand *parent = nullptr);
};

class TextReplaceCommand : public EditTextCommand
{
public:
    TextReplaceCommand(int start, int end, const QString &text, EditCellItem *cell, QUndoCommand *parent = nullptr);
};

class TextRemoveCommand : public EditTextCommand
{
public:
    TextRemoveCommand(int start, int end, EditCellItem *cell, QUndoCommand *parent = nullptr);
};

class TextBackspaceCommand : public EditTextCommand
{
public:
    TextBackspaceCommand(int index, EditCellItem *cell, QUndoCommand *parent = nullptr);
};

class TextInsertReturnCommand : public EditTextCommand
{
public:
    TextInsertReturnCommand(int index, EditCellItem *cell, QUndoCommand *parent = nullptr);
};

class SetFontCommand : public EditTextCommand
{
public:
    SetFontCommand(int start, int end, int fontIndex, EditCellItem *cell, QUndoCommand *parent = nullptr);
};

class SetFontSizeCommand : public EditTextCommand
{
public:
    SetFontSizeCommand(int start, int end, float size, EditCellItem *cell, QUndoCommand *parent = nullptr);
};

class SetFontColorCommand : public EditTextCommand
{
public:
    SetFontColorCommand(int start, int end, unsigned int color, EditCellItem *cell, QUndoCommand *parent = nullptr);
};

class SetTextAlignCommand : public EditTextCommand
{
public:
    SetTextAlignCommand(int start, int end, int alignment, EditCellItem *cell, QUndoCommand *parent = nullptr);
};

// The style and script toggles: one class each, the primitive chosen by the class.
#define VYXEDIT_RANGE_COMMAND(Name)                                                                                    \
    class Name : public EditTextCommand                                                                                \
    {                                                                                                                  \
    public:                                                                                                            \
        Name(int start, int end, EditCellItem *cell, QUndoCommand *parent = nullptr);                                 \
    };
VYXEDIT_RANGE_COMMAND(SetTextBoldCommand)
VYXEDIT_RANGE_COMMAND(SetTextItalicCommand)
VYXEDIT_RANGE_COMMAND(SetTextUnderlineCommand)
VYXEDIT_RANGE_COMMAND(SetTextStrikeoutCommand)
VYXEDIT_RANGE_COMMAND(SetTextSuperScriptCommand)
VYXEDIT_RANGE_COMMAND(SetTextSubScriptCommand)
VYXEDIT_RANGE_COMMAND(SetTextNoScriptCommand)
#undef VYXEDIT_RANGE_COMMAND

} // namespace VYXEdit
