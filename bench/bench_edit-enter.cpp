// Entering the edit mode over a page shown in the view, to its paragraph cells on screen: setMode(2, 0), the parse
// request of each visible page, the page's paragraphs analysed on the task thread, the answer handed over, the
// cells made over the paragraphs and shown, and the viewport painted with them. Each round uses a page not parsed
// before (the mode is left in between, and the page shown and drawn first, untimed). Prints min/median of the
// answer with the cells shown and of the paint after it (goal: median under 100 ms).
//   bench_edit-enter [FILE|-] [--rounds N] [--page N]
// Without FILE (or with "-") it uses the benchmarks' own 1,600-page document. --rounds: measured rounds (default
// 10), after one unmeasured; --page: the first page, from 1 (default 100); later rounds go 37 pages further each.
#include "benchviewhost.h"

#include "annotation/modemanagers.h"
#include "app/enginelocker.h"
#include "document/pdfbase.h"
#include "editing/editcellitem.h"
#include "editing/editmodemanager.h"
#include "view/pageitem.h"

#include <pdfengine/iparagraph.h>

#include <QApplication>
#include <QSet>
#include <QStandardPaths>

namespace {

// Notes when the cells are first shown (checked at every event the application delivers, so no earlier than the
// answer that made them) and times the first viewport paint that shows them: that paint is run here, so that its
// cost counts.
class ShowWatch : public QObject
{
public:
    std::function<bool()> ready;
    QElapsedTimer *timer = nullptr;
    QWidget *viewport = nullptr;
    double shownMs = -1;
    double paintedMs = -1;
    bool painting = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!ready || paintedMs >= 0 || painting)
            return QObject::eventFilter(watched, event);
        if (shownMs < 0 && ready())
            shownMs = timer->nsecsElapsed() / 1e6;
        if (shownMs < 0 || watched != viewport || event->type() != QEvent::Paint)
            return QObject::eventFilter(watched, event);
        painting = true;
        QCoreApplication::sendEvent(watched, event);
        painting = false;
        paintedMs = timer->nsecsElapsed() / 1e6;
        return true;
    }
};

using bench::waitFor;

// Shown cells of the page and the characters of their paragraphs.
QPair<int, int> shownCells(PageItem *page)
{
    int cells = 0, chars = 0;
    for (const QSharedPointer<PageEditCell> &held : page->editItems()) {
        EditCellItem *cell = EditCellItem::fromCell(held.data());
        if (!cell->isVisible() || !cell->paragraph())
            continue;
        ++cells;
        EngineLocker lock;
        chars += cell->paragraph()->charCount() - 1;
    }
    return {cells, chars};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QStringList args = app.arguments().mid(1);
    const int rounds = qMax(1, bench::takeOption(args, QStringLiteral("--rounds"), 10));
    const int firstPage = bench::takeOption(args, QStringLiteral("--page"), 100) - 1;
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString path = bench::startEngine(args.value(0), dir, out);
    if (path.isEmpty())
        return 1;
    Singleton<PDFBase>::instance();
    installModeManagers();
    installEditModeManagers();

    int code = 0;
    QList<double> shown, painted;
    QList<int> chars, cells;
    {
        BenchDoc bench;
        if (!bench.openShown(path, QSize(1200, 900), 1, out))
            return 1;
        const int pages = bench.controller->doc()->pageListSize();
        QSet<int> rendered;
        bench.onRendered = [&](const RenderResultParam &r) {
            if (r.finished)
                rendered.insert(r.pageIndex);
        };
        DocumentView *view = bench.view.data();
        ShowWatch watch;
        watch.viewport = view->viewport();
        app.installEventFilter(&watch);
        for (int round = 0; round < rounds + 1; ++round) {
            const int index = (qMax(0, firstPage) + 37 * round) % pages;
            bench.controller->setMode(PDFModeRead, ModeNoTool);
            rendered.clear();
            view->setCurrentPage(index, true);
            if (!waitFor([&] { return rendered.contains(index); })) {
                out << "page " << index + 1 << " was not drawn\n";
                code = 1;
                break;
            }
            QCoreApplication::processEvents();
            PageItem *page = view->getPageItem(index);
            auto *edit = qobject_cast<EditModeManager *>(bench.controller->getModePtr(PDFModeEdit).data());
            if (!page || (edit && edit->parsedPages().contains(index))) {
                out << "page " << index + 1 << " has no item or was parsed before\n";
                code = 1;
                break;
            }
            QElapsedTimer timer;
            watch.timer = &timer;
            watch.shownMs = watch.paintedMs = -1;
            // No engine call here (the parse holds the engine lock): the answer lists the page before its cells show.
            watch.ready = [&] {
                if (!edit || !edit->parsedPages().contains(index))
                    return false;
                const auto held = page->editItems();
                return std::any_of(held.begin(), held.end(), [](const auto &c) { return c->cellItem()->isVisible(); });
            };
            timer.start();
            bench.controller->setMode(PDFModeEdit, EditContent);
            edit = qobject_cast<EditModeManager *>(bench.controller->getModePtr(PDFModeEdit).data());
            const bool answered = waitFor([&] { return watch.paintedMs >= 0; });
            watch.ready = nullptr;
            if (!answered) {
                out << "the cells of page " << index + 1 << " were not shown within 60 s\n";
                code = 1;
                break;
            }
            if (round == 0)
                continue;
            const QPair<int, int> counted = shownCells(page);
            shown << watch.shownMs;
            painted << watch.paintedMs;
            cells << counted.first;
            chars << counted.second;
        }
        app.removeEventFilter(&watch);
        bench.close();
    }
    Singleton<TaskManager>::instance()->quit(2000);
    if (Singleton<PDFBase>::exists())
        Singleton<PDFBase>::instance()->quit();

    const auto average = [](const QList<int> &values) {
        qint64 sum = 0;
        for (int v : values)
            sum += v;
        return values.isEmpty() ? 0 : int(sum / values.size());
    };
    out << "view 1200 x 900 at 100 %, single page scrolling; " << shown.size()
        << " rounds after one unmeasured, each on a page not parsed before; pages of about " << average(chars)
        << " characters in " << average(cells) << " paragraphs\n";
    out << "each: setMode(2, 0), the parse request of the visible pages, the current page analysed on the task "
           "thread, its answer, the cells made and shown, then the viewport painted\n";
    out << "enter to the cells shown, ms: " << bench::minMedian(shown) << "\n";
    out << "enter to the cells painted, ms (goal: median under 100): " << bench::minMedian(painted) << "\n";
    return code;
}
