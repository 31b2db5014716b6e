/*
 * Turns each cloud operation into an HTTP request for the request layer: a GET with its parameters
 * in the address, or a POST with a JSON body, both under the configured API address. Every call
 * ends in queue(), which fills a task taken from the RequestManager and hands it back. Records and
 * flags that the reply handler will need travel in the task as its opaque value and return with
 * the answer, so nothing has to be remembered here between request and reply. Answers are not read
 * here.
 */
#include "cloud/cloudnetrequest.h"

#include "app/singleton.h"
#include "services/network/requestmanager.h"
#include "services/network/requestresource.h"
#include "services/network/requesttask.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

RequestTask *queue(const QString &url, int method, const QByteArray &body, const QVariant &opaque)
{
    const std::shared_ptr<RequestManager> manager = Singleton<RequestManager>::instance();
    // The null goes back unchanged through get() and post() to the caller, which has to test it
    // before connecting to the task.
    if (!manager)
        return nullptr;
    RequestTask *task = manager->makeRequestTask();
    // The task's own request struct is changed and written back, so fields that are not set below
    // keep the values the task was made with.
    IRequest::RequestStruct record = task->requestStruct();
    // With no web API configured the address is relative and the request layer answers -1 without sending.
    record.request.setUrl(QUrl(url, QUrl::TolerantMode));
    record.method = method;
    record.body = body;
    record.opaque = opaque;
    task->setRequest(record);
    manager->addTask(task, true);
    return task;
}

// Asked anew for each request and not kept. Without a resource object the result is empty, and the
// request's address is then just its path.
QString apiUrl()
{
    const std::shared_ptr<RequestResource> resource = Singleton<RequestResource>::instance();
    return resource ? resource->apiUrl() : QString();
}

} // namespace

RequestTask *CloudNetRequest::get(const QString &path, const QMap<QString, QString> &query, const QVariant &opaque)
{
    return queue(RequestResource::formatUrl(apiUrl() + path, query), IRequest::Get, QByteArray(), opaque);
}

RequestTask *CloudNetRequest::post(const QString &path, const QByteArray &body, const QVariant &opaque)
{
    // The bytes go out as given. uploadCheck relies on this overload, because its members have a
    // fixed order.
    return queue(apiUrl() + path, IRequest::Post, body, opaque);
}

RequestTask *CloudNetRequest::post(const QString &path, const QJsonObject &body, const QVariant &opaque)
{
    // QJsonObject keeps its members sorted by key, so the order in which a caller lists them has
    // no effect on the body.
    return post(path, QJsonDocument(body).toJson(QJsonDocument::Compact), opaque);
}

RequestTask *CloudNetRequest::getDirectoryFile(const QString &path, QString fileId, bool view)
{
    // The view flag is not part of the query. It travels as the opaque value, and the reply
    // handler passes it on in getCloudList.
    return get(QStringLiteral("/api/v1/cloud/folder/directory/get-directory-children"),
               {{QStringLiteral("current"), QStringLiteral("1")},
                {QStringLiteral("file_dir"), path},
                {QStringLiteral("file_id"), fileId},
                {QStringLiteral("is_all"), QStringLiteral("1")},
                {QStringLiteral("page_size"), QStringLiteral("-1")}},
               QVariant(view));
}

RequestTask *CloudNetRequest::createDirectory(const QString &path, const QString &name, QString parentId)
{
    return post(QStringLiteral("/api/v1/cloud/folder/create"),
                QJsonObject{{QStringLiteral("dir"), path},
                            {QStringLiteral("folder_name"), name},
                            {QStringLiteral("parent_id"), parentId}},
                QVariant());
}

namespace {

QJsonObject renameBody(const RenameCloudFileStruct &request)
{
    // The old name is read from the record, so fileInfo must still carry the name from before the
    // rename; the new one comes from newName alone.
    return QJsonObject{{QStringLiteral("file_dir"), request.fileInfo.fileCloudPath},
                       {QStringLiteral("file_id"), request.fileInfo.fileId},
                       {QStringLiteral("new_name"), request.newName},
                       {QStringLiteral("old_name"), request.fileInfo.fileShowName}};
}

QByteArray jsonText(const QJsonValue &value)
{
    // A lone value written through a one-element array, so that strings are escaped as the writer does.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the array's brackets: the value a"b is written as ["a\"b"], and what remains is "a\"b"
    // with its quotes and escapes.
    return array.mid(1, array.size() - 2);
}

} // namespace

RequestTask *CloudNetRequest::modifyDirectoryName(const RenameCloudFileStruct &request)
{
    // The whole request is the opaque value, so the handler can announce which rename was
    // answered.
    return post(QStringLiteral("/api/v1/cloud/folder/rename"), renameBody(request), QVariant::fromValue(request));
}

RequestTask *CloudNetRequest::modifyFileName(const RenameCloudFileStruct &request)
{
    return post(QStringLiteral("/api/v1/cloud/file/rename"), renameBody(request), QVariant::fromValue(request));
}

// Put together as text because a QJsonObject would sort the keys and place "file_hash" before
// "file_size". Numbers are written bare, while each string must pass through jsonText, or a quote
// in a file name would break the body.
RequestTask *CloudNetRequest::uploadCheck(const CloudFilePropInfo &info)
{
    // "file_size" and "file_name" lead; the rest follow in key order.
    QByteArray body = "{\"file_size\":" + QByteArray::number(info.localProp.fileSize) +
                      ",\"file_name\":" + jsonText(info.fileShowName) + ",\"file_hash\":" + jsonText(info.fileHash) +
                      ",\"file_id\":" + jsonText(info.fileId) + ",\"file_page\":" + QByteArray::number(info.totalPage) +
                      ",\"file_path\":" + jsonText(info.fileCloudPath) + '}';
    return post(QStringLiteral("/api/v1/cloud/file/upload-check"), body, QVariant::fromValue(info));
}

RequestTask *CloudNetRequest::uploadDone(const CloudFilePropInfo &info, int result)
{
    return post(QStringLiteral("/api/v1/cloud/file/upload"),
                QJsonObject{{QStringLiteral("file_id"), info.fileId}, {QStringLiteral("success"), result}},
                QVariant::fromValue(info));
}

RequestTask *CloudNetRequest::getCloudFileUrl(const CloudFilePropInfo &info, const QString &target)
{
    // The target folder is not sent to the service. It returns with the answer, where an empty one
    // selects the record's own local folder.
    OperateCloudFileStruct operate;
    operate.fileInfo = info;
    operate.data = target;
    return get(QStringLiteral("/api/v1/cloud/file/temporary/get-access-link"),
               {{QStringLiteral("category"), QStringLiteral("2")}, {QStringLiteral("file_id"), info.fileId}},
               QVariant::fromValue(operate));
}

RequestTask *CloudNetRequest::updateStar(const CloudFilePropInfo &info)
{
    // The flag is sent as the record holds it, true as 2 and false as 1; the same record comes
    // back with the answer for starFinish.
    return post(QStringLiteral("/api/v1/cloud/file/update_started"),
                QJsonObject{{QStringLiteral("file_id"), info.fileId}, {QStringLiteral("stared"), info.starred ? 2 : 1}},
                QVariant::fromValue(info));
}

RequestTask *CloudNetRequest::deleteFile(const CloudFilePropInfo &info)
{
    return post(QStringLiteral("/api/v1/cloud/file/del-files"),
                QJsonObject{{QStringLiteral("file_ids"), QJsonArray{info.fileId}}}, QVariant::fromValue(info));
}

RequestTask *CloudNetRequest::deleteFolder(const CloudFilePropInfo &info)
{
    // A folder's id also goes under "file_ids", in a list of one.
    return post(QStringLiteral("/api/v1/cloud/folder/del-folder"),
                QJsonObject{{QStringLiteral("file_ids"), QJsonArray{info.fileId}}}, QVariant::fromValue(info));
}

RequestTask *CloudNetRequest::getRecentRecord()
{
    return get(QStringLiteral("/api/v1/cloud/recent/files"),
               {{QStringLiteral("current"), QStringLiteral("1")}, {QStringLiteral("page_size"), QStringLiteral("200")}},
               QVariant());
}

RequestTask *CloudNetRequest::reportRecentRecord(const CloudFilePropInfo &info)
{
    // The view type is sent as text, whereas page and scale go as numbers.
    return post(QStringLiteral("/api/v1/cloud/file/upload-progress"),
                QJsonObject{{QStringLiteral("current_page"), info.viewSnapshot.page},
                            {QStringLiteral("file_id"), info.fileId},
                            {QStringLiteral("read_mode"), QString::number(info.viewSnapshot.viewType)},
                            {QStringLiteral("zoom_scale"), info.viewSnapshot.scale}},
                QVariant::fromValue(info));
}

RequestTask *CloudNetRequest::removeRecentRecord(const CloudFilePropInfo &info)
{
    // The entry is named by info.id here, not by the fileId that the file calls use; the two must
    // not be exchanged.
    return post(QStringLiteral("/api/v1/cloud/recent/del-files"), QJsonObject{{QStringLiteral("ids"), QJsonArray{info.id}}},
                QVariant::fromValue(info));
}

RequestTask *CloudNetRequest::getStarList()
{
    return get(QStringLiteral("/api/v1/cloud/file/started_list"),
               {{QStringLiteral("current"), QStringLiteral("1")}, {QStringLiteral("page_size"), QStringLiteral("-1")}},
               QVariant());
}
