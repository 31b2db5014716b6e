// One real read of the screen, under an X server (ctest runs this under xvfb-run): a window of a known colour is
// read back through the colour pickers' grab.
#include "support/testmain.h"
#include "widgets/colorpick.h"
#include "widgets/popupcolormenu.h"

#include <QGuiApplication>
#include <QPainter>
#include <QtTest>

class tst_ScreenGrab : public QObject
{
    Q_OBJECT

private slots:
    void readsAWindowOfKnownColour()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        const QColor known(171, 205, 239);
        QWidget window(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, known);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.setGeometry(50, 60, 120, 90);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint centre = window.mapToGlobal(window.rect().center());
        QTRY_COMPARE(PopupColorMenu::grabScreenColor(centre), known);

        ColorPick pick;
        QVERIFY(pick.canPick());
        QImage canvas(400, 400, QImage::Format_ARGB32);
        QPainter painter(&canvas);
        pick.drawPicker(&painter, centre);
        QCOMPARE(pick.currentColor(), known);
    }
};

VYX_TEST_MAIN(tst_ScreenGrab)
#include "tst_screengrab.moc"
