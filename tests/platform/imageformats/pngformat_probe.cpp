// Qt's own PNG reading, without the program's PNG plug-in, for tst_pngformat: writes sample.png (with a text entry)
// into the folder given, and Qt's scaled and clipped reads of it as scaled.png and clipped.png. Qt's PNG writer asks
// every image plug-in, which the test process must not load, so the files are made here.
#include "pngsample.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QImageWriter writer(dir.filePath(QStringLiteral("sample.png")), "png");
    writer.setText(QStringLiteral("Title"), QStringLiteral("kept"));
    if (!writer.write(pngtest::sample()))
        return 1;
    QImageReader scaled(dir.filePath(QStringLiteral("sample.png")));
    scaled.setScaledSize(pngtest::kScaled);
    QImageReader clipped(dir.filePath(QStringLiteral("sample.png")));
    clipped.setClipRect(pngtest::kClip);
    const bool ok = scaled.read().save(dir.filePath(QStringLiteral("scaled.png")), "png") &&
                    clipped.read().save(dir.filePath(QStringLiteral("clipped.png")), "png");
    return ok ? 0 : 1;
}
