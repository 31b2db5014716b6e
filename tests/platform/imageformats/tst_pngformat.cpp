#include <imageformats/pngformatplugin.h>

#include "support/testmain.h"
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "pngsample.h"

Q_IMPORT_PLUGIN(VyxPngFormatPlugin)

namespace {

// Qt's image plug-ins loaded into this process.
QStringList loadedImagePlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no maps>")};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (line.contains("/imageformats/")) {
            const QString path = QString::fromLatin1(line.mid(line.lastIndexOf(' ') + 1));
            if (!found.contains(path))
                found << path;
        }
    }
    return found;
}

} // namespace

class tst_PngFormat : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_png;

private slots:
    void initTestCase()
    {
        // Written, and read by Qt alone, in a process without this plug-in.
        const QString probe = QCoreApplication::applicationDirPath() + QStringLiteral("/pngformat_probe");
        QCOMPARE(QProcess::execute(probe, {m_dir.path()}), 0);
        m_png = m_dir.filePath(QStringLiteral("sample.png"));
        QVERIFY(QFile::exists(m_png));
        QVERIFY(loadedImagePlugins().isEmpty());
    }

    // Every way the program reads a PNG by name gives Qt's own decoding, options included, and loads no image
    // plug-in of Qt's.
    void readsWithoutOtherPlugins_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("image from file") << 0;
        QTest::newRow("pixmap from file") << 1;
        QTest::newRow("icon from file") << 2;
        QTest::newRow("reader, scaled") << 3;
        QTest::newRow("reader, clipped") << 4;
        QTest::newRow("data, format named") << 5;
    }
    void readsWithoutOtherPlugins()
    {
        QFETCH(int, way);
        QImage expected = pngtest::sample();
        QImage read;
        switch (way) {
        case 0:
            read = QImage(m_png);
            break;
        case 1:
            read = QPixmap(m_png).toImage();
            break;
        case 2: {
            QIcon icon(m_png);
            QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(40, 30)});
            read = icon.pixmap(QSize(40, 30)).toImage();
            break;
        }
        case 3: {
            QImageReader reader(m_png);
            QCOMPARE(reader.size(), QSize(40, 30));
            QCOMPARE(reader.text(QStringLiteral("Title")), QStringLiteral("kept"));
            reader.setScaledSize(pngtest::kScaled);
            read = reader.read();
            expected = QImage(m_dir.filePath(QStringLiteral("scaled.png")));
            QCOMPARE(expected.size(), pngtest::kScaled);
            break;
        }
        case 4: {
            QImageReader reader(m_png);
            reader.setClipRect(pngtest::kClip);
            read = reader.read();
            expected = QImage(m_dir.filePath(QStringLiteral("clipped.png")));
            QCOMPARE(expected, pngtest::sample().copy(pngtest::kClip));
            break;
        }
        case 5: {
            // Data has no file suffix: the format is named and not guessed, else Qt asks every plug-in.
            QFile file(m_png);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QBuffer buffer;
            buffer.setData(file.readAll());
            QImageReader reader(&buffer, "png");
            reader.setAutoDetectImageFormat(false);
            read = reader.read();
            break;
        }
        }
        QVERIFY(!read.isNull());
        // Pixmaps keep premultiplied pixels, which drop the colour of transparent ones.
        QCOMPARE(read.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        QCOMPARE(loadedImagePlugins(), QStringList());
    }

    // Not a PNG: the read fails as Qt's own would, and the file is left to whoever reads it.
    void notAPng()
    {
        const QString path = m_dir.filePath(QStringLiteral("broken.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
        file.close();
        QImageReader reader(path);
        QVERIFY(reader.read().isNull());
        QVERIFY(QImage(path).isNull());
    }
};

VYX_TEST_MAIN(tst_PngFormat)

#include "tst_pngformat.moc"
