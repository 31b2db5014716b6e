// The cloud sync action of the document ribbon.
#include "ribbon/docpageribbontabbar.h"

#include "app/guiutil.h"
#include "app/singleton.h"
#include "cloud/cloudmanager.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "document/docopentask.h"
#include "widgets/lazyicon.h"
#include "widgets/messagedialog.h"

#include <QAction>

// Shows on one ribbon action how the document stands with its cloud file, and uploads the document
// when that action is clicked. The state name kept in the action's "state" property picks icon,
// text and animation, and a click reads it back to decide what to upload. Document signals move
// the state on open and on modification. Clicks and saveToCloud() both end in checkModifyUpload(),
// where an empty file id in the record means a new cloud file. The action must exist before a
// state is set.
void DocPageRibbonTabBar::createCloudAction()
{
    m_actionCloud =
        addAction(lazyIcon(QStringLiteral(":/img/Cloud/sync-to-cloud.svg")), QString(), Qt::ToolButtonIconOnly);
    m_actionCloud->setObjectName(QStringLiteral("cloudAction"));
    connect(m_actionCloud, &QAction::triggered, this, &DocPageRibbonTabBar::onCloudActionClicked);
    m_syncTimer.setInterval(40);
    connect(&m_syncTimer, &QTimer::timeout, this, &DocPageRibbonTabBar::onSyncAnimationTimeout);
    QSharedPointer<DocBusinessController> docBC = controller();
    if (!docBC)
        return;
    // The lambda asks controller() again instead of capturing docBC: a strong pointer stored in
    // the controller's own connection would keep the controller alive.
    connect(docBC.data(), &DocBusinessController::openFileFinish, this, [this](const DocOpenRspParam &rsp) {
        if (rsp.result != OpenResult::Opened || !controller())
            return;
        setCloudActionStyle(controller()->fileId().isEmpty() ? QStringLiteral("sync-to-cloud")
                                                             : QStringLiteral("sync-complete"));
    });
    connect(docBC->signalCenter().data(), &SignalCenter::docModify, this, [this](bool) {
        if (controller() && !controller()->fileId().isEmpty())
            setCloudActionStyle(QStringLiteral("wait-sync"));
    });
}

void DocPageRibbonTabBar::setCloudActionStyle(const QString &state)
{
    m_actionCloud->setProperty("state", state);
    m_actionCloud->setIcon(lazyIcon(QStringLiteral(":/img/Cloud/%1.svg").arg(state)));
    if (state == QLatin1String("sync-to-cloud"))
        m_actionCloud->setText(tr("Sync to the cloud"));
    else if (state == QLatin1String("syncing"))
        m_actionCloud->setText(tr("Synchronizing"));
    else if (state == QLatin1String("wait-sync"))
        m_actionCloud->setText(tr("Modified but not synchronized"));
    else if (state == QLatin1String("sync-complete"))
        m_actionCloud->setText(tr("Sync completed"));
    else
        m_actionCloud->setText(QString());
    // A repeated "syncing" leaves a running animation at its angle. Any other state has to stop
    // the timer, or the next tick would put the turning picture over the new icon.
    if (state == QLatin1String("syncing")) {
        if (!m_syncTimer.isActive()) {
            m_syncTick = 0;
            m_syncTimer.start();
        }
    } else {
        m_syncTimer.stop();
    }
}

void DocPageRibbonTabBar::onSyncAnimationTimeout()
{
    // Tick n turns the picture by 15n degrees: 6 gives 90, 24 a full 360, and 25 starts over at 0.
    // Each frame is made from the unrotated picture, so blur does not add up.
    if (m_syncTick > 24)
        m_syncTick = 0;
    const QPixmap frame = QIcon(QStringLiteral(":/img/Cloud/syncing.svg")).pixmap(QSize(24, 24));
    m_actionCloud->setIcon(QIcon(GuiUtil::rotatePixmap(frame, m_syncTick * 15)));
    ++m_syncTick;
}

void DocPageRibbonTabBar::onCloudActionClicked()
{
    QSharedPointer<DocBusinessController> docBC = controller();
    if (!docBC)
        return;
    const QString state = m_actionCloud->property("state").toString();
    CloudFilePropInfo record;
    if (state == QLatin1String("sync-to-cloud")) {
        record.localProp.filePath = docBC->docInfo().filePath;
    } else if (state == QLatin1String("sync-fail")) {
        // The cached record brings the file id and cloud path with which checkModifyUpload()
        // uploads a new version; a record left without an id goes out as a new file.
        if (Singleton<CloudManager>::instance()->checkCloudFileInfoByCache(docBC->fileId(), &record))
            record.localProp.filePath = docBC->docInfo().filePath;
    } else {
        return;
    }
    checkModifyUpload(record);
}

void DocPageRibbonTabBar::saveToCloud()
{
    if (!controller())
        return;
    CloudFilePropInfo record;
    record.localProp.filePath = controller()->docInfo().filePath;
    checkModifyUpload(record);
}

void DocPageRibbonTabBar::checkModifyUpload(const CloudFilePropInfo &record)
{
    QSharedPointer<DocBusinessController> docBC = controller();
    if (!docBC)
        return;
    const QString path = docBC->docInfo().filePath;
    CloudManager *cloud = Singleton<CloudManager>::instance().get();
    if (docBC->isModify()) {
        MessageDialog box;
        box.setConfirmButtonText(tr("Save"));
        box.setCancelButtonText(tr("Not Save"));
        box.setTipMessage(tr("Would you like to sync the modified content to the cloud?"),
                          MessageDialog::MSG_TYPE_WARN);
        // A new cloud file is uploaded once saved; a cloud document's plain save uploads it again by itself.
        const SaveRspAction action = record.fileId.isEmpty() ? SaveActionUpload : SaveActionNone;
        // Queued, so the save starts from the event loop and not inside the box's click handling;
        // the posted call reaches the ribbon even if the box is gone by then.
        connect(
            &box, &MessageDialog::confirmClicked, this,
            [this, action] {
                if (controller())
                    Q_EMIT controller()->signalCenter()->saveFile(action);
            },
            Qt::QueuedConnection);
        connect(
            &box, &MessageDialog::cancelClicked, this, [cloud, path] { cloud->uploadSelectedFiles({path}); },
            Qt::QueuedConnection);
        box.exec();
        // The queued handlers do the rest; going on here would start an upload regardless of the
        // answer.
        return;
    }
    if (!record.fileId.isEmpty()) {
        // Set before the call, so that a result reported during uploadFile() is not covered by
        // "syncing".
        setCloudActionStyle(QStringLiteral("syncing"));
        cloud->uploadFile(path, record.fileCloudPath, docBC->fileId());
        return;
    }
    cloud->uploadSelectedFiles({path});
}
