/*
 * Lets a command either perform its change or merely record it, and turns undo and redo keys into
 * steps of a QUndoStack. The stack calls redo() during push, which is where execOnPush takes
 * effect. stepByUndoKey gets the direction from undoKeyStep and reports whether the key was
 * recognised, not whether a step was made.
 */
#include "app/undocommand.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QUndoStack>

UndoCommand::UndoCommand(bool execOnPush, QUndoCommand *parent)
    : QObject(nullptr), QUndoCommand(parent), execOnPush(execOnPush)
{
}

UndoCommand::~UndoCommand() = default;

void UndoCommand::redo()
{
    // The swallowed call sets the flag, so a redo after an undo does run onRedo().
    if (execOnPush)
        onRedo();
    else
        execOnPush = true;
}

void UndoCommand::undo()
{
    onUndo();
}

void UndoCommand::onRedo() {}

void UndoCommand::onUndo() {}

int undoKeyStep(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (event->matches(QKeySequence::Undo) || (mods == Qt::ControlModifier && key == Qt::Key_Z))
        return -1;
    if (event->matches(QKeySequence::Redo) || (mods == Qt::ControlModifier && key == Qt::Key_Y) ||
        (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_Z))
        return 1;
    return 0;
}

bool stepByUndoKey(const QKeyEvent *event, QUndoStack *stack)
{
    const int step = undoKeyStep(event);
    if (step == 0)
        return false;
    // Still claimed without a stack, as it is when there is nothing to undo.
    if (!stack)
        return true;
    if (step < 0 && stack->canUndo())
        stack->undo();
    else if (step > 0 && stack->canRedo())
        stack->redo();
    return true;
}
