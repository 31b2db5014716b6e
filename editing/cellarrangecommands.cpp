/*
 * Arranges whole paragraphs as undoable commands: lining up, even spacing, mirroring and turning.
 * A command takes its entries and their starting boxes when built, works in page space with y
 * upwards, and on redo moves or transforms the paragraphs under the engine lock before refresh
 * lets cells and pages follow. Lining up and spacing remember the distance moved per entry in
 * m_moved, which moveBack reverses by index; mirroring and turning keep an engine undo item per
 * entry instead. A command with too few paragraphs marks itself obsolete so that the undo stack
 * drops it.
 */
#include "editing/cellarrangecommands.h"

#include "app/enginelocker.h"
#include "document/pdfpage.h"
#include "document/bus/signalcenter.h"
#include "editing/editcellitem.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <pdfengine/iparagraph.h>
#include <pdfengine/vyxengine.h>

#include <QMap>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace VYXEdit {

namespace {

// Corners run bottom left, bottom right, top right, top left. On an upright box the two candidates
// are equal; on a slightly tilted one the outer of the two counts.
float leftOf(const PDSDK_FloatBox &b) { return std::min(b.points[0].x, b.points[3].x); }
float rightOf(const PDSDK_FloatBox &b) { return std::max(b.points[1].x, b.points[2].x); }
float bottomOf(const PDSDK_FloatBox &b) { return std::min(b.points[0].y, b.points[1].y); }
float topOf(const PDSDK_FloatBox &b) { return std::max(b.points[2].y, b.points[3].y); }
// Middle of the diagonal between bottom right and top left, which is the centre of a turned box as
// well.
float centreX(const PDSDK_FloatBox &b) { return (b.points[1].x + b.points[3].x) / 2; }
float centreY(const PDSDK_FloatBox &b) { return (b.points[1].y + b.points[3].y) / 2; }

} // namespace

CellArrangeCommand::CellArrangeCommand(const QList<QSharedPointer<PageEditCell>> &cells, QUndoCommand *parent)
    : UndoCommand(true, parent)
{
    EngineLocker lock;
    for (const QSharedPointer<PageEditCell> &held : cells) {
        EditCellItem *cell = EditCellItem::fromCell(held.data());
        // Cells without an item or paragraph are left out of both lists, so m_boxes.at(i) stays
        // the starting box of m_entries.at(i).
        if (!cell || !cell->paragraph())
            continue;
        m_entries.append(ParagraphEntry::of(cell));
        m_boxes.append(boxOf(cell->paragraph()));
    }
}

PDSDK_FloatBox CellArrangeCommand::boxOf(IParagraph *paragraph)
{
    // Engine lock held by the caller.
    PDSDK_FloatBox box;
    paragraph->getBox(&box);
    return box;
}

bool CellArrangeCommand::same(float a, float b)
{
    // The tolerance grows with the values: 500 and 500.004 are the same (400 <= 500), 500 and
    // 500.01 are not (1000 > 500). If either value is 0, nothing but exact equality passes.
    return std::fabs(a - b) * 100000.0f <= std::min(std::fabs(a), std::fabs(b));
}

void CellArrangeCommand::refresh()
{
    // Keyed by page index, so a page that holds several entries is redrawn once. An entry whose
    // cell has gone still brings its page in.
    QMap<int, QPointer<PageItem>> pages;
    for (ParagraphEntry &entry : m_entries) {
        if (EditCellItem *cell = entry.liveCell())
            cell->updatePosSize();
        if (entry.pageItem)
            pages.insert(entry.pageItem->pageIndex(), entry.pageItem);
    }
    QList<int> touched;
    QSharedPointer<SignalCenter> hub;
    for (auto it = pages.constBegin(); it != pages.constEnd(); ++it) {
        if (!it.value())
            continue;
        if (DocumentView *view = it.value()->getDocumentView())
            view->updateRenderView(it.key(), it.value()->boundingRect());
        // The first page that has a hub supplies it, and one signal carries the whole list of
        // touched pages.
        if (!hub)
            hub = it.value()->signalCenter();
        touched.append(it.key());
    }
    if (hub && !touched.isEmpty())
        Q_EMIT hub->needParsePages(touched);
}

// Align

EditCellsAlignCommand::EditCellsAlignCommand(const QList<QSharedPointer<PageEditCell>> &cells, int mode,
                                             QUndoCommand *parent)
    : CellArrangeCommand(cells, parent), m_mode(mode)
{
    // The bounds come from the starting boxes and stay fixed, so a later redo aims at the same
    // lines. Left edges at 40, 55 and 62 give m_left 40, and mode 0 then moves the paragraphs by
    // 0, -15 and -22.
    for (int i = 0; i < m_boxes.size(); ++i) {
        const PDSDK_FloatBox &b = m_boxes.at(i);
        m_left = i == 0 ? leftOf(b) : std::min(m_left, leftOf(b));
        m_right = i == 0 ? rightOf(b) : std::max(m_right, rightOf(b));
        m_bottom = i == 0 ? bottomOf(b) : std::min(m_bottom, bottomOf(b));
        m_top = i == 0 ? topOf(b) : std::max(m_top, topOf(b));
    }
    if (m_entries.isEmpty())
        setObsolete(true);
}

void EditCellsAlignCommand::onRedo()
{
    VYX_LogPrint(QStringLiteral("onRedo %1 called").arg(__LINE__));
    if (m_entries.isEmpty())
        return;
    EngineLocker lock;
    m_moved.clear();
    for (const ParagraphEntry &entry : std::as_const(m_entries)) {
        // Read again rather than taken from m_boxes: the distance must fit where the paragraph
        // lies now, while the target line stays the stored one.
        const PDSDK_FloatBox box = boxOf(entry.paragraph);
        float pageX = 0, pageY = 0;
        if (m_mode >= 6 && entry.page) {
            const PDSDK_FloatRect media = entry.page->mediaBox();
            pageX = (media.x1 + media.x2) / 2;
            pageY = (media.y1 + media.y2) / 2;
        }
        float dx = 0, dy = 0;
        switch (m_mode) {
        case 0: dx = same(leftOf(box), m_left) ? 0 : m_left - leftOf(box); break;
        case 1: dx = same(rightOf(box), m_right) ? 0 : m_right - rightOf(box); break;
        case 2: dy = same(topOf(box), m_top) ? 0 : m_top - topOf(box); break;
        case 3: dy = same(bottomOf(box), m_bottom) ? 0 : m_bottom - bottomOf(box); break;
        // With the selection reaching from 100 to 300 the target is 200, so a box centred at 170
        // goes up by 30.
        case 4: {
            const float target = (m_bottom + m_top) / 2;
            dy = same(centreY(box), target) ? 0 : target - centreY(box);
            break;
        }
        case 5: {
            const float target = (m_left + m_right) / 2;
            dx = same(centreX(box), target) ? 0 : target - centreX(box);
            break;
        }
        case 6:
            // One axis out of place is enough to apply both distances; the other is then 0 or
            // tiny.
            if (!same(centreY(box), pageY) || !same(centreX(box), pageX)) {
                dx = pageX - centreX(box);
                dy = pageY - centreY(box);
            }
            break;
        case 7: dx = same(centreX(box), pageX) ? 0 : pageX - centreX(box); break;
        case 8: dy = same(centreY(box), pageY) ? 0 : pageY - centreY(box); break;
        default: break;
        }
        if (dx != 0 || dy != 0)
            entry.paragraph->move(dx, dy, nullptr);
        // Recorded even when nothing moved, because moveBack pairs distances with entries by
        // index.
        m_moved.append(QPointF(dx, dy));
    }
    refresh();
}

void CellArrangeCommand::moveBack()
{
    // Back by what the redo moved: a moved paragraph's box is laid out again, so its edges are no measure.
    for (int i = 0; i < m_entries.size() && i < m_moved.size(); ++i) {
        const QPointF d = m_moved.at(i);
        if (!d.isNull())
            m_entries.at(i).paragraph->move(-float(d.x()), -float(d.y()), nullptr);
    }
    // Emptied so that a second call would move nothing; the next redo fills it again.
    m_moved.clear();
}

void EditCellsAlignCommand::onUndo()
{
    VYX_LogPrint(QStringLiteral("onUndo %1 called").arg(__LINE__));
    EngineLocker lock;
    moveBack();
    refresh();
}

// Distribute

EditCellsDistributeCommand::EditCellsDistributeCommand(const QList<QSharedPointer<PageEditCell>> &cells, int mode,
                                                       QUndoCommand *parent)
    : CellArrangeCommand(cells, parent), m_mode(mode)
{
    // The outer two stay where they are, so with fewer than three there is nothing to space.
    if (m_entries.size() < 3)
        setObsolete(true);
}

float EditCellsDistributeCommand::centre(const PDSDK_FloatBox &box) const
{
    return m_mode == 0 ? centreX(box) : box.points[0].y + (box.points[2].y - box.points[0].y) / 2;
}

QList<int> EditCellsDistributeCommand::order() const
{
    // Sorting uses the stored boxes and keeps the selection order for equal centres, so each redo
    // gets the same order whatever the layout has become.
    QList<int> indexes;
    for (int i = 0; i < m_entries.size(); ++i)
        indexes.append(i);
    // Sorted by the very centre that is spaced, so that the outer two are the outer centres.
    std::stable_sort(indexes.begin(), indexes.end(),
                     [this](int a, int b) { return centre(m_boxes.at(a)) < centre(m_boxes.at(b)); });
    return indexes;
}

void EditCellsDistributeCommand::onRedo()
{
    VYX_LogPrint(QStringLiteral("onRedo %1 called").arg(__LINE__));
    if (m_entries.size() < 3)
        return;
    EngineLocker lock;
    const QList<int> sorted = order();
    const float first = centre(m_boxes.at(sorted.first()));
    const float last = centre(m_boxes.at(sorted.last()));
    // Centres at 100, 150, 180 and 400 give a step of 100 and targets 200 and 300: the second
    // paragraph moves by 50, the third by 120.
    const float step = (last - first) / float(sorted.size() - 1);
    float target = first;
    // Filled with null distances up front and indexed by entry, not by sorted place. The outer two
    // and the skipped ones stay null, which moveBack takes as not moved.
    m_moved = QList<QPointF>(m_entries.size());
    for (int k = 1; k < sorted.size() - 1; ++k) {
        target += step;
        const int i = sorted.at(k);
        const float value = centre(m_boxes.at(i));
        // The target has already advanced, so skipping a paragraph that is in place does not shift
        // the targets after it.
        if (same(value, target))
            continue;
        const QPointF d = m_mode == 0 ? QPointF(target - value, 0) : QPointF(0, target - value);
        m_entries.at(i).paragraph->move(float(d.x()), float(d.y()), nullptr);
        m_moved[i] = d;
    }
    refresh();
}

void EditCellsDistributeCommand::onUndo()
{
    VYX_LogPrint(QStringLiteral("onUndo %1 called").arg(__LINE__));
    if (m_entries.size() < 3)
        return;
    EngineLocker lock;
    moveBack();
    refresh();
}

// Flip and rotate

EditCellsTransformCommand::EditCellsTransformCommand(const QList<QSharedPointer<PageEditCell>> &cells, float a,
                                                     float b, float c, float d, QUndoCommand *parent)
    : CellArrangeCommand(cells, parent), m_a(a), m_b(b), m_c(c), m_d(d)
{
    if (m_entries.isEmpty())
        setObsolete(true);
}

EditCellsTransformCommand::~EditCellsTransformCommand()
{
    // The undo items belong to this command and are released under the engine lock. An entry that
    // was never transformed may have none.
    EngineLocker lock;
    for (ParagraphEntry &entry : m_entries) {
        if (entry.undo)
            entry.undo->release();
    }
}

void EditCellsTransformCommand::onRedo()
{
    VYX_LogPrint(QStringLiteral("onRedo %1 called").arg(__LINE__));
    EngineLocker lock;
    for (ParagraphEntry &entry : m_entries) {
        // Recorded once, at the push; later redos and undos replay the snapshot (a turn about a box centre that
        // moves with the layout would not turn back exactly by its inverse).
        if (!entry.undo) {
            entry.undo = VYX_CreateParaUndoItem(20);
            // Without an undo item the paragraph is left as it is, since the turn could not be
            // taken back; the next redo tries again to create one.
            if (entry.undo)
                entry.paragraph->transform(m_a, m_b, m_c, m_d, entry.undo);
        } else if (entry.layout) {
            entry.undo->redo(entry.layout);
        }
    }
    refresh();
}

void EditCellsTransformCommand::onUndo()
{
    VYX_LogPrint(QStringLiteral("onUndo %1 called").arg(__LINE__));
    EngineLocker lock;
    // Backwards, so that the paragraph transformed last is restored first.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->undo && it->layout)
            it->undo->undo(it->layout);
    }
    refresh();
}

// Negates x and keeps y: a point 10 to the right of the centre lands 10 to its left.
EditCellsHFlipCommand::EditCellsHFlipCommand(const QList<QSharedPointer<PageEditCell>> &cells, QUndoCommand *parent)
    : EditCellsTransformCommand(cells, -1, 0, 0, 1, parent)
{
}

// Keeps x and negates y: a point 10 above the centre lands 10 below it.
EditCellsVFlipCommand::EditCellsVFlipCommand(const QList<QSharedPointer<PageEditCell>> &cells, QUndoCommand *parent)
    : EditCellsTransformCommand(cells, 1, 0, 0, -1, parent)
{
}

namespace {

// Cosine and sine of a turn, exact for quarter turns (so that turned boxes stay upright).
QPointF turnOf(float degrees)
{
    // fmod keeps the sign, so -90 gives -1 quarter and 450 gives 1. The double modulo below brings
    // that into 0 to 3: -1 becomes 3, which is cosine 0 and sine -1. std::cos of a quarter turn
    // would leave a tiny remainder instead of 0.
    const double d = std::fmod(double(degrees), 360.0);
    const double quarters = d / 90.0;
    if (std::fabs(quarters - std::round(quarters)) < 1e-9) {
        static const QPointF exact[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        return exact[((int(std::round(quarters)) % 4) + 4) % 4];
    }
    const double radians = qDegreesToRadians(d);
    return QPointF(std::cos(radians), std::sin(radians));
}

} // namespace

// Page space has y upwards, so a clockwise turn on screen takes (x, y) to (x cos + y sin, y cos - x sin).
EditCellsRotateCommand::EditCellsRotateCommand(const QList<QSharedPointer<PageEditCell>> &cells, float degrees,
                                               QUndoCommand *parent)
    : EditCellsTransformCommand(cells, float(turnOf(degrees).x()), -float(turnOf(degrees).y()),
                                float(turnOf(degrees).y()), float(turnOf(degrees).x()), parent)
{
}

} // namespace VYXEdit
