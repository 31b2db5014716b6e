#pragma once

#include <QColor>
#include <QProxyStyle>

namespace vyxribbon {

// The ribbon's style over the application style: no mnemonic underlines, 16 px menu and small-button icons, and
// tool-button menu arrows drawn as thin chevrons. Colours and borders come from the style sheet.
class VyxPdfStyle : public QProxyStyle
{
    Q_OBJECT
public:
    VyxPdfStyle();
    ~VyxPdfStyle() override;

    // The colour with its HSL lightness moved the given percent of the way towards white (lightColor) or black
    // (darkColor); hue, saturation and alpha are kept. darkColor takes the step with either sign, so a table of
    // signed steps can pass a negative one unchanged. Steps are clamped to 0..100.
    static QColor lightColor(const QColor &color, int percent);
    static QColor darkColor(const QColor &color, int percent);

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

} // namespace vyxribbon
