// The colour palette menu and its gallery cells.
#include "support/testmain.h"
#include "widgets/colorpick.h"
#include "widgets/galleryitemfontcolor.h"
#include "widgets/popupcolormenu.h"
#include "widgets/screengrab.h"

#include "support/colordialogs.h"

#include <ribbon/ribbongallery.h>

#include <QApplication>
#include <QColorDialog>
#include <QPainter>
#include <QScreen>
#include <QtTest>

using testsupport::cancelColorDialogWhenShown;
using vyxribbon::RibbonGallery;
using vyxribbon::RibbonGalleryGroup;

namespace {

// Restores the real grabber at the end of a test.
struct GrabberGuard
{
    // setGrabber returns the grabber it replaces, so this one call both installs the test's
    // grabber and saves the old one. As a local object the guard also restores it when a failing
    // QCOMPARE returns early from the test.
    explicit GrabberGuard(ScreenGrab::Grabber grabber) : before(ScreenGrab::setGrabber(std::move(grabber))) {}
    ~GrabberGuard() { ScreenGrab::setGrabber(before); }
    ScreenGrab::Grabber before;
};

} // namespace

// Qt Test runs initTestCase first and then the other slots in the order they are declared; a slot
// ending in _data fills the table for its namesake, which runs once per row. The tests share no
// members: those that need a menu build their own, and the drawing and caption tests call
// GalleryItemFontColor directly.
class tst_PopupColorMenu : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at separate locations, so a run does not touch the user's
    // own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void galleryHoldsThemeThenStandardColours()
    {
        PopupColorMenu menu;
        const QList<RibbonGalleryGroup> groups = menu.gallery()->groups();
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(0).title, QStringLiteral("Theme Colors"));
        QCOMPARE(groups.at(0).items.size(), 60);
        QCOMPARE(groups.at(1).title, QStringLiteral("Standard Colors"));
        QCOMPARE(groups.at(1).items.size(), 10);
        // Row 0 is theme 0's base colours unchanged; column 2 reads "Tan" in every row.
        const char *bases[] = {"#ffffff", "#000000", "#eeece1", "#1f497d", "#4f81bd",
                               "#c0504d", "#9bbb59", "#8064a2", "#4bacc6", "#f79646"};
        for (int c = 0; c < 10; ++c)
            QCOMPARE(groups.at(0).items.at(c).color.name(), QString::fromLatin1(bases[c]));
        // Theme cells are stored row by row, ten to a row, so a cell's index is row * 10 + column:
        // row 5, column 2 is item 52 of 60.
        for (int r = 0; r < 6; ++r)
            QCOMPARE(groups.at(0).items.at(r * 10 + 2).toolTip, QStringLiteral("Tan"));
        // Lighter and darker steps really change the cell.
        QVERIFY(groups.at(0).items.at(10 + 4).color.lightness() > groups.at(0).items.at(4).color.lightness());
        QVERIFY(groups.at(0).items.at(50 + 4).color.lightness() < groups.at(0).items.at(4).color.lightness());
        QCOMPARE(groups.at(1).items.at(0).color, QColor(QStringLiteral("#C00000")));
        QCOMPARE(groups.at(1).items.at(0).toolTip, QStringLiteral("Dark Red"));
        QCOMPARE(groups.at(1).items.at(9).toolTip, QStringLiteral("Purple"));

        const QList<QAction *> actions = menu.actions();
        QCOMPARE(actions.size(), 3);
        // The separator sits at index 1 and the dialog's entry comes last; fullyTransparentEntry
        // relies on the same order when a fourth action joins.
        QVERIFY(actions.at(1)->isSeparator());
        QCOMPARE(actions.at(2), menu.moreColorsAction());
        QCOMPARE(menu.moreColorsAction()->text(), QStringLiteral("More Colors..."));
        QCOMPARE(menu.width(), 252);
        QCOMPARE(menu.gallery()->width(), 240);
    }

    void themeCaptions_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("caption");
        // Row 0 carries the bare role name, and other rows add a Lighter or Darker percentage to
        // it.
        QTest::newRow("theme 1, row 0, column 2: bare role") << 1 << 0 << 2 << QStringLiteral("Background 2");
        QTest::newRow("theme 1, row 0, column 9: bare role") << 1 << 0 << 9 << QStringLiteral("Accent 6");
        QTest::newRow("theme 1, row 1, column 4: lighter") << 1 << 1 << 4 << QStringLiteral("Accent 1, Lighter 80%");
        QTest::newRow("theme 1, row 5, column 2: darker") << 1 << 5 << 2 << QStringLiteral("Background 2, Darker 90%");
        // White and Black keep their plain names even outside row 0, with no percentage added.
        QTest::newRow("theme 1, row 3, column 0: named") << 1 << 3 << 0 << QStringLiteral("White");
        QTest::newRow("theme 1, row 4, column 1: named") << 1 << 4 << 1 << QStringLiteral("Black");
        QTest::newRow("theme 7, row 4, column 3: darker") << 7 << 4 << 3 << QStringLiteral("Text 2, Darker 25%");
    }

    void themeCaptions()
    {
        QFETCH(int, theme);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, caption);
        RibbonGalleryGroup group;
        GalleryItemFontColor::addThemeColors(group, theme);
        QCOMPARE(group.items.size(), 60);
        // For row 5, column 2 this reads item 52, which must say "Background 2, Darker 90%" in
        // theme 1.
        QCOMPARE(group.items.at(row * 10 + column).toolTip, caption);
        QCOMPARE(group.items.at(row * 10 + column).color.alpha(), 255);
    }

    void unknownThemeAndBackColours()
    {
        RibbonGalleryGroup group;
        // Theme numbers outside the known range, here 8 and -1, append nothing. The group
        // therefore stays empty, and the 15 items counted below come from addStandardBackColors
        // alone.
        GalleryItemFontColor::addThemeColors(group, 8);
        GalleryItemFontColor::addThemeColors(group, -1);
        QVERIFY(group.items.isEmpty());
        GalleryItemFontColor::addStandardBackColors(group);
        QCOMPARE(group.items.size(), 15);
        QCOMPARE(group.items.at(12).toolTip, QStringLiteral("Gray-50%"));
        QCOMPARE(group.items.at(14).color, QColor(Qt::black));
    }

    void swatchOutlineFollowsHoverAndChecked_data()
    {
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QColor>("outline");
        const QColor orange(0xF2, 0x94, 0x36);
        // darker(150) divides the colour's brightness by 1.5, so 0x40, 0x80, 0xC0 (64, 128, 192)
        // becomes roughly 43, 85, 128.
        QTest::newRow("plain: darker swatch") << false << false << QColor(0x40, 0x80, 0xC0).darker(150);
        QTest::newRow("hovered") << true << false << orange;
        QTest::newRow("checked") << false << true << orange;
    }

    void swatchOutlineFollowsHoverAndChecked()
    {
        QFETCH(bool, hovered);
        QFETCH(bool, checked);
        QFETCH(QColor, outline);
        QImage image(24, 24, QImage::Format_ARGB32);
        // The white ground gives the half-covered edge pixels a known colour to blend with.
        image.fill(Qt::white);
        {
            // The inner scope ends the painter before the image's pixels are read.
            QPainter painter(&image);
            RibbonGallery::CellState state;
            state.hovered = hovered;
            state.checked = checked;
            GalleryItemFontColor::draw(&painter, QRect(0, 0, 24, 24), QColor(0x40, 0x80, 0xC0), state);
        }
        // A 19 x 19 swatch at (2, 2): filled inside, outlined on its edge, nothing outside. The antialiased
        // 1-pixel outline on the edge at y = 2 covers half of row 1, over white.
        QCOMPARE(image.pixelColor(11, 11), QColor(0x40, 0x80, 0xC0));
        const QColor edge = image.pixelColor(11, 1);
        // Half coverage over white averages each channel with 255. The plain outline's red of 43
        // gives 149 and the orange's 242 gives 248, so a tolerance of 30 absorbs rounding yet
        // still tells the two outlines apart.
        const auto half = [](int c) { return (c + 255) / 2; };
        QVERIFY2(qAbs(edge.red() - half(outline.red())) < 30 && qAbs(edge.green() - half(outline.green())) < 30 &&
                     qAbs(edge.blue() - half(outline.blue())) < 30,
                 qPrintable(edge.name()));
        QCOMPARE(image.pixelColor(0, 11), QColor(Qt::white));
        QCOMPARE(image.pixelColor(23, 11), QColor(Qt::white));
    }

    void pressedCellReportsItsColour()
    {
        PopupColorMenu menu;
        // A spy records only what is emitted after it is made, so it has to exist before the
        // click.
        QSignalSpy changes(&menu, &PopupColorMenu::colorChange);
        RibbonGallery *gallery = menu.gallery();
        // itemRect takes the group and then the item: group 1 is the standard colours, and its
        // item 3 is the yellow expected below. The rectangle is in the gallery's own coordinates,
        // as mouseClick needs.
        QTest::mouseClick(gallery, Qt::LeftButton, {}, gallery->itemRect(1, 3).center());
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).value<QColor>(), QColor(QStringLiteral("#FFFF00")));
        // A caption row is no cell.
        QTest::mouseClick(gallery, Qt::LeftButton, {}, QPoint(5, 2));
        QCOMPARE(changes.count(), 1);
    }

    void fullyTransparentEntry()
    {
        PopupColorMenu menu;
        // Turning the entry off when it was never added leaves the three usual actions alone.
        menu.setFullyTransparent(false);
        QCOMPARE(menu.actions().size(), 3);
        menu.setFullyTransparent(true);
        const QList<QAction *> actions = menu.actions();
        QCOMPARE(actions.size(), 4);
        QVERIFY(actions.at(1)->isSeparator());
        QCOMPARE(actions.at(2)->text(), QStringLiteral("Fully Transparent"));
        QCOMPARE(actions.at(3), menu.moreColorsAction());

        QSignalSpy changes(&menu, &PopupColorMenu::colorChange);
        actions.at(2)->trigger();
        QCOMPARE(changes.count(), 1);
        const QColor color = changes.at(0).at(0).value<QColor>();
        // Full transparency is a valid colour with alpha 0. Receivers can tell it from a cancelled
        // dialog, which reports an invalid colour.
        QVERIFY(color.isValid());
        QCOMPARE(color.rgba(), qRgba(0, 0, 0, 0));
    }

    void cancelledColourDialogGivesAnInvalidColour()
    {
        PopupColorMenu menu;
        QSignalSpy changes(&menu, &PopupColorMenu::colorChange);
        // The cancelling has to be arranged before the trigger: the signal is counted as soon as
        // trigger returns, so the dialog opens and ends inside that call.
        cancelColorDialogWhenShown();
        menu.moreColorsAction()->trigger();
        QCOMPARE(changes.count(), 1);
        // Cancelling still emits colorChange once, so a receiver must check isValid before using
        // the colour.
        QVERIFY(!changes.at(0).at(0).value<QColor>().isValid());
    }

    void eachCloseReportsRelease()
    {
        PopupColorMenu menu;
        QSignalSpy released(&menu, &PopupColorMenu::releaseFinished);
        menu.show();
        menu.close();
        menu.show();
        menu.close();
        // Each of the two closes reports once, so a menu that is shown again reports again.
        QCOMPARE(released.count(), 2);
    }

    void pickerWatchesTheMenuAndChangesNothing()
    {
        QImage shot(64, 64, QImage::Format_RGB32);
        shot.fill(Qt::darkCyan);
        // The image is captured by value, so the grabber owns its copy. The guard is declared
        // before the menu and so outlives it, keeping the fake in place until the menu is gone.
        GrabberGuard guard([shot](QScreen *, const QRect &) { return QPixmap::fromImage(shot); });
        PopupColorMenu menu;
        QSignalSpy changes(&menu, &PopupColorMenu::colorChange);
        menu.slotColorPick();
        ColorPick *pick = menu.colorPick();
        QVERIFY(pick);
        QVERIFY(!pick->parent());
        QVERIFY(!pick->isVisible());
        menu.slotColorPick();
        // A second call reuses the existing picker instead of making another.
        QCOMPARE(menu.colorPick(), pick);

        // Menu events pass the picker unchanged: a click on a cell still picks it.
        menu.show();
        QTest::mouseClick(menu.gallery(), Qt::LeftButton, {}, menu.gallery()->itemRect(1, 0).center());
        QCOMPARE(changes.count(), 1);
        // The key press reaches the menu without emitting a colour, so the count stays at the one
        // from the click.
        QTest::keyClick(&menu, Qt::Key_Down);
        QCOMPARE(changes.count(), 1);
    }

    void screenColourThroughTheGrabber()
    {
        // The lambda writes here by reference, so this variable is declared before the guard and
        // outlives it.
        QRect asked;
        GrabberGuard guard([&asked](QScreen *, const QRect &area) {
            asked = area;
            QPixmap pixel(1, 1);
            pixel.fill(QColor(171, 205, 239));
            return pixel;
        });
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The caller passes a global position, while the grabber gets a 1 x 1 area relative to the
        // screen's top left. On a screen starting at (1920, 0), the global point (1927, 9) would
        // be asked for as (7, 9).
        QCOMPARE(PopupColorMenu::grabScreenColor(screen.topLeft() + QPoint(7, 9)), QColor(171, 205, 239));
        QCOMPARE(asked, QRect(7, 9, 1, 1));
    }

    void refusedGrabGivesAnInvalidColour()
    {
        // A null pixmap stands for a grab that was refused; the result must be an invalid colour,
        // not black.
        GrabberGuard guard([](QScreen *, const QRect &) { return QPixmap(); });
        QVERIFY(!PopupColorMenu::grabScreenColor(QPoint(3, 3)).isValid());
    }
};

VYX_TEST_MAIN(tst_PopupColorMenu)
#include "tst_popupcolormenu.moc"
