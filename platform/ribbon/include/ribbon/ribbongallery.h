#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace vyxribbon {

// One cell of a gallery: a colour swatch or an icon, with a tool tip and free data.
class RibbonGalleryItem
{
public:
    QString toolTip;
    QIcon icon;
    // An invalid colour draws the icon instead of a swatch.
    QColor color;
    QVariant data;
    bool enabled = true;
};

// A titled run of gallery cells.
class RibbonGalleryGroup
{
public:
    explicit RibbonGalleryGroup(const QString &title = QString()) : title(title) {}

    RibbonGalleryItem &addItem(const QIcon &icon, const QString &toolTip, const QVariant &data = QVariant());
    RibbonGalleryItem &addColorItem(const QColor &color, const QString &toolTip);

    QString title;
    QList<RibbonGalleryItem> items;
};

// A grid of cells in titled groups, each group starting on a new row, as in a colour picker with a row of theme
// colours under a title and a block of standard colours under another. Hover and a checked cell are drawn; a click
// on an enabled cell reports it.
class RibbonGallery : public QWidget
{
    Q_OBJECT
public:
    explicit RibbonGallery(QWidget *parent = nullptr);
    ~RibbonGallery() override;

    void setGroups(const QList<RibbonGalleryGroup> &groups);
    QList<RibbonGalleryGroup> groups() const { return m_groups; }
    void setColumnCount(int columns);
    int columnCount() const { return m_columns; }
    void setCellSize(const QSize &size);
    QSize cellSize() const { return m_cellSize; }
    // Space around the grid and between cells, in pixels (6 and 4 by default); 0 and 0 lay the cells edge to edge.
    void setMargin(int margin);
    int margin() const { return m_margin; }
    void setCellSpacing(int spacing);
    int cellSpacing() const { return m_spacing; }

    // How one cell looks at the moment it is painted.
    struct CellState
    {
        bool enabled = true;
        bool hovered = false;
        bool pressed = false;
        bool checked = false;
    };
    // Paints one cell in its rectangle in place of the gallery's own swatch or icon and its hover and checked
    // frames; called on the GUI thread from paintEvent, with the painter's state restored afterwards. An empty
    // function brings the gallery's own painting back.
    using CellPainter =
        std::function<void(QPainter *painter, const RibbonGalleryItem &item, const QRect &rect, const CellState &state)>;
    void setCellPainter(CellPainter painter);

    // The checked cell as (group, item); (-1, -1) for none.
    void setCheckedItem(int group, int item);
    QPair<int, int> checkedItem() const { return m_checked; }
    // Checks the first cell whose swatch has this colour; false and nothing checked when none has.
    bool checkColor(const QColor &color);

    // The cell at a point of the widget, (-1, -1) where there is none.
    QPair<int, int> itemAt(const QPoint &pos) const;
    QRect itemRect(int group, int item) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void itemClicked(int group, int item);
    void colorClicked(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    int titleHeight(int group) const;

    QList<RibbonGalleryGroup> m_groups;
    int m_columns = 10;
    QSize m_cellSize = QSize(20, 20);
    int m_margin = 6;
    int m_spacing = 4;
    CellPainter m_cellPainter;
    QPair<int, int> m_pressed = {-1, -1};
    QPair<int, int> m_hover = {-1, -1};
    QPair<int, int> m_checked = {-1, -1};
};

} // namespace vyxribbon
