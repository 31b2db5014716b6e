/*
 * Compares icons whose drawing is put off until they are needed with ordinary QIcons. One test
 * rewrites an SVG file between making, drawing and copying a lazyIcon() to pin down the moment of
 * reading. Another renders the same file through both kinds of icon and compares sizes and pixels,
 * and the last does the same for the standard icons of AppStyle and its base style.
 */
#include "support/svgpicture.h"
#include "support/testmain.h"
#include "widgets/appstyle.h"
#include "widgets/lazyicon.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Renders at 16x16 and reads one pixel in the middle, so it suits pictures that have a flat colour
// there.
QRgb centre(const QIcon &icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().pixel(8, 8);
}

} // namespace

class tst_LazyIcon : public QObject
{
    Q_OBJECT

private slots:
    void readsTheFileWhenFirstDrawn();
    void drawsLikeAPlainIcon_data();
    void drawsLikeAPlainIcon();
    void styleExtensionIconsDrawAsTheBaseStyles_data();
    void styleExtensionIconsDrawAsTheBaseStyles();
};

// Made before its file holds the picture, the icon shows what the file holds when it is drawn; later changes to the
// file no longer matter, and copies share what was read.
void tst_LazyIcon::readsTheFileWhenFirstDrawn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("icon.svg"));
    QVERIFY(writeSvgPicture(path, "#ff0000"));
    const QIcon icon = lazyIcon(path);
    QVERIFY(!icon.isNull());
    // The file turns from red to blue after the icon is made but before it is drawn. Blue below
    // means the read happened at drawing; red would mean lazyIcon() had read it already.
    QVERIFY(writeSvgPicture(path, "#0000ff"));
    QCOMPARE(centre(icon), qRgb(0, 0, 255));
    QVERIFY(writeSvgPicture(path, "#00ff00"));
    // Copied after the first drawing, when the file is already green. Blue from the copy shows
    // that it did not go back to the file.
    const QIcon copy = icon;
    QCOMPARE(centre(copy), qRgb(0, 0, 255));
    // An empty path is recognised at once and gives a null icon, without waiting for a drawing.
    QVERIFY(lazyIcon(QString()).isNull());
}

void tst_LazyIcon::drawsLikeAPlainIcon_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("svg") << QStringLiteral("wide.svg");
    // Resource aliases name SVG files without a suffix.
    QTest::newRow("no suffix") << QStringLiteral("wide_svg");
}

// Sizes, every mode and painting match the icon Qt makes from the same file.
void tst_LazyIcon::drawsLikeAPlainIcon()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><circle cx='10' cy='5' r='4' "
               "fill='#336699'/></svg>");
    // Closing flushes the buffered bytes, so both icons find the complete picture on disk.
    file.close();
    const QIcon plain(path);
    const QIcon lazy = lazyIcon(path);
    // The picture is 20 by 10, so the square sizes also test how the aspect ratio is kept, and
    // 40x20 tests scaling up.
    for (const QSize size : {QSize(16, 16), QSize(24, 24), QSize(40, 20)}) {
        QCOMPARE(lazy.actualSize(size), plain.actualSize(size));
        QCOMPARE(lazy.pixmap(size).toImage(), plain.pixmap(size).toImage());
        for (const QIcon::Mode mode : {QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            QCOMPARE(lazy.actualSize(size, mode), plain.actualSize(size, mode));
            QCOMPARE(lazy.pixmap(size, mode).toImage(), plain.pixmap(size, mode).toImage());
            QCOMPARE(lazy.pixmap(size, mode, QIcon::On).toImage(), plain.pixmap(size, mode, QIcon::On).toImage());
        }
    }
    QImage a(32, 32, QImage::Format_ARGB32_Premultiplied);
    QImage b = a;
    // New images hold undefined pixels and painting blends over them, so both are cleared to make
    // the result depend on the icons alone. b shares its data with a until a fill detaches it.
    a.fill(Qt::transparent);
    b.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is compared.
        QPainter painter(&a);
        plain.paint(&painter, a.rect());
    }
    {
        QPainter painter(&b);
        lazy.paint(&painter, b.rect());
    }
    QCOMPARE(b, a);
}

void tst_LazyIcon::styleExtensionIconsDrawAsTheBaseStyles_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("horizontal") << int(QStyle::SP_ToolBarHorizontalExtensionButton);
    QTest::newRow("vertical") << int(QStyle::SP_ToolBarVerticalExtensionButton);
    QTest::newRow("other icons are the base style's own") << int(QStyle::SP_TitleBarCloseButton);
}

// The application style's overflow icons, read when drawn, draw as its base style's.
void tst_LazyIcon::styleExtensionIconsDrawAsTheBaseStyles()
{
    QFETCH(int, which);
    const auto icon = QStyle::StandardPixmap(which);
    AppStyle style;
    QStyle *base = style.baseStyle();
    const QIcon deferred = style.standardIcon(icon);
    // Taken from the very style object that AppStyle wraps, so a difference can only come from
    // what AppStyle does itself.
    const QIcon plain = base->standardIcon(icon);
    QVERIFY(!deferred.isNull());
    for (const QSize size : {QSize(10, 10), QSize(16, 16), QSize(32, 32)}) {
        QCOMPARE(deferred.actualSize(size), plain.actualSize(size));
        QCOMPARE(deferred.pixmap(size).toImage(), plain.pixmap(size).toImage());
        QCOMPARE(deferred.pixmap(size, QIcon::Disabled).toImage(), plain.pixmap(size, QIcon::Disabled).toImage());
    }
    // Equal pixels at three sizes would not reveal a different list of offered sizes, so the list
    // is compared too.
    QCOMPARE(deferred.availableSizes(), plain.availableSizes());
}

VYX_TEST_MAIN(tst_LazyIcon)
#include "tst_lazyicon.moc"
