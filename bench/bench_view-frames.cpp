// Scrolling by frames: the real page view (1600 x 1000, fit width, one page after another), offscreen, scrolled at a
// steady rate by the input a user gives (wheel notches at a fixed rate, then a held Page Down, as the keyboard's auto
// repeat sends it), with the document's own render thread and render manager behind it. Prints the frame times and
// the frames that showed a page without its image (blank).
//   bench_view-frames [FILE|-] [--seconds N] [--wheel-hz N] [--key-hz N]
// Without FILE (or with "-") it scrolls the benchmarks' own 1,600-page document.
// A frame is one paint of the view. Its time runs from the input event's dispatch to the end of the paint that shows
// it, including whatever the GUI thread had to do in between (handing over images, making pixmaps); paints that
// only bring in a finished image are counted apart. A page is blank when a paint shows it with no image at all (an
// older image fitted to the page is not blank); its blank time runs from the first such paint to the first paint
// with an image.
#include "benchviewhost.h"

#include <pagelayout/rendermanager.h>

#include "view/pageitem.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWheelEvent>

#include <cmath>

#include <time.h>

namespace {

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Watches the view's paints: the time of each, and the pages a paint showed without an image.
class FrameWatch : public QObject
{
public:
    DocumentView *view = nullptr;
    double inputAt = -1;        // dispatch time of the input not yet shown
    QList<double> inputFrames;  // input to paint end
    QList<double> otherPaints;  // paint time of paints no input asked for
    int blankFrames = 0;
    QHash<int, double> blankSince; // page -> first blank paint
    QList<double> blankSpans;      // closed blank spans
    double longestOpenBlank(double now) const
    {
        double longest = 0;
        for (double since : blankSince)
            longest = std::max(longest, now - since);
        return longest;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return QObject::eventFilter(watched, event);
        auto *viewport = static_cast<QWidget *>(watched);
        const double start = nowMs();
        viewport->removeEventFilter(this);
        QCoreApplication::sendEvent(viewport, event);
        viewport->installEventFilter(this);
        const double end = nowMs();
        if (inputAt >= 0) {
            inputFrames << end - inputAt;
            inputAt = -1;
        } else {
            otherPaints << end - start;
        }
        noteBlankPages(end);
        return true;
    }

private:
    // The look-up the paint just made finds its own request again: nothing new is asked for.
    void noteBlankPages(double at)
    {
        const QSharedPointer<RenderManager> render = view->docRender();
        if (!render)
            return;
        const QRectF shown = view->getVisibleSceneArea();
        const QPair<int, int> range = view->visiblePageRange();
        bool blank = false;
        QSet<int> visible;
        for (int index = qMax(0, range.first); index <= range.second; ++index) {
            PageItem *item = view->getPageItem(index);
            if (!item)
                continue;
            const QRectF area = item->mapFromScene(shown).boundingRect().intersected(item->boundingRect());
            if (area.isEmpty())
                continue;
            visible.insert(index);
            QRectF source;
            const bool hasImage = !render->getReaderImage(item->generateRenderParam(area), &source).isNull();
            if (!hasImage) {
                blank = true;
                if (!blankSince.contains(index))
                    blankSince.insert(index, at);
            } else if (blankSince.contains(index)) {
                blankSpans << at - blankSince.take(index);
            }
        }
        // A page scrolled away blank was blank until it went.
        for (auto it = blankSince.begin(); it != blankSince.end();) {
            if (!visible.contains(it.key())) {
                blankSpans << at - it.value();
                it = blankSince.erase(it);
            } else {
                ++it;
            }
        }
        if (blank)
            ++blankFrames;
    }
};

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const int at = qBound(0, int(std::ceil(p * values.size())) - 1, int(values.size()) - 1);
    return values.at(at);
}

struct Phase
{
    QString name;
    QList<double> frames;
    int otherPaints = 0;
    int blankFrames = 0;
    QList<double> blankSpans;
    int fromPage = 0;
    int toPage = 0;
};

// Sends one input every 1000/hz ms for seconds (or until the end of the document) through send, and lets the
// event loop run in between, as a user's input arrives.
Phase drive(BenchDoc &doc, const QString &name, int hz, int seconds, const std::function<void()> &send)
{
    DocumentView *view = doc.view.data();
    FrameWatch watch;
    watch.view = view;
    Phase phase;
    phase.name = name;
    phase.fromPage = view->currentPage();
    view->viewport()->installEventFilter(&watch);
    const double interval = 1000.0 / hz;
    const double start = nowMs();
    double next = start;
    QScrollBar *bar = view->verticalScrollBar();
    while (nowMs() - start < seconds * 1000.0 && bar->value() < bar->maximum()) {
        const double now = nowMs();
        if (now >= next) {
            // An input whose frame never came (nothing moved) is not a frame.
            watch.inputAt = now;
            send();
            next += interval;
            if (next < now)
                next = now + interval; // a stall does not make a burst of inputs
        }
        const int wait = int(std::max(0.0, next - nowMs()));
        QEventLoop loop;
        QTimer::singleShot(wait, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Let the last images come in, so that an open blank span closes.
    bench::waitFor([&] { return watch.blankSince.isEmpty(); }, 2000);
    view->viewport()->removeEventFilter(&watch);
    for (double since : watch.blankSince)
        watch.blankSpans << nowMs() - since;
    phase.frames = watch.inputFrames;
    phase.otherPaints = int(watch.otherPaints.size());
    phase.blankFrames = watch.blankFrames;
    phase.blankSpans = watch.blankSpans;
    phase.toPage = view->currentPage();
    return phase;
}

void report(QTextStream &out, const Phase &phase, int hz)
{
    out << phase.name << " at " << hz << " Hz: pages " << phase.fromPage + 1 << " to " << phase.toPage + 1 << ", "
        << phase.frames.size() << " input frames (plus " << phase.otherPaints << " paints bringing in images)\n";
    out << "  frame time p50 " << QString::number(percentile(phase.frames, 0.50), 'f', 1) << " / p95 "
        << QString::number(percentile(phase.frames, 0.95), 'f', 1) << " / p99 "
        << QString::number(percentile(phase.frames, 0.99), 'f', 1) << " / longest "
        << QString::number(bench::maximum(phase.frames), 'f', 1) << " ms\n";
    int over = 0;
    for (double span : phase.blankSpans)
        over += span > 100 ? 1 : 0;
    out << "  blank: " << phase.blankFrames << " frames showed a page without its image; " << phase.blankSpans.size()
        << " blank spans, longest " << QString::number(bench::maximum(phase.blankSpans), 'f', 1) << " ms, p95 "
        << QString::number(percentile(phase.blankSpans, 0.95), 'f', 1) << " ms, " << over << " over 100 ms\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    const int seconds = bench::takeOption(args, QStringLiteral("--seconds"), 10);
    const int wheelHz = bench::takeOption(args, QStringLiteral("--wheel-hz"), 30);
    const int keyHz = bench::takeOption(args, QStringLiteral("--key-hz"), 30);
    QTemporaryDir dir;
    const QString path = bench::startEngine(args.value(0), dir, out);
    if (path.isEmpty() || seconds < 1 || wheelHz < 1 || keyHz < 1)
        return 1;
    out.flush();

    BenchDoc doc;
    if (!doc.openShown(path, QSize(1600, 1000), 2, out))
        return 1;
    DocumentView *view = doc.view.data();
    view->setFitViewType(IDocumentView::FitWidth);
    bench::waitFor([&] { return view->hasPaintedPageImage(); }, 30000);

    const Phase wheel = drive(doc, QStringLiteral("wheel, one notch (120) a step"), wheelHz, seconds, [view] {
        const QPointF at(view->viewport()->width() / 2.0, view->viewport()->height() / 2.0);
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &event);
    });
    const Phase key = drive(doc, QStringLiteral("Page Down held (auto repeat)"), keyHz, seconds, [view] {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(view, &event);
    });

    out << "view 1600 x 1000, fit width, render scale " << benchRenderScale(*view) << ", " << view->pageCount()
        << " pages, at most " << seconds << " s each, offscreen\n";
    report(out, wheel, wheelHz);
    report(out, key, keyHz);
    doc.close();
    Singleton<TaskManager>::instance()->quit(2000);
    return 0;
}
