// Highlighting a selected line from the selection float bar: page 800 of a 1,600-page document shown in a
// 1000 x 800 page view, the first text line selected through the read mode (pointer events, answers from the task
// thread), then the bar's highlight command. Timed: from the command to the page item painting the page with the
// highlight (the creating command's engine work, its redraw request, the render task and the view's repaint). The
// selection before and the undo after each round are not timed. The first round checks that the highlight shows.
//   bench_annot-highlight [FILE|-] [--runs N]
// Without FILE (or with "-") it uses the benchmarks' own 1,600-page document.
#include "benchviewhost.h"

#include "annotation/markupitems.h"
#include "annotation/modemanagers.h"
#include "annotation/readmodemanager.h"
#include "annotation/selectfloatbar.h"
#include "view/pageitem.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUndoStack>

namespace {

constexpr int kPage = 799; // page 800, counted from 0

bool waitFor(const std::function<bool()> &done)
{
    const bool held = bench::waitFor(done, 30000);
    QCoreApplication::processEvents();
    return held;
}

// A pointer event of the read mode at a page point, then the selection answers.
bool pointer(BenchDoc &doc, ReadModeManager *read, QEvent::Type type, QPointF pagePoint)
{
    DocumentView *view = doc.view.data();
    PageItem *page = view->getPageItem(kPage);
    const QPoint at = view->mapFromScene(page->mapToScene(pagePoint));
    const QPoint global = view->viewport()->mapToGlobal(at);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, QPointF(at), QPointF(global), button, buttons, Qt::NoModifier);
    if (type == QEvent::MouseMove)
        read->mouseMoveInside(page, &event);
    else if (type == QEvent::MouseButtonPress)
        read->mousePressInside(page, &event);
    else
        read->mouseReleaseInside(page, &event);
    return waitFor([&] { return doc.controller->getSelectTaskList().isEmpty(); });
}

// Pixels of the first text line that differ between two grabs.
int changedPixels(const QImage &before, const QImage &after, const QRect &band)
{
    int changed = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (before.valid(x, y) && after.valid(x, y) && before.pixel(x, y) != after.pixel(x, y))
                ++changed;
    return changed;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QStringList args = app.arguments().mid(1);
    const int runs = qMax(3, bench::takeOption(args, QStringLiteral("--runs"), 15));
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString path = bench::startEngine(args.value(0), dir, out);
    if (path.isEmpty())
        return 1;
    installModeManagers();
    installMarkupItems();

    BenchDoc doc;
    bool pageDone = false;
    doc.onRendered = [&](const RenderResultParam &r) {
        if (r.finished && r.pageIndex == kPage)
            pageDone = true;
    };
    if (!doc.openShown(path, QSize(1000, 800), kPage + 1, out))
        return 1;
    DocumentView *view = doc.view.data();
    view->setScale(1.0, false);
    doc.controller->setCursorMode(CursorSelect);
    doc.controller->setMode(PDFModeRead, ModeNoTool);
    view->setCurrentPage(kPage, true);
    view->viewport()->repaint();
    if (!waitFor([&] { return pageDone; })) {
        out << "page " << kPage + 1 << " was never rendered\n";
        return 1;
    }
    auto read = qSharedPointerObjectCast<ReadModeManager>(doc.controller->getModePtr(PDFModeRead));
    QSharedPointer<QUndoStack> stack = doc.controller->undoStack();
    // The first line of text: baseline 700 points up a 792-point page, 10-point Helvetica.
    const double y = 792 - 700 - 3.5;

    QList<double> times;
    int code = 0;
    for (int round = 0; round < runs + 1; ++round) {
        if (!pointer(doc, read.data(), QEvent::MouseMove, QPointF(73, y)) ||
            !pointer(doc, read.data(), QEvent::MouseButtonPress, QPointF(73, y)) ||
            !pointer(doc, read.data(), QEvent::MouseMove, QPointF(400, y)) ||
            !pointer(doc, read.data(), QEvent::MouseButtonRelease, QPointF(400, y)) || read->charRectHash().isEmpty()) {
            out << "the line could not be selected\n";
            code = 1;
            break;
        }
        auto *bar = qobject_cast<SelectFloatBar *>(view->selectFloatBar());
        if (!bar) {
            out << "no selection float bar\n";
            code = 1;
            break;
        }
        QRect band;
        for (const QRectF &rect : read->charRectHash().value(kPage))
            band |= view->mapFromScene(view->getPageItem(kPage)->mapToScene(rect)).boundingRect();
        const QImage before = round == 0 ? view->viewport()->grab().toImage() : QImage();
        const int commands = stack->index();
        pageDone = false;
        QElapsedTimer timer;
        timer.start();
        bar->onMarkup(vyx::AnnotHighlight);
        const bool rendered = waitFor([&] { return pageDone; });
        view->viewport()->repaint();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (!rendered || stack->index() != commands + 1) {
            out << "the highlight was not made or not drawn\n";
            code = 1;
            break;
        }
        if (round == 0) {
            const QImage after = view->viewport()->grab().toImage();
            if (qEnvironmentVariableIsSet("BENCH_SAVE_GRABS")) {
                before.save(QStringLiteral("/tmp/annot-highlight-before.png"));
                after.save(QStringLiteral("/tmp/annot-highlight-after.png"));
            }
            const int changed = changedPixels(before, after, band);
            out << "check: " << changed << " pixels of the line changed colour\n";
            if (changed < 100) {
                out << "the highlight does not show\n";
                code = 1;
                break;
            }
        } else {
            times.append(ms); // the first round warms up
        }
        pageDone = false;
        stack->undo();
        waitFor([&] { return pageDone; });
    }
    if (code == 0) {
        out << "includes: the float bar's highlight command (engine annotation made under the engine lock, its "
               "redraw request with the view's 10 ms delay), the page's render task on the task thread and the "
               "viewport's repaint; not the selection before or the undo after\n";
        out << "highlight " << bench::minMedian(times) << " over " << times.size() << " rounds (goal: median <= 50 ms)\n";
    }
    doc.close();
    return code;
}
