#pragma once

#include <QMetaType>
#include <QRectF>

// A position of the page view. A snapshot whose scale is zero is empty.
struct ViewSnapshot
{
    qint32 page = 0;
    double scale = 0.0;
    qint32 viewType = 0;
    qint32 fitType = 0;
    QRectF visibleArea;

    bool isEmpty() const { return qFuzzyIsNull(scale); }
};

Q_DECLARE_METATYPE(ViewSnapshot)
