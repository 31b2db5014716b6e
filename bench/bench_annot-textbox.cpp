// A keystroke in a text box on page 800, to the page showing it: the key goes to the text box item, its insert
// command changes the annotation's paragraph and appearance under the engine lock, asks for the box's page area
// again, the render task draws it, the image is handed over and the view paints it. Prints min/median of the time
// from the key to the paint of the viewport after the page's finished image (goal: median at most 50 ms).
//   bench_annot-textbox [FILE|-] [--keys N]
// Without FILE (or with "-") it uses the benchmarks' own 1,600-page document. --keys: measured keystrokes (default
// 40), after 5 unmeasured ones.
#include "benchviewhost.h"

#include "annotation/annotmodemanager.h"
#include "annotation/modemanagers.h"
#include "annotation/textboxitem.h"
#include "annotation/textboxitems.h"
#include "document/pdfbase.h"
#include "view/pageitem.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QStandardPaths>

namespace {

constexpr int kPage = 799; // page 800, counted from 0
constexpr int kWarmUp = 5;

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QStringList args = app.arguments().mid(1);
    const int keys = qMax(1, bench::takeOption(args, QStringLiteral("--keys"), 40));
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString path = bench::startEngine(args.value(0), dir, out);
    if (path.isEmpty())
        return 1;
    Singleton<PDFBase>::instance();
    installModeManagers();
    installTextBoxItems();

    int code = 0;
    QList<double> ms;
    {
        BenchDoc bench;
        bool rendered = false;
        FirstPaintWatch watch;
        bench.onRendered = [&](const RenderResultParam &r) {
            if (r.finished && r.pageIndex == kPage) {
                rendered = true;
                watch.armed = true;
            }
        };
        if (!bench.openShown(path, QSize(1200, 900), kPage + 1, out))
            return 1;
        DocumentView *view = bench.view.data();
        view->setCurrentPage(kPage, true);
        const auto waitFor = [](const std::function<bool()> &done) { return bench::waitFor(done, 30000); };
        waitFor([&] { return rendered; });

        PageItem *page = view->getPageItem(kPage);
        bench.controller->setMode(PDFModeAnnot, vyx::AnnotTextbox);
        auto mode = qSharedPointerObjectCast<AnnotModeManager>(bench.controller->getModePtr(PDFModeAnnot));
        QSharedPointer<vyx::AnnotData> annot = mode ? mode->getNextAnnot() : nullptr;
        if (!page || !annot) {
            out << "no page item or text box record\n";
            bench.close();
            return 1;
        }
        annot->rect.moveTopLeft(QPointF(100, 100));
        page->createPageAnnotItem(annot, {});
        auto *item = dynamic_cast<TextBoxItem *>(page->outerFrameHash()->value(annot->handle).data());
        if (!item) {
            out << "the text box item was not made\n";
            bench.close();
            return 1;
        }
        item->setEditMode(item->boundingRect().center(), true);

        view->viewport()->installEventFilter(&watch);
        const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog ");
        for (int i = 0; i < kWarmUp + keys; ++i) {
            rendered = false;
            const QChar c = text.at(i % text.size());
            QKeyEvent event(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            QElapsedTimer timer;
            watch.timer = &timer;
            watch.armed = false;
            watch.doneMs = -1;
            timer.start();
            item->scene()->sendEvent(item, &event);
            const bool shown = waitFor([&] { return watch.doneMs >= 0; });
            const double elapsed = watch.doneMs;
            if (!shown) {
                out << "keystroke " << i << " was not repainted within 30 s\n";
                code = 1;
                break;
            }
            if (i >= kWarmUp)
                ms << elapsed;
        }
        view->viewport()->removeEventFilter(&watch);
        bench.close();
    }
    Singleton<TaskManager>::instance()->quit(2000);
    if (Singleton<PDFBase>::exists())
        Singleton<PDFBase>::instance()->quit();

    out << "page " << kPage + 1 << ", view 1200 x 900, text box 220 x 36 in edit mode; " << ms.size()
        << " keystrokes after " << kWarmUp << " unmeasured\n";
    out << "each: key to the item, insert command (paragraph, appearance), the view's 10 ms refresh delay, the page "
           "area rendered on the task thread, handed over and painted in the viewport\n";
    out << "keystroke to repaint ms (min/median): " << bench::minMedian(ms) << "\n";
    return code;
}
