// Text selection as a user drags it: in a shown 1000 x 800 page view of the document, the read mode is pressed on
// the first text line of page 800 and the pointer then moves down over three pages and back, one move each 8 ms,
// the view scrolled along as the pointer leaves it. Each move goes to the read mode's own handler, which asks the
// controller's task thread for the selection; timed is each move until the read mode has applied the selection of
// that move or of a later one (the page items hold the new rectangles): the request, the task (page text, hit test,
// character rectangles) under the engine lock, the answer's way back to the GUI thread and the read mode's step.
// Scrolling the view is not timed, but its renders run meanwhile.
//   bench_select [FILE|-] [--steps N]
// Without FILE (or with "-") it uses the benchmarks' own 1,600-page document. --steps: pointer positions per page
// (default 20).
#include "benchviewhost.h"

#include "annotation/modemanagers.h"
#include "annotation/readmodemanager.h"
#include "document/pagetextstore.h"
#include "view/pageitem.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int kFirstPage = 799; // page 800, counted from 0
constexpr int kPagesCrossed = 3;
constexpr int kIntervalMs = 8;

double percentile(QList<double> values, int percent)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(qMin(int(values.size()) - 1, int(values.size()) * percent / 100));
}

QMouseEvent mouseAt(DocumentView *view, QEvent::Type type, QPoint pos)
{
    const QPoint global = view->viewport()->mapToGlobal(pos);
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    return QMouseEvent(type, QPointF(pos), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                       buttons, Qt::NoModifier);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QStringList args = app.arguments().mid(1);
    const int steps = qMax(2, bench::takeOption(args, QStringLiteral("--steps"), 20));
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString path = bench::startEngine(args.value(0), dir, out);
    if (path.isEmpty())
        return 1;
    installModeManagers();

    BenchDoc doc;
    if (!doc.openShown(path, QSize(1000, 800), kFirstPage + kPagesCrossed, out))
        return 1;
    DocumentView *view = doc.view.data();
    DocBusinessController *controller = doc.controller.data();
    view->setScale(1.0, false);
    view->setCurrentPage(kFirstPage, true);
    controller->setCursorMode(CursorSelect);
    controller->setMode(PDFModeRead, ModeNoTool);
    auto read = qSharedPointerObjectCast<ReadModeManager>(controller->getModePtr(PDFModeRead));
    QCoreApplication::processEvents();

    auto settle = [controller] {
        QElapsedTimer waited;
        waited.start();
        while (!controller->getSelectTaskList().isEmpty() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        QCoreApplication::processEvents();
    };
    // A viewport position of a page point, the view scrolled first when the point is outside it.
    auto viewPos = [view](int page, QPointF point) {
        PageItem *item = view->getPageItem(page);
        const QPointF scene = item->mapToScene(point);
        view->ensureVisible(QRectF(scene, QSizeF(1, 1)), 20, 20);
        return view->mapFromScene(scene);
    };

    // Pressed over the first line of page 800 (the read mode starts a selection only over a character).
    const QRectF first = view->getPageItem(kFirstPage)->boundingRect();
    const QPointF pressAt(first.width() * 0.15, first.height() * 0.1);
    QPoint pos = viewPos(kFirstPage, pressAt);
    QMouseEvent hover = mouseAt(view, QEvent::MouseMove, pos);
    read->mouseMoveInside(nullptr, &hover);
    settle();
    QCursor::setPos(view->viewport()->mapToGlobal(pos));
    QMouseEvent press = mouseAt(view, QEvent::MouseButtonPress, pos);
    read->mousePressInside(nullptr, &press);
    settle();

    // The pointer's way: down to the foot of the last page, then back up to the press.
    QList<QPair<int, QPointF>> way;
    for (int p = kFirstPage; p < kFirstPage + kPagesCrossed; ++p) {
        const QRectF r = view->getPageItem(p)->boundingRect();
        for (int s = 0; s < steps; ++s)
            way.append({p, QPointF(r.width() * (0.15 + 0.7 * s / steps), r.height() * (0.1 + 0.8 * s / steps))});
    }
    const QList<QPair<int, QPointF>> down = way;
    for (int i = int(down.size()) - 1; i >= 0; --i)
        way.append(down.at(i));

    QElapsedTimer clock;
    clock.start();
    QList<qint64> movedAt;              // per move
    QHash<int, int> moveOfTask;         // task id to the move that sent it
    int satisfied = 0;                  // moves before this one have seen their selection applied
    QList<double> latencies;
    int answers = 0;
    int emptyAnswers = 0;
    int widest = 0; // pages the selection spanned at most
    // After the read mode's own connection: the selection is applied when this runs.
    QObject::connect(controller, &DocBusinessController::ToSelectFinishedToRead, &app,
                     [&](const DocSelectRspParam &rsp) {
                         const auto it = moveOfTask.constFind(rsp.taskId);
                         if (it == moveOfTask.constEnd())
                             return;
                         ++answers;
                         emptyAnswers += read->charRectHash().isEmpty() ? 1 : 0;
                         widest = qMax(widest, int(read->selectedPages().size()));
                         const qint64 now = clock.nsecsElapsed();
                         for (; satisfied <= it.value(); ++satisfied)
                             latencies.append((now - movedAt.at(satisfied)) / 1e6);
                     });
    int next = 0;
    QEventLoop done;
    QTimer pacer;
    pacer.setTimerType(Qt::PreciseTimer);
    pacer.setInterval(kIntervalMs);
    QObject::connect(&pacer, &QTimer::timeout, &app, [&] {
        if (next == way.size()) {
            if (controller->getSelectTaskList().isEmpty())
                done.quit();
            return;
        }
        const auto &[page, point] = way.at(next++);
        const QPoint at = viewPos(page, point);
        QCursor::setPos(view->viewport()->mapToGlobal(at));
        QMouseEvent move = mouseAt(view, QEvent::MouseMove, at);
        const QList<int> before = controller->getSelectTaskList();
        movedAt.append(clock.nsecsElapsed());
        read->mouseMoveInside(nullptr, &move);
        const QList<int> after = controller->getSelectTaskList();
        if (!after.isEmpty() && (before.isEmpty() || after.last() != before.last()))
            moveOfTask.insert(after.last(), int(movedAt.size()) - 1);
    });
    pacer.start();
    done.exec();
    pacer.stop();
    QMouseEvent release = mouseAt(view, QEvent::MouseButtonRelease, view->mapFromScene(QPointF()));
    read->mouseReleaseInside(nullptr, &release);
    settle();

    const QSharedPointer<PageTextStore> store = controller->pageTextStore();
    out << "moves " << movedAt.size() << " (one each " << kIntervalMs << " ms, pressed), requests " << moveOfTask.size()
        << ", answers applied " << answers << " (" << emptyAnswers << " with an empty selection), moves seen applied "
        << latencies.size() << "\n";
    out << "includes: the read mode's move handler and request, the selection task under the engine lock, the answer "
           "to the GUI thread and the read mode applying it to the page items; a move whose own answer was "
           "overtaken counts until a later move's selection is applied; scrolling along is not timed\n";
    out << "move to applied selection: " << bench::minMedian(latencies) << ", p90 "
        << QString::number(percentile(latencies, 90), 'f', 2) << " ms (goal: median <= 16 ms)\n";
    out << "pages selected at most " << widest << "; page texts made " << store->textsMade() << ", pages touched "
        << kPagesCrossed << "\n";
    doc.close();
    Singleton<TaskManager>::instance()->quit(2000);
    return latencies.size() == movedAt.size() && emptyAnswers == 0 && widest == kPagesCrossed ? 0 : 1;
}
