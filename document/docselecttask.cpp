#include "document/docselecttask.h"

#include "document/pagetextstore.h"
#include "document/pdfbase.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"

#include <pdfengine/iannot.h>
#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>

#include <QDebug>

#include <algorithm>
#include <limits>

namespace {

// Tolerances (page units) of the character look-up: a hover shows only what is close to the pointer, a drag always
// reaches the nearest character.
constexpr float kHoverTolerance = 15.0f;
constexpr float kDragTolerance = 30000.0f;

PDSDK_FloatPoint toPage(IPage *page, const QPointF &viewPoint, const QRectF &pageRect)
{
    PDSDK_FloatPoint point{float(viewPoint.x()), float(viewPoint.y())};
    PDFBase::transformPoint(page, point, true, pageRect);
    return point;
}

// Line boxes (in view coordinates) and text of the characters from..to of one page into the response. The boxes
// use the ordered range, the text the range as given (the engine reads a reversed range forwards).
void selectRange(DocSelectRspParam *rsp, int index, IPage *page, const QRectF &pageRect, IPageText *text, int boxFrom,
                 int boxTo, int textFrom, int textTo)
{
    QList<QRectF> rects;
    // No character at a point (a page without text): nothing of this page is selected.
    if (qMin(boxFrom, boxTo) < 0) {
        rsp->rects.insert(index, rects);
        rsp->texts.insert(index, QString());
        return;
    }
    QList<PDSDK_FloatRect> boxes;
    PDFBase::fitCharBoxsToLineBox(text, qMin(boxFrom, boxTo), qMax(boxFrom, boxTo), boxes);
    rects.reserve(boxes.size());
    for (const PDSDK_FloatRect &box : boxes)
        rects.append(PDFBase::transformRectToApp(page, box, pageRect));
    rsp->rects.insert(index, rects);
    rsp->texts.insert(index, QString::fromUtf8(text->getText(textFrom, textTo)));
}

bool isLineBreak(IPageText *text, int index)
{
    const QByteArray c = text->getText(index, index);
    return c == "\r" || c == "\n";
}

// The last character a drag takes at its release point, found: the character nearest to it. A release in the blank
// short of found in the drag's direction leaves found out (the pointer never reached it), and the line break beyond
// it. Returns -1 (forward) or count (backward) when nothing of the page is left.
int releasedAt(IPageText *text, int found, const PDSDK_FloatPoint &point, bool forward)
{
    if (found < 0 || text->sideOfChar(found, point.x, point.y) != (forward ? -1 : 1))
        return found;
    const int count = text->countChars();
    const int step = forward ? -1 : 1;
    int at = found + step;
    while (at >= 0 && at < count && isLineBreak(text, at))
        at += step;
    return at;
}

// A view point with the page's own turn undone (quarter turns clockwise): lines run left to right and follow each
// other downwards, as on an unturned page, whichever way the page shows them.
QPointF upright(const QPointF &view, int turns)
{
    switch (turns) {
    case 1:
        return QPointF(view.y(), -view.x());
    case 2:
        return QPointF(-view.x(), -view.y());
    case 3:
        return QPointF(-view.y(), view.x());
    default:
        return view;
    }
}

// View boxes of the page's characters, turned upright (null for the breaks, which have none).
QList<QRectF> charBoxes(IPage *page, const QRectF &pageRect, IPageText *text)
{
    QList<QRectF> boxes;
    const int turns = page->getRotation();
    const int count = text->countChars();
    boxes.reserve(count);
    for (int i = 0; i < count; ++i) {
        PDSDK_FloatRect box;
        if (text->countRects(i, i) == 1 && text->getRect(0, &box)) {
            const QRectF view = PDFBase::transformBoxToApp(page, box, pageRect);
            boxes.append(QRectF(upright(view.topLeft(), turns), upright(view.bottomRight(), turns)).normalized());
        } else {
            boxes.append(QRectF());
        }
    }
    return boxes;
}

// A drag let go in the blank below all of a page's text (forward) or above it (backward) passed every line of the
// page in its way: it ends at the end (start) of the last (first) line it reached, among the characters from..to
// it may take, unless let go short of that line along it (boxes: the page's, from charBoxes; viewPoint turned
// upright as they are). Returns found when the point lies beside the text, -1 (forward) or count (backward) when it
// takes nothing of the page.
int releasedBeyondText(const QList<QRectF> &boxes, IPageText *text, const QPointF &viewPoint,
                       const PDSDK_FloatPoint &point, int from, int to, bool forward, int found)
{
    double top = std::numeric_limits<double>::max();
    double bottom = std::numeric_limits<double>::lowest();
    for (const QRectF &box : boxes) {
        if (box.isNull())
            continue;
        top = std::min(top, box.top());
        bottom = std::max(bottom, box.bottom());
    }
    const bool below = viewPoint.y() > bottom;
    if (top > bottom || (!below && viewPoint.y() >= top))
        return found;
    if (below != forward)
        return forward ? -1 : text->countChars();
    // The line nearest to the point across (lines of two columns on one baseline count as one), then the
    // character nearest along it.
    constexpr double kSameHeight = 1.0;
    double nearest = std::numeric_limits<double>::max();
    for (int i = qMax(0, from); i <= to && i < boxes.size(); ++i)
        if (!boxes[i].isNull())
            nearest = std::min(nearest, below ? viewPoint.y() - boxes[i].bottom() : boxes[i].top() - viewPoint.y());
    int best = -1;
    double bestAlong = std::numeric_limits<double>::max();
    for (int i = qMax(0, from); i <= to && i < boxes.size(); ++i) {
        if (boxes[i].isNull())
            continue;
        const double across = below ? viewPoint.y() - boxes[i].bottom() : boxes[i].top() - viewPoint.y();
        const double along = std::max({0.0, boxes[i].left() - viewPoint.x(), viewPoint.x() - boxes[i].right()});
        if (across <= nearest + kSameHeight && along < bestAlong) {
            best = i;
            bestAlong = along;
        }
    }
    if (best < 0)
        return forward ? -1 : text->countChars();
    const int at = releasedAt(text, best, point, forward);
    int first = best;
    int last = best;
    if (at != best || !text->getLineRange(best, &first, &last))
        return at;
    while (last > first && isLineBreak(text, last))
        --last;
    return forward ? last : first;
}

// The last character a drag that runs on past the page's end takes from start (boxes: the page's, from charBoxes).
// The text comes in the order it is drawn, and a line drawn last (one rewritten by an edit) may stand above the
// start: the page reads on to the last character that is not above the start's line, unless in a column right of
// it, and the breaks after it. Returns count - 1 when the start has no place to judge by.
int readingEnd(const QList<QRectF> &boxes, IPageText *text, int start)
{
    const int count = text->countChars();
    int first = start;
    int last = start;
    if (start < 0 || !text->getLineRange(start, &first, &last))
        return count - 1;
    QRectF line;
    for (int i = qMax(0, first); i <= last && i < boxes.size(); ++i)
        if (!boxes[i].isNull())
            line = line.isNull() ? boxes[i] : line.united(boxes[i]);
    if (line.isNull())
        return count - 1;
    int end = start;
    for (int i = qMin(count, int(boxes.size())) - 1; i > start; --i) {
        const QRectF &box = boxes[i];
        if (!box.isNull() && (box.center().y() > line.top() || box.left() >= line.right())) {
            end = i;
            break;
        }
    }
    while (end + 1 < count && isLineBreak(text, end + 1))
        ++end;
    return end;
}

} // namespace

DocSelectTask::DocSelectTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req) {}

void DocSelectTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    auto *response = new DocSelectRspParam;
    *rsp = QSharedPointer<vyx::TaskRspParam>(response);
    const QSharedPointer<DocSelectReqParam> req = qSharedPointerDynamicCast<DocSelectReqParam>(m_req);
    if (!req || req->isCancel() || !req->document || !req->pageTexts || req->pageTexts->isClosed())
        return;
    PageTextStore *store = req->pageTexts.data();
    const SelectionParam &sel = req->selection;
    const int p1 = sel.startPage;
    const int p2 = sel.endPage;
    const bool hover = p1 == -1;
    if (!req->pages.contains(p2) || (!hover && !req->pages.contains(p1)))
        return;
    // Every page must still be the document's page at its index: a page removed or moved since the request was made
    // may no longer be read (its handle outlives it only until close).
    for (auto it = req->pages.constBegin(); it != req->pages.constEnd(); ++it) {
        PDFPage *current = req->document->getPage(it.key());
        if (!it.value() || !current || current->handle() != it.value())
            return;
    }

    IPage *endPage = req->pages.value(p2);
    const QRectF endRect = req->pageRects.value(p2);
    IPageText *endText = store->text(p2, endPage);
    if (!endText)
        return;
    const PDSDK_FloatPoint endPoint = toPage(endPage, sel.endPoint, endRect);
    const int endCount = endText->countChars();
    response->annotHandle = PDFBase::annotationAt(endPage, endPoint);
    const float tolerance = hover ? kHoverTolerance : kDragTolerance;
    int e = endText->getCharIndexAtPos(endPoint.x, endPoint.y, tolerance, tolerance);
    int s = -1;
    response->endPointOnPage = QPointF(endPoint.x, endPoint.y);

    if (hover) {
        response->pages = req->pages.keys();
    } else {
        QList<int> sorted = req->pages.keys();
        std::sort(sorted.begin(), sorted.end());
        response->pages = sorted;

        if (req->mode == SelectWord && e >= 0) {
            const QByteArray word = endText->getWordAtIndex(e, &s, &e);
            qDebug().noquote() << "selected word:" << QString::fromUtf8(word);
        } else if (req->mode == SelectLine && e >= 0) {
            // The engine's line range ends with the line's two break characters.
            if (endText->getLineRange(e, &s, &e))
                e -= 2;
        }

        const bool range = req->mode == SelectRange;
        // Read once: a drag within one page may look below and above its text.
        const QList<QRectF> endBoxes = range ? charBoxes(endPage, endRect, endText) : QList<QRectF>();
        const QPointF endAt = upright(sel.endPoint, endPage->getRotation());
        if (p1 > p2) {
            int from = range ? releasedAt(endText, e, endPoint, false) : e;
            if (range)
                from = releasedBeyondText(endBoxes, endText, endAt, endPoint, 0, endCount - 1, false, from);
            if (from < endCount) {
                const int to = readingEnd(range ? endBoxes : charBoxes(endPage, endRect, endText), endText, from);
                selectRange(response, p2, endPage, endRect, endText, from, to, from, to);
            }
            else
                selectRange(response, p2, endPage, endRect, endText, -1, -1, -1, -1);
        } else if (p1 < p2) {
            int to = range ? releasedAt(endText, e, endPoint, true) : e;
            if (range)
                to = releasedBeyondText(endBoxes, endText, endAt, endPoint, 0, endCount - 1, true, to);
            selectRange(response, p2, endPage, endRect, endText, 0, to, 0, to);
        }

        IPage *startPage = req->pages.value(p1);
        const QRectF startRect = req->pageRects.value(p1);
        IPageText *startText = p1 == p2 ? endText : store->text(p1, startPage);
        if (!startText)
            return;
        const PDSDK_FloatPoint startPoint = toPage(startPage, sel.startPoint, startRect);
        if (req->mode == SelectRange)
            s = startText->getCharIndexAtPos(startPoint.x, startPoint.y, kDragTolerance, kDragTolerance);
        if (p1 < p2) {
            const int to = readingEnd(charBoxes(startPage, startRect, startText), startText, s);
            selectRange(response, p1, startPage, startRect, startText, s, to, s, to);
        } else if (p1 > p2)
            selectRange(response, p1, startPage, startRect, startText, 0, s, 0, s);
        else {
            int to = range && e != s ? releasedAt(endText, e, endPoint, e > s) : e;
            // Let go below (above) all of the text, the drag ran down (up) from its start whatever character lies
            // nearest.
            if (range && s >= 0) {
                // -1: above the text; -2: beside it.
                const int down = releasedBeyondText(endBoxes, endText, endAt, endPoint, s, endCount - 1, true, -2);
                if (down >= 0)
                    to = std::max(down, s);
                else if (down == -1)
                    to = std::min(releasedBeyondText(endBoxes, endText, endAt, endPoint, 0, s, false, s), s);
            }
            selectRange(response, p1, startPage, startRect, startText, s, to, s, to);
        }

        for (int index = sorted.first() + 1; index < sorted.last(); ++index) {
            IPage *page = req->pages.value(index);
            IPageText *text = store->text(index, page);
            if (text)
                selectRange(response, index, page, req->pageRects.value(index), text, 0, text->countChars() - 1, 0,
                            text->countChars() - 1);
        }
    }

    response->selection = sel;
    response->pageHash = req->pages;
    response->pageRects = req->pageRects;
    response->charIndex = e;
}

void DocSelectTask::callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    const QSharedPointer<DocSelectRspParam> response = qSharedPointerDynamicCast<DocSelectRspParam>(rsp);
    DocSelectRspParam out = response ? *response : DocSelectRspParam();
    out.taskId = taskId;
    Q_EMIT finishTask(out);
}
