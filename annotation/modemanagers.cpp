#include "annotation/modemanagers.h"

#include "annotation/annotmodemanager.h"
#include "annotation/pageannotitems.h"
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
        QObject::connect(controller, &DocBusinessController::ToShowCharsItemHover, read.data(),
                         &ReadModeManager::onShowCharsHover);
        return read;
    }
    case PDFModeAnnot: {
        QSharedPointer<AnnotModeManager> annot(new AnnotModeManager(controller, nullptr), &QObject::deleteLater);
        QObject::connect(controller, &DocBusinessController::ToSelectFinishedToAnnot, annot.data(),
                         &AnnotModeManager::onSelectFinished);
        // The annotation mode selects text over the pages the read mode last asked about.
        if (auto read = qSharedPointerObjectCast<ReadModeManager>(controller->getModePtr(PDFModeRead)))
            QObject::connect(read.data(), &ReadModeManager::toSynchronizeData, annot.data(),
                             &AnnotModeManager::onSynchronizeData);
        return annot;
    }
    default:
        // Edit, crop and search managers join here as those modes are built.
        return {};
    }
}

} // namespace

void installModeManagers()
{
    DocBusinessController::setModeMaker(&makeModeManager);
    if (!PageAnnotMaker::instance())
        PageAnnotMaker::install(new PageAnnotItems);
}
