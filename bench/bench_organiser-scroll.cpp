// The page organiser's grid scrolled through a large document with its thumbnails arriving:
//   bench_organiser-scroll [FILE|-] [--width W] [--height H]
// A document tab (1300 x 900 unless given) shows FILE's organiser; at zoom 1 and then at zoom 3 the grid is
// scrolled from the top to the bottom a screenful (the scroll bar's page step) at a time, and back to the top.
// A screenful counts from the scroll until it is painted with every thumbnail it asked for: no render pending,
// and a paint of the grid after the last render arrived. The event loop runs freely meanwhile (the program's own
// updates paint, nothing is forced). Printed per zoom and direction: screenfuls, min / median / longest time per
// screenful; and the process's peak resident memory (goal: under 400 MB) and its resident memory at the end.
// No peer: no other program shows this grid. Without FILE (or with "-") the benchmarks' own 1,600-page document.
#include "app/framework.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "document/docbusinesscontroller.h"
#include "mainwindow/doctabpage.h"
#include "pages/pagemanageitem.h"
#include "pages/pagemanageview.h"
#include "pages/pagemanagewidget.h"
#include "ribbon/docpageribbontabbar.h"

#include <pagelayout/rendermanager.h>
#include <pdfengine/vyxengine.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QResource>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>

#include "benchutil.h"

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    qint64 paints = 0;
};

QString mb(qint64 kb)
{
    return QString::number(kb / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    const int width = bench::takeOption(args, QStringLiteral("--width"), 1300);
    const int height = bench::takeOption(args, QStringLiteral("--height"), 900);
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    QResource::registerResource(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/res/generalres.rcc"));
    Singleton<Framework>::instance();
    if (!VYX_Init()) {
        out << "engine not available\n";
        return 1;
    }
    QTemporaryDir dir;
    const QString file = bench::benchDocument(args.value(0), dir, out);
    if (file.isEmpty())
        return 1;
    out.flush();
    const qint64 idleKb = bench::rssKb();

    DocTabPage tab;
    DocBusinessController *controller = tab.getDocBC().data();
    bool opened = false;
    int openResult = -1;
    QObject::connect(controller, &DocBusinessController::openFileFinish, &tab, [&](const DocOpenRspParam &rsp) {
        opened = true;
        openResult = int(rsp.result);
    });
    Q_EMIT tab.openFile(file, QString());
    if (!bench::waitFor([&] { return opened; }, 120000) || openResult != 0) {
        out << "cannot open the document\n";
        return 1;
    }
    tab.resize(width, height);
    tab.show();
    tab.getRibbon()->setCurrentPageIndex(vyx::TabPage);
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    const QSharedPointer<RenderManager> render = controller->renderManager();
    PaintCounter painted;
    grid->viewport()->installEventFilter(&painted);
    qint64 paintAtLastRender = 0;
    QObject::connect(controller, &DocBusinessController::renderFinished, &tab,
                     [&](int, const RenderResultParam &) { paintAtLastRender = painted.paints; });
    // Settled: every thumbnail the last paint asked for has arrived and was painted after.
    qint64 paintsAtStep = 0;
    auto settled = [&] {
        return render->pendingTaskCount() == 0 && painted.paints > paintsAtStep && painted.paints > paintAtLastRender;
    };
    if (!bench::waitFor([&] { return grid->isVisible() && grid->getPageCount() > 0 && settled(); }, 120000)) {
        out << "the organiser did not show its thumbnails\n";
        return 1;
    }
    // Visible cells whose thumbnail is missing or of a smaller scale than asked (checked after a screenful settled).
    auto missing = [&] {
        int count = 0;
        for (QGraphicsItem *item : grid->items(grid->viewport()->rect())) {
            auto *cell = dynamic_cast<PageManageItem *>(item);
            if (!cell)
                continue;
            const PageImageParam param = cell->createRenderParam(grid->getZoomFactor());
            const QPixmap pixmap = render->getThumbnailImage(param);
            if (pixmap.isNull() || pixmap.width() < 0.9 * param.scale * param.pageSize.width() - 1)
                ++count;
        }
        return count;
    };
    const int pages = grid->getPageCount();
    out << "resident memory with the organiser's first screen shown: " << mb(bench::rssKb()) << "\n";
    QScrollBar *bar = grid->verticalScrollBar();

    out << "pages " << pages << ", tab " << width << " x " << height << ", grid viewport "
        << grid->viewport()->width() << " x " << grid->viewport()->height() << ", device pixel ratio "
        << grid->devicePixelRatioF() << "\n";
    bool failed = false;
    for (double zoom : {1.0, 3.0}) {
        if (grid->getZoomFactor() != zoom)
            grid->setZoomFactor(zoom);
        paintsAtStep = painted.paints;
        bar->setValue(0);
        grid->viewport()->update();
        bench::waitFor(settled, 120000);
        out << "zoom " << zoom << ": " << grid->columnCount() << " columns, cell " << grid->cellSize().width() << " x "
            << grid->cellSize().height() << ", scroll range " << bar->maximum() << " px, page step "
            << bar->pageStep() << " px\n";
        for (int direction : {1, -1}) {
            QList<double> steps;
            int incomplete = 0;
            QElapsedTimer pass;
            pass.start();
            while (direction > 0 ? bar->value() < bar->maximum() : bar->value() > 0) {
                paintsAtStep = painted.paints;
                QElapsedTimer step;
                step.start();
                bar->setValue(bar->value() + direction * bar->pageStep());
                if (!bench::waitFor(settled, 120000)) {
                    out << "a screenful did not settle at " << bar->value() << "\n";
                    failed = true;
                    break;
                }
                steps << step.nsecsElapsed() / 1e6;
                if (missing() > 0)
                    ++incomplete;
            }
            out << "  " << (direction > 0 ? "down" : "up  ") << ": " << steps.size() << " screenfuls in "
                << QString::number(pass.nsecsElapsed() / 1e6, 'f', 0) << " ms; per screenful "
                << bench::minMedian(steps) << ", longest " << QString::number(bench::maximum(steps), 'f', 1)
                << " ms; thumbnail cache " << mb(render->thumbnailCacheBytes() / 1024)
                << ", resident " << mb(bench::rssKb())
                << "; screenfuls settled with a visible thumbnail missing: " << incomplete << "\n";
            if (incomplete > 0)
                failed = true;
            out.flush();
        }
    }
    out << "resident memory: before the open " << mb(idleKb) << ", at the end " << mb(bench::rssKb())
        << ", peak " << mb(bench::peakRssKb()) << " (goal: peak under 400 MB, "
        << (bench::peakRssKb() < 400 * 1024 ? "met" : "not met") << ")\n";
    controller->release();
    Singleton<TaskManager>::instance()->quit(2000);
    VYX_UnInit();
    return failed ? 1 : 0;
}
