// Time to scroll a 1600 x 1000 page view through every page, each visible page painted once, against mutool
// drawing every page at the same scale; peak resident memory while doing it.
#include "benchviewhost.h"

#include <QApplication>
#include <QEventLoop>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

namespace {

double scrollOnce(const QString &path, double *scaleOut, int *pagesOut)
{
    BenchDoc bench;
    QSet<int> done;
    bench.onRendered = [&](const RenderResultParam &r) {
        if (r.finished && r.taskType == RenderTaskPage)
            done.insert(r.pageIndex);
    };
    if (!bench.open(path, QSize(1600, 1000))) {
        bench.close();
        return 0;
    }
    DocumentView *view = bench.view.data();
    view->show();
    view->setViewType(IDocumentView::SinglePageScroll);
    view->setFitViewType(IDocumentView::FitWidth);
    *scaleOut = benchRenderScale(*view);
    *pagesOut = view->pageCount();

    QElapsedTimer timer;
    timer.start();
    // Scroll one page at a time; move on once every page on screen has its finished image.
    for (int page = 0; page < view->pageCount(); ++page) {
        view->setCurrentPage(page, true);
        view->viewport()->repaint();
        const auto range = view->visiblePageRange();
        auto allDone = [&] {
            for (int i = range.first; i <= range.second; ++i)
                if (!done.contains(i))
                    return false;
            return true;
        };
        QElapsedTimer guard;
        guard.start();
        while (!allDone() && guard.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        view->viewport()->repaint();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    bench.close();
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        out << "usage: bench_view-scroll FILE [--runs N]" << Qt::endl;
        return 2;
    }
    const QString path = args.at(1);
    const int runs = args.contains("--runs") ? args.at(args.indexOf("--runs") + 1).toInt() : 3;
    Singleton<Framework>::instance();
    VYX_Init();
    QList<double> ours, peer;
    double scale = 1;
    int pages = 0;
    for (int i = 0; i < runs; ++i) {
        ours.append(scrollOnce(path, &scale, &pages));
        peer.append(mutoolMs(path, QStringLiteral("1-%1").arg(pages), 72.0 * scale));
    }
    Singleton<TaskManager>::instance()->quit(2000);
    out << "pages " << pages << ", render scale " << scale << Qt::endl;
    out << "ours median " << median(ours) << " ms" << Qt::endl;
    out << "mutool median " << median(peer) << " ms" << Qt::endl;
    out << "peak rss " << peakRssKb() / 1024 << " MB" << Qt::endl;
    out << "ratio " << median(ours) / median(peer) << Qt::endl;
    return 0;
}
