#include "support/testmain.h"
#include "testview.h"

#include <QtTest>

namespace {

constexpr double kGap = DocumentLayout::kPageGapPx;
constexpr double kMargin = DocumentLayout::kMarginPx;

} // namespace

class tst_DocumentLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fitAndPositions_data();
    void fitAndPositions();
    void pageIndexAtBoundaries_data();
    void pageIndexAtBoundaries();
    void visiblePageRangeAtEdges_data();
    void visiblePageRangeAtEdges();
    void currentPageFollowsScroll();
    void shownTargetKeepsItsPageCurrent_data();
    void shownTargetKeepsItsPageCurrent();
    void turnPageSingleModes_data();
    void turnPageSingleModes();
    void turnedRowsKeepTheFit_data();
    void turnedRowsKeepTheFit();
    void fitIgnoresTheBarsOfThePreviousPage();
    void targetOnAnotherRowIsShownAfterTheRefit();
    void setScaleKeepsCentreAnchored();
    void relayoutAfterResizeKeepsPage();
    void fitOrLayoutChangeKeepsTheCurrentPage_data();
    void fitOrLayoutChangeKeepsTheCurrentPage();
    void pagesAboveChangingSizeKeepThePageShown();
    void fullShowAndCover();
    void unknownViewTypeFallsBack();
    void emptyDocument();
};

void tst_DocumentLayout::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void tst_DocumentLayout::fitAndPositions_data()
{
    QTest::addColumn<int>("viewType");
    QTest::addColumn<int>("fitType");
    QTest::addColumn<QList<QSizeF>>("sizes");
    QTest::addColumn<double>("scale");

    const QList<QSizeF> portrait = pageSizes(5, QSizeF(600, 800));
    QTest::newRow("fit width, scrolling") << 1 << 1 << portrait << (800 - 2 * kMargin) / 600;
    QTest::newRow("fit height, scrolling") << 1 << 0 << portrait << (600 - 2 * kMargin) / 800;
    QTest::newRow("fit window, landscape") << 1 << 3 << pageSizes(4, QSizeF(800, 400)) << (800 - 2 * kMargin) / 800;
    QTest::newRow("fit window, portrait") << 0 << 3 << portrait << (600 - 2 * kMargin) / 800;
    QTest::newRow("actual size") << 1 << 2 << portrait << 1.0;
    QTest::newRow("fit width, two pages") << 3 << 1 << pageSizes(5, QSizeF(300, 400))
                                          << (800 - 2 * kMargin - kGap) / 600;
    QTest::newRow("fit width, two mixed pages")
        << 3 << 1 << QList<QSizeF>{{300, 400}, {500, 300}, {300, 400}} << (800 - 2 * kMargin - kGap) / 800;
    QTest::newRow("fit height, two pages, no scroll")
        << 2 << 0 << QList<QSizeF>{{300, 400}, {300, 200}, {300, 400}} << (600 - 2 * kMargin) / 400;
}

void tst_DocumentLayout::fitAndPositions()
{
    QFETCH(int, viewType);
    QFETCH(int, fitType);
    QFETCH(QList<QSizeF>, sizes);
    QFETCH(double, scale);

    TestView view(sizes);
    QSignalSpy scaleSpy(view.layout.get(), &DocumentLayout::scaleChanged);
    view.layout->setViewType(viewType);
    view.layout->setFitViewType(fitType);
    view.layout->calcLayout(false);

    QVERIFY(qFuzzyCompare(view.layout->scale(), scale));
    QVERIFY(qFuzzyCompare(view.getScale(), scale));
    if (!qFuzzyCompare(scale, 1.0))
        QVERIFY(!scaleSpy.isEmpty());

    const bool twoPage = viewType >= 2;
    QCOMPARE(view.layout->isTwoPage(), twoPage);
    const int perRow = twoPage ? 2 : 1;
    const QRectF viewport(QPointF(0, 0), QSizeF(view.viewport()->size()));
    for (int first = 0; first < sizes.size(); first += perRow) {
        const int last = std::min(first + perRow, int(sizes.size())) - 1;
        for (int i = first; i <= last; ++i) {
            const QRectF r = view.pageViewportRect(i);
            QCOMPARE(r.size(), QSizeF(sizes[i].width() * scale, sizes[i].height() * scale));
            QCOMPARE(view.item(i)->pos(), view.layout->pageSceneRect(i).topLeft());
        }
        // The row is centred on the view, its pages share a centre line and stand one gap apart.
        const QRectF row = view.pageViewportRect(first).united(view.pageViewportRect(last));
        // Views centre a scene smaller than themselves on whole pixels.
        const bool shown = viewType % 2 == 1 || first == 0;
        if (shown && row.width() < viewport.width())
            QVERIFY(std::abs(row.center().x() - viewport.center().x()) <= 1.0);
        if (last > first) {
            QVERIFY(std::abs(view.pageViewportRect(last).left() - view.pageViewportRect(first).right() - kGap) < 1e-6);
            QVERIFY(std::abs(view.pageViewportRect(last).center().y() - view.pageViewportRect(first).center().y())
                    < 1e-6);
        }
        // Continuous rows stand one gap apart on screen.
        if (viewType % 2 == 1 && last + 1 < sizes.size()) {
            const int next = last + 1;
            const int nextLast = std::min(next + perRow, int(sizes.size())) - 1;
            const QRectF nextRow = view.pageViewportRect(next).united(view.pageViewportRect(nextLast));
            QVERIFY2(std::abs(nextRow.top() - row.bottom() - kGap) < 1e-6,
                     qPrintable(QString::number(nextRow.top() - row.bottom())));
        }
    }
    // In the one-row arrangements only the current row is shown.
    if (viewType % 2 == 0) {
        for (int i = 0; i < sizes.size(); ++i)
            QCOMPARE(view.item(i)->isVisible(), i < perRow);
    }
}

void tst_DocumentLayout::pageIndexAtBoundaries_data()
{
    QTest::addColumn<QPointF>("scenePoint"); // relative to page 1's top-left
    QTest::addColumn<int>("exact");
    QTest::addColumn<int>("nearest");
    QTest::newRow("inside page 1") << QPointF(10, 10) << 1 << 1;
    QTest::newRow("top-left corner of page 1") << QPointF(0, 0) << 1 << 1;
    QTest::newRow("gap just above page 1") << QPointF(10, -1) << -1 << 1;
    QTest::newRow("gap just below page 0") << QPointF(10, -kGap + 1) << -1 << 0;
    QTest::newRow("left of page 1") << QPointF(-3, 100) << -1 << 1;
    QTest::newRow("last row of page 1") << QPointF(10, 499.5) << 1 << 1;
    QTest::newRow("right of page 2 in its row") << QPointF(410, 508) << -1 << 2;
}

void tst_DocumentLayout::pageIndexAtBoundaries()
{
    QFETCH(QPointF, scenePoint);
    QFETCH(int, exact);
    QFETCH(int, nearest);
    TestView view(pageSizes(6, QSizeF(400, 500)));
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    view.layout->setCurrentPage(1);
    const QPointF sceneAt = view.layout->pageSceneRect(1).topLeft() + scenePoint;
    const QPointF viewportAt = view.viewportTransform().map(sceneAt);
    QCOMPARE(view.layout->pageIndexAt(viewportAt, false), exact);
    QCOMPARE(view.layout->pageIndexAt(viewportAt, true), nearest);
}

void tst_DocumentLayout::visiblePageRangeAtEdges_data()
{
    QTest::addColumn<int>("viewType");
    QTest::addColumn<int>("topPage");
    QTest::addColumn<double>("offset"); // scene units from that page's top to the view's top
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Pages are 400 x 500 at scale 1 in a 600 px high view.
    QTest::newRow("start") << 1 << 0 << -kMargin << 0 << 1;
    QTest::newRow("top at page 3") << 1 << 3 << 0.0 << 3 << 4;
    QTest::newRow("top touches bottom of page 2") << 1 << 3 << -kGap << 3 << 4;
    QTest::newRow("one unit of page 2 left") << 1 << 3 << -kGap - 1 << 2 << 4;
    QTest::newRow("bottom touches top of page 5") << 1 << 4 << -(600 - 500.0 - kGap) << 3 << 4;
    QTest::newRow("two pages, second row") << 3 << 2 << 0.0 << 2 << 5;
    QTest::newRow("single page shows only its page") << 0 << 3 << 0.0 << 3 << 3;
}

void tst_DocumentLayout::visiblePageRangeAtEdges()
{
    QFETCH(int, viewType);
    QFETCH(int, topPage);
    QFETCH(double, offset);
    QFETCH(int, first);
    QFETCH(int, last);
    TestView view(pageSizes(12, QSizeF(400, 500)));
    view.layout->setViewType(viewType);
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    view.layout->setCurrentPage(topPage);
    view.scrollToSceneY(view.layout->pageSceneRect(topPage).top() + offset);
    int a = -2;
    int b = -2;
    QVERIFY(view.layout->visiblePageRange(&a, &b));
    QCOMPARE(a, first);
    QCOMPARE(b, last);
    QCOMPARE(view.visiblePageRange(), qMakePair(first, last));
}

void tst_DocumentLayout::currentPageFollowsScroll()
{
    TestView view(pageSizes(10, QSizeF(400, 500)));
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    QSignalSpy spy(view.layout.get(), &DocumentLayout::currentPageChanged);

    view.layout->setCurrentPage(4);
    QCOMPARE(view.layout->currentPage(), 4);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toInt(), 4);
    // The requested page is at the top of the view.
    QVERIFY(std::abs(view.pageViewportRect(4).top() - kGap) < 1e-6);

    // Less than half of page 4 left on screen: page 5 becomes current.
    view.scrollToSceneY(view.layout->pageSceneRect(4).top() + 300);
    QCOMPARE(view.layout->currentPage(), 5);
    view.scrollToSceneY(view.layout->pageSceneRect(4).top() + 200);
    QCOMPARE(view.layout->currentPage(), 4);

    // Scrolled to the end, the last page counts as current even though it does not reach the top.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QCOMPARE(view.layout->currentPage(), 9);

    // The same page again changes nothing and emits nothing; blockSignal keeps quiet.
    spy.clear();
    view.layout->setCurrentPage(9);
    view.layout->setCurrentPage(2, false, false, true);
    QCOMPARE(view.layout->currentPage(), 2);
    QCOMPARE(spy.count(), 0);

    // Out-of-range requests are held to the document.
    view.layout->setCurrentPage(99);
    QCOMPARE(view.layout->currentPage(), 9);
    view.layout->setCurrentPage(-5);
    QCOMPARE(view.layout->currentPage(), 0);
}

void tst_DocumentLayout::shownTargetKeepsItsPageCurrent_data()
{
    QTest::addColumn<QSizeF>("pageSize");
    QTest::addColumn<double>("targetY"); // top of a 20-high target in page 4's coordinates

    QTest::newRow("foot of a page taller than the view") << QSizeF(600, 1400) << 1370.0;
    QTest::newRow("middle of a page taller than the view") << QSizeF(600, 1400) << 700.0;
    QTest::newRow("top of a page taller than the view") << QSizeF(600, 1400) << 10.0;
    QTest::newRow("foot of a page shorter than the view") << QSizeF(400, 500) << 470.0;
}

void tst_DocumentLayout::shownTargetKeepsItsPageCurrent()
{
    // A search hit is shown by making its page current and then showing the hit: the hit must be on screen with
    // room around it, and the page it is on must stay the current one.
    QFETCH(QSizeF, pageSize);
    QFETCH(double, targetY);
    TestView view(pageSizes(10, pageSize));
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    view.layout->setCurrentPage(4);
    const QRectF page = view.layout->pageSceneRect(4);
    const QRectF target(page.left() + 50, page.top() + targetY, 100, 20);
    view.layout->setShowViewRect(target);
    QCOMPARE(view.layout->currentPage(), 4);
    const QRectF visible = view.getVisibleSceneArea();
    QVERIFY2(visible.adjusted(0, 20, 0, -20).contains(target), "the target is not on screen with a margin");

    // An area the size of the view (a restored view) still goes to the top-left corner.
    view.layout->setShowViewRect(QRectF(visible.left(), page.top() + 100, visible.width(), visible.height()));
    QVERIFY(std::abs(view.getVisibleSceneArea().top() - (page.top() + 100)) < 1.0);
}

void tst_DocumentLayout::turnPageSingleModes_data()
{
    QTest::addColumn<int>("viewType");
    QTest::addColumn<QList<int>>("forward"); // current page after each forward turn from page 0
    QTest::newRow("single page") << 0 << QList<int>{1, 2, 3, 4};
    QTest::newRow("two pages") << 2 << QList<int>{2, 4};
    QTest::newRow("single page scrolling") << 1 << QList<int>{1, 2, 3, 4};
}

void tst_DocumentLayout::turnPageSingleModes()
{
    QFETCH(int, viewType);
    QFETCH(QList<int>, forward);
    TestView view(pageSizes(5, QSizeF(400, 500)));
    view.layout->setViewType(viewType);
    view.layout->setFitViewType(IDocumentView::FitWidth);
    view.layout->calcLayout(false);
    QCOMPARE(view.layout->isSingleView(), viewType % 2 == 0);
    QVERIFY(!view.layout->canTurnPage(false));
    QVERIFY(!view.layout->turnPage(false));
    QCOMPARE(view.layout->currentPage(), 0);

    for (int expected : forward) {
        QVERIFY(view.layout->canTurnPage(true));
        QVERIFY(view.layout->turnPage(true));
        QCOMPARE(view.layout->currentPage(), expected);
        int first = -1;
        int last = -1;
        view.layout->visiblePageRange(&first, &last);
        QCOMPARE(first, expected);
        if (view.layout->isSingleView()) {
            QCOMPARE(last, std::min(expected + (view.layout->isTwoPage() ? 1 : 0), 4));
            for (int i = 0; i < 5; ++i)
                QCOMPARE(view.item(i)->isVisible(), i >= first && i <= last);
        }
    }
    QVERIFY(!view.layout->canTurnPage(true));
    QVERIFY(!view.layout->turnPage(true));

    // Turning back in a one-row arrangement lands on the bottom of the previous page.
    QVERIFY(view.layout->turnPage(false));
    const int back = forward.size() > 1 ? forward[forward.size() - 2] : 0;
    QCOMPARE(view.layout->currentPage(), back);
    const QRectF r = view.pageViewportRect(back);
    if (view.layout->isSingleView() && r.height() > view.viewport()->height()) {
        QVERIFY2(r.bottom() <= view.viewport()->height(), qPrintable(QString::number(r.bottom())));
        QVERIFY(r.bottom() >= view.viewport()->height() - kMargin - 1);
    }
}

namespace {

// Pages of very different sizes, one of them far larger than the view.
const QList<QSizeF> kMixedSizes{{595, 842}, {842, 595}, {300, 200}, {1684, 2384}, {612, 1500}, {300, 200}};

// The scale at which a row of the given pages fills the view that way.
double rowFit(int fit, const QList<QSizeF> &sizes, int first, int count, const QSizeF &viewport)
{
    double width = 0.0;
    double height = 0.0;
    for (int i = first; i < first + count; ++i) {
        width += sizes[i].width();
        height = std::max(height, sizes[i].height());
    }
    const double byWidth = (viewport.width() - 2 * kMargin - kGap * (count - 1)) / width;
    const double byHeight = (viewport.height() - 2 * kMargin) / height;
    if (fit == IDocumentView::FitWidth)
        return byWidth;
    if (fit == IDocumentView::FitHeight)
        return byHeight;
    return std::min(byWidth, byHeight);
}

} // namespace

void tst_DocumentLayout::turnedRowsKeepTheFit_data()
{
    QTest::addColumn<int>("viewType");
    QTest::addColumn<int>("fit");
    QTest::newRow("single page, fit window") << int(IDocumentView::SinglePage) << int(IDocumentView::FitWindow);
    QTest::newRow("single page, fit width") << int(IDocumentView::SinglePage) << int(IDocumentView::FitWidth);
    QTest::newRow("single page, fit height") << int(IDocumentView::SinglePage) << int(IDocumentView::FitHeight);
    QTest::newRow("two pages, fit window") << int(IDocumentView::TwoPage) << int(IDocumentView::FitWindow);
    QTest::newRow("two pages, fit width") << int(IDocumentView::TwoPage) << int(IDocumentView::FitWidth);
    // A scrolling arrangement keeps the scale fitted when the fit was chosen.
    QTest::newRow("single page scrolling, fit width")
        << int(IDocumentView::SinglePageScroll) << int(IDocumentView::FitWidth);
}

// In the arrangements that show one row at a time, every row turned to (forward, back, or by going to a page) is
// fitted by itself; the fit type stays and the new scale is announced.
void tst_DocumentLayout::turnedRowsKeepTheFit()
{
    QFETCH(int, viewType);
    QFETCH(int, fit);
    TestView view(kMixedSizes);
    view.layout->setViewType(viewType);
    view.layout->setFitViewType(fit);
    view.layout->calcLayout(false);
    const QSizeF viewport = view.viewport()->size();
    const bool single = viewType == IDocumentView::SinglePage || viewType == IDocumentView::TwoPage;
    const int perRow = view.layout->isTwoPage() ? 2 : 1;
    const double chosen = view.layout->scale();
    QVERIFY(qFuzzyCompare(chosen, rowFit(fit, kMixedSizes, 0, perRow, viewport)));
    QSignalSpy scaleSpy(view.layout.get(), &DocumentLayout::scaleChanged);

    const auto checkRow = [&](int first) {
        const int count = std::min(perRow, int(kMixedSizes.size()) - first);
        const double expected = single ? rowFit(fit, kMixedSizes, first, count, viewport) : chosen;
        QVERIFY2(qFuzzyCompare(view.layout->scale(), expected),
                 qPrintable(QStringLiteral("page %1: %2, not %3").arg(first).arg(view.layout->scale()).arg(expected)));
        QVERIFY(qFuzzyCompare(view.getScale(), expected));
        QCOMPARE(int(view.layout->fitViewType()), fit);
        if (!scaleSpy.isEmpty())
            QVERIFY(qFuzzyCompare(scaleSpy.last().at(0).toDouble(), view.layout->scale()));
        if (!single)
            return;
        // The row lies within the view where the fit says it does.
        const QRectF row = view.pageViewportRect(first).united(view.pageViewportRect(first + count - 1));
        const QRectF inner = QRectF(QPointF(0, 0), viewport).adjusted(kMargin - 1, kMargin - 1, 1 - kMargin, 1 - kMargin);
        if (fit != IDocumentView::FitHeight)
            QVERIFY2(row.left() >= inner.left() && row.right() <= inner.right(), qPrintable(QString::number(row.width())));
        if (fit != IDocumentView::FitWidth)
            QVERIFY2(row.top() >= inner.top() && row.bottom() <= inner.bottom(), qPrintable(QString::number(row.height())));
    };

    int first = 0;
    while (view.layout->turnPage(true)) {
        first += perRow;
        QCOMPARE(view.layout->currentPage(), first);
        checkRow(first);
        if (QTest::currentTestFailed())
            return;
    }
    while (view.layout->turnPage(false)) {
        first -= perRow;
        QCOMPARE(view.layout->currentPage(), first);
        checkRow(first);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(first, 0);
    // Going to a page directly fits its row as well.
    view.layout->setCurrentPage(3);
    checkRow(3 / perRow * perRow);
    if (QTest::currentTestFailed())
        return;
    if (single)
        QVERIFY(!scaleSpy.isEmpty());
    else
        QVERIFY(scaleSpy.isEmpty());
}

// With scroll bars shown only as needed, a page fitted to the width gets the same scale whether the page before it
// needed a vertical bar or not, and a page taller than the view fits the width left beside its bar.
void tst_DocumentLayout::fitIgnoresTheBarsOfThePreviousPage()
{
    const QList<QSizeF> sizes{{400, 200}, {400, 1000}, {400, 200}, {400, 1000}};
    TestView view(sizes);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view.layout->setViewType(IDocumentView::SinglePage);
    view.layout->setFitViewType(IDocumentView::FitWidth);
    view.layout->calcLayout(false);
    const double shortScale = view.layout->scale();
    QVERIFY(qFuzzyCompare(shortScale, (view.width() - 2 * kMargin) / 400));
    QTRY_VERIFY(!view.verticalScrollBar()->isVisible());

    double tallScale = 0.0;
    for (int page = 1; page < sizes.size(); ++page) {
        QVERIFY(view.layout->turnPage(true));
        const double turned = view.layout->scale();
        const bool tall = sizes[page].height() > 500;
        // The bars come or go a moment later, and the view refits for its new viewport: nothing may change then.
        QTRY_COMPARE(view.verticalScrollBar()->isVisible(), tall);
        QVERIFY(!view.horizontalScrollBar()->isVisible());
        view.layout->viewResize();
        QVERIFY2(qFuzzyCompare(view.layout->scale(), turned),
                 qPrintable(QStringLiteral("page %1: %2 after the bars settled, %3 on the turn")
                                .arg(page)
                                .arg(view.layout->scale())
                                .arg(turned)));
        if (!tall) {
            QVERIFY(qFuzzyCompare(turned, shortScale));
            continue;
        }
        if (tallScale == 0.0)
            tallScale = turned;
        QVERIFY(qFuzzyCompare(turned, tallScale));
        QVERIFY(view.pageViewportRect(page).right() <= view.viewport()->width());
    }
    QVERIFY(tallScale < shortScale);
}

// A target on a page of another row (a search hit, a comment) is brought in where it is on that page, although
// fitting the new row moves the rows.
void tst_DocumentLayout::targetOnAnotherRowIsShownAfterTheRefit()
{
    TestView view(kMixedSizes);
    view.layout->setViewType(IDocumentView::SinglePage);
    view.layout->setFitViewType(IDocumentView::FitWidth);
    view.layout->calcLayout(false);
    // Halfway down the large page, which is much taller than the view at its fit.
    const QRectF page = view.layout->pageSceneRect(3);
    const QRectF target(page.left() + 100, page.center().y(), 40, 40);
    const QPointF inPage = target.topLeft() - page.topLeft();
    view.layout->setShowViewRect(target);
    QCOMPARE(view.layout->currentPage(), 3);
    const QRectF moved(view.layout->pageSceneRect(3).topLeft() + inPage, target.size());
    const QRectF onScreen = view.viewportTransform().mapRect(moved);
    // Scrolled no further than needed: a fifth of the view is left below the target.
    const double height = view.viewport()->height();
    QVERIFY2(std::abs(onScreen.bottom() - height * 4 / 5) < 1.5, qPrintable(QString::number(onScreen.bottom())));
}

void tst_DocumentLayout::setScaleKeepsCentreAnchored()
{
    TestView view(pageSizes(10, QSizeF(400, 500)));
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    view.layout->setCurrentPage(3);
    const QPointF centre(400, 300);
    const int page = view.layout->pageIndexAt(centre);
    const QPointF inPage = view.viewportTransform().inverted().map(centre) - view.layout->pageSceneRect(page).topLeft();

    QSignalSpy spy(view.layout.get(), &DocumentLayout::scaleChanged);
    view.layout->setScale(2.0);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(view.getScale(), 2.0);
    const QPointF after = view.viewportTransform().map(view.layout->pageSceneRect(page).topLeft() + inPage);
    QVERIFY2((after - centre).manhattanLength() <= 1.0, qPrintable(QStringLiteral("%1,%2").arg(after.x()).arg(after.y())));

    // The gap stays constant on screen at the new zoom.
    QVERIFY(std::abs(view.pageViewportRect(page + 1).top() - view.pageViewportRect(page).bottom() - kGap) < 1e-6);

    // Out-of-range factors are held to the zoom limits; nonsense is ignored.
    view.layout->setScale(1000.0);
    QCOMPARE(view.layout->scale(), DocumentLayout::kMaxScale);
    view.layout->setScale(qQNaN());
    QCOMPARE(view.layout->scale(), DocumentLayout::kMaxScale);
    view.layout->setScale(-1.0);
    QCOMPARE(view.layout->scale(), DocumentLayout::kMaxScale);
}

void tst_DocumentLayout::relayoutAfterResizeKeepsPage()
{
    TestView view(pageSizes(10, QSizeF(600, 800)));
    view.layout->setFitViewType(IDocumentView::FitWidth);
    view.layout->calcLayout(false);
    view.layout->setCurrentPage(6);
    view.resize(500, 400);
    view.layout->viewResize();
    QVERIFY(qFuzzyCompare(view.layout->scale(), (500 - 2 * kMargin) / 600));
    QCOMPARE(view.layout->currentPage(), 6);
    QVERIFY(std::abs(view.pageViewportRect(6).top() - kGap) <= 1.0);

    // A page that changes size (rotation) is laid out again around the same place.
    view.item(2)->setSize(QSizeF(800, 600));
    view.layout->calcLayout(true);
    QCOMPARE(view.layout->currentPage(), 6);
    QCOMPARE(view.layout->pageSceneRect(2).size(), QSizeF(800, 600));
}

void tst_DocumentLayout::fitOrLayoutChangeKeepsTheCurrentPage_data()
{
    QTest::addColumn<int>("fit");    // applied after fit width; -1: none
    QTest::addColumn<int>("layout"); // applied after that; -1: none
    QTest::newRow("actual size") << int(IDocumentView::ActualSize) << -1;
    QTest::newRow("fit height") << int(IDocumentView::FitHeight) << -1;
    QTest::newRow("two pages scrolling") << -1 << int(IDocumentView::TwoPageScroll);
}

// A page in the middle of a long document stays the current one, and the last page announced is that page, when a
// smaller scale or another layout makes the scene shorter: the scroll bar clamped on the way and the page at the
// end was announced, then put back without a word.
void tst_DocumentLayout::fitOrLayoutChangeKeepsTheCurrentPage()
{
    QFETCH(int, fit);
    QFETCH(int, layout);
    TestView view(pageSizes(21, QSizeF(612, 792)));
    view.layout->setFitViewType(IDocumentView::ActualSize);
    view.layout->calcLayout(false);
    view.layout->setCurrentPage(12);
    view.layout->setFitViewType(IDocumentView::FitWidth);
    QCOMPARE(view.layout->currentPage(), 12);
    QSignalSpy spy(view.layout.get(), &DocumentLayout::currentPageChanged);
    if (fit >= 0)
        view.layout->setFitViewType(fit);
    if (layout >= 0)
        view.layout->setViewType(layout);
    QCOMPARE(view.layout->currentPage(), 12);
    if (!spy.isEmpty())
        QCOMPARE(spy.last().at(0).toInt(), 12);
    QVERIFY(view.pageViewportRect(12).intersects(QRectF(view.viewport()->rect())));
}

// Pages above the one shown change height (their sizes read after the layout was made): the page shown, also when
// the view's top is in the gap above it, stays where it is on screen.
void tst_DocumentLayout::pagesAboveChangingSizeKeepThePageShown()
{
    TestView view(pageSizes(10, QSizeF(600, 800)));
    view.layout->setFitViewType(IDocumentView::FreeZoom);
    view.layout->calcLayout(false);
    view.layout->setCurrentPage(6);
    const QRectF before = view.pageViewportRect(6);
    QVERIFY(before.top() > 0); // the gap above page 6 is at the view's top
    for (int i = 0; i < 6; ++i)
        view.item(i)->setSize(QSizeF(600, 400 + 50 * i));
    view.layout->calcLayout(true);
    QCOMPARE(view.pageViewportRect(6), before);
    QCOMPARE(view.layout->currentPage(), 6);
}

void tst_DocumentLayout::fullShowAndCover()
{
    TestView view(pageSizes(4, QSizeF(600, 800)));
    view.layout->setViewType(IDocumentView::SinglePage);
    view.layout->setFitViewType(IDocumentView::FitWindow);
    view.layout->calcLayout(false);
    QVERIFY(view.layout->pageIsFullShow(0));
    QVERIFY(!view.layout->pageIsFullShow(1)); // hidden in this arrangement
    QVERIFY(view.layout->isAreaCoverPageItem(Qt::Horizontal, 0));
    QVERIFY(view.layout->isAreaCoverPageItem(Qt::Vertical, 0));

    view.layout->setScale(3.0);
    QVERIFY(!view.layout->pageIsFullShow(0));
    QVERIFY(!view.layout->isAreaCoverPageItem(Qt::Horizontal, 0));
    QVERIFY(!view.layout->isAreaCoverPageItem(Qt::Vertical, 0));
    QVERIFY(!view.layout->pageIsFullShow(-1));
}

void tst_DocumentLayout::unknownViewTypeFallsBack()
{
    TestView view(pageSizes(3, QSizeF(400, 500)));
    QSignalSpy spy(view.layout.get(), &DocumentLayout::viewTypeInnerChanged);
    view.layout->setViewType(IDocumentView::TwoPage);
    QCOMPARE(spy.count(), 0);
    view.layout->setViewType(7);
    QCOMPARE(view.layout->viewType(), IDocumentView::SinglePageScroll);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), int(IDocumentView::SinglePageScroll));
}

void tst_DocumentLayout::emptyDocument()
{
    TestView view({});
    view.layout->setFitViewType(IDocumentView::FitWidth);
    view.layout->calcLayout(false);
    int first = 0;
    int last = 0;
    QVERIFY(!view.layout->visiblePageRange(&first, &last));
    QCOMPARE(first, -1);
    QCOMPARE(last, -1);
    QCOMPARE(view.layout->pageIndexAt(QPointF(10, 10), true), -1);
    QVERIFY(!view.layout->canTurnPage(true));
    view.layout->setCurrentPage(3);
    QCOMPARE(view.layout->currentPage(), 0);
}

VYX_TEST_MAIN(tst_DocumentLayout)
#include "tst_documentlayout.moc"
