// A key typed into a paragraph of 1,000 characters in the edit mode, to the repainted page: the key goes to the
// cell's input widget, the cell pushes its insert command (the paragraph changed and laid out again under the engine
// lock, the cell following the box), the view waits its fixed 10 ms before asking for the changed area, the render
// task draws it, the image is handed over and the viewport paints it. Prints min/median of the whole, of the 10 ms
// wait, and of the whole without that fixed delay (goal: median under 16 ms).
//   bench_edit-keystroke [FILE|-] [--keys N] [--page N]
// Without FILE (or with "-") it uses the benchmarks' own 1,600-page document. --keys: measured keystrokes (default
// 40), after 5 unmeasured ones; --page: the page, from 1 (default 800, or the last page of a shorter file). The
// page's shortest paragraph of at least 1,000 characters is cut to 1,000 first (untimed), or without one its longest
// is grown to 1,000.
#include "benchviewhost.h"

#include "annotation/modemanagers.h"
#include "app/enginelocker.h"
#include "document/pdfbase.h"
#include "editing/caretpostask.h"
#include "editing/editcellitem.h"
#include "editing/editmodemanager.h"
#include "view/pageitem.h"

#include <pdfengine/fontmapper.h>
#include <pdfengine/iparagraph.h>

#include <QApplication>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QTextEdit>

namespace {

constexpr int kWarmUp = 5;
constexpr int kLength = 1000;

using bench::waitFor;

int textLength(IParagraph *paragraph)
{
    EngineLocker lock;
    return paragraph->charCount() - 1;
}

// Cuts the paragraph to length characters, or grows it with words in the format of its first character.
void fitLength(IParagraph *paragraph, int length)
{
    EngineLocker lock;
    const int now = paragraph->charCount() - 1;
    if (now > length) {
        paragraph->deleteText(length, now);
        return;
    }
    const TextProperty format = editcell::caretProperty(paragraph, 1);
    IFontMapper *mapper = VYX_GetFontMapper();
    const int font = qMax(0, mapper->findFont(format.fontName.toUtf8().constData(), -1));
    while (paragraph->charCount() - 1 < length) {
        const int missing = length - (paragraph->charCount() - 1);
        const QByteArray filler = QByteArray("lorem ipsum dolor sit amet ").repeated(missing / 27 + 1).left(missing);
        paragraph->insertText(paragraph->charCount() - 1, font, 0xFF000000u, filler.constData(), 0,
                              format.fontSize > 0 ? format.fontSize : 10.0f, 0, 0);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QStringList args = app.arguments().mid(1);
    const int keys = qMax(1, bench::takeOption(args, QStringLiteral("--keys"), 40));
    const int wantedPage = bench::takeOption(args, QStringLiteral("--page"), 800) - 1;
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString path = bench::startEngine(args.value(0), dir, out);
    if (path.isEmpty())
        return 1;
    Singleton<PDFBase>::instance();
    installModeManagers();
    installEditModeManagers();

    int code = 0;
    QList<double> whole, waits, withoutDelay, handling;
    int pageIndex = 0;
    int length = 0;
    int paragraphs = 0;
    {
        BenchDoc bench;
        bool rendered = false;
        FirstPaintWatch watch;
        if (!bench.openShown(path, QSize(1200, 900), 1, out))
            return 1;
        pageIndex = qBound(0, wantedPage, bench.controller->doc()->pageListSize() - 1);
        bench.onRendered = [&](const RenderResultParam &r) {
            if (r.finished && r.pageIndex == pageIndex) {
                rendered = true;
                watch.armed = true;
            }
        };
        DocumentView *view = bench.view.data();
        view->setCurrentPage(pageIndex, true);
        waitFor([&] { return rendered; });

        bench.controller->setMode(PDFModeEdit, EditContent);
        auto *edit = qobject_cast<EditModeManager *>(bench.controller->getModePtr(PDFModeEdit).data());
        PageItem *page = view->getPageItem(pageIndex);
        if (!edit || !page || !waitFor([&] { return edit->parsedPages().contains(pageIndex); })) {
            out << "the page's paragraphs were not parsed\n";
            bench.close();
            return 1;
        }
        EditCellItem *cell = nullptr;
        for (const QSharedPointer<PageEditCell> &held : page->editItems()) {
            EditCellItem *candidate = EditCellItem::fromCell(held.data());
            if (!candidate->paragraph())
                continue;
            ++paragraphs;
            // The shortest of those of at least 1,000 characters, else the longest.
            const int n = textLength(candidate->paragraph());
            const int best = cell ? textLength(cell->paragraph()) : -1;
            if (!cell || (n >= kLength && (best < kLength || n < best)) || (best < kLength && n > best))
                cell = candidate;
        }
        if (!cell) {
            out << "no paragraph on page " << pageIndex + 1 << "\n";
            bench.close();
            return 1;
        }
        const int found = textLength(cell->paragraph());
        fitLength(cell->paragraph(), kLength);
        length = textLength(cell->paragraph());
        out << "paragraph of " << found << " characters (of " << paragraphs << " on the page) made " << length
            << " characters long\n";
        QRectF area = page->boundingRect();
        cell->editUpdate(&area);
        rendered = false;
        waitFor([&] { return rendered; });

        // The caret in the middle of the text, as after a click there.
        cell->setInsertMode(cell->mapToParent(cell->contentRect().center()), true);
        cell->updateCaretIndex(kLength / 2, -1);
        waitFor([&] { return bench.controller->pendingTasks().isEmpty(); });
        QCoreApplication::processEvents();
        if (!cell->inputWidget()) {
            out << "the cell took no keys\n";
            bench.close();
            return 1;
        }

        double triggeredMs = -1;
        QElapsedTimer timer;
        QObject::connect(view, &DocumentView::triggerRenderView, view, [&](int index, const QRectF &) {
            if (index == pageIndex && triggeredMs < 0)
                triggeredMs = timer.nsecsElapsed() / 1e6;
        });
        view->viewport()->installEventFilter(&watch);
        const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog ");
        for (int i = 0; i < kWarmUp + keys; ++i) {
            const QChar c = text.at(i % text.size());
            QKeyEvent event(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            watch.timer = &timer;
            watch.armed = false;
            watch.doneMs = -1;
            triggeredMs = -1;
            timer.start();
            QCoreApplication::sendEvent(cell->inputWidget(), &event);
            const double handled = timer.nsecsElapsed() / 1e6;
            if (!waitFor([&] { return watch.doneMs >= 0; }) || triggeredMs < 0) {
                out << "keystroke " << i << " was not repainted within 60 s\n";
                code = 1;
                break;
            }
            if (i < kWarmUp)
                continue;
            whole << watch.doneMs;
            handling << handled;
            waits << triggeredMs - handled;
            withoutDelay << watch.doneMs - 10.0;
        }
        view->viewport()->removeEventFilter(&watch);
        bench.close();
    }
    Singleton<TaskManager>::instance()->quit(2000);
    if (Singleton<PDFBase>::exists())
        Singleton<PDFBase>::instance()->quit();

    out << "page " << pageIndex + 1 << ", view 1200 x 900 at 100 %, edit mode, caret in a paragraph of " << length
        << " characters; " << whole.size() << " keystrokes after " << kWarmUp << " unmeasured\n";
    out << "each: key to the cell's input widget, insert command (paragraph changed and laid out again, the cell "
           "following its box, the caret and format tasks queued), the view's fixed 10 ms delay, the changed area "
           "rendered on the task thread, handed over and painted in the viewport\n";
    out << "key handling to the pushed command, ms: " << bench::minMedian(handling) << "\n";
    out << "waiting for the delayed refresh (the fixed 10 ms and the events meanwhile), ms: " << bench::minMedian(waits)
        << "\n";
    out << "keystroke to repaint, ms: " << bench::minMedian(whole) << "\n";
    out << "keystroke to repaint without the fixed 10 ms delay, ms (goal: median under 16): "
        << bench::minMedian(withoutDelay) << "\n";
    return code;
}
