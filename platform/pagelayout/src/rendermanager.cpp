#include "pagelayout/rendermanager.h"

#include "pagelayout/abstractpageitem.h"
#include "pagelayout/idocumentview.h"
#include "pagelayout/renderutil.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QScrollBar>

#include <cmath>
#include <utility>

Q_LOGGING_CATEGORY(lcPageLayout, "vyx.pagelayout")

namespace {

// A whole page is rendered at once up to this many pixels (32 MB); larger pages are rendered in tiles around
// the shown area, which leave room for scrolling.
constexpr qint64 kWholePagePixels = 8LL * 1024 * 1024;
constexpr qint64 kMaxTilePixels = 24LL * 1024 * 1024;

// Makes the missing folders along path owner-only (0700): cover images show the first page of the user's
// documents.
bool mkPrivatePath(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    qsizetype slash = 0;
    for (;;) {
        slash = clean.indexOf(QLatin1Char('/'), slash + 1);
        const QString level = slash < 0 ? clean : clean.left(slash);
        if (!QFileInfo(level).isDir() &&
            !QDir().mkdir(level, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) &&
            !QFileInfo(level).isDir())
            return false;
        if (slash < 0)
            return true;
    }
}

quint64 requestKey(int page, TaskType type)
{
    return (quint64(quint32(page)) << 32) | quint32(qint32(type));
}

bool sameScale(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b));
}

bool rectContains(const QRectF &outer, const QRectF &inner)
{
    const double eps = 1e-6 * std::max({1.0, outer.width(), outer.height()});
    return outer.adjusted(-eps, -eps, eps, eps).contains(inner);
}

bool sameRect(const QRectF &a, const QRectF &b)
{
    return rectContains(a, b) && rectContains(b, a);
}

qint64 pixelCount(const QRectF &rect, double scale)
{
    const QRectF px = RenderUtil::calcImageRect(rect, scale);
    return qint64(px.width()) * qint64(px.height());
}

qint64 pixmapBytes(const QPixmap &pixmap)
{
    return pixmap.isNull() ? 0 : qint64(pixmap.width()) * pixmap.height() * std::max(1, pixmap.depth() / 8);
}

// A finished result's image is never written again by its renderer, so the pixmap shares its pixels. Opaque pages
// come as Format_RGB32 and pages with transparency premultiplied, both formats Qt paints as they are: no copy, no
// conversion and no scan for alpha pixels (which the default conversion flags would do for an alpha format).
QPixmap toPixmap(const QImage &image)
{
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        return QPixmap::fromImage(image, Qt::NoFormatConversion);
    return QPixmap::fromImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), Qt::NoFormatConversion);
}

struct Pending
{
    RenderTaskParam param;
    int taskId = -1;
    QString coverPath;
};

struct ReaderEntry
{
    QPixmap pixmap;
    QRectF rect;
    double scale = 0.0;
    quint64 lastUse = 0;
    bool failed = false;
    // The page was given up and shows the part drawn by then: at another scale or area it shows this image
    // scaled instead of being drawn again.
    bool incomplete = false;
    // Shown but outdated: the next look-up asks for a render when none is pending.
    bool stale = false;
    // The stand-in last built for a rectangle this image does not cover, reused while paints repeat.
    QRectF fallbackRect;
    double fallbackScale = 0.0;
    QPixmap fallback;
};

qint64 entryBytes(const ReaderEntry &entry)
{
    return pixmapBytes(entry.pixmap) + pixmapBytes(entry.fallback);
}

struct ThumbEntry
{
    QPixmap pixmap;
    double scale = 0.0;
    quint64 lastUse = 0;
    bool failed = false;
    bool stale = false;
};

} // namespace

struct RenderManager::Private
{
    RenderManager *q = nullptr;
    QPointer<IDocumentView> view;
    QHash<quint64, Pending> pending;
    bool prefetchNext = false;
    QHash<int, ReaderEntry> reader;
    QHash<int, ThumbEntry> thumbs;
    qint64 readerBudget = kDefaultReaderCacheBytes;
    qint64 thumbBudget = kDefaultThumbnailCacheBytes;
    qint64 readerBytes = 0;
    qint64 thumbBytes = 0;
    quint64 clock = 0;
    bool quitting = false;

    void cancel(quint64 key)
    {
        auto it = pending.find(key);
        if (it == pending.end())
            return;
        const Pending p = it.value();
        pending.erase(it);
        // Without an id yet, onAddTaskId cancels the task when its id arrives.
        if (p.taskId >= 0)
            emit q->cancelTask(p.taskId, p.param);
    }

    void request(const RenderTaskParam &param, const QString &coverPath = QString())
    {
        const quint64 key = requestKey(param.pageIndex, param.taskType);
        cancel(key);
        Pending p;
        p.param = param;
        p.param.finished = false;
        p.coverPath = coverPath;
        pending.insert(key, p);
        emit q->addRenderTask(p.param);
    }

    // A request already on its way: the newest caller's callback is the one to call.
    void adoptCallback(int page, TaskType type, const std::function<void()> &callback)
    {
        auto it = pending.find(requestKey(page, type));
        if (it != pending.end() && callback)
            it->param.callback = callback;
    }

    const Pending *findPending(int page, TaskType type) const
    {
        auto it = pending.constFind(requestKey(page, type));
        return it == pending.cend() ? nullptr : &it.value();
    }

    // The area to render for a look-up of `param.rect`: the whole page when it is small enough, otherwise the
    // shown area grown by half its height above and below, so that scrolling a little needs no new render.
    QRectF renderRect(const PageImageParam &param) const
    {
        const QSizeF pageSize = param.pageSize;
        if (!pageSize.isValid() || pageSize.isEmpty())
            return param.rect;
        const QRectF page(QPointF(0, 0), pageSize);
        if (pixelCount(page, param.scale) <= kWholePagePixels)
            return RenderUtil::round(page, pageSize, param.scale);
        const QRectF shown = RenderUtil::round(param.rect, pageSize, param.scale);
        const double dy = shown.height() / 2.0;
        const QRectF grown = RenderUtil::round(shown.adjusted(0, -dy, 0, dy), pageSize, param.scale);
        return pixelCount(grown, param.scale) <= kMaxTilePixels ? grown : shown;
    }

    void requestPage(const PageImageParam &param)
    {
        RenderTaskParam task(param, RenderTaskPage);
        task.rect = renderRect(param);
        task.editArea = 0;
        if (task.rect.isEmpty())
            return;
        request(task);
    }

    // The look-ahead: the part of the page below the screen that a scroll bringing its top to the view's top would
    // show, at `scale`. False when there is no such page, it is `skip` (a finished render's own page, whose image
    // is stored after this), or its image is cached or failed already.
    bool lookAheadParam(double scale, int skip, PageImageParam *out) const
    {
        const int page = view->visiblePageRange().second;
        if (page < 0 || page + 1 >= view->pageCount() || page + 1 == skip)
            return false;
        AbstractPageItem *next = view->getAbstractPageItem(page + 1);
        const QSizeF pageSize = view->getPageSize(page + 1);
        if (!next || !pageSize.isValid() || pageSize.isEmpty())
            return false;
        const QRectF shown = view->getVisibleSceneArea();
        const QRectF below = shown.translated(0, next->sceneBoundingRect().top() - shown.top());
        const QRectF area = next->mapFromScene(below).boundingRect().intersected(QRectF(QPointF(0, 0), pageSize));
        if (area.isEmpty())
            return false;
        PageImageParam param;
        param.pageIndex = page + 1;
        param.pageSize = pageSize;
        param.scale = scale;
        param.rect = RenderUtil::round(area, pageSize, scale);
        param.renderFlags = 1;
        auto cached = reader.constFind(param.pageIndex);
        if (cached != reader.cend() &&
            (cached->failed || (!cached->stale && (cached->incomplete || (sameScale(cached->scale, scale) &&
                                                                          rectContains(cached->rect, param.rect))))))
            return false;
        *out = param;
        return true;
    }

    // A page render finished and none is left: the look-ahead renders while the finished one is handed over and
    // painted. Never ahead of a shown page's render; a scroll that leaves it out of view cancels it as any request.
    void prefetchBelowView(int finished, double scale)
    {
        if (!prefetchNext || !view)
            return;
        for (const Pending &other : std::as_const(pending))
            if (other.param.taskType == RenderTaskPage || other.param.taskType == RenderTaskEditArea)
                return;
        PageImageParam param;
        if (lookAheadParam(scale, finished, &param))
            requestPage(param);
    }

    // A shown page was looked up. Once every page on screen has its image or its render queued, the look-ahead
    // is queued behind them at once: the renderer goes on to it straight from the last shown page, without waiting
    // for the GUI thread to take that page's image. Nothing is queued while another render off screen or an edit
    // area waits, nor when the look-ahead would not fit in the cache next to the pages on screen (the next look-up
    // would evict it and ask for it again).
    void prefetchBehindShown(double scale)
    {
        if (!prefetchNext || !view)
            return;
        const QPair<int, int> range = view->visiblePageRange();
        if (range.first < 0 || range.second < range.first)
            return;
        for (const Pending &other : std::as_const(pending)) {
            if (other.param.taskType == RenderTaskEditArea ||
                (other.param.taskType == RenderTaskPage &&
                 (other.param.pageIndex < range.first || other.param.pageIndex > range.second)))
                return;
        }
        qint64 shownBytes = 0;
        for (int page = range.first; page <= range.second; ++page) {
            AbstractPageItem *item = view->getAbstractPageItem(page);
            const QRectF shown = item ? item->getItemExposedRect() : QRectF();
            if (shown.isEmpty())
                continue;
            const Pending *queued = findPending(page, RenderTaskPage);
            auto cached = reader.constFind(page);
            if (queued && sameScale(queued->param.scale, scale) && rectContains(queued->param.rect, shown))
                shownBytes += pixelCount(queued->param.rect, scale) * 4;
            else if (cached != reader.cend() &&
                     (cached->failed ||
                      (!cached->stale &&
                       (cached->incomplete || (sameScale(cached->scale, scale) && rectContains(cached->rect, shown))))))
                shownBytes += entryBytes(*cached);
            else
                return;
        }
        PageImageParam param;
        if (!lookAheadParam(scale, -1, &param))
            return;
        if (shownBytes + pixelCount(renderRect(param), scale) * 4 > readerBudget)
            return;
        requestPage(param);
    }

    // A shown page's render paused: what is left of it goes before a look-ahead queued behind it, which is asked
    // for again when the page is done.
    void cancelLookAhead(int pausedPage)
    {
        const QPair<int, int> range = view ? view->visiblePageRange() : qMakePair(-1, -1);
        if (pausedPage < range.first || pausedPage > range.second)
            return;
        QList<quint64> ahead;
        for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
            if (it->param.taskType == RenderTaskPage &&
                (it->param.pageIndex < range.first || it->param.pageIndex > range.second))
                ahead.append(it.key());
        }
        for (quint64 key : std::as_const(ahead))
            cancel(key);
    }

    // Where `rect` lies in the entry's pixmap, in pixels.
    static QRectF sourceOf(const ReaderEntry &entry, const QRectF &rect)
    {
        if (sameRect(entry.rect, rect))
            return QRectF(entry.pixmap.rect());
        const QRectF whole = RenderUtil::calcImageRect(entry.rect, entry.scale);
        return QRectF(RenderUtil::calcImageRect(rect, entry.scale).translated(-whole.topLeft()).toRect());
    }

    // The rows of a paused page render: painted into the image that shows the render's earlier rows, or into a
    // white one. An older image of the same area and scale keeps showing below the new rows until they come.
    void addRows(int page, const RenderTaskParam &param, const QImage &rows)
    {
        const QSize size = RenderUtil::calcImageRect(param.rect, param.scale).size().toSize();
        if (rows.width() != size.width() || rows.offset().y() < 0 || rows.offset().y() + rows.height() > size.height())
            return;
        ReaderEntry entry;
        auto it = reader.find(page);
        if (it != reader.end() && !it->failed && it->pixmap.size() == size && sameRect(it->rect, param.rect) &&
            sameScale(it->scale, param.scale)) {
            // Taken out of the cache, so that the pixmap is not shared and is painted in place.
            readerBytes -= entryBytes(*it);
            entry = std::move(*it);
            reader.erase(it);
            entry.fallback = QPixmap();
        } else {
            QImage white(size, rows.format());
            white.fill(Qt::white);
            entry.pixmap = QPixmap::fromImage(std::move(white), Qt::NoFormatConversion);
            entry.rect = param.rect;
            entry.scale = param.scale;
        }
        {
            QPainter painter(&entry.pixmap);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPoint(0, rows.offset().y()), rows);
        }
        entry.stale = true;
        setReader(page, std::move(entry));
    }

    // What the old image has of `param.rect`, scaled to the requested resolution; null when nothing.
    QPixmap fallback(ReaderEntry &entry, const PageImageParam &param)
    {
        if (entry.pixmap.isNull() || entry.failed || !entry.rect.intersects(param.rect))
            return QPixmap();
        if (!entry.fallback.isNull() && sameScale(entry.fallbackScale, param.scale) &&
            sameRect(entry.fallbackRect, param.rect))
            return entry.fallback;
        const QSizeF size = RenderUtil::calcImageRect(param.rect, param.scale).size();
        if (size.isEmpty())
            return QPixmap();
        QPixmap out(size.toSize());
        out.fill(Qt::transparent);
        const QRectF common = entry.rect.intersected(param.rect);
        const double sx = entry.pixmap.width() / entry.rect.width();
        const double sy = entry.pixmap.height() / entry.rect.height();
        const QRectF source((common.left() - entry.rect.left()) * sx, (common.top() - entry.rect.top()) * sy,
                            common.width() * sx, common.height() * sy);
        const double tx = out.width() / param.rect.width();
        const double ty = out.height() / param.rect.height();
        const QRectF target((common.left() - param.rect.left()) * tx, (common.top() - param.rect.top()) * ty,
                            common.width() * tx, common.height() * ty);
        {
            QPainter painter(&out);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, !sameScale(entry.scale, param.scale));
            painter.drawPixmap(target, entry.pixmap, source);
        }
        readerBytes -= pixmapBytes(entry.fallback);
        entry.fallback = out;
        readerBytes += pixmapBytes(entry.fallback);
        entry.fallbackRect = param.rect;
        entry.fallbackScale = param.scale;
        return out;
    }

    void setReader(int page, ReaderEntry entry)
    {
        auto it = reader.find(page);
        if (it != reader.end())
            readerBytes -= entryBytes(*it);
        entry.lastUse = ++clock;
        readerBytes += entryBytes(entry);
        reader.insert(page, std::move(entry));
        evictReader(page);
    }

    void eraseReader(int page)
    {
        auto it = reader.find(page);
        if (it == reader.end())
            return;
        readerBytes -= entryBytes(*it);
        reader.erase(it);
    }

    // Least recently used first, never a visible page nor the one just stored.
    void evictReader(int keep)
    {
        if (readerBytes <= readerBudget)
            return;
        int first = -1;
        int last = -1;
        if (view) {
            const QPair<int, int> range = view->visiblePageRange();
            first = range.first;
            last = range.second;
        }
        while (readerBytes > readerBudget) {
            int victim = -1;
            quint64 oldest = 0;
            for (auto it = reader.cbegin(); it != reader.cend(); ++it) {
                const int page = it.key();
                if (page == keep || (page >= first && page <= last) || it->pixmap.isNull())
                    continue;
                if (victim < 0 || it->lastUse < oldest) {
                    victim = page;
                    oldest = it->lastUse;
                }
            }
            if (victim < 0)
                break;
            eraseReader(victim);
        }
    }

    void setThumb(int page, ThumbEntry entry)
    {
        auto it = thumbs.find(page);
        if (it != thumbs.end())
            thumbBytes -= pixmapBytes(it->pixmap);
        entry.lastUse = ++clock;
        thumbBytes += pixmapBytes(entry.pixmap);
        thumbs.insert(page, entry);
        while (thumbBytes > thumbBudget) {
            int victim = -1;
            quint64 oldest = 0;
            for (auto t = thumbs.cbegin(); t != thumbs.cend(); ++t) {
                if (t.key() == page || t->pixmap.isNull())
                    continue;
                if (victim < 0 || t->lastUse < oldest) {
                    victim = t.key();
                    oldest = t->lastUse;
                }
            }
            if (victim < 0)
                break;
            eraseThumb(victim);
        }
    }

    void eraseThumb(int page)
    {
        auto it = thumbs.find(page);
        if (it == thumbs.end())
            return;
        thumbBytes -= pixmapBytes(it->pixmap);
        thumbs.erase(it);
    }

    void cancelAll()
    {
        const QList<quint64> keys = pending.keys();
        for (quint64 key : keys)
            cancel(key);
    }

    bool writeCover(const QString &path, const QImage &image) const
    {
        const QFileInfo info(path);
        if (!mkPrivatePath(info.absolutePath())) {
            qCWarning(lcPageLayout) << "cannot create the cover folder" << info.absolutePath();
            return false;
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            qCWarning(lcPageLayout) << "cannot write the cover image" << path << file.errorString();
            return false;
        }
        // JPEG has no alpha: flatten onto white.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        {
            QPainter painter(&flat);
            painter.drawImage(0, 0, image);
        }
        QImageWriter writer(&file, "jpg");
        writer.setQuality(90);
        if (!writer.write(flat)) {
            qCWarning(lcPageLayout) << "cannot encode the cover image" << path << writer.errorString();
            file.cancelWriting();
            return false;
        }
        // The commit alone would put a file in place whose last bytes a full disk refused.
        if (!file.flush()) {
            qCWarning(lcPageLayout) << "cannot write the cover image" << path << file.errorString();
            file.cancelWriting();
            return false;
        }
        if (!file.commit()) {
            qCWarning(lcPageLayout) << "cannot save the cover image" << path << file.errorString();
            return false;
        }
        return true;
    }
};

RenderManager::RenderManager(IDocumentView *view, QObject *parent) : QObject(parent), d(new Private)
{
    qRegisterMetaType<PageImageParam>();
    qRegisterMetaType<RenderTaskParam>();
    qRegisterMetaType<RenderResultParam>();
    d->q = this;
    d->view = view;
    if (view) {
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &RenderManager::pruneInvisibleRequests);
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                &RenderManager::pruneInvisibleRequests);
    }
}

RenderManager::~RenderManager() = default;

QPixmap RenderManager::getReaderImage(const PageImageParam &param)
{
    QRectF source;
    const QPixmap pixmap = getReaderImage(param, &source);
    if (pixmap.isNull() || source == QRectF(pixmap.rect()))
        return pixmap;
    return pixmap.copy(source.toRect());
}

QPixmap RenderManager::getReaderImage(const PageImageParam &param, QRectF *source)
{
    *source = QRectF();
    if (d->quitting || param.rect.isEmpty() || !(param.scale > 0.0))
        return QPixmap();
    auto it = d->reader.find(param.pageIndex);
    if (it != d->reader.end() && it->failed)
        return QPixmap();
    const Pending *pending = d->findPending(param.pageIndex, RenderTaskPage);
    if (it != d->reader.end() && sameScale(it->scale, param.scale) && rectContains(it->rect, param.rect)) {
        it->lastUse = ++d->clock;
        if (it->stale && !pending)
            d->requestPage(param);
        else if (pending)
            d->adoptCallback(param.pageIndex, RenderTaskPage, param.callback);
        const QPixmap whole = it->pixmap;
        *source = Private::sourceOf(*it, param.rect);
        d->evictReader(param.pageIndex);
        d->prefetchBehindShown(param.scale);
        return whole;
    }
    if (pending && sameScale(pending->param.scale, param.scale) && rectContains(pending->param.rect, param.rect)) {
        d->adoptCallback(param.pageIndex, RenderTaskPage, param.callback);
    } else if (it == d->reader.end() || !it->incomplete || it->stale) {
        d->requestPage(param);
    }
    QPixmap interim;
    if (it != d->reader.end()) {
        it->lastUse = ++d->clock;
        interim = d->fallback(*it, param);
        *source = QRectF(interim.rect());
        d->evictReader(param.pageIndex);
    }
    d->prefetchBehindShown(param.scale);
    return interim;
}

void RenderManager::refreshPageImage(const PageImageParam &param)
{
    if (d->quitting)
        return;
    AbstractPageItem *item = d->view ? d->view->getAbstractPageItem(param.pageIndex) : nullptr;
    const QRectF shown = item ? item->getItemExposedRect().intersected(param.rect) : QRectF();
    if (shown.isEmpty()) {
        // Not on screen: the next paint renders it from scratch.
        clearReaderCache(param.pageIndex);
        return;
    }
    auto it = d->reader.find(param.pageIndex);
    if (it != d->reader.end()) {
        if (it->failed)
            d->eraseReader(param.pageIndex);
        else
            it->stale = true;
    }
    d->cancel(requestKey(param.pageIndex, RenderTaskEditArea));
    PageImageParam p = param;
    p.rect = RenderUtil::round(shown, param.pageSize, param.scale);
    d->requestPage(p);
}

void RenderManager::updateEditArea(const PageImageParam &param)
{
    if (d->quitting)
        return;
    // A page render queued before the edit may show the old content: ask for it again.
    if (const Pending *page = d->findPending(param.pageIndex, RenderTaskPage)) {
        // request() drops the pending entry before it asks again: it gets a copy, not the entry's own parameters.
        const RenderTaskParam again = page->param;
        d->request(again);
    }
    auto it = d->reader.find(param.pageIndex);
    if (it == d->reader.end() || it->failed || it->pixmap.isNull())
        return;
    QRectF area = param.rect.intersected(it->rect);
    if (area.isEmpty())
        return;
    RenderTaskParam task(param, RenderTaskEditArea);
    task.editArea = 1;
    // The area is pasted into the cached image, so it is rendered at that image's scale.
    task.scale = it->scale;
    if (const Pending *earlier = d->findPending(param.pageIndex, RenderTaskEditArea)) {
        // Replacing a pending edit must not lose the area it was to redraw.
        if (sameScale(earlier->param.scale, task.scale))
            area = area.united(earlier->param.rect);
    }
    task.rect = RenderUtil::round(area, param.pageSize.isValid() ? param.pageSize : it->rect.size(), task.scale)
                    .intersected(it->rect);
    if (task.rect.isEmpty())
        return;
    d->request(task);
}

QPixmap RenderManager::getThumbnailImage(const PageImageParam &param)
{
    if (d->quitting || !(param.scale > 0.0))
        return QPixmap();
    auto it = d->thumbs.find(param.pageIndex);
    if (it != d->thumbs.end() && it->failed)
        return QPixmap();
    QPixmap current;
    bool fits = false;
    if (it != d->thumbs.end()) {
        it->lastUse = ++d->clock;
        current = it->pixmap;
        // Small zoom steps of the pane reuse the picture; the painter scales it.
        fits = !it->stale && it->scale >= param.scale * 0.9 && it->scale <= param.scale * 1.6;
    }
    if (!fits) {
        const Pending *pending = d->findPending(param.pageIndex, RenderTaskThumbnail);
        if (pending && sameScale(pending->param.scale, param.scale)) {
            d->adoptCallback(param.pageIndex, RenderTaskThumbnail, param.callback);
        } else {
            RenderTaskParam task(param, RenderTaskThumbnail);
            if (task.rect.isEmpty() && param.pageSize.isValid())
                task.rect = QRectF(QPointF(0, 0), param.pageSize);
            if (!task.rect.isEmpty())
                d->request(task);
        }
    }
    return current;
}

void RenderManager::refreshThumbnailImage(const PageImageParam &param)
{
    if (d->quitting)
        return;
    auto it = d->thumbs.find(param.pageIndex);
    if (it != d->thumbs.end()) {
        if (it->failed)
            d->eraseThumb(param.pageIndex);
        else
            it->stale = true;
    }
    RenderTaskParam task(param, RenderTaskThumbnail);
    if (task.rect.isEmpty() && param.pageSize.isValid())
        task.rect = QRectF(QPointF(0, 0), param.pageSize);
    if (task.rect.isEmpty() || !(task.scale > 0.0))
        return;
    d->request(task);
}

void RenderManager::clearReaderCache(int pageIndex)
{
    d->cancel(requestKey(pageIndex, RenderTaskPage));
    d->cancel(requestKey(pageIndex, RenderTaskEditArea));
    d->eraseReader(pageIndex);
}

void RenderManager::clearThumbnailCache(int pageIndex)
{
    d->cancel(requestKey(pageIndex, RenderTaskThumbnail));
    d->eraseThumb(pageIndex);
}

void RenderManager::dropThumbnailRequestsOutside(int first, int last)
{
    QList<quint64> gone;
    for (auto it = d->pending.cbegin(); it != d->pending.cend(); ++it) {
        if (it->param.taskType == RenderTaskThumbnail && (it->param.pageIndex < first || it->param.pageIndex > last))
            gone.append(it.key());
    }
    for (quint64 key : std::as_const(gone))
        d->cancel(key);
}

void RenderManager::clearCache()
{
    d->cancelAll();
    d->reader.clear();
    d->thumbs.clear();
    d->readerBytes = 0;
    d->thumbBytes = 0;
}

void RenderManager::quit()
{
    clearCache();
    d->quitting = true;
    if (d->view) {
        disconnect(d->view->verticalScrollBar(), nullptr, this, nullptr);
        disconnect(d->view->horizontalScrollBar(), nullptr, this, nullptr);
    }
}

QString RenderManager::updateCover(const PageImageParam &param, const QString &folder, const QString &filePath)
{
    if (d->quitting || folder.isEmpty() || filePath.isEmpty() || !(param.scale > 0.0))
        return QString();
    RenderTaskParam task(param, RenderTaskCover);
    if (task.rect.isEmpty() && param.pageSize.isValid())
        task.rect = QRectF(QPointF(0, 0), param.pageSize);
    if (task.rect.isEmpty())
        return QString();
    const QString path = QDir(folder).filePath(RenderUtil::hashFilePath(filePath) + QStringLiteral(".jpg"));
    d->request(task, path);
    return path;
}

void RenderManager::setReaderCacheBudget(qint64 bytes)
{
    d->readerBudget = std::max<qint64>(0, bytes);
    d->evictReader(-1);
}

qint64 RenderManager::readerCacheBudget() const
{
    return d->readerBudget;
}

void RenderManager::setThumbnailCacheBudget(qint64 bytes)
{
    d->thumbBudget = std::max<qint64>(0, bytes);
}

qint64 RenderManager::thumbnailCacheBudget() const
{
    return d->thumbBudget;
}

qint64 RenderManager::readerCacheBytes() const
{
    return d->readerBytes;
}

qint64 RenderManager::thumbnailCacheBytes() const
{
    return d->thumbBytes;
}

void RenderManager::setPrefetchNext(bool on)
{
    d->prefetchNext = on;
}

int RenderManager::pendingTaskCount() const
{
    return d->pending.size();
}

void RenderManager::onAddTaskId(int taskId, const RenderTaskParam &param)
{
    auto it = d->pending.find(requestKey(param.pageIndex, param.taskType));
    const bool wanted = !d->quitting && it != d->pending.end() && it->taskId < 0 &&
                        sameRect(it->param.rect, param.rect) && sameScale(it->param.scale, param.scale);
    if (wanted) {
        it->taskId = taskId;
        return;
    }
    // Replaced or cancelled before its id arrived.
    emit cancelTask(taskId, param);
}

void RenderManager::onRenderFinished(int taskId, const RenderResultParam &result)
{
    if (d->quitting)
        return;
    const quint64 key = requestKey(result.pageIndex, result.taskType);
    auto it = d->pending.find(key);
    if (it == d->pending.end())
        return;
    if (it->taskId >= 0 ? it->taskId != taskId
                        : !(sameRect(it->param.rect, result.rect) && sameScale(it->param.scale, result.scale)))
        return; // an answer to a request that was replaced
    Pending p = it.value();
    const int page = result.pageIndex;
    const bool failed = !result.image || result.image->isNull();

    if (!result.finished) {
        // Paused: show the rows drawn so far and let the owner continue the same render.
        const bool rows = !failed && result.taskType == RenderTaskPage;
        if (rows)
            d->addRows(page, p.param, *result.image);
        it->taskId = -1;
        d->cancelLookAhead(page);
        emit addRenderTask(p.param);
        if (rows && p.param.callback)
            p.param.callback();
        return;
    }
    d->pending.erase(it);
    if (result.taskType == RenderTaskPage && !failed)
        d->prefetchBelowView(page, p.param.scale);

    switch (result.taskType) {
    case RenderTaskPage: {
        ReaderEntry entry;
        if (failed) {
            // Remembered so that painting does not ask again and again; a refresh or a clear retries.
            entry.failed = true;
        } else {
            entry.pixmap = toPixmap(*result.image);
            entry.rect = p.param.rect;
            entry.scale = p.param.scale;
            entry.incomplete = result.incomplete;
        }
        d->setReader(page, entry);
        break;
    }
    case RenderTaskEditArea: {
        auto cached = d->reader.find(page);
        if (failed || cached == d->reader.end() || cached->pixmap.isNull() ||
            !sameScale(cached->scale, p.param.scale) || !rectContains(cached->rect, p.param.rect)) {
            // The image changed meanwhile; render the page afresh on the next paint.
            d->eraseReader(page);
            break;
        }
        const QRectF whole = RenderUtil::calcImageRect(cached->rect, cached->scale);
        const QRectF part = RenderUtil::calcImageRect(p.param.rect, p.param.scale).translated(-whole.topLeft());
        {
            QPainter painter(&cached->pixmap);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(part.topLeft(), *result.image);
        }
        d->readerBytes -= pixmapBytes(cached->fallback);
        cached->fallback = QPixmap();
        cached->lastUse = ++d->clock;
        break;
    }
    case RenderTaskThumbnail: {
        ThumbEntry entry;
        if (failed) {
            entry.failed = true;
        } else {
            entry.pixmap = toPixmap(*result.image);
            entry.scale = p.param.scale;
        }
        d->setThumb(page, entry);
        break;
    }
    case RenderTaskCover:
        if (failed) {
            qCWarning(lcPageLayout) << "no cover image rendered for" << p.coverPath;
            return;
        }
        if (!d->writeCover(p.coverPath, *result.image))
            return;
        break;
    default:
        return;
    }
    if (p.param.callback)
        p.param.callback();
}

void RenderManager::pruneInvisibleRequests()
{
    if (d->quitting || !d->view || d->pending.isEmpty())
        return;
    const QPair<int, int> range = d->view->visiblePageRange();
    QList<quint64> gone;
    for (auto it = d->pending.cbegin(); it != d->pending.cend(); ++it) {
        const TaskType type = it->param.taskType;
        if (type != RenderTaskPage && type != RenderTaskEditArea)
            continue;
        if (it->param.pageIndex < range.first || it->param.pageIndex > range.second)
            gone.append(it.key());
    }
    for (quint64 key : gone)
        d->cancel(key);
}
