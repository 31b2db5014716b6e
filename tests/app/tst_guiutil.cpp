#include "app/guiutil.h"
#include "support/testmain.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A w x h SVG filled black.
QString writeSvg(const QTemporaryDir &dir, int w, int h)
{
    const QString path = dir.filePath(QStringLiteral("shape_%1x%2.svg").arg(w).arg(h));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                              "viewBox=\"0 0 %1 %2\"><rect width=\"%1\" height=\"%2\" fill=\"#000000\"/></svg>")
                   .arg(w)
                   .arg(h)
                   .toUtf8());
    return path;
}

// Bounding box of the pixels with alpha above half.
QRect opaqueBounds(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class tst_GuiUtil : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void elidesOnlyWhenWider()
    {
        const QFont font = QApplication::font();
        const QString text = QStringLiteral("A fairly long file name.pdf");
        const int width = QFontMetrics(font).horizontalAdvance(text);
        QCOMPARE(GuiUtil::elidedShowText(text, font, width, Qt::ElideRight), text);
        const QString elided = GuiUtil::elidedShowText(text, font, width / 2, Qt::ElideRight);
        QVERIFY(elided != text);
        QVERIFY(elided.endsWith(QChar(0x2026)));
    }

    void textMetrics()
    {
        QFont font = QApplication::font();
        font.setPixelSize(13);
        QCOMPARE(GuiUtil::calcTextWidth(QStringLiteral("Hello"), 13),
                 QFontMetrics(font).horizontalAdvance(QStringLiteral("Hello")));
        const int oneLine = GuiUtil::calcTextHeight(QStringLiteral("word"), 13, 500);
        const int wrapped = GuiUtil::calcTextHeight(QStringLiteral("word word word word word word"), 13, 40);
        QVERIFY(oneLine > 0);
        QVERIFY(wrapped >= 3 * oneLine);
        QVERIFY(GuiUtil::calcTextHeight(QStringLiteral("x"), 13, 0) > 0);
    }

    void svgIsCentredAndFitted_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("drawn");
        QTest::newRow("40x40") << QSize(40, 40) << QRect(0, 10, 40, 20);
        QTest::newRow("41x40") << QSize(41, 40) << QRect(0, 10, 40, 20);
        QTest::newRow("100x20") << QSize(100, 20) << QRect(30, 0, 40, 20);
    }

    void svgIsCentredAndFitted()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, drawn);
        QTemporaryDir dir;
        const QPixmap pixmap = GuiUtil::loadSvgImage(writeSvg(dir, 100, 50), size);
        QCOMPARE(pixmap.size(), size);
        QCOMPARE(pixmap.devicePixelRatio(), 1.0);
        QCOMPARE(opaqueBounds(pixmap.toImage()), drawn);
    }

    void unreadableFilesGiveNullPixmaps()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.svg"));
        QVERIFY(GuiUtil::loadSvgImage(missing, QSize(32, 32)).isNull());
        QVERIFY(GuiUtil::getFitImage(missing, QRect(0, 0, 50, 50)).isNull());
        QCOMPARE(GuiUtil::drawHandleCursor(missing, QSize(32, 32)).shape(), Qt::ArrowCursor);
        const QString zero = writeSvg(dir, 0, 0);
        QVERIFY(GuiUtil::loadSvgImage(zero, QSize(32, 32)).isNull());
        QVERIFY(GuiUtil::loadSvgImage(writeSvg(dir, 10, 10), QSize(0, 0)).isNull());
        QVERIFY(GuiUtil::rotatePixmap(QPixmap(), 90).isNull());
    }

    void cursorHotSpotIsCentre()
    {
        QTemporaryDir dir;
        const QCursor cursor = GuiUtil::drawHandleCursor(writeSvg(dir, 16, 16), QSize(32, 32));
        QCOMPARE(cursor.hotSpot(), QPoint(15, 15));
    }

    void fitImageForHighDensity()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("image.png"));
        QImage image(200, 100, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));
        const QPixmap fitted = GuiUtil::getFitImage(path, QRect(0, 0, 50, 50));
        QCOMPARE(fitted.size(), QSize(100, 50));
        QCOMPARE(fitted.devicePixelRatio(), 2.0);
    }

    void rotateKeepsSize()
    {
        QPixmap source(100, 40);
        source.fill(Qt::blue);
        const QPixmap rotated = GuiUtil::rotatePixmap(source, 90);
        QCOMPARE(rotated.size(), QSize(100, 40));
        const QImage image = rotated.toImage();
        // The centre stays covered; the left end now lies outside the 40-pixel-wide rotated band.
        QCOMPARE(image.pixelColor(50, 20), QColor(Qt::blue));
        QCOMPARE(qAlpha(image.pixel(5, 20)), 0);
    }
};

VYX_TEST_MAIN(tst_GuiUtil)
#include "tst_guiutil.moc"
