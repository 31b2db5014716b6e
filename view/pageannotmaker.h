#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

class PageItem;
class PDFModeBase;
class QWidget;

namespace vyx {
struct AnnotData;
}

// Makes the annotation items a page item shows. Their classes, and the annotation mode that decides what to make,
// live in the annotation layer above the view, which registers one maker (installModeManagers); without one a page
// makes no annotation item. GUI thread only.
class PageAnnotMaker
{
public:
    virtual ~PageAnnotMaker() = default;

    // The item of a selected or newly placed annotation, or with readManager the markup of its text selection.
    virtual void createPageAnnotItem(PageItem *page, QSharedPointer<vyx::AnnotData> annot,
                                     QSharedPointer<PDFModeBase> readManager) = 0;
    // A note marker on page in colour; null when none can be made. The page places and keeps it.
    virtual QSharedPointer<QGraphicsItem> makeBubble(PageItem *page, const QColor &color) = 0;
    // The note window of the annotation over parent; null when none can be made. The page keeps it and deletes it
    // with itself.
    virtual QWidget *makeNote(PageItem *page, QWidget *parent, QSharedPointer<vyx::AnnotData> annot) = 0;

    // Takes ownership; replaces (and deletes) an earlier maker.
    static void install(PageAnnotMaker *maker);
    static PageAnnotMaker *instance();
};

// A shared pointer for an item of the scene. A scene or parent item may delete its items before the last holder
// lets go: the pointer then deletes nothing, provided the item is a QObject (every annotation item is).
template <typename T> QSharedPointer<T> shareSceneItem(T *item)
{
    QPointer<QObject> guard(dynamic_cast<QObject *>(item));
    const bool tracked = !guard.isNull();
    return QSharedPointer<T>(item, [guard, tracked](T *p) {
        if (!tracked)
            delete p;
        else
            delete guard.data();
    });
}
