#include "mainwindow/hometabpage.h"

#include "app/afterfirstpaint.h"
#include "app/singleton.h"
#include "home/homepage.h"
#include "mainwindow/mainwindow.h"
#include "widgets/macapplymenu.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {
bool s_buildAfterFirstPaint = false;
} // namespace

void HomeTabPage::setBuildAfterFirstPaint(bool later)
{
    s_buildAfterFirstPaint = later;
}

HomeTabPage::HomeTabPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HomeTabPage"));
    // Rename and delete on the start page never touch a file that a tab of any window has open.
    HomePage::setOpenFileQuery(&MainWindow::isFileOrCloudCopyOpen);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A file with a working copy left by a run that ended without closing it must be whole before it opens.
    HomePage::restoreWorkingCopies();
    if (!s_buildAfterFirstPaint || AfterFirstPaint::isDone()) {
        buildHomePage();
        return;
    }
    AfterFirstPaint::run(this, [this] { buildHomePage(); });
    // File > Open is the start page's; before the page exists the tab answers for it.
    macApplyMenu *relay = Singleton<macApplyMenu>::instance().get();
    connect(relay, &macApplyMenu::macOpenSig, this, [this, relay] {
        if (m_homePage || !relay->reaches(this))
            return;
        buildHomePage();
        m_homePage->onOpenFile();
    });
}

HomePage *HomeTabPage::homePage()
{
    buildHomePage();
    return m_homePage;
}

void HomeTabPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_homePage)
        return;
    // A document opened at start hides the tab again before the event loop runs; only a tab that stays on show
    // needs its page before the first page of that document is painted.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            buildHomePage();
    });
}

void HomeTabPage::buildHomePage()
{
    if (m_homePage)
        return;
    m_homePage = new HomePage(this);
    layout()->addWidget(m_homePage);
    connect(m_homePage, &HomePage::openFile, this, &HomeTabPage::ToOpenFile);
    if (isVisible()) {
        m_homePage->show();
        return;
    }
    // Hidden, the page gets no first show for now: what that show would start at once is started here.
    m_homePage->offerAutoSavedCopies();
    if (HomePage::signedIn())
        m_homePage->onLoginStateChange(true);
}
