#include "annotation/markupitems.h"

#include "annotation/annotbubbleitem.h"
#include "annotation/annotcharsitem.h"
#include "annotation/annotitemfactory.h"
#include "annotation/stickeritem.h"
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
    // The sticker here; every other box kind from whoever made it before.
    factory.boxItem = [previous = factory.boxItem](PageItem *page, int type) -> AnnotBoxItem * {
        if (type == vyx::AnnotStickerType)
            return new StickerItem(page);
        return previous ? previous(page, type) : nullptr;
    };
    setAnnotItemFactory(factory);
}
