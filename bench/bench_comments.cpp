// The comment list over a generated document with N annotations (scripts/bench comments 10000): the load, each
// grouping with every group expanded, a search, a filter and scrolling to the end, through the real panel beside
// a shown page view. Each step runs inside the event loop with a 10 ms timer; the step's longest lateness is the
// event loop's longest stall. Budget: no stall over 200 ms, rows within 2 s of the first show. No peer: nothing
// else lists a document's annotations this way. "--rounds N" (3) repeats it all with a fresh panel; min / median
// of the rounds are printed.

#include "benchutil.h"

#include "annotation/modemanagers.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "panels/comments/commenteditor.h"
#include "panels/comments/commentfilter.h"
#include "panels/comments/commentlist.h"
#include "panels/comments/commentmodel.h"
#include "view/documentview.h"

#include <pdfengine/vyxengine.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResource>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Writes a synthetic PDF, opens it through the controller, then drives a fresh comment panel
// through the same sequence of steps each round. runStep() times one step, the run lambda in
// main() files its figures under the step's name, and the report at the end draws on those lists.
// The steps depend on their order: each starts from the grouping, filter and expansion the one
// before it left. This constant fixes both the page count and the object numbers, so the two
// passes over the pages must use it alike.
constexpr int kPerPage = 100;

// count annotations, kPerPage a page, of eleven kinds, 40 authors (some differing only in case), 84 days and 12
// colours, each with a line or two of text and one shared appearance stream (as saved files have them: without
// one the engine makes every appearance while it reads the page). Written by hand, uncompressed.
bool writeAnnotatedDocument(const QString &path, int count)
{
    static const char *const subtypes[] = {"Square",   "Circle", "Highlight", "Underline", "StrikeOut", "Squiggly",
                                           "FreeText", "Text",   "Stamp",     "Polygon",   "PolyLine"};
    static const char *const words[] = {"check",  "figure",    "wording", "table", "page",
                                        "number", "source",    "quote",   "fix",   "unclear",
                                        "style",  "reference", "missing", "agree", "later"};
    // Rounds up, so 250 annotations give (250 + 99) / 100 = 3 pages, the last holding 50.
    const int pages = qMax(1, (count + kPerPage - 1) / kPerPage);
    bench::RawPdf pdf;
    // The references written below are plain numbers that count on objects being numbered from 1
    // in the order of these calls. Adding or moving a call shifts every later number.
    auto object = [&](const QByteArray &body) { pdf.object(body); };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    // Objects: 1 catalog, 2 pages, 3 font, 4 appearance, then per page: page, contents, then its annotations.
    QByteArray kids;
    int next = 5;
    QList<int> pageObjects;
    // The page tree is object 2 and has to list its pages before they are written, so their
    // numbers are worked out ahead. With 250 annotations the pages are objects 5, 107 and 209:
    // each step skips the page, its contents and its annotations.
    for (int i = 0; i < pages; ++i) {
        pageObjects << next;
        kids += QByteArray::number(next) + " 0 R ";
        next += 2 + qMin(kPerPage, count - i * kPerPage);
    }
    object("<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids +
           "] /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // The box is inset by half the 1 pt line width, so its stroke exactly fills the 60 x 14 BBox.
    // Each annotation's Rect is that size too, so the appearance is drawn unscaled.
    const QByteArray appearance = "0.2 0.4 0.8 RG 1 w 0.5 0.5 59 13 re S";
    object("<< /Type /XObject /Subtype /Form /BBox [0 0 60 14] /Length " + QByteArray::number(appearance.size()) +
           " >>\nstream\n" + appearance + "\nendstream");
    // A fixed seed gives the same document on every run with the same count, which keeps figures
    // comparable. An extra random() call anywhere changes all values after it.
    quint32 seed = 4711;
    auto random = [&seed] {
        // Unsigned arithmetic wraps at 2^32, which serves as the generator's modulus. The low bits
        // of such a generator repeat after short cycles, so the lowest eight are dropped before
        // callers take a remainder.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int made = 0;
    for (int i = 0; i < pages; ++i) {
        // Must agree with the count used when the page numbers were laid out. It does because made
        // equals i * kPerPage at the start of each page.
        const int here = qMin(kPerPage, count - made);
        QByteArray annots;
        // Annotations follow the page and its contents, hence the + 2: page object 107 has
        // contents 108 and annotations from 109.
        for (int a = 0; a < here; ++a)
            annots += QByteArray::number(pageObjects.at(i) + 2 + a) + " 0 R ";
        object("<< /Type /Page /Parent 2 0 R /Contents " + QByteArray::number(pageObjects.at(i) + 1) +
               " 0 R /Annots [" + annots + "] >>");
        const QByteArray content = "BT /F1 18 Tf 72 730 Td (Page " + QByteArray::number(i + 1) + ") Tj ET\n";
        object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
        for (int a = 0; a < here; ++a, ++made) {
            // made runs on across pages, so the kinds do not restart on each page: the second page
            // begins with 100 % 11 = 1, a Circle.
            const QByteArray subtype = subtypes[made % 11];
            // x is 40 to 519 and y 40 to 719, so the right edge is at most 579 and the top at most
            // 733, inside the 612 x 792 page.
            const int x = 40 + int(random() % 480);
            const int y = 40 + int(random() % 680);
            const QByteArray rect = QByteArray::number(x) + ' ' + QByteArray::number(y) + ' ' +
                                    QByteArray::number(x + 60) + ' ' + QByteArray::number(y + 14);
            QByteArray body = "<< /Type /Annot /Subtype /" + subtype + " /Rect [" + rect + "] /P " +
                              QByteArray::number(pageObjects.at(i)) + " 0 R /AP << /N 4 0 R >>";
            // Red rises as blue falls while green stays put, so each of the twelve values gives a
            // different colour: 3 becomes 0.250 0.4 0.750.
            const int colour = int(random() % 12);
            body += " /C [" + QByteArray::number(colour / 12.0, 'f', 3) + " 0.4 " +
                    QByteArray::number(1 - colour / 12.0, 'f', 3) + "]";
            // Text markup carries its area as corner points as well as a Rect: upper left, upper
            // right, lower left, lower right.
            if (subtype == "Highlight" || subtype == "Underline" || subtype == "StrikeOut" || subtype == "Squiggly") {
                const QByteArray l = QByteArray::number(x), r = QByteArray::number(x + 60);
                const QByteArray b = QByteArray::number(y), t = QByteArray::number(y + 14);
                body +=
                    " /QuadPoints [" + l + ' ' + t + ' ' + r + ' ' + t + ' ' + l + ' ' + b + ' ' + r + ' ' + b + "]";
            }
            // The four numbers of rect serve as two points, the lower left and upper right
            // corners; with the upper left corner added they make a triangle.
            if (subtype == "Polygon" || subtype == "PolyLine")
                body += " /Vertices [" + rect + ' ' + QByteArray::number(x) + ' ' + QByteArray::number(y + 14) + "]";
            // Halving the number makes neighbours share a name, and multiples of 7 get the
            // lower-case spelling: 14 gives "reviewer 7" and 15 "Reviewer 7", while 2 and 3 both
            // give "Reviewer 1".
            const int author = int(random() % 40);
            body += QByteArray(" /T (") + (author % 7 == 0 ? "reviewer " : "Reviewer ") +
                    QByteArray::number(author / 2) + ")";
            QByteArray text;
            // Between 3 and 32 words. They contain no parentheses or backslashes, so the PDF
            // string needs no escaping.
            const int length = 3 + int(random() % 30);
            for (int w = 0; w < length; ++w)
                text += QByteArray(words[random() % 15]) + ' ';
            body += " /Contents (" + text.trimmed() + ")";
            // Stopping at 28 keeps the day valid in each month; 28 days in 3 months make the 84
            // dates.
            const int day = 1 + int(random() % 28);
            const int month = 1 + int(random() % 3);
            // Day 7, month 3 and hour 14 give D:20240307143000+00'00'. The zero padding matters,
            // as the fields are told apart by position alone.
            const QByteArray date = "D:2024" + QByteArray::number(month).rightJustified(2, '0') +
                                    QByteArray::number(day).rightJustified(2, '0') +
                                    QByteArray::number(random() % 24).rightJustified(2, '0') + "3000+00'00'";
            body += " /M (" + date + ") /CreationDate (" + date + ") >>";
            object(body);
        }
    }
    return pdf.write(path);
}

struct Step
{
    double ms = 0;      // from the start of the step until done() says it is over
    double stallMs = 0; // the 10 ms timer's longest lateness
};

// Runs action inside the event loop with a 10 ms timer, until done() holds and 100 ms more have passed (the
// paints that follow).
Step runStep(const std::function<void()> &action, const std::function<bool()> &done)
{
    Step step;
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer ticker;
    // Asks for millisecond accuracy, so that slack in the timer itself is not counted as a stall.
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    qint64 last = 0;
    // Negative means the step is still running; both places that set it check this first, so the
    // end is recorded once.
    qint64 finishedAt = -1;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        // The timer cannot fire while the thread is busy, so a blocked loop shows up as a long gap
        // at the next tick: 35 ms between ticks is a stall of 25.
        step.stallMs = qMax(step.stallMs, (now - last) / 1e6 - 10);
        last = now;
        // Steps that end after action() has returned are noticed here, so their time is accurate
        // to about one tick.
        if (finishedAt < 0 && done()) {
            finishedAt = now;
            step.ms = now / 1e6;
        }
        // Ticks go on for 100 ms after the end, so late paints count towards the stall but not
        // towards ms.
        if (finishedAt >= 0 && now - finishedAt > 100'000'000)
            loop.quit();
        // Ten minutes is the upper limit for a step whose done() never holds.
        if (now > 600'000'000'000LL)
            loop.quit();
    });
    clock.start();
    ticker.start();
    // Queued rather than called directly, so that action runs inside exec() with the ticker
    // already going. The captured locals stay valid because exec() returns before this function
    // does.
    QTimer::singleShot(0, &loop, [&] {
        action();
        // A step that is over when action() returns gets its exact time instead of waiting for the
        // next tick. A tick may have come first if action itself processed events.
        if (finishedAt < 0 && done()) {
            finishedAt = clock.nsecsElapsed();
            step.ms = finishedAt / 1e6;
        }
    });
    loop.exec();
    return step;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Points the standard locations at separate test directories, so the run keeps away from the
    // user's own settings and data. It has to come before code that looks those locations up.
    QStandardPaths::setTestModeEnabled(true);
    QStringList args = app.arguments().mid(1);
    const int rounds = qMax(1, bench::takeOption(args, QStringLiteral("--rounds"), 3));
    // Without an argument the count is 10000; text that is not a number converts to 0 and is
    // raised to 1.
    const int count = qMax(1, args.value(0, QStringLiteral("10000")).toInt());
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("annotated.pdf"));
    if (!writeAnnotatedDocument(path, count) || !VYX_Init())
        return 1;
    // The icons the rows draw, as the program has them.
    QResource::registerResource(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/res/generalres.rcc"));
    Singleton<Framework>::instance();
    installModeManagers();
    out << "file: generated, " << count << " annotations, " << kPerPage << " a page, eleven kinds\n";
    out.flush();

    QSharedPointer<DocBusinessController> controller(new DocBusinessController);
    QEventLoop opened;
    // Connected before the open starts so that the signal cannot be missed. It has to arrive while
    // opened.exec() runs, since quit() has no effect on a loop not yet started.
    QObject::connect(controller.data(), &DocBusinessController::openFileFinish, &opened, &QEventLoop::quit);
    controller->onOpenFile(path, QString());
    opened.exec();
    if (!controller->doc()) {
        out << "cannot open the document\n";
        return 1;
    }
    auto view = QSharedPointer<DocumentView>::create(controller);
    controller->setDocPage(nullptr, view);
    view->resize(900, 800);
    view->loadDocPage(controller->doc());
    view->show();
    // The hashes have no order of their own, so this keeps the step names in the order they first
    // ran, for the report.
    QStringList order;
    QHash<QString, QList<double>> times;
    QHash<QString, QList<double>> stalls;
    QList<double> firstRows;
    int code = 0;
    double worstStall = 0;
    for (int round = 0; round < rounds && code == 0; ++round) {
        // A fresh panel each round: the first show loads, the first grouping measures every row.
        CommentList list(controller, nullptr);
        list.resize(300, 800);
        // Delivers events already posted by creating and resizing the panel, so they are not
        // charged to the load step.
        QCoreApplication::processEvents();
        CommentTreeView *tree = list.getTreeView();
        auto run = [&](const QString &name, const std::function<void()> &action, const std::function<bool()> &done) {
            const Step step = runStep(action, done);
            if (!order.contains(name))
                order << name;
            times[name] << step.ms;
            stalls[name] << step.stallMs;
            worstStall = qMax(worstStall, step.stallMs);
        };

        QElapsedTimer sinceShow;
        double firstRowsMs = -1;
        // Resets that leave the list empty are passed over; only the first one with rows sets the
        // time. If none comes, the -1 stays and counts as a missed budget.
        QObject::connect(list.model(), &QAbstractItemModel::modelReset, &list, [&] {
            if (firstRowsMs < 0 && !list.model()->getItems().isEmpty())
                firstRowsMs = sinceShow.nsecsElapsed() / 1e6;
        });
        run(
            QStringLiteral("load (first show to every row)"),
            [&] {
                sinceShow.start();
                list.show();
            },
            [&] { return list.model()->getItems().size() >= count && controller->pendingTasks().isEmpty(); });
        firstRows << firstRowsMs;
        // The load step waits for at least count rows, so a surplus ends the wait and is caught
        // here. The remaining steps of this round still run, then the loop stops.
        if (list.model()->getItems().size() != count) {
            out << "rows: " << list.model()->getItems().size() << ", not " << count << "\n";
            code = 1;
        }
        const QStringList names = {QStringLiteral("page"), QStringLiteral("date"), QStringLiteral("author"),
                                   QStringLiteral("type")};
        // The flag picks both the name and the sort menu's action, so names must follow the menu's
        // order. Page comes last, which leaves that grouping in place for the search, filter and
        // scroll steps.
        for (int flag : {1, 2, 3, 0}) {
            run(
                QStringLiteral("group by %1, all expanded").arg(names.at(flag)),
                [&] {
                    list.sortMenu()->actions().at(flag)->trigger();
                    tree->expandAll();
                },
                [] { return true; });
        }
        // done() holds at once, so the time is that of the action alone; work it leaves to the
        // event loop shows only in the stall.
        run(
            QStringLiteral("search \"unclear\""), [&] { list.searchEdit()->setText(QStringLiteral("unclear")); },
            [] { return true; });
        run(
            QStringLiteral("search cleared"), [&] { list.searchEdit()->clear(); }, [] { return true; });
        run(
            QStringLiteral("filter: one author, OK"),
            [&] {
                list.slotCommentFilterShow();
                CommentFilter *filter = list.commentFilter();
                // Clears earlier choices first, so that the one chip checked below is the whole
                // selection.
                filter->slotClearFilterClicked();
                if (!filter->chips().isEmpty())
                    filter->chips().first()->setChecked(true);
                filter->confirmButton()->click();
                tree->expandAll();
            },
            [] { return true; });
        // Brings back the full, expanded list, so that the scroll step passes over every row.
        run(
            QStringLiteral("filter cleared, all expanded"),
            [&] {
                list.slotCommentFilterShow();
                list.commentFilter()->slotClearFilterClicked();
                list.commentFilter()->confirmButton()->click();
                tree->expandAll();
            },
            [] { return true; });
        // Scrolling to the end a screen at a time, each step painted.
        QScrollBar *bar = tree->verticalScrollBar();
        run(
            QStringLiteral("scroll to the end, page by page"),
            [&] {
                bar->setValue(0);
                // On the heap because it keeps firing after the action has returned; the lambda
                // copies both pointers for the same reason.
                auto *stepper = new QTimer(tree);
                // A zero interval fires once per pass of the event loop, which lets paints and the
                // ticker run between screens.
                stepper->setInterval(0);
                QObject::connect(stepper, &QTimer::timeout, tree, [bar, stepper] {
                    // setValue() clamps to the maximum, so the end is always reached: with a
                    // maximum of 1000 and a page step of 300 the bar goes 300, 600, 900, 1000.
                    // deleteLater() then ends the stepping without destroying the timer inside its
                    // own signal.
                    bar->setValue(bar->value() + bar->pageStep());
                    if (bar->value() >= bar->maximum())
                        stepper->deleteLater();
                });
                stepper->start();
            },
            [&] { return bar->value() >= bar->maximum(); });
    }

    out << "rounds: " << rounds << "; each step from its start to its end, then 100 ms of event loop for paints\n";
    out << "first rows after the first show: " << bench::minMedian(firstRows) << "\n";
    for (const QString &name : std::as_const(order))
        out << name.leftJustified(34) << bench::minMedian(times.value(name)) << "   longest stall "
            << bench::minMedian(stalls.value(name)) << "\n";
    // The first rows are judged by their median over the rounds, the stall by the single worst
    // step. The verdict is only printed: the exit code does not depend on it.
    out << "budget: rows within 2000 ms of the first show ("
        << (!firstRows.isEmpty() && bench::median(firstRows) >= 0 && bench::median(firstRows) <= 2000 ? "met"
                                                                                                      : "not met")
        << "), no stall over 200 ms (longest of all rounds " << QString::number(worstStall, 'f', 1) << " ms, "
        << (worstStall <= 200 ? "met" : "not met") << ")\n";
    controller->release();
    return code;
}
