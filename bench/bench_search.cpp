// The find panel searches a document for a word: time from typing the word to all hits listed, for the first search
// after the open (cold: no page text read yet, the headline) and for the same search again (warm), with the first hit
// row, the longest stall of the GUI thread's event loop meanwhile (a 10 ms timer's lateness) and the GUI thread's CPU
// time (what listing the hits costs the thread that answers the user). Each round opens the document afresh. Ours
// searches with the find panel's defaults: any case, the word anywhere in a longer one. Peers in the same run, pair by
// pair after a warm-up: `pdftotext FILE -` and `mutool draw -F txt FILE`, each piped into `grep -o -i -F WORD | wc -l`
// (every occurrence, as ours counts hits). Also the process's memory: its growth during a cold search (which starts
// once the open has read every page's size) and what it keeps after the document is closed (the bench calls no
// allocator function itself). The last line is `ratio <ours cold / faster peer>`: median of the per-pair ratios,
// against the peer whose median is lower, its time less its process start and open (which our open document does not
// pay).
//   bench_search [FILE|-] [WORD] [--rounds N]
// Without FILE (or with "-") it uses the benchmarks' own 1,600-page document; WORD defaults to "fox".
#include "benchutil.h"

#include "annotation/modemanagers.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "panels/search/searchbar.h"
#include "panels/search/searchmodemanager.h"
#include "panels/search/searchresultmodel.h"
#include "view/documentview.h"

#include <pdfengine/pagetexts.h>
#include <pdfengine/vyxengine.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <memory>

#include <time.h>

namespace {

struct PeerRun
{
    double ms = 0;
    qint64 hits = -1;
};

// The peer's whole work: start, open, extract the pages' text, count the word's occurrences in any case.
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
    bool ok = false;
    run.hits = shell.readAllStandardOutput().trimmed().toLongLong(&ok);
    if (!ok)
        run.hits = -1;
    return run;
}

QString quoted(const QString &path)
{
    QString q = path;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

struct OurRun
{
    double firstMs = 0;
    double allMs = 0;
    double stallMs = 0;
    double guiCpuMs = 0; // the GUI thread's own CPU time: the panel listing the hits and the pages marked
    qint64 hits = 0;
};

// One open of the document with its view and find panel, searched twice: cold, then warm.
struct Round
{
    OurRun cold;
    OurRun warm;
    qint64 shownKb = 0;     // resident once page 1 is shown, before the other pages' sizes are read
    qint64 openKb = 0;      // resident after the open, before the search
    qint64 peakKb = 0;      // peak during the cold search
    qint64 searchedKb = 0;  // resident after the cold search
    qint64 readerBytes = 0; // what the engine's text readers hold after it
    bool ok = false;
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

OurRun search(SearchBar &bar, const QString &word)
{
    OurRun run;
    bar.lineEdit()->clear();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    QEventLoop done;
    QObject::connect(bar.resultModel(), &QAbstractItemModel::rowsInserted, &done, [&] {
        if (run.firstMs == 0)
            run.firstMs = clock.nsecsElapsed() / 1e6;
    });
    QObject::connect(&bar, &SearchBar::searchFinished, &done, &QEventLoop::quit);
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    qint64 last = 0;
    QObject::connect(&ticker, &QTimer::timeout, &done, [&] {
        const qint64 now = clock.nsecsElapsed();
        run.stallMs = qMax(run.stallMs, (now - last) / 1e6 - 10);
        last = now;
    });
    const double cpuBefore = threadCpuMs();
    clock.start();
    ticker.start();
    bar.lineEdit()->setText(word);
    QTimer::singleShot(600000, &done, &QEventLoop::quit);
    done.exec();
    run.allMs = clock.nsecsElapsed() / 1e6;
    run.guiCpuMs = threadCpuMs() - cpuBefore;
    run.hits = bar.hitCount();
    return run;
}

// The open reads the sizes of the pages after page 1 in pieces on the task thread once page 1 is painted; that read
// parses the document on its own and is no part of the search, so the search starts once it is done.
void waitForPageSizes(DocBusinessController &controller)
{
    const auto known = [&controller] {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        return !controller.doc() || controller.doc()->firstUnknownSize(0) < 0;
    };
    if (known())
        return;
    QEventLoop read;
    QObject::connect(&controller, &DocBusinessController::pageSizesRead, &read, [&] {
        if (known())
            read.quit();
    });
    QTimer::singleShot(120000, &read, &QEventLoop::quit);
    read.exec();
}

// Opens path as the program does (view shown, pages rendering), searches it cold and warm, and closes it.
Round runRound(const QString &path, const QString &word)
{
    Round round;
    QSharedPointer<DocBusinessController> controller(new DocBusinessController);
    {
        QEventLoop opened;
        QObject::connect(controller.data(), &DocBusinessController::openFileFinish, &opened, &QEventLoop::quit);
        controller->onOpenFile(path, QString());
        opened.exec();
    }
    if (!controller->doc())
        return round;
    auto view = QSharedPointer<DocumentView>::create(controller);
    controller->setDocPage(nullptr, view);
    view->resize(1000, 800);
    view->loadDocPage(controller->doc());
    view->show();
    {
        auto bar = std::make_unique<SearchBar>(controller, nullptr);
        bar->show();
        settle();
        round.shownKb = bench::rssKb();
        waitForPageSizes(*controller);
        settle();
        round.openKb = bench::rssKb();
        bench::resetPeakRss();
        round.cold = search(*bar, word);
        round.peakKb = bench::peakRssKb();
        round.searchedKb = bench::rssKb();
        {
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            round.readerBytes = VYX_PageTextReaderBytes(controller->doc()->handle());
        }
        round.warm = search(*bar, word);
    }
    // Closed as a tab closes: the controller first, then its view.
    controller->release();
    view.reset();
    controller.reset();
    settle();
    round.ok = true;
    return round;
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
    out << "word: " << word << " (any case, also inside longer words, on both sides); cores usable: "
        << QThread::idealThreadCount() << "\n";
    out.flush();

    const QString mutool = QStringLiteral("mutool draw -q -F txt -o - %1").arg(quoted(path));
    const QString poppler = QStringLiteral("pdftotext -q %1 -").arg(quoted(path));
    const QString mutoolOnePage = QStringLiteral("mutool draw -q -F txt -o - %1 1").arg(quoted(path));
    const QString popplerOnePage = QStringLiteral("pdftotext -q -f 1 -l 1 %1 -").arg(quoted(path));
    // Warm-up: file cache, fonts, first allocations on both sides.
    if (!runRound(path, word).ok) {
        out << "cannot open the document\n";
        return 1;
    }
    runPeer(mutool, word);
    runPeer(poppler, word);

    const qint64 startKb = bench::rssKb();
    QList<double> coldMs, coldFirstMs, coldStallMs, coldGuiMs, warmMs, warmStallMs, warmGuiMs;
    QList<double> mutoolMs, popplerMs, mutoolWorkMs, popplerWorkMs, mutoolFixedMs, popplerFixedMs;
    QList<double> growthMb, keptMb, closedMb, readerMb, sizesMb;
    qint64 coldHits = 0, warmHits = 0;
    PeerRun mutoolRun, popplerRun;
    for (int i = 0; i < rounds; ++i) {
        const qint64 beforeKb = bench::rssKb();
        const Round round = runRound(path, word);
        const qint64 closedKb = bench::rssKb();
        coldMs << round.cold.allMs;
        coldFirstMs << round.cold.firstMs;
        coldStallMs << round.cold.stallMs;
        coldGuiMs << round.cold.guiCpuMs;
        warmMs << round.warm.allMs;
        warmStallMs << round.warm.stallMs;
        warmGuiMs << round.warm.guiCpuMs;
        coldHits = round.cold.hits;
        warmHits = round.warm.hits;
        growthMb << (round.peakKb - round.openKb) / 1024.0;
        keptMb << (round.searchedKb - round.openKb) / 1024.0;
        closedMb << (closedKb - beforeKb) / 1024.0;
        readerMb << round.readerBytes / 1048576.0;
        sizesMb << (round.openKb - round.shownKb) / 1024.0;
        mutoolRun = runPeer(mutool, word);
        popplerRun = runPeer(poppler, word);
        const double mutoolFixed = runPeer(mutoolOnePage, word).ms;
        const double popplerFixed = runPeer(popplerOnePage, word).ms;
        mutoolMs << mutoolRun.ms;
        popplerMs << popplerRun.ms;
        mutoolFixedMs << mutoolFixed;
        popplerFixedMs << popplerFixed;
        mutoolWorkMs << qMax(1.0, mutoolRun.ms - mutoolFixed);
        popplerWorkMs << qMax(1.0, popplerRun.ms - popplerFixed);
        out << "round " << i + 1 << ": ours cold " << QString::number(round.cold.allMs, 'f', 1) << " ms, warm "
            << QString::number(round.warm.allMs, 'f', 1) << " ms; mutool " << QString::number(mutoolRun.ms, 'f', 1)
            << " ms, pdftotext " << QString::number(popplerRun.ms, 'f', 1) << " ms\n";
        out.flush();
    }
    auto mb = [](double v) { return QString::number(v, 'f', 1) + QStringLiteral(" MB"); };
    out << "ours: the open document's find panel, keystroke to every hit listed in the result tree (page texts "
           "read on the engine's threads, rows appended in page order, pages marked; the view shown and rendering); "
           "the open itself not included; each round opens the document afresh\n";
    out << "  cold (first search after the open): " << bench::minMedian(coldMs) << "  hits " << coldHits << "\n";
    out << "    first hit row:    " << bench::minMedian(coldFirstMs) << "\n";
    out << "    longest event-loop stall: " << bench::minMedian(coldStallMs) << "\n";
    out << "    GUI thread CPU:   " << bench::minMedian(coldGuiMs) << "\n";
    out << "  warm (the same search again):        " << bench::minMedian(warmMs) << "  hits " << warmHits << "\n";
    out << "    longest event-loop stall: " << bench::minMedian(warmStallMs) << "\n";
    out << "    GUI thread CPU:   " << bench::minMedian(warmGuiMs) << "\n";
    out << "  memory: process growth during the cold search (peak less resident after the open) median "
        << mb(bench::median(growthMb)) << ", max " << mb(bench::maximum(growthMb)) << "; kept after it median "
        << mb(bench::median(keptMb)) << "; after the close, against before the open: median "
        << mb(bench::median(closedMb)) << ", max " << mb(bench::maximum(closedMb)) << "; the engine's text readers "
        << "hold " << mb(bench::median(readerMb)) << " after the cold search (dropped once it reaches the last page, "
        << "so 0 for a search that ran to the end); resident at the start "
        << mb(startKb / 1024.0) << ", at the end " << mb(bench::rssKb() / 1024.0) << "\n";
    out << "  before the search (not in its growth): the open's read of the other pages' sizes after page 1 grew the "
           "process by a median "
        << mb(bench::median(sizesMb)) << "\n";
    out << "mutool: process start, open, text of every page (mutool draw -F txt), grep -o -i -F | wc -l "
           "(occurrences)\n";
    out << "  whole:              " << bench::minMedian(mutoolMs) << "  hits " << mutoolRun.hits << "\n";
    out << "  start and open (page 1 only): " << bench::minMedian(mutoolFixedMs) << "\n";
    out << "  less start and open: " << bench::minMedian(mutoolWorkMs) << "\n";
    out << "pdftotext: process start, open, text of every page, grep -o -i -F | wc -l (occurrences)\n";
    out << "  whole:              " << bench::minMedian(popplerMs) << "  hits " << popplerRun.hits << "\n";
    out << "  start and open (page 1 only): " << bench::minMedian(popplerFixedMs) << "\n";
    out << "  less start and open: " << bench::minMedian(popplerWorkMs) << "\n";
    const bool mutoolFaster = bench::median(mutoolWorkMs) <= bench::median(popplerWorkMs);
    const QList<double> &peerWork = mutoolFaster ? mutoolWorkMs : popplerWorkMs;
    const QList<double> &peerWhole = mutoolFaster ? mutoolMs : popplerMs;
    out << "faster peer: " << (mutoolFaster ? "mutool" : "pdftotext") << "\n";
    out << "ratio-warm " << QString::number(bench::medianRatio(warmMs, peerWork), 'f', 2)
        << "  (warm search against the faster peer less its start and open)\n";
    out << "ratio-cold-whole " << QString::number(bench::medianRatio(coldMs, peerWhole), 'f', 2)
        << "  (cold search against the faster peer's whole run)\n";
    out << "ratio " << QString::number(bench::medianRatio(coldMs, peerWork), 'f', 2)
        << "  (cold search against the faster peer less its start and open)\n";
    VYX_UnInit();
    return 0;
}
