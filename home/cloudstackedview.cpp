/*
 * Runs the cloud page, a stack of a sign-in prompt, an empty-folder prompt and the file list.
 * Folder changes go through setCloudDir, which asks the cloud manager for a listing; the answer
 * reaches onGetCloudList, fills the shared model, passes search and sort, and decides which page
 * shows. Row actions arrive from the list, and the rows mostly change later, when the home page or
 * the cloud manager signals the result. The current folder, its parent and the requested folder
 * name are kept between a request and its answer.
 */
#include "home/cloudstackedview.h"

#include "app/guiutil.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "cloud/cloudmanager.h"
#include "cloud/cloudpredefine.h"
#include "cloud/serializeconfig.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "home/basefileview.h"
#include "home/cloudlistview.h"
#include "home/filelistorder.h"
#include "home/filelistpage.h"
#include "home/homepage.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"
#include "widgets/dialogdef.h"
#include "widgets/dialogmgr.h"
#include "widgets/messagedialog.h"
#include "services/network/servicesetup.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Drops the event when there is no analytics object, so callers need not check.
void sendGa(const QString &category, const QString &action, const QString &label)
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(category, action, label, false);
}

// The singleton keeps ownership: the raw pointer is for use, not for deleting.
CloudManager *cloudManager()
{
    return Singleton<CloudManager>::instance().get();
}

HistoryConfig *history()
{
    return Singleton<PDFClientConfig>::instance()->historyConfig();
}

bool isFolder(const CloudFilePropInfo &record)
{
    return record.type != 0;
}

// The file a row stands for: a cloud entry's local copy (which need not exist), else the local path. Empty when
// what the service named would leave the workspace.
QString fileOf(const CloudFilePropInfo &record)
{
    if (record.fileId.isEmpty())
        return record.localProp.filePath;
    if (!FileListPage::isSafeFileId(record.fileId) || !FileListPage::isSafeName(record.fileShowName))
        return QString();
    // Each id has its own folder, so entries with equal names keep separate copies: a.pdf with id
    // 7 lies under 7/ and a.pdf with id 8 under 8/ of the workspace.
    return QDir::fromNativeSeparators(CloudPredefine::workSpaceDir() + QLatin1Char('/') + record.fileId +
                                      QLatin1Char('/') + CloudPredefine::localName(record.fileShowName));
}

} // namespace

CloudStackedView::CloudStackedView(HomePage *homePage, QWidget *parent) : QWidget(parent), m_homePage(homePage)
{
    // The views come first, because connectSignals connects to m_fileView and m_listView.
    initView();
    connectSignals();
}

void CloudStackedView::initView()
{
    m_stackedWidget = new QStackedWidget(this);
    // A page's index must equal its CloudViewType value: showStackWidget uses the value as an
    // index and currentView casts the index back. A new page needs a matching place in the enum.
    m_stackedWidget->insertWidget(UnloginView, createUnloginView());
    m_stackedWidget->insertWidget(EmptyView, createEmptyView());
    m_stackedWidget->insertWidget(FileView, createFileView());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_stackedWidget);
    m_stackedWidget->setCurrentIndex(UnloginView);
}

QWidget *CloudStackedView::createTipView(const QString &title, const QString &tip, const QString &button)
{
    QWidget *view = FileListPage::createEmptyView(title, tip, 44);
    // The cast is unchecked, so createEmptyView must keep returning a widget laid out by a
    // QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(view->layout());
    auto *fill = new QPushButton(button, view);
    // The callers find the button by this name to connect its click; change it here and in both of
    // them together.
    fill->setObjectName(QStringLiteral("fillBtn"));
    fill->setFixedSize(128, 36);
    layout->addWidget(fill, 0, Qt::AlignCenter);
    layout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    return view;
}

QWidget *CloudStackedView::createUnloginView()
{
    QWidget *view = createTipView(tr("Login to access cloud files."),
                                  tr("After logging in, you can view all files in the cloud storage and also upload "
                                     "or download files."),
                                  tr("Login"));
    connect(view->findChild<QPushButton *>(QStringLiteral("fillBtn")), &QPushButton::clicked, this, [] {
        sendGa(QStringLiteral("LoginPage"), QStringLiteral("PageSource"), QStringLiteral("FromCloud"));
        // Login needs a configured cloud service; without one the click ends here and no login
        // popup opens.
        if (!ServiceSetup::ensureConfigured(ServiceSetup::Service::Cloud))
            return;
        if (const auto account = UserRightsCenter::instance())
            account->getLoginPop(QPoint(0, 0));
    });
    return view;
}

QWidget *CloudStackedView::createEmptyView()
{
    QWidget *view = createTipView(tr("There aren't any files."),
                                  tr("You can drag files here to upload to the cloud and view them anytime, anywhere "
                                     "on any device."),
                                  tr("Upload"));
    // The folder is read at the click, not when the page is built, so the upload goes to the
    // folder open at that moment.
    connect(view->findChild<QPushButton *>(QStringLiteral("fillBtn")), &QPushButton::clicked, this,
            [this] { cloudManager()->selectUploadFiles(m_currentCloudDir.fileCloudPath); });
    return view;
}

QWidget *CloudStackedView::createFileView()
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_fileView = new BaseFileView(BaseFileView::Cloud, this);
    m_fileView->setOpenTimeText(tr("Created"));
    // The parent given here is temporary: the view ends up inside m_fileView, which in turn is
    // moved into the page by its layout.
    m_listView = new CloudListView(this);
    m_fileView->addFileView(m_listView);
    layout->addWidget(m_fileView);
    return view;
}

// Open, star and option clicks pass through m_fileView, whose signals then come back here; renames
// and steps into a folder come straight from the list. Results return as HomePage signals, so an
// action started in another list updates these rows as well.
void CloudStackedView::connectSignals()
{
    CloudManager *cloud = cloudManager();
    connect(cloud, &CloudManager::getCloudList, this, &CloudStackedView::onGetCloudList);
    // Signal to signal: a finished upload makes the home page emit refreshCloudDir, which is
    // connected to onRefreshCloudDir below and lists the current folder again.
    connect(cloud, &CloudManager::fileUploadDone, m_homePage, &HomePage::refreshCloudDir);
    connect(cloud, &CloudManager::createDirectoryFinish, this, &CloudStackedView::onCreateDirectoryFinish);
    connect(cloud, &CloudManager::toAddCloudItem, this, &CloudStackedView::onAddCloudItem);
    if (const auto account = UserRightsCenter::instance())
        connect(account.get(), &UserRightsCenter::loginStateChange, this, &CloudStackedView::onLoginStateChange);
    connect(m_homePage, &HomePage::renameUpdate, this, &CloudStackedView::onRenameFinish);
    connect(m_homePage, &HomePage::starUpdate, this, &CloudStackedView::onStarFinish);
    connect(m_homePage, &HomePage::deleteFileUpdate, this, &CloudStackedView::onDeleteFileFinish);
    connect(m_homePage, &HomePage::deleteFolderUpdate, this, &CloudStackedView::onDeleteFolderFinish);
    connect(m_homePage, &HomePage::viewTypeChange, this, &CloudStackedView::onFileViewTypeChange);
    connect(m_homePage, &HomePage::previousCloudDir, this, &CloudStackedView::onPreviousCloudDir);
    connect(m_homePage, &HomePage::refreshCloudDir, this, &CloudStackedView::onRefreshCloudDir);
    connect(m_listView, &CloudListView::openFile, m_fileView, &BaseFileView::openFile);
    connect(m_listView, &CloudListView::starItem, m_fileView, &BaseFileView::starFile);
    connect(m_listView, &CloudListView::optionItem, m_fileView, &BaseFileView::onOptionItem);
    connect(m_listView, &CloudListView::renameItem, this, &CloudStackedView::onRenameItem);
    connect(m_listView, &CloudListView::intoSubDir, this, &CloudStackedView::onIntoSubDir);
    connect(m_fileView, &BaseFileView::openFile, this, &CloudStackedView::onOpenFile);
    connect(m_fileView, &BaseFileView::starFile, this, &CloudStackedView::onStarFile);
    connect(m_fileView, &BaseFileView::deleteFile, this, &CloudStackedView::onDeleteFile);
}

void CloudStackedView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstShown)
        return;
    // Only the first show loads anything. Later shows keep the folder, the rows and the page as
    // they were; from then on sign-in and sign-out are followed by onLoginStateChange.
    m_firstShown = true;
    if (!HomePage::signedIn())
        showStackWidget(UnloginView);
    else
        setCloudDir(CloudFilePropInfo());
}

// ---- Folders and listings ----------------------------------------------------------------------------------------

void CloudStackedView::setCloudDir(const CloudFilePropInfo &dir)
{
    // Set before the request, because onGetCloudList reads the current folder to decide on the
    // back button.
    m_currentCloudDir = dir;
    QString path = dir.fileCloudPath;
    // Joining a folder path and a name can double a slash: /A//B/ is requested as /A/B/. An empty
    // path, as for the root record, stays empty.
    path.replace(QStringLiteral("//"), QStringLiteral("/"));
    cloudManager()->getDirectoryFile(path, dir.fileId, true);
    m_homePage->setCloudPath(path);
}

void CloudStackedView::onIntoSubDir(const CloudFilePropInfo &folder)
{
    sendGa(QStringLiteral("HomePage"), QStringLiteral("FolderOption"), QStringLiteral("OpenFolder"));
    CloudFilePropInfo into = folder;
    // The record's own path is that of the folder holding it, so the name is added: path /A/ and
    // name B give /A/B/. The copy keeps the folder's id, which the listing request needs too.
    into.fileCloudPath = folder.fileCloudPath + folder.fileShowName + QLatin1Char('/');
    setCloudDir(into);
}

void CloudStackedView::onPreviousCloudDir()
{
    // The parent came with the last listing. The listing asked for here brings its own parent, so
    // repeated calls climb one level at a time.
    setCloudDir(m_parentCloudDir);
}

void CloudStackedView::onRefreshCloudDir()
{
    setCloudDir(m_currentCloudDir);
}

void CloudStackedView::onGetCloudList(const CloudFilePropInfo &parent, const QList<CloudFilePropInfo> &items, bool view)
{
    if (!view)
        return; // the folder picker's
    m_parentCloudDir = parent;
    // Inside any folder there is a way back; the root's own id is empty, so a top-level folder's parent has none.
    m_homePage->setPreviousBtnEnable(!m_currentCloudDir.fileId.isEmpty() || !parent.fileId.isEmpty());
    // The order matters: the model first takes the whole folder, then the origin list is reset to
    // it, and only then does the search cut the model down to the matches. Filtering first would
    // leave the matches of the previous folder's list.
    m_listView->listModel()->setDataList(items);
    m_listView->resetOriginList();
    filterSearchContent();
}

void CloudStackedView::filterSearchContent()
{
    // The sort comes after the search, since the search puts rows back into the model or takes
    // them out.
    m_listView->setSearchContent(m_homePage->getSearchText());
    m_listView->listModel()->sortData(sortLessCustom);
    // The model holds only the matches during a search, so a search without a match shows the
    // empty page too.
    if (viewEmpty())
        showStackWidget(EmptyView);
    else
        showStackWidget(FileView);
}

void CloudStackedView::showStackWidget(CloudViewType type)
{
    // The mode is set on each switch to the list, because onFileViewTypeChange ignores changes
    // made while another page is showing.
    if (type == FileView)
        m_fileView->setViewMode(m_homePage->isListMode() ? QListView::ListMode : QListView::IconMode);
    m_stackedWidget->setCurrentIndex(type);
}

CloudStackedView::CloudViewType CloudStackedView::currentView() const
{
    return CloudViewType(m_stackedWidget->currentIndex());
}

void CloudStackedView::onFileViewTypeChange()
{
    // On the other pages nothing is done; showStackWidget reads the mode when the list comes back.
    if (currentView() == FileView)
        m_fileView->setViewMode(m_homePage->isListMode() ? QListView::ListMode : QListView::IconMode);
}

bool CloudStackedView::viewEmpty() const
{
    return m_listView->listModel()->rowCount() == 0;
}

bool CloudStackedView::checkDirectoryNameExist(const QString &name) const
{
    // The comparison is exact and case-sensitive and looks at folders only: a file called My
    // Folder does not block a folder of that name.
    for (const CloudFilePropInfo &row : m_listView->listModel()->m_dataList)
        if (row.type == 1 && row.fileShowName == name)
            return true;
    return false;
}

void CloudStackedView::createNewFolder()
{
    QString name = tr("My Folder");
    // Each pass derives the next name from the last one tried, until no folder row bears it.
    while (checkDirectoryNameExist(name))
        name = ToolUtil::generateUnexistName(name);
    // Kept before the request goes out, so that onCreateDirectoryFinish can tell this page's
    // folder from one made elsewhere.
    m_requestedFolder = name;
    cloudManager()->createDirectory(m_currentCloudDir.fileCloudPath, name, m_currentCloudDir.fileId);
}

void CloudStackedView::onCreateDirectoryFinish(bool ok, const CloudFilePropInfo &folder)
{
    // Every list hears of every new folder; the name editor is for the one this page asked for.
    const bool asked = !m_requestedFolder.isEmpty() &&
                       (!ok || folder.fileShowName.isEmpty() || folder.fileShowName == m_requestedFolder);
    // Cleared on failure as well, or a later folder of the same name made elsewhere would open an
    // editor here. While My Folder is awaited, a successful answer for Reports is not taken as
    // ours and the wait goes on.
    if (asked)
        m_requestedFolder.clear();
    if (!ok)
        return;
    // One made elsewhere (the folder picker) is a plain row, and only in the folder it was made in.
    if (!asked && (folder.parentId != m_currentCloudDir.fileId || findRow(folder) >= 0))
        return;
    CloudListModel *model = m_listView->listModel();
    model->insertData(0, folder);
    // An editor opened while the page is hidden has no focus to lose and no key reaches it: it could not end.
    if (asked && m_listView->isVisible())
        m_listView->edit(model->index(0, 0));
    m_listView->scrollToTop();
    // During a search the model holds only matches; without this the new folder would be missing
    // once the search ends.
    m_listView->addToOriginList(folder);
    filterSearchContent();
}

void CloudStackedView::onLoginStateChange(bool signedIn)
{
    if (signedIn) {
        setCloudDir(CloudFilePropInfo());
        return;
    }
    // The timer is bound to this object, so it does not fire if the page is destroyed within the
    // 100 ms.
    QTimer::singleShot(100, this, [this] { showStackWidget(UnloginView); });
}

// ---- Keeping the rows in step ------------------------------------------------------------------------------------

int CloudStackedView::findRow(const CloudFilePropInfo &record) const
{
    // A negative result means that the list has no such row; callers that read the row must test
    // for it.
    return findSameFile(m_listView->listModel()->m_dataList, record);
}

void CloudStackedView::removeRow(const CloudFilePropInfo &record)
{
    m_listView->listModel()->removeData(findRow(record));
    // The whole-folder list must lose the record too, or the end of a search would bring the row
    // back. The filter then runs again and switches to the empty page if this was the last row.
    m_listView->removeFromOriginList(record);
    filterSearchContent();
}

void CloudStackedView::onAddCloudItem(const CloudFilePropInfo &record)
{
    CloudListModel *model = m_listView->listModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        // Only an existing row is replaced; a record whose id is not listed adds nothing. Empty
        // ids are left out, as otherwise all rows without an id would count as the same file.
        if (!record.fileId.isEmpty() && model->m_dataList.at(row).fileId == record.fileId) {
            model->updateData(row, record);
            return;
        }
    }
}

void CloudStackedView::onStarFinish(const CloudFilePropInfo &record)
{
    m_listView->listModel()->updateData(findRow(record), record);
}

void CloudStackedView::onDeleteFileFinish(const CloudFilePropInfo &record)
{
    removeRow(record);
}

void CloudStackedView::onDeleteFolderFinish(const CloudFilePropInfo &record)
{
    removeRow(record);
}

void CloudStackedView::onRenameFinish(const RenameCloudFileStruct &request)
{
    CloudListModel *model = m_listView->listModel();
    // The request still carries the record from before the rename, which is what the row is looked
    // up by.
    const int row = findRow(request.fileInfo);
    if (row < 0)
        return;
    CloudFilePropInfo renamed = model->m_dataList.at(row);
    // A row without an id is known by its local path, so the path must follow the name:
    // /docs/a.pdf renamed to b.pdf becomes /docs/b.pdf. Cloud rows only change the name shown.
    if (renamed.fileId.isEmpty()) {
        renamed.localProp.filePath =
            QFileInfo(renamed.localProp.filePath).absolutePath() + QLatin1Char('/') + request.newName;
        renamed.localProp.fileName = request.newName;
    }
    renamed.fileShowName = request.newName;
    model->updateData(row, renamed);
}

void CloudStackedView::clearCloudItem()
{
    CloudListModel *model = m_listView->listModel();
    // From the last row up: removing a row shifts those below it, which have been visited already.
    // Rows without an id are local files and stay.
    for (int row = model->rowCount() - 1; row >= 0; --row) {
        // A copy, not a reference, because the record is still needed after its row has been
        // removed.
        const CloudFilePropInfo record = model->m_dataList.at(row);
        if (record.fileId.isEmpty())
            continue;
        model->removeData(row);
        m_listView->removeFromOriginList(record);
    }
    filterSearchContent();
}

// ---- Row actions -------------------------------------------------------------------------------------------------

void CloudStackedView::onOpenFile(const CloudFilePropInfo &record)
{
    if (isFolder(record)) {
        onIntoSubDir(record);
        return;
    }
    const QString path = fileOf(record);
    // Tested before the download branch as well, so an entry with a refused id or name is neither
    // fetched nor opened.
    if (path.isEmpty()) {
        qWarning().noquote() << "cloud entry refused: unsafe file id or name";
        return;
    }
    // A cloud file that needs fetching goes to the cloud manager; a local file, or a copy that
    // needs no download, is opened directly.
    if (!record.fileId.isEmpty() && cloudManager()->checkIfNeedDownload(record))
        cloudManager()->getCloudFileUrl(record, QString());
    else
        Q_EMIT m_homePage->openFile(path, 0);
}

void CloudStackedView::onStarFile(const CloudFilePropInfo &record)
{
    CloudFilePropInfo copy = record;
    // The copy carries the new state, so the service and the listeners of starUpdate receive the
    // result, not the state before the click.
    copy.starred = !copy.starred;
    const QString label = copy.starred ? QStringLiteral("Star") : QStringLiteral("UnStar");
    if (!record.fileId.isEmpty()) {
        sendGa(QStringLiteral("HomePage"), QStringLiteral("CloudFileOption"), label);
        cloudManager()->updateStar(copy);
        return;
    }
    sendGa(QStringLiteral("HomePage"), QStringLiteral("LocalFileOption"), label);
    QSharedPointer<PdfHistoryConfig> config = history()->getConfig(copy.localProp.filePath);
    // Sets or clears the star bit alone; the other flags, such as RecentFlag, keep their values.
    config->fileFlags = copy.starred ? (config->fileFlags | PdfHistoryConfig::StarredFlag)
                                     : (config->fileFlags & ~PdfHistoryConfig::StarredFlag);
    config->changeMask |= PdfHistoryConfig::FlagsChanged;
    history()->save(config);
    // This also reaches onStarFinish, which updates the row. For a cloud file nothing is emitted
    // here: its row waits for a starUpdate from elsewhere.
    Q_EMIT m_homePage->starUpdate(copy);
}

void CloudStackedView::onRenameItem(const RenameCloudFileStruct &request)
{
    const CloudFilePropInfo &record = request.fileInfo;
    // A name is one path component; one that would leave its folder is refused, and the user told why.
    if (const QString refusal = FileListPage::renameRefusal(request.newName); !refusal.isEmpty()) {
        showError(refusal);
        return;
    }
    const QString oldPath = fileOf(record);
    if (oldPath.isEmpty()) {
        qWarning().noquote() << "rename refused: unsafe file id or name";
        return;
    }
    const QString newPath = QFileInfo(oldPath).absolutePath() + QLatin1Char('/') + request.newName;
    // A cloud entry may have no local copy yet and still be renamed. For any other path a missing
    // file ends the rename, and its history entry is dropped.
    if (!QFileInfo::exists(oldPath) && !CloudPredefine::isCloudFile(oldPath)) {
        DialogMgr::InforExec(tr("Error"), tr("Renaming failed. The file does not exist."),
                             TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_OK);
        history()->deleteHistoryConfig(history()->getConfig(oldPath));
        return;
    }
    // QFile::rename does not overwrite, so without this test a name already taken would fail in
    // the loop below and be reported as an open file.
    if (QFileInfo::exists(newPath)) {
        DialogMgr::QuestionExec(
            tr("Rename"), tr("Rename failed. A file with the same name already exists in the directory."),
            TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CANCEL);
        return;
    }
    if (!record.fileId.isEmpty() && QFileInfo::exists(oldPath) && FileListPage::insideWorkSpace(oldPath).isEmpty()) {
        qWarning().noquote() << "rename refused: the copy lies outside the workspace";
        return;
    }
    // Skipped when there is no local copy. Each retry looks at the disk again, so the loop also
    // ends if the file has disappeared while the question was open.
    while (QFileInfo::exists(oldPath)) {
        // An open document keeps writing its file: it is never moved from under it.
        if (!HomePage::isFileOpen(oldPath) && QFile::rename(oldPath, newPath))
            break;
        const int answer = DialogMgr::QuestionExec(tr("Rename"), tr("Rename failed. The file is already open."),
                                                   TextDialogWidget::TXT_DLG_WARN,
                                                   DialogDef::DIALOG_BTN_RETRY | DialogDef::DIALOG_BTN_CANCEL);
        // Cancel leaves before the history, the transfer records or the service are touched, so
        // the old name stays everywhere.
        if (answer != DialogDef::DIALOG_BTN_RETRY)
            return;
    }
    // The file on disk has its new name by now. A local file is finished here, whereas folders and
    // cloud files still need the service to rename them.
    if (record.fileId.isEmpty() && !isFolder(record)) {
        sendGa(QStringLiteral("HomePage"), QStringLiteral("LocalFileOption"), QStringLiteral("Rename"));
        // Only the new path is filled in; the entry for the old path is passed along as the one to
        // be renamed.
        QSharedPointer<PdfHistoryConfig> newRecord(new PdfHistoryConfig);
        newRecord->docInfo->filePath = newPath;
        history()->rename(newRecord, history()->getConfig(oldPath));
        // Brings the rename back to onRenameFinish, which changes the row.
        Q_EMIT m_homePage->renameUpdate(request);
    } else if (isFolder(record)) {
        sendGa(QStringLiteral("HomePage"), QStringLiteral("FolderOption"), QStringLiteral("RenameFolder"));
        cloudManager()->modifyDirectoryName(request);
    } else {
        sendGa(QStringLiteral("HomePage"), QStringLiteral("CloudFileOption"), QStringLiteral("Rename"));
        const std::shared_ptr<SerializeConfig> transfers = Singleton<SerializeConfig>::instance();
        CloudFilePropInfo done = transfers->checkTransDoneFileInfo(record.fileId);
        // An empty id means that no finished transfer is recorded for this file, so there is no
        // name to bring up to date.
        if (!done.fileId.isEmpty()) {
            done.fileShowName = request.newName;
            transfers->updateTransDoneFileConfig(done);
        }
        cloudManager()->modifyFileName(request);
    }
}

void CloudStackedView::onDeleteFile(const CloudFilePropInfo &record)
{
    const bool folder = isFolder(record);
    if (folder)
        sendGa(QStringLiteral("HomePage"), QStringLiteral("FolderOption"), QStringLiteral("DeleteFolder"));
    MessageDialog box;
    box.setTipMessage(folder ? tr("Are you sure you want to delete this folder? You cannot restore it after deletion, "
                                  "and all files in the folder will also be deleted.")
                             : tr("Are you sure you want to delete the file? It cannot be restored after deletion."),
                      MessageDialog::MSG_TYPE_WARN);
    // Queued, so the deletion, which may open an error box of its own, starts after the confirm
    // handler has returned. The record is captured by value because the caller's reference may not
    // last that long.
    connect(
        &box, &MessageDialog::confirmClicked, this,
        [this, record, folder] {
            if (folder) {
                cloudManager()->deleteFolder(record);
            } else if (record.fileId.isEmpty()) {
                deleteLocalFile(record);
            } else {
                // The local copy and its records go when the service confirms (the cloud manager does that).
                sendGa(QStringLiteral("HomePage"), QStringLiteral("CloudFileOption"), QStringLiteral("DeleteFile"));
                cloudManager()->deleteFile(record);
            }
        },
        Qt::QueuedConnection);
    box.exec();
}

void CloudStackedView::showError(const QString &text)
{
    MessageDialog box;
    box.setTipMessage(text, MessageDialog::MSG_TYPE_ERROR);
    box.hideCancelButton();
    box.exec();
}

void CloudStackedView::deleteLocalFile(const CloudFilePropInfo &record)
{
    const QString path = record.localProp.filePath;
    // A path refused here skips the trash step, but its history entry and its row are still dealt
    // with below. The file goes first: a failed move returns early and leaves both as they were.
    if (FileListPage::isTrashableFile(path)) {
        if (HomePage::isFileOpen(path)) {
            showError(tr("Delete failed. The file is already open."));
            return;
        }
        QString inTrash;
        // Qt may "succeed" without a trash folder, moving the file to a relative folder: that is no trash move.
        if (!QFile::moveToTrash(path, &inTrash) || QFileInfo(inTrash).isRelative()) {
            // A file moved to a relative folder is moved back to its old path before the failure
            // is reported.
            if (!inTrash.isEmpty() && QFileInfo(inTrash).isRelative())
                QFile::rename(QFileInfo(inTrash).absoluteFilePath(), path);
            qWarning().noquote() << "delete refused by the trash:" << path;
            showError(tr("Delete failed. The file could not be moved to the trash."));
            return;
        }
    }
    sendGa(QStringLiteral("HomePage"), QStringLiteral("LocalFileOption"), QStringLiteral("DeleteFile"));
    QSharedPointer<PdfHistoryConfig> config = history()->getConfig(path);
    // A starred file keeps its entry and only loses RecentFlag, so the star is not lost with the
    // deletion; without a star the whole entry goes.
    if (config->fileFlags & PdfHistoryConfig::StarredFlag) {
        config->fileFlags &= ~PdfHistoryConfig::RecentFlag;
        config->changeMask |= PdfHistoryConfig::FlagsChanged;
        history()->save(config);
    } else {
        history()->deleteHistoryConfig(config);
    }
    // Comes back to onDeleteFileFinish, which removes the row here.
    Q_EMIT m_homePage->deleteFileUpdate(record);
}
