#pragma once

#include "cloud/cloudfilepropinfo.h"

#include <QList>
#include <QMetaType>
#include <QString>

// One part of a multipart upload: bytes [startPos, endPos] of the snapshot file. startPos moves forward while the
// part travels; a part is sent when it holds the store's eTag.
struct OssUploadPart
{
    QString eTag;
    quint64 startPos = 0;
    quint64 endPos = 0;
    int partIndex = 0;
};

// An upload of a local file's snapshot to the object store, in 8 MiB parts.
struct OssUploadParam
{
    QString uploadId;
    quint64 uploadedSize = 0;
    int partTotalNum = 0;
    QList<OssUploadPart> partList;
    CloudFilePropInfo fileInfo;
    QString accessKeyId;     // never logged or written to a record file
    QString accessKeySecret; // never logged or written to a record file
    QString endpoint;
    QString bucketName;
    QString fileCopyPath;
};

// A download of a cloud file into saveDir under saveTempName, renamed when complete.
struct OssDownloadParam
{
    CloudFilePropInfo fileInfo;
    QString saveDir;
    QString saveTempName;
};

Q_DECLARE_METATYPE(OssUploadParam)
Q_DECLARE_METATYPE(OssDownloadParam)

constexpr quint64 kOssPartSize = 8 * 1024 * 1024;

// The parts of a file of this size, 8 MiB each but the last; none for an empty file.
QList<OssUploadPart> ossPartsForSize(quint64 size);
// Whether the parts cover [0, size) exactly, in order, with their indexes.
bool ossPartsCover(const QList<OssUploadPart> &parts, quint64 size);
