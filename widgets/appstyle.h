#pragma once

#include <QProxyStyle>

// The application's base style, under its style sheet. The window's menu bar and each tool bar ask the style for
// their overflow button's icon when they are made; the base style then reads several bitmaps at once, for a button
// that shows only when a bar runs out of room. Here those icons are read when first drawn.
class AppStyle : public QProxyStyle
{
    Q_OBJECT
public:
    AppStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
