#pragma once

#include <QProxyStyle>

// A menu style that paints each item's label at the left and its shortcut (the text after a tab) at the right.
class MenuAlignRight : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};
