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
    // The record paths are empty for an id that is not a valid file id. Transfer records live apart from the
    // documents (workspace/.records/<file id>/), so that no document is ever taken for one.
    static QString getUploadConfigFile(QString fileId);
    static QString getDownloadConfigFile(QString fileId);
    static QString getFileDownloadConfigFile(QString fileId);
    // The folder of a file id's transfer records; empty for an id that is not a valid file id.
    static QString recordFolder(const QString &fileId);
    // The name a cloud file's copy takes on disk: at most 255 bytes of UTF-8, shortened (never inside a
    // character) before its extension.
    static QString localName(const QString &name);
    // stem + tail in at most 255 bytes, the stem shortened; empty when tail alone is too long.
    static QString fitName(const QString &stem, const QString &tail);
    // The local copy of a cloud file: its folder and localName.
    static QString localFilePath(const CloudFilePropInfo &info);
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
