#pragma once

#include "annotrecord/annotdata.h"

#include <QColor>
#include <QSharedPointer>

#include <functional>

class AnnotBoxItem;
class DocBusinessController;
class PageItem;
class QGraphicsItem;
class QGraphicsObject;
class QWidget;

// Makers of the annotation items and windows whose classes come with the items' own code: the markup item, the
// text-box and sticker items, the note marker, the note window, the annotation float bar and the properties
// dialog. The annotation mode and the page items reach them only through here. A maker that is not set makes
// nothing: the caller logs that the kind of item is not available and goes on without it.
struct AnnotItemFactory
{
    // A text-box (5) or sticker (6) item on page, not yet given its record.
    std::function<AnnotBoxItem *(PageItem *page, int type)> boxItem;
    // A markup item on page (hover: the read mode's preview); the object also derives from AnnotBase.
    std::function<QGraphicsObject *(PageItem *page, bool hover)> charsItem;
    // A note marker on page in a colour; a QObject too.
    std::function<QGraphicsItem *(PageItem *page, const QColor &color)> bubble;
    // A note window of page over parent, deriving from AnnotBase, not yet given its record; and its close and
    // reset (place again from a pop-up at (0, 0)).
    std::function<QWidget *(PageItem *page, QWidget *parent)> note;
    std::function<void(QWidget *note)> closeNote;
    std::function<void(QWidget *note)> resetNote;
    // The float bar over a selected annotation, made once per document view, and giving it the annotation.
    std::function<QWidget *(DocBusinessController *controller, QWidget *parent)> floatBar;
    std::function<void(QWidget *bar, QSharedPointer<vyx::AnnotData> annot)> setFloatBarAnnot;
    // Runs the properties dialog over a copy of annot. On Apply it writes the values into annot, stores them as
    // defaults when the user asked for it, and answers true with the AnnotChangeMask of what changed in *mask;
    // otherwise annot stays as it was.
    std::function<bool(QSharedPointer<vyx::AnnotData> annot, unsigned int *mask)> properties;
};

// Replaces the makers; GUI thread only.
void setAnnotItemFactory(const AnnotItemFactory &factory);
const AnnotItemFactory &annotItemFactory();
