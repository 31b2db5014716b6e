#pragma once

#include <QMenu>
#include <QProcess>
#include <QString>

#include <memory>

class QTemporaryDir;
class StickerMenuWidget;

// The sticker picker: a menu whose one entry is the StickerMenuWidget. The stickers ship as a zip archive that is
// unpacked into the application-data folder whenever its MD5 digest differs from the one recorded there. The
// archive is unpacked into a fresh folder beside the sticker folder, checked (no path may lead outside it, links
// included) and only then renamed into place, with the digest written last; a failed unpack leaves the folder as
// it was and is tried again at the next start. When the application-data folder cannot be written, the archive is
// unpacked into a temporary folder that serves this run only. One menu serves the whole process. GUI thread only.
// The menu made with the default folders reads its archive when first wanted (load()); one made with folders
// given reads it at once.
class StickerMenu : public QMenu
{
    Q_OBJECT
public:
    explicit StickerMenu(QWidget *parent = nullptr);
    // The archive and the folder it unpacks to (whose parent must be writable); tests pass their own.
    StickerMenu(const QString &archivePath, const QString &stickerDir, QWidget *parent = nullptr);
    ~StickerMenu() override;

    // The application folder's "res/stickers.zip", and "stickers" in the application-data folder.
    static QString defaultArchivePath();
    static QString defaultStickerDir();

    // Null until the archive check has passed or unpacking has ended; null for good when the archive is unreadable.
    StickerMenuWidget *stickerWidget() const { return m_widget; }

    // Checks the archive's digest against the unpacked folder's and builds the widget now or after unpacking.
    void InitResource();
    // Reads the archive (InitResource) unless that was done already; true when the menu is ready (its widget made,
    // or the archive unreadable), false while the archive unpacks (unpackFinished follows).
    bool load();

Q_SIGNALS:
    // Every time the menu hides: the sticker chosen while it was shown, or an empty path when none was.
    void ToStickerSelected(const QString &path);
    // Unpacking ended; ok is false when the archive could not be unpacked and checked.
    void unpackFinished(bool ok);

public Q_SLOTS:
    void OnLoadResource();

private:
    StickerMenu(const QString &archivePath, const QString &stickerDir, bool loadNow, QWidget *parent);
    void onUnpackFinished(int exitCode, QProcess::ExitStatus status, const QString &digest);
    bool installUnpacked(const QString &unpackedDir, const QString &digest);
    bool checkUnpacked(const QString &unpackedDir) const;
    bool keepUnpackedForThisRun(const QString &unpackedDir);

    QString m_archivePath;
    QString m_stickerDir;
    QString m_path;
    StickerMenuWidget *m_widget = nullptr;
    std::unique_ptr<QTemporaryDir> m_unpackDir;
    // The folder the stickers were unpacked into for this run, when the sticker folder could not take them.
    std::unique_ptr<QTemporaryDir> m_runDir;
    QString m_shownDir;
    bool m_unpackForThisRun = false;
    bool m_loadStarted = false;
};
