#include "annotation/textboxitems.h"

#include "annotation/annotitemfactory.h"
#include "annotation/textboxitem.h"

void installTextBoxItems()
{
    AnnotItemFactory factory = annotItemFactory();
    const std::function<AnnotBoxItem *(PageItem *, int)> previous = factory.boxItem;
    factory.boxItem = [previous](PageItem *page, int type) -> AnnotBoxItem * {
        if (type == vyx::AnnotTextbox)
            return new TextBoxItem(page);
        return previous ? previous(page, type) : nullptr;
    };
    setAnnotItemFactory(factory);
}
