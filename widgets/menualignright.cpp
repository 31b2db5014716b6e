/*
 * A proxy style that paints menu items itself and passes other controls on to the base style. For
 * each item it fills the background, then draws the icon, the label and the shortcut over it, so
 * the fill has to come first.
 */
#include "widgets/menualignright.h"

#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QWidget>

void MenuAlignRight::polish(QWidget *widget)
{
    QFont font = widget->font();
    font.setKerning(false);
    widget->setFont(font);
    QProxyStyle::polish(widget);
}

void MenuAlignRight::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    // The cast gives null for an option of another type, which then takes the base style's path.
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (element != CE_MenuItem || !item || item->version < 1) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QRect r = item->rect;
    const int s = proxy()->pixelMetric(PM_SmallIconSize, option, widget);
    const bool selected = item->state & State_Selected;
    painter->save();
    painter->fillRect(r, selected ? QColor(QStringLiteral("#0078d7")) : QColor(Qt::white));
    if (!item->icon.isNull()) {
        // With an icon size of 16 in a row 34 high, the icon starts 4 from the left and 9 from the
        // top, and the text starts at 24.
        const QRect iconRect(r.left() + 4, r.top() + (r.height() - s) / 2, s, s);
        item->icon.paint(painter, iconRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }
    const QStringList parts = item->text.split(QLatin1Char('\t'));
    // value() gives an empty string for a missing part, so an item without a tab has a label and
    // no shortcut.
    const QString label = parts.value(0);
    const QString shortcut = parts.value(1);
    const QRect textRect(QPoint(r.left() + s + 8, r.top()), QPoint(r.right(), r.bottom()));
    painter->setPen(selected ? Qt::white : Qt::black);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, label);
    if (!shortcut.isEmpty()) {
        painter->setPen(selected ? Qt::white : Qt::gray);
        painter->drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, shortcut);
    }
    painter->restore();
}
