/*
 * Changes font kerning as a widget is polished and the small icon size when asked, leaving
 * everything else to the base style.
 */
#include "view/menustyle.h"

#include <QWidget>

MenuStyle::MenuStyle() : QProxyStyle() {}

MenuStyle::~MenuStyle() = default;

void MenuStyle::polish(QWidget *widget)
{
    if (widget) {
        // A copy, so it must be set back to take effect.
        QFont font = widget->font();
        font.setKerning(false);
        widget->setFont(font);
    }
    QProxyStyle::polish(widget);
}

int MenuStyle::pixelMetric(QStyle::PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == QStyle::PM_SmallIconSize)
        return 20;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
