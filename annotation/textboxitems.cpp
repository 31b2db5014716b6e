/*
 * Hooks text boxes into the annotation item makers: reads the current factory, wraps its box
 * maker, replaces its note and properties makers, and writes the changed copy back.
 */
#include "annotation/textboxitems.h"

#include "annotation/annotitemfactory.h"
#include "annotation/annotnotewidget.h"
#include "annotation/annotpropertieswidget.h"
#include "annotation/textboxitem.h"

void installTextBoxItems()
{
    AnnotItemFactory factory = annotItemFactory();
    // Copied out before boxItem is overwritten; the lambda keeps it, so repeated calls chain
    // makers, and an empty previous maker yields nullptr for other types.
    const std::function<AnnotBoxItem *(PageItem *, int)> previous = factory.boxItem;
    factory.boxItem = [previous](PageItem *page, int type) -> AnnotBoxItem * {
        if (type == vyx::AnnotTextbox)
            return new TextBoxItem(page);
        return previous ? previous(page, type) : nullptr;
    };
    factory.note = [](PageItem *page, QWidget *parent) -> QWidget * { return new AnnotNoteWidget(page, parent); };
    factory.closeNote = [](QWidget *note) {
        if (auto *window = qobject_cast<AnnotNoteWidget *>(note))
            window->OnClose();
    };
    factory.resetNote = [](QWidget *note) {
        if (auto *window = qobject_cast<AnnotNoteWidget *>(note))
            window->reset();
    };
    factory.properties = &AnnotPropertiesWidget::runDialog;
    setAnnotItemFactory(factory);
}
