/*
 * Checks that a click on the slider's track sets the value for that position at once, instead of
 * moving by a page step as a plain QSlider may.
 */
#include "support/testmain.h"
#include "view/vyslider.h"

#include <QApplication>
#include <QStandardPaths>
#include <QtTest>

class tst_VySlider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void clickJumpsThere_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("expected");
        // 5 + 30 x 0.75 = 27.5: the integer part.
        QTest::newRow("three quarters") << 150 << 27;
        QTest::newRow("left edge") << 0 << 5;
        QTest::newRow("middle") << 100 << 20;
    }

    void clickJumpsThere()
    {
        QFETCH(int, x);
        QFETCH(int, expected);
        VySlider slider;
        slider.setOrientation(Qt::Horizontal);
        slider.setRange(5, 35);
        slider.setValue(10);
        // The x values in the table assume this width: 150 / 200 is three quarters. The starting
        // value 10 differs from each expected result, so an ignored click fails.
        slider.resize(200, 20);
        slider.show();
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(x, 10));
        QCOMPARE(slider.value(), expected);
    }
};

VYX_TEST_MAIN(tst_VySlider)
#include "tst_vyslider.moc"
