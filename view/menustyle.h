#pragma once

#include <QProxyStyle>

// Proxy style of the program's small pop-up menus: 20 px icons and texts without kerning.
class MenuStyle : public QProxyStyle
{
    Q_OBJECT
public:
    MenuStyle();
    ~MenuStyle() override;

    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
    int pixelMetric(QStyle::PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};
