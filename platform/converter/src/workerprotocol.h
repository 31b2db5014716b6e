#pragma once

#include "converter/workerprocess.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// What the converter and its worker process say to each other (converter/workerprocess.h has the frame). The
// worker's lines: "progress <0..1>", "missing <package>" and last "result <ConvertErrorCode>".
namespace converter {

struct WorkerJob : WorkerJobBase
{
    int inputFormat = 0;
    QString pluginFolder;
    int toolTimeout = 300;
    QJsonObject options;
};

QByteArray encodeJob(const WorkerJob &job);
bool decodeJob(const QByteArray &record, WorkerJob *job);

} // namespace converter
