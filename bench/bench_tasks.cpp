// Round trip of an empty task: queued on the GUI thread, executed under the engine lock on the task thread, its
// finished signal delivered back on the GUI thread. Prints the median in microseconds.
#include "app/framework.h"
#include "app/singleton.h"
#include "app/taskmanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>

namespace {

class EmptyTask : public AbstractTask
{
public:
    EmptyTask() : AbstractTask(QSharedPointer<vyx::TaskReqParam>::create()) {}
    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override { *rsp = QSharedPointer<vyx::TaskRspParam>::create(); }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
    Singleton<Framework>::instance();
    TaskManager manager;

    QList<double> samples;
    samples.reserve(rounds);
    QEventLoop loop;
    QElapsedTimer timer;
    for (int i = 0; i < rounds + 100; ++i) {
        auto task = QSharedPointer<EmptyTask>::create();
        QObject::connect(task.data(), &AbstractTask::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        timer.start();
        manager.addTask(task);
        loop.exec();
        if (i >= 100) // warm-up
            samples.append(timer.nsecsElapsed() / 1000.0);
    }
    std::sort(samples.begin(), samples.end());
    QTextStream out(stdout);
    out << "rounds " << rounds << Qt::endl;
    out << "p10 " << samples.at(samples.size() / 10) << " us" << Qt::endl;
    out << "p90 " << samples.at(samples.size() * 9 / 10) << " us" << Qt::endl;
    out << "median " << samples.at(samples.size() / 2) << " us" << Qt::endl;
    manager.quit(1000);
    return 0;
}
