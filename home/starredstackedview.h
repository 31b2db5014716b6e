#pragma once

#include "home/filelistpage.h"

#include <QSharedPointer>

#include "config/pdfhistoryconfig.h"
class StarredListView;

// The Starred page: the history's starred local files and, while signed in, the account's starred cloud files, in
// one list shared by all windows. Its empty view leads back to the Recent page.
class StarredStackedView : public FileListPage
{
    Q_OBJECT
public:
    StarredStackedView(HomePage *homePage, QWidget *parent = nullptr);
    ~StarredStackedView() override;

    StarredListView *getListView() const { return m_listView; }

public Q_SLOTS:
    void onUpdateHisList(const QList<CloudFilePropInfo> &records);
    void onStarFinish(const CloudFilePropInfo &record) override;
    void onDeleteFileFinish(const CloudFilePropInfo &record) override;
    void onGetStarListFinish(const QList<CloudFilePropInfo> &records);
    void onAddItem(QSharedPointer<PdfHistoryConfig> historyRecord);
    void onAddCloudItem(const CloudFilePropInfo &record);

protected:
    void onMissingFileConfirmed(const CloudFilePropInfo &record) override;
    const char *missingFileText() const override;

private:
    void connectSignals();

    StarredListView *m_listView = nullptr;
};
