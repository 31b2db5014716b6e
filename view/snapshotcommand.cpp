/*
 * Restores a stored view snapshot: the later one on redo, the earlier one on undo. The view is
 * held by a plain pointer and not owned, so it must outlive the command; a null view leaves only
 * the log line.
 */
#include "view/snapshotcommand.h"

#include "view/documentview.h"

#include <pdfengine/vyxengine.h>

SnapShotCommand::SnapShotCommand(DocumentView *view, const ViewSnapshot &after, const ViewSnapshot &before,
                                 QUndoCommand *parent)
    : UndoCommand(false, parent), m_view(view), m_after(after), m_before(before)
{
}

SnapShotCommand::~SnapShotCommand() = default;

void SnapShotCommand::onRedo()
{
    VYX_LogPrint(QStringLiteral("onRedo %1 called").arg(__LINE__));
    if (m_view)
        m_view->restoreSnapshot(m_after);
}

void SnapShotCommand::onUndo()
{
    VYX_LogPrint(QStringLiteral("onUndo %1 called").arg(__LINE__));
    if (m_view)
        m_view->restoreSnapshot(m_before);
}
