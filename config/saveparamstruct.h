#pragma once

#include <QDateTime>
#include <QString>

// The session state remembered between runs (group "SaveParam"), read and written whole by appConfig.
struct SaveParamStruct
{
    bool bottomBarPin = true;
    int viewType = 0;
    int fitViewType = 0;
    bool aiPolicy = false;
    bool convertOcrTip = false;
    QString lastSaveDir;
    QString lastOpenDir;
    QDateTime startUpDt;
    bool researchWidgetShow = true;
    bool researchAfterMod = false;
};
