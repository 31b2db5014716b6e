/*
 * Answers Qt's search for a PNG reader and hands the decoding to an inner QImageReader. That
 * reader searches the plug-ins again, this one included, so the handler raises a per-thread
 * counter around its reads and queries, and capabilities() answers nothing while it is up. Without
 * the counter the plug-in would be handed its own request again and recurse.
 */
#include "imageformats/pngformatplugin.h"

#include <QIODevice>
#include <QImage>
#include <QImageReader>

#include <memory>

namespace {

// The eight bytes that open every PNG file.
const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);

// While a handler reads through Qt's reader, the plug-in steps aside so that the reader takes its built-in handler.
thread_local int t_forwarding = 0;

// Raises the counter for one scope and lowers it on every way out. A copy would lower it twice,
// hence the deleted copies.
struct Forwarding
{
    Forwarding() { ++t_forwarding; }
    ~Forwarding() { --t_forwarding; }
    Forwarding(const Forwarding &) = delete;
    Forwarding &operator=(const Forwarding &) = delete;
};

bool startsAsPng(QIODevice *device)
{
    // peek leaves the read position alone, so the decoder still finds the signature at the start.
    return device && device->isReadable() && device->peek(kSignature.size()) == kSignature;
}

// Forwards reads and options to its own QImageReader, which is created on first use and kept, so
// that options set earlier apply to the later read.
class PngHandler : public QImageIOHandler
{
public:
    bool canRead() const override
    {
        if (!startsAsPng(device()))
            return false;
        setFormat("png");
        return true;
    }

    bool read(QImage *image) override
    {
        // Must be in place before the inner reader is asked for anything, since that is when it
        // looks for its handler.
        Forwarding forwarding;
        QImage result = reader().read();
        if (result.isNull())
            return false;
        *image = std::move(result);
        return true;
    }

    bool supportsOption(ImageOption option) const override
    {
        switch (option) {
        case Size:
        case ScaledSize:
        case ClipRect:
        case ScaledClipRect:
        case Description:
        case ImageFormat:
        case ImageTransformation:
            return true;
        default:
            return false;
        }
    }

    QVariant option(ImageOption option) const override
    {
        Forwarding forwarding;
        switch (option) {
        case Size:
            return reader().size();
        case ScaledSize:
            return reader().scaledSize();
        case ClipRect:
            return reader().clipRect();
        case ScaledClipRect:
            return reader().scaledClipRect();
        case ImageFormat:
            return int(reader().imageFormat());
        case ImageTransformation:
            // Applied by the reader that asks, when it turns images.
            return int(reader().transformation());
        case Description: {
            // The form Qt's reader parses: "key: text" entries separated by blank lines.
            QStringList entries;
            const QStringList keys = reader().textKeys();
            for (const QString &key : keys)
                entries << key + QStringLiteral(": ") + reader().text(key).simplified();
            return entries.join(QStringLiteral("\n\n"));
        }
        default:
            return QVariant();
        }
    }

    void setOption(ImageOption option, const QVariant &value) override
    {
        // No Forwarding needed: these setters only store the value in the inner reader, which uses
        // it when it reads.
        switch (option) {
        case ScaledSize:
            reader().setScaledSize(value.toSize());
            break;
        case ClipRect:
            reader().setClipRect(value.toRect());
            break;
        case ScaledClipRect:
            reader().setScaledClipRect(value.toRect());
            break;
        default:
            break;
        }
    }

private:
    QImageReader &reader() const
    {
        // Made late because the device arrives through setDevice, after construction. With
        // detection off the reader keeps to "png" and does not try other formats by content.
        if (!m_reader) {
            m_reader = std::make_unique<QImageReader>(device(), QByteArray("png"));
            m_reader->setAutoDetectImageFormat(false);
        }
        return *m_reader;
    }

    mutable std::unique_ptr<QImageReader> m_reader;
};

} // namespace

QImageIOPlugin::Capabilities VyxPngFormatPlugin::capabilities(QIODevice *device, const QByteArray &format) const
{
    if (t_forwarding > 0)
        return {};
    // A query by name may come without a device and is answered from the name alone. CanWrite is
    // never reported, which leaves writing to others.
    if (format == "png")
        return (!device || device->isReadable()) ? CanRead : Capabilities();
    // Without a name the signature decides. Any other name, "jpg" for instance, gets nothing even
    // if the data is PNG.
    return format.isEmpty() && startsAsPng(device) ? CanRead : Capabilities();
}

QImageIOHandler *VyxPngFormatPlugin::create(QIODevice *device, const QByteArray &format) const
{
    auto *handler = new PngHandler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? QByteArray("png") : format);
    return handler;
}
