#pragma once

#include "cloud/cloudfilepropinfo.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>

class RequestTask;

// The cloud service's calls under "/api/v1/cloud/". Each builds its request, queues it at the head of the request
// queue and returns the task; the caller connects the task's finished() to its reply slot at once. Keeps no state.
// Null when the request layer is gone (shut-down).
class CloudNetRequest : public QObject
{
    Q_OBJECT
public:
    explicit CloudNetRequest(QObject *parent = nullptr) : QObject(parent) {}

    RequestTask *getDirectoryFile(const QString &path, QString fileId, bool view);
    RequestTask *createDirectory(const QString &path, const QString &name, QString parentId);
    RequestTask *modifyDirectoryName(const RenameCloudFileStruct &request);
    RequestTask *modifyFileName(const RenameCloudFileStruct &request);
    RequestTask *uploadCheck(const CloudFilePropInfo &info);
    RequestTask *uploadDone(const CloudFilePropInfo &info, int result);
    RequestTask *getCloudFileUrl(const CloudFilePropInfo &info, const QString &target);
    RequestTask *updateStar(const CloudFilePropInfo &info);
    RequestTask *deleteFile(const CloudFilePropInfo &info);
    RequestTask *deleteFolder(const CloudFilePropInfo &info);
    RequestTask *getRecentRecord();
    RequestTask *reportRecentRecord(const CloudFilePropInfo &info);
    RequestTask *removeRecentRecord(const CloudFilePropInfo &info);
    RequestTask *getStarList();

private:
    static RequestTask *get(const QString &path, const QMap<QString, QString> &query, const QVariant &opaque);
    static RequestTask *post(const QString &path, const QByteArray &body, const QVariant &opaque);
    static RequestTask *post(const QString &path, const QJsonObject &body, const QVariant &opaque);
};
