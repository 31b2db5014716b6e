/*
 * Checks the GUI helpers for text, pictures, cursors and window placement against results worked
 * out by hand. Picture cases write their own small SVG or PNG into a temporary folder, pass its
 * path to a helper, and judge the returned pixmap by its size, its pixel ratio or the pixels it
 * covers. Text cases measure with the same application font that they hand over or expect. The
 * placement case opens real windows, so one of them must actually become active before the helper
 * is called.
 */
#include "app/guiutil.h"
#include "support/testmain.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QScreen>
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
    // QString::arg replaces every occurrence of the lowest-numbered marker, so the first call
    // fills each %1 with the width and the second each %2 with the height.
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
    // A default QRect is null, and uniting it with a pixel gives just that pixel. An image without
    // any opaque pixel therefore returns a null rectangle.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data only supplies the rows for the
// slot it is named after.
class tst_GuiUtil : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void elidesOnlyWhenWider()
    {
        const QFont font = QApplication::font();
        const QString text = QStringLiteral("A fairly long file name.pdf");
        // This is exactly the width the text needs, so the first check sits on the boundary: a
        // text that just fits must come back unchanged.
        const int width = QFontMetrics(font).horizontalAdvance(text);
        QCOMPARE(GuiUtil::elidedShowText(text, font, width, Qt::ElideRight), text);
        const QString elided = GuiUtil::elidedShowText(text, font, width / 2, Qt::ElideRight);
        QVERIFY(elided != text);
        QVERIFY(elided.endsWith(QChar(0x2026)));
    }

    void textMetrics()
    {
        QFont font = QApplication::font();
        // The helpers take their 13 as a pixel size, so the reference font must be set in pixels
        // too, not in points.
        font.setPixelSize(13);
        QCOMPARE(GuiUtil::calcTextWidth(QStringLiteral("Hello"), 13),
                 QFontMetrics(font).horizontalAdvance(QStringLiteral("Hello")));
        const int oneLine = GuiUtil::calcTextHeight(QStringLiteral("word"), 13, 500);
        // A width of 40 forces the six words to wrap. Asking for three lines' height leaves room
        // for fonts that fit two words on a line.
        const int wrapped = GuiUtil::calcTextHeight(QStringLiteral("word word word word word word"), 13, 40);
        QVERIFY(oneLine > 0);
        QVERIFY(wrapped >= 3 * oneLine);
        QVERIFY(GuiUtil::calcTextHeight(QStringLiteral("x"), 13, 0) > 0);
    }

    void svgIsCentredAndFitted_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("drawn");
        // The source is 100x50, twice as wide as high. Scaled to 40 wide it is 20 high, and the 20
        // spare rows split into 10 above and 10 below.
        QTest::newRow("40x40") << QSize(40, 40) << QRect(0, 10, 40, 20);
        // The odd 41st column stays uncovered: the drawing still starts at x 0 and is 40 wide.
        QTest::newRow("41x40") << QSize(41, 40) << QRect(0, 10, 40, 20);
        // Here the height limits: 20/50 gives a scale of 0.4, so 40x20, with (100 - 40) / 2 = 30
        // free columns on the left.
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
        // This file exists and is well formed, but a 0x0 picture has no proportions to scale by.
        // The next check is the reverse: a usable picture and an empty target.
        const QString zero = writeSvg(dir, 0, 0);
        QVERIFY(GuiUtil::loadSvgImage(zero, QSize(32, 32)).isNull());
        QVERIFY(GuiUtil::loadSvgImage(writeSvg(dir, 10, 10), QSize(0, 0)).isNull());
        QVERIFY(GuiUtil::rotatePixmap(QPixmap(), 90).isNull());
    }

    void cursorHotSpotIsCentre()
    {
        QTemporaryDir dir;
        const QCursor cursor = GuiUtil::drawHandleCursor(writeSvg(dir, 16, 16), QSize(32, 32));
        // QRect::center of a 32x32 square gives (0 + 31) / 2 = 15, where half the size would be
        // 16.
        QCOMPARE(cursor.hotSpot(), QPoint(15, 15));
    }

    void fitImageForHighDensity()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("image.png"));
        QImage image(200, 100, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));
        // At a pixel ratio of 2 the 50x50 box offers 100x100 device pixels; a 200x100 image fits
        // in as 100x50 and is shown 50x25.
        const QPixmap fitted = GuiUtil::getFitImage(path, QRect(0, 0, 50, 50));
        QCOMPARE(fitted.size(), QSize(100, 50));
        QCOMPARE(fitted.devicePixelRatio(), 2.0);
    }

    // A box stands centred over its owner's window, else over the active window, and never off the screen.
    void centreOverWindow_data()
    {
        QTest::addColumn<bool>("withOwner");
        QTest::addColumn<QRect>("ownerPlace"); // as parts of the screen: x, y, width, height in percent
        QTest::addColumn<QRect>("activePlace");
        QTest::addColumn<QString>("over"); // "owner", "active" or "edge"
        QTest::newRow("owner, another window active") << true << QRect(5, 5, 40, 40) << QRect(50, 50, 45, 45) << "owner";
        QTest::newRow("no owner: the active window") << false << QRect(5, 5, 40, 40) << QRect(50, 50, 45, 45) << "active";
        // The owner reaches 80 + 40 = 120 percent of the screen, so its centre is the screen's
        // bottom right corner and a box centred there would hang over both edges.
        QTest::newRow("window at the edge") << true << QRect(80, 80, 40, 40) << QRect(5, 5, 40, 40) << "edge";
    }
    void centreOverWindow()
    {
        QFETCH(bool, withOwner);
        QFETCH(QRect, ownerPlace);
        QFETCH(QRect, activePlace);
        QFETCH(QString, over);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const auto place = [&area](QWidget &w, const QRect &p) {
            w.setGeometry(area.x() + area.width() * p.x() / 100, area.y() + area.height() * p.y() / 100,
                          area.width() * p.width() / 100, area.height() * p.height() / 100);
            w.show();
        };
        QWidget owner;
        QWidget active;
        place(owner, ownerPlace);
        place(active, activePlace);
        active.activateWindow();
        // Activation is asynchronous. Without the wait, the row without an owner could run before
        // there is an active window.
        QVERIFY(QTest::qWaitForWindowActive(&active));
        QWidget box;
        box.resize(200, 100);
        GuiUtil::centreOverWindow(&box, withOwner ? &owner : nullptr);
        const QRect placed(box.pos(), box.size());
        if (over == QLatin1String("edge")) {
            QVERIFY(area.contains(placed));
            // The box must be moved back only as far as needed, so that its corner meets the
            // corner of the available area.
            QCOMPARE(placed.bottomRight(), area.bottomRight());
        } else {
            const QPoint centre = (over == QLatin1String("owner") ? owner : active).frameGeometry().center();
            // Percentages and halved sizes round to whole pixels, so one pixel of difference on
            // each axis is allowed.
            QVERIFY((placed.center() - centre).manhattanLength() <= 2);
        }
    }

    void rotateKeepsSize()
    {
        QPixmap source(100, 40);
        source.fill(Qt::blue);
        // Turned upright, the 100x40 source would be 40x100. On the unchanged 100x40 canvas it
        // covers about x 30 to 69, and its ends are cut off above and below.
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
