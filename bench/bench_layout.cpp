// Layout and render-cache benchmark: lays out 10,000 pages of mixed sizes, times the look-ups, then scrolls
// through 2,000 pages with a renderer that answers at once and reports what the image cache holds.
#include <pagelayout/abstractpageitem.h>
#include <pagelayout/documentlayout.h>
#include <pagelayout/idocumentview.h>
#include <pagelayout/rendermanager.h>
#include <pagelayout/renderutil.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QHash>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The empty paint() keeps page drawing out of every figure; the layout and the scroll loop only
// need the item's size and exposed part.
class BenchPageItem : public AbstractPageItem
{
public:
    BenchPageItem(const QSizeF &size, IDocumentView *view) : m_size(size), m_view(view) {}
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
    // Maps the visible scene area into page coordinates and clips it to the page, so a page
    // outside the view gives an empty rectangle, which the scroll loop skips.
    QRectF getItemExposedRect() override
    {
        return mapFromScene(m_view->getVisibleSceneArea()).boundingRect().intersected(boundingRect());
    }

private:
    QSizeF m_size;
    IDocumentView *m_view;
};

class BenchView : public IDocumentView
{
public:
    explicit BenchView(int pages)
    {
        setScene(new QGraphicsScene(this));
        // Without an index the scene does no index upkeep when a layout moves thousands of items.
        scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
        setFrameShape(QFrame::NoFrame);
        // A 4K screen at 200 %: 1920 x 1080 view units, images at twice the view scale.
        resize(1920, 1080);
        const QSizeF sizes[] = {{612, 792}, {595, 842}, {842, 595}, {420, 595}, {1224, 792}};
        for (int i = 0; i < pages; ++i) {
            // The i / 3 term shifts the pattern so that the sizes do not simply repeat every five
            // pages: pages 0 to 5 take entries 0, 2, 4, 2, 4 and 1.
            auto *item = new BenchPageItem(sizes[(i * 7 + i / 3) % 5], this);
            // The scene owns the item once it is added; m_items only borrows the pointer and keeps
            // the page order.
            scene()->addItem(item);
            m_items.push_back(item);
        }
        // visiblePageRange() and currentPage() dereference layout, so neither may be called before
        // this assignment.
        layout = std::make_unique<DocumentLayout>(this);
        show();
    }
    int pageCount() const override { return int(m_items.size()); }
    QPair<int, int> visiblePageRange() const override
    {
        int first = 0;
        int last = 0;
        layout->visiblePageRange(&first, &last);
        return qMakePair(first, last);
    }
    int currentPage() const override { return layout->currentPage(); }
    AbstractPageItem *getAbstractPageItem(int index) const override
    {
        return index >= 0 && index < int(m_items.size()) ? m_items[index] : nullptr;
    }
    QList<AbstractPageItem *> pageItemList() const override
    {
        return QList<AbstractPageItem *>(m_items.begin(), m_items.end());
    }

    std::unique_ptr<DocumentLayout> layout;

private:
    std::vector<AbstractPageItem *> m_items;
};

// Sorts its own copy, leaving the caller's order alone. The list must not be empty; an even count
// would give the upper of the two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed. A platform
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    constexpr int kPages = 10000;
    BenchView view(kPages);
    view.layout->setFitViewType(IDocumentView::FitWidth);

    // Layout of every page, as after loading or a rotation.
    std::vector<double> layoutMs;
    // Four runs pass true and three pass false; the median is taken over both kinds together.
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer timer;
        timer.start();
        view.layout->calcLayout(run % 2 == 0);
        layoutMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::vector<double> viewTypeMs;
    // Alternating the types means that each call after the first asks for a type other than the
    // one just set.
    for (int type : {3, 1, 3, 1, 3}) {
        QElapsedTimer timer;
        timer.start();
        view.layout->setViewType(type);
        viewTypeMs.push_back(timer.nsecsElapsed() / 1e6);
    }

    // Look-ups while scrolling: binary searches, never a walk over all pages.
    constexpr int kLookups = 100000;
    QElapsedTimer timer;
    timer.start();
    long long sink = 0;
    QScrollBar *bar = view.verticalScrollBar();
    for (int i = 0; i < kLookups; ++i) {
        int first = 0;
        int last = 0;
        view.layout->visiblePageRange(&first, &last);
        // 37 and 1080 share no factor, so the probe visits every y from 0 to 1079 before
        // repeating: i = 29 gives 1073, i = 30 gives 30.
        sink += first + last + view.layout->pageIndexAt(QPointF(960, (i * 37) % 1080), true);
        // Moves the view after every 100 pairs, in 1,000 positions from the top to 999/1000 of the
        // range. The 64-bit product cannot overflow, and the cost of these moves is part of the
        // reported time per pair.
        if (i % 100 == 0)
            bar->setValue(int((qint64(bar->maximum()) * (i / 100)) / (kLookups / 100)));
    }
    const double lookupUs = timer.nsecsElapsed() / 1e3 / kLookups;

    std::printf("pages laid out:                 %d\n", kPages);
    std::printf("layout time (median of 7):      %.2f ms\n", median(layoutMs));
    std::printf("view type change (median of 5): %.2f ms\n", median(viewTypeMs));
    std::printf("visiblePageRange + pageIndexAt: %.3f us per pair\n", lookupUs);
    std::fflush(stdout);

    // Scrolling through 2,000 pages with a renderer that answers every request at once.
    RenderManager manager(&view);
    // queue and ids run in parallel: entry i of both belongs to the same request, so they are
    // filled and cleared together.
    std::vector<RenderTaskParam> queue;
    int nextId = 1;
    std::vector<int> ids;
    // Only registers the task under a fresh id and stores it; the answers are given in the loop
    // below, after all visible pages have been requested.
    QObject::connect(&manager, &RenderManager::addRenderTask, &manager, [&](const RenderTaskParam &param) {
        const int id = nextId++;
        manager.onAddTaskId(id, param);
        queue.push_back(param);
        ids.push_back(id);
    });
    int cancelled = 0;
    QObject::connect(&manager, &RenderManager::cancelTask, &manager, [&](int, const RenderTaskParam &) { ++cancelled; });

    // Whole pages on screen (fit window), continuous scrolling, images at twice the view scale.
    view.layout->setViewType(IDocumentView::SinglePageScroll);
    view.layout->setFitViewType(IDocumentView::FitWindow);
    view.layout->calcLayout(false);
    // The look-ups left the scroll bar near the end, where the loop's page limit could already be
    // passed.
    view.layout->setCurrentPage(0);
    const int step = std::max(1, view.viewport()->height());
    // The render manager copies every answer, so one filled image per size stands in for all renders.
    QHash<QPair<int, int>, QSharedPointer<QImage>> images;
    qint64 peakBytes = 0;
    int rendered = 0;
    QElapsedTimer scrollTimer;
    scrollTimer.start();
    // An argument that is not a number becomes 0 and is raised to 1. A limit beyond the last page
    // is harmless, since the loop also stops when the bar no longer moves.
    const int scrollPages = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    while (view.layout->currentPage() < scrollPages) {
        int first = 0;
        int last = 0;
        view.layout->visiblePageRange(&first, &last);
        for (int page = first; page <= last; ++page) {
            AbstractPageItem *item = view.getAbstractPageItem(page);
            PageImageParam param;
            param.rect = RenderUtil::round(item->getItemExposedRect(), item->boundingRect().size(), 2 * view.getScale());
            param.pageSize = item->boundingRect().size();
            param.scale = 2 * view.getScale();
            param.pageIndex = page;
            param.renderFlags = 1;
            if (!param.rect.isEmpty())
                manager.getReaderImage(param);
        }
        // The size is read again on each pass, so a request raised while an answer is delivered
        // joins the queue and is answered in the same round. Indexing stays valid when the vectors
        // grow; iterators would not.
        for (size_t i = 0; i < queue.size(); ++i) {
            RenderResultParam result(queue[i]);
            result.finished = true;
            const QSize size = RenderUtil::calcImageRect(queue[i].rect, queue[i].scale).size().toSize();
            // A size not seen before inserts a null pointer, and the reference lets the new image
            // below go straight into the table.
            QSharedPointer<QImage> &image = images[qMakePair(size.width(), size.height())];
            if (!image) {
                image = QSharedPointer<QImage>::create(size, QImage::Format_ARGB32);
                image->fill(Qt::white);
            }
            result.image = image;
            manager.onRenderFinished(ids[i], result);
            ++rendered;
        }
        queue.clear();
        ids.clear();
        // Sampled once per screen, after all its answers are in, so a higher value between two
        // answers would not show.
        peakBytes = std::max(peakBytes, manager.readerCacheBytes());
        const int before = bar->value();
        bar->setValue(before + step);
        // setValue() clamps to the bar's range, so an unchanged value means the end of the
        // document.
        if (bar->value() == before)
            break;
    }
    const double scrollMs = scrollTimer.nsecsElapsed() / 1e6;

    std::printf("scrolled to page:               %d (%d renders, %d cancelled, %.0f ms)\n",
                view.layout->currentPage(), rendered, cancelled, scrollMs);
    std::printf("cache budget:                   %lld bytes\n", static_cast<long long>(manager.readerCacheBudget()));
    std::printf("steady-state cache bytes:       %lld (peak %lld)\n",
                static_cast<long long>(manager.readerCacheBytes()), static_cast<long long>(peakBytes));
    // Using sink in the exit code keeps the look-up results needed, so the timed calls cannot be
    // dropped as unused.
    return sink == 42 ? 1 : 0;
}
