/*
 * Checks the colour helpers that lighten or darken by a percentage. The rows show the step as a
 * share of the distance left to white or black, not as a fixed amount, with the hue kept. Results
 * may differ by 1 per channel, as halves can round either way.
 */
#include <ribbon/vyxpdfstyle.h>

#include "support/testmain.h"
#include <QTest>

using namespace vyxribbon;

class tst_VyxPdfStyle : public QObject
{
    Q_OBJECT

private slots:
    void lightnessSteps_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("percent"); // positive: lightColor, negative: darkColor with the step unchanged
        QTest::addColumn<QColor>("expected");
        QTest::newRow("black 50 % lighter is mid grey") << QColor(Qt::black) << 50 << QColor(128, 128, 128);
        QTest::newRow("black 5 % lighter") << QColor(Qt::black) << 5 << QColor(13, 13, 13);
        QTest::newRow("white 50 % darker is mid grey") << QColor(Qt::white) << -50 << QColor(128, 128, 128);
        QTest::newRow("white 5 % darker") << QColor(Qt::white) << -5 << QColor(242, 242, 242);
        // Pure red has HSL lightness 0.5; 80 % of the remaining 0.5 gives 0.9, which is (255, 204,
        // 204).
        QTest::newRow("pure red 80 % lighter keeps its hue") << QColor(255, 0, 0) << 80 << QColor(255, 204, 204);
        QTest::newRow("pure red 50 % darker keeps its hue") << QColor(255, 0, 0) << -50 << QColor(128, 0, 0);
        QTest::newRow("step 0 changes nothing") << QColor(0x4f, 0x81, 0xbd) << 0 << QColor(0x4f, 0x81, 0xbd);
        // A step beyond 100 counts as 100, so the result ends at white and does not overflow.
        QTest::newRow("steps past 100 stop at white") << QColor(0x4f, 0x81, 0xbd) << 250 << QColor(Qt::white);
        QTest::newRow("steps past -100 stop at black") << QColor(0x4f, 0x81, 0xbd) << -250 << QColor(Qt::black);
    }

    void lightnessSteps()
    {
        QFETCH(QColor, color);
        QFETCH(int, percent);
        QFETCH(QColor, expected);
        // The sign picks the function, and 0 goes to lightColor. Negative steps are passed on as
        // they are.
        const QColor result =
            percent >= 0 ? VyxPdfStyle::lightColor(color, percent) : VyxPdfStyle::darkColor(color, percent);
        // Half of 255 is 127.5, so 127 and 128 are both accepted.
        QVERIFY2(qAbs(result.red() - expected.red()) <= 1 && qAbs(result.green() - expected.green()) <= 1 &&
                     qAbs(result.blue() - expected.blue()) <= 1,
                 qPrintable(result.name() + QStringLiteral(" != ") + expected.name()));
        // Opaque input must stay opaque.
        QCOMPARE(result.alpha(), 255);
        // The sign of the dark step does not matter.
        QCOMPARE(VyxPdfStyle::darkColor(color, -percent).rgb(), VyxPdfStyle::darkColor(color, percent).rgb());
    }

    void invalidStaysInvalid()
    {
        // An invalid colour has no lightness to change, so it must come back invalid and not as
        // black.
        QVERIFY(!VyxPdfStyle::lightColor(QColor(), 30).isValid());
        QVERIFY(!VyxPdfStyle::darkColor(QColor(), -30).isValid());
    }
};

VYX_TEST_MAIN(tst_VyxPdfStyle)
#include "tst_vyxpdfstyle.moc"
