/*
 * Turns a page request into the exact order of pages to print and has the document written in that
 * order. writePrintPdf gets the order from printSequence first and gives up if it is empty;
 * otherwise it fills one layout from the options and leaves the drawing to writeForPrint. Copies
 * are already repeated in the order, so no copy count is passed on.
 */
#include "printroute.h"

#include <QStringList>

namespace converter {

namespace {

// Far more sheets than any printer job; a list beyond it is a mistake, not a job.
constexpr int kMaxSheets = 1000000;
// A document that allows only degraded printing is printed as pictures of its pages at this resolution.
constexpr double kLowQualityDpi = 150;

} // namespace

QList<int> printSequence(const PrintOptionsImpl &options, int count, int first, int last)
{
    QList<int> pages;
    const QString list = options.pages.trimmed();
    if (list.isEmpty()) {
        for (int i = first; i <= last; ++i)
            pages.append(i);
    } else {
        const QStringList parts = list.split(QLatin1Char(','));
        // One bad item rejects the whole list: "1,,3" and "-3" both hold an empty string, which
        // toInt refuses.
        for (const QString &part : parts) {
            const QStringList ends = part.split(QLatin1Char('-'));
            if (ends.size() > 2)
                return {};
            bool ok = false;
            const int from = ends.first().trimmed().toInt(&ok);
            if (!ok)
                return {};
            const int to = ends.size() == 2 ? ends.last().trimmed().toInt(&ok) : from;
            if (!ok || from < 1 || to < 1 || from > count || to > count)
                return {};
            const int step = to >= from ? 1 : -1;
            // Ends on equality because the step may be -1: "9-7" gives 8, 7, 6, and a lone "5"
            // gives 4.
            for (int page = from;; page += step) {
                pages.append(page - 1);
                if (page == to)
                    break;
            }
        }
    }
    const int copies = qMax(1, options.copies);
    // Multiplied in 64 bits, so that a huge copy count is caught here instead of overflowing.
    if (pages.isEmpty() || qint64(pages.size()) * copies > kMaxSheets)
        return {};
    QList<int> sequence;
    sequence.reserve(pages.size() * copies);
    // Pages 0 and 1 in two copies give 0, 1, 0, 1 collated, else 0, 0, 1, 1.
    if (options.collate) {
        for (int copy = 0; copy < copies; ++copy)
            sequence.append(pages);
    } else {
        for (int page : pages) {
            for (int copy = 0; copy < copies; ++copy)
                sequence.append(page);
        }
    }
    return sequence;
}

JobResult writePrintPdf(const JobDocument &doc, const PrintOptionsImpl &options, int first, int last,
                        const QString &path, const JobProgress &progress)
{
    JobPrintLayout layout;
    layout.pages = printSequence(options, doc.pageCount(), first, last);
    if (layout.pages.isEmpty())
        return JobResult::NoPages;
    const QList<double> &paper = options.paper;
    // Width and height, then the printable area's left, top, right and bottom.
    if (paper.size() != 6)
        return JobResult::Unsupported;
    layout.paper = QSizeF(paper.at(0), paper.at(1));
    layout.printable = QRectF(QPointF(paper.at(2), paper.at(3)), QPointF(paper.at(4), paper.at(5)));
    layout.annotations = options.annotations;
    layout.grayscale = options.grayscale;
    layout.scale = options.scale;
    if (!doc.canPrintHighQuality())
        layout.rasterDpi = kLowQualityDpi;
    return doc.writeForPrint(path, layout, progress);
}

} // namespace converter
