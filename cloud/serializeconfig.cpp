/*
 * Maps transfer records to INI files in the workspace and back. transport.ini is an index: a key
 * is a direction prefix plus a file id, its value the path of the record file that holds the state
 * of that transfer, so readers go from the index to the record. Uploads that are still waiting are
 * kept apart, under a hash of their local path. Upload credentials are split from the record when
 * it is written and joined to it again by file id when it is read; m_credentials is the only state
 * kept between calls. The methods that set or remove keys sync before they return, so the next
 * call, which opens the file anew, finds the change.
 */
#include "cloud/serializeconfig.h"

#include "app/pdfcommon.h"
#include "app/toolutil.h"
#include "cloud/cloudpredefine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// The prefixes let one file id have an upload and a download entry side by side. They are part of
// the stored keys: with other values, entries already in transport.ini would no longer be found.
const QString kUploadPrefix = QStringLiteral("upload_file");
const QString kDownloadPrefix = QStringLiteral("download_file");

// The folder is derived from the id and not stored: with workspace "W" and id "42" it is "W/42/".
QString localDirOf(const QString &fileId)
{
    return QDir::fromNativeSeparators(CloudPredefine::workSpaceDir() + QLatin1Char('/') + fileId + QLatin1Char('/'));
}

bool prepareFolder(const QString &recordFile)
{
    // False means an empty path, and the callers then write nothing. The folder is the part before
    // the last slash, "W/42" for "W/42/up.ini"; a path without a slash must not come here, because
    // left(-1) returns the whole string.
    if (recordFile.isEmpty())
        return false;
    ToolUtil::mkDirRecursive(recordFile.left(recordFile.lastIndexOf(QLatin1Char('/'))));
    return true;
}

// The fields an upload and a download record share.
void readFileFields(const QSettings &settings, CloudFilePropInfo &info)
{
    // A key the file lacks reads as 0 or an empty string, so an incomplete file gives a partly
    // filled record and no error.
    info.fileVersion = settings.value(QStringLiteral("fileVersion")).toLongLong();
    info.localProp.fileHash = settings.value(QStringLiteral("fileHash")).toString();
    // One stored hash fills both fields, so they are equal after a read even if they differed when
    // the record was written.
    info.fileHash = info.localProp.fileHash;
    info.fileId = settings.value(QStringLiteral("fileId")).toString();
    info.fileShowName = settings.value(QStringLiteral("fileShowName")).toString();
    info.localProp.fileSize = qint64(settings.value(QStringLiteral("fileSize")).toULongLong());
    info.transportStatus = settings.value(QStringLiteral("transportStatus")).toInt();
    // Needs fileId, so it has to come after that field is read.
    info.localDir = localDirOf(info.fileId);
}

// The keys must match those in readFileFields. localDir is left out because reading derives it
// again from the id.
void writeFileFields(QSettings &settings, const CloudFilePropInfo &info)
{
    settings.setValue(QStringLiteral("fileVersion"), info.fileVersion);
    // This hash is the one that survives: a different localProp.fileHash is not saved, and the
    // next read replaces it with this value.
    settings.setValue(QStringLiteral("fileHash"), info.fileHash);
    settings.setValue(QStringLiteral("fileId"), info.fileId);
    settings.setValue(QStringLiteral("fileShowName"), info.fileShowName);
    settings.setValue(QStringLiteral("fileSize"), quint64(info.localProp.fileSize));
    settings.setValue(QStringLiteral("transportStatus"), info.transportStatus);
}

// Builds the group name of a save-as record. QSettings takes "/" as a group separator, so a raw
// path would become nested groups and childGroups() would list only its first piece.
// "C:/docs/a.pdf" with id "42" gives "C&docs&a.pdf42". The path cannot be recovered from this
// name, which is why the record also stores it as a value.
QString saveAsGroup(QString filePath, const QString &fileId)
{
    filePath.replace(QLatin1Char('/'), QLatin1Char('&'));
    filePath.remove(QLatin1Char(':'));
    return filePath + fileId;
}

} // namespace

QString SerializeConfig::workspaceFile(const QString &name)
{
    // The workspace is asked for on each call and not remembered, so a change of workSpaceDir()
    // takes effect with the next operation.
    return CloudPredefine::workSpaceDir() + QLatin1Char('/') + name;
}

void SerializeConfig::storeCredentials(const QString &fileId, const QString &keyId, const QString &secret)
{
    const QPair<QString, QString> pair(keyId, secret);
    // An upload's record is written again and again while its credentials stay the same; this test
    // spares the secret store those repeated writes. An unknown id yields a pair of empty strings,
    // so storing two empty strings for it also ends here.
    if (m_credentials.value(fileId) == pair)
        return;
    m_credentials.insert(fileId, pair);
    PdfCommon::setSystemKey(fileId + QStringLiteral(".accessKeyId"), keyId, keychainService());
    PdfCommon::setSystemKey(fileId + QStringLiteral(".accessKeySecret"), secret, keychainService());
}

QPair<QString, QString> SerializeConfig::loadCredentials(const QString &fileId)
{
    // What this run has stored comes before the secret store. A pair found only in the secret
    // store is returned without being put into m_credentials.
    if (m_credentials.contains(fileId))
        return m_credentials.value(fileId);
    return {PdfCommon::getSystemKey(fileId + QStringLiteral(".accessKeyId"), keychainService()).toString(),
            PdfCommon::getSystemKey(fileId + QStringLiteral(".accessKeySecret"), keychainService()).toString()};
}

OssUploadParam SerializeConfig::readUploadParam(const QString &recordFile)
{
    OssUploadParam record;
    // Without a file the caller gets a default-constructed record, not an error.
    if (recordFile.isEmpty() || !QFile::exists(recordFile))
        return record;
    QSettings settings(recordFile, QSettings::IniFormat);
    CloudFilePropInfo &info = record.fileInfo;
    info.localProp.filePath = settings.value(QStringLiteral("filePath")).toString();
    record.fileCopyPath = settings.value(QStringLiteral("fileCopyPath")).toString();
    info.fileCloudPath = settings.value(QStringLiteral("fileCloudPath")).toString();
    readFileFields(settings, info);
    record.uploadId = settings.value(QStringLiteral("uploadId")).toString();
    record.uploadedSize = settings.value(QStringLiteral("uploadedSize")).toULongLong();
    record.partTotalNum = settings.value(QStringLiteral("partTotalNum")).toInt();
    record.bucketName = settings.value(QStringLiteral("bucketName")).toString();
    record.endpoint = settings.value(QStringLiteral("endpoint")).toString();
    // The stored count decides how many parts are read, not the groups present. A missing group
    // still appends a part with zeros and an empty tag, so partList has partTotalNum entries;
    // groups beyond the count, left by an earlier write, are ignored.
    for (int i = 0; i < record.partTotalNum; ++i) {
        settings.beginGroup(QStringLiteral("part%1").arg(i));
        OssUploadPart part;
        part.partIndex = settings.value(QStringLiteral("partIndex")).toInt();
        part.startPos = settings.value(QStringLiteral("startPos")).toULongLong();
        part.endPos = settings.value(QStringLiteral("endPos")).toULongLong();
        part.eTag = settings.value(QStringLiteral("eTag")).toString();
        record.partList.append(part);
        settings.endGroup();
    }
    // The credentials are looked up by file id, so readFileFields must have run before.
    QPair<QString, QString> credentials = loadCredentials(info.fileId);
    // Credentials left in the file by an older writer move to the secret store.
    const QString fileKeyId = settings.value(QStringLiteral("accessKeyId")).toString();
    const QString fileSecret = settings.value(QStringLiteral("accessKeySecret")).toString();
    // Values from the file fill only the halves that are still empty; a half already known from
    // memory or the secret store is kept. Both keys then leave the file in either case, so this
    // read can also write. With an id that is not valid, the pair goes into the returned record
    // alone.
    if (settings.contains(QStringLiteral("accessKeyId")) || settings.contains(QStringLiteral("accessKeySecret"))) {
        if (credentials.first.isEmpty())
            credentials.first = fileKeyId;
        if (credentials.second.isEmpty())
            credentials.second = fileSecret;
        settings.remove(QStringLiteral("accessKeyId"));
        settings.remove(QStringLiteral("accessKeySecret"));
        settings.sync();
        if (CloudPredefine::isValidFileId(info.fileId))
            storeCredentials(info.fileId, credentials.first, credentials.second);
    }
    record.accessKeyId = credentials.first;
    record.accessKeySecret = credentials.second;
    return record;
}

void SerializeConfig::writeUploadParam(const QString &recordFile, const OssUploadParam &record)
{
    if (!prepareFolder(recordFile))
        return;
    {
        // The inner block closes the settings object before the credentials are handled, so the
        // record file is finished by then. Keys not set here stay in an existing file.
        QSettings settings(recordFile, QSettings::IniFormat);
        const CloudFilePropInfo &info = record.fileInfo;
        settings.setValue(QStringLiteral("filePath"), info.localProp.filePath);
        settings.setValue(QStringLiteral("fileCopyPath"), record.fileCopyPath);
        settings.setValue(QStringLiteral("fileCloudPath"), info.fileCloudPath);
        writeFileFields(settings, info);
        settings.setValue(QStringLiteral("uploadId"), record.uploadId);
        settings.setValue(QStringLiteral("uploadedSize"), record.uploadedSize);
        settings.setValue(QStringLiteral("partTotalNum"), record.partTotalNum);
        settings.setValue(QStringLiteral("bucketName"), record.bucketName);
        settings.setValue(QStringLiteral("endpoint"), record.endpoint);
        // Writing over a file that still has these keys must clear them, as QSettings would
        // otherwise keep them.
        settings.remove(QStringLiteral("accessKeyId"));
        settings.remove(QStringLiteral("accessKeySecret"));
        // Both limits are needed: the list may be shorter than the announced count. With a count
        // of 5 and 3 parts, a new file gets part0 to part2, and reading it gives 5 parts, the last
        // two zeroed.
        for (int i = 0; i < record.partTotalNum && i < record.partList.size(); ++i) {
            const OssUploadPart &part = record.partList.at(i);
            settings.beginGroup(QStringLiteral("part%1").arg(i));
            settings.setValue(QStringLiteral("partIndex"), part.partIndex);
            settings.setValue(QStringLiteral("startPos"), part.startPos);
            settings.setValue(QStringLiteral("endPos"), part.endPos);
            settings.setValue(QStringLiteral("eTag"), part.eTag);
            settings.endGroup();
        }
        settings.sync();
    }
    // The credentials go to memory and the secret store under the file id, the only link by which
    // readUploadParam can find them again.
    storeCredentials(record.fileInfo.fileId, record.accessKeyId, record.accessKeySecret);
}

void SerializeConfig::removeUploadParam(const QString &recordFile, const QString &fileId)
{
    if (!recordFile.isEmpty())
        QFile::remove(recordFile);
    // The record file goes whatever the id is; the credential entries are touched only for a valid
    // one.
    if (!CloudPredefine::isValidFileId(fileId))
        return;
    // The pair in memory has to go together with the stored one. If it stayed, loadCredentials
    // would still return it, and storeCredentials would take the same pair for already stored and
    // not write it again.
    m_credentials.remove(fileId);
    PdfCommon::setSystemKey(fileId + QStringLiteral(".accessKeyId"), QString(), keychainService());
    PdfCommon::setSystemKey(fileId + QStringLiteral(".accessKeySecret"), QString(), keychainService());
}

void SerializeConfig::removeUploadCopy(const QString &recordFile)
{
    if (recordFile.isEmpty() || !QFile::exists(recordFile))
        return;
    // The snapshot's path is known only from the record, so this must run while the record file
    // still exists. With workspace "W", "W/42/temp_a.pdf" can be deleted, while "W/42/a.pdf" stays
    // because of its name.
    const QString copy = QSettings(recordFile, QSettings::IniFormat).value(QStringLiteral("fileCopyPath")).toString();
    // The path is read from a file: only an upload snapshot inside the workspace is deleted.
    if (QFileInfo(copy).fileName().startsWith(QLatin1String("temp_")) &&
        CloudPredefine::isInside(copy, CloudPredefine::workSpaceDir()))
        QFile::remove(copy);
}

void SerializeConfig::discardUpload(const QString &fileId)
{
    if (!CloudPredefine::isValidFileId(fileId))
        return;
    const QString recordFile = CloudPredefine::getUploadConfigFile(fileId);
    // The order matters: the snapshot's path is read from the record, so the record may be deleted
    // only afterwards. The index entry goes last.
    removeUploadCopy(recordFile);
    removeUploadParam(recordFile, fileId);
    removeTransportTask(fileId, true);
}

OssDownloadParam SerializeConfig::readDownloadParam(const QString &recordFile, const QString &sameFile)
{
    Q_UNUSED(sameFile);
    OssDownloadParam record;
    if (recordFile.isEmpty() || !QFile::exists(recordFile))
        return record;
    QSettings settings(recordFile, QSettings::IniFormat);
    CloudFilePropInfo &info = record.fileInfo;
    record.saveDir = settings.value(QStringLiteral("saveDir")).toString();
    record.saveTempName = settings.value(QStringLiteral("saveTempName")).toString();
    readFileFields(settings, info);
    info.fileUrl = settings.value(QStringLiteral("fileUrl")).toString();
    return record;
}

// A download has neither parts nor credentials: its record is the shared file fields, the target
// folder, the temporary name and the URL.
void SerializeConfig::writeDownloadParam(const QString &recordFile, const OssDownloadParam &record)
{
    if (!prepareFolder(recordFile))
        return;
    QSettings settings(recordFile, QSettings::IniFormat);
    const CloudFilePropInfo &info = record.fileInfo;
    settings.setValue(QStringLiteral("saveDir"), record.saveDir);
    settings.setValue(QStringLiteral("saveTempName"), record.saveTempName);
    writeFileFields(settings, info);
    settings.setValue(QStringLiteral("fileUrl"), info.fileUrl);
    settings.sync();
}

void SerializeConfig::recordTransportTask(QString fileId, bool upload)
{
    if (!CloudPredefine::isValidFileId(fileId))
        return;
    QSettings settings(workspaceFile(QStringLiteral("transport.ini")), QSettings::IniFormat);
    // Id "42" gives the key "upload_file42" or "download_file42". Recording the same id and
    // direction again replaces the entry. Only the path is stored here; the record file is written
    // separately.
    settings.setValue((upload ? kUploadPrefix : kDownloadPrefix) + fileId,
                      upload ? CloudPredefine::getUploadConfigFile(fileId)
                             : CloudPredefine::getDownloadConfigFile(fileId));
    settings.sync();
}

void SerializeConfig::removeTransportTask(QString fileId, bool upload)
{
    QSettings settings(workspaceFile(QStringLiteral("transport.ini")), QSettings::IniFormat);
    // Removes the index entry alone, the record file stays. An id that is not listed changes
    // nothing.
    settings.remove((upload ? kUploadPrefix : kDownloadPrefix) + fileId);
    settings.sync();
}

QMap<QString, QString> SerializeConfig::loadPauseTask()
{
    QMap<QString, QString> tasks;
    QSettings settings(workspaceFile(QStringLiteral("transport.ini")), QSettings::IniFormat);
    // Takes every entry, whatever its state. The keys keep their prefix, by which the caller can
    // tell an upload from a download.
    for (const QString &key : settings.allKeys())
        tasks.insert(key, settings.value(key).toString());
    return tasks;
}

bool SerializeConfig::haveTransFailTask(QString fileId, QString *recordFile)
{
    QSettings settings(workspaceFile(QStringLiteral("transport.ini")), QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    // An upload entry settles the answer: a download of the same id is then not looked at, even if
    // the upload's state is not 3. recordFile is filled as soon as an entry is found, also when
    // the answer is false, and is left untouched when there is none.
    if (keys.contains(kUploadPrefix + fileId)) {
        const QString path = settings.value(kUploadPrefix + fileId).toString();
        if (recordFile)
            *recordFile = path;
        return readUploadParam(path).fileInfo.transportStatus == 3;
    }
    if (keys.contains(kDownloadPrefix + fileId)) {
        const QString path = settings.value(kDownloadPrefix + fileId).toString();
        if (recordFile)
            *recordFile = path;
        const OssDownloadParam record = readDownloadParam(path, CloudPredefine::getDownloadConfigFile(fileId));
        // A download that has a saveDir does not count, even in state 3.
        return record.fileInfo.transportStatus == 3 && record.saveDir.isEmpty();
    }
    return false;
}

void SerializeConfig::recordWaitUploadFile(const CloudFilePropInfo &record)
{
    QSettings settings(workspaceFile(QStringLiteral("waitUploadFile.ini")), QSettings::IniFormat);
    // Hashing the path gives a group name without slashes to split it. Recording the same path
    // again overwrites its record, so there is one waiting upload per local path, compared byte
    // for byte.
    settings.beginGroup(ToolUtil::getContentHash(record.localProp.filePath.toUtf8()));
    settings.setValue(QStringLiteral("filepath"), record.localProp.filePath);
    settings.setValue(QStringLiteral("fileid"), record.fileId);
    settings.setValue(QStringLiteral("cloudpath"), record.fileCloudPath);
    settings.setValue(QStringLiteral("transportStatus"), record.transportStatus);
    settings.endGroup();
    settings.sync();
}

void SerializeConfig::removeWaitUploadFile(const QString &localPath)
{
    QSettings settings(workspaceFile(QStringLiteral("waitUploadFile.ini")), QSettings::IniFormat);
    const QString group = ToolUtil::getContentHash(localPath.toUtf8());
    // QSettings::remove() with an empty name clears the whole file; this test lets only an
    // existing group through.
    if (settings.childGroups().contains(group))
        settings.remove(group);
    settings.sync();
}

QList<CloudFilePropInfo> SerializeConfig::loadWaitUploadFile()
{
    QList<CloudFilePropInfo> records;
    QSettings settings(workspaceFile(QStringLiteral("waitUploadFile.ini")), QSettings::IniFormat);
    for (const QString &group : settings.childGroups()) {
        settings.beginGroup(group);
        CloudFilePropInfo record;
        record.localProp.filePath = settings.value(QStringLiteral("filepath")).toString();
        record.fileId = settings.value(QStringLiteral("fileid")).toString();
        record.fileCloudPath = settings.value(QStringLiteral("cloudpath")).toString();
        record.transportStatus = settings.value(QStringLiteral("transportStatus")).toInt();
        records.append(record);
        // Returns to the top level; without it the next beginGroup would look inside this group.
        settings.endGroup();
    }
    return records;
}

int SerializeConfig::unfinishedUploadStatus(const QString &fileId, const QString &localPath)
{
    // Past its check an upload is on the transfer list under its file id; before, among the waiting uploads
    // under its local path.
    if (CloudPredefine::isValidFileId(fileId)) {
        QSettings settings(workspaceFile(QStringLiteral("transport.ini")), QSettings::IniFormat);
        // The transfer list comes before the waiting list. An entry whose record file is gone or
        // has no state gives 0, not -1, so the upload still counts as unfinished; without an entry
        // the search goes on by path.
        const QString recordFile = settings.value(kUploadPrefix + fileId).toString();
        // Only the state is read: the credentials stay in the secret store.
        if (!recordFile.isEmpty())
            return QSettings(recordFile, QSettings::IniFormat).value(QStringLiteral("transportStatus"), 0).toInt();
    }
    if (localPath.isEmpty())
        return -1;
    // The paths are compared as plain strings, so localPath must be spelled as it was when the
    // upload was recorded.
    for (const CloudFilePropInfo &waiting : loadWaitUploadFile())
        if (waiting.localProp.filePath == localPath)
            return waiting.transportStatus;
    return -1;
}

QList<CloudFilePropInfo> SerializeConfig::loadTransDoneFileConfig()
{
    QList<CloudFilePropInfo> records;
    QSettings settings(workspaceFile(QStringLiteral("transDoneFileConfig.ini")), QSettings::IniFormat);
    // The group names are the file ids, so each can be passed straight to the lookup for one id.
    for (const QString &group : settings.childGroups())
        records.append(checkTransDoneFileInfo(group));
    return records;
}

CloudFilePropInfo SerializeConfig::checkTransDoneFileInfo(const QString &fileId)
{
    CloudFilePropInfo record;
    QSettings settings(workspaceFile(QStringLiteral("transDoneFileConfig.ini")), QSettings::IniFormat);
    // Unknown ids give a default-constructed record, so callers can test its fileId to see whether
    // an entry was found.
    if (fileId.isEmpty() || !settings.childGroups().contains(fileId))
        return record;
    settings.beginGroup(fileId);
    record.fileId = settings.value(QStringLiteral("id")).toString();
    record.localProp.fileHash = settings.value(QStringLiteral("fileHash")).toString();
    // As in the transfer records, the one stored hash fills both fields.
    record.fileHash = record.localProp.fileHash;
    record.fileShowName = settings.value(QStringLiteral("fileShowName")).toString();
    record.fileVersion = settings.value(QStringLiteral("fileVersion")).toLongLong();
    return record;
}

void SerializeConfig::updateTransDoneFileConfig(const CloudFilePropInfo &record)
{
    if (record.fileId.isEmpty())
        return;
    QSettings settings(workspaceFile(QStringLiteral("transDoneFileConfig.ini")), QSettings::IniFormat);
    // The id is the group name, so a later transfer of the same file replaces the earlier entry.
    settings.beginGroup(record.fileId);
    settings.setValue(QStringLiteral("id"), record.fileId);
    settings.setValue(QStringLiteral("fileHash"), record.fileHash);
    settings.setValue(QStringLiteral("fileShowName"), record.fileShowName);
    settings.setValue(QStringLiteral("fileVersion"), record.fileVersion);
    settings.endGroup();
    settings.sync();
}

void SerializeConfig::removeTransDoneFileConfig(const QString &fileId)
{
    // Without this test an empty id would remove all entries, as QSettings takes an empty name for
    // everything.
    if (fileId.isEmpty())
        return;
    QSettings settings(workspaceFile(QStringLiteral("transDoneFileConfig.ini")), QSettings::IniFormat);
    settings.remove(fileId);
    settings.sync();
}

void SerializeConfig::clearTransDoneFileConfig()
{
    QFile::remove(workspaceFile(QStringLiteral("transDoneFileConfig.ini")));
}

QList<CloudFilePropInfo> SerializeConfig::loadSaveAsRecord()
{
    QList<CloudFilePropInfo> records;
    QSettings settings(workspaceFile(QStringLiteral("saveAsFileConfig.ini")), QSettings::IniFormat);
    for (const QString &group : settings.childGroups()) {
        settings.beginGroup(group);
        CloudFilePropInfo record;
        record.fileId = settings.value(QStringLiteral("id")).toString();
        // Only the local hash is filled here; record.fileHash keeps its default, unlike in the
        // finished transfers.
        record.localProp.fileHash = settings.value(QStringLiteral("fileHash")).toString();
        record.fileShowName = settings.value(QStringLiteral("fileShowName")).toString();
        record.fileVersion = settings.value(QStringLiteral("fileVersion")).toLongLong();
        record.localProp.filePath = settings.value(QStringLiteral("filePath")).toString();
        record.localProp.fileSize = qint64(settings.value(QStringLiteral("fileSize")).toULongLong());
        record.totalPage = settings.value(QStringLiteral("totalPage")).toInt();
        // The time is stored in whole seconds, so 10:00:00.750 comes back as 10:00:00. A missing
        // value gives the start of 1970.
        record.localProp.createTime =
            QDateTime::fromSecsSinceEpoch(qint64(settings.value(QStringLiteral("createTime")).toDouble()));
        records.append(record);
        settings.endGroup();
    }
    return records;
}

void SerializeConfig::addSaveAsRecord(const CloudFilePropInfo &record)
{
    QSettings settings(workspaceFile(QStringLiteral("saveAsFileConfig.ini")), QSettings::IniFormat);
    // Path and id together name the record: the same pair overwrites it, while another id saved to
    // the same path gets a record of its own.
    settings.beginGroup(saveAsGroup(record.localProp.filePath, record.fileId));
    settings.setValue(QStringLiteral("id"), record.fileId);
    settings.setValue(QStringLiteral("fileHash"), record.localProp.fileHash);
    settings.setValue(QStringLiteral("fileShowName"), record.fileShowName);
    settings.setValue(QStringLiteral("fileVersion"), record.fileVersion);
    settings.setValue(QStringLiteral("filePath"), record.localProp.filePath);
    settings.setValue(QStringLiteral("fileSize"), quint64(record.localProp.fileSize));
    settings.setValue(QStringLiteral("totalPage"), record.totalPage);
    settings.setValue(QStringLiteral("createTime"), record.localProp.createTime.toSecsSinceEpoch());
    settings.endGroup();
    settings.sync();
}

void SerializeConfig::removeSaveAsRecord(QString fileId, const QString &filePath)
{
    QSettings settings(workspaceFile(QStringLiteral("saveAsFileConfig.ini")), QSettings::IniFormat);
    // The group name is built anew from the arguments, so filePath must be the path given to
    // addSaveAsRecord; another spelling finds nothing to remove.
    settings.remove(saveAsGroup(filePath, fileId));
    settings.sync();
}

void SerializeConfig::clearSaveAsRecord()
{
    // Deleting the file drops all save-as records at once; the next addSaveAsRecord creates it
    // again.
    QFile::remove(workspaceFile(QStringLiteral("saveAsFileConfig.ini")));
}
