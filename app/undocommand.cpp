#include "app/undocommand.h"

UndoCommand::UndoCommand(bool execOnPush, QUndoCommand *parent)
    : QObject(nullptr), QUndoCommand(parent), execOnPush(execOnPush)
{
}

UndoCommand::~UndoCommand() = default;

void UndoCommand::redo()
{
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
