#include "cloud/cloudservicebackend.h"

#include "app/singleton.h"
#include "app/toolutil.h"
#include "cloud/cloudnetrequest.h"
#include "cloud/cloudpredefine.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"
#include "services/network/requesttask.h"

#include <QFileInfo>
#include <QPointer>

namespace {

void sendGa(const QString &action, const QString &label)
{
    if (const std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("CloudFile"), action, label, false);
}

// Connects a task's answer to handler, which runs only while the manager lives.
template <typename Handler>
void onAnswer(RequestTask *task, CloudManager *manager, Handler handler)
{
    if (!task)
        return;
    QObject::connect(task, &RequestTask::finished, manager,
                     [manager, handler](int result, int, const QByteArray &body, const QVariant &opaque) {
                         handler(manager, result, body, opaque);
                     });
}

} // namespace

CloudServiceBackend::CloudServiceBackend(QObject *parent) : QObject(parent), m_request(new CloudNetRequest) {}

CloudServiceBackend::~CloudServiceBackend() = default;

bool CloudServiceBackend::judge(int result, const QByteArray &body, QJsonValue *data)
{
    QJsonObject object;
    if (result != 1 || body.isEmpty() || !ToolUtil::bufferToJson(body, &object) ||
        object.value(QLatin1String("code")).toInt() != 200)
        return false;
    if (data)
        *data = object.value(QLatin1String("data"));
    return true;
}

QList<CloudFilePropInfo> CloudServiceBackend::readList(CloudManager *manager, const QJsonValue &data)
{
    const QList<CloudFilePropInfo> list =
        CloudManager::parseCloudFileList(data.toObject().value(QLatin1String("file_list")).toArray());
    for (const CloudFilePropInfo &info : list)
        manager->appendCloudFileInfoInCache(info);
    return list;
}

void CloudServiceBackend::getDirectoryFile(CloudManager *manager, const QString &path, const QString &fileId,
                                           bool view)
{
    onAnswer(m_request->getDirectoryFile(path, fileId, view), manager,
             [](CloudManager *m, int result, const QByteArray &body, const QVariant &opaque) {
                 QJsonValue data;
                 if (!judge(result, body, &data))
                     return;
                 CloudFilePropInfo parent;
                 parent.fileId = data.toObject().value(QLatin1String("parent_id")).toString();
                 parent.fileCloudPath = data.toObject().value(QLatin1String("parent_dir")).toString();
                 const QList<CloudFilePropInfo> items = readList(m, data);
                 Q_EMIT m->getCloudList(parent, items, opaque.toBool());
             });
}

void CloudServiceBackend::createDirectory(CloudManager *manager, const QString &path, const QString &name,
                                          const QString &parentId)
{
    sendGa(QStringLiteral("NewFolder"), QString());
    onAnswer(m_request->createDirectory(path, name, parentId), manager,
             [](CloudManager *m, int result, const QByteArray &body, const QVariant &) {
                 QJsonValue data;
                 if (judge(result, body, &data)) {
                     const CloudFilePropInfo folder = CloudManager::parseCloudFileInfo(data.toObject());
                     if (CloudPredefine::isValidFileId(folder.fileId)) {
                         Q_EMIT m->createDirectoryFinish(true, folder);
                         return;
                     }
                 }
                 Q_EMIT m->createDirectoryFinish(false, CloudFilePropInfo());
             });
}

void CloudServiceBackend::modifyDirectoryName(CloudManager *manager, const RenameCloudFileStruct &request)
{
    onAnswer(m_request->modifyDirectoryName(request), manager,
             [](CloudManager *m, int result, const QByteArray &body, const QVariant &opaque) {
                 if (judge(result, body, nullptr))
                     Q_EMIT m->renameFinish(opaque.value<RenameCloudFileStruct>());
             });
}

void CloudServiceBackend::modifyFileName(CloudManager *manager, const RenameCloudFileStruct &request)
{
    onAnswer(m_request->modifyFileName(request), manager,
             [](CloudManager *m, int result, const QByteArray &body, const QVariant &opaque) {
                 if (judge(result, body, nullptr))
                     Q_EMIT m->renameFinish(opaque.value<RenameCloudFileStruct>());
             });
}

void CloudServiceBackend::updateStar(CloudManager *manager, const CloudFilePropInfo &record)
{
    onAnswer(m_request->updateStar(record), manager,
             [](CloudManager *m, int result, const QByteArray &body, const QVariant &opaque) {
                 if (judge(result, body, nullptr))
                     Q_EMIT m->starFinish(opaque.value<CloudFilePropInfo>());
             });
}

void CloudServiceBackend::reportRecentRecord(CloudManager *manager, const CloudFilePropInfo &record)
{
    onAnswer(m_request->reportRecentRecord(record), manager,
             [](CloudManager *m, int result, const QByteArray &body, const QVariant &) {
                 const std::shared_ptr<UserRightsCenter> account = UserRightsCenter::instance();
                 if (judge(result, body, nullptr) && account && account->isLogin())
                     m->getRecentRecord();
             });
}

void CloudServiceBackend::getRecentRecord(CloudManager *manager)
{
    onAnswer(m_request->getRecentRecord(), manager,
             [](CloudManager *m, int result, const QByteArray &body, const QVariant &) {
                 QJsonValue data;
                 if (judge(result, body, &data))
                     Q_EMIT m->getRecentListFinish(readList(m, data));
             });
}

void CloudServiceBackend::getStarList(CloudManager *manager)
{
    onAnswer(m_request->getStarList(), manager,
             [](CloudManager *m, int result, const QByteArray &body, const QVariant &) {
                 QJsonValue data;
                 if (judge(result, body, &data))
                     Q_EMIT m->getStarListFinish(readList(m, data));
             });
}

void CloudServiceBackend::removeRecentRecord(CloudManager *manager, const CloudFilePropInfo &record)
{
    onAnswer(m_request->removeRecentRecord(record), manager,
             [](CloudManager *m, int result, const QByteArray &body, const QVariant &opaque) {
                 if (judge(result, body, nullptr))
                     Q_EMIT m->removeRecentRecordFinish(opaque.value<CloudFilePropInfo>());
             });
}

void CloudServiceBackend::deleteFile(CloudManager *manager, const CloudFilePropInfo &record)
{
    onAnswer(m_request->deleteFile(record), manager,
             [](CloudManager *m, int result, const QByteArray &body, const QVariant &opaque) {
                 if (judge(result, body, nullptr))
                     Q_EMIT m->deleteFileFinish(opaque.value<CloudFilePropInfo>());
                 sendGa(QStringLiteral("DeleteCloudFile"), result == 1 ? QStringLiteral("Success") : QStringLiteral("Failed"));
             });
}

void CloudServiceBackend::deleteFolder(CloudManager *manager, const CloudFilePropInfo &record)
{
    onAnswer(m_request->deleteFolder(record), manager,
             [](CloudManager *m, int result, const QByteArray &body, const QVariant &opaque) {
                 if (judge(result, body, nullptr))
                     Q_EMIT m->deleteFolderFinish(opaque.value<CloudFilePropInfo>());
             });
}

bool CloudServiceBackend::checkIfNeedDownload(CloudManager *, const CloudFilePropInfo &record)
{
    if (!QFileInfo::exists(record.localDir + record.fileShowName))
        return true;
    // Without the record of the last finished transfer the copy cannot be told current: fetch it again.
    return !record.fileHash.isEmpty();
}
