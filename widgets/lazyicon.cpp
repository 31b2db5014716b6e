#include "widgets/lazyicon.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <memory>

namespace {

// An SVG file: parsed once, when first drawn or measured, and each size rendered once.
// Qt's own SVG icon parses the file when the icon is made, again for every size it renders, and once more for each
// size it is measured at. Copies of an icon share it.
class SvgPicture
{
public:
    explicit SvgPicture(const QString &path) : m_path(path) {}

    // As Qt's SVG icon draws it: the picture's own size scaled into `size`, on a transparent premultiplied image;
    // the other modes made from it by the application's style.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode)
    {
        const quint64 key = (quint64(quint32(size.width())) << 32) | (quint64(quint32(size.height())) << 2) | mode;
        const auto cached = m_pixmaps.constFind(key);
        if (cached != m_pixmaps.cend())
            return *cached;
        if (mode != QIcon::Normal) {
            QPixmap pixmap = this->pixmap(size, QIcon::Normal);
            if (!pixmap.isNull()) {
                QStyleOption option;
                option.palette = QGuiApplication::palette();
                const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
                if (!generated.isNull())
                    pixmap = generated;
            }
            m_pixmaps.insert(key, pixmap);
            return pixmap;
        }
        QPixmap pixmap;
        QSize actual = defaultSize();
        if (!actual.isNull())
            actual.scale(size, Qt::KeepAspectRatio);
        if (!actual.isEmpty()) {
            QImage image(actual, QImage::Format_ARGB32_Premultiplied);
            image.fill(0x00000000);
            QPainter painter(&image);
            renderer().render(&painter);
            painter.end();
            pixmap = QPixmap::fromImage(image);
        }
        m_pixmaps.insert(key, pixmap);
        return pixmap;
    }

    QSize defaultSize()
    {
        return renderer().isValid() ? renderer().defaultSize() : QSize();
    }

private:
    QSvgRenderer &renderer()
    {
        if (!m_renderer)
            m_renderer = std::make_unique<QSvgRenderer>(m_path);
        return *m_renderer;
    }

    QString m_path;
    std::unique_ptr<QSvgRenderer> m_renderer;
    QHash<quint64, QPixmap> m_pixmaps;
};

class LazyIconEngine : public QIconEngine
{
public:
    explicit LazyIconEngine(const QString &path) : m_path(path) {}

    // As Qt's SVG icon paints: the picture for the rectangle's device pixels, drawn into it.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        if (svgPicture()) {
            QSize size = rect.size();
            if (painter->device())
                size *= painter->device()->devicePixelRatio();
            painter->drawPixmap(rect, pixmap(size, mode, state));
            return;
        }
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // Without a widgets application there is no style to make the other modes: they show the picture as it is.
        if (SvgPicture *svg = svgPicture())
            return svg->pixmap(size, hasStyle() ? mode : QIcon::Normal);
        return icon().pixmap(size, mode, state);
    }
    // Qt asks for the device pixels' size; a picture is drawn at any size.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        if (svgPicture())
            return pixmap(size, mode, state);
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // Every mode of one SVG file has the size of its normal picture.
        if (SvgPicture *svg = svgPicture())
            return svg->pixmap(size, QIcon::Normal).size();
        return icon().actualSize(size, mode, state);
    }
    // A picture has no fixed sizes.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        if (svgPicture())
            return {};
        return icon().availableSizes(mode, state);
    }
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // An icon made from a file through the plug-in is handed that file again: it is this icon's own.
        if (fileName == m_path && mode == QIcon::Normal && state == QIcon::Off && m_kind != Kind::Other)
            return;
        becomeQtIcon().addFile(fileName, size, mode, state);
    }
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        becomeQtIcon().addPixmap(pixmap, mode, state);
    }
    QString key() const override { return QStringLiteral("corvandell-lazy"); }
    QIconEngine *clone() const override
    {
        auto *copy = new LazyIconEngine(m_path);
        copy->m_icon = m_icon;
        copy->m_loaded = m_loaded;
        copy->m_kind = m_kind;
        copy->m_svg = m_svg;
        return copy;
    }
    // Answered without reading the file: buttons and menus ask while laying out. The paths are the program's own
    // resources.
    bool isNull() override { return m_path.isEmpty(); }

private:
    enum class Kind { Unknown, Svg, Other };

    SvgPicture *svgPicture()
    {
        if (m_kind == Kind::Unknown) {
            const bool svg = m_path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ||
                             (QFileInfo(m_path).suffix().isEmpty() && startsAsSvg(m_path));
            m_kind = svg ? Kind::Svg : Kind::Other;
            if (svg)
                m_svg = std::make_shared<SvgPicture>(m_path);
        }
        return m_svg.get();
    }

    // Resource aliases have no suffix; Qt then asks the MIME database, whose first use reads all of its data.
    static bool startsAsSvg(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray head = file.read(512);
        return head.contains("<svg") && !head.startsWith("\x89PNG");
    }

    // The modes other than the normal one come from the widgets' style, as they do for Qt's own icons.
    static bool hasStyle() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

    // Qt's icon of a file that is no SVG picture.
    QIcon &icon()
    {
        if (!m_loaded) {
            m_loaded = true;
            m_icon = QIcon(m_path);
        }
        return m_icon;
    }

    // Further files or pixmaps make the icon Qt's own, holding what it showed so far. An SVG picture goes in as its
    // pixmap: where this engine makes every SVG icon, Qt's icon of that file would be this engine again.
    QIcon &becomeQtIcon()
    {
        if (SvgPicture *svg = svgPicture()) {
            const QPixmap picture = svg->pixmap(svg->defaultSize(), QIcon::Normal);
            m_icon = QIcon();
            if (!picture.isNull())
                m_icon.addPixmap(picture);
            m_loaded = true;
        }
        m_kind = Kind::Other;
        m_svg.reset();
        return icon();
    }

    QString m_path;
    // An SVG file, drawn without Qt's icon; with files or pixmaps added, the icon is Qt's.
    Kind m_kind = Kind::Unknown;
    std::shared_ptr<SvgPicture> m_svg;
    QIcon m_icon;
    bool m_loaded = false;
};

} // namespace

QIconEngine *newLazyIconEngine(const QString &path)
{
    return new LazyIconEngine(path);
}

QIcon lazyIcon(const QString &path)
{
    if (path.isEmpty())
        return QIcon();
    return QIcon(newLazyIconEngine(path));
}
