/*
 * Exercises a grid of pickable cells through its public interface: geometry, mouse clicks,
 * checking by colour and a custom cell painter. Most cases fill a gallery from one shared pair of
 * colour groups, then address a cell as (group, item), both counted from zero, with (-1, -1)
 * meaning no cell. Geometry is read back through itemRect, and those rectangles also supply the
 * points for synthetic clicks and pixel probes. Painting is checked by grabbing the widget into an
 * image, which renders it at once instead of waiting for a paint event.
 */
#include <ribbon/ribbongallery.h>
#include <ribbon/ribbonpopupmenu.h>

#include "support/testmain.h"
#include <QPainter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWidgetAction>

using namespace vyxribbon;

namespace {

// Gives four theme cells and three standard ones, seven in total. Each tooltip repeats the
// colour's name, which lets the cell painter case use it as a key. Tests rely on the order: (1, 0)
// is black and (0, 2) is #03a9f4.
QList<RibbonGalleryGroup> colourGroups()
{
    RibbonGalleryGroup theme(QStringLiteral("Theme Colors"));
    for (const char *name : {"#ffeb3b", "#8bc34a", "#03a9f4", "#e91e63"})
        theme.addColorItem(QColor(QString::fromLatin1(name)), QString::fromLatin1(name));
    RibbonGalleryGroup standard(QStringLiteral("Standard Colors"));
    for (const char *name : {"#000000", "#ffffff", "#ff0000"})
        standard.addColorItem(QColor(QString::fromLatin1(name)), QString::fromLatin1(name));
    // Red at (1, 2) is the one disabled cell; the click and cell state cases depend on it.
    standard.items[2].enabled = false;
    return {theme, standard};
}

} // namespace

class tst_RibbonGallery : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the first test and sends QStandardPaths locations to test directories, so the
    // user's own settings stay untouched.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void groupsStartOnNewRows()
    {
        RibbonGallery gallery;
        // Three columns for four theme cells push item 3 onto a second row, under item 0.
        gallery.setColumnCount(3);
        gallery.setGroups(colourGroups());
        // Group 0 wraps after three cells; group 1 starts below its own title, left-aligned.
        QCOMPARE(gallery.itemRect(0, 3).left(), gallery.itemRect(0, 0).left());
        QVERIFY(gallery.itemRect(0, 3).top() > gallery.itemRect(0, 0).bottom());
        QCOMPARE(gallery.itemRect(1, 0).left(), gallery.itemRect(0, 0).left());
        // The gap between the groups must exceed one line of text, which leaves room for the
        // second title.
        QVERIFY(gallery.itemRect(1, 0).top() > gallery.itemRect(0, 3).bottom() + gallery.fontMetrics().height());
        QVERIFY(gallery.sizeHint().height() > gallery.itemRect(1, 2).bottom());
        // There is no group 2, so the result is a null rectangle rather than a failure.
        QCOMPARE(gallery.itemRect(2, 0), QRect());
        QCOMPARE(gallery.itemAt(QPoint(-5, -5)), qMakePair(-1, -1));
    }

    void clickReportsTheCellAndItsColour()
    {
        RibbonPopupMenu menu;
        auto *gallery = new RibbonGallery;
        gallery->setColumnCount(4);
        gallery->setGroups(colourGroups());
        // The menu wraps the widget in an action and becomes the gallery's parent, so the gallery
        // is not deleted here.
        QWidgetAction *holder = qobject_cast<QWidgetAction *>(menu.addWidget(gallery));
        QVERIFY(holder);
        QCOMPARE(holder->defaultWidget(), gallery);
        QCOMPARE(gallery->parent(), &menu);
        menu.popup(QPoint(40, 40));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));

        QSignalSpy items(gallery, &RibbonGallery::itemClicked);
        QSignalSpy colours(gallery, &RibbonGallery::colorClicked);
        // Disabled cells and the gaps between cells do nothing, and the menu stays open.
        QTest::mouseClick(gallery, Qt::LeftButton, {}, gallery->itemRect(1, 2).center());
        // bottomRight() is still inside the cell; two pixels further on each axis lies in the
        // spacing.
        QTest::mouseClick(gallery, Qt::LeftButton, {}, gallery->itemRect(0, 0).bottomRight() + QPoint(2, 2));
        QCOMPARE(items.count(), 0);
        QVERIFY(menu.isVisible());

        // A picked cell closes its menu, as a picked action does.
        QTest::mouseClick(gallery, Qt::LeftButton, {}, gallery->itemRect(1, 0).center());
        QCOMPARE(items.count(), 1);
        QCOMPARE(items.at(0).at(0).toInt(), 1);
        QCOMPARE(items.at(0).at(1).toInt(), 0);
        QCOMPARE(colours.at(0).at(0).value<QColor>(), QColor(Qt::black));
        QCOMPARE(gallery->checkedItem(), qMakePair(1, 0));
        QVERIFY(!menu.isVisible());
    }

    void aDisabledGalleryDimsItsCells()
    {
        RibbonGallery gallery;
        gallery.setGroups(colourGroups());
        // Full size is needed so that the probed cell lies inside the grabbed image.
        gallery.resize(gallery.sizeHint());
        gallery.show();
        const QPoint swatch = gallery.itemRect(1, 0).center();
        const QColor on = gallery.grab().toImage().pixelColor(swatch);
        gallery.setEnabled(false);
        const QColor off = gallery.grab().toImage().pixelColor(swatch);
        QCOMPARE(on, QColor(Qt::black));
        // Black shows through at 40 % on the transparent grab.
        QVERIFY2(off.alpha() < 200 || off.lightness() > 80, qPrintable(off.name(QColor::HexArgb)));
    }

    void checkColourFindsTheSwatch()
    {
        RibbonGallery gallery;
        gallery.setGroups(colourGroups());
        QVERIFY(gallery.checkColor(QColor(QStringLiteral("#03a9f4"))));
        QCOMPARE(gallery.checkedItem(), qMakePair(0, 2));
        // A colour that is not found also clears the earlier check instead of leaving (0, 2)
        // checked.
        QVERIFY(!gallery.checkColor(QColor(QStringLiteral("#123456"))));
        QCOMPARE(gallery.checkedItem(), qMakePair(-1, -1));
        // A group index out of range leaves nothing checked.
        gallery.setCheckedItem(7, 0);
        QCOMPARE(gallery.checkedItem(), qMakePair(-1, -1));
    }

    void cellPainterSeesEachCellsState()
    {
        RibbonGallery gallery;
        gallery.setColumnCount(4);
        gallery.setGroups(colourGroups());
        gallery.resize(gallery.sizeHint());
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));

        // Filled by the painter below, which captures both maps by reference. A repaint overwrites
        // a cell's entry, so they hold the state last painted.
        QHash<QString, RibbonGallery::CellState> states;
        QHash<QString, QRect> rects;
        gallery.setCellPainter([&](QPainter *painter, const RibbonGalleryItem &item, const QRect &rect,
                                   const RibbonGallery::CellState &state) {
            states.insert(item.toolTip, state);
            rects.insert(item.toolTip, rect);
            painter->fillRect(rect, Qt::magenta);
        });
        gallery.setCheckedItem(0, 1);
        QTest::mouseMove(&gallery, gallery.itemRect(0, 2).center());
        // Pressing on (0, 3) sends no move first, so hover stays on (0, 2) and the two states can
        // be told apart.
        QTest::mousePress(&gallery, Qt::LeftButton, {}, gallery.itemRect(0, 3).center());
        const QImage pressedShot = gallery.grab().toImage();
        QCOMPARE(states.size(), 7);
        QCOMPARE(rects.value(QStringLiteral("#03a9f4")), gallery.itemRect(0, 2));
        QVERIFY(states.value(QStringLiteral("#03a9f4")).hovered);
        QVERIFY(!states.value(QStringLiteral("#03a9f4")).checked);
        QVERIFY(states.value(QStringLiteral("#8bc34a")).checked);
        QVERIFY(states.value(QStringLiteral("#e91e63")).pressed);
        QVERIFY(!states.value(QStringLiteral("#ffeb3b")).hovered);
        QVERIFY(!states.value(QStringLiteral("#ff0000")).enabled);
        // The hook paints the cell instead of the gallery: the swatch colour is gone.
        QCOMPARE(pressedShot.pixelColor(gallery.itemRect(1, 0).center()), QColor(Qt::magenta));

        // Releasing over the pressed cell completes the click, which moves the check from (0, 1)
        // to (0, 3). The grab that follows refreshes the recorded states.
        QTest::mouseRelease(&gallery, Qt::LeftButton, {}, gallery.itemRect(0, 3).center());
        gallery.grab();
        QVERIFY(!states.value(QStringLiteral("#e91e63")).pressed);
        QVERIFY(states.value(QStringLiteral("#e91e63")).checked);

        // An empty function brings back the gallery's own painting.
        gallery.setCellPainter({});
        QCOMPARE(gallery.grab().toImage().pixelColor(gallery.itemRect(1, 0).center()), QColor(Qt::black));
    }

    void cellsLieEdgeToEdgeWithoutSpacing()
    {
        RibbonGallery gallery;
        gallery.setColumnCount(10);
        gallery.setCellSize(QSize(24, 24));
        gallery.setMargin(0);
        gallery.setCellSpacing(0);
        gallery.setGroups({colourGroups().at(1)});
        // With no margin the first cell starts directly below the title, one font height down.
        QCOMPARE(gallery.itemRect(0, 0).topLeft(), QPoint(0, gallery.fontMetrics().height()));
        // Two cells of 24 pixels with no spacing put the third at 2 * 24 = 48.
        QCOMPARE(gallery.itemRect(0, 2).left(), 48);
        // The width follows the column count, not the three cells present: 10 * 24 = 240.
        QCOMPARE(gallery.sizeHint().width(), 240);
    }
};

// The class declares Q_OBJECT in a .cpp file, so its moc output has to be included after it.
VYX_TEST_MAIN(tst_RibbonGallery)
#include "tst_ribbongallery.moc"
