#pragma once

#include <pagelayout/renderparam.h>

#include <QImage>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QRectF>
#include <QSharedPointer>

class IDIBitmap;
class IFGERDevice;
class IMatrix;
class IProgressiveRenderer;
class IRenderContext;

namespace vyx {

// The engine objects of a paused progressive render. Copies share them; the last copy releases them, so they
// must be dropped under the engine lock.
struct ProgressiveRenderContext
{
    QSharedPointer<IRenderContext> renderContext;
    QSharedPointer<IMatrix> matrix;
    // Drawn into by the device. Owned by `bitmapHolder`; the pixels are written only on the task thread.
    IDIBitmap *bitmap = nullptr;
    QSharedPointer<IDIBitmap> bitmapHolder;
    // Unused while paused: each slice hands over the rows it finished (shownRows counts those handed over).
    QSharedPointer<QImage> image;
    int shownRows = 0;
    QRectF rect;
    quint8 editArea = 0;
    quint8 keptFlag = 0;
    QSharedPointer<IFGERDevice> device;
    QSharedPointer<IProgressiveRenderer> renderer;

    bool isNull() const { return !renderer; }
    // Drops the objects in a fixed order: context, matrix, image, renderer, device, bitmap.
    void reset();
};

} // namespace vyx

// The kept paused renders of one document, by engine page handle and task type. Every operation takes the
// store's own lock; callers may hold the engine lock, never the other way round.
class ProgressiveRenderStore
{
public:
    void add(void *pageHandle, TaskType type, const vyx::ProgressiveRenderContext &context);
    void remove(void *pageHandle, TaskType type);
    // For a caller that cannot take the engine lock now: the kept render is taken out, so that no render continues
    // it, and its engine objects wait for dropRetired().
    void retire(void *pageHandle, TaskType type);
    // Drops the retired renders; the caller holds the engine lock. clear() and clearAll() drop them too.
    void dropRetired();
    bool get(void *pageHandle, TaskType type, vyx::ProgressiveRenderContext *out) const;
    void clear(void *pageHandle);
    void clearAll();
    // Renders still holding engine objects: kept and retired.
    int count() const;

private:
    mutable QMutex m_lock;
    QMap<void *, QMap<TaskType, vyx::ProgressiveRenderContext>> m_contexts;
    QList<vyx::ProgressiveRenderContext> m_retired;
};
