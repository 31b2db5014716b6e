#pragma once

#include "cloud/osstransferparam.h"

#include <QHash>
#include <QMap>
#include <QObject>

// The transfer records of the signed-in account's workspace, in INI files: transport records, upload and download
// records, waiting uploads, finished transfers and save-as records. Every operation opens its file anew. Upload
// credentials never go into a file: they are kept in the desktop's secret store (and in memory for this run, so
// that an upload still resumes in this run when no secret store answers).
class SerializeConfig : public QObject
{
    Q_OBJECT
public:
    explicit SerializeConfig(QObject *parent = nullptr) : QObject(parent) {}

    static QString keychainService() { return QStringLiteral("com.vyx.pdf.keychain"); }

    QList<CloudFilePropInfo> loadSaveAsRecord();
    void addSaveAsRecord(const CloudFilePropInfo &record);
    void removeSaveAsRecord(QString fileId, const QString &filePath);
    void clearSaveAsRecord();

    QList<CloudFilePropInfo> loadTransDoneFileConfig();
    CloudFilePropInfo checkTransDoneFileInfo(const QString &fileId);
    void updateTransDoneFileConfig(const CloudFilePropInfo &record);
    void removeTransDoneFileConfig(const QString &fileId);
    void clearTransDoneFileConfig();

    OssUploadParam readUploadParam(const QString &recordFile);
    void writeUploadParam(const QString &recordFile, const OssUploadParam &record);
    // Deletes an upload record file and the credentials stored for its file id.
    void removeUploadParam(const QString &recordFile, const QString &fileId);
    // Deletes the upload snapshot an upload record names (a temp_ file in the workspace).
    void removeUploadCopy(const QString &recordFile);
    // Drops a file's stored upload: its snapshot, its record, its credentials and its transport entry.
    void discardUpload(const QString &fileId);
    OssDownloadParam readDownloadParam(const QString &recordFile, const QString &sameFile = QString());
    void writeDownloadParam(const QString &recordFile, const OssDownloadParam &record);

    void recordTransportTask(QString fileId, bool upload);
    void removeTransportTask(QString fileId, bool upload);
    QMap<QString, QString> loadPauseTask();
    bool haveTransFailTask(QString fileId, QString *recordFile);

    void recordWaitUploadFile(const CloudFilePropInfo &record);
    void removeWaitUploadFile(const QString &localPath);
    QList<CloudFilePropInfo> loadWaitUploadFile();
    // The transfer state of an upload of the local copy at localPath (cloud file fileId) that has not finished:
    // it waits, runs, or failed and waits for a retry, so the copy holds changes the cloud may not have. -1: none.
    int unfinishedUploadStatus(const QString &fileId, const QString &localPath);

private:
    static QString workspaceFile(const QString &name);
    void storeCredentials(const QString &fileId, const QString &keyId, const QString &secret);
    QPair<QString, QString> loadCredentials(const QString &fileId);

    QHash<QString, QPair<QString, QString>> m_credentials; // by file id, this run only
};
