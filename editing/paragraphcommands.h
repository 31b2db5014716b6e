#pragma once

#include "app/undocommand.h"

#include <pdfengine/pdsdktypes.h>

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSharedPointer>
#include <QWeakPointer>

class EditCellItem;
class IParaLayout;
class IParaUndoItem;
class IParagraph;
class PDFPage;
class PageEditCell;
class PageItem;

namespace VYXEdit {

// One paragraph a paragraph command works on: its cell (which may go), and what replays without the cell.
struct ParagraphEntry
{
    EditCellItem *cell = nullptr;
    QWeakPointer<char> life;
    QPointer<PageItem> pageItem;
    int pageIndex = -1;
    PDFPage *page = nullptr;
    IParaLayout *layout = nullptr;
    IParagraph *paragraph = nullptr;
    QRectF updateRect;
    IParaUndoItem *undo = nullptr;

    static ParagraphEntry of(EditCellItem *cell);
    // The cell to refresh: the entry's own while it lives, else one over the same paragraph on the page.
    EditCellItem *liveCell() const;
};

// Base of the delete and move commands: the repaint of every touched page once and one page-text request.
class ParagraphCommand : public UndoCommand
{
    Q_OBJECT
public:
    ~ParagraphCommand() override;
    QList<ParagraphEntry> entries() const { return m_entries; }

protected:
    ParagraphCommand(bool applyOnPush, const QList<QSharedPointer<PageEditCell>> &cells, QUndoCommand *parent);
    // Repaints each touched page once (ascending), with the union of the recorded and current areas, then asks
    // once for their page text; the recorded areas become the current ones.
    void repaint();

    QList<ParagraphEntry> m_entries;
};

// Deletes the paragraphs of the cells; undo puts the same paragraph objects back and binds each cell to its own.
class ParagraphDeleteCommand : public ParagraphCommand
{
    Q_OBJECT
public:
    explicit ParagraphDeleteCommand(const QList<QSharedPointer<PageEditCell>> &cells, QUndoCommand *parent = nullptr);
    void onRedo() override;
    void onUndo() override;
};

// Moves the paragraphs by (dx, dy) in page space at the push.
class ParagraphMoveCommand : public ParagraphCommand
{
    Q_OBJECT
public:
    ParagraphMoveCommand(const QList<QSharedPointer<PageEditCell>> &cells, double dx, double dy,
                         QUndoCommand *parent = nullptr);
    void onRedo() override;
    void onUndo() override;

private:
    void moveBy(float dx, float dy);
    double m_dx;
    double m_dy;
};

// Moves one side edge of a cell's paragraph (side 1 the right edge, 0 the left) and its top by dy.
class ParagraphResizeCommand : public UndoCommand
{
    Q_OBJECT
public:
    ParagraphResizeCommand(int side, float dx, double dy, EditCellItem *cell, QUndoCommand *parent = nullptr);
    ~ParagraphResizeCommand() override;
    void onRedo() override;
    void onUndo() override;

private:
    void refresh();
    ParagraphEntry m_entry;
    int m_side;
    double m_dx;
    double m_dy;
};

} // namespace VYXEdit
