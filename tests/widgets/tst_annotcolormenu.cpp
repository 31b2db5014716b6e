// The colour bar of the markup annotation tools.
#include "support/testmain.h"
#include "widgets/annotcolormenu.h"
#include "widgets/popupcolormenu.h"

#include "support/colordialogs.h"

#include <ribbon/ribbongallery.h>

#include <QApplication>
#include <QColorDialog>
#include <QPushButton>
#include <QtTest>

using testsupport::cancelColorDialogWhenShown;

// Preset buttons, the palette and onColorChange() all report through one signal carrying the
// annotation type and the colour. They differ in what happens to the menu: a preset click closes
// it, the other two leave it open.
class tst_AnnotColorMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void presetButtons_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("retype"); // 0: keep the type the menu was made for
        QTest::addColumn<int>("button");
        QTest::addColumn<QColor>("color");
        QTest::newRow("underline menu, button 3") << 2 << 0 << 3 << QColor(QStringLiteral("#FFA53D"));
        // Made for type 1 and then switched to 4, so the signal must carry 4.
        QTest::newRow("retyped to squiggly, button 1") << 1 << 4 << 1 << QColor(QStringLiteral("#BBBFC4"));
        QTest::newRow("highlight, button 2") << 1 << 0 << 2 << QColor(QStringLiteral("#F76964"));
        QTest::newRow("highlight, button 4") << 1 << 0 << 4 << QColor(QStringLiteral("#FFE928"));
        QTest::newRow("strikethrough, button 5") << 3 << 0 << 5 << QColor(QStringLiteral("#62D256"));
        QTest::newRow("strikethrough, button 6") << 3 << 0 << 6 << QColor(QStringLiteral("#9EBBFE"));
        QTest::newRow("strikethrough, button 7") << 3 << 0 << 7 << QColor(QStringLiteral("#C4A4FA"));
    }

    void presetButtons()
    {
        QFETCH(int, type);
        QFETCH(int, retype);
        QFETCH(int, button);
        QFETCH(QColor, color);
        AnnotColorMenu menu(nullptr, type);
        if (retype)
            menu.setCurrentAnnotType(retype);
        menu.show();
        QVERIFY(menu.isVisible());
        // Connected after the retype and the showing, so the count covers the click alone.
        QSignalSpy changes(&menu, &AnnotColorMenu::ToColorChange);
        QPushButton *pushButton = menu.button(button);
        QCOMPARE(pushButton->objectName(), QStringLiteral("colorPanelBtn%1").arg(button));
        pushButton->click();
        QCOMPARE(changes.count(), 1);
        // The type in force at the click is reported: the new one if the menu was retyped,
        // otherwise the one from the constructor.
        QCOMPARE(changes.at(0).at(0).toInt(), retype ? retype : type);
        QCOMPARE(changes.at(0).at(1).value<QColor>(), color);
        QVERIFY(!menu.isVisible());
    }

    void onColorChangeReportsWithoutHiding()
    {
        AnnotColorMenu menu(nullptr, 3);
        menu.show();
        QSignalSpy changes(&menu, &AnnotColorMenu::ToColorChange);
        // The direct call gives the same colour as button 5 in the table above, but without
        // closing the menu.
        menu.onColorChange(5);
        menu.onColorChange(9);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(0).at(1).value<QColor>(), QColor(QStringLiteral("#62D256")));
        // 9 has no preset colour, yet the signal is still sent, with an invalid QColor. Receivers
        // have to check isValid() before using it.
        QVERIFY(!changes.at(1).at(1).value<QColor>().isValid());
        QVERIFY(menu.isVisible());
    }

    void paletteColourReportsAndKeepsTheMenu()
    {
        AnnotColorMenu menu(nullptr, 2);
        // Button 8 carries the palette as its menu instead of a preset colour. It is asked for
        // before show(), so button() has to work on a menu that was never shown.
        QCOMPARE(menu.button(8)->menu(), menu.popupColorMenu());
        menu.show();
        QSignalSpy changes(&menu, &AnnotColorMenu::ToColorChange);
        vyxribbon::RibbonGallery *gallery = menu.popupColorMenu()->gallery();
        // The click goes straight to the gallery, without opening the palette first. The cell's
        // position comes from itemRect(), so the test does not depend on pixel offsets.
        QTest::mouseClick(gallery, Qt::LeftButton, {}, gallery->itemRect(1, 1).center());
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toInt(), 2);
        QCOMPARE(changes.at(0).at(1).value<QColor>(), QColor(QStringLiteral("#FF0000")));
        QVERIFY(menu.isVisible());

        // A cancelled colour dialog reports nothing.
        cancelColorDialogWhenShown();
        menu.popupColorMenu()->moreColorsAction()->trigger();
        // Still 1, the red from before, so the cancelled dialog added nothing.
        QCOMPARE(changes.count(), 1);
    }

    void hidingThePaletteMenu()
    {
        AnnotColorMenu menu(nullptr, 1);
        // The size is fixed from construction and must be the same after the first showing.
        QCOMPARE(menu.size(), QSize(326, 56));
        // The buttons come with the first showing; before it there is nothing to hide.
        QVERIFY(menu.actions().isEmpty());
        menu.hidePopupColorMenu();
        menu.popup(QPoint(0, 0));
        // One action holds the whole row of buttons, so the count is 1 and not one per button.
        QCOMPARE(menu.actions().size(), 1);
        QTRY_VERIFY(menu.button(8)->isVisible());
        QCOMPARE(menu.size(), QSize(326, 56));
        menu.hide();
        // First with the palette already hidden, where the call must change nothing, then below
        // with the palette showing, where it must close it.
        menu.hidePopupColorMenu();
        QVERIFY(menu.popupColorMenu()->isHidden());
        menu.popupColorMenu()->show();
        menu.hidePopupColorMenu();
        QVERIFY(menu.popupColorMenu()->isHidden());
    }
};

VYX_TEST_MAIN(tst_AnnotColorMenu)
#include "tst_annotcolormenu.moc"
