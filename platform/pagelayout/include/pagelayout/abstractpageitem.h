#pragma once

#include <QGraphicsItem>
#include <QObject>

// Base of the scene item of one page. The layout places it by its bounding rectangle (the page's size at scale
// 1, top-left at the item's origin) and the render manager asks it which part of the page is on screen.
class AbstractPageItem : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    explicit AbstractPageItem(QGraphicsItem *parent = nullptr);
    ~AbstractPageItem() override;

    // The part of the page shown in the view, in item coordinates; empty when none is.
    virtual QRectF getItemExposedRect() = 0;
};
