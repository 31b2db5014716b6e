/*
 * Checks the home page's flow layout and its two kinds of tile button by what they produce. The
 * layout tests fill a FlowLayout with fixed-size boxes, ask for the height at a given width, apply
 * that geometry and read back where the items landed. The paint tests write single-coloured icons
 * to a temporary directory, render a button with grab() and compare single pixels with the
 * expected colours, so they depend on the exact button sizes and sample points.
 */
#include "home/toolbuttons.h"
#include "support/testmain.h"
#include "widgets/flowlayout.h"

#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidgetItem>

namespace {

// A fixed-size item, as a tile of the Tools page.
class Box : public QWidget
{
public:
    Box(int w, int h) : m_size(w, h) {}
    // Both hints give the same size, so the result does not depend on which one the layout asks
    // for.
    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }
    QSize m_size;
};

QString writeIcon(const QTemporaryDir &dir, const QString &name, const QColor &color)
{
    // A new QImage holds undefined pixels, so fill() has to run before save(). One solid colour
    // lets a single pixel tell which icon was painted.
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

} // namespace

class tst_HomeTiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void flowHeights_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // Three tiles in a row need 3 * 299 + 2 * 18 = 933 pixels and two need 616. Each further
        // row adds 80 + 16 to the height: 80, 176, 272.
        QTest::newRow("one row") << 1000 << 80;
        QTest::newRow("two rows") << 700 << 176;
        QTest::newRow("three rows") << 500 << 272;
        // Two tiles take 299 + 18 + 299 = 616 pixels, but the second joins the row from a width of
        // 617 on; these two rows pin that boundary.
        QTest::newRow("616: one pixel short") << 616 << 272;
        QTest::newRow("617: two share a row") << 617 << 176;
    }
    // Three 299 x 80 tiles with spacing 18 and 16: the height the layout asks for at a width.
    void flowHeights()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QWidget host;
        auto *layout = new FlowLayout(&host, -1, 18, 16);
        layout->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 3; ++i)
            layout->addWidget(new Box(299, 80));
        QCOMPARE(layout->heightForWidth(width), height);
        layout->setGeometry(QRect(0, 0, width, height));
        QCOMPARE(layout->itemAt(0)->geometry(), QRect(0, 0, 299, 80));
        // QRect::bottom() is the last pixel row inside the rectangle, hence the + 1.
        QCOMPARE(layout->itemAt(2)->geometry().bottom() + 1, height);
    }

    void flowEdges()
    {
        QWidget host;
        auto *layout = new FlowLayout(&host, 0, 18, 16);
        QCOMPARE(layout->heightForWidth(300), 0);
        QCOMPARE(layout->minimumSize(), QSize(-1, -1));
        QVERIFY(!layout->itemAt(-1));
        QVERIFY(!layout->takeAt(0));
        // An item wider than the area starts the first row and overflows; the next starts a new row below the
        // tallest of the first.
        layout->addWidget(new Box(500, 40));
        layout->addWidget(new Box(100, 60));
        layout->addWidget(new Box(100, 30));
        QCOMPARE(layout->heightForWidth(300), 40 + 16 + 60);
        layout->setGeometry(QRect(0, 0, 300, 200));
        QCOMPARE(layout->itemAt(1)->geometry().topLeft(), QPoint(0, 56));
        QCOMPARE(layout->itemAt(2)->geometry().topLeft(), QPoint(118, 56));
        // Width and height come from different items: 500 from the first, 60 from the second.
        QCOMPARE(layout->minimumSize(), QSize(500, 60));
        QVERIFY(!layout->itemAt(3));
        QCOMPARE(layout->count(), 3);
    }

    // The navigation tile: green icon and text on white when checked; hover whitens the tile only.
    void navigationTilePaint()
    {
        QTemporaryDir dir;
        const QString normal = writeIcon(dir, "n.png", Qt::blue);
        const QString checked = writeIcon(dir, "c.png", Qt::green);
        ToolButtonIconLeft button;
        button.setText(QStringLiteral("Recent Files"));
        button.setCheckable(true);
        button.resize(200, 44);
        button.setIconsPath(normal, checked, QSize(24, 24));
        QImage image = button.grab().toImage();
        // (20, 20) falls on the icon, (150, 40) on the background clear of the text.
        QCOMPARE(image.pixelColor(20, 20), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(150, 40), QColor(249, 250, 251));
        button.setChecked(true);
        image = button.grab().toImage();
        QCOMPARE(image.pixelColor(20, 20), QColor(Qt::green));
        QCOMPARE(image.pixelColor(150, 40), QColor(Qt::white));

        // Without a checked icon the normal one shows in both states.
        button.setIconsPath(normal, QString(), QSize(24, 24));
        QCOMPARE(button.grab().toImage().pixelColor(20, 20), QColor(Qt::blue));
    }

    // Unlike the navigation tile, this one turns darker when checked: from 249, 250, 251 to 236,
    // 238, 240.
    void railTilePaint()
    {
        QTemporaryDir dir;
        ToolButtonIconUnder button;
        button.setIcon(QIcon(writeIcon(dir, "i.png", Qt::red)));
        button.setIconSize(QSize(24, 24));
        button.setText(QStringLiteral("Files"));
        button.setCheckable(true);
        button.resize(56, 56);
        QCOMPARE(button.grab().toImage().pixelColor(28, 52), QColor(249, 250, 251));
        QCOMPARE(button.grab().toImage().pixelColor(20, 10), QColor(Qt::red));
        button.setChecked(true);
        QCOMPARE(button.grab().toImage().pixelColor(28, 52), QColor(236, 238, 240));
    }
};

VYX_TEST_MAIN(tst_HomeTiles)
#include "tst_hometiles.moc"
