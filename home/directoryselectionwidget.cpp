/*
 * Shows one cloud folder's contents in a dialog and lets the user walk in and out of folders,
 * create, rename or delete entries, and confirm an upload destination. The delegate turns mouse
 * presses and finished name edits into signals, the view keeps a single checked row and forwards
 * the rest, and the dialog passes requests to the cloud manager. The rows change when the
 * manager's signals come back, not when a request is sent. Entering a folder sets the current
 * record first and then asks for the listing, whose reply supplies the parent used for going back.
 * A row's check is stored both in its record and as a row number, so the two have to change
 * together.
 */
#include "home/directoryselectionwidget.h"

#include "app/guiutil.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "cloud/cloudmanager.h"
#include "cloud/cloudpredefine.h"
#include "cloud/renamedialog.h"
#include "services/analytics/gadealer.h"
#include "view/menustyle.h"
#include "widgets/messagedialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Does nothing when no analytics instance is available, so callers need no check of their own.
void sendGa(const QString &action, const QString &label)
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("HomePage"), action, label, false);
}

// Hands out a borrowed pointer that callers use without testing, so the manager has to exist
// before the dialog connects its signals.
CloudManager *cloudManager()
{
    return Singleton<CloudManager>::instance().get();
}

// Returns false and leaves the output untouched when the index carries no cloud record; the
// delegate methods then fall back to the stock behaviour or draw nothing more.
bool recordOf(const QModelIndex &index, CloudFilePropInfo *record)
{
    const QVariant data = index.data(Qt::UserRole);
    if (!data.canConvert<CloudFilePropInfo>())
        return false;
    *record = data.value<CloudFilePropInfo>();
    return true;
}

// The name up to its last "." (the whole name without one).
QString baseName(const QString &name)
{
    // The last dot counts: "a.tar.gz" gives "a.tar", and ".txt" gives an empty name.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.left(dot) : name;
}

// The minimum applies to the text, not the button: with a least of 56, a 40 pixel caption gives 56
// + 32 = 88, and a 70 pixel one gives 102.
int buttonWidth(QPushButton *button, int least)
{
    return qMax(GuiUtil::calcTextWidth(button->text(), button->font()), least) + 32;
}

} // namespace

// ---- Delegate ------------------------------------------------------------------------------------------------------

void DirectoryShowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    CloudFilePropInfo record;
    if (!recordOf(index, &record))
        return;
    // Paired with the restore at the end, so that the antialiasing hint does not leak into the
    // rows painted next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    // Covers what the base class has just painted, its own text and selection included, and gives
    // the rounded background below a white surround.
    painter->fillRect(rect, QColor(QStringLiteral("#FFFFFF")));
    // The row also counts as hovered when the cursor lies inside it according to the view's
    // viewport, even if the style option does not carry the hover flag.
    const bool hovered = (option.state & QStyle::State_MouseOver) ||
                         (m_view && rect.contains(m_view->viewport()->mapFromGlobal(QCursor::pos())));
    QPainterPath background;
    background.addRoundedRect(rect, 4, 4);
    painter->fillPath(background,
                      QColor(hovered || record.checked ? QStringLiteral("#F4F5F7") : QStringLiteral("#FFFFFF")));
    const QString icon = record.type != 0 ? QStringLiteral(":/homePage/img/homePage/folder.svg")
                                          : QStringLiteral(":/homePage/img/homePage/file.svg");
    // The icon takes 12 to 44 from the left edge and the text starts at 48. With the row height of
    // 48, an offset of 8 centres the 32 pixel icon.
    painter->drawPixmap(QRect(rect.left() + 12, rect.top() + 8, 32, 32), GuiUtil::loadSvgImage(icon, QSize(32, 32)));
    painter->drawText(QRect(rect.left() + 48, rect.top(), rect.width() - 64, rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, record.fileShowName);
    painter->restore();
}

// The fixed height of 48 is what the icon offsets in paint and the editor margins are worked out
// from.
QSize DirectoryShowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), 48);
}

// Builds the inline name editor for a cloud record. The text filter runs at every change, and its
// connection has the editor itself as context, so it ends with the editor.
QWidget *DirectoryShowDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    CloudFilePropInfo record;
    if (!recordOf(index, &record))
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("dirLineEdit"));
    connect(edit, &QLineEdit::textChanged, edit, [edit] { RenameDialog::filterName(edit); });
    return edit;
}

// Offers the name without its extension; setModelData puts the extension back from the record.
void DirectoryShowDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    CloudFilePropInfo record;
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit || !recordOf(index, &record))
        return QStyledItemDelegate::setEditorData(editor, index);
    edit->setText(baseName(record.fileShowName));
}

// Never writes to the model: it emits a rename request, and the row keeps its old name until
// onRenameFinish reports the new one.
void DirectoryShowDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    CloudFilePropInfo record;
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit || !recordOf(index, &record))
        return QStyledItemDelegate::setModelData(editor, model, index);
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*\"|?<>]"));
    QString text = edit->text().trimmed();
    // Blank, unchanged or forbidden text ends the edit without a request. The comparison is with
    // the shortened name, since that is what the editor was filled with.
    if (text.isEmpty() || text == baseName(record.fileShowName) || forbidden.match(text).hasMatch())
        return;
    // Restores the extension the editor left out: for "report.pdf" edited to "summary", mid(dot)
    // is ".pdf" and the request carries "summary.pdf".
    const int dot = record.fileShowName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        text += record.fileShowName.mid(dot);
    Q_EMIT renameItem(RenameCloudFileStruct{record, text});
}

void DirectoryShowDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                 const QModelIndex &) const
{
    // Starts at 48, where paint puts the name, so the editor lies over it. In a row 48 high, the
    // edges at top + 12 and bottom - 12 leave an editor 24 high.
    const QRect rect = option.rect;
    editor->setGeometry(
        QRect(QPoint(rect.left() + 48, rect.top() + 12), QPoint(rect.right() - 12, rect.bottom() - 12)));
}

// Translates mouse events on a record's row into signals. Returning true consumes the event; a
// left press is announced and then still goes on to the base class.
bool DirectoryShowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    CloudFilePropInfo record;
    if (!recordOf(index, &record))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // The cast is made before the event type is known, so the pointer may be used only inside the
    // mouse cases below.
    auto *mouse = static_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (mouse->button() == Qt::LeftButton && record.type == 1)
            Q_EMIT intoSubDir(record);
        // Consumed for files and for other buttons too, so a double click does not go on to open
        // the name editor.
        return true;
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::RightButton) {
            // The position is in viewport coordinates; onOptionItem maps it to the screen from
            // there.
            Q_EMIT optionItem(record, mouse->position().toPoint(), index);
            return true;
        }
        if (mouse->button() == Qt::LeftButton)
            Q_EMIT checkChange(index.row());
        break;
    default:
        break;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---- View ----------------------------------------------------------------------------------------------------------

DirectoryShowView::DirectoryShowView(QWidget *parent) : ListViewT(parent)
{
    // The check is handled inside the view; the other three signals are passed on unchanged for
    // the dialog to act on.
    connect(m_delegate, &DirectoryShowDelegate::checkChange, this, &DirectoryShowView::onCheckChange);
    connect(m_delegate, &DirectoryShowDelegate::renameItem, this, &DirectoryShowView::renameItem);
    connect(m_delegate, &DirectoryShowDelegate::intoSubDir, this, &DirectoryShowView::intoSubDir);
    connect(m_delegate, &DirectoryShowDelegate::optionItem, this, &DirectoryShowView::optionItem);
}

// Clears the flag in the record as well as the row number. It writes to the checked row, so it has
// to run while that row is still in the model.
void DirectoryShowView::resetCheck()
{
    if (m_checkedRow < 0)
        return;
    CloudFilePropInfo record = m_model->dataAt(m_checkedRow);
    record.checked = false;
    m_model->updateData(m_checkedRow, record);
    m_checkedRow = -1;
}

// With nothing checked this is a default record, whose empty path makes onConfirmClick fall back
// to the current folder.
CloudFilePropInfo DirectoryShowView::getCheckItem() const
{
    return m_checkedRow >= 0 ? m_model->dataAt(m_checkedRow) : CloudFilePropInfo();
}

// Moves the single check to the given row. A row outside the model just clears the check.
void DirectoryShowView::onCheckChange(int row)
{
    if (m_checkedRow >= 0) {
        CloudFilePropInfo record = m_model->dataAt(m_checkedRow);
        record.checked = false;
        m_model->updateData(m_checkedRow, record);
    }
    if (row < 0 || row >= m_model->rowCount()) {
        m_checkedRow = -1;
        return;
    }
    m_checkedRow = row;
    // Read after the old row was unchecked, so clicking the row already checked works on its fresh
    // copy and leaves it checked.
    CloudFilePropInfo record = m_model->dataAt(row);
    record.checked = true;
    m_model->updateData(row, record);
}

// ---- Dialog --------------------------------------------------------------------------------------------------------

DirectorySelectionWidget::DirectorySelectionWidget(bool uploadMode, QWidget *parent)
    : BaseModalDialog(parent), m_uploadMode(uploadMode)
{
    setTitle(uploadMode ? tr("Upload to") : tr("Select File"));
    // The shadow margin is added on both sides, which leaves 720 by 480 for the visible dialog.
    setFixedSize(720 + 2 * m_shadowMargin, 480 + 2 * m_shadowMargin);
    // The widgets have to exist before connectSignals, which uses their pointers.
    initView();
    connectSignals();
}

void DirectorySelectionWidget::initView()
{
    // Two columns: a panel 184 wide, a 1 pixel divider, and the remaining 535 pixels for the path
    // row, list and buttons.
    auto *leftPanel = new QWidget(contentWidget());
    leftPanel->setObjectName(QStringLiteral("leftPanel"));
    leftPanel->setFixedWidth(184);
    auto *leftLayout = new QVBoxLayout(leftPanel);
    leftLayout->setContentsMargins(16, 16, 16, 16);
    m_cloudBtn = new QToolButton(leftPanel);
    m_cloudBtn->setObjectName(QStringLiteral("cloudBtn"));
    m_cloudBtn->setText(tr("Cloud Files"));
    m_cloudBtn->setIcon(QIcon(QStringLiteral(":/homePage/img/homePage/cloud.png")));
    m_cloudBtn->setIconSize(QSize(24, 24));
    m_cloudBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_cloudBtn->setFixedHeight(36);
    m_cloudBtn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    leftLayout->addWidget(m_cloudBtn);
    leftLayout->addStretch();

    auto *pathRow = new QHBoxLayout;
    pathRow->setContentsMargins(4, 8, 4, 8);
    pathRow->setSpacing(8);
    m_previousBtn = new QPushButton(contentWidget());
    m_previousBtn->setObjectName(QStringLiteral("previousDirBtn"));
    m_previousBtn->setFixedSize(24, 24);
    m_pathLabel = new QLabel(contentWidget());
    m_pathLabel->setObjectName(QStringLiteral("cloudPathLabel"));
    m_pathLabel->setFixedHeight(24);
    pathRow->addWidget(m_previousBtn);
    pathRow->addWidget(m_pathLabel);

    m_listView = new DirectoryShowView(contentWidget());
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listView->setSpacing(4);
    auto *listArea = new QVBoxLayout;
    listArea->setContentsMargins(8, 0, 8, 0);
    listArea->setSpacing(0);
    listArea->addLayout(pathRow);
    listArea->addWidget(m_listView);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(24, 16, 24, 16);
    m_newFolderBtn = new QPushButton(tr("Create New Folder"), contentWidget());
    m_newFolderBtn->setObjectName(QStringLiteral("frameBtn"));
    m_newFolderBtn->setFixedSize(buttonWidth(m_newFolderBtn, 118), 32);
    m_cancelBtn = new QPushButton(tr("Cancel"), contentWidget());
    m_cancelBtn->setObjectName(QStringLiteral("borderBtn"));
    m_cancelBtn->setFixedSize(buttonWidth(m_cancelBtn, 56), 32);
    m_confirmBtn = new QPushButton(tr("OK"), contentWidget());
    m_confirmBtn->setObjectName(QStringLiteral("fillBtn"));
    m_confirmBtn->setFixedSize(buttonWidth(m_confirmBtn, 56), 32);
    buttonRow->addWidget(m_newFolderBtn);
    buttonRow->addStretch();
    buttonRow->addWidget(m_cancelBtn);
    buttonRow->addSpacing(12);
    buttonRow->addWidget(m_confirmBtn);

    auto *rightColumn = new QVBoxLayout;
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    rightColumn->addLayout(listArea);
    auto *rule = new QFrame(contentWidget());
    rule->setObjectName(QStringLiteral("lineFrame"));
    rule->setFixedHeight(1);
    rightColumn->addWidget(rule);
    rightColumn->addLayout(buttonRow);

    auto *layout = new QHBoxLayout(contentWidget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(leftPanel);
    auto *divider = new QFrame(contentWidget());
    divider->setObjectName(QStringLiteral("lineFrame"));
    divider->setFixedWidth(1);
    layout->addWidget(divider);
    layout->addLayout(rightColumn);
}

// The manager's signals also report work started by other pages, so the slots below check whether
// a report concerns this list. They keep arriving while the dialog is hidden, because closing does
// not destroy it.
void DirectorySelectionWidget::connectSignals()
{
    connect(m_previousBtn, &QPushButton::clicked, this, &DirectorySelectionWidget::onPreviousDir);
    connect(m_newFolderBtn, &QPushButton::clicked, this, &DirectorySelectionWidget::onNewFolder);
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] { Q_EMIT closeDialog(2); });
    connect(m_confirmBtn, &QPushButton::clicked, this, &DirectorySelectionWidget::onConfirmClick);
    connect(m_listView, &DirectoryShowView::renameItem, this, &DirectorySelectionWidget::onRenameItem);
    connect(m_listView, &DirectoryShowView::intoSubDir, this, &DirectorySelectionWidget::onIntoSubDir);
    connect(m_listView, &DirectoryShowView::optionItem, this, &DirectorySelectionWidget::onOptionItem);
    CloudManager *cloud = cloudManager();
    connect(cloud, &CloudManager::getCloudList, this, &DirectorySelectionWidget::onGetCloudList);
    connect(cloud, &CloudManager::createDirectoryFinish, this, &DirectorySelectionWidget::onCreateDirectoryFinish);
    connect(cloud, &CloudManager::renameFinish, this, &DirectorySelectionWidget::onRenameFinish);
    connect(cloud, &CloudManager::deleteFileFinish, this, &DirectorySelectionWidget::onDeleteFileFinish);
    connect(cloud, &CloudManager::deleteFolderFinish, this, &DirectorySelectionWidget::onDeleteFolderFinish);
}

// Replaces the list from any earlier use; onConfirmClick sends it along with the chosen folder.
void DirectorySelectionWidget::setFileList(const QList<QString> &paths)
{
    m_fileList = paths;
}

// Expects a record whose fileCloudPath is the folder's own path, ending in a slash. A row's record
// holds the path of the folder around it, so onIntoSubDir extends it before calling here.
void DirectorySelectionWidget::setCloudDir(const CloudFilePropInfo &dir)
{
    // Stored before the request, because onGetCloudList reads the current folder's id to decide
    // whether there is a way back.
    m_currentDir = dir;
    QString path = dir.fileCloudPath;
    path.replace(QStringLiteral("//"), QStringLiteral("/"));
    // The false matches the flag onGetCloudList tests: listings marked true are left to the other
    // page.
    cloudManager()->getDirectoryFile(path, dir.fileId, false);
    m_pathLabel->setText(CloudPredefine::formatCloudPath(path, tr("My Cloud")));
}

void DirectorySelectionWidget::exitAction()
{
    hide(); // kept for the next upload
}

void DirectorySelectionWidget::showEvent(QShowEvent *event)
{
    BaseModalDialog::showEvent(event);
    // The dialog is reused, so a check left from the previous showing must not become the next
    // destination.
    m_listView->resetCheck();
}

void DirectorySelectionWidget::onGetCloudList(const CloudFilePropInfo &parent, const QList<CloudFilePropInfo> &items,
                                              bool view)
{
    if (view)
        return; // the cloud files page's
    // Kept as the target of onPreviousDir.
    m_parentDir = parent;
    // Inside any folder there is a way back; the root's own id is empty, so a top-level folder's parent has none.
    m_previousBtn->setEnabled(!m_currentDir.fileId.isEmpty() || !parent.fileId.isEmpty());
    // A new listing: the check belongs to rows that are gone.
    m_listView->resetCheck();
    // The check is reset above while the old rows still exist; after clearData its row number
    // would point at nothing.
    DirectoryShowModel *model = m_listView->listModel();
    model->clearData();
    model->appendData(items);
}

void DirectorySelectionWidget::onIntoSubDir(const CloudFilePropInfo &folder)
{
    m_listView->resetCheck();
    sendGa(QStringLiteral("FolderOption"), QStringLiteral("OpenFolder"));
    CloudFilePropInfo into = folder;
    // A row "Docs" with path "/Work/" becomes "/Work/Docs/", the folder's own path that
    // setCloudDir, new folders and uploads build on.
    into.fileCloudPath = folder.fileCloudPath + folder.fileShowName + QLatin1Char('/');
    setCloudDir(into);
}

void DirectorySelectionWidget::onPreviousDir()
{
    m_listView->resetCheck();
    setCloudDir(m_parentDir);
}

// When uploading, OK sends the files to the checked folder, or to the current one if nothing is
// checked, and closes. Otherwise OK closes the dialog unless a folder is checked.
void DirectorySelectionWidget::onConfirmClick()
{
    const CloudFilePropInfo item = m_listView->getCheckItem();
    if (m_uploadMode) {
        // With no files set nothing is emitted, but the dialog still closes.
        if (!m_fileList.isEmpty()) {
            QString dir = item.fileCloudPath.isEmpty() ? m_currentDir.fileCloudPath : item.fileCloudPath;
            // A checked folder adds its own name: "/Work/" and "Docs" give "/Work/Docs/". A
            // checked file adds nothing, so the upload goes to the folder that holds it.
            if (item.type == 1)
                dir += item.fileShowName + QLatin1Char('/');
            Q_EMIT selectDirFinish(m_fileList, dir);
        }
        Q_EMIT closeDialog(1);
        return;
    }
    if (item.type != 1)
        Q_EMIT closeDialog(1);
}

// Picks a name no listed row has and asks for the folder. The button stays disabled until a
// creation reply arrives, and the name is remembered so that onCreateDirectoryFinish can recognise
// its own reply.
void DirectorySelectionWidget::onNewFolder()
{
    m_newFolderBtn->setEnabled(false);
    QString name = tr("My Folder");
    const QList<CloudFilePropInfo> &rows = m_listView->listModel()->m_dataList;
    auto taken = [&rows](const QString &candidate) {
        return std::any_of(rows.cbegin(), rows.cend(),
                           [&candidate](const CloudFilePropInfo &row) { return row.fileShowName == candidate; });
    };
    // Each candidate is tested again, since a generated name may be taken as well.
    while (taken(name))
        name = ToolUtil::generateUnexistName(name);
    m_requestedFolder = name;
    cloudManager()->createDirectory(m_currentDir.fileCloudPath, name, m_currentDir.fileId);
}

void DirectorySelectionWidget::onCreateDirectoryFinish(bool ok, const CloudFilePropInfo &folder)
{
    // Done before any return, so a failed creation leaves the button usable.
    m_newFolderBtn->setEnabled(true);
    // Every list hears of every new folder; the name editor is for the one this picker asked for.
    const bool asked = !m_requestedFolder.isEmpty() &&
                       (!ok || folder.fileShowName.isEmpty() || folder.fileShowName == m_requestedFolder);
    // A failure or a reply without a name also settles the pending request, as neither can be
    // matched by name.
    if (asked)
        m_requestedFolder.clear();
    if (!ok)
        return;
    DirectoryShowModel *model = m_listView->listModel();
    if (!asked) {
        // One made elsewhere (the cloud files page) is a plain row, and only in the folder it was made in.
        const QList<CloudFilePropInfo> &rows = model->m_dataList;
        const bool listed = std::any_of(rows.cbegin(), rows.cend(), [&folder](const CloudFilePropInfo &row) {
            return row.fileId == folder.fileId;
        });
        if (folder.parentId == m_currentDir.fileId && !listed)
            model->appendData({folder});
        return;
    }
    // Appended last, scrolled into view and then edited, so the editor opens on a visible row at
    // index rowCount() - 1.
    model->appendData({folder});
    m_listView->scrollToBottom();
    // An editor opened while the picker is hidden has no focus to lose and no key reaches it: it could not end.
    if (m_listView->isVisible())
        m_listView->edit(model->index(model->rowCount() - 1, 0));
}

// Only sends the request; folders and files have separate calls, and the row is updated in
// onRenameFinish.
void DirectorySelectionWidget::onRenameItem(const RenameCloudFileStruct &request)
{
    if (request.fileInfo.type != 0) {
        sendGa(QStringLiteral("FolderOption"), QStringLiteral("RenameFolder"));
        cloudManager()->modifyDirectoryName(request);
    } else {
        sendGa(QStringLiteral("CloudFileOption"), QStringLiteral("Rename"));
        cloudManager()->modifyFileName(request);
    }
}

void DirectorySelectionWidget::onRenameFinish(const RenameCloudFileStruct &request)
{
    DirectoryShowModel *model = m_listView->listModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        // Works on a copy and changes the name alone, so the row keeps its check. A record not
        // listed here matches no id and changes nothing.
        CloudFilePropInfo record = model->m_dataList.at(row);
        if (record.fileId == request.fileInfo.fileId) {
            record.fileShowName = request.newName;
            model->updateData(row, record);
            return;
        }
    }
}

void DirectorySelectionWidget::onOptionItem(const CloudFilePropInfo &record, const QPoint &pos,
                                            const QModelIndex &index)
{
    QMenu menu(this);
    auto *style = new MenuStyle;
    style->setParent(&menu); // the menu does not own its style
    menu.setStyle(style);
    menu.setObjectName(QStringLiteral("homePageMenu"));
    menu.setMinimumWidth(120);
    // Stays null for files, which have no Open entry.
    QAction *open = nullptr;
    if (record.type != 0)
        open = menu.addAction(QIcon(QStringLiteral(":/homePage/img/homePage/rightPress_open.svg")), tr("Open"));
    QAction *rename =
        menu.addAction(QIcon(QStringLiteral(":/homePage/img/homePage/rightPress_rename.svg")), tr("Rename"));
    QAction *remove =
        menu.addAction(QIcon(QStringLiteral(":/homePage/img/homePage/rightPress_delete.svg")), tr("Delete"));
    QAction *chosen = menu.exec(m_listView->viewport()->mapToGlobal(pos));
    // A dismissed menu returns null, which would equal the null open action of a file; the first
    // test keeps that from opening it as a folder.
    if (chosen && chosen == open)
        onIntoSubDir(record);
    else if (chosen == rename)
        m_listView->edit(index);
    else if (chosen == remove)
        onDeleteFile(record);
}

// Asks first, then sends the request. The row stays until one of the finish slots below removes
// it.
void DirectorySelectionWidget::onDeleteFile(const CloudFilePropInfo &record)
{
    const bool folder = record.type != 0;
    sendGa(folder ? QStringLiteral("FolderOption") : QStringLiteral("CloudFileOption"),
           folder ? QStringLiteral("DeleteFolder") : QStringLiteral("DeleteFile"));
    MessageDialog box;
    box.setTipMessage(folder ? tr("Are you sure you want to delete this folder? You cannot restore it after deletion, "
                                  "and all files in the folder will also be deleted.")
                             : tr("Are you sure you want to delete the file? It cannot be restored after deletion."),
                      MessageDialog::MSG_TYPE_WARN);
    // The queued connection runs the deletion from the event loop rather than inside the box's
    // signal. The record is captured by value, so it does not depend on the caller's reference
    // still being valid by then.
    connect(
        &box, &MessageDialog::confirmClicked, this,
        [record, folder] {
            // A file's local copy and records go once the service confirms (the cloud manager does that).
            if (folder)
                cloudManager()->deleteFolder(record);
            else
                cloudManager()->deleteFile(record);
        },
        Qt::QueuedConnection);
    box.exec();
}

// Removes the first row with the same id, or with the same local path when the record has no id.
// Without a match nothing happens.
void DirectorySelectionWidget::removeMatching(const CloudFilePropInfo &record)
{
    DirectoryShowModel *model = m_listView->listModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const CloudFilePropInfo &candidate = model->m_dataList.at(row);
        const bool same = record.fileId.isEmpty() ? candidate.localProp.filePath == record.localProp.filePath
                                                  : candidate.fileId == record.fileId;
        if (same) {
            // The check follows its row, or OK would name another folder.
            const int checked = m_listView->checkedRow();
            // Unchecked before removal, because resetCheck writes to the row. With row 5 checked,
            // removing row 5 clears the check, removing row 2 moves it to 4, and removing row 7
            // leaves it alone.
            if (row == checked)
                m_listView->resetCheck();
            model->removeData(row);
            if (row < checked)
                m_listView->shiftCheck(-1);
            return;
        }
    }
}

void DirectorySelectionWidget::onDeleteFileFinish(const CloudFilePropInfo &record)
{
    removeMatching(record);
}

void DirectorySelectionWidget::onDeleteFolderFinish(const CloudFilePropInfo &record)
{
    removeMatching(record);
}
