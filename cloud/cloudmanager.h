#pragma once

#include "cloud/cloudfilepropinfo.h"
#include "cloud/clouddialogs.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>

#include <functional>
#include <memory>

class CloudManager;
class TransportController;

// What answers the cloud manager's requests. The cloud service client plugs in here; without one a request sends
// nothing and nothing answers, as for a failed request. Answers come back as the manager's signals.
class CloudBackend
{
public:
    virtual ~CloudBackend() = default;
    virtual void getRecentRecord(CloudManager *manager) = 0;
    virtual void getStarList(CloudManager *manager) = 0;
    virtual void removeRecentRecord(CloudManager *manager, const CloudFilePropInfo &record) = 0;
    virtual void updateStar(CloudManager *manager, const CloudFilePropInfo &record) = 0;
    virtual void modifyFileName(CloudManager *manager, const RenameCloudFileStruct &request) = 0;
    virtual void modifyDirectoryName(CloudManager *manager, const RenameCloudFileStruct &request) = 0;
    virtual void deleteFile(CloudManager *manager, const CloudFilePropInfo &record) = 0;
    virtual bool checkIfNeedDownload(CloudManager *manager, const CloudFilePropInfo &record) = 0;
    virtual void getCloudFileUrl(CloudManager *manager, const CloudFilePropInfo &record, const QString &target) = 0;
    virtual void selectUploadFiles(CloudManager *manager) = 0;
    virtual void uploadSelectedFiles(CloudManager *manager, const QList<QString> &paths) = 0;
    virtual void resumeTransportTask(CloudManager *manager) = 0;
    virtual void loadWaitUploadFile(CloudManager *manager) = 0;
    // Calls that came later; a back end that does not serve them sends nothing.
    virtual void getDirectoryFile(CloudManager *, const QString &, const QString &, bool) {}
    virtual void createDirectory(CloudManager *, const QString &, const QString &, const QString &) {}
    virtual void deleteFolder(CloudManager *, const CloudFilePropInfo &) {}
    virtual void reportRecentRecord(CloudManager *, const CloudFilePropInfo &) {}
    virtual void uploadFile(CloudManager *, const QString &, const QString &, const QString &) {}
    virtual void selectUploadFiles(CloudManager *, const QString &) {}
    virtual void onSelectDirFinish(CloudManager *, const QList<QString> &, const QString &) {}
    virtual void removeWaitForUploadFileList(CloudManager *, const QString &) {}
    virtual void resumeUpload(CloudManager *, const QString &, bool) {}
    // The manager took this back end (attached true) or let it go; a sign-out ends the account's work.
    virtual void attach(CloudManager *, bool) {}
    virtual void signedOut(CloudManager *) {}
    // Whether an upload is queued, checked, sent or waiting for its confirmation, or a notice about one is open.
    virtual bool uploadsPending(const CloudManager *) const { return false; }
};

// The cloud store's requests and their answers, for the file lists and the start page. GUI thread only; a request
// answers through one of the signals, a failed one emits nothing (a failed file rename: renameFileFailed).
class CloudManager : public QObject
{
    Q_OBJECT
public:
    explicit CloudManager(QObject *parent = nullptr);
    ~CloudManager() override;

    // One file object of a service answer; missing members leave defaults.
    static CloudFilePropInfo parseCloudFileInfo(const QJsonObject &object);
    // The entries of a "file_list" that are cloud entries: a valid file id and a known kind.
    static QList<CloudFilePropInfo> parseCloudFileList(const QJsonArray &list);

    // Replaces the back end (null: none).
    void setBackend(std::unique_ptr<CloudBackend> backend);
    CloudBackend *backend() const { return m_backend.get(); }

    void getRecentRecord();
    void getStarList();
    void removeRecentRecord(const CloudFilePropInfo &record);
    void updateStar(const CloudFilePropInfo &record);
    void modifyFileName(const RenameCloudFileStruct &request);
    void modifyDirectoryName(const RenameCloudFileStruct &request);
    void deleteFile(const CloudFilePropInfo &record);
    // Whether the record's downloaded copy must be fetched (again); without a back end: when the copy is missing.
    bool checkIfNeedDownload(const CloudFilePropInfo &record);
    void getCloudFileUrl(const CloudFilePropInfo &record, const QString &target);
    void selectUploadFiles();
    // An empty list does nothing.
    void uploadSelectedFiles(const QList<QString> &paths);
    void resumeTransportTask();
    void loadWaitUploadFile();
    // Lists a folder; view is true for the cloud files page, false for the folder picker.
    void getDirectoryFile(const QString &path, const QString &fileId, bool view);
    void createDirectory(const QString &path, const QString &name, const QString &parentId);
    void deleteFolder(const CloudFilePropInfo &record);
    void reportRecentRecord(const CloudFilePropInfo &record);
    // Queues one local file for upload into cloudPath (empty: the root), as a new cloud file (empty fileId) or as
    // a new version of fileId.
    void uploadFile(const QString &localPath, const QString &cloudPath, const QString &fileId);
    // The file dialog, then straight into cloudPath (no folder picker).
    void selectUploadFiles(const QString &cloudPath);
    // Drops the first waiting upload of localPath (exact path) from the wait list.
    void removeWaitForUploadFileList(const QString &localPath);
    // Resumes an upload from its stored record; force also restarts one stored as failed.
    void resumeUpload(const QString &recordFile, bool force);
    // Returns once no upload is pending any more: each has been confirmed, has failed, or was paused by a
    // sign-out. Runs a nested event loop meanwhile (its notices, a Retry among them, are answered there).
    void waitForUploads();
    // Before a sign-out: runs closeCloudTabs (false: a tab stayed open, and so does the account) and then waits
    // for the uploads that the closes asked for, if any.
    bool closeForSignOut(const std::function<bool()> &closeCloudTabs);

    // How the home layer makes the folder picker and the transfer-records dialog; unset, none is shown.
    using PickerMaker = std::function<QSharedPointer<CloudFolderPicker>(CloudManager *)>;
    using RecordsMaker = std::function<QSharedPointer<CloudRecordsDialog>(CloudManager *)>;
    static void setDialogMakers(PickerMaker picker, RecordsMaker records);
    // The folder picker prepared with paths, made once and kept; null when nobody signs in or none is made.
    QSharedPointer<CloudFolderPicker> dirSelectionWidget(const QList<QString> &paths);
    // The transfer-records dialog, made at the first call and kept; null when none is made.
    QSharedPointer<CloudRecordsDialog> transportRecordWidget();
    // Refills and shows the transfer records (modal).
    void showTransportRecords();

    // The object-store transfers of this process.
    TransportController *transportController() const { return m_transport.get(); }

    // The cloud file records seen in listings, by file id; emptied at sign-out.
    void appendCloudFileInfoInCache(const CloudFilePropInfo &info);
    void deleteCloudFileInfoInCache(const QString &fileId);
    bool checkCloudFileInfoByCache(const QString &fileId, CloudFilePropInfo *info) const;

public Q_SLOTS:
    void onLoginStateChange(bool signedIn);
    // The picker's choice: every path queued for cloudPath, then the transfer records shown.
    void onSelectDirFinish(const QList<QString> &paths, const QString &cloudPath);

Q_SIGNALS:
    void signalFileId(const QString &localPath, const QString &fileId);
    void getCloudList(const CloudFilePropInfo &parent, const QList<CloudFilePropInfo> &items, bool view);
    void getRecentListFinish(const QList<CloudFilePropInfo> &records);
    void getStarListFinish(const QList<CloudFilePropInfo> &records);
    void removeRecentRecordFinish(const CloudFilePropInfo &record);
    void starFinish(const CloudFilePropInfo &record);
    void renameFinish(const RenameCloudFileStruct &request);
    // A file rename the service did not confirm (refused or unanswered).
    void renameFileFailed(const RenameCloudFileStruct &request);
    void deleteFileFinish(const CloudFilePropInfo &record);
    void deleteFolderFinish(const CloudFilePropInfo &record);
    void createDirectoryFinish(bool ok, const CloudFilePropInfo &folder);
    void toAddCloudItem(const CloudFilePropInfo &record);
    void fileUploadDone(const CloudFilePropInfo &record);
    void fileOssUploadResult(bool ok, const CloudFilePropInfo &record);
    void fileDownloadResult(bool ok, const CloudFilePropInfo &record);
    void bindTabFile(const CloudFilePropInfo &record);
    void unbindTabFile(const CloudFilePropInfo &record);
    void replaceTabFile(const CloudFilePropInfo &record);
    void updateFileShowName(const CloudFilePropInfo &record);

private:
    std::unique_ptr<TransportController> m_transport;
    std::unique_ptr<CloudBackend> m_backend;
    quint64 m_uploadsAsked = 0; // files handed to uploadFile or uploadSelectedFiles
    QMap<QString, CloudFilePropInfo> m_cache;
    QSharedPointer<CloudFolderPicker> m_dirSelection;
    QSharedPointer<CloudRecordsDialog> m_transportRecord;
};
