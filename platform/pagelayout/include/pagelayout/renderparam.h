#pragma once

#include <QImage>
#include <QMetaType>
#include <QRectF>
#include <QSharedPointer>
#include <QSizeF>

#include <functional>

// Kinds of render request. Page images and edit areas are rendered progressively (a render may pause and be
// continued by the next request for the same page and rectangle); thumbnails and covers in one pass.
enum TaskType : qint32 {
    RenderTaskNone = -1,
    RenderTaskPage = 0,
    RenderTaskThumbnail = 1,
    RenderTaskEditArea = 2,
    RenderTaskCover = 3,
};

// What a page item or thumbnail asks for: an area of one page at a scale. `rect` is in page units (the page's
// size at scale 1); the bitmap covers `RenderUtil::calcImageRect(rect, scale)`.
struct PageImageParam
{
    QRectF rect = QRectF(0, 0, 0, 0);
    QSizeF pageSize = QSizeF(-1, -1);
    double scale = 1.0;
    qint32 pageIndex = 0;
    qint32 renderFlags = 0;
    quint8 editArea = 0;
    quint8 keptFlag = 0;
    // Called when a new image for the request is ready; may run on any thread, so it must only post work.
    std::function<void()> callback;
};

// A request the render manager hands to its owner. Two requests are equal when page and task type match.
struct RenderTaskParam : PageImageParam
{
    TaskType taskType = RenderTaskNone;
    // In a result: false only when the render paused and the next equal request continues it.
    bool finished = false;

    RenderTaskParam() = default;
    explicit RenderTaskParam(const PageImageParam &param, TaskType type = RenderTaskNone)
        : PageImageParam(param), taskType(type)
    {
    }
    bool operator==(const RenderTaskParam &other) const
    {
        return pageIndex == other.pageIndex && taskType == other.taskType;
    }
    bool operator!=(const RenderTaskParam &other) const { return !(*this == other); }
};

// The answer to a request: its fields as the render left them, then the pixels. A null or empty image means
// the page could not be rendered. A paused result (finished false) carries only the rows finished since the
// render's previous result, placed by the image's offset() (in pixels from the top of the area), or a null image
// when no row was finished; the results of one render together cover the area, top to bottom.
struct RenderResultParam : RenderTaskParam
{
    QSharedPointer<QImage> image;
    // Finished, but the page takes too long to draw: the image shows the part drawn before the engine gave it up.
    bool incomplete = false;

    RenderResultParam() = default;
    explicit RenderResultParam(const RenderTaskParam &param) : RenderTaskParam(param) {}
};

Q_DECLARE_METATYPE(PageImageParam)
Q_DECLARE_METATYPE(RenderTaskParam)
Q_DECLARE_METATYPE(RenderResultParam)
