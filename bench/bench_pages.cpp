// Page commands of the page organiser on a large document, against a peer doing the same change in one command:
//   bench_pages [FILE|-] rotate|delete [COUNT] [--runs N]
// Ours: a document tab with FILE open and its organiser on screen (thumbnails of the first screen arrived); then
// COUNT pages spread over the document are selected in the grid, rotated clockwise (or deleted, the question
// answered at once), the result is awaited (engine, grid and page view updated), and the document is saved as
// the program saves (into its working copy: the change appended to the original, flushed, renamed).
// Peer: a `mutool run` script that opens FILE, turns (or deletes) the same pages and saves incrementally (the change
// appended to a copy of the original, as ours saves); qpdf's `--rotate=+90:PAGES` (or `--pages FILE KEPT --`), a
// whole new file, is printed for reference. Each peer is a process of its own that opens, changes and writes. Both
// outputs are checked after each round: page count, every page's /Rotate (qpdf --json) and the text of every page
// in order (mutool), ours against the peer's.
// Without FILE (or with "-") the benchmarks' own 1,600-page document is used. Rounds run both sides back to
// back after a warm-up; the last line is "ratio <ours/peer>", the median of the rounds' ratios, with our open
// counted and the peer's output flushed (what each side then does matches: open, change, write durably).
#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "document/docbusinesscontroller.h"
#include "document/pagechangetask.h"
#include "mainwindow/doctabpage.h"
#include "pages/pagemanageview.h"
#include "pages/pagemanagewidget.h"
#include "ribbon/docpageribbontabbar.h"
#include "widgets/basedialog.h"
#include "widgets/dialogmgr.h"

#include <pagelayout/rendermanager.h>
#include <pdfengine/vyxengine.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QResource>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QUndoStack>

#include "benchutil.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Turns the pages listed (0-based, comma-separated, ascending) clockwise, or deletes them, and saves incrementally
// into a new file.
const char kPagesScript[] = R"(var doc = new PDFDocument(scriptArgs[0]);
var pages = scriptArgs[2].split(",");
for (var i = pages.length - 1; i >= 0; --i) {
    if (scriptArgs[3] == "delete") {
        doc.deletePage(parseInt(pages[i]));
        continue;
    }
    var page = doc.findPage(parseInt(pages[i]));
    var rotate = page.get("Rotate");
    var degrees = rotate && rotate.isNumber() ? rotate.valueOf() : 0;
    page.put("Rotate", (degrees + 90) % 360);
}
doc.save(scriptArgs[1], "incremental");
)";

// Answers the organiser's delete question with OK as soon as it shows.
class QuestionAnswerer : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *frame = qobject_cast<BaseDialog *>(watched)) {
                const QString id = frame->GetDialogID();
                QTimer::singleShot(0, frame, [id] { DialogMgr::DialogHide(id, 512); });
            }
        }
        return false;
    }
};

// Milliseconds from the start of the process to its exit; -1 when it failed.
double timedProcess(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    // qpdf exits with 3 for warnings and a written file.
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() == 1 ||
        process.exitCode() == 2) {
        *error = QString::fromLocal8Bit(process.readAllStandardError());
        return -1;
    }
    return timer.nsecsElapsed() / 1e6;
}

double timedFsync(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    QElapsedTimer timer;
    timer.start();
    const bool ok = ::fsync(fd) == 0;
    const double ms = timer.nsecsElapsed() / 1e6;
    ::close(fd);
    return ok ? ms : -1;
}

// The /Rotate of every page in order, read by qpdf; empty when qpdf cannot read the file.
QList<int> rotations(const QString &path)
{
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=pages"),
                                        QStringLiteral("--json-key=qpdf"), path});
    if (!qpdf.waitForFinished(120000))
        return {};
    const QJsonObject json = QJsonDocument::fromJson(qpdf.readAllStandardOutput()).object();
    const QJsonObject objects = json.value(QStringLiteral("qpdf")).toArray().at(1).toObject();
    QList<int> out;
    for (const QJsonValue &page : json.value(QStringLiteral("pages")).toArray()) {
        const QJsonObject dict =
            objects.value(QStringLiteral("obj:") + page.toObject().value(QStringLiteral("object")).toString())
                .toObject()
                .value(QStringLiteral("value"))
                .toObject();
        out.append(((dict.value(QStringLiteral("/Rotate")).toInt() % 360) + 360) % 360);
    }
    return out;
}

// The text of every page in order, as mutool extracts it.
QByteArray pageTexts(const QString &path)
{
    QProcess mutool;
    mutool.start(QStringLiteral("mutool"),
                 {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("txt"),
                  QStringLiteral("-o"), QStringLiteral("-"), path});
    if (!mutool.waitForFinished(300000) || mutool.exitCode() != 0)
        return {};
    return mutool.readAllStandardOutput();
}

// qpdf's page list ("1,17,33") of 0-based pages.
QString pageList(const QList<int> &pages)
{
    QStringList out;
    for (int page : pages)
        out << QString::number(page + 1);
    return out.join(QLatin1Char(','));
}

// "1-16,18-32" of the 0-based pages of count that are not in removed (sorted).
QString keptRanges(int count, const QList<int> &removed)
{
    QStringList out;
    int from = 0;
    for (int gone : removed + QList<int>{count}) {
        if (gone > from)
            out << (gone - 1 == from ? QString::number(from + 1) : QStringLiteral("%1-%2").arg(from + 1).arg(gone));
        from = gone + 1;
    }
    return out.join(QLatin1Char(','));
}

struct OursRound
{
    double openMs = -1;
    double changeMs = -1; // selection to the result applied
    double saveMs = -1;   // save request to its answer
    double undoMs = -1;   // a delete's undo and then its redo, each to its result; not in totalMs
    double redoMs = -1;
    double totalMs = -1;
    QString error;
};

OursRound runOurs(const QString &source, const QList<int> &pages, bool rotate)
{
    OursRound round;
    QElapsedTimer clock;
    clock.start();
    auto tab = std::make_unique<DocTabPage>();
    DocBusinessController *controller = tab->getDocBC().data();
    bool opened = false;
    int openResult = -1;
    QObject::connect(controller, &DocBusinessController::openFileFinish, tab.get(),
                     [&](const DocOpenRspParam &rsp) {
                         opened = true;
                         openResult = int(rsp.result);
                     });
    Q_EMIT tab->openFile(source, QString());
    if (!bench::waitFor([&] { return opened; }, 120000) || openResult != 0) {
        round.error = QStringLiteral("cannot open the document");
        return round;
    }
    tab->resize(1300, 900);
    tab->show();
    tab->getRibbon()->setCurrentPageIndex(vyx::TabPage);
    PageManageView *grid = tab->getPageManageWidget()->pageView();
    const QSharedPointer<RenderManager> render = controller->renderManager();
    // The organiser on screen with its first thumbnails: what the user sees before choosing pages.
    if (!bench::waitFor([&] { return grid->isVisible() && grid->getPageCount() > 0 && render->pendingTaskCount() == 0; },
                   120000)) {
        round.error = QStringLiteral("the organiser did not show its thumbnails");
        return round;
    }
    round.openMs = clock.nsecsElapsed() / 1e6;

    bool changed = false;
    QObject::connect(controller, &DocBusinessController::toPageChangeFinish, tab.get(),
                     [&](const PageChangeRsqParam &) { changed = true; });
    bool saved = false;
    bool savedOk = false;
    QObject::connect(controller, &DocBusinessController::saveFileFinish, tab.get(),
                     [&](const DocSaveRspParam &rsp) {
                         saved = true;
                         savedOk = rsp.result == SaveResult::Saved;
                     });
    QElapsedTimer timer;
    timer.start();
    grid->selectPages(pages);
    if (rotate)
        grid->onAlongRotatePages();
    else
        grid->onDeletePages(true);
    if (!bench::waitFor([&] { return changed; }, 600000)) {
        round.error = QStringLiteral("no result of the page change");
        return round;
    }
    round.changeMs = timer.nsecsElapsed() / 1e6;
    if (!rotate) {
        for (double *ms : {&round.undoMs, &round.redoMs}) {
            changed = false;
            QElapsedTimer step;
            step.start();
            if (ms == &round.undoMs)
                controller->undoStack()->undo();
            else
                controller->undoStack()->redo();
            if (!bench::waitFor([&] { return changed; }, 600000)) {
                round.error = QStringLiteral("no result of the undo or redo");
                return round;
            }
            *ms = step.nsecsElapsed() / 1e6;
        }
    }
    QElapsedTimer saveTimer;
    saveTimer.start();
    controller->onSaveFile(SaveActionNone);
    if (!bench::waitFor([&] { return saved; }, 600000) || !savedOk) {
        round.error = QStringLiteral("the save failed");
        return round;
    }
    round.saveMs = saveTimer.nsecsElapsed() / 1e6;
    // The peer does no undo and redo: they are left out of the round's time.
    round.totalMs = timer.nsecsElapsed() / 1e6 - std::max(0.0, round.undoMs) - std::max(0.0, round.redoMs);
    // Closing writes the working copy back over the file, checked by the caller.
    tab.reset();
    return round;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    const int runs = bench::takeOption(args, QStringLiteral("--runs"), 3);
    const QString operation = args.value(1, QStringLiteral("rotate"));
    const int count = args.value(2, QStringLiteral("100")).toInt();
    if ((operation != QLatin1String("rotate") && operation != QLatin1String("delete")) || count < 1 || runs < 1) {
        out << "usage: bench_pages [FILE|-] rotate|delete [COUNT] [--runs N]\n";
        return 2;
    }
    const bool rotate = operation == QLatin1String("rotate");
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
    const QList<int> before = rotations(file);
    const int pageCount = int(before.size());
    if (pageCount <= count) {
        out << "the document needs more than " << count << " pages (qpdf reads " << pageCount << ")\n";
        return 1;
    }
    QList<int> pages;
    for (int i = 0; i < count; ++i)
        pages << int(qint64(i) * pageCount / count);
    QList<int> expectedRotations = before;
    if (rotate) {
        for (int page : pages)
            expectedRotations[page] = (expectedRotations[page] + 90) % 360;
    } else {
        for (int i = int(pages.size()) - 1; i >= 0; --i)
            expectedRotations.removeAt(pages.at(i));
    }
    const QStringList qpdfArguments =
        rotate ? QStringList{file, QStringLiteral("--rotate=+90:") + pageList(pages)}
               : QStringList{file, QStringLiteral("--pages"), file, keptRanges(pageCount, pages), QStringLiteral("--")};
    const QString script = dir.filePath(QStringLiteral("pages.js"));
    {
        QFile scriptFile(script);
        if (!scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(kPagesScript) < 0) {
            out << "cannot write the mutool script\n";
            return 1;
        }
    }
    QStringList zeroBased;
    for (int page : pages)
        zeroBased << QString::number(page);
    const QString peerName = QStringLiteral("mutool");

    QuestionAnswerer answerer;
    app.installEventFilter(&answerer);
    QList<double> ours, oursChange, oursUndo, oursRedo, oursSave, oursOpen, peer, peerFlushed, qpdfRewrite;
    for (int round = 0; round <= runs; ++round) {
        const QString source = dir.filePath(QStringLiteral("round%1.pdf").arg(round));
        const QString peerOut = dir.filePath(QStringLiteral("peer%1.pdf").arg(round));
        QFile::remove(source);
        if (!QFile::copy(file, source)) {
            out << "cannot copy the document\n";
            return 1;
        }
        QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner);
        const OursRound mine = runOurs(source, pages, rotate);
        if (!mine.error.isEmpty()) {
            out << "ours: " << mine.error << "\n";
            return 1;
        }
        QString error;
        const QString qpdfOut = dir.filePath(QStringLiteral("qpdf-rewrite%1.pdf").arg(round));
        const double peerMs = timedProcess(
            QStringLiteral("mutool"),
            {QStringLiteral("run"), script, file, peerOut, zeroBased.join(QLatin1Char(',')), operation}, &error);
        const double qpdfMs = timedProcess(QStringLiteral("qpdf"), qpdfArguments + QStringList{qpdfOut}, &error);
        QFile::remove(qpdfOut);
        const double flushMs = timedFsync(peerOut);
        if (peerMs < 0 || qpdfMs < 0 || flushMs < 0) {
            out << peerName << " failed: " << error << "\n";
            return 1;
        }
        // Outputs checked outside the clocks.
        const QList<int> oursRotations = rotations(source);
        const QList<int> peerRotations = rotations(peerOut);
        if (oursRotations != expectedRotations || peerRotations != expectedRotations) {
            out << "round " << round << ": page rotations differ from the expected ones (pages: expected "
                << expectedRotations.size() << ", ours " << oursRotations.size() << ", " << peerName << " "
                << peerRotations.size()
                << ")\n";
            return 1;
        }
        const QByteArray oursText = pageTexts(source);
        if (oursText.isEmpty() || oursText != pageTexts(peerOut)) {
            out << "round " << round << ": the pages' text differs from the peer's output\n";
            return 1;
        }
        QFile::remove(source);
        QFile::remove(peerOut);
        if (round == 0) // warm-up: file cache, libraries, fonts
            continue;
        ours << mine.totalMs;
        oursChange << mine.changeMs;
        if (mine.undoMs >= 0) {
            oursUndo << mine.undoMs;
            oursRedo << mine.redoMs;
        }
        oursSave << mine.saveMs;
        oursOpen << mine.openMs;
        peer << peerMs;
        peerFlushed << peerMs + flushMs;
        qpdfRewrite << qpdfMs;
    }

    out << "pages " << pageCount << ", " << operation << " of " << count << " pages spread over the document, " << runs
        << " rounds after a warm-up; outputs checked (page count, /Rotate of every page, text of every page in "
           "order, ours against the peer's)\n";
    out << "ours: in process, the tab open with its organiser and first thumbnails on screen (not counted: "
        << bench::minMedian(oursOpen) << "); select in the grid, " << operation
        << " (undo command, task, grid and page view updated), save into the working copy (appended, fsync, "
           "rename, view pages reloaded): "
        << bench::minMedian(ours) << "\n";
    out << "  of which the " << operation << " to its result " << bench::minMedian(oursChange) << ", the save "
        << bench::minMedian(oursSave) << "\n";
    if (!oursUndo.isEmpty())
        out << "  not in the ratio: Ctrl+Z of the " << operation << " to its result " << bench::minMedian(oursUndo)
            << ", then Ctrl+Y to its result " << bench::minMedian(oursRedo)
            << " (between the " << operation << " and the save; the peer does neither)\n";
    out << "mutool run: process start, open, the same pages "
        << (rotate ? "turned (/Rotate put)" : "deleted (deletePage)")
        << ", incremental save into a new file (a copy of the original with the change appended), no fsync: "
        << bench::minMedian(peer) << "; with an fsync of its output " << bench::minMedian(peerFlushed) << "\n";
    out << "qpdf " << (rotate ? "--rotate" : "--pages") << ", for reference: process start, open, whole new file "
        << "written, no fsync: " << bench::minMedian(qpdfRewrite) << "\n";
    QList<double> oursWithOpen;
    for (int i = 0; i < ours.size(); ++i)
        oursWithOpen << ours.at(i) + oursOpen.at(i);
    // The last line takes the like-for-like pair: our open counted (the peer opens the file too) and the peer's
    // output flushed (our save flushes); the lines above show each part on its own.
    out << "ratio without our open, " << peerName << " unflushed: "
        << QString::number(bench::medianRatio(ours, peer), 'f', 3) << "\n";
    out << "ratio without our open, " << peerName << " flushed: "
        << QString::number(bench::medianRatio(ours, peerFlushed), 'f', 3) << "\n";
    out << "ratio against qpdf's whole rewrite (not like for like), our open counted: "
        << QString::number(bench::medianRatio(oursWithOpen, qpdfRewrite), 'f', 3) << "\n";
    out << "ratio " << QString::number(bench::medianRatio(oursWithOpen, peerFlushed), 'f', 3) << "  (ours against "
        << peerName << " flushed, both with their open)\n";
    Singleton<TaskManager>::instance()->quit(2000);
    VYX_UnInit();
    return 0;
}
