#pragma once

#include <QSharedPointer>

class IParagraph;
class PageItem;
class QGraphicsItem;

// What a page item needs of the editable cell over one paragraph. The cell class, and the edit mode that drives
// it, live in the editing layer above the view, which registers the maker (installEditModeManagers); without one a
// page makes no cell. GUI thread only.
class PageEditCell
{
public:
    virtual ~PageEditCell() = default;

    virtual QGraphicsItem *cellItem() = 0;
    // Shown over a non-empty paragraph of an upright page, or reset and hidden.
    virtual void setActiveStatus(bool active) = 0;
    // Text state (caret and selection) and object state (selected as a whole).
    virtual bool isEditCheck() const = 0;
    virtual bool isMoveCheck() const = 0;
    virtual void setEditCheck(bool on) = 0;
    virtual void setMoveCheck(bool on) = 0;

    // Makes the cell over paragraph on page, placed over the paragraph's box; null when no maker is registered.
    using Maker = QSharedPointer<PageEditCell> (*)(IParagraph *paragraph, PageItem *page);
    static void setMaker(Maker maker);
    static Maker maker();
};
