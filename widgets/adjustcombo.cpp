/*
 * Fits the list's width to the items whenever the box is shown, and signals around the popup.
 */
#include "widgets/adjustcombo.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QIcon>

AdjustCombo::AdjustCombo(QWidget *parent) : QComboBox(parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
}

int AdjustCombo::calcFitWidth() const
{
    // Compared by number of characters; the first of equals wins.
    QString longest;
    for (int i = 0; i < count(); ++i) {
        const QString text = itemText(i);
        if (text.size() > longest.size())
            longest = text;
    }
    int iconWidth = 0;
    if (count() > 0) {
        const QIcon icon = itemIcon(0);
        if (!icon.isNull())
            iconWidth = icon.actualSize(QSize(24, 24), QIcon::Normal, QIcon::Off).width();
    }
    const int textWidth = longest.isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(longest);
    // Text of 190 plus an icon of 24 is capped at 200, but a box 250 wide still gives 250.
    return qMax(qMax(width(), qMin(textWidth + iconWidth, 200)), 40);
}

void AdjustCombo::showEvent(QShowEvent *event)
{
    QComboBox::showEvent(event);
    view()->setFixedWidth(calcFitWidth());
}

void AdjustCombo::showPopup()
{
    // Sent first, so that a directly connected slot runs before the list opens.
    Q_EMIT showItemView();
    QComboBox::showPopup();
}

void AdjustCombo::hidePopup()
{
    QComboBox::hidePopup();
    Q_EMIT hideItemView();
}
