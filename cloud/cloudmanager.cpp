#include "cloud/cloudmanager.h"

#include <QFileInfo>

CloudManager::CloudManager(QObject *parent) : QObject(parent)
{
    registerCloudMetaTypes();
}

CloudManager::~CloudManager() = default;

void CloudManager::setBackend(std::unique_ptr<CloudBackend> backend)
{
    m_backend = std::move(backend);
}

void CloudManager::getRecentRecord()
{
    if (m_backend)
        m_backend->getRecentRecord(this);
}

void CloudManager::getStarList()
{
    if (m_backend)
        m_backend->getStarList(this);
}

void CloudManager::removeRecentRecord(const CloudFilePropInfo &record)
{
    if (m_backend)
        m_backend->removeRecentRecord(this, record);
}

void CloudManager::updateStar(const CloudFilePropInfo &record)
{
    if (m_backend)
        m_backend->updateStar(this, record);
}

void CloudManager::modifyFileName(const RenameCloudFileStruct &request)
{
    if (m_backend)
        m_backend->modifyFileName(this, request);
}

void CloudManager::modifyDirectoryName(const RenameCloudFileStruct &request)
{
    if (m_backend)
        m_backend->modifyDirectoryName(this, request);
}

void CloudManager::deleteFile(const CloudFilePropInfo &record)
{
    if (m_backend)
        m_backend->deleteFile(this, record);
}

bool CloudManager::checkIfNeedDownload(const CloudFilePropInfo &record)
{
    if (m_backend)
        return m_backend->checkIfNeedDownload(this, record);
    return !QFileInfo::exists(record.localDir + record.fileShowName);
}

void CloudManager::getCloudFileUrl(const CloudFilePropInfo &record, const QString &target)
{
    if (m_backend)
        m_backend->getCloudFileUrl(this, record, target);
}

void CloudManager::selectUploadFiles()
{
    if (m_backend)
        m_backend->selectUploadFiles(this);
}

void CloudManager::uploadSelectedFiles(const QList<QString> &paths)
{
    if (m_backend && !paths.isEmpty())
        m_backend->uploadSelectedFiles(this, paths);
}

void CloudManager::resumeTransportTask()
{
    if (m_backend)
        m_backend->resumeTransportTask(this);
}

void CloudManager::loadWaitUploadFile()
{
    if (m_backend)
        m_backend->loadWaitUploadFile(this);
}

void CloudManager::createDirectory(const QString &dir, const QString &name, const QString &parentId)
{
    if (m_backend)
        m_backend->createDirectory(this, dir, name, parentId);
}
