/*
 * Replaces two icon sizes and one margin with fixed values and leaves every other metric to the
 * base style.
 */
#include "widgets/iconsizeproxystyle.h"

// QProxyStyle takes ownership of baseStyle, so the caller must not delete it.
IconSizeProxyStyle::IconSizeProxyStyle(QStyle *baseStyle, int iconSize) : QProxyStyle(baseStyle), m_iconSize(iconSize)
{
}

int IconSizeProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case QStyle::PM_SmallIconSize:
    case QStyle::PM_LineEditIconSize:
        return m_iconSize;
    case QStyle::PM_LineEditIconMargin:
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}
