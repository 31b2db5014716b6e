#pragma once

#include <QWidget>

class HomePage;
class QStackedWidget;

// The cloud files page of the start page, until the cloud store's views join it: a signed-out view, an empty
// folder view and an empty list view. New folders go to the root.
class CloudStackedView : public QWidget
{
    Q_OBJECT
public:
    enum CloudViewType { SignedOutView = 0, EmptyFolderView = 1, FileListView = 2 };

    CloudStackedView(HomePage *homePage, QWidget *parent = nullptr);

    void clearCloudItem();
    void filterSearchContent();
    void showStackWidget(CloudViewType type);
    CloudViewType currentView() const;
    // A folder with the default name in the folder shown; CloudManager::createDirectoryFinish answers.
    void createNewFolder();

private:
    HomePage *m_home;
    QStackedWidget *m_stack = nullptr;
};
