/*
 * Shows a bar built by the registered maker near the mouse pointer; without a maker nothing
 * happens.
 */
#include "view/documentview.h"

#include <QCursor>
#include <QWidget>

#include <algorithm>

namespace {

DocumentView::SelectBarMaker &selectBarMaker()
{
    static DocumentView::SelectBarMaker maker;
    return maker;
}

} // namespace

void DocumentView::setSelectBarMaker(SelectBarMaker maker)
{
    selectBarMaker() = std::move(maker);
}

void DocumentView::onShowSelectedBar()
{
    if (!selectBarMaker())
        return;
    QWidget *bar = selectBarMaker()(this, m_selectBar);
    if (!bar)
        return;
    m_selectBar = bar;
    // Sized first, because the position below depends on the bar's width and height.
    bar->adjustSize();
    const QRect frame = window()->geometry();
    const QPoint cursor = QCursor::pos();
    // Stops at the window's right and bottom edges: right edge 1000, bar 200 wide, x at most 799.
    bar->move(std::min(frame.x() + frame.width() - bar->width() - 1, cursor.x() + 5),
              std::min(frame.y() + frame.height() - bar->height() - 1, cursor.y() + 5));
    bar->show();
}
