#include "annotation/pageannotitems.h"

#include "annotation/annotboxitem.h"
#include "annotation/annotitemfactory.h"
#include "annotation/annotmodemanager.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "services/analytics/gadealer.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QGraphicsObject>
#include <QMutexLocker>

namespace {

QSharedPointer<AnnotModeManager> annotModeOf(PageItem *page)
{
    DocumentView *view = page ? page->getDocumentView() : nullptr;
    QSharedPointer<DocBusinessController> controller = view ? view->getDocBC() : nullptr;
    return controller ? qSharedPointerObjectCast<AnnotModeManager>(controller->getModePtr(PDFModeAnnot))
                      : QSharedPointer<AnnotModeManager>();
}

// A markup item on page, given the record; without a markup item class the record is created all the same.
QSharedPointer<QGraphicsObject> makeCharsItem(PageItem *page, const QSharedPointer<vyx::AnnotData> &annot,
                                              AnnotModeManager *mode)
{
    const AnnotItemFactory &factory = annotItemFactory();
    QGraphicsObject *item = factory.charsItem ? factory.charsItem(page, false) : nullptr;
    auto *base = dynamic_cast<AnnotBase *>(item);
    if (!base) {
        delete item;
        qInfo() << "markup item not available: annotation shown without its frame";
        if (!annot->handle)
            mode->saveAnnot(annot);
        return {};
    }
    QSharedPointer<QGraphicsObject> shared = shareSceneItem(item);
    base->setAnnotData(annot);
    return shared;
}

// A press on the annotation itself with the left button, as opposed to a pick in the comments panel: only then does
// its float bar open, at the pointer.
bool pressedOnIt(PageItem *page, const vyx::AnnotData &record)
{
    QGraphicsView *view = page->getDocumentView();
    if (!view || QApplication::mouseButtons() != Qt::LeftButton)
        return false;
    const QPoint topLeft = view->viewport()->mapToGlobal(view->mapFromScene(page->mapToScene(record.rect.topLeft())));
    const QRect onScreen(topLeft, (record.rect.size() * page->getViewScale()).toSize());
    return onScreen.contains(QCursor::pos());
}

} // namespace

void PageAnnotItems::createPageAnnotItem(PageItem *page, QSharedPointer<vyx::AnnotData> annot,
                                         QSharedPointer<PDFModeBase> readManager)
{
    if (!page || !annot)
        return;
    if (annot->type == vyx::AnnotTextbox || annot->type == vyx::AnnotStickerType)
        createBoxItem(page, annot);
    else if (annot->type >= vyx::AnnotHighlight && annot->type <= vyx::AnnotTilde)
        createMarkupItems(page, annot, readManager);
    else if (annot->handle)
        selectWithoutItem(page, annot);
}

void PageAnnotItems::selectWithoutItem(PageItem *page, QSharedPointer<vyx::AnnotData> annot)
{
    // Notes and shapes of other programs have no item of their own: the selection is the record, acted on through
    // the float bar, the menu and the keys.
    QSharedPointer<AnnotModeManager> mode = annotModeOf(page);
    if (!mode)
        return;
    mode->setCurrentAnnotItem({});
    mode->setSelectAnnot(annot);
    if (pressedOnIt(page, *annot))
        mode->showFloatBar();
}

void PageAnnotItems::createBoxItem(PageItem *page, QSharedPointer<vyx::AnnotData> annot)
{
    QSharedPointer<AnnotModeManager> mode = annotModeOf(page);
    DocumentView *view = page->getDocumentView();
    QSharedPointer<DocBusinessController> controller = view ? view->getDocBC() : nullptr;
    if (!mode || !controller)
        return;
    // Inside the page, one unit off the right and bottom edges.
    const float pageWidth = float(page->width());
    const float pageHeight = float(page->height());
    if (pageWidth < annot->rect.x() + annot->rect.width())
        annot->rect.moveLeft(pageWidth - annot->rect.width() - 1);
    if (pageHeight < annot->rect.y() + annot->rect.height())
        annot->rect.moveTop(pageHeight - annot->rect.height() - 1);

    QHash<void *, QSharedPointer<QGraphicsItem>> *items = page->outerFrameHash();
    QSharedPointer<QGraphicsItem> item = annot->handle ? items->value(annot->handle) : nullptr;
    if (item) {
        if (auto *base = dynamic_cast<AnnotBase *>(item.data()))
            base->setAnnotData(annot);
        item->setVisible(true);
    } else {
        const AnnotItemFactory &factory = annotItemFactory();
        if (factory.boxItem) {
            const bool sticker = annot->type == vyx::AnnotStickerType;
            Singleton<GaDealer>::instance()->sendGaData(
                QStringLiteral("Comment"), sticker ? QStringLiteral("Sticky") : QStringLiteral("AddTextBox"), QString(),
                false);
        }
        AnnotBoxItem *box = factory.boxItem ? factory.boxItem(page, annot->type) : nullptr;
        if (box) {
            item = shareSceneItem<QGraphicsItem>(box);
            // Giving the record to a new item creates its engine annotation.
            box->setAnnotData(annot);
            if (QSharedPointer<vyx::AnnotData> shown = box->getAnnotData())
                items->insert(shown->handle, item);
        } else {
            qInfo() << "annotation item not available: annotation shown without its box, type" << annot->type;
            if (!annot->handle)
                mode->saveAnnot(annot);
        }
    }
    if (item)
        item->setSelected(true);
    controller->exitCurrentMode();
    // The selection is the record the item holds, the one its moves and resizes change: a sticker's item, kept from
    // an earlier pick, holds on to its first record, and a copy of the one given here would be of an older place.
    auto *base = item ? dynamic_cast<AnnotBase *>(item.data()) : nullptr;
    QSharedPointer<vyx::AnnotData> held = base ? base->getAnnotData() : nullptr;
    mode->setSelectAnnot(held && held->handle == annot->handle ? held : annot);
    mode->setNextAnnot(vyx::AnnotNone);
}

void PageAnnotItems::createMarkupItems(PageItem *page, QSharedPointer<vyx::AnnotData> annot,
                                       QSharedPointer<PDFModeBase> readManager)
{
    QSharedPointer<AnnotModeManager> mode = annotModeOf(page);
    DocumentView *view = page->getDocumentView();
    QSharedPointer<DocBusinessController> controller = view ? view->getDocBC() : nullptr;
    if (!mode || !controller)
        return;
    QSharedPointer<ReadModeManager> read = qSharedPointerObjectCast<ReadModeManager>(readManager);
    if (!read)
        read = mode;
    QSharedPointer<vyx::AnnotData> record = annot;
    const QList<int> pages = read->selectedPages();
    if (!record->handle || (!pages.isEmpty() && controller->currentMode() == PDFModeAnnot)) {
        const QHash<int, QList<QRectF>> rects = read->charRectHash();
        for (int p : pages) {
            const QList<QRectF> pageRects = rects.value(p);
            if (pageRects.isEmpty())
                continue;
            // Each page's rectangles are in its own item's coordinates.
            PageItem *target = view->getPageItem(p);
            if (!target)
                continue;
            static_cast<vyx::AnnotChars *>(record.data())->charRects = pageRects;
            mode->setSelectAnnot(record);
            record->pageIndex = p;
            {
                QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
                record->page = controller->getPageHandle(p);
            }
            record->rect = target->calcAnnotRect(record);
            if (record->handle) {
                mode->setNextAnnot(mode->getNextAnnotMode());
                record->handle = nullptr;
            }
            record->lastOfBatch = p == pages.last();
            mode->setCurrentAnnotItem(makeCharsItem(target, record, mode.data()));
            // Now in the document: the menu, copy and delete act on the markup just made.
            mode->setSelectAnnot(record);
            const int type = record->type;
            mode->setNextAnnot(type);
            record = mode->getNextAnnot();
            if (!record)
                break;
        }
        return;
    }
    // An existing annotation was picked.
    mode->setSelectAnnot(record);
    if (pressedOnIt(page, *record))
        mode->showFloatBar();
    mode->setCurrentAnnotItem(makeCharsItem(page, record, mode.data()));
    record->pageIndex = page->pageIndex();
}

QSharedPointer<QGraphicsItem> PageAnnotItems::makeBubble(PageItem *page, const QColor &color)
{
    const AnnotItemFactory &factory = annotItemFactory();
    QGraphicsItem *bubble = factory.bubble ? factory.bubble(page, color) : nullptr;
    return bubble ? shareSceneItem(bubble) : QSharedPointer<QGraphicsItem>();
}

QWidget *PageAnnotItems::makeNote(PageItem *page, QWidget *parent, QSharedPointer<vyx::AnnotData> annot)
{
    const AnnotItemFactory &factory = annotItemFactory();
    QWidget *note = factory.note ? factory.note(page, parent) : nullptr;
    auto *base = dynamic_cast<AnnotBase *>(note);
    if (!base) {
        delete note;
        qInfo() << "note window not available";
        return nullptr;
    }
    base->setAnnotData(annot);
    return note;
}
