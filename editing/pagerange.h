#pragma once

#include <QtGlobal>

// A move of something spanning [low, high] along one axis, limited so that it does not end past the page's
// [pageLow, pageHigh] on that axis. Something already past an edge is not pulled back, only kept from going
// further out.
inline double keepMoveOnPage(double delta, double low, double high, double pageLow, double pageHigh)
{
    const double least = qMin(0.0, pageLow - low);
    const double most = qMax(0.0, pageHigh - high);
    return qBound(least, delta, most);
}
