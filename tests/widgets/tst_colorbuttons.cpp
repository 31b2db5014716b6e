// The small colour buttons: a colour bar under the button's content.
#include "support/testmain.h"
#include "widgets/colorsettingbutton.h"
#include "widgets/imagecolorbtn.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

#include <memory>

namespace {

// The picture of the button on white, enabled or not.
QImage shot(QPushButton &button, bool enabled)
{
    button.setEnabled(enabled);
    QImage image(button.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels. The white ground also gives a half-transparent button
    // something known to blend with.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, button.grab());
    return image;
}

QIcon blackSquare()
{
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::black);
    return QIcon(pixmap);
}

} // namespace

// Lets the pointer type be a data column. The shared pointer keeps a button alive after the _data
// function returns.
Q_DECLARE_METATYPE(std::shared_ptr<QPushButton>)

class tst_ColorButtons : public QObject
{
    Q_OBJECT

private slots:
    void disabledButtonsDimTheirPainting_data()
    {
        QTest::addColumn<std::shared_ptr<QPushButton>>("button");
        QTest::addColumn<QPoint>("paintedPoint"); // a point only the button's own painting covers
        auto colour = std::make_shared<ColorSettingButton>();
        colour->setColor(QColor(Qt::black));
        // The cast matters: a row value must have exactly the column's type, not a pointer to the
        // derived button.
        QTest::newRow("colour setting button, its bar") << std::shared_ptr<QPushButton>(colour) << QPoint(14, 22);
        auto image = std::make_shared<ImageColorBtn>(blackSquare());
        image->setSecondColor(QColor(Qt::black));
        QTest::newRow("image colour button, its icon") << std::shared_ptr<QPushButton>(image) << QPoint(17, 11);
        // Two rows share this button, which works because the test sets the enabled state before
        // it paints.
        QTest::newRow("image colour button, its bar") << std::shared_ptr<QPushButton>(image) << QPoint(17, 23);
    }

    void disabledButtonsDimTheirPainting()
    {
        QFETCH(std::shared_ptr<QPushButton>, button);
        QFETCH(QPoint, paintedPoint);
        button->setFlat(true);
        button->resize(40, 30);
        const QColor on = shot(*button, true).pixelColor(paintedPoint);
        const QColor off = shot(*button, false).pixelColor(paintedPoint);
        QCOMPARE(on, QColor(Qt::black));
        // Lightness runs from 0 to 255. Black drawn at 60 % opacity over white gives 102 and
        // passes, undimmed black gives 0 and fails.
        QVERIFY2(off.lightness() >= 80, qPrintable(off.name()));
    }
};

VYX_TEST_MAIN(tst_ColorButtons)
#include "tst_colorbuttons.moc"
