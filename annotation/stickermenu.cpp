#include "annotation/stickermenu.h"

#include "annotation/stickermenuwidget.h"
#include "app/toolutil.h"
#include "app/zipcompress.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidgetAction>

namespace {

const QString cksumName = QStringLiteral("cksum");

QString archiveDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool isInside(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

// True when every entry under root stays inside it: links must resolve to a place inside, and a link that
// resolves nowhere is refused too.
bool staysInside(const QString &root)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return false;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink()) {
            const QString target = QFileInfo(info.symLinkTarget()).canonicalFilePath();
            if (target.isEmpty() || !isInside(target, canonicalRoot)) {
                qWarning() << "sticker archive entry leads outside its folder:" << info.filePath();
                return false;
            }
        }
        if (!isInside(info.absoluteFilePath(), root)) {
            qWarning() << "sticker archive entry outside its folder:" << info.filePath();
            return false;
        }
    }
    return true;
}

} // namespace

// Every document tab's ribbon makes the process's menu; reading the archive (an MD5 over it, maybe an unpack in a
// child process, then the widget) waits until the picker is wanted.
StickerMenu::StickerMenu(QWidget *parent) : StickerMenu(defaultArchivePath(), defaultStickerDir(), false, parent) {}

StickerMenu::StickerMenu(const QString &archivePath, const QString &stickerDir, QWidget *parent)
    : StickerMenu(archivePath, stickerDir, true, parent)
{
}

StickerMenu::StickerMenu(const QString &archivePath, const QString &stickerDir, bool loadNow, QWidget *parent)
    : QMenu(parent), m_archivePath(archivePath), m_stickerDir(QDir::cleanPath(stickerDir))
{
    // Made here rather than with the widget, so that every showing reports once, whatever the archive's state.
    connect(this, &QMenu::aboutToHide, this, [this] { Q_EMIT ToStickerSelected(m_path); });
    connect(this, &QMenu::aboutToShow, this, [this] { m_path.clear(); });
    if (loadNow)
        load();
}

bool StickerMenu::load()
{
    if (!m_loadStarted) {
        m_loadStarted = true;
        InitResource();
    }
    return !m_unpackDir;
}

StickerMenu::~StickerMenu() = default;

QString StickerMenu::defaultArchivePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/res/stickers.zip");
}

QString StickerMenu::defaultStickerDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/stickers");
}

void StickerMenu::InitResource()
{
    const QString digest = archiveDigest(m_archivePath);
    if (digest.isEmpty()) {
        qWarning() << "Cannot check Stickers" << m_archivePath;
        return;
    }
    QFile cksum(m_stickerDir + QLatin1Char('/') + cksumName);
    if (QFileInfo(m_stickerDir).isDir() && cksum.open(QIODevice::ReadOnly) && cksum.readAll() == digest.toLatin1()) {
        OnLoadResource();
        return;
    }

    // A fresh folder beside the sticker folder, so that the finished one can be renamed into place.
    const QString parentDir = QFileInfo(m_stickerDir).absolutePath();
    QDir().mkpath(parentDir);
    m_unpackDir = std::make_unique<QTemporaryDir>(parentDir + QStringLiteral("/.stickers-unpack-XXXXXX"));
    m_unpackForThisRun = false;
    if (!m_unpackDir->isValid()) {
        // A data folder that cannot be written (a read-only home): this run shows the stickers from a temporary
        // folder of its own, and a later start with a writable folder unpacks them there.
        qWarning() << "Cannot unpack stickers into" << parentDir << m_unpackDir->errorString()
                   << "- unpacking them for this run only";
        m_unpackDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvandell-stickers-XXXXXX"));
        m_unpackForThisRun = true;
    }
    if (!m_unpackDir->isValid()) {
        qWarning() << "Cannot unpack stickers: no folder to unpack into" << m_unpackDir->errorString();
        m_unpackDir.reset();
        OnLoadResource();
        Q_EMIT unpackFinished(false);
        return;
    }
    auto *unpacker = new ZipCompress(true, this);
    connect(unpacker, &ZipCompress::ToOperationFinished, this,
            [this, digest](int exitCode, QProcess::ExitStatus status) { onUnpackFinished(exitCode, status, digest); });
    unpacker->Uncompress(m_archivePath, m_unpackDir->path());
}

void StickerMenu::onUnpackFinished(int exitCode, QProcess::ExitStatus status, const QString &digest)
{
    bool ok = false;
    if (exitCode == 0 && status == QProcess::NormalExit)
        ok = m_unpackForThisRun ? keepUnpackedForThisRun(m_unpackDir->path() + QStringLiteral("/stickers"))
                                : installUnpacked(m_unpackDir->path() + QStringLiteral("/stickers"), digest);
    else
        qWarning() << "Cannot unpack stickers: the archive tool ended with" << exitCode << status;
    m_unpackDir.reset();
    OnLoadResource();
    Q_EMIT unpackFinished(ok);
}

bool StickerMenu::checkUnpacked(const QString &unpackedDir) const
{
    if (!QFileInfo(unpackedDir).isDir() || QFileInfo(unpackedDir).isSymLink()) {
        qWarning() << "Cannot unpack stickers: the archive has no stickers folder";
        return false;
    }
    return staysInside(m_unpackDir->path());
}

bool StickerMenu::keepUnpackedForThisRun(const QString &unpackedDir)
{
    if (!checkUnpacked(unpackedDir))
        return false;
    // The picked sticker's path is read when it is placed: the folder lives as long as the menu.
    m_runDir = std::move(m_unpackDir);
    m_shownDir = unpackedDir;
    return true;
}

bool StickerMenu::installUnpacked(const QString &unpackedDir, const QString &digest)
{
    if (!checkUnpacked(unpackedDir))
        return false;
    if (QFileInfo::exists(m_stickerDir) && !QDir(m_stickerDir).removeRecursively()) {
        qWarning() << "Cannot unpack stickers: the old folder cannot be removed" << m_stickerDir;
        return false;
    }
    if (!QDir().rename(unpackedDir, m_stickerDir)) {
        qWarning() << "Cannot unpack stickers: the unpacked folder cannot be moved into place" << m_stickerDir;
        return false;
    }
    // Written last: until it is there, the next start unpacks again.
    QSaveFile cksum(m_stickerDir + QLatin1Char('/') + cksumName);
    if (!cksum.open(QIODevice::WriteOnly) || cksum.write(digest.toLatin1()) != digest.size() ||
        !ToolUtil::commitSaveFile(cksum)) {
        qWarning() << "Cannot record the stickers' digest:" << cksum.errorString();
        return false;
    }
    return true;
}

void StickerMenu::OnLoadResource()
{
    if (m_widget)
        return;
    m_widget = new StickerMenuWidget(m_shownDir.isEmpty() ? m_stickerDir : m_shownDir, this);
    auto *action = new QWidgetAction(this);
    action->setDefaultWidget(m_widget);
    addAction(action);
    connect(m_widget, &StickerMenuWidget::ToStickerSelected, this, [this](const QString &path) {
        m_path = path;
        close();
    });
}
