#pragma once

#include "cloud/cloudmanager.h"

#include <QObject>

class CloudNetRequest;

// The cloud manager's back end over the cloud service: each request goes out through CloudNetRequest and its
// answer is judged once (result 1, a JSON object, "code" 200) and announced through the manager's signals.
// Transfers (open, download, upload, resume) are not served yet: those requests send nothing.
class CloudServiceBackend : public QObject, public CloudBackend
{
    Q_OBJECT
public:
    explicit CloudServiceBackend(QObject *parent = nullptr);
    ~CloudServiceBackend() override;

    void getRecentRecord(CloudManager *manager) override;
    void getStarList(CloudManager *manager) override;
    void removeRecentRecord(CloudManager *manager, const CloudFilePropInfo &record) override;
    void updateStar(CloudManager *manager, const CloudFilePropInfo &record) override;
    void modifyFileName(CloudManager *manager, const RenameCloudFileStruct &request) override;
    void modifyDirectoryName(CloudManager *manager, const RenameCloudFileStruct &request) override;
    void deleteFile(CloudManager *manager, const CloudFilePropInfo &record) override;
    bool checkIfNeedDownload(CloudManager *manager, const CloudFilePropInfo &record) override;
    void getCloudFileUrl(CloudManager *, const CloudFilePropInfo &, const QString &) override {}
    void selectUploadFiles(CloudManager *) override {}
    void uploadSelectedFiles(CloudManager *, const QList<QString> &) override {}
    void resumeTransportTask(CloudManager *) override {}
    void loadWaitUploadFile(CloudManager *) override {}
    void getDirectoryFile(CloudManager *manager, const QString &path, const QString &fileId, bool view) override;
    void createDirectory(CloudManager *manager, const QString &path, const QString &name,
                         const QString &parentId) override;
    void deleteFolder(CloudManager *manager, const CloudFilePropInfo &record) override;
    void reportRecentRecord(CloudManager *manager, const CloudFilePropInfo &record) override;

    // The reply convention: true when the answer succeeded; *data then holds its "data".
    static bool judge(int result, const QByteArray &body, QJsonValue *data);

private:
    static QList<CloudFilePropInfo> readList(CloudManager *manager, const QJsonValue &data);
    std::unique_ptr<CloudNetRequest> m_request;
};
