#pragma once

#include "app/framework.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "document/docbusinesscontroller.h"
#include "mainwindow/doctabpage.h"
#include "support/testenv.h"

#include <pdfengine/vyxengine.h>

#include <QDir>
#include <QResource>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// Engine, task thread and resources for the tests that open real documents.
namespace doctestenv {

// What the open helpers answer when no result came: a code no open gives.
constexpr OpenResult kNoOpenAnswer = static_cast<OpenResult>(-100);

inline bool start()
{
    QStandardPaths::setTestModeEnabled(true);
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc"));
    Singleton<Framework>::instance();
    return VYX_Init();
}

inline void stop()
{
    Singleton<TaskManager>::instance()->quit(2000);
    Singleton<TaskManager>::destroy();
    VYX_UnInit();
}

// Opens path in page and waits for the result; the result code, or kNoOpenAnswer when none came.
inline OpenResult openAndWait(DocTabPage &page, const QString &path, const QString &password = QString())
{
    QSignalSpy finished(page.getDocBC().data(), &DocBusinessController::openFileFinish);
    Q_EMIT page.openFile(path, password);
    if (!finished.wait(10000))
        return kNoOpenAnswer;
    return finished.last().at(0).value<DocOpenRspParam>().result;
}

} // namespace doctestenv
