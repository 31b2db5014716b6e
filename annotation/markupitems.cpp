/*
 * Registers functions that build the markup items and floating bars, so the code calling them
 * needs only the base types. The item makers are set in a local copy of the current factory, which
 * takes effect when it is stored back; the selection bar maker goes to DocumentView separately.
 * Each maker receives the page, controller or view it works on as an argument.
 */
#include "annotation/markupitems.h"

#include "annotation/annotbubbleitem.h"
#include "annotation/annotcharsitem.h"
#include "annotation/annotfloatbar.h"
#include "annotation/annotitemfactory.h"
#include "annotation/annotmodemanager.h"
#include "annotation/selectfloatbar.h"
#include "annotation/stickeritem.h"
#include "document/docbusinesscontroller.h"
#include "view/documentview.h"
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
        // previous was copied before the assignment replaced boxItem, so this cannot call itself;
        // if it is empty, other kinds give null.
        if (type == vyx::AnnotStickerType)
            return new StickerItem(page);
        return previous ? previous(page, type) : nullptr;
    };
    factory.floatBar = [](DocBusinessController *controller, QWidget *parent) -> QWidget * {
        return new AnnotFloatBar(controller, parent);
    };
    factory.setFloatBarAnnot = [](QWidget *bar, QSharedPointer<vyx::AnnotData> annot) {
        if (auto *floatBar = qobject_cast<AnnotFloatBar *>(bar))
            floatBar->setCurrentAnnot(annot);
    };
    setAnnotItemFactory(factory);

    DocumentView::setSelectBarMaker([](DocumentView *view, QWidget *existing) -> QWidget * {
        auto *bar = qobject_cast<SelectFloatBar *>(existing);
        QSharedPointer<DocBusinessController> controller = view->getDocBC();
        // A null existing, or one of another class, fails the cast and leads to a new bar owned by
        // the view.
        if (!bar && controller)
            bar = new SelectFloatBar(view, controller, view);
        if (!bar)
            return nullptr;
        // A bar that still has no colour group, because the annotation mode was not there earlier,
        // gets another try on each call.
        if (!bar->annotColorGroup() && controller)
            if (auto annot = qSharedPointerObjectCast<AnnotModeManager>(controller->getModePtr(PDFModeAnnot)))
                bar->setAnnotColorGroup(annot->annotColorGroup());
        bar->setSecondColor();
        return bar;
    });
}
