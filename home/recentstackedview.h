#pragma once

#include "home/filelistpage.h"

#include <QSharedPointer>

#include "config/pdfhistoryconfig.h"
class RecentListView;

// The Recent page: the history's recent local files and, while signed in, the account's cloud recent files, in one
// list shared by all windows. It adds opened and uploaded files at the head, cuts the list when the preferences
// change, clears it on request and asks for the cloud list again when its window is activated.
class RecentStackedView : public FileListPage
{
    Q_OBJECT
public:
    RecentStackedView(HomePage *homePage, QWidget *parent = nullptr);
    ~RecentStackedView() override;

    RecentListView *getListView() const { return m_listView; }
    void filterSearchContent() override;
    // Asks, then empties the list, the cloud recent list of the rows shown and the history's recent marks.
    void onClearRecord();
    // How long a window activation keeps later ones from asking again (tests shorten it); starts a fresh interval.
    static void setActivationInterval(int ms);

public Q_SLOTS:
    void onRemoveRecentRecord(const CloudFilePropInfo &record);
    void onUpdateHisList(const QList<CloudFilePropInfo> &records);
    void onAddItem(QSharedPointer<PdfHistoryConfig> historyRecord);
    void onAddCloudItem(const CloudFilePropInfo &record);
    void onStarFinish(const CloudFilePropInfo &record) override;
    void onRemoveRecentRecordFinish(const CloudFilePropInfo &record);
    void onGetRecentRecordFinish(const QList<CloudFilePropInfo> &records);
    void onDeleteFileFinish(const CloudFilePropInfo &record) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void onMissingFileConfirmed(const CloudFilePropInfo &record) override;
    const char *missingFileText() const override;

private:
    void connectSignals();
    void onPreferencesChanged();
    // Puts record at the head of the list in place of the row standing for it.
    void putAtHead(const CloudFilePropInfo &record);

    RecentListView *m_listView = nullptr;
};
