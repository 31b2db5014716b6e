// Time from the open request to the first visible page painted in a 1600 x 1000 page view, against mutool
// drawing page 1 at the same scale. With --show the window stays open (for a look under Xvfb).
#include "benchviewhost.h"

#include <QApplication>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

namespace {

struct Run
{
    double ms = 0;
    double scale = 0;
};

Run openOnce(const QString &path, bool show)
{
    Run run;
    QElapsedTimer timer;
    timer.start();
    BenchDoc bench;
    QEventLoop loop;
    bool painted = false;
    bench.onRendered = [&](const RenderResultParam &r) {
        if (r.finished && bench.view && r.pageIndex == bench.view->currentPage()) {
            bench.view->viewport()->repaint();
            painted = true;
            loop.quit();
        }
    };
    if (!bench.open(path, QSize(1600, 1000))) {
        bench.close();
        return run;
    }
    DocumentView *view = bench.view.data();
    view->show();
    view->setViewType(IDocumentView::SinglePageScroll);
    view->setFitViewType(IDocumentView::FitWidth);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    view->viewport()->update();
    if (!painted)
        loop.exec();
    run.ms = timer.nsecsElapsed() / 1e6;
    run.scale = benchRenderScale(*view);
    if (show) {
        QEventLoop stay;
        stay.exec();
    }
    bench.close();
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        out << "usage: bench_view-open FILE [--show] [--runs N]" << Qt::endl;
        return 2;
    }
    const QString path = args.at(1);
    const bool show = args.contains("--show");
    const int runs = args.contains("--runs") ? args.at(args.indexOf("--runs") + 1).toInt() : 5;
    Singleton<Framework>::instance();
    VYX_Init();

    if (show) {
        openOnce(path, true);
        return 0;
    }
    QList<double> ours, peer;
    double scale = 1;
    for (int i = 0; i < runs; ++i) {
        const Run r = openOnce(path, false);
        ours.append(r.ms);
        scale = r.scale;
        // 72 dpi is scale 1.
        peer.append(mutoolMs(path, "1", 72.0 * scale));
    }
    Singleton<TaskManager>::instance()->quit(2000);
    out << "render scale " << scale << Qt::endl;
    out << "ours median " << median(ours) << " ms" << Qt::endl;
    out << "mutool median " << median(peer) << " ms" << Qt::endl;
    out << "peak rss " << peakRssKb() / 1024 << " MB" << Qt::endl;
    out << "ratio " << median(ours) / median(peer) << Qt::endl;
    return 0;
}
