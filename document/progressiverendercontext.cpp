/*
 * Holds paused renders by page and task type until they are continued or dropped. Entries leave
 * the maps under the store's mutex, but remove(), clear(), clearAll() and dropRetired() release
 * the engine objects only after the mutex is free again. A caller without the engine lock uses
 * retire(), which parks the entry for a later drop.
 */
#include "document/progressiverendercontext.h"

#include <pdfengine/imatrix.h>
#include <pdfengine/irender.h>

void vyx::ProgressiveRenderContext::reset()
{
    // Only the object handles are cleared; rect, shownRows and the flags keep their values.
    renderContext.reset();
    matrix.reset();
    image.reset();
    renderer.reset();
    device.reset();
    bitmapHolder.reset();
    bitmap = nullptr;
}

void ProgressiveRenderStore::add(void *pageHandle, TaskType type, const vyx::ProgressiveRenderContext &context)
{
    QMutexLocker locker(&m_lock);
    // An earlier context for the same page and type is replaced here, and its engine objects go
    // with it if this was the last copy.
    m_contexts[pageHandle].insert(type, context);
}

void ProgressiveRenderStore::remove(void *pageHandle, TaskType type)
{
    vyx::ProgressiveRenderContext dropped;
    {
        QMutexLocker locker(&m_lock);
        auto it = m_contexts.find(pageHandle);
        if (it == m_contexts.end() || !it->contains(type))
            return;
        dropped = it->take(type);
        if (it->isEmpty())
            m_contexts.erase(it);
    }
    // An explicit reset() fixes the release order; the destructor would start with the renderer,
    // in reverse order of declaration.
    dropped.reset();
}

void ProgressiveRenderStore::retire(void *pageHandle, TaskType type)
{
    QMutexLocker locker(&m_lock);
    auto it = m_contexts.find(pageHandle);
    if (it == m_contexts.end() || !it->contains(type))
        return;
    // Moving the entry keeps its references alive, so no engine object is released here.
    m_retired.append(it->take(type));
    if (it->isEmpty())
        m_contexts.erase(it);
}

void ProgressiveRenderStore::dropRetired()
{
    QList<vyx::ProgressiveRenderContext> dropped;
    {
        QMutexLocker locker(&m_lock);
        dropped.swap(m_retired);
    }
    for (auto &context : dropped)
        context.reset();
}

bool ProgressiveRenderStore::get(void *pageHandle, TaskType type, vyx::ProgressiveRenderContext *out) const
{
    QMutexLocker locker(&m_lock);
    auto it = m_contexts.constFind(pageHandle);
    if (it == m_contexts.constEnd() || !it->contains(type))
        return false;
    // The copy shares the engine objects, so they outlive a remove() while the caller holds it.
    if (out)
        *out = it->value(type);
    return true;
}

void ProgressiveRenderStore::clear(void *pageHandle)
{
    QMap<TaskType, vyx::ProgressiveRenderContext> dropped;
    {
        QMutexLocker locker(&m_lock);
        dropped = m_contexts.take(pageHandle);
    }
    for (auto &context : dropped)
        context.reset();
    // A retired render may be of this page, whose engine page goes next.
    dropRetired();
}

void ProgressiveRenderStore::clearAll()
{
    QMap<void *, QMap<TaskType, vyx::ProgressiveRenderContext>> dropped;
    {
        QMutexLocker locker(&m_lock);
        dropped.swap(m_contexts);
    }
    for (auto &inner : dropped)
        for (auto &context : inner)
            context.reset();
    dropRetired();
}

int ProgressiveRenderStore::count() const
{
    QMutexLocker locker(&m_lock);
    int n = int(m_retired.size());
    for (const auto &inner : m_contexts)
        n += inner.size();
    return n;
}
