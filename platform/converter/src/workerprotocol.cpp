#include "workerprotocol.h"

#include <QJsonDocument>

namespace converter {

QByteArray encodeJob(const WorkerJob &job)
{
    QJsonObject json;
    json.insert(QStringLiteral("inputFormat"), job.inputFormat);
    json.insert(QStringLiteral("format"), job.format);
    json.insert(QStringLiteral("input"), job.input);
    json.insert(QStringLiteral("output"), job.output);
    json.insert(QStringLiteral("staging"), job.staging);
    json.insert(QStringLiteral("password"), QString::fromLatin1(job.password.toBase64()));
    json.insert(QStringLiteral("logFolder"), job.logFolder);
    json.insert(QStringLiteral("pluginFolder"), job.pluginFolder);
    json.insert(QStringLiteral("toolTimeout"), job.toolTimeout);
    json.insert(QStringLiteral("options"), job.options);
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

bool decodeJob(const QByteArray &record, WorkerJob *job)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(record, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject json = document.object();
    if (!json.value(QStringLiteral("format")).isDouble() || !json.value(QStringLiteral("input")).isString())
        return false;
    job->inputFormat = json.value(QStringLiteral("inputFormat")).toInt();
    job->format = json.value(QStringLiteral("format")).toInt();
    job->input = json.value(QStringLiteral("input")).toString();
    job->output = json.value(QStringLiteral("output")).toString();
    job->staging = json.value(QStringLiteral("staging")).toString();
    job->password = QByteArray::fromBase64(json.value(QStringLiteral("password")).toString().toLatin1());
    job->logFolder = json.value(QStringLiteral("logFolder")).toString();
    job->pluginFolder = json.value(QStringLiteral("pluginFolder")).toString();
    job->toolTimeout = json.value(QStringLiteral("toolTimeout")).toInt(300);
    job->options = json.value(QStringLiteral("options")).toObject();
    return true;
}

} // namespace converter
