// The page item's edit cells: the cells over its paragraphs and over text blocks added on it.
#include "view/pageitem.h"

#include "document/pdfpage.h"
#include "view/pageeditcell.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

namespace {
// Null until setMaker is called; while it is null, createPageEditItem gives back an empty pointer.
PageEditCell::Maker g_cellMaker = nullptr;
}

// One maker serves every page item, so a change affects only cells made afterwards; those already
// in the lists stay as they are.
void PageEditCell::setMaker(Maker maker)
{
    g_cellMaker = maker;
}

PageEditCell::Maker PageEditCell::maker()
{
    return g_cellMaker;
}

// The new cell is returned but not put in a list: createPageEditItems or addPageAddItem does that,
// so another caller must keep the pointer or hand it on.
QSharedPointer<PageEditCell> PageItem::createPageEditItem(IParagraph *paragraph)
{
    if (!paragraph || !g_cellMaker)
        return {};
    return g_cellMaker(paragraph, this);
}

// Appends a cell for each paragraph the maker accepts, without clearing m_editItems first: cells
// from an earlier call stay in front of the new ones.
void PageItem::createPageEditItems()
{
    if (!m_page)
        return;
    const QList<IParagraph *> paragraphs = m_page->getParagraphs();
    for (IParagraph *paragraph : paragraphs) {
        if (QSharedPointer<PageEditCell> cell = createPageEditItem(paragraph))
            m_editItems.append(cell);
    }
}

void PageItem::addPageAddItem(const QSharedPointer<PageEditCell> &cell)
{
    if (cell)
        m_addItems.append(cell);
}

// Appending before clearing keeps a reference to each cell throughout, so none is destroyed by the
// move. With 3 edit cells and 2 added ones, the lists end at 5 and 0.
void PageItem::moveAddToEditItem()
{
    m_editItems.append(m_addItems);
    m_addItems.clear();
}

void PageItem::releasePageEditItems()
{
    // Taken out first: a cell's destruction must not find itself in the list it is being removed from.
    const QList<QSharedPointer<PageEditCell>> cells = std::exchange(m_editItems, {});
    // Only quiets the unused-variable warning: the references go when the local list leaves scope,
    // with m_editItems already empty. A cell also held elsewhere lives on.
    Q_UNUSED(cells);
}

void PageItem::releasePageAddItems()
{
    const QList<QSharedPointer<PageEditCell>> cells = std::exchange(m_addItems, {});
    Q_UNUSED(cells);
}

// Matches by address, and an unknown pointer changes nothing. Dropping the list's reference may
// destroy the cell, so the caller must not use the raw pointer afterwards unless it holds a
// reference of its own.
void PageItem::removePageEditItem(PageEditCell *cell)
{
    m_editItems.removeIf([cell](const QSharedPointer<PageEditCell> &held) { return held.data() == cell; });
}

void PageItem::removePageAddItem(PageEditCell *cell)
{
    m_addItems.removeIf([cell](const QSharedPointer<PageEditCell> &held) { return held.data() == cell; });
}

void PageItem::setEditItemActiveStatus(bool active)
{
    // A copy: showing a cell may reach code that changes the list.
    const QList<QSharedPointer<PageEditCell>> cells = m_editItems;
    for (const QSharedPointer<PageEditCell> &cell : cells)
        cell->setActiveStatus(active);
}

void PageItem::setAddItemActiveStatus(bool active)
{
    const QList<QSharedPointer<PageEditCell>> cells = m_addItems;
    for (const QSharedPointer<PageEditCell> &cell : cells)
        cell->setActiveStatus(active);
}

// Paragraph cells come before added ones in the result. It holds shared references, so the cells
// found stay alive even if they leave the page's lists.
QList<QSharedPointer<PageEditCell>> PageItem::getMoveCheckCellList() const
{
    QList<QSharedPointer<PageEditCell>> found;
    for (const QList<QSharedPointer<PageEditCell>> *list : {&m_editItems, &m_addItems}) {
        for (const QSharedPointer<PageEditCell> &cell : *list) {
            if (cell->isMoveCheck())
                found.append(cell);
        }
    }
    return found;
}

QList<QSharedPointer<PageEditCell>> PageItem::getEditCheckCellList() const
{
    QList<QSharedPointer<PageEditCell>> found;
    for (const QList<QSharedPointer<PageEditCell>> *list : {&m_editItems, &m_addItems}) {
        for (const QSharedPointer<PageEditCell> &cell : *list) {
            if (cell->isEditCheck())
                found.append(cell);
        }
    }
    return found;
}

void PageItem::switchToMoveCheck()
{
    // Collected before the first change, so whatever setMoveCheck alters cannot affect which cells
    // are visited.
    const QList<QSharedPointer<PageEditCell>> cells = getEditCheckCellList();
    for (const QSharedPointer<PageEditCell> &cell : cells)
        cell->setMoveCheck(true);
}

void PageItem::cancelEditStatus()
{
    const QList<QSharedPointer<PageEditCell>> cells = m_editItems + m_addItems;
    bool left = false;
    for (const QSharedPointer<PageEditCell> &cell : cells) {
        if (!cell->isEditCheck() && !cell->isMoveCheck())
            continue;
        // The move state is asked for again after this call, since clearing the edit state may
        // have changed it.
        if (cell->isEditCheck())
            cell->setEditCheck(false);
        if (cell->isMoveCheck())
            cell->setMoveCheck(false);
        cell->cellItem()->update();
        left = true;
    }
    // Only a page whose cells were being worked on clears the scene's selection (annotation items stay).
    if (left && scene())
        scene()->clearSelection();
}
