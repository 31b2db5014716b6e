#include "mainwindow/hometabpage.h"

#include "home/homepage.h"
#include "mainwindow/mainwindow.h"

#include <QVBoxLayout>

HomeTabPage::HomeTabPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HomeTabPage"));
    // Rename and delete on the start page never touch a file that a tab of any window has open.
    HomePage::setOpenFileQuery(&MainWindow::isPathOpen);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_homePage = new HomePage(this);
    layout->addWidget(m_homePage);
    connect(m_homePage, &HomePage::openFile, this, &HomeTabPage::ToOpenFile);
}
