#pragma once

#include "app/viewsnapshot.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

// The properties of one local file on disk.
struct FilePropInfo
{
    QString filePath; // absolute, "/" separators
    QString fileName;
    QString fileHash; // computed on request only
    QString suffix;
    QDateTime createTime;
    QDateTime modifyTime;
    QDateTime accessTime;
    qint64 fileSize = 0;
};

// One file or folder of a file list: read from the cloud service, made from a recent-file record, or stored in the
// transfer records. A plain value; a record with an empty fileId is not a cloud entry.
struct CloudFilePropInfo
{
    int type = 0; // 0 a file, 1 a folder, negative: the service gave no kind
    int id = 0;
    QString fileId;
    qint64 fileVersion = 0;
    QString fileHash;
    int totalPage = 0;
    FilePropInfo localProp;
    QString fileCloudPath;
    QString localDir;
    QString fileShowName;
    QString imagePath;
    QString fileUrl;
    QDateTime createdAt;
    QDateTime updatedAt;
    QDateTime openTime;
    QString parentId;
    int transportStatus = 0; // 0 waiting, 1 transferring, 2 finished, 3 failed
    double progress = 0.0;
    bool inRecent = false;
    bool pinned = false;
    bool starred = false;
    bool locked = false;
    bool checked = false;
    ViewSnapshot viewSnapshot;
};

// A rename: the entry before it and the wanted name (with the extension, for a file).
struct RenameCloudFileStruct
{
    CloudFilePropInfo fileInfo;
    QString newName;
};

// An operation on an entry with its argument.
struct OperateCloudFileStruct
{
    CloudFilePropInfo fileInfo;
    QVariant data;
};

using CloudFilePropInfos = QList<CloudFilePropInfo>;

Q_DECLARE_METATYPE(CloudFilePropInfo)
Q_DECLARE_METATYPE(RenameCloudFileStruct)
Q_DECLARE_METATYPE(OperateCloudFileStruct)

// Registers the records (and the list, also as "CloudFilePropInfos") for queued signals; safe to call again.
void registerCloudMetaTypes();
