/*
 * Makes a property change undoable by queuing a write task with the new record on redo and the old
 * one on undo. Each task carries a whole record, so no difference between the two is worked out.
 */
#include "document/setpropertiescommand.h"

#include "document/docbusinesscontroller.h"
#include "document/setpropertiestask.h"

#include <pdfengine/vyxengine.h>

SetPropertiesCommand::SetPropertiesCommand(const PdfDocInfo &oldInfo, const PdfDocInfo &newInfo,
                                           const QSharedPointer<DocBusinessController> &controller,
                                           QUndoCommand *parent)
    : UndoCommand(true, parent), m_controller(controller), m_oldInfo(oldInfo), m_newInfo(newInfo)
{
}

void SetPropertiesCommand::onRedo()
{
    VYX_LogPrint(QStringLiteral("onRedo 981 called"));
    queueWrite(m_newInfo);
}

void SetPropertiesCommand::onUndo()
{
    VYX_LogPrint(QStringLiteral("onUndo 991 called"));
    queueWrite(m_oldInfo);
}

void SetPropertiesCommand::queueWrite(const PdfDocInfo &info)
{
    // The strong reference keeps the controller alive while the task is built and queued. Without
    // a controller or document nothing is queued.
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    if (!controller || !controller->doc())
        return;
    auto *req = new SetProPertiesReqParam;
    req->document = controller->doc();
    req->info = info;
    controller->addTask(QSharedPointer<AbstractTask>(new SetProPertiesTask(QSharedPointer<vyx::TaskReqParam>(req))));
}
