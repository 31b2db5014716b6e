/*
 * Keeps the page's list of starred files, local and cloud, in step with the history and the
 * account. Full lists come in through onUpdateHisList() and onGetStarListFinish(), single changes
 * through the other slots. Files that are opened or uploaded only renew a row that is already
 * there; a new row for a single file comes from onStarFinish(). Before a local row is dropped, the
 * history is asked whether the file is still starred.
 */
#include "home/starredstackedview.h"

#include "app/singleton.h"
#include "cloud/cloudmanager.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "home/basefileview.h"
#include "home/filelistviews.h"
#include "home/homepage.h"

#include <QBoxLayout>
#include <QPushButton>

StarredStackedView::StarredStackedView(HomePage *homePage, QWidget *parent)
    : FileListPage(homePage, BaseFileView::Starred, parent)
{
    QWidget *empty =
        createEmptyView(tr("No starred files yet"), tr("All files you star will appear here"), 28);
    // Created as a child of the empty view, and placed between its text and the spacer that fills
    // the rest of the height.
    auto *button = new QPushButton(tr("Star from Recent"), empty);
    button->setObjectName(QStringLiteral("fillBtn"));
    button->setFixedSize(153, 36);
    auto *layout = static_cast<QBoxLayout *>(empty->layout());
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    connect(button, &QPushButton::clicked, this, [this] { m_home->checkRecentBtn(); });
    m_listView = new StarredListView;
    initView(m_listView, m_listView->listModel(), m_listView->filter(), empty);
    connectSignals();
}

StarredStackedView::~StarredStackedView() = default;

void StarredStackedView::connectSignals()
{
    CloudManager *cloud = Singleton<CloudManager>::instance().get();
    connect(cloud, &CloudManager::getStarListFinish, this, &StarredStackedView::onGetStarListFinish);
    connect(Singleton<PDFClientConfig>::instance()->historyConfig(), &HistoryConfig::ToAddItem, this,
            &StarredStackedView::onAddItem);
    connect(cloud, &CloudManager::toAddCloudItem, this, &StarredStackedView::onAddCloudItem);
    connectCommon();
    connect(m_listView, &StarredListView::openFile, m_fileView, &BaseFileView::openFile);
    connect(m_listView, &StarredListView::starItem, m_fileView, &BaseFileView::starFile);
    connect(m_listView, &StarredListView::topItem, m_fileView, &BaseFileView::inTopFile);
    connect(m_listView, &StarredListView::optionItem, m_fileView, &BaseFileView::onOptionItem);
    connect(m_listView, &StarredListView::renameItem, this, &StarredStackedView::onRenameItem);
}

// Unlike the Recent page, this one sets no limit: each starred record is shown.
void StarredStackedView::onUpdateHisList(const QList<CloudFilePropInfo> &records)
{
    m_model->clearData();
    QList<CloudFilePropInfo> shown;
    for (const CloudFilePropInfo &record : records)
        if (record.starred)
            shown << record;
    m_model->appendData(shown);
    filterSearchContent();
}

void StarredStackedView::onGetStarListFinish(const QList<CloudFilePropInfo> &records)
{
    // Without this, a repeated answer would add the same cloud files a second time.
    clearCloudItem();
    m_model->appendData(records);
    for (const CloudFilePropInfo &record : records)
        m_filter->addToOriginList(record);
    filterSearchContent();
}

void StarredStackedView::onAddItem(QSharedPointer<PdfHistoryConfig> historyRecord)
{
    if (!historyRecord)
        return;
    const CloudFilePropInfo record = HomePage::readCloudFileRecord(historyRecord);
    // Opening a file does not star it, so a file without a row is passed over.
    if (findRow(record) >= 0)
        replaceRow(record);
}

void StarredStackedView::onAddCloudItem(const CloudFilePropInfo &record)
{
    if (!record.fileId.isEmpty() && findRow(record) >= 0)
        replaceRow(record);
}

// A removed star goes the way of a deletion. For a local file that way reads the star from the
// history, so the history must already have dropped it, or the row stays. A new star takes out any
// row the file has and adds it at the end, which prevents a double entry.
void StarredStackedView::onStarFinish(const CloudFilePropInfo &record)
{
    if (!record.starred) {
        onDeleteFileFinish(record);
        return;
    }
    m_model->removeData(findRow(record));
    m_model->appendData({record});
    m_filter->addToOriginList(record);
}

// A cloud record loses its row at once. A local one keeps it while its StarredFlag is set, for
// example when the file was just removed from the Recent page.
void StarredStackedView::onDeleteFileFinish(const CloudFilePropInfo &record)
{
    bool stays = false;
    if (record.fileId.isEmpty()) {
        // A file that only left the recent list is still starred.
        const auto config =
            Singleton<PDFClientConfig>::instance()->historyConfig()->getConfig(record.localProp.filePath);
        stays = config->fileFlags & PdfHistoryConfig::StarredFlag;
    }
    if (!stays)
        removeRow(record);
    filterSearchContent();
}

void StarredStackedView::onMissingFileConfirmed(const CloudFilePropInfo &record)
{
    // The same member that a click on a row's star reaches.
    Q_EMIT m_fileView->starFile(record);
}

const char *StarredStackedView::missingFileText() const
{
    return QT_TR_NOOP("File does not exist. Remove record");
}
