#pragma once

#include "view/pageannotmaker.h"

// The annotation layer's maker of page annotation items (registered by installModeManagers): which item a page
// shows for a selected or newly placed annotation, and the markup made from a text selection. The item classes
// come through AnnotItemFactory; where one is not available the annotation is still created and selected, only
// without its item.
class PageAnnotItems : public PageAnnotMaker
{
public:
    void createPageAnnotItem(PageItem *page, QSharedPointer<vyx::AnnotData> annot,
                             QSharedPointer<PDFModeBase> readManager) override;
    QSharedPointer<QGraphicsItem> makeBubble(PageItem *page, const QColor &color) override;
    QWidget *makeNote(PageItem *page, QWidget *parent, QSharedPointer<vyx::AnnotData> annot) override;

private:
    void createBoxItem(PageItem *page, QSharedPointer<vyx::AnnotData> annot);
    void createMarkupItems(PageItem *page, QSharedPointer<vyx::AnnotData> annot,
                           QSharedPointer<PDFModeBase> readManager);
    void selectWithoutItem(PageItem *page, QSharedPointer<vyx::AnnotData> annot);
};
