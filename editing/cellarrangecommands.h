#pragma once

#include "editing/paragraphcommands.h"

#include <QPointF>

namespace VYXEdit {

// Base of the commands that arrange a page's selected cells as objects: the paragraphs are moved or turned
// through the paragraphs themselves (cells may go meanwhile), then the cells follow and each page is drawn again.
class CellArrangeCommand : public UndoCommand
{
    Q_OBJECT
protected:
    CellArrangeCommand(const QList<QSharedPointer<PageEditCell>> &cells, QUndoCommand *parent);
    void refresh();
    static PDSDK_FloatBox boxOf(IParagraph *paragraph);
    // Equal within one part in 100000 of the smaller.
    static bool same(float a, float b);
    // Undoes the moves the last redo made.
    void moveBack();

    QList<ParagraphEntry> m_entries;
    QList<PDSDK_FloatBox> m_boxes;
    QList<QPointF> m_moved;
};

// Lines the cells up: 0 left, 1 right, 2 top, 3 bottom, 4 centre y, 5 centre x (on the selection's bounds), 6 page
// centre, 7 page centre x, 8 page centre y.
class EditCellsAlignCommand : public CellArrangeCommand
{
    Q_OBJECT
public:
    EditCellsAlignCommand(const QList<QSharedPointer<PageEditCell>> &cells, int mode, QUndoCommand *parent = nullptr);
    void onRedo() override;
    void onUndo() override;

private:
    int m_mode;
    float m_left = 0, m_right = 0, m_bottom = 0, m_top = 0;
};

// Spaces three or more cells evenly between the outer two: 0 horizontally, else vertically (by their centres).
class EditCellsDistributeCommand : public CellArrangeCommand
{
    Q_OBJECT
public:
    EditCellsDistributeCommand(const QList<QSharedPointer<PageEditCell>> &cells, int mode,
                               QUndoCommand *parent = nullptr);
    void onRedo() override;
    void onUndo() override;

private:
    // Entry indexes sorted by the centre along the axis, from the stored boxes.
    QList<int> order() const;
    float centre(const PDSDK_FloatBox &box) const;
    int m_mode;
};

// Turns each paragraph about its box centre by the linear map (a b / c d) at the push; undo and redo replay what
// the engine recorded.
class EditCellsTransformCommand : public CellArrangeCommand
{
    Q_OBJECT
public:
    ~EditCellsTransformCommand() override;
    void onRedo() override;
    void onUndo() override;

protected:
    EditCellsTransformCommand(const QList<QSharedPointer<PageEditCell>> &cells, float a, float b, float c, float d,
                              QUndoCommand *parent);

private:
    float m_a, m_b, m_c, m_d;
};

class EditCellsHFlipCommand : public EditCellsTransformCommand
{
public:
    explicit EditCellsHFlipCommand(const QList<QSharedPointer<PageEditCell>> &cells, QUndoCommand *parent = nullptr);
};

class EditCellsVFlipCommand : public EditCellsTransformCommand
{
public:
    explicit EditCellsVFlipCommand(const QList<QSharedPointer<PageEditCell>> &cells, QUndoCommand *parent = nullptr);
};

// A turn by degrees as seen on screen: positive clockwise (90 a quarter turn clockwise, -90 anticlockwise).
class EditCellsRotateCommand : public EditCellsTransformCommand
{
public:
    EditCellsRotateCommand(const QList<QSharedPointer<PageEditCell>> &cells, float degrees,
                           QUndoCommand *parent = nullptr);
};

} // namespace VYXEdit
