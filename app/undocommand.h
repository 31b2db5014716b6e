#pragma once

#include <QObject>
#include <QUndoCommand>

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
