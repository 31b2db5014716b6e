/*
 * Carries a converter job to its worker and back out of the record: encodeJob puts the converter's
 * own fields into a JSON object and encodeWorkerJob builds the record around it, while decodeJob
 * reverses both steps. The key strings must stay the same in both functions.
 */
#include "workerprotocol.h"

namespace converter {

QByteArray encodeJob(const WorkerJob &job)
{
    QJsonObject json;
    json.insert(QStringLiteral("inputFormat"), job.inputFormat);
    json.insert(QStringLiteral("pluginFolder"), job.pluginFolder);
    json.insert(QStringLiteral("toolTimeout"), job.toolTimeout);
    json.insert(QStringLiteral("options"), job.options);
    return encodeWorkerJob(job, json);
}

bool decodeJob(const QByteArray &record, WorkerJob *job)
{
    QJsonObject json;
    if (!decodeWorkerJob(record, job, &json))
        return false;
    job->inputFormat = json.value(QStringLiteral("inputFormat")).toInt();
    job->pluginFolder = json.value(QStringLiteral("pluginFolder")).toString();
    // A record without this key gets 300, the struct's own default.
    job->toolTimeout = json.value(QStringLiteral("toolTimeout")).toInt(300);
    job->options = json.value(QStringLiteral("options")).toObject();
    return true;
}

} // namespace converter
