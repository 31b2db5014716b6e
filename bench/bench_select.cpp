// Text selection as a drag sends it: pressed on page 800, the pointer moves down over three pages and back, one
// request each 8 ms, a hover query between two drag requests, all through the controller's onAddSelectTask and the
// real task thread. Prints the median and p90 of the time from a request to its answer on the GUI thread, and the
// page texts made (the goal: one per page touched).
//   bench_select [FILE|-] [--steps N]
// Without FILE (or with "-") it uses the benchmarks' own 1,600-page document. --steps: pointer positions per page
// (default 20).
#include "benchutil.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "document/docbusinesscontroller.h"
#include "document/pagetextstore.h"
#include "document/pdfpage.h"

#include <pdfengine/vyxengine.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kFirstPage = 799; // page 800, counted from 0
constexpr int kPagesCrossed = 3;
constexpr int kIntervalMs = 8;

struct Request
{
    int startPage = -1;
    int endPage = 0;
    QPointF start;
    QPointF end;
};

double percentile(QList<double> values, int percent)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(qMin(int(values.size()) - 1, int(values.size()) * percent / 100));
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
    const QString path = bench::benchDocument(args.value(0), dir, out);
    if (path.isEmpty() || !VYX_Init())
        return 1;
    Singleton<Framework>::instance();

    int code = 0;
    {
        DocBusinessController controller;
        QEventLoop opened;
        OpenResult result = OpenResult::Damaged;
        QObject::connect(&controller, &DocBusinessController::openFileFinish, &opened, [&](const DocOpenRspParam &rsp) {
            result = rsp.result;
            opened.quit();
        });
        controller.onOpenFile(path, QString());
        opened.exec();
        if (result != OpenResult::Opened || !controller.doc() ||
            controller.doc()->pageListSize() < kFirstPage + kPagesCrossed) {
            out << "cannot open the document, or it has fewer than " << kFirstPage + kPagesCrossed << " pages\n";
            code = 1;
        } else {
            controller.setMode(PDFModeRead, ModeNoTool);
            QHash<int, IPage *> handles;
            QHash<int, QRectF> rects;
            {
                QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
                for (int i = kFirstPage; i < kFirstPage + kPagesCrossed; ++i) {
                    PDFPage *page = controller.getPage(i);
                    handles.insert(i, page->handle());
                    rects.insert(i, QRectF(0, 0, page->width(), page->height()));
                }
            }

            // The pointer's way: from the press near the top of the first page down to the foot of the last page,
            // then back up to the press; a hover query a little beside each position.
            QList<Request> requests;
            const QPointF press(rects.value(kFirstPage).width() * 0.2, rects.value(kFirstPage).height() * 0.12);
            QList<QPair<int, QPointF>> way;
            for (int p = kFirstPage; p < kFirstPage + kPagesCrossed; ++p) {
                const QRectF r = rects.value(p);
                for (int s = 0; s < steps; ++s)
                    way.append(
                        {p, QPointF(r.width() * (0.15 + 0.7 * s / steps), r.height() * (0.1 + 0.8 * s / steps))});
            }
            const QList<QPair<int, QPointF>> down = way;
            for (int i = down.size() - 1; i >= 0; --i)
                way.append(down.at(i));
            for (const auto &[page, point] : std::as_const(way)) {
                requests.append({kFirstPage, page, press, point});
                requests.append({-1, page, QPointF(), point + QPointF(3, 2)});
            }

            QHash<int, qint64> sentAt;
            QList<double> latencies;
            QElapsedTimer clock;
            clock.start();
            QObject::connect(&controller, &DocBusinessController::ToSelectFinishedToRead, &app,
                             [&](const DocSelectRspParam &rsp) {
                                 const auto it = sentAt.constFind(rsp.taskId);
                                 if (it != sentAt.constEnd())
                                     latencies.append((clock.nsecsElapsed() - it.value()) / 1e6);
                             });
            int next = 0;
            QEventLoop done;
            QTimer pacer;
            pacer.setTimerType(Qt::PreciseTimer);
            pacer.setInterval(kIntervalMs);
            QObject::connect(&pacer, &QTimer::timeout, &app, [&] {
                if (next == requests.size()) {
                    if (controller.getSelectTaskList().isEmpty())
                        done.quit();
                    return;
                }
                const Request &r = requests.at(next++);
                QHash<int, IPage *> pages;
                QHash<int, QRectF> pageRects;
                const int from = r.startPage == -1 ? r.endPage : qMin(r.startPage, r.endPage);
                const int to = r.startPage == -1 ? r.endPage : qMax(r.startPage, r.endPage);
                for (int i = from; i <= to; ++i) {
                    pages.insert(i, handles.value(i));
                    pageRects.insert(i, rects.value(i));
                }
                SelectionParam sel;
                sel.startPage = r.startPage;
                sel.endPage = r.endPage;
                sel.startPoint = r.start;
                sel.endPoint = r.end;
                const qint64 now = clock.nsecsElapsed();
                controller.onAddSelectTask(pages, pageRects, sel, SelectRange);
                sentAt.insert(controller.getSelectTaskList().last(), now);
            });
            pacer.start();
            done.exec();

            const QSharedPointer<PageTextStore> store = controller.pageTextStore();
            out << "requests " << requests.size() << " (one each " << kIntervalMs << " ms, drags and hovers), answers "
                << latencies.size() << "\n";
            out << "request to answer: median " << QString::number(percentile(latencies, 50), 'f', 2) << " ms, p90 "
                << QString::number(percentile(latencies, 90), 'f', 2) << " ms, max "
                << QString::number(percentile(latencies, 100), 'f', 2) << " ms\n";
            out << "page texts made " << store->textsMade() << ", pages touched " << kPagesCrossed << "\n";
        }
        controller.release();
    }
    Singleton<TaskManager>::instance()->quit(2000);
    return code;
}
