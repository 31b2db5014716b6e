#include "support/svgpicture.h"
#include "support/testmain.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QRgb centrePixel(const QIcon &icon, QIcon::State state = QIcon::Off)
{
    return icon.pixmap(QSize(16, 16), QIcon::Normal, state).toImage().pixel(8, 8);
}

// The file drawn as Qt draws an SVG picture into an icon's size: its own size scaled in, on transparent pixels.
QImage reference(const QString &path, const QSize &box)
{
    QSvgRenderer renderer(path);
    QSize size = renderer.defaultSize();
    size.scale(box, Qt::KeepAspectRatio);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

} // namespace

// With the program's plug-in folder first, as the program puts it, every SVG icon is read when first drawn: one
// made from a file that is not there yet, by code or by the style sheet, shows the file written afterwards (Qt's own
// engine reads it when the icon is made and keeps nothing).
class tst_SvgIconPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsTheFileWhenFirstDrawn();
    void drawsThePicture_data();
    void drawsThePicture();
    void takesFilesForOtherStates();
};

void tst_SvgIconPlugin::initTestCase()
{
    const QString folder = qEnvironmentVariable("APP_BIN_DIR") + QStringLiteral("/qtplugins");
    QVERIFY2(QFileInfo::exists(folder + QStringLiteral("/iconengines/libcorvandell_svgicon.so")), qPrintable(folder));
    QCoreApplication::addLibraryPath(folder);
}

void tst_SvgIconPlugin::readsTheFileWhenFirstDrawn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString coded = dir.filePath(QStringLiteral("coded.svg"));
    const QString styled = dir.filePath(QStringLiteral("styled.svg"));
    const QIcon icon(coded);
    QVERIFY(!icon.isNull());
    QPushButton button;
    button.setStyleSheet(QStringLiteral("QPushButton { qproperty-icon: url(%1); }").arg(styled));
    button.ensurePolished();
    QVERIFY(writeSvgPicture(coded, "#ff0000"));
    QVERIFY(writeSvgPicture(styled, "#0000ff"));
    QCOMPARE(centrePixel(icon), qRgb(255, 0, 0));
    QCOMPARE(centrePixel(button.icon()), qRgb(0, 0, 255));
    // Read once: a later change of the file no longer shows.
    QVERIFY(writeSvgPicture(coded, "#00ff00"));
    QCOMPARE(centrePixel(icon), qRgb(255, 0, 0));
}

void tst_SvgIconPlugin::drawsThePicture_data()
{
    QTest::addColumn<QSize>("box");
    QTest::newRow("own size") << QSize(20, 10);
    QTest::newRow("square") << QSize(16, 16);
    QTest::newRow("larger") << QSize(64, 48);
}

// Every size, the style's modes and painting, as Qt draws the same picture.
void tst_SvgIconPlugin::drawsThePicture()
{
    QFETCH(QSize, box);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("wide.svg"));
    QVERIFY(writeSvgPicture(path, "#336699", 20, 10));
    const QIcon icon(path);
    const QImage expected = reference(path, box);
    QCOMPARE(icon.actualSize(box), expected.size());
    QCOMPARE(icon.pixmap(box).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
    QStyleOption option;
    option.palette = QGuiApplication::palette();
    const QImage disabled = QApplication::style()
                                ->generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(expected), &option)
                                .toImage();
    QCOMPARE(icon.pixmap(box, QIcon::Disabled).toImage(), disabled);
    QCOMPARE(icon.actualSize(box, QIcon::Disabled), expected.size());

    // QIcon::paint centres the picture's own shape in the rectangle.
    QImage painted(box, QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    {
        QPainter painter(&painted);
        icon.paint(&painter, painted.rect());
    }
    const QPoint offset((box.width() - expected.width()) / 2, (box.height() - expected.height()) / 2);
    QCOMPARE(painted.copy(QRect(offset, expected.size())), expected);
}

// A second file for the checked state: each state shows its own file, and the first keeps showing.
void tst_SvgIconPlugin::takesFilesForOtherStates()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString off = dir.filePath(QStringLiteral("off.svg"));
    const QString on = dir.filePath(QStringLiteral("on.svg"));
    QVERIFY(writeSvgPicture(off, "#ff0000"));
    QVERIFY(writeSvgPicture(on, "#0000ff"));
    QIcon icon(off);
    icon.addFile(on, QSize(), QIcon::Normal, QIcon::On);
    QCOMPARE(centrePixel(icon, QIcon::Off), qRgb(255, 0, 0));
    QCOMPARE(centrePixel(icon, QIcon::On), qRgb(0, 0, 255));
}

VYX_TEST_MAIN(tst_SvgIconPlugin)
#include "tst_svgiconplugin.moc"
