/*
 * Constructs and destroys the page item base.
 */
#include "pagelayout/abstractpageitem.h"

// Only the graphics parent can own it; QObject gets none.
AbstractPageItem::AbstractPageItem(QGraphicsItem *parent) : QObject(nullptr), QGraphicsItem(parent) {}

AbstractPageItem::~AbstractPageItem() = default;
