#include "cloud/cloudpredefine.h"
#include "cloud/osstransferparam.h"

#include "app/framework.h"
#include "app/jobpool.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "services/account/usercontext.h"
#include "services/account/userrightscenter.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtConcurrent>

void registerCloudMetaTypes()
{
    // Qt needs these types registered before a queued signal can carry them. The list is
    // registered under two names, so that a signature spelled either way resolves to the same
    // type.
    qRegisterMetaType<CloudFilePropInfo>("CloudFilePropInfo");
    qRegisterMetaType<RenameCloudFileStruct>("RenameCloudFileStruct");
    qRegisterMetaType<OperateCloudFileStruct>("OperateCloudFileStruct");
    qRegisterMetaType<QList<CloudFilePropInfo>>("QList<CloudFilePropInfo>");
    qRegisterMetaType<QList<CloudFilePropInfo>>("CloudFilePropInfos");
    qRegisterMetaType<OssUploadParam>("OssUploadParam");
    qRegisterMetaType<OssDownloadParam>("OssDownloadParam");
}

QString CloudPredefine::cloudRoot()
{
    return QDir::fromNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                      + QStringLiteral("/cloud"));
}

QString CloudPredefine::workSpaceDir()
{
    // The user id is read at each call, so the result changes with the account; a path built from
    // it should not be kept across a sign-in or sign-out.
    const QString root = cloudRoot();
    QDir().mkpath(root);
    QString userId;
    if (const std::shared_ptr<UserRightsCenter> center = UserRightsCenter::instance())
        userId = center->userContext()->userInfo.userId;
    if (userId.isEmpty())
        return root;
    // The account layer takes no other id; a folder outside the root is never a workspace.
    const QString workspace = root + QLatin1Char('/') + userId;
    // The workspace need not exist yet, since isInside resolves the part that does. If it exists
    // as a symbolic link leading out of the root, the text test passes but this one does not.
    if (!UserContext::isSafeId(userId) || !isInside(workspace, root)) {
        qWarning() << "account user id does not name a workspace folder; cloud root used";
        return root;
    }
    QDir().mkdir(workspace);
    return workspace;
}

bool CloudPredefine::isCloudFile(const QString &path)
{
    return path.contains(cloudRoot(), Qt::CaseSensitive);
}

QString CloudPredefine::getFileIdByPath(const QString &path)
{
    if (!isCloudFile(path))
        return QString();
    // Takes the name of the folder that holds the file: ".../u1/abc/x.pdf" gives "abc". A record
    // path ".../.records/abc/downloadConfig.ini" gives "abc" too, which resuming a download
    // depends on.
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
    return folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
}

bool CloudPredefine::isValidFileId(const QString &fileId)
{
    return UserContext::isSafeId(fileId);
}

bool CloudPredefine::isValidName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// The folder must exist, else the answer is false; the path need not. With only /w on disk,
// /w/a/b.pdf is cut to the probe /w and the rest "/a/b.pdf", then joined again behind the resolved
// /w. A relative path is taken as relative to the folder.
bool CloudPredefine::isInside(const QString &path, const QString &folder)
{
    const QString base = QFileInfo(folder).canonicalFilePath();
    if (base.isEmpty() || path.isEmpty())
        return false;
    // Resolve the deepest part of the path that exists; what is left must not climb.
    QString rest;
    QString probe = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
    while (!QFileInfo::exists(probe)) {
        const int slash = probe.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return false;
        rest.prepend(probe.mid(slash));
        probe = probe.left(slash);
    }
    const QString resolved = QFileInfo(probe).canonicalFilePath() + rest;
    // The added slash keeps /w2/x from passing as inside /w, and makes the folder itself fail the
    // test.
    return resolved.startsWith(base + QLatin1Char('/')) && !rest.contains(QLatin1String("/../")) &&
           !rest.endsWith(QLatin1String("/.."));
}

QString CloudPredefine::recordFolder(const QString &fileId)
{
    if (!isValidFileId(fileId))
        return QString();
    // A file id never starts with a dot, so this folder is no document's.
    return QDir::fromNativeSeparators(workSpaceDir() + QStringLiteral("/.records/") + fileId);
}

QString CloudPredefine::recordFile(const QString &fileId, const QString &name)
{
    const QString folder = recordFolder(fileId);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

// Lengths are counted in UTF-8 bytes, not characters. With the tail ".pdf" 251 bytes remain: a
// stem of 100 three-byte characters (300 bytes) loses 17 of them and ends at 249 bytes. A tail
// that fills all 255 bytes leaves no room and gives an empty name.
QString CloudPredefine::fitName(const QString &stem, const QString &tail)
{
    constexpr qsizetype kNameMax = 255; // bytes, as Linux file systems take them
    const qsizetype room = kNameMax - tail.toUtf8().size();
    if (room <= 0)
        return QString();
    QString out = stem;
    qsizetype bytes = out.toUtf8().size();
    while (bytes > room && !out.isEmpty()) {
        // Whole characters only: a surrogate pair goes as one.
        const qsizetype cut = out.size() >= 2 && out.back().isLowSurrogate() ? 2 : 1;
        bytes -= out.right(cut).toUtf8().size();
        out.chop(cut);
    }
    return out + tail;
}

QString CloudPredefine::localName(const QString &name)
{
    constexpr qsizetype kExtensionMax = 16;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // An extension has at most 16 characters with its dot and may not start the name. For
    // "report.pdf" the dot is at 6 and 10 - 6 = 4 passes; ".pdf" is all stem, and so is a name
    // with a longer ending.
    const bool extension = dot > 0 && name.size() - dot <= kExtensionMax;
    return fitName(extension ? name.left(dot) : name, extension ? name.mid(dot) : QString());
}

QString CloudPredefine::localFilePath(const CloudFilePropInfo &info)
{
    // Nothing is put between the two parts, so localDir must already end with a slash.
    return info.localDir + localName(info.fileShowName);
}

QString CloudPredefine::getUploadConfigFile(QString fileId)
{
    return recordFile(fileId, QStringLiteral("uploadConfig.ini"));
}

QString CloudPredefine::getDownloadConfigFile(QString fileId)
{
    return recordFile(fileId, QStringLiteral("downloadConfig.ini"));
}

QString CloudPredefine::getFileDownloadConfigFile(QString fileId)
{
    return recordFile(fileId, QStringLiteral("fileDownloadConfig.ini"));
}

// With withHash this runs a nested event loop, so slots, a sign-out among them, can run before it
// returns. A caller has to check afterwards whatever state it relies on.
FilePropInfo CloudPredefine::getFilePropInfo(const QString &path, bool withHash)
{
    FilePropInfo info;
    const QFileInfo entry(path);
    info.fileSize = entry.exists() ? entry.size() : 0;
    info.createTime = entry.birthTime();
    info.modifyTime = entry.lastModified();
    info.accessTime = entry.lastRead();
    info.fileName = entry.fileName();
    const int dot = info.fileName.lastIndexOf(QLatin1Char('.'));
    info.suffix = dot < 0 ? QString() : info.fileName.mid(dot + 1);
    info.filePath = QDir::fromNativeSeparators(path);
    if (!withHash)
        return info;

    // The hash runs on the pool; the caller's events go on meanwhile. A quit ends the wait for events only: the
    // result is still waited for.
    const QString filePath = info.filePath;
    QFutureWatcher<QString> watcher;
    QEventLoop loop;
    // Connected before setFuture, so that a hash that is finished at once still ends the loop.
    QObject::connect(&watcher, &QFutureWatcher<QString>::finished, &loop, &QEventLoop::quit);
    if (Singleton<Framework>::exists())
        QObject::connect(Singleton<Framework>::instance().get(), &Framework::appQuit, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(jobPool(), [filePath] { return ToolUtil::getFileHash(filePath); }));
    if (!watcher.isFinished())
        loop.exec();
    info.fileHash = watcher.future().result();
    return info;
}

QString CloudPredefine::formatCloudPath(const QString &cloudPath, const QString &rootName)
{
    QString path = cloudPath;
    if (path.isEmpty())
        return rootName;
    // "A/B/" becomes "/A/B" and then " > A > B" behind the root name. A lone "/" is chopped to
    // nothing and leaves just the root name.
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    path.replace(QLatin1Char('/'), QStringLiteral(" > "));
    return rootName + path;
}

LastVisitParam CloudPredefine::parseLastVisit(const QString &text)
{
    LastVisitParam param;
    const QJsonObject object = QJsonDocument::fromJson(text.toLatin1()).object();
    param.pageIndex = object.value(QStringLiteral("page_index")).toInt();
    // A text without a scale means 1.0, not the struct's default of 0.0. Unreadable text gives an
    // empty object, and so page 0, scale 1.0 and fit type 0.
    param.scale = object.contains(QStringLiteral("scale")) ? object.value(QStringLiteral("scale")).toDouble() : 1.0;
    param.scaleFitType = object.value(QStringLiteral("scale_fit_type")).toInt();
    return param;
}

QString CloudPredefine::createLastVisit(const LastVisitParam &param)
{
    QJsonObject object;
    object.insert(QStringLiteral("page_index"), param.pageIndex);
    object.insert(QStringLiteral("scale"), param.scale);
    object.insert(QStringLiteral("scale_fit_type"), param.scaleFitType);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
