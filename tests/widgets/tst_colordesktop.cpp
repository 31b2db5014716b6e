// The desktop colour picker tool, on screenshots the test hands in through the grab seam.
#include "support/testmain.h"
#include "widgets/colordesktop.h"
#include "widgets/screengrab.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace {

// Keeps what setGrabber() returned and sets it again on leaving the scope. A failed QCOMPARE
// returns early, and the destructor still runs then, so the next test does not inherit this
// grabber.
struct GrabberGuard
{
    explicit GrabberGuard(ScreenGrab::Grabber grabber) : before(ScreenGrab::setGrabber(std::move(grabber))) {}
    ~GrabberGuard() { ScreenGrab::setGrabber(before); }
    ScreenGrab::Grabber before;
};

// The event goes straight to the widget, so it works on a hidden one and leaves the real pointer
// alone. The same point serves as local and global position, as if the widget began at (0, 0).
void moveTo(QWidget *widget, const QPoint &global)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(global), QPointF(global), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

void pressAt(QWidget *widget, const QPoint &global)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(global), QPointF(global), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

} // namespace

class tst_ColorDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void newDialogShowsWhite()
    {
        MainWidget dialog;
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_1"))->text(), QStringLiteral("255,255,255"));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_2"))->text(), QStringLiteral("#FFFFFF"));
        QVERIFY(dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_1"))->isReadOnly());
        QVERIFY(!dialog.colorDesktop()->isVisible());
        // Without setWidth() the picker takes the width of the primary screen.
        QCOMPARE(dialog.colorDesktop()->getWidth(), QGuiApplication::primaryScreen()->size().width());
        dialog.show();
        QWidget *swatch = dialog.findChild<QWidget *>(QStringLiteral("Color"));
        const QImage shot = swatch->grab().toImage();
        QCOMPARE(shot.pixelColor(30, 25), QColor(Qt::white));
        // Column 0 belongs to the swatch's border, which keeps its grey whatever colour fills the
        // inside.
        QCOMPARE(shot.pixelColor(0, 25), QColor(193, 196, 197));
    }

    void magnifierKeepsAwayFromThePointer_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPoint>("magnifier");
        // 300 is below both halves, 960 and 540, so the magnifier goes to the far corner: 1920 -
        // 150 = 1770 and 1080 - 150 = 930.
        QTest::newRow("upper left quarter: lower right corner") << QPoint(300, 300) << QPoint(1770, 930);
        // Being past 960 in x is enough, although y is still in the upper half.
        QTest::newRow("right half: top left") << QPoint(1000, 300) << QPoint(0, 0);
        QTest::newRow("lower half: top left") << QPoint(300, 700) << QPoint(0, 0);
    }

    void magnifierKeepsAwayFromThePointer()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QPoint, magnifier);
        ColorDesktop desktop;
        // A fixed size makes the expected corners independent of the screen the test runs on.
        desktop.setWidth(1920);
        desktop.setHeight(1080);
        moveTo(&desktop, pointer);
        QCOMPARE(desktop.detailWidget()->pos(), magnifier);
        QCOMPARE(desktop.detailWidget()->getX(), pointer.x());
        QCOMPARE(desktop.detailWidget()->getY(), pointer.y());
    }

    void magnifierShowsBlackOutsideTheScreenshot()
    {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 30));
        // The one red pixel lies under the pointer, so it marks which cell of the magnifier is the
        // centre.
        image.setPixelColor(0, 20, QColor(250, 0, 0));
        ColorDesktop desktop;
        desktop.setImage(image);
        desktop.setWidth(40);
        desktop.setHeight(40);
        moveTo(&desktop, QPoint(0, 20));
        const QImage shot = desktop.detailWidget()->grab().toImage();
        // Cells are 10 pixels wide and the centre is cell 7. With the pointer at x = 0, cells 0 to
        // 6 stand for x = -7 to -1, which the image does not have.
        for (int i = 0; i < 7; ++i)
            QCOMPARE(shot.pixelColor(10 * i + 5, 75), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(75, 75), QColor(250, 0, 0));
        // Cell 8 is x = 1, the first green pixel right of the pointer.
        QCOMPARE(shot.pixelColor(85, 75), QColor(10, 200, 30));
        // The centre cell's frame.
        QCOMPARE(shot.pixelColor(75, 70), QColor(0x1A, 0x73, 0xE8));
    }

    void pickFillsTheDialog()
    {
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QImage image(screen, QImage::Format_RGB32);
        image.fill(Qt::black);
        image.setPixelColor(12, 34, QColor(171, 205, 239));
        // The image is as large as the screen, so a position on the overlay is the same position
        // in the screenshot.
        GrabberGuard guard([image](QScreen *, const QRect &) { return QPixmap::fromImage(image); });

        MainWidget dialog;
        dialog.show();
        dialog.findChild<QPushButton *>(QStringLiteral("getColor"))->click();
        QVERIFY(!dialog.isVisible());
        // The overlay may come up only after further events, so this polls instead of checking
        // once.
        QTRY_VERIFY(dialog.colorDesktop()->isVisible());
        pressAt(dialog.colorDesktop(), QPoint(12, 34));
        QVERIFY(!dialog.colorDesktop()->isVisible());
        QVERIFY(dialog.isVisible());
        // Three different channel values would reveal a swapped order: 171 is AB, 205 is CD and
        // 239 is EF.
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_1"))->text(), QStringLiteral("171,205,239"));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_2"))->text(), QStringLiteral("#ABCDEF"));
        // Each button copies its own notation, and the second click replaces what the first put on
        // the clipboard.
        dialog.findChild<QPushButton *>(QStringLiteral("pushButton_2"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("#ABCDEF"));
        dialog.findChild<QPushButton *>(QStringLiteral("pushButton_1"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("171,205,239"));
    }

    void refusedGrabKeepsTheColourAndSaysSo()
    {
        // A null pixmap is how a grabber reports that the screen could not be read.
        GrabberGuard guard([](QScreen *, const QRect &) { return QPixmap(); });
        MainWidget dialog;
        dialog.show();
        dialog.findChild<QPushButton *>(QStringLiteral("getColor"))->click();
        QTRY_VERIFY(dialog.isVisible());
        QVERIFY(!dialog.colorDesktop()->isVisible());
        auto *notice = dialog.findChild<QLabel *>(QStringLiteral("grabNotice"));
        QVERIFY(notice->isVisible());
        QVERIFY(notice->text().contains(QStringLiteral("cannot be read")));
        // The colour from before the attempt stays, here the white of a new dialog.
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_2"))->text(), QStringLiteral("#FFFFFF"));
    }
};

VYX_TEST_MAIN(tst_ColorDesktop)
#include "tst_colordesktop.moc"
