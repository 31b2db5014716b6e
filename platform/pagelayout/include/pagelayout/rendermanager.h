#pragma once

#include "pagelayout/renderparam.h"

#include <QObject>
#include <QPixmap>
#include <QString>

#include <memory>

class IDocumentView;

// Keeps the rendered page images and thumbnails of one document view and asks its owner to render the ones
// that are missing. Lives on the GUI thread; every call and slot runs there.
//
// The owner connects addRenderTask and cancelTask to its renderer, answers each request with onAddTaskId (the
// id of the queued task) and later onRenderFinished. Only the newest request of a page and task type is
// wanted: an older equal one is cancelled, and so are page requests whose page left the visible range.
class RenderManager : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kDefaultReaderCacheBytes = 256LL * 1024 * 1024;
    static constexpr qint64 kDefaultThumbnailCacheBytes = 64LL * 1024 * 1024;

    explicit RenderManager(IDocumentView *view, QObject *parent = nullptr);
    ~RenderManager() override;

    // The cached image of `param.rect`, to be drawn into that rectangle. When none is cached at this scale it
    // asks for a render and returns what it has meanwhile: the old image fitted to the rectangle, or a null
    // pixmap. The request's callback runs when the new image has arrived.
    QPixmap getReaderImage(const PageImageParam &param);
    // The same without a copy: the cached pixmap, possibly of a larger area, and in `source` the pixels of it that
    // show `param.rect`.
    QPixmap getReaderImage(const PageImageParam &param, QRectF *source);
    // Renders the shown part of the page again, keeping the old image on screen until the new one arrives.
    void refreshPageImage(const PageImageParam &param);
    // Renders only `param.rect` of the cached image again (after an edit of the page's content).
    void updateEditArea(const PageImageParam &param);

    // The page's thumbnail (whole page), possibly null or of another scale while a new one renders.
    QPixmap getThumbnailImage(const PageImageParam &param);
    void refreshThumbnailImage(const PageImageParam &param);

    // Drop the cached images of one page and cancel its pending renders; the next paint renders it again.
    void clearReaderCache(int pageIndex);
    void clearThumbnailCache(int pageIndex);
    // Cancels the pending thumbnail requests of pages outside first .. last, for a grid of thumbnails that
    // scrolled on: their callbacks are not called; a later look-up asks again. Cached thumbnails stay.
    void dropThumbnailRequestsOutside(int first, int last);
    // Drops every image and cancels every pending render.
    void clearCache();
    // Stops for good: clears everything, and afterwards requests nothing and answers only null pixmaps.
    void quit();

    // Renders the cover image of a file (a JPEG named after RenderUtil::hashFilePath(filePath)) into
    // `folder`, creating the folder when needed. Returns the image's path, or an empty string for a request
    // that cannot be rendered. The callback runs only once the file has been written.
    QString updateCover(const PageImageParam &param, const QString &folder, const QString &filePath);

    // Byte budgets of the two caches. Images of visible pages are kept even beyond the budget.
    void setReaderCacheBudget(qint64 bytes);
    qint64 readerCacheBudget() const;
    void setThumbnailCacheBudget(qint64 bytes);
    qint64 thumbnailCacheBudget() const;
    qint64 readerCacheBytes() const;
    qint64 thumbnailCacheBytes() const;
    // Requests sent and not yet answered or cancelled.
    int pendingTaskCount() const;
    // When on, the part of the page below the screen that a scroll bringing its top to the view's top would show
    // is asked for as soon as every page on screen has its image or its render queued (it is queued behind them),
    // and when a page render finishes with no other page render pending; so it renders while the shown images are
    // handed over and painted. Off by default.
    void setPrefetchNext(bool on);

signals:
    void addRenderTask(const RenderTaskParam &param);
    void cancelTask(int taskId, const RenderTaskParam &param);

public slots:
    void onAddTaskId(int taskId, const RenderTaskParam &param);
    void onRenderFinished(int taskId, const RenderResultParam &result);

private:
    struct Private;
    std::unique_ptr<Private> d;

    void pruneInvisibleRequests();
};
