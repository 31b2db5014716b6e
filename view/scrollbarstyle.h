#pragma once

#include <QList>
#include <QPixmap>
#include <QProxyStyle>

class QStyleOptionSlider;

// Proxy style of the page view's scroll bars: they look exactly as the program's style draws them, but the groove
// comes from a cached image. Fusion fills the groove with a gradient, and Qt's raster engine hands every tall
// gradient fill (each row a span) to the global thread pool in pieces while the painting thread waits; the page
// view's bar repaints at every scroll step. The cached groove is copied row by row instead. Only for Fusion, whose
// groove depends on the bar's size, state and palette alone; other styles draw through unchanged.
class ScrollBarStyle : public QProxyStyle
{
    Q_OBJECT
public:
    ScrollBarStyle();
    ~ScrollBarStyle() override;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;

    // Whether this style draws grooves from its cache (the base style is Fusion without transient bars).
    bool cachesGrooves() const;
    // Grooves held (for the tests).
    int cachedGrooveCount() const { return int(m_grooves.size()); }

private:
    struct Groove
    {
        QSize size;
        int density = 1;
        int state = 0;
        int direction = 0;
        int orientation = 0;
        int activeControls = 0;
        qint64 palette = 0;
        QPixmap pixmap; // null: this groove is not opaque, it is drawn with the rest
    };

    const Groove &groove(const QStyleOptionSlider &bar, int density, const QPainter &target,
                         const QWidget *widget) const;

    mutable QList<Groove> m_grooves; // the latest first
};
