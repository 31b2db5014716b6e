/*
 * Keeps the page's list of recent files in step with the local history, the cloud account and the
 * preferences. Signals from those sources and from the list itself arrive through the connections
 * made in the constructor, and the slots they reach change the rows in the model. Slots that put
 * in new rows finish with filterSearchContent(), so that a running search applies to them as well.
 * A non-empty fileId marks a cloud record and an empty one a local file, and removal takes a
 * different path for each.
 */
#include "home/recentstackedview.h"

#include "app/singleton.h"
#include "cloud/cloudmanager.h"
#include "config/appconfig.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "home/basefileview.h"
#include "home/filelistviews.h"
#include "home/homepage.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"
#include "widgets/dialogdef.h"
#include "widgets/dialogmgr.h"

#include <QBoxLayout>
#include <QEvent>
#include <QTimer>

namespace {

// Shared by all Recent pages: a window activation asks for the cloud list at most once per 5 s.
bool activationHandled = false;
int activationInterval = 5000;

// Read afresh at each call, so a changed preference counts from the next use on.
int recentCount()
{
    return Singleton<PDFClientConfig>::instance()->appCfg()->getPreferences().general.recent;
}

void sendGa(const QString &action, const QString &label)
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("HomePage"), action, label, false);
}

} // namespace

RecentStackedView::RecentStackedView(HomePage *homePage, QWidget *parent)
    : FileListPage(homePage, BaseFileView::Recent, parent)
{
    QWidget *empty = createEmptyView(tr("There aren't any recent files"),
                                     tr("You can open the document by dragging it into the software"), 44);
    static_cast<QBoxLayout *>(empty->layout())
        ->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_listView = new RecentListView;
    // The model and the filter come from the list view, so the view has to exist first.
    // connectSignals() then uses it as a sender.
    initView(m_listView, m_listView->listModel(), m_listView->filter(), empty);
    connectSignals();
    installEventFilter(this);
}

RecentStackedView::~RecentStackedView() = default;

void RecentStackedView::connectSignals()
{
    CloudManager *cloud = Singleton<CloudManager>::instance().get();
    connect(cloud, &CloudManager::removeRecentRecordFinish, this, &RecentStackedView::onRemoveRecentRecordFinish);
    connect(cloud, &CloudManager::getRecentListFinish, this, &RecentStackedView::onGetRecentRecordFinish);
    connect(Singleton<PDFClientConfig>::instance()->historyConfig(), &HistoryConfig::ToAddItem, this,
            &RecentStackedView::onAddItem);
    connect(cloud, &CloudManager::toAddCloudItem, this, &RecentStackedView::onAddCloudItem);
    connectCommon();
    connect(m_listView, &RecentListView::openFile, m_fileView, &BaseFileView::openFile);
    connect(m_listView, &RecentListView::starItem, m_fileView, &BaseFileView::starFile);
    connect(m_listView, &RecentListView::topItem, m_fileView, &BaseFileView::inTopFile);
    connect(m_listView, &RecentListView::optionItem, m_fileView, &BaseFileView::onOptionItem);
    connect(m_listView, &RecentListView::renameItem, this, &RecentStackedView::onRenameItem);
    // onMissingFileConfirmed() raises this signal too, so the record of a missing file is removed
    // by the same slot.
    connect(m_fileView, &BaseFileView::removeRecentRecord, this, &RecentStackedView::onRemoveRecentRecord);
    connect(Singleton<PDFClientConfig>::instance()->appCfg(), &appConfig::ToUpdatePreferParam, this,
            &RecentStackedView::onPreferencesChanged);
}

void RecentStackedView::filterSearchContent()
{
    FileListPage::filterSearchContent();
    m_home->setClearBtnEnable();
}

// Rebuilds the list from the records in the order given, keeping the first ones marked inRecent.
// With a preference of 2 and the marks yes, no, yes, yes, the first and third records are shown
// and the loop stops before the fourth.
void RecentStackedView::onUpdateHisList(const QList<CloudFilePropInfo> &records)
{
    m_model->clearData();
    // At least one file is listed, whatever the preference says.
    const int limit = qMax(recentCount(), 1);
    QList<CloudFilePropInfo> shown;
    for (const CloudFilePropInfo &record : records) {
        if (!record.inRecent)
            continue;
        shown << record;
        if (shown.size() >= limit)
            break;
    }
    m_model->appendData(shown);
    filterSearchContent();
}

void RecentStackedView::onGetRecentRecordFinish(const QList<CloudFilePropInfo> &records)
{
    // The old cloud rows go first, or a second answer would list the same files twice. Local rows
    // stay, ahead of the new ones.
    clearCloudItem();
    m_model->appendData(records);
    for (const CloudFilePropInfo &record : records)
        m_filter->addToOriginList(record);
    filterSearchContent();
}

// Serves local and cloud records alike. Taking out the old row before the insert keeps a reopened
// file from being listed twice. With a preference of 10 and 10 rows, a file new to the list makes
// 11, and the cut brings it back to 10. During a search the cut is left out.
void RecentStackedView::putAtHead(const CloudFilePropInfo &record)
{
    m_model->removeData(findRow(record));
    m_listView->clearSelection();
    m_model->insertData(0, record);
    m_filter->addToOriginList(record);
    // The list keeps to the preference while the program runs too, not only at start.
    if (!m_filter->filtering())
        m_filter->cutList(qMax(recentCount(), 1));
    filterSearchContent();
}

void RecentStackedView::onAddItem(QSharedPointer<PdfHistoryConfig> historyRecord)
{
    if (historyRecord)
        putAtHead(HomePage::readCloudFileRecord(historyRecord));
}

void RecentStackedView::onAddCloudItem(const CloudFilePropInfo &record)
{
    if (!record.fileId.isEmpty())
        putAtHead(record);
}

void RecentStackedView::onPreferencesChanged()
{
    m_filter->cutList(recentCount());
    if (m_filter->filtering())
        filterSearchContent();
}

// Works in two passes: first the rows of the page, with a cloud request for those that have a
// fileId, then the local history, whose records are handled whether or not they have a row here.
void RecentStackedView::onClearRecord()
{
    if (viewEmpty())
        return;
    const int answer = DialogMgr::QuestionExec(
        tr("Warning"), tr("Are you sure you want to clear these file records? This action cannot be undone."),
        TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CANCEL);
    if (answer != DialogDef::DIALOG_BTN_OK)
        return;
    // From the last row up, so that a removal does not shift the rows still to come.
    for (int row = m_model->rowCount() - 1; row >= 0; --row) {
        // A copy, because the record is still needed after its row has been removed.
        const CloudFilePropInfo record = m_model->m_dataList.at(row);
        m_model->removeData(row);
        if (!record.fileId.isEmpty()) {
            sendGa(QStringLiteral("CloudFileOption"), QStringLiteral("RemoveList"));
            Singleton<CloudManager>::instance()->removeRecentRecord(record);
        }
        m_filter->removeFromOriginList(record);
    }
    HistoryConfig *history = Singleton<PDFClientConfig>::instance()->historyConfig();
    const QList<QSharedPointer<PdfHistoryConfig>> records = history->getConfigList();
    for (const QSharedPointer<PdfHistoryConfig> &record : records) {
        sendGa(QStringLiteral("LocalFileOption"), QStringLiteral("RemoveList"));
        // A starred record loses only its recent mark, since the Starred page still lists it; the
        // others are deleted.
        if (record->fileFlags & PdfHistoryConfig::StarredFlag) {
            record->fileFlags &= ~PdfHistoryConfig::RecentFlag;
            record->changeMask |= PdfHistoryConfig::FlagsChanged;
            history->save(record);
        } else {
            history->deleteHistoryConfig(record);
        }
    }
    filterSearchContent();
}

// For a cloud record this only sends the request; its row goes when removeRecentRecordFinish
// reaches onRemoveRecentRecordFinish(). A local record is changed in the history at once and then
// announced through the home page.
void RecentStackedView::onRemoveRecentRecord(const CloudFilePropInfo &record)
{
    if (!record.fileId.isEmpty()) {
        sendGa(QStringLiteral("CloudFileOption"), QStringLiteral("RemoveList"));
        Singleton<CloudManager>::instance()->removeRecentRecord(record);
        return;
    }
    sendGa(QStringLiteral("LocalFileOption"), QStringLiteral("RemoveList"));
    HistoryConfig *history = Singleton<PDFClientConfig>::instance()->historyConfig();
    QSharedPointer<PdfHistoryConfig> config = history->getConfig(record.localProp.filePath);
    if (config->fileFlags & PdfHistoryConfig::StarredFlag) {
        // Still starred: it stays in the history for the Starred page.
        config->fileFlags &= ~PdfHistoryConfig::RecentFlag;
        config->changeMask |= PdfHistoryConfig::FlagsChanged;
        history->save(config);
    } else {
        history->deleteHistoryConfig(config);
    }
    Q_EMIT m_home->deleteFileUpdate(record);
}

// A star does not decide whether a file is recent, so the row is renewed where it stands.
void RecentStackedView::onStarFinish(const CloudFilePropInfo &record)
{
    replaceRow(record);
}

void RecentStackedView::onDeleteFileFinish(const CloudFilePropInfo &record)
{
    removeRow(record);
    filterSearchContent();
}

void RecentStackedView::onRemoveRecentRecordFinish(const CloudFilePropInfo &record)
{
    onDeleteFileFinish(record);
}

void RecentStackedView::onMissingFileConfirmed(const CloudFilePropInfo &record)
{
    Q_EMIT m_fileView->removeRecentRecord(record);
}

const char *RecentStackedView::missingFileText() const
{
    // QT_TR_NOOP only marks the text for translation; what is returned is still the source text.
    return QT_TR_NOOP("The file does not exist. Remove the record.");
}

void RecentStackedView::setActivationInterval(int ms)
{
    activationInterval = ms;
    activationHandled = false;
}

bool RecentStackedView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::WindowActivate) {
        // False lets the event go on to the page; only the request is skipped.
        if (activationHandled)
            return false;
        // Set even when nobody is signed in. With 5000 ms, activations at 0, 3 and 6 s ask for the
        // list at 0 and 6 s.
        activationHandled = true;
        // The lambda uses nothing but the shared flag, so it may still fire after this page is
        // gone.
        QTimer::singleShot(activationInterval, Qt::CoarseTimer, [] { activationHandled = false; });
        if (HomePage::signedIn())
            Singleton<CloudManager>::instance()->getRecentRecord();
    }
    return FileListPage::eventFilter(watched, event);
}
