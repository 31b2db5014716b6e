#pragma once

#include <QList>
#include <QString>

// Values shared by several subsystems. Each translation unit has its own copy; all copies are equal.

// Zoom steps of the document view, in percent, ascending.
static const QList<double> zoomValueList = {1,   8.33, 12.5, 25,  33.33, 50,  66.67, 75,   100, 125,
                                            150, 200,  300,  400, 600,   800, 1600,  3200, 6400};

// Font sizes of the edit panels, in points, ascending.
static const QList<double> fontSizeList = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// The list size one step up (the first greater than v) or down (the last smaller); v itself beyond either end.
static inline double stepFontSize(double v, bool up)
{
    if (up) {
        for (double size : fontSizeList) {
            if (size > v)
                return size;
        }
        return v;
    }
    for (auto it = fontSizeList.crbegin(); it != fontSizeList.crend(); ++it) {
        if (*it < v)
            return *it;
    }
    return v;
}

// Host of the outgoing-link service; a build setting, empty unless configured.
#ifndef LINK_REDIRECT_HOST
#define LINK_REDIRECT_HOST ""
#endif

// Base address of outgoing web links: "https://" + host + "/go".
static const QString linkRedirectUrl = QStringLiteral("https://") + QStringLiteral(LINK_REDIRECT_HOST)
                                       + QStringLiteral("/go");
