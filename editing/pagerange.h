#pragma once

#include <QRectF>
#include <QtGlobal>

class PageItem;

// A move of something spanning [low, high] along one axis, limited so that it does not end past the page's
// [pageLow, pageHigh] on that axis. Something already past an edge is not pulled back, only kept from going
// further out.
inline double keepMoveOnPage(double delta, double low, double high, double pageLow, double pageHigh)
{
    const double least = qMin(0.0, pageLow - low);
    const double most = qMax(0.0, pageHigh - high);
    return qBound(least, delta, most);
}

// The page item's area (the page as shown, within its crop box) in page space; null without a page. Takes the
// engine lock.
QRectF shownPageArea(PageItem *page);
