/*
 * Runs the cloud side of the start page: the path bar above the cloud list, the new-folder and
 * upload buttons, the delayed transfer resume and the storage bar. Path buttons only emit signals,
 * while folder creation goes to the cloud page and uploads and transfers go to the shared
 * CloudManager. createCloudPathFrame has to run before setCloudPath or setPreviousBtnEnable, which
 * use the widgets it makes. The new-folder button is switched off by its click and on again by
 * onCreateDirectoryFinish. progressChange fills and shows the storage bar; resetStorageBar empties
 * and hides it.
 */
#include "home/homepage.h"

#include "app/singleton.h"
#include "cloud/cloudmanager.h"
#include "cloud/cloudpredefine.h"
#include "home/cloudstackedview.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"
#include "view/menustyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * kKiB;
constexpr qint64 kGiB = 1024 * kMiB;

// Whole units, then the hundredths cut (not rounded) to two digits: 1 GiB + 64 MiB reads 1.06 GB.
QString usedText(qint64 used)
{
    // The unit is the largest one that used reaches, with KB as the lowest: 1536 KiB gives 1.50
    // MB, and 512 bytes give 0.50 KB.
    const qint64 unit = used >= kGiB ? kGiB : used >= kMiB ? kMiB : kKiB;
    const char *name = used >= kGiB ? " GB" : used >= kMiB ? " MB" : " KB";
    // The remainder is below one GiB, so multiplying by 100 before dividing cannot overflow 64
    // bits; dividing first would always give 0.
    const qint64 hundredths = (used % unit) * 100 / unit;
    return QStringLiteral("%1.%2").arg(used / unit).arg(hundredths, 2, 10, QLatin1Char('0')) + QLatin1String(name);
}

} // namespace

// The parent is m_topBar, so that has to exist before the call.
QWidget *HomePage::createCloudPathFrame()
{
    m_cloudPathBar = new QWidget(m_topBar);
    m_cloudPathBar->setFixedHeight(32);
    auto *barLayout = new QHBoxLayout(m_cloudPathBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(8);
    m_cloudPathInner = new QWidget(m_cloudPathBar);
    auto *inner = new QHBoxLayout(m_cloudPathInner);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    inner->addSpacing(20);
    m_previousDirBtn = new QPushButton(m_cloudPathInner);
    m_previousDirBtn->setObjectName(QStringLiteral("previousDirBtn"));
    m_previousDirBtn->setFixedSize(24, 24);
    inner->addWidget(m_previousDirBtn);
    auto *pathFrame = new QWidget(m_cloudPathInner);
    pathFrame->setObjectName(QStringLiteral("cloudPathFrame"));
    pathFrame->setFixedHeight(28);
    auto *pathLayout = new QHBoxLayout(pathFrame);
    pathLayout->setContentsMargins(12, 0, 12, 0);
    m_cloudPathLabel = new QLabel(pathFrame);
    m_cloudPathLabel->setObjectName(QStringLiteral("cloudPathLabel"));
    m_cloudPathLabel->setFixedHeight(24);
    m_refreshDirBtn = new QPushButton(pathFrame);
    m_refreshDirBtn->setObjectName(QStringLiteral("refreshDirBtn"));
    m_refreshDirBtn->setFixedSize(20, 20);
    pathLayout->addWidget(m_cloudPathLabel);
    pathLayout->addWidget(m_refreshDirBtn);
    inner->addWidget(pathFrame);
    barLayout->addWidget(m_cloudPathInner);
    // Only the inner widget is hidden: the outer bar keeps its fixed height of 32.
    m_cloudPathInner->hide();
    connect(m_previousDirBtn, &QPushButton::clicked, this, [this] {
        if (HomePage::signedIn())
            Q_EMIT previousCloudDir();
    });
    connect(m_refreshDirBtn, &QPushButton::clicked, this, [this] {
        if (HomePage::signedIn())
            Q_EMIT refreshCloudDir();
    });
    return m_cloudPathBar;
}

void HomePage::setCloudPath(const QString &cloudPath)
{
    m_cloudPathLabel->setText(CloudPredefine::formatCloudPath(cloudPath, tr("My Cloud")));
}

void HomePage::setPreviousBtnEnable(bool enable)
{
    m_previousDirBtn->setEnabled(enable);
}

void HomePage::onNewFolderBtnClick()
{
    auto account = UserRightsCenter::instance();
    if (!account->isLogin()) {
        account->getLoginPop(QPoint());
        // Asked again because the prompt may end without a sign-in; the button then stays enabled
        // for another try.
        if (!account->isLogin())
            return;
    }
    // Disabled before the call, so that a finish reported during createNewFolder is not undone by
    // a late disable.
    m_newFolderBtn->setEnabled(false);
    m_cloudPage->createNewFolder();
}

void HomePage::onCreateDirectoryFinish(bool ok, const CloudFilePropInfo &folder)
{
    // The outcome is not looked at: after a failure the button has to come back too.
    Q_UNUSED(ok)
    Q_UNUSED(folder)
    // A folder made in the upload picker ends here too; the button acts only while the cloud list is shown.
    m_newFolderBtn->setEnabled(m_fileListArea->currentIndex() == 2);
}

void HomePage::onUploadBtnClick()
{
    QMenu menu(this);
    auto *style = new MenuStyle;
    style->setParent(&menu); // the menu does not own its style
    menu.setStyle(style);
    menu.setObjectName(QStringLiteral("homePageMenu"));
    menu.setMinimumWidth(120);
    QAction *upload =
        menu.addAction(QIcon(QStringLiteral(":/homePage/img/homePage/rightPress_open.svg")), tr("Upload File"));
    QAction *records = menu.addAction(QIcon(QStringLiteral(":/img/Cloud/time.svg")), tr("Transfer Records"));
    records->setEnabled(HomePage::signedIn());
    const QPoint corner = m_uploadBtn->mapToGlobal(QPoint(0, 0));
    // exec blocks until the menu closes and returns null when it is dismissed, which matches
    // neither branch below.
    QAction *chosen = menu.exec(QPoint(corner.x() - 106, corner.y() + m_uploadBtn->height()));
    if (chosen == upload) {
        Singleton<CloudManager>::instance()->selectUploadFiles();
    } else if (chosen == records) {
        if (auto ga = Singleton<GaDealer>::instance())
            ga->sendGaData(QStringLiteral("HomePage"), QStringLiteral("UploadRecord"), QString(), false);
        Singleton<CloudManager>::instance()->showTransportRecords();
    }
}

void HomePage::resumeCloudTask()
{
    if (s_cloudTaskResumed)
        return;
    // Set before the delay, so that a second page calling within that second starts nothing.
    s_cloudTaskResumed = true;
    QTimer::singleShot(1000, this, [] {
        // The user may have signed out during the delay.
        if (!HomePage::signedIn())
            return;
        CloudManager *cloud = Singleton<CloudManager>::instance().get();
        cloud->resumeTransportTask();
        cloud->loadWaitUploadFile();
    });
}

void HomePage::progressChange()
{
    auto account = UserRightsCenter::instance();
    // Until the account's data is loaded, the offline figures stand in for it.
    if (account->userDataLoaded()) {
        m_storageTotal = account->userContext()->cloudInfo.totalFlow;
        m_storageUsed = account->userContext()->cloudInfo.useFlow;
    } else {
        m_storageTotal = account->offlineTotalFlow();
        m_storageUsed = account->offlineUseFlow();
    }
    // The bar counts in MiB because byte totals would not fit its int range: 10 GiB becomes 10240.
    m_progressBar->setMaximum(int(m_storageTotal / kMiB));
    m_progressBar->setMinimum(3);
    if (m_storageUsed != 0) {
        // Any use shows as at least 5% of the total, so that a little is still visible: 100 MiB of
        // 10 GiB sets 512, not 100.
        const float floor = float(m_storageTotal) * 0.05f / float(kMiB);
        const float used = float(m_storageUsed / kMiB);
        m_progressBar->setValue(int(std::max(floor, used)));
    } else {
        m_progressBar->reset();
    }
    m_progressBar->setTextVisible(false);
    // The total is cut to whole GB: 10.5 GiB reads 10 GB.
    m_progressBarText->setText(usedText(m_storageUsed) + QStringLiteral(" / ")
                               + QString::number(m_storageTotal / kGiB) + QStringLiteral(" GB"));
    m_progressBarText->show();
    m_progressBar->show();
    m_goCloudBtn->show();
}

// The two stored sizes keep their old values here; progressChange reads both anew before it uses
// them.
void HomePage::resetStorageBar()
{
    m_progressBar->setRange(3, 100);
    m_progressBar->reset();
    m_progressBar->setTextVisible(false);
    m_progressBarText->clear();
    m_progressBarText->hide();
    m_progressBar->hide();
    m_goCloudBtn->hide();
}
