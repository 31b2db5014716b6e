#include "annotation/markupitems.h"

#include "annotation/annotbubbleitem.h"
#include "annotation/annotcharsitem.h"
#include "annotation/annotitemfactory.h"
#include "view/pageitem.h"

void installMarkupItems()
{
    AnnotItemFactory factory = annotItemFactory();
    factory.charsItem = [](PageItem *page, bool hover) -> QGraphicsObject * { return new AnnotCharsItem(page, hover); };
    factory.bubble = [](PageItem *page, const QColor &color) -> QGraphicsItem * {
        auto *bubble = new AnnotBubbleItem(page, page);
        bubble->setColor(color);
        return bubble;
    };
    setAnnotItemFactory(factory);
}
