// Note markers while scrolling: pages 800 to 805 of a 1,600-page document each hold 200 highlights with a note;
// the 1000 x 800 page view scrolls over them one wheel step (three scroll-bar steps) at a time. Timed per step: the
// scroll-bar change, which rebuilds the markers of every visible page (each page's annotations read and converted
// under the engine lock, the old markers dropped, one marker made per noted annotation), and, separately, the
// rebuild alone. The markers' records are kept per page until its annotations change, so a page already seen is
// not converted again: the rebuild is also timed with the kept records dropped first, every visible annotation
// converted again (the cost for pages coming into view for the first time). Making the highlights is not timed.
//   bench_annot-markers [FILE|-] [--steps N]
// Without FILE (or with "-") it uses the benchmarks' own 1,600-page document.
#include "benchviewhost.h"

#include "annotation/annotmodemanager.h"
#include "annotation/markupitems.h"
#include "annotation/modemanagers.h"
#include "view/pageitem.h"

#include <QApplication>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int kFirstPage = 799; // page 800, counted from 0
constexpr int kPages = 6;
constexpr int kPerPage = 200;

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QStringList args = app.arguments().mid(1);
    const int steps = qMax(5, bench::takeOption(args, QStringLiteral("--steps"), 30));
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString path = bench::startEngine(args.value(0), dir, out);
    if (path.isEmpty())
        return 1;
    installModeManagers();
    installMarkupItems();

    BenchDoc doc;
    if (!doc.openShown(path, QSize(1000, 800), kFirstPage + kPages, out))
        return 1;
    DocumentView *view = doc.view.data();
    view->setScale(1.0, false);
    auto annot = qSharedPointerObjectCast<AnnotModeManager>(doc.controller->getModePtr(PDFModeAnnot));

    // 200 small noted highlights per page, in a grid over the text.
    for (int page = kFirstPage; page < kFirstPage + kPages; ++page) {
        for (int i = 0; i < kPerPage; ++i) {
            auto chars = QSharedPointer<vyx::AnnotChars>::create();
            chars->type = vyx::AnnotHighlight;
            const QRectF rect(72 + (i % 10) * 46, 100 + (i / 10) * 30, 40, 12);
            chars->charRects = {rect};
            chars->rect = rect.adjusted(-6, -6, 6, 6);
            chars->color = QColor(255, 230, 0);
            chars->contents = QStringLiteral("note %1").arg(i);
            chars->popup = QSharedPointer<vyx::AnnotPopup>::create();
            chars->pageIndex = page;
            {
                QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
                chars->page = doc.controller->getPageHandle(page);
            }
            annot->saveAnnot(chars);
            if (!chars->handle) {
                out << "a highlight could not be made\n";
                return 1;
            }
        }
    }
    view->setCurrentPage(kFirstPage, true);
    QCoreApplication::processEvents();

    QScrollBar *bar = view->verticalScrollBar();
    const int step = 3 * bar->singleStep();
    auto markers = [&] {
        int count = 0;
        const auto range = view->visiblePageRange();
        for (int page = range.first; page <= range.second; ++page)
            if (PageItem *item = view->getPageItem(page))
                for (QGraphicsItem *child : item->childItems())
                    count += child->boundingRect() == QRectF(0, 0, 12, 12) ? 1 : 0;
        return count;
    };
    QList<double> scrollMs;
    QList<double> rebuildMs;
    QList<double> convertedMs;
    int fewest = -1;
    for (int i = 0; i < steps + 2; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Down over the noted pages for the first half, back up for the second.
        bar->setValue(bar->value() + (i < (steps + 2) / 2 ? step : -step));
        const double scrolled = timer.nsecsElapsed() / 1e6;
        timer.restart();
        annot->analyseVisibleAnnotationItem();
        const double rebuilt = timer.nsecsElapsed() / 1e6;
        annot->dropMarkerRecords(-1);
        timer.restart();
        annot->analyseVisibleAnnotationItem();
        const double converted = timer.nsecsElapsed() / 1e6;
        const int shown = markers();
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            out << "step " << i << " pages " << view->visiblePageRange().first << "-" << view->visiblePageRange().second
                << " markers " << shown << " rebuild " << rebuilt << " ms, all converted again " << converted
                << " ms\n";
        fewest = fewest < 0 ? shown : qMin(fewest, shown);
        if (i >= 2) { // two warm-up steps
            scrollMs.append(scrolled);
            rebuildMs.append(rebuilt);
            convertedMs.append(converted);
        }
        QCoreApplication::processEvents();
    }
    out << "markers on the visible pages: at least " << fewest << " after each step (" << kPerPage
        << " noted highlights a page)\n";
    out << "includes: the scroll bar's change with the view's own work and the markers' rebuild of every visible "
           "page; the rebuild alone is the annotation mode's pass over the visible pages, with the pages' kept "
           "records, and again with every visible annotation read and converted under the engine lock\n";
    out << "scroll step " << bench::minMedian(scrollMs) << "\n";
    out << "rebuild, records kept " << bench::minMedian(rebuildMs) << " over " << rebuildMs.size()
        << " steps (goal: median <= 8 ms)\n";
    out << "rebuild, every record converted again " << bench::minMedian(convertedMs) << "\n";
    doc.close();
    return fewest >= kPerPage ? 0 : 1;
}
