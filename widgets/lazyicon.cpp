#include "widgets/lazyicon.h"

#include <QIconEngine>
#include <QPainter>

namespace {

class LazyIconEngine : public QIconEngine
{
public:
    explicit LazyIconEngine(const QString &path) : m_path(path) {}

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
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addFile(fileName, size, mode, state);
    }
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addPixmap(pixmap, mode, state);
    }
    QString key() const override { return QStringLiteral("corvandell-lazy"); }
    QIconEngine *clone() const override
    {
        auto *copy = new LazyIconEngine(m_path);
        copy->m_icon = m_icon;
        copy->m_loaded = m_loaded;
        return copy;
    }
    // Answered without reading the file: buttons and menus ask while laying out. The paths are the program's own
    // resources.
    bool isNull() override { return m_path.isEmpty(); }

private:
    QIcon &icon()
    {
        if (!m_loaded) {
            m_loaded = true;
            m_icon = QIcon(m_path);
        }
        return m_icon;
    }

    QString m_path;
    QIcon m_icon;
    bool m_loaded = false;
};

} // namespace

QIcon lazyIcon(const QString &path)
{
    if (path.isEmpty())
        return QIcon();
    return QIcon(new LazyIconEngine(path));
}
