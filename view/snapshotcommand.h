#pragma once

#include "app/undocommand.h"
#include "app/viewsnapshot.h"

class DocumentView;

// One step of the view history: the view's position before and after a move. Pushed with the flag false, so
// the push itself does not move the view.
class SnapShotCommand : public UndoCommand
{
    Q_OBJECT
public:
    SnapShotCommand(DocumentView *view, const ViewSnapshot &after, const ViewSnapshot &before,
                    QUndoCommand *parent = nullptr);
    ~SnapShotCommand() override;

    void onRedo() override;
    void onUndo() override;

    ViewSnapshot after() const { return m_after; }
    ViewSnapshot before() const { return m_before; }
    // Pages were removed, put back or moved: the entry follows its pages.
    void setSnapshots(const ViewSnapshot &after, const ViewSnapshot &before)
    {
        m_after = after;
        m_before = before;
    }

private:
    DocumentView *m_view = nullptr;
    ViewSnapshot m_after;
    ViewSnapshot m_before;
};
