#include "annotation/modemanagers.h"

#include "annotation/readmodemanager.h"
#include "document/docbusinesscontroller.h"

namespace {

QSharedPointer<PDFModeBase> makeModeManager(DocBusinessController *controller, PDFMode mode)
{
    switch (mode) {
    case PDFModeRead: {
        // Deleted later: the last reference may go while one of the manager's own handlers runs.
        QSharedPointer<ReadModeManager> read(new ReadModeManager(controller, nullptr), &QObject::deleteLater);
        QObject::connect(controller, &DocBusinessController::ToSelectFinishedToRead, read.data(),
                         &ReadModeManager::onSelectFinished);
        return read;
    }
    case PDFModeAnnot:
        // The annotation manager derives from the read manager. Made here, it takes ToSelectFinishedToAnnot on its
        // onSelectFinished and the read manager's toSynchronizeData on its onSynchronizeData.
        return {};
    default:
        // Edit, crop and search managers join here as those modes are built.
        return {};
    }
}

} // namespace

void installModeManagers()
{
    DocBusinessController::setModeMaker(&makeModeManager);
}
