#pragma once

#include "app/undocommand.h"
#include "view/pagecropframe.h"

#include <pdfengine/pdsdktypes.h>

#include <QList>
#include <QMap>
#include <QPointer>

class DocBusinessController;
class DocumentView;

// One press of Apply in the crop mode: the crop boxes and page item states of the pages it cropped. Undo and redo
// swap each page's engine crop box with the one recorded and put the page item back as it was; boxes are never
// recomputed, so they do not drift. GUI thread only; engine calls under the engine lock.
class CropUndoCommand : public UndoCommand
{
    Q_OBJECT
public:
    explicit CropUndoCommand(DocumentView *view, QUndoCommand *parent = nullptr);
    ~CropUndoCommand() override;

    // The page states to restore on undo; Apply appends each page's state before its crop.
    QList<ST_CropCommand> &CropCommanList() { return undoList; }
    void setLastCropRect(int pageIndex, const PDSDK_FloatRect &box);
    QMap<int, PDSDK_FloatRect> lastCropRects() const { return lastCropRect; }

    // The pages were cropped already: the redo of the push only arms the command.
    void markApplied() { execOnPush = false; }

    void onUndo() override;
    void onRedo() override;

    // Sets the crop box of a page and reloads it, under the engine lock. old receives the box it had, size the
    // page's new size in view units at zoom 1. False (nothing changed) without such a page.
    static bool setPageCropBox(DocBusinessController *controller, int page, const PDSDK_FloatRect &box,
                               PDSDK_FloatRect *old, QSizeF *size);
    // After the crop boxes of pages changed: their texts, their cached images and one crop-changed message.
    static void refreshCroppedPages(DocumentView *view, const QList<int> &pages);

private:
    void exchange(bool undo);

    QPointer<DocumentView> view;
    QList<ST_CropCommand> undoList;
    QList<ST_CropCommand> redoList;
    QMap<int, PDSDK_FloatRect> lastCropRect;
};
