/*
 * Hands the cloud manager two factories, so that it can open the folder picker and the
 * transfer-records dialog through their base types without knowing the home layer's widgets.
 */
#include "home/clouddialogmakers.h"

#include "cloud/cloudmanager.h"
#include "home/directoryselectionwidget.h"
#include "home/transportrecordwidget.h"

void installCloudDialogs()
{
    CloudManager::setDialogMakers(
        [](CloudManager *manager) {
            QSharedPointer<DirectorySelectionWidget> picker(new DirectorySelectionWidget(true, nullptr));
            // Queued: the upload starts once the picker's OK handler has returned.
            QObject::connect(picker.data(), &DirectorySelectionWidget::selectDirFinish, manager,
                             &CloudManager::onSelectDirFinish, Qt::QueuedConnection);
            // The base pointer shares ownership with picker.
            return QSharedPointer<CloudFolderPicker>(picker);
        },
        [](CloudManager *) { return QSharedPointer<CloudRecordsDialog>(new TransportRecordWidget(nullptr)); });
}
