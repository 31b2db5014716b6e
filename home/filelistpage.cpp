/*
 * Builds a file list page with an empty view and a list view, and carries out open, star, pin,
 * rename and delete on single records. Local operations change the disk or the history first, then
 * emit a signal on the home page that comes back to the outcome slots here and updates the rows;
 * cloud operations go to the cloud manager. Names, ids and paths of cloud records are checked
 * before they are used on disk. Rows live in the model, and the filter's origin list is changed
 * alongside it so that clearing a search shows the same state.
 */
#include "home/filelistpage.h"

#include "app/guiutil.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "cloud/cloudmanager.h"
#include "cloud/cloudpredefine.h"
#include "cloud/serializeconfig.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "home/basefileview.h"
#include "home/filelistfilter.h"
#include "home/filelistorder.h"
#include "home/homepage.h"
#include "services/analytics/gadealer.h"
#include "widgets/dialogdef.h"
#include "widgets/dialogmgr.h"
#include "widgets/messagedialog.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

void sendGa(const QString &action, const QString &label)
{
    // Without an instance the event is dropped, so callers need no check of their own.
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("HomePage"), action, label, false);
}

HistoryConfig *history()
{
    return Singleton<PDFClientConfig>::instance()->historyConfig();
}

CloudManager *cloudManager()
{
    return Singleton<CloudManager>::instance().get();
}

// Sets or clears bit in the history record of path and saves it; the record goes when no bit is left.
void saveHistoryFlag(const QString &path, int bit, bool set)
{
    QSharedPointer<PdfHistoryConfig> config = history()->getConfig(path);
    // Only the given bit changes: with flags 3 and bit 1, clearing gives 3 & ~1 = 2, so the other
    // flag survives.
    config->fileFlags = set ? (config->fileFlags | bit) : (config->fileFlags & ~bit);
    config->changeMask |= PdfHistoryConfig::FlagsChanged;
    history()->save(config);
}

void deleteHistory(const QString &path)
{
    history()->deleteHistoryConfig(history()->getConfig(path));
}

} // namespace

FileListPage::FileListPage(HomePage *homePage, int kind, QWidget *parent)
    : QWidget(parent), m_home(homePage), m_kind(kind)
{
}

// The id also serves as a folder name under the workspace, so dots and separators are not
// accepted. An empty id fails too, because the pattern needs at least one character.
bool FileListPage::isSafeFileId(const QString &fileId)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return pattern.match(fileId).hasMatch();
}

// Accepts a name only as a single path component: "a.pdf" passes, while "..", "a/b", "a\b" and a
// name holding a null character fail. Both kinds of slash are refused on every platform.
bool FileListPage::isSafeName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Returns the message to show, or a null string when the name may be used. The slash test comes
// first to give the more exact message; isSafeName would refuse such a name as well.
QString FileListPage::renameRefusal(const QString &name)
{
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QCoreApplication::translate("FileListPage", "Rename failed. A name cannot contain \"/\" or \"\\\".");
    if (!isSafeName(name))
        return QCoreApplication::translate("FileListPage", "Rename failed. The name is not valid.");
    return QString();
}

// Resolves symbolic links on both sides before comparing, so a link in the workspace that points
// elsewhere is refused. Returns the canonical path, or an empty string when the workspace or the
// path's folder does not exist or the path lies outside.
QString FileListPage::insideWorkSpace(const QString &path)
{
    const QString root = QFileInfo(CloudPredefine::workSpaceDir()).canonicalFilePath();
    if (root.isEmpty())
        return QString();
    // A path not made yet is judged by its folder, which must exist.
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return QString();
    const QString canonical = info.exists() ? info.canonicalFilePath() : folder + QLatin1Char('/') + info.fileName();
    // The slash after the root matters: with root /w/space, the path /w/space2/a.pdf starts with
    // the root's text but is not inside it. The root itself is refused for the same reason.
    if (!canonical.startsWith(root + QLatin1Char('/')))
        return QString();
    return canonical;
}

// An empty result means refusal, and the caller must stop there. The directory and the name are
// joined without a separator, so localDir has to end with one; insideWorkSpace then judges the
// joined path as a whole.
QString FileListPage::cloudCopyPath(const CloudFilePropInfo &record) const
{
    if (!isSafeFileId(record.fileId) || !isSafeName(record.fileShowName)) {
        qWarning().noquote() << "cloud entry refused: unsafe file id or name";
        return QString();
    }
    const QString path = insideWorkSpace(record.localDir + record.fileShowName);
    if (path.isEmpty())
        qWarning().noquote() << "cloud entry refused: its copy lies outside the workspace";
    return path;
}

QString FileListPage::trPage(const char *text) const
{
    // metaObject() is virtual, so the text is looked up under the class name of the actual page
    // and a subclass can have its own translations.
    return QCoreApplication::translate(metaObject()->className(), text);
}

bool FileListPage::viewEmpty() const
{
    return !m_model || m_model->rowCount() == 0;
}

// Must run once, before connectCommon and before the methods that use the filter or the stack,
// since they do not test those pointers for null.
void FileListPage::initView(QListView *list, ListModelData<CloudFilePropInfo> *model, FileListFilter *filter,
                            QWidget *emptyView)
{
    m_list = list;
    m_model = model;
    m_filter = filter;
    m_stack = new QStackedWidget(this);
    // The order of adding fixes the stack indexes: the empty view gets 0 and the file view 1,
    // which EmptyView and FileView must equal. The stack also becomes the owner of emptyView.
    m_stack->addWidget(emptyView);
    auto *fileWidget = new QWidget;
    auto *fileLayout = new QVBoxLayout(fileWidget);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->setSpacing(0);
    m_fileView = new BaseFileView(m_kind, fileWidget);
    m_fileView->addFileView(list);
    fileLayout->addWidget(m_fileView);
    m_stack->addWidget(fileWidget);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_stack);
    m_stack->setCurrentIndex(EmptyView);
}

// The widget is returned without a parent; it gets one when initView adds it to the stack.
QWidget *FileListPage::createEmptyView(const QString &title, const QString &hint, int hintMinHeight)
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addSpacerItem(new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Fixed));
    layout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *picture = new QLabel(view);
    picture->setObjectName(QStringLiteral("emptyFileLabel"));
    picture->setFixedSize(128, 128);
    picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(picture, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    auto *frame = new QFrame(view);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(4);
    auto *titleLabel = new QLabel(title, frame);
    titleLabel->setObjectName(QStringLiteral("tipsBoldLabel"));
    QFont font = QApplication::font();
    font.setWeight(QFont::Medium);
    titleLabel->setFont(font);
    titleLabel->setAlignment(Qt::AlignHCenter);
    auto *hintLabel = new QLabel(hint, frame);
    hintLabel->setObjectName(QStringLiteral("tipsNormalLabel"));
    hintLabel->setAlignment(Qt::AlignHCenter);
    hintLabel->setWordWrap(true);
    // The hint wraps at 480 pixels, so its height is worked out for that width. The larger value
    // wins: a text 40 high with hintMinHeight 60 gets 60, and one 80 high gets 80.
    hintLabel->setMinimumSize(480, qMax(hintMinHeight, GuiUtil::calcTextHeight(hint, hintLabel->font(), 480)));
    frameLayout->addWidget(titleLabel, 0, Qt::AlignHCenter);
    frameLayout->addWidget(hintLabel, 0, Qt::AlignHCenter);
    layout->addWidget(frame);
    return view;
}

// Signals of the home page bring outcomes and view changes to this page, signals of the file view
// bring the user's requests. Run it once, after initView: m_fileView is created there, and a
// second run would make each slot run twice per signal.
void FileListPage::connectCommon()
{
    connect(m_home, &HomePage::renameUpdate, this, &FileListPage::onRenameFinish);
    connect(m_home, &HomePage::starUpdate, this, &FileListPage::onStarFinish);
    connect(m_home, &HomePage::inTopUpdate, this, &FileListPage::onInTopFinish);
    connect(m_home, &HomePage::deleteFileUpdate, this, &FileListPage::onDeleteFileFinish);
    connect(m_home, &HomePage::viewTypeChange, this, &FileListPage::onFileViewTypeChange);
    connect(m_fileView, &BaseFileView::openFile, this, &FileListPage::onOpenFile);
    connect(m_fileView, &BaseFileView::starFile, this, &FileListPage::onStarFile);
    connect(m_fileView, &BaseFileView::inTopFile, this, &FileListPage::onInTopFile);
    connect(m_fileView, &BaseFileView::deleteFile, this, &FileListPage::onDeleteFile);
    // A closing tab records its view: its file has been written back by then.
    connect(Singleton<PDFClientConfig>::instance()->historyConfig(), &HistoryConfig::ToUpdateOpenHis, this,
            &FileListPage::refreshLocalFiles);
}

// Reads size and modification time again for the local rows in the model and updates a row only
// when one of them differs. Cloud rows and files no longer on disk keep their stored values.
void FileListPage::refreshLocalFiles()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        CloudFilePropInfo record = m_model->dataAt(row);
        if (!record.fileId.isEmpty() || record.localProp.filePath.isEmpty())
            continue;
        const QFileInfo file(record.localProp.filePath);
        if (!file.exists())
            continue;
        if (file.size() == record.localProp.fileSize && file.lastModified() == record.localProp.modifyTime)
            continue;
        record.localProp.fileSize = file.size();
        record.localProp.modifyTime = file.lastModified();
        m_model->updateData(row, record);
        // The origin entry is found by its path and replaced whole, so the function ignores its
        // argument.
        m_filter->updateInOriginList(record, [&record](const CloudFilePropInfo &) { return record; });
    }
}

void FileListPage::showStackWidget(int type)
{
    // The mode is applied just before the file view appears, because onFileViewTypeChange skips a
    // page that is showing its empty view and the mode may have changed meanwhile.
    if (type == FileView)
        m_fileView->setViewMode(m_home->isListMode() ? QListView::ListMode : QListView::IconMode);
    m_stack->setCurrentIndex(type);
}

void FileListPage::onFileViewTypeChange()
{
    if (m_stack->currentIndex() == FileView)
        m_fileView->setViewMode(m_home->isListMode() ? QListView::ListMode : QListView::IconMode);
}

void FileListPage::filterSearchContent()
{
    m_filter->setSearchContent(m_home->getSearchText());
    // Sorting comes after the search, since the search refills the model in the order of the
    // origin list. The view is then chosen from the filtered rows, so a search without a match
    // shows the empty view.
    m_model->sortData(sortLess);
    showStackWidget(viewEmpty() ? EmptyView : FileView);
}

void FileListPage::clearCloudItem()
{
    // Going from the last row to the first keeps the row numbers still to be visited valid:
    // removing row 2 leaves rows 0 and 1 where they were.
    for (int row = m_model->rowCount() - 1; row >= 0; --row) {
        if (!m_model->m_dataList.at(row).fileId.isEmpty())
            m_model->removeData(row);
    }
    // Cloud entries hidden by the search go too: they belong to the account that left.
    m_filter->removeCloudFromOriginList();
    // This comes last because during a search it refills the model from the origin list; run
    // before the cleanup above, it would bring cloud rows back.
    filterSearchContent();
}

// During a search, a record hidden by the text gives -1 although the origin list still holds it.
int FileListPage::findRow(const CloudFilePropInfo &record) const
{
    return findSameFile(m_model->m_dataList, record);
}

// The new record is also the search key, so this fits only changes that keep the file id or, for a
// local file, the path. A rename changes the path and goes through onRenameFinish instead.
void FileListPage::replaceRow(const CloudFilePropInfo &record)
{
    m_model->updateData(findRow(record), record);
    m_filter->updateInOriginList(record, [&record](const CloudFilePropInfo &) { return record; });
}

void FileListPage::removeRow(const CloudFilePropInfo &record)
{
    m_model->removeData(findRow(record));
    m_filter->removeFromOriginList(record);
}

void FileListPage::showError(const QString &text)
{
    MessageDialog box;
    box.setTipMessage(text, MessageDialog::MSG_TYPE_ERROR);
    box.hideCancelButton();
    // exec blocks, so the caller goes on only after the box has been closed.
    box.exec();
}

// ---- Operations on one row ------------------------------------------------------------------------------------

void FileListPage::onOpenFile(const CloudFilePropInfo &record)
{
    if (!record.fileId.isEmpty()) {
        // The copy's path is checked before either branch, so a refused record is neither opened
        // nor downloaded.
        const QString copy = cloudCopyPath(record);
        if (copy.isEmpty())
            return;
        if (!cloudManager()->checkIfNeedDownload(record))
            Q_EMIT m_home->openFile(copy, 0);
        else
            cloudManager()->getCloudFileUrl(record, QString());
        return;
    }
    if (QFileInfo::exists(record.localProp.filePath)) {
        Q_EMIT m_home->openFile(record.localProp.filePath, 0);
        return;
    }
    MessageDialog box;
    box.setTipMessage(trPage(missingFileText()), MessageDialog::MSG_TYPE_ERROR);
    box.hideCancelButton();
    // Queued, the handler runs from the event loop and not inside the box's own click handling.
    // The record is captured by value, so it does not depend on the caller's reference.
    connect(&box, &MessageDialog::confirmClicked, this, [this, record] { onMissingFileConfirmed(record); },
            Qt::QueuedConnection);
    box.exec();
}

// A local star is saved in the history and announced at once. A cloud star is only passed on to
// the manager, and no row is changed here.
void FileListPage::onStarFile(const CloudFilePropInfo &record)
{
    CloudFilePropInfo copy = record;
    copy.starred = !copy.starred;
    const QString label = copy.starred ? QStringLiteral("Star") : QStringLiteral("UnStar");
    if (record.fileId.isEmpty()) {
        sendGa(QStringLiteral("LocalFileOption"), label);
        saveHistoryFlag(record.localProp.filePath, PdfHistoryConfig::StarredFlag, copy.starred);
        Q_EMIT m_home->starUpdate(copy);
        return;
    }
    sendGa(QStringLiteral("CloudFileOption"), label);
    cloudManager()->updateStar(copy);
}

void FileListPage::onInTopFile(const CloudFilePropInfo &record)
{
    // A pin is stored in the history record of a local path, so a record with a file id is
    // ignored.
    if (!record.fileId.isEmpty())
        return;
    CloudFilePropInfo copy = record;
    copy.pinned = !copy.pinned;
    sendGa(QStringLiteral("LocalFileOption"), copy.pinned ? QStringLiteral("Pin") : QStringLiteral("UnPin"));
    saveHistoryFlag(record.localProp.filePath, PdfHistoryConfig::PinnedFlag, copy.pinned);
    Q_EMIT m_home->inTopUpdate(copy);
}

// Works in a fixed order: refuse a bad name, find the old path, refuse a missing source or a taken
// name, move the file on disk, and only then change the history or ask the cloud. A cancelled or
// failed move therefore leaves the old name everywhere.
void FileListPage::onRenameItem(const RenameCloudFileStruct &request)
{
    const CloudFilePropInfo &record = request.fileInfo;
    const bool cloud = !record.fileId.isEmpty();
    // A name is a name: one that would leave the folder is refused, the user told why, and the file kept.
    if (const QString refusal = renameRefusal(request.newName); !refusal.isEmpty()) {
        showError(refusal);
        return;
    }
    QString oldPath;
    if (cloud) {
        oldPath = cloudCopyPath(record);
        if (oldPath.isEmpty())
            return;
    } else {
        oldPath = record.localProp.filePath;
    }
    // The file stays in its folder: /docs/a.pdf with the new name b.pdf gives /docs/b.pdf. No
    // extension is added here, so newName must already carry it.
    const QString newPath = QFileInfo(oldPath).absolutePath() + QLatin1Char('/') + request.newName;
    if (cloud && insideWorkSpace(newPath).isEmpty()) {
        qWarning().noquote() << "rename refused: the new name leaves the workspace";
        return;
    }
    const bool exists = QFileInfo::exists(oldPath);
    // A missing file ends the rename and loses its history record, unless isCloudFile accepts its
    // path; then there is nothing to move and the request still goes to the cloud.
    if (!exists && !CloudPredefine::isCloudFile(oldPath)) {
        DialogMgr::InforExec(trPage("Error"), trPage("Rename failed. File does not exist."),
                             TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_CLOSE | DialogDef::DIALOG_BTN_OK);
        deleteHistory(oldPath);
        return;
    }
    // This has to come before the loop: QFile::rename does not overwrite, so a taken name would
    // fail there and be reported as an open file.
    if (QFileInfo::exists(newPath)) {
        DialogMgr::QuestionExec(trPage("Rename"),
                                trPage("Rename failed. A file with the same name already exists in the directory."),
                                TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CANCEL);
        return;
    }
    // Retry repeats both the open test and the move, so the user can close the document and go on.
    // Any other answer returns before history or cloud is touched. With no file on disk the loop
    // is skipped.
    while (QFileInfo::exists(oldPath)) {
        // An open document keeps writing its file: it is never moved from under it.
        if (!HomePage::isFileOpen(oldPath) && QFile::rename(oldPath, newPath))
            break;
        const int answer = DialogMgr::QuestionExec(trPage("Rename"), trPage("Rename failed. The file is already open."),
                                                   TextDialogWidget::TXT_DLG_WARN,
                                                   DialogDef::DIALOG_BTN_RETRY | DialogDef::DIALOG_BTN_CANCEL
                                                       | DialogDef::DIALOG_BTN_CLOSE);
        if (answer != DialogDef::DIALOG_BTN_RETRY)
            return;
    }
    if (!cloud) {
        sendGa(QStringLiteral("LocalFileOption"), QStringLiteral("Rename"));
        QSharedPointer<PdfHistoryConfig> oldRecord = history()->getConfig(oldPath);
        QSharedPointer<PdfHistoryConfig> newRecord(new PdfHistoryConfig);
        newRecord->docInfo->filePath = newPath;
        history()->rename(newRecord, oldRecord);
        // The request still holds the old path, which onRenameFinish needs to find the row.
        Q_EMIT m_home->renameUpdate(request);
    } else if (record.type == 0) {
        sendGa(QStringLiteral("CloudFileOption"), QStringLiteral("Rename"));
        const std::shared_ptr<SerializeConfig> transfers = Singleton<SerializeConfig>::instance();
        // A finished transfer stored under this id holds the file name too, so it is changed along
        // with the file. An empty id in the answer is taken as no such transfer.
        CloudFilePropInfo done = transfers->checkTransDoneFileInfo(record.fileId);
        if (!done.fileId.isEmpty()) {
            done.fileShowName = request.newName;
            transfers->updateTransDoneFileConfig(done);
        }
        cloudManager()->modifyFileName(request);
    } else {
        sendGa(QStringLiteral("FolderOption"), QStringLiteral("RenameFolder"));
        cloudManager()->modifyDirectoryName(request);
    }
}

void FileListPage::onDeleteFile(const CloudFilePropInfo &record)
{
    MessageDialog box;
    box.setTipMessage(trPage("Are you sure you want to delete the file? It cannot be restored after deletion."),
                      MessageDialog::MSG_TYPE_WARN);
    // The file id decides between the local and the cloud path. Nothing is deleted before
    // confirmClicked arrives, and the record is copied into the handler.
    connect(
        &box, &MessageDialog::confirmClicked, this,
        [this, record] { record.fileId.isEmpty() ? deleteLocalFile(record) : deleteCloudFile(record); },
        Qt::QueuedConnection);
    box.exec();
}

// A plain directory gives false; a link to an existing file or directory gives true.
bool FileListPage::isTrashableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && (info.isSymLink() || info.isFile());
}

// The history record and the row go only after the file has reached the trash, so a failure keeps
// them and the user can try again. A path that is not a trashable file, such as one already gone,
// skips the disk part and just leaves the list and the history.
void FileListPage::deleteLocalFile(const CloudFilePropInfo &record)
{
    const QString path = record.localProp.filePath;
    if (isTrashableFile(path)) {
        if (HomePage::isFileOpen(path)) {
            showError(trPage("Delete failed. The file is already open."));
            return;
        }
        QString inTrash;
        bool trashed = QFile::moveToTrash(path, &inTrash);
        if (trashed && QFileInfo(inTrash).isRelative()) {
            // Without a usable trash folder Qt may still move the file, to a folder relative to the current one:
            // it goes back where it was.
            trashed = false;
            const QFileInfo moved(inTrash);
            if (!QFile::rename(moved.absoluteFilePath(), path))
                qWarning().noquote() << "file left at" << moved.absoluteFilePath();
            // The trash describes each file in a sibling folder: for T/files/a.pdf that is
            // T/files/../info/a.pdf.trashinfo. It is removed so that no entry stays behind for a
            // file that has gone back.
            const QString info = moved.absolutePath() + QStringLiteral("/../info/") + moved.fileName()
                                 + QStringLiteral(".trashinfo");
            QFile::remove(info);
            // rmdir removes only empty folders, so one that holds other trashed files stays.
            QDir().rmdir(QFileInfo(info).absolutePath());
            QDir().rmdir(moved.absolutePath());
        }
        // Covers a move that failed and one that was undone above; both are reported as a failure.
        if (!trashed) {
            qWarning().noquote() << "delete refused by the trash:" << path;
            showError(trPage("Delete failed. The file could not be moved to the trash."));
            return;
        }
    }
    sendGa(QStringLiteral("LocalFileOption"), QStringLiteral("DeleteFile"));
    deleteHistory(path);
    Q_EMIT m_home->deleteFileUpdate(record);
}

void FileListPage::deleteCloudFile(const CloudFilePropInfo &record)
{
    // The id names the folder that is removed recursively below, so it is tested first; an empty
    // id would name the workspace root.
    if (!isSafeFileId(record.fileId)) {
        qWarning().noquote() << "cloud delete refused: unsafe file id";
        return;
    }
    sendGa(QStringLiteral("CloudFileOption"), QStringLiteral("DeleteFile"));
    const QString folder = CloudPredefine::workSpaceDir() + QLatin1Char('/') + record.fileId;
    if (QFileInfo::exists(folder)) {
        const QString inside = insideWorkSpace(folder);
        if (inside.isEmpty()) {
            qWarning().noquote() << "cloud delete refused: the copy's folder lies outside the workspace";
            return;
        }
        // The removal gets the canonical path that passed the check, not the one put together from
        // the id.
        ToolUtil::rmDirRecursive(inside);
    }
    // The local copy and the transfer entry go before the cloud is asked to delete the file. No
    // row is removed here.
    Singleton<SerializeConfig>::instance()->removeTransDoneFileConfig(record.fileId);
    cloudManager()->deleteFile(record);
}

// ---- Outcomes -----------------------------------------------------------------------------------------------

void FileListPage::onRenameFinish(const RenameCloudFileStruct &request)
{
    // Starts from the stored row and not from the request's record, so other fields keep their
    // current values. A cloud row changes only its shown name; a local row /d/a.pdf renamed to
    // b.pdf also gets the path /d/b.pdf, by which later lookups find it.
    const auto renamed = [&request](CloudFilePropInfo row) {
        if (row.fileId.isEmpty()) {
            row.localProp.filePath =
                QFileInfo(row.localProp.filePath).absolutePath() + QLatin1Char('/') + request.newName;
            row.localProp.fileName = request.newName;
        }
        row.fileShowName = request.newName;
        return row;
    };
    // The lookup uses the old identity. A result of -1 means that the model does not show the
    // file, perhaps because of a search.
    const int row = findRow(request.fileInfo);
    if (row >= 0)
        m_model->updateData(row, renamed(m_model->m_dataList.at(row)));
    // The whole list follows too, or the old name would come back when the search is cleared.
    m_filter->updateInOriginList(request.fileInfo, renamed);
}

void FileListPage::onInTopFinish(const CloudFilePropInfo &record)
{
    replaceRow(record);
    // Sorting must follow the replacement, because sortLess reads the new pinned flag: a pinned
    // file moves up among the pinned ones below the folders, and an unpinned one returns to its
    // place by open time.
    m_model->sortData(sortLess);
}
