/*
 * Returns the two tool bar extension icons as placeholders that fetch the real icon from the base
 * style on first use, and passes other requests on unchanged. The engine's drawing and measuring
 * calls go through icon(), which asks the style once and keeps the result.
 */
#include "widgets/appstyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>

namespace {

// Asks the style for the icon at the first use, with no option or widget: the extension icons depend on neither.
class DeferredStandardIconEngine : public QIconEngine
{
public:
    DeferredStandardIconEngine(QStyle *style, QStyle::StandardPixmap which) : m_style(style), m_which(which) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Asked when the icon is set; the icon is read only when drawn or measured.
    bool isNull() override { return m_read && m_icon.isNull(); }
    QString key() const override { return QStringLiteral("AppStyleDeferred"); }
    // A copy takes over an icon already read; one made earlier asks the style for itself.
    QIconEngine *clone() const override
    {
        auto *copy = new DeferredStandardIconEngine(m_style, m_which);
        copy->m_icon = m_icon;
        copy->m_read = m_read;
        return copy;
    }

private:
    const QIcon &icon()
    {
        if (!m_read) {
            // Set even when the style is gone: the icon then stays empty, and isNull() answers
            // true from here on.
            m_read = true;
            if (m_style)
                m_icon = m_style->standardIcon(m_which);
        }
        return m_icon;
    }

    // An icon may outlive the style, and this pointer then becomes null instead of dangling.
    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QIcon m_icon;
    bool m_read = false;
};

} // namespace

AppStyle::AppStyle() : QProxyStyle() {}

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const
{
    // The engine is given the base style, since asking this one would only yield another deferred
    // icon, without end. QIcon takes ownership of the engine.
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton)
        return QIcon(new DeferredStandardIconEngine(baseStyle(), icon));
    return QProxyStyle::standardIcon(icon, option, widget);
}
