#pragma once

#include "cloud/cloudfilepropinfo.h"

#include <QObject>

// The last view of a file as a compact JSON text.
struct LastVisitParam
{
    QString text;
    QDateTime dateTime;
    double scale = 0.0;
    qint32 pageIndex = 0;
    qint32 scaleFitType = 0;
};

// Where the cloud storage keeps its files on disk and how a local path relates to a cloud file. Static only.
class CloudPredefine : public QObject
{
    Q_OBJECT
public:
    explicit CloudPredefine(QObject *parent = nullptr) : QObject(parent) {}

    // The signed-in account's workspace (the cloud root without one); created when missing.
    static QString workSpaceDir();
    // Whether the path lies inside the cloud root (a plain text test, case-sensitive).
    static bool isCloudFile(const QString &path);
    // The file id of workspace/<file id>/<name>; empty for a path outside the cloud root.
    static QString getFileIdByPath(const QString &path);
    // The record paths are empty for an id that is not a valid file id.
    static QString getUploadConfigFile(QString fileId);
    static QString getDownloadConfigFile(QString fileId);
    static QString getFileDownloadConfigFile(QString fileId);
    // The file-system properties of a path; with withHash also the MD5 of its content.
    static FilePropInfo getFilePropInfo(const QString &path, bool withHash);
    // "My Cloud" + "/A/B/" gives "My Cloud > A > B".
    static QString formatCloudPath(const QString &cloudPath, const QString &rootName);
    static LastVisitParam parseLastVisit(const QString &text);
    // Service ids and names stay in their folder: a file id is [A-Za-z0-9_-]+, a name one path component.
    static bool isValidFileId(const QString &fileId);
    static bool isValidName(const QString &name);
    // Whether path lies strictly inside folder once both are resolved (symbolic links and "..").
    static bool isInside(const QString &path, const QString &folder);
    static QString createLastVisit(const LastVisitParam &param);

private:
    static QString cloudRoot();
    static QString recordFile(const QString &fileId, const QString &name);
};
