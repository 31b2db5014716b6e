#pragma once

#include <ribbon/ribbongallery.h>

#include <QColor>
#include <QString>

class QPainter;

// The colour cells of the colour gallery: a rounded swatch whose caption is also its tool tip, and the tables that
// fill a gallery group with theme and standard colours.
class GalleryItemFontColor
{
public:
    static vyxribbon::RibbonGalleryItem makeItem(const QColor &color, const QString &caption);

    // Paints one swatch into the cell rectangle: the hovered or checked cell gets an orange outline, the others an
    // outline a shade darker than the swatch.
    static void draw(QPainter *painter, const QRect &rect, const QColor &color,
                     const vyxribbon::RibbonGallery::CellState &state);
    // The gallery's cell painter that draws every colour item with draw().
    static vyxribbon::RibbonGallery::CellPainter cellPainter();

    // Appends the 60 cells (6 rows of 10, row by row) of a theme, 0 to 7; another index appends nothing.
    static void addThemeColors(vyxribbon::RibbonGalleryGroup &group, int theme);
    static void addStandardColors(vyxribbon::RibbonGalleryGroup &group);
    static void addStandardBackColors(vyxribbon::RibbonGalleryGroup &group);

    static constexpr int themeCount = 8;
};
