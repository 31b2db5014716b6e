// The find panel searches a document for a word: time from typing the word to its first hit row, and to all hits
// listed, with the longest stall of the GUI thread's event loop meanwhile (a 10 ms timer's lateness). Peers in the
// same run, pair by pair after a warm-up: `mutool draw -F txt` and `pdftotext`, each piped into `grep -o -i -F`
// and counted. Prints the hit counts of each side and, last, `ratio <ours/mutool>` (median of the per-pair ratios
// of all hits listed; mutool's time less its process start and open, which our open document does not pay).
//   bench_search [FILE|-] [WORD] [--rounds N]
// Without FILE (or with "-") it uses the benchmarks' own 1,600-page document; WORD defaults to "fox".
#include "benchutil.h"

#include "annotation/modemanagers.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "panels/search/searchbar.h"
#include "panels/search/searchmodemanager.h"
#include "panels/search/searchresultmodel.h"
#include "view/documentview.h"

#include <pdfengine/vyxengine.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {

struct PeerRun
{
    double ms = 0;
    qint64 hits = -1;
};

// The peer's whole work: start, open, extract every page's text, count the word's occurrences.
PeerRun runPeer(const QString &extract, const QString &word)
{
    QProcess shell;
    QElapsedTimer clock;
    clock.start();
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), extract + QStringLiteral(" | grep -o -i -F -- \"$1\" | wc -l"),
                 QStringLiteral("sh"), word});
    shell.waitForFinished(-1);
    PeerRun run;
    run.ms = clock.nsecsElapsed() / 1e6;
    run.hits = shell.exitCode() == 0 ? shell.readAllStandardOutput().trimmed().toLongLong() : -1;
    return run;
}

QString quoted(const QString &path)
{
    QString q = path;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QStringList args = app.arguments().mid(1);
    const int rounds = qMax(1, bench::takeOption(args, QStringLiteral("--rounds"), 5));
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString path = bench::benchDocument(args.value(0), dir, out);
    const QString word = args.value(1, QStringLiteral("fox"));
    if (path.isEmpty() || !VYX_Init())
        return 1;
    Singleton<Framework>::instance();
    installModeManagers();
    installPanelModeManagers();
    out << "word: " << word << "\n";
    out.flush();

    int code = 0;
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QEventLoop opened;
        QObject::connect(controller.data(), &DocBusinessController::openFileFinish, &opened, &QEventLoop::quit);
        controller->onOpenFile(path, QString());
        opened.exec();
        if (!controller->doc()) {
            out << "cannot open the document\n";
            return 1;
        }
        auto view = QSharedPointer<DocumentView>::create(controller);
        controller->setDocPage(nullptr, view);
        view->resize(1000, 800);
        view->loadDocPage(controller->doc());
        view->show();
        SearchBar bar(controller, nullptr);
        bar.show();
        QCoreApplication::processEvents();

        // Our side: from the keystroke to the first row, and to the end of the search with every hit listed; pages
        // keep rendering meanwhile (the view is shown), and a 10 ms timer measures the event loop's stalls.
        struct OurRun
        {
            double firstMs = 0;
            double allMs = 0;
            double stallMs = 0;
            qint64 hits = 0;
        };
        auto runOurs = [&]() {
            OurRun run;
            bar.lineEdit()->clear();
            QCoreApplication::processEvents();
            QElapsedTimer clock;
            QEventLoop done;
            auto first = QObject::connect(bar.resultModel(), &QAbstractItemModel::rowsInserted, &done, [&] {
                if (run.firstMs == 0)
                    run.firstMs = clock.nsecsElapsed() / 1e6;
            });
            auto finished = QObject::connect(&bar, &SearchBar::searchFinished, &done, &QEventLoop::quit);
            QTimer ticker;
            ticker.setTimerType(Qt::PreciseTimer);
            ticker.setInterval(10);
            qint64 last = 0;
            QObject::connect(&ticker, &QTimer::timeout, &done, [&] {
                const qint64 now = clock.nsecsElapsed();
                run.stallMs = qMax(run.stallMs, (now - last) / 1e6 - 10);
                last = now;
            });
            clock.start();
            ticker.start();
            bar.lineEdit()->setText(word);
            QTimer::singleShot(600000, &done, &QEventLoop::quit);
            done.exec();
            run.allMs = clock.nsecsElapsed() / 1e6;
            run.hits = bar.hitCount();
            QObject::disconnect(first);
            QObject::disconnect(finished);
            return run;
        };

        const QString mutool = QStringLiteral("mutool draw -q -F txt -o - %1").arg(quoted(path));
        const QString poppler = QStringLiteral("pdftotext -q %1 -").arg(quoted(path));
        const QString mutoolOnePage = QStringLiteral("mutool draw -q -F txt -o - %1 1").arg(quoted(path));
        // Warm-up: file cache, fonts, first allocations on both sides.
        runOurs();
        runPeer(mutool, word);
        runPeer(poppler, word);

        QList<double> firstMs, allMs, stallMs, mutoolMs, popplerMs, fixedMs;
        qint64 ours = 0;
        PeerRun mutoolRun, popplerRun;
        for (int i = 0; i < rounds; ++i) {
            const OurRun run = runOurs();
            firstMs << run.firstMs;
            allMs << run.allMs;
            stallMs << run.stallMs;
            ours = run.hits;
            mutoolRun = runPeer(mutool, word);
            mutoolMs << mutoolRun.ms;
            popplerRun = runPeer(poppler, word);
            popplerMs << popplerRun.ms;
            fixedMs << runPeer(mutoolOnePage, word).ms;
        }
        out << "ours: the open document's find panel: keystroke to rows listed (page texts parsed on the task "
               "thread in slices, rows appended, pages marked); the open itself not included\n";
        out << "  first hit row:      " << bench::minMedian(firstMs) << "\n";
        out << "  all hits listed:    " << bench::minMedian(allMs) << "  hits " << ours << "\n";
        out << "  longest event-loop stall: " << bench::minMedian(stallMs) << "\n";
        out << "mutool: process start, open, text of every page, grep -o -i -F, count\n";
        out << "  all hits counted:   " << bench::minMedian(mutoolMs) << "  hits " << mutoolRun.hits << "\n";
        out << "  of which start and open (one page only): " << bench::minMedian(fixedMs) << "\n";
        out << "pdftotext: the same with poppler\n";
        out << "  all hits counted:   " << bench::minMedian(popplerMs) << "  hits " << popplerRun.hits << "\n";
        // Our side starts with the document open, so the peer's share is its time less its start and open (the
        // one-page run also counts page 1's text: this leaves the peer a little less than its real work).
        QList<double> mutoolWorkMs;
        for (int i = 0; i < mutoolMs.size(); ++i)
            mutoolWorkMs << qMax(1.0, mutoolMs.at(i) - fixedMs.at(i));
        out << "mutool less its start and open: " << bench::minMedian(mutoolWorkMs) << "  (the ratio's peer)\n";
        out << "ratio " << QString::number(bench::medianRatio(allMs, mutoolWorkMs), 'f', 2) << "\n";
        controller->release();
    }
    VYX_UnInit();
    return code;
}
