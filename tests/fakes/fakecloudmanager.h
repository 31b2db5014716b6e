#pragma once

#include "cloud/cloudmanager.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// A scripted cloud service behind the real CloudManager singleton, installed for the fake's lifetime. It logs every
// request with its arguments. Scripted to succeed it answers as the service would, queued: the lists with the
// scripted rows, the other requests with the same record or request; scripted to fail it answers nothing
// (a file rename: renameFileFailed).
class FakeCloudManager
{
public:
    struct Call
    {
        QString name;
        QVariantList args;
    };

    FakeCloudManager();
    ~FakeCloudManager();
    FakeCloudManager(const FakeCloudManager &) = delete;
    FakeCloudManager &operator=(const FakeCloudManager &) = delete;

    CloudManager *manager() const;
    // The names of the logged calls, in order.
    QStringList callNames() const;
    // The logged calls of one request.
    QList<Call> callsOf(const QString &name) const;
    void clearCalls() { calls.clear(); }

    // deleteFolderFinish for record, queued, as a finished folder removal would send it.
    void finishFolderDelete(const CloudFilePropInfo &record);

    QList<Call> calls;
    bool succeed = true;
    // The recent list keeps only rows with a file id and a kind of 0 or more, as the service client does.
    QList<CloudFilePropInfo> recentRows;
    QList<CloudFilePropInfo> starRows;
    bool needDownload = false;
    // An upload (uploadFile) ends with a failed object-store result instead of the file id.
    bool uploadFails = false;
    // Called at once with each request's name as it is logged (what the service's client may do meanwhile).
    std::function<void(const QString &name)> onCall;
    // The file id an upload gets: this prefix and its number in the run.
    QString uploadIdPrefix = QStringLiteral("up");

private:
    class Backend;
    // Answers still queued when the fake goes are dropped.
    QObject m_guard;
    int m_uploads = 0;
    friend class Backend;
};
