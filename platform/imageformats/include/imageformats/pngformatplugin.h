#pragma once

#include <QImageIOPlugin>

// Reads PNG for Qt's image I/O through Qt's own PNG reader. Qt asks every image-format plug-in whether it reads a
// format before it tries its built-in readers, which loads all of them (and the TIFF, WebP and MNG libraries under
// them) at the first image read of the process, PNG included. As the plug-in named for "png" this one answers
// first, so a PNG read by name or file suffix loads no other plug-in. Reading only: PNG writes go to Qt's writer.
// Linked statically: Q_IMPORT_PLUGIN(VyxPngFormatPlugin) in the program.
class VyxPngFormatPlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "../../src/pngformat.json")
public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;
};
