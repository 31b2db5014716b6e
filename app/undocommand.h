#pragma once

#include <QObject>
#include <QUndoCommand>

class QKeyEvent;
class QUndoStack;

// Base of every undoable document change. With execOnPush false the push only records a change its creator has
// already made: the first redo() is swallowed and onRedo() runs only on later redos.
class UndoCommand : public QObject, public QUndoCommand
{
    Q_OBJECT
public:
    explicit UndoCommand(bool execOnPush, QUndoCommand *parent = nullptr);
    ~UndoCommand() override;

    void redo() override;
    void undo() override;

    virtual void onRedo();
    virtual void onUndo();

protected:
    bool execOnPush;
};

// Which way a key steps the document's history: -1 undo (Ctrl+Z and the platform's undo key), 1 redo (Ctrl+Y,
// Ctrl+Shift+Z and the platform's redo keys), 0 neither. For the text inputs that claim these keys from the window.
int undoKeyStep(const QKeyEvent *event);
// Undoes or redoes one step of stack as the key says, when it can; false when the key is neither.
bool stepByUndoKey(const QKeyEvent *event, QUndoStack *stack);
