#pragma once

#include <QProxyStyle>

// A proxy style with a fixed icon size for menus and line edits; users keep one per process for their context
// menus.
class IconSizeProxyStyle : public QProxyStyle
{
    Q_OBJECT
public:
    IconSizeProxyStyle(QStyle *baseStyle, int iconSize);

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    int m_iconSize;
};
