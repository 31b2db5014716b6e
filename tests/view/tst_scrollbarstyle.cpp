/*
 * Checks that scroll bars painted through ScrollBarStyle match, pixel for pixel, bars that keep
 * their default style. A BarPair takes each change on both of its bars, picture() renders one bar
 * into an image, and same() compares the two images and names the first pixel that differs. The
 * first test leads one pair through states that build on one another; the second hands both styles
 * the same option and equally set painters. The count of cached grooves tells whether the cache
 * was used.
 */
#include "support/testmain.h"
#include "view/scrollbarstyle.h"

#include "support/testenv.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QResource>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyleOptionSlider>
#include <QtTest>

namespace {

// Where a bar lands in the rendered picture: off the origin, as a bar sits beside the page view in its window.
const QPoint kOffset(37, 53);

class Bar : public QScrollBar
{
public:
    using QScrollBar::initStyleOption;

    QPoint handleCentre() const
    {
        // Asks the bar's own style where the handle is, so the point follows the current value and
        // size, and lies in the bar's coordinates, as a mouse event needs.
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this).center();
    }
};

// The bar as painted into a larger picture at kOffset, at the given density.
QImage picture(QScrollBar &bar, int density)
{
    // The margin exceeds kOffset, leaving 23 px free on the right and 27 below: a bar of 15 x 985
    // gives 75 x 1065 px at density 1, and one of 15 x 700 gives 150 x 1560 at density 2.
    QImage image((bar.size() + QSize(60, 80)) * density, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(density);
    // Both pictures start from the same opaque colour, so a pixel that only one of the bars paints
    // shows up as a difference.
    image.fill(QColor(90, 160, 40));
    bar.render(&image, kOffset);
    return image;
}

// A plain bar and one drawn through ScrollBarStyle, set up alike.
struct BarPair
{
    // Declared before the bars because members are destroyed in reverse order: a widget does not
    // own the style set on it, and this one has to outlive cached.
    ScrollBarStyle style;
    Bar plain;
    Bar cached;

    BarPair(Qt::Orientation orientation, QSize size)
    {
        cached.setStyle(&style);
        for (QScrollBar *bar : {&plain, &cached}) {
            bar->setOrientation(orientation);
            bar->setRange(0, 1600);
            bar->setPageStep(10);
            bar->resize(size);
        }
    }

    template <typename Change>
    void apply(Change change)
    {
        change(plain);
        change(cached);
    }

    // The first picture that differs, said in the failure message.
    bool same(int density, QString *where)
    {
        const QImage expected = picture(plain, density);
        const QImage actual = picture(cached, density);
        if (expected == actual)
            return true;
        // Runs only after the images compare unequal, row by row from the top, to give the failure
        // message a place.
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                if (expected.pixel(x, y) != actual.pixel(x, y)) {
                    *where = QStringLiteral("pixel %1,%2: %3 instead of %4")
                                 .arg(x)
                                 .arg(y)
                                 .arg(actual.pixel(x, y), 8, 16)
                                 .arg(expected.pixel(x, y), 8, 16);
                    return false;
                }
            }
        }
        // Unequal images are a failure even if no single pixel was found to differ; where then
        // keeps what the caller had in it.
        return false;
    }
};

} // namespace

class tst_ScrollBarStyle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(QResource::registerResource(testenv::appBinDir() + "/res/generalres.rcc"));
    }

    void paintsAsTheStyleDoes_data()
    {
        QTest::addColumn<Qt::Orientation>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("density");
        QTest::addColumn<bool>("programStyleSheet");
        QTest::newRow("vertical") << Qt::Vertical << QSize(15, 985) << 1 << false;
        QTest::newRow("horizontal") << Qt::Horizontal << QSize(1585, 15) << 1 << false;
        QTest::newRow("vertical, density 2") << Qt::Vertical << QSize(15, 700) << 2 << false;
        QTest::newRow("horizontal, density 2") << Qt::Horizontal << QSize(700, 15) << 2 << false;
        QTest::newRow("vertical, program style sheet") << Qt::Vertical << QSize(15, 985) << 1 << true;
        QTest::newRow("horizontal, program style sheet") << Qt::Horizontal << QSize(1585, 15) << 1 << true;
    }

    // Every state the page view's bars go through looks exactly as the application's style draws it, from the
    // cached groove as from a fresh one: positions, a pressed handle, a resize, a palette change, disabled.
    void paintsAsTheStyleDoes()
    {
        QFETCH(Qt::Orientation, orientation);
        QFETCH(QSize, size);
        QFETCH(int, density);
        QFETCH(bool, programStyleSheet);
        if (programStyleSheet) {
            QFile qss(QStringLiteral(":/qss/zozazirov.qss"));
            QVERIFY(qss.open(QIODevice::ReadOnly | QIODevice::Text));
            qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
        }
        // Clears the sheet on every way out, a failed check included, so the next row starts
        // without one. The bars are made after it and so are destroyed first, while the sheet is
        // still set.
        auto noSheet = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        BarPair bars(orientation, size);
        // Without this check the comparisons could pass with no groove cached at all.
        QVERIFY(bars.style.cachesGrooves());
        QString where;

        for (int value : {0, 800, 1600}) {
            bars.apply([value](QScrollBar &bar) { bar.setValue(value); });
            QVERIFY2(bars.same(density, &where), qPrintable(QStringLiteral("at %1: ").arg(value) + where));
        }
        // One groove for all positions: the cache is what is drawn.
        QCOMPARE(bars.style.cachedGrooveCount(), 1);

        bars.apply([](QScrollBar &bar) { bar.setValue(400); });
        const QPoint handle = bars.plain.handleCentre();
        bars.apply([](QScrollBar &bar) { bar.show(); });
        bars.apply([handle](QScrollBar &bar) { QTest::mousePress(&bar, Qt::LeftButton, {}, handle); });
        QVERIFY2(bars.same(density, &where), qPrintable(QStringLiteral("pressed: ") + where));
        bars.apply([handle](QScrollBar &bar) { QTest::mouseRelease(&bar, Qt::LeftButton, {}, handle); });
        QVERIFY2(bars.same(density, &where), qPrintable(QStringLiteral("released: ") + where));

        // The new size stays for the steps that follow. A bar of 15 x 985 is now 18 x 988, so a
        // groove kept from before would not fit it.
        bars.apply([size](QScrollBar &bar) { bar.resize(size + QSize(3, 3)); });
        QVERIFY2(bars.same(density, &where), qPrintable(QStringLiteral("resized: ") + where));

        bars.apply([](QScrollBar &bar) {
            QPalette palette = bar.palette();
            palette.setColor(QPalette::Button, QColor(60, 70, 200));
            palette.setColor(QPalette::Window, QColor(200, 40, 40));
            bar.setPalette(palette);
        });
        QVERIFY2(bars.same(density, &where), qPrintable(QStringLiteral("new palette: ") + where));

        bars.apply([](QScrollBar &bar) { bar.setEnabled(false); });
        QVERIFY2(bars.same(density, &where), qPrintable(QStringLiteral("disabled: ") + where));
    }

    void otherPaintersGetTheStylesOwnDrawing_data()
    {
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QTransform>("transform");
        QTest::newRow("half opacity") << 0.5 << QTransform();
        QTest::newRow("scaled by 1.5") << 1.0 << QTransform::fromScale(1.5, 1.5);
        QTest::newRow("half a pixel off") << 1.0 << QTransform::fromTranslate(0.5, 0);
        QTest::newRow("rotated") << 1.0 << QTransform().rotate(90);
    }

    // A painter that does not land one for one on whole device pixels gets the style's own drawing, not the
    // cached groove.
    void otherPaintersGetTheStylesOwnDrawing()
    {
        QFETCH(double, opacity);
        QFETCH(QTransform, transform);
        BarPair bars(Qt::Vertical, QSize(15, 400));
        bars.apply([](QScrollBar &bar) { bar.setValue(300); });
        QStyleOptionSlider option;
        // Both styles get this one option and the same widget, so only the style can make the
        // images differ.
        bars.cached.initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        QImage expected(700, 700, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        QImage actual = expected;
        for (auto [style, image] : {std::pair<QStyle *, QImage *>{bars.plain.style(), &expected},
                                    std::pair<QStyle *, QImage *>{&bars.style, &actual}}) {
            QPainter painter(image);
            // The row's transform is combined in front of this shift, so it works around 300,100:
            // scaled by 1.5, the 400 px long bar covers y from 100 to 700, just the height of the
            // image.
            painter.translate(300, 100);
            painter.setTransform(transform, true);
            painter.setOpacity(opacity);
            style->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &bars.cached);
        }
        QCOMPARE(actual, expected);
        // The bars themselves are not painted in this test, so a cached groove could come only
        // from the draw above.
        QCOMPARE(bars.style.cachedGrooveCount(), 0);
    }
};

VYX_TEST_MAIN(tst_ScrollBarStyle)
#include "tst_scrollbarstyle.moc"
