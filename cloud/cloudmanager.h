#pragma once

#include "cloud/cloudfilepropinfo.h"

#include <QObject>
#include <QStringList>

#include <memory>

class CloudManager;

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
    // Answered by createDirectoryFinish; a back end without folders answers nothing.
    virtual void createDirectory(CloudManager *manager, const QString &dir, const QString &name,
                                 const QString &parentId)
    {
        Q_UNUSED(manager)
        Q_UNUSED(dir)
        Q_UNUSED(name)
        Q_UNUSED(parentId)
    }
};

// The cloud store's requests and their answers, for the file lists and the start page. GUI thread only; a request
// answers through one of the signals, a failed one emits nothing.
class CloudManager : public QObject
{
    Q_OBJECT
public:
    explicit CloudManager(QObject *parent = nullptr);
    ~CloudManager() override;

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
    // A new folder named name in the folder at dir (file id parentId).
    void createDirectory(const QString &dir, const QString &name, const QString &parentId);

Q_SIGNALS:
    void getRecentListFinish(const QList<CloudFilePropInfo> &records);
    void getStarListFinish(const QList<CloudFilePropInfo> &records);
    void removeRecentRecordFinish(const CloudFilePropInfo &record);
    void starFinish(const CloudFilePropInfo &record);
    void renameFinish(const RenameCloudFileStruct &request);
    void deleteFileFinish(const CloudFilePropInfo &record);
    void deleteFolderFinish(const CloudFilePropInfo &record);
    void createDirectoryFinish(bool ok, const CloudFilePropInfo &folder);
    void toAddCloudItem(const CloudFilePropInfo &record);
    void fileUploadDone();

private:
    std::unique_ptr<CloudBackend> m_backend;
};
