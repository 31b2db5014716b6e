#pragma once

#include "cloud/cloudmanager.h"
#include "cloud/osstransferparam.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

class CloudNetRequest;
class RequestTask;

// The cloud manager's back end over the cloud service: each request goes out through CloudNetRequest and its
// answer is judged once (result 1, a JSON object, "code" 200) and announced through the manager's signals.
// Uploads: a wait list of local files, at most five upload checks at a time, each accepted one handed to the
// manager's transfer controller with a fresh snapshot, then confirmed to the service. Downloads: the access link,
// then the transfer, then the file under its name (a workspace copy replaced, elsewhere the next free name) and
// opened, under a progress box with Cancel.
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
    void getCloudFileUrl(CloudManager *manager, const CloudFilePropInfo &record, const QString &target) override;
    void selectUploadFiles(CloudManager *manager) override;
    void selectUploadFiles(CloudManager *manager, const QString &cloudPath) override;
    void uploadSelectedFiles(CloudManager *manager, const QList<QString> &paths) override;
    void onSelectDirFinish(CloudManager *manager, const QList<QString> &paths, const QString &cloudPath) override;
    void resumeTransportTask(CloudManager *manager) override;
    void loadWaitUploadFile(CloudManager *manager) override;
    void uploadFile(CloudManager *manager, const QString &localPath, const QString &cloudPath,
                    const QString &fileId) override;
    void attach(CloudManager *manager, bool attached) override;
    void signedOut(CloudManager *manager) override;
    bool uploadsPending(const CloudManager *manager) const override;
    void getDirectoryFile(CloudManager *manager, const QString &path, const QString &fileId, bool view) override;
    void createDirectory(CloudManager *manager, const QString &path, const QString &name,
                         const QString &parentId) override;
    void deleteFolder(CloudManager *manager, const CloudFilePropInfo &record) override;
    void reportRecentRecord(CloudManager *manager, const CloudFilePropInfo &record) override;

    // The reply convention: true when the answer succeeded; *data then holds its "data".
    static bool judge(int result, const QByteArray &body, QJsonValue *data);

    // What the user is told (kind: "network", "service", "size", "space"; text as shown). The default shows a
    // message box; at most one per kind is open at a time.
    using Notice = std::function<void(const QString &kind, const QString &text)>;
    void setNotice(Notice notice) { m_notice = std::move(notice); }
    // The page count of a PDF file for the upload check (0 when unknown); set by the document layer.
    static void setPageCounter(std::function<int(const QString &)> counter);
    // Opens a downloaded workspace file in the active main window; set by the main window's layer.
    static void setFileOpener(std::function<void(const QString &)> opener);
    // Where a finished download goes in folder for name: inside the workspace the name itself (an older copy is
    // replaced), elsewhere the first free "name(n).ext".
    static QString downloadTarget(const QString &folder, const QString &name);

    bool checkIfNeedUpload(const CloudFilePropInfo &record) const;
    // Hands an unfinished download back to the transfer controller; force also restarts one stored as failed.
    void resumeDownload(CloudManager *manager, const QString &recordFile, bool force);
    // The progress box of the download of fileId, over the active window; one at a time.
    void showLoadingWidget(CloudManager *manager, const QString &fileId);
    void closeLoadingWidget();
    QWidget *loadingWidget() const { return m_loading; }
    void resumeUpload(CloudManager *manager, const QString &recordFile, bool force) override;
    int checksInFlight() const { return m_checks; }
    QList<CloudFilePropInfo> getWaitForUploadFileList() const;
    void removeWaitForUploadFileList(CloudManager *manager, const QString &localPath) override;
    // The PDF files the user picks for an upload; the default is the file dialog. Tests answer it themselves.
    using FileChooser = std::function<QList<QString>()>;
    static void setFileChooser(FileChooser chooser);

private:
    void startUploadTask(CloudManager *manager);
    void enqueue(const QString &localPath, const QString &cloudPath, const QString &fileId);
    QList<QString> chooseFiles(CloudManager *manager);
    void uploadCheck(CloudManager *manager, const CloudFilePropInfo &info);
    void onUploadCheckFinished(CloudManager *manager, int result, const QByteArray &body,
                               const CloudFilePropInfo &record);
    void failCheck(CloudManager *manager, const CloudFilePropInfo &record);
    void finishUploadTask(CloudManager *manager);
    void onOssUploadResult(CloudManager *manager, bool ok, const OssUploadParam &task);
    // retry, when given, is offered as the box's confirm button (queued, after the box has closed).
    void notify(const QString &kind, const QString &text, std::function<void()> retry = {});
    void onOssDownloadResult(CloudManager *manager, bool ok, const OssDownloadParam &task);

    static QList<CloudFilePropInfo> readList(CloudManager *manager, const QJsonValue &data);
    // Announces the file list of a successful answer through signal, after caching its entries.
    static void announceList(RequestTask *task, CloudManager *manager,
                             void (CloudManager::*signal)(const QList<CloudFilePropInfo> &));
    std::unique_ptr<CloudNetRequest> m_request;
    int m_checks = 0;
    int m_confirms = 0; // finished object-store uploads whose confirmation the service has not answered yet
    QList<CloudFilePropInfo> m_waitList;
    mutable QMutex m_waitMutex;
    quint64 m_generation = 0; // a sign-out starts a new one; answers of an older one are dropped
    QSet<QString> m_openNotices;
    Notice m_notice;
    QMetaObject::Connection m_resultConnection;
    QMetaObject::Connection m_downloadConnection;
    QMetaObject::Connection m_progressConnection;
    QPointer<QWidget> m_loading;
};
