// The screen colour picker, on screenshots the test hands in through the grab seam.
#include "support/testmain.h"
#include "widgets/colorpick.h"
#include "widgets/screengrab.h"

#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QtTest>

namespace {

// Every pixel tells where it is: red = x, green = y (mod 256), blue 77.
QColor colourAt(int x, int y)
{
    // The pattern repeats after 256 pixels, but near the small coordinates used below each
    // position has its own colour.
    return QColor(x % 256, y % 256, 77);
}

QImage patternShot(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, colourAt(x, y));
    return image;
}

// Must outlive the picker under test, so it is declared first. The grabber from before then
// returns once the picker is gone.
struct GrabberGuard
{
    explicit GrabberGuard(ScreenGrab::Grabber grabber) : before(ScreenGrab::setGrabber(std::move(grabber))) {}
    ~GrabberGuard() { ScreenGrab::setGrabber(before); }
    ScreenGrab::Grabber before;
};

ScreenGrab::Grabber patternGrabber()
{
    // The asked rectangle is ignored: the picture covers the whole screen, so its coordinates
    // equal screen coordinates.
    return [](QScreen *screen, const QRect &) { return QPixmap::fromImage(patternShot(screen->size())); };
}

} // namespace

class tst_ColorPick : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void magnifierNextToThePointer()
    {
        GrabberGuard guard(patternGrabber());
        ColorPick pick;
        QVERIFY(pick.canPick());
        QCOMPARE(pick.size(), QGuiApplication::primaryScreen()->size());
        // There is no colour until drawPicker() has run for some pointer position.
        QVERIFY(!pick.currentColor().isValid());

        QImage canvas(400, 400, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        {
            // The inner scope ends the painter before the canvas is read.
            QPainter painter(&canvas);
            pick.drawPicker(&painter, QPoint(100, 100));
        }
        QCOMPARE(pick.currentColor(), colourAt(100, 100));
        // The 88 x 88 square at (120, 120) shows the 22 x 22 piece around the pointer four times enlarged:
        // screen pixel (94, 94) is piece pixel (5, 5), drawn at (140..143, 140..143).
        QCOMPARE(canvas.pixelColor(141, 141), colourAt(94, 94));
        // The piece starts at 100 - 11 = 89. Canvas (123, 200) is 3 and 80 into the square,
        // divided by four that is piece pixel (0, 20), so screen pixel (89, 109).
        QCOMPARE(canvas.pixelColor(123, 200), colourAt(89, 109));
        QCOMPARE(canvas.pixelColor(119, 150), QColor(Qt::white));
        // The value bar (120, 208) 89 x 20 under it, with the swatch of the picked colour in it.
        QCOMPARE(canvas.pixelColor(121, 226), QColor(0x48, 0x49, 0x4A));
        // 120 + 89 - 1 = 208 is the bar's last column, so 210 is already outside and stays white.
        QCOMPARE(canvas.pixelColor(208, 210), QColor(0x48, 0x49, 0x4A));
        QCOMPARE(canvas.pixelColor(210, 210), QColor(Qt::white));
        QCOMPARE(canvas.pixelColor(133, 217), colourAt(100, 100));
        // The cross-hair leaves the centre marker free.
        QCOMPARE(canvas.pixelColor(150, 165), QColor(Qt::blue));
        // 44 pixels into the square is piece pixel 11, and 89 + 11 = 100: the pixel under the
        // pointer.
        QCOMPARE(canvas.pixelColor(164, 164), colourAt(100, 100));
    }

    void pressPicksAndEscapeCancels()
    {
        GrabberGuard guard(patternGrabber());
        ColorPick pick;
        QSignalSpy picked(&pick, &ColorPick::pickColor);
        QSignalSpy cancelled(&pick, &ColorPick::pickExic);
        QSignalSpy finished(&pick, &QDialog::finished);
        QImage canvas(300, 300, QImage::Format_ARGB32);
        QPainter painter(&canvas);
        // Drawing is what sets the current colour, so this stands in for the pointer resting at
        // (30, 40).
        pick.drawPicker(&painter, QPoint(30, 40));

        pick.show();
        QVERIFY(pick.isVisible());
        QTest::mousePress(pick.overlay(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(picked.count(), 1);
        // The press at (5, 5) reports the colour last drawn, not the one under the press.
        QCOMPARE(picked.at(0).at(0).value<QColor>(), colourAt(30, 40));
        QVERIFY(!pick.isVisible());

        pick.show();
        // Return neither picks nor closes, unlike in a dialog with a default button.
        QTest::keyClick(&pick, Qt::Key_Return);
        QVERIFY(pick.isVisible());
        QTest::keyClick(&pick, Qt::Key_Escape);
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(!pick.isVisible());
        QCOMPARE(picked.count(), 1);
        // Neither way out goes through QDialog::done(), so a caller has to listen to pickColor and
        // pickExic instead of finished().
        QCOMPARE(finished.count(), 0);
    }

    void refusedGrabEndsThePickAtOnce()
    {
        GrabberGuard guard([](QScreen *, const QRect &) { return QPixmap(); });
        ColorPick pick;
        QVERIFY(!pick.canPick());
        QSignalSpy cancelled(&pick, &ColorPick::pickExic);
        pick.show();
        // No events run in between: show() itself reports the refusal. A caller therefore has to
        // connect before showing.
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(!pick.isVisible());
    }

    void filterOnAnotherWidgetChangesNothing()
    {
        GrabberGuard guard(patternGrabber());
        ColorPick pick;
        QSignalSpy picked(&pick, &ColorPick::pickColor);
        QLineEdit edit;
        // The picker is an event filter, so it sees this widget's events as well. It must pass
        // them on, or the typed letters would not arrive.
        edit.installEventFilter(&pick);
        edit.show();
        QTest::keyClicks(&edit, QStringLiteral("ab"));
        QTest::mouseClick(&edit, Qt::LeftButton);
        QCOMPARE(edit.text(), QStringLiteral("ab"));
        QCOMPARE(picked.count(), 0);
    }
};

VYX_TEST_MAIN(tst_ColorPick)
#include "tst_colorpick.moc"
