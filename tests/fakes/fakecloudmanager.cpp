/*
 * Installs a scripted backend into the shared CloudManager, so code under test talks to the real
 * manager while a test decides the answers. A request reaches Backend, is logged first, and then
 * the scripted fields of the fake are read and the matching manager signal is queued for a later
 * turn of the event loop. A test therefore sets the fields before the request, runs the event loop
 * to see the signals, and inspects the logged calls afterwards.
 */
#include "fakes/fakecloudmanager.h"

#include "app/singleton.h"
#include "cloud/cloudpredefine.h"

#include <QTimer>

// Holds a plain pointer to the fake and keeps no state of its own: script, log and upload counter
// all live in the owner. The owner must therefore outlast its installation in the manager, which
// the fake's destructor sees to.
class FakeCloudManager::Backend : public CloudBackend
{
public:
    explicit Backend(FakeCloudManager *owner) : m_owner(owner) {}

    void getRecentRecord(CloudManager *manager) override
    {
        // Logging comes before the rows are read, so an onCall hook can still change the script
        // for this very request. The other requests keep the same order.
        log(QStringLiteral("getRecentRecord"), {});
        QList<CloudFilePropInfo> rows;
        // The rows are filtered into a copy now; changes made to recentRows before the queued
        // signal fires do not show in it. std::as_const keeps the loop from detaching the shared
        // list.
        for (const CloudFilePropInfo &row : std::as_const(m_owner->recentRows))
            if (!row.fileId.isEmpty() && row.type >= 0)
                rows << row;
        answer(manager, [manager, rows] { Q_EMIT manager->getRecentListFinish(rows); });
    }
    void getStarList(CloudManager *manager) override
    {
        log(QStringLiteral("getStarList"), {});
        const QList<CloudFilePropInfo> rows = m_owner->starRows;
        answer(manager, [manager, rows] { Q_EMIT manager->getStarListFinish(rows); });
    }
    void removeRecentRecord(CloudManager *manager, const CloudFilePropInfo &record) override
    {
        log(QStringLiteral("removeRecentRecord"), {QVariant::fromValue(record)});
        answer(manager, [manager, record] { Q_EMIT manager->removeRecentRecordFinish(record); });
    }
    void updateStar(CloudManager *manager, const CloudFilePropInfo &record) override
    {
        log(QStringLiteral("updateStar"), {QVariant::fromValue(record)});
        answer(manager, [manager, record] { Q_EMIT manager->starFinish(record); });
    }
    void modifyFileName(CloudManager *manager, const RenameCloudFileStruct &request) override
    {
        log(QStringLiteral("modifyFileName"), {QVariant::fromValue(request)});
        // A refused file rename is the one request that signals when succeed is false. It is
        // queued on the same guard as the normal answers, so callers meet the same timing either
        // way.
        if (!m_owner->succeed) {
            QTimer::singleShot(0, &m_owner->m_guard, [manager, request] { Q_EMIT manager->renameFileFailed(request); });
            return;
        }
        answer(manager, [manager, request] { Q_EMIT manager->renameFinish(request); });
    }
    void modifyDirectoryName(CloudManager *manager, const RenameCloudFileStruct &request) override
    {
        log(QStringLiteral("modifyDirectoryName"), {QVariant::fromValue(request)});
        answer(manager, [manager, request] { Q_EMIT manager->renameFinish(request); });
    }
    void deleteFile(CloudManager *manager, const CloudFilePropInfo &record) override
    {
        log(QStringLiteral("deleteFile"), {QVariant::fromValue(record)});
        answer(manager, [manager, record] { Q_EMIT manager->deleteFileFinish(record); });
    }
    // Answers through its return value at once, so neither succeed nor the event loop plays a
    // part.
    bool checkIfNeedDownload(CloudManager *, const CloudFilePropInfo &record) override
    {
        log(QStringLiteral("checkIfNeedDownload"), {QVariant::fromValue(record)});
        return m_owner->needDownload;
    }
    // Only logged: no signal follows, whatever succeed says. A test that needs an outcome has to
    // emit it on manager() itself.
    void getCloudFileUrl(CloudManager *, const CloudFilePropInfo &record, const QString &target) override
    {
        log(QStringLiteral("getCloudFileUrl"), {QVariant::fromValue(record), target});
    }
    void selectUploadFiles(CloudManager *) override { log(QStringLiteral("selectUploadFiles"), {}); }
    void uploadSelectedFiles(CloudManager *manager, const QList<QString> &paths) override
    {
        log(QStringLiteral("uploadSelectedFiles"), {QStringList(paths)});
        QList<CloudFilePropInfo> records;
        for (const QString &path : paths) {
            CloudFilePropInfo record;
            record.localProp = CloudPredefine::getFilePropInfo(path, false);
            record.fileShowName = record.localProp.fileName;
            // The counter is shared with uploadFile and also advances when no answer is sent. With
            // the default prefix, two paths give up1 and up2, and a later uploadFile gets up3.
            record.fileId = m_owner->uploadIdPrefix + QString::number(++m_owner->m_uploads);
            record.createdAt = record.updatedAt = record.openTime = QDateTime::currentDateTime();
            records << record;
        }
        // One queued call reports the whole batch, and for each record the item is announced
        // before its upload is reported done.
        answer(manager, [manager, records] {
            for (const CloudFilePropInfo &record : records) {
                Q_EMIT manager->toAddCloudItem(record);
                Q_EMIT manager->fileUploadDone(record);
            }
        });
    }
    void uploadFile(CloudManager *manager, const QString &localPath, const QString &cloudPath,
                    const QString &fileId) override
    {
        log(QStringLiteral("uploadFile"), {localPath, cloudPath, fileId});
        CloudFilePropInfo record;
        record.localProp = CloudPredefine::getFilePropInfo(localPath, false);
        record.fileShowName = record.localProp.fileName;
        record.fileId = m_owner->uploadIdPrefix + QString::number(++m_owner->m_uploads);
        // Captured at request time, so flipping uploadFails before the queued answer runs does not
        // alter this upload. With succeed false there is no answer at all, not even the failed
        // one.
        const bool fails = m_owner->uploadFails;
        answer(manager, [manager, record, localPath, fails] {
            if (fails) {
                Q_EMIT manager->fileOssUploadResult(false, record);
                return;
            }
            Q_EMIT manager->fileOssUploadResult(true, record);
            Q_EMIT manager->signalFileId(localPath, record.fileId);
        });
    }
    void resumeTransportTask(CloudManager *) override { log(QStringLiteral("resumeTransportTask"), {}); }
    void loadWaitUploadFile(CloudManager *) override { log(QStringLiteral("loadWaitUploadFile"), {}); }
    void createDirectory(CloudManager *manager, const QString &dir, const QString &name,
                         const QString &parentId) override
    {
        log(QStringLiteral("createDirectory"), {dir, name, parentId});
        CloudFilePropInfo folder;
        folder.type = 1;
        // The id derives from the name alone: "docs" becomes "dir-docs" under whatever parent, so
        // equal names in different folders share an id. The parent id is only logged.
        folder.fileId = QStringLiteral("dir-") + name;
        folder.fileShowName = name;
        folder.fileCloudPath = dir;
        answer(manager, [manager, folder] { Q_EMIT manager->createDirectoryFinish(true, folder); });
    }

private:
    // The call is appended before onCall runs, so the hook already finds it in calls.
    void log(const QString &name, const QVariantList &args)
    {
        m_owner->calls.append({name, args});
        if (m_owner->onCall)
            m_owner->onCall(name);
    }
    // Reads succeed at the moment of the request, not when the signal fires. m_guard is the
    // timer's context object, so its destruction cancels answers that are still waiting.
    template <typename F>
    void answer(CloudManager *manager, F emitter)
    {
        Q_UNUSED(manager)
        if (m_owner->succeed)
            QTimer::singleShot(0, &m_owner->m_guard, emitter);
    }

    FakeCloudManager *m_owner;
};

FakeCloudManager::FakeCloudManager()
{
    manager()->setBackend(std::make_unique<Backend>(this));
}

// Takes the backend out while the members it points to still exist. The destructor clears the
// manager's backend without checking whose it is, so the lifetimes of two fakes must not overlap.
FakeCloudManager::~FakeCloudManager()
{
    manager()->setBackend(nullptr);
}

CloudManager *FakeCloudManager::manager() const
{
    return Singleton<CloudManager>::instance().get();
}

QStringList FakeCloudManager::callNames() const
{
    QStringList names;
    for (const Call &call : calls)
        names << call.name;
    return names;
}

// Matches the exact method name and returns copies, which stay valid after clearCalls.
QList<FakeCloudManager::Call> FakeCloudManager::callsOf(const QString &name) const
{
    QList<Call> found;
    for (const Call &call : calls)
        if (call.name == name)
            found << call;
    return found;
}

// Sent regardless of succeed and without a log entry, since no request stands behind it. The
// manager pointer is captured instead of this, and m_guard still cancels the signal if the fake
// goes first.
void FakeCloudManager::finishFolderDelete(const CloudFilePropInfo &record)
{
    CloudManager *target = manager();
    QTimer::singleShot(0, &m_guard, [target, record] { Q_EMIT target->deleteFolderFinish(record); });
}
