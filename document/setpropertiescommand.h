#pragma once

#include "app/pdfdocinfo.h"
#include "app/undocommand.h"

#include <QSharedPointer>

class DocBusinessController;

// An undoable change of the document's properties: redo queues the write of the new record, undo that of the
// old one. Pushing it applies it at once.
class SetPropertiesCommand : public UndoCommand
{
    Q_OBJECT
public:
    SetPropertiesCommand(const PdfDocInfo &oldInfo, const PdfDocInfo &newInfo,
                         const QSharedPointer<DocBusinessController> &controller, QUndoCommand *parent = nullptr);

    void onRedo() override;
    void onUndo() override;

private:
    void queueWrite(const PdfDocInfo &info);

    // Weak: the controller owns the undo stack that owns this command.
    QWeakPointer<DocBusinessController> m_controller;
    PdfDocInfo m_oldInfo;
    PdfDocInfo m_newInfo;
};
