/*
 * Draws titled groups of icon or colour cells in a grid and reports the cell that is clicked. The
 * cells are not widgets: itemRect computes where a cell lies, paintEvent draws there, and itemAt
 * searches the same rectangles to find the cell under the pointer. A cell is named by a pair of
 * group and item index, with {-1, -1} for none, and the hovered, pressed and checked cells are
 * kept as such pairs. The mouse handlers update these pairs and ask for a repaint; the release
 * handler also emits the signals.
 */
#include <ribbon/ribbongallery.h>

#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

namespace vyxribbon {

RibbonGalleryItem &RibbonGalleryGroup::addItem(const QIcon &icon, const QString &toolTip, const QVariant &data)
{
    RibbonGalleryItem item;
    item.icon = icon;
    item.toolTip = toolTip;
    item.data = data;
    items.append(item);
    // The reference points into the list, so use it before the next item is added, which may move
    // the items.
    return items.last();
}

RibbonGalleryItem &RibbonGalleryGroup::addColorItem(const QColor &color, const QString &toolTip)
{
    RibbonGalleryItem item;
    item.color = color;
    item.toolTip = toolTip;
    item.data = color;
    items.append(item);
    return items.last();
}

RibbonGallery::RibbonGallery(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RibbonGallery"));
    // Without tracking, move events come only while a button is held, and hovering would not show.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

RibbonGallery::~RibbonGallery() = default;

void RibbonGallery::setGroups(const QList<RibbonGalleryGroup> &groups)
{
    m_groups = groups;
    // These pairs index the old groups and may name cells that the new ones lack.
    m_hover = {-1, -1};
    m_checked = {-1, -1};
    updateGeometry();
    update();
}

void RibbonGallery::setColumnCount(int columns)
{
    // itemRect and sizeHint divide by the column count, so it must not reach 0.
    m_columns = qMax(1, columns);
    updateGeometry();
    update();
}

void RibbonGallery::setCellSize(const QSize &size)
{
    m_cellSize = size.expandedTo(QSize(4, 4));
    updateGeometry();
    update();
}

void RibbonGallery::setMargin(int margin)
{
    m_margin = qMax(0, margin);
    updateGeometry();
    update();
}

void RibbonGallery::setCellSpacing(int spacing)
{
    m_spacing = qMax(0, spacing);
    updateGeometry();
    update();
}

void RibbonGallery::setCellPainter(CellPainter painter)
{
    m_cellPainter = std::move(painter);
    update();
}

void RibbonGallery::setCheckedItem(int group, int item)
{
    // An index outside the groups clears the check mark instead of being an error; no signal is
    // emitted either way.
    if (group >= 0 && group < m_groups.size() && item >= 0 && item < m_groups.at(group).items.size())
        m_checked = {group, item};
    else
        m_checked = {-1, -1};
    update();
}

bool RibbonGallery::checkColor(const QColor &color)
{
    for (int g = 0; g < m_groups.size(); ++g) {
        const auto &items = m_groups.at(g).items;
        for (int i = 0; i < items.size(); ++i) {
            // Compares as 8-bit RGBA, so alpha counts but the colour model does not. Icon cells
            // have an invalid colour, whose rgba() reads as opaque black, hence the isValid test.
            if (items.at(i).color.isValid() && items.at(i).color.rgba() == color.rgba()) {
                setCheckedItem(g, i);
                return true;
            }
        }
    }
    setCheckedItem(-1, -1);
    return false;
}

int RibbonGallery::titleHeight(int group) const
{
    return m_groups.at(group).title.isEmpty() ? 0 : fontMetrics().height() + m_spacing;
}

QRect RibbonGallery::itemRect(int group, int item) const
{
    if (group < 0 || group >= m_groups.size() || item < 0 || item >= m_groups.at(group).items.size())
        return QRect();
    int y = m_margin;
    for (int g = 0; g < group; ++g) {
        // Rows are rounded up: 7 items in 3 columns give (7 + 2) / 3 = 3. With 20 px cells,
        // spacing 2 and no title, that group takes 3 * 22 + 2 = 68 px. sizeHint repeats this sum,
        // so change both together.
        const int rows = (int(m_groups.at(g).items.size()) + m_columns - 1) / m_columns;
        y += titleHeight(g) + rows * (m_cellSize.height() + m_spacing) + m_spacing;
    }
    y += titleHeight(group);
    // Cells fill row by row: item 7 in 3 columns lands in row 2, column 1, both counted from 0.
    const int row = item / m_columns;
    const int col = item % m_columns;
    return QRect(m_margin + col * (m_cellSize.width() + m_spacing), y + row * (m_cellSize.height() + m_spacing),
                 m_cellSize.width(), m_cellSize.height());
}

QPair<int, int> RibbonGallery::itemAt(const QPoint &pos) const
{
    // Gaps, margins and titles belong to no cell. Disabled cells are found too, so callers that
    // care must test enabled themselves.
    for (int g = 0; g < m_groups.size(); ++g) {
        for (int i = 0; i < m_groups.at(g).items.size(); ++i) {
            if (itemRect(g, i).contains(pos))
                return {g, i};
        }
    }
    return {-1, -1};
}

QSize RibbonGallery::sizeHint() const
{
    const int width = 2 * m_margin + m_columns * m_cellSize.width() + (m_columns - 1) * m_spacing;
    int height = m_margin;
    for (int g = 0; g < m_groups.size(); ++g) {
        const int rows = (int(m_groups.at(g).items.size()) + m_columns - 1) / m_columns;
        height += titleHeight(g) + rows * (m_cellSize.height() + m_spacing) + m_spacing;
    }
    // Takes off the gap added after the last group: one untitled row of 20 px cells with margin 4
    // and spacing 2 gives 4 + 24 + 4 - 2 = 30.
    return QSize(width, height + m_margin - m_spacing);
}

void RibbonGallery::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent(0x2f, 0x7c, 0xf6);
    for (int g = 0; g < m_groups.size(); ++g) {
        const RibbonGalleryGroup &group = m_groups.at(g);
        // The title is placed from the group's first cell, so a group without items draws none.
        if (!group.title.isEmpty() && !group.items.isEmpty()) {
            const QRect first = itemRect(g, 0);
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(QRect(m_margin, first.top() - titleHeight(g), width() - 2 * m_margin,
                                   fontMetrics().height()),
                             Qt::AlignLeft | Qt::AlignVCenter, group.title);
        }
        for (int i = 0; i < group.items.size(); ++i) {
            const RibbonGalleryItem &item = group.items.at(i);
            if (m_cellPainter) {
                CellState state;
                state.enabled = item.enabled && isEnabled();
                // Hover is withheld from disabled cells, while pressed and checked are passed on
                // whatever the enabled state.
                state.hovered = m_hover == qMakePair(g, i) && state.enabled;
                state.pressed = m_pressed == qMakePair(g, i);
                state.checked = m_checked == qMakePair(g, i);
                // Keeps the pen, brush or clip a cell painter sets from reaching the next cell or
                // title.
                painter.save();
                m_cellPainter(&painter, item, itemRect(g, i), state);
                painter.restore();
                continue;
            }
            // The half-pixel inset centres a one-pixel antialiased line on a pixel, which keeps it
            // sharp.
            const QRectF cell = QRectF(itemRect(g, i)).adjusted(0.5, 0.5, -0.5, -0.5);
            // A disabled gallery shows every cell as disabled.
            painter.setOpacity(item.enabled && isEnabled() ? 1.0 : 0.4);
            if (item.color.isValid()) {
                painter.setPen(QColor(0, 0, 0, 40));
                painter.setBrush(item.color);
                painter.drawRoundedRect(cell.adjusted(2, 2, -2, -2), 3, 3);
            } else {
                item.icon.paint(&painter, cell.adjusted(2, 2, -2, -2).toRect());
            }
            // The frame is drawn at full strength even on a faded cell. A cell both checked and
            // hovered gets the checked frame.
            painter.setOpacity(1.0);
            const bool checked = m_checked == qMakePair(g, i);
            const bool hovered = m_hover == qMakePair(g, i) && item.enabled;
            if (checked || hovered) {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(checked ? accent : accent.lighter(140), checked ? 2.0 : 1.5));
                painter.drawRoundedRect(cell, 4, 4);
            }
        }
    }
}

void RibbonGallery::mouseMoveEvent(QMouseEvent *event)
{
    const auto hit = itemAt(event->position().toPoint());
    if (hit != m_hover) {
        m_hover = hit;
        update();
    }
}

void RibbonGallery::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Kept for the cell painter's pressed state; the release handler looks up the cell under the
    // pointer afresh.
    m_pressed = itemAt(event->position().toPoint());
    update();
}

void RibbonGallery::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = {-1, -1};
    update();
    const auto hit = itemAt(event->position().toPoint());
    if (hit.first < 0 || !m_groups.at(hit.first).items.at(hit.second).enabled)
        return;
    // Set before the signals go out, so a slot that calls setCheckedItem or checkColor has the
    // last word.
    m_checked = hit;
    update();
    // Copied before emitting: a slot may replace the groups, which would make the indices stale,
    // or delete the gallery, which the guarded pointer detects.
    const QColor color = m_groups.at(hit.first).items.at(hit.second).color;
    const QPointer<RibbonGallery> alive(this);
    Q_EMIT itemClicked(hit.first, hit.second);
    if (alive && color.isValid())
        Q_EMIT colorClicked(color);
    // A cell picked in a pop-up menu closes the menu, as an action picked there does.
    if (alive)
        if (auto *menu = qobject_cast<QMenu *>(window()); menu && menu->isVisible())
            menu->close();
}

void RibbonGallery::leaveEvent(QEvent *event)
{
    // No move event follows once the pointer is outside, so the highlight has to be cleared here.
    m_hover = {-1, -1};
    update();
    QWidget::leaveEvent(event);
}

bool RibbonGallery::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const auto hit = itemAt(help->pos());
        // Cells have no widget of their own to carry a tool tip, so it is looked up by position; a
        // cell with empty text shows none.
        if (hit.first >= 0)
            QToolTip::showText(help->globalPos(), m_groups.at(hit.first).items.at(hit.second).toolTip, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace vyxribbon
