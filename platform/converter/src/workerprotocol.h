#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// What the converter and its worker process say to each other. The parent writes one job record (JSON) to the
// worker's standard input and closes it; the password travels only there, never on the command line or in the
// environment. The worker answers on standard output with lines: "progress <0..1>", "missing <package>" and last
// "result <ConvertErrorCode>".
namespace converter {

struct WorkerJob
{
    int inputFormat = 0;
    int format = 0;
    QString input;
    QString output;
    // Finished files go here; the parent moves them to their place.
    QString staging;
    QByteArray password;
    QString logFolder;
    QString pluginFolder;
    int toolTimeout = 300;
    QJsonObject options;
};

QByteArray encodeJob(const WorkerJob &job);
bool decodeJob(const QByteArray &record, WorkerJob *job);

// The worker's exit code when it ran out of the memory it may use.
constexpr int kWorkerOutOfMemoryExit = 86;

} // namespace converter
