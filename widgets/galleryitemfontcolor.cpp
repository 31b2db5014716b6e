/*
 * Fills gallery groups with colour cells and paints them. The add functions walk the constant
 * tables below, turn each entry into a colour and a caption, and append the result of makeItem()
 * to the caller's group without clearing it. Theme colours are first lightened or darkened by the
 * step in matrix, whose columns line up with those of themeColors and roleNames. cellPainter()
 * supplies the function that later draws such items through draw().
 */
#include "widgets/galleryitemfontcolor.h"

#include <ribbon/vyxpdfstyle.h>

#include <QPainter>
#include <QPainterPath>

namespace {

// One base colour of a theme, from which addThemeColors() derives a column of six cells.
struct ThemeEntry
{
    const char *color;
    // When empty, the caption is built from roleNames and the step.
    const char *name;
};

// Column 0 and 1 of every theme are white and black; columns 2 to 9 are the theme's own.
constexpr ThemeEntry themeColors[GalleryItemFontColor::themeCount][10] = {
    {{"#FFFFFF", "White"},
     {"#000000", "Black"},
     {"#EEECE1", "Tan"},
     {"#1F497D", "Dark Blue"},
     {"#4F81BD", "Blue"},
     {"#C0504D", "Red"},
     {"#9BBB59", "Olive Green"},
     {"#8064A2", "Purple"},
     {"#4BACC6", "Aqua"},
     {"#F79646", "Orange"}},
    {{"#FFFFFF", "White"},
     {"#000000", "Black"},
     {"#F8F8F8", ""},
     {"#000000", ""},
     {"#DDDDDD", ""},
     {"#B2B2B2", ""},
     {"#969696", ""},
     {"#808080", ""},
     {"#5F5F5F", ""},
     {"#4D4D4D", ""}},
    {{"#FFFFFF", "White"},
     {"#000000", "Black"},
     {"#C9C2D1", ""},
     {"#69676D", ""},
     {"#CEB966", ""},
     {"#9CB084", ""},
     {"#6BB1C9", ""},
     {"#6585CF", ""},
     {"#7E6BC9", ""},
     {"#A379BB", ""}},
    {{"#FFFFFF", "White"},
     {"#000000", "Black"},
     {"#E3DED1", ""},
     {"#323232", ""},
     {"#F07F09", ""},
     {"#9F2936", ""},
     {"#1B587C", ""},
     {"#4E8542", ""},
     {"#604878", ""},
     {"#C19859", ""}},
    {{"#FFFFFF", "White"},
     {"#000000", "Black"},
     {"#C5D1D7", ""},
     {"#646B86", ""},
     {"#D16349", ""},
     {"#CCB400", ""},
     {"#8CADAE", ""},
     {"#8C7B70", ""},
     {"#8FB08C", ""},
     {"#D19049", ""}},
    {{"#FFFFFF", "White"},
     {"#000000", "Black"},
     {"#DEF5FA", ""},
     {"#464646", ""},
     {"#25A2BF", ""},
     {"#DA1F28", ""},
     {"#EB641B", ""},
     {"#39639D", ""},
     {"#474B78", ""},
     {"#7D3C4A", ""}},
    {{"#FFFFFF", "White"},
     {"#000000", "Black"},
     {"#D1E1E3", ""},
     {"#4A606E", ""},
     {"#79B5B0", ""},
     {"#B4BC4C", ""},
     {"#B77851", ""},
     {"#776A5B", ""},
     {"#B6AD76", ""},
     {"#95AEB1", ""}},
    {{"#FFFFFF", "White"},
     {"#000000", "Black"},
     {"#FFF9E5", ""},
     {"#30356E", ""},
     {"#CC4757", ""},
     {"#FF6F61", ""},
     {"#FF953E", ""},
     {"#F8BD52", ""},
     {"#46A6BD", ""},
     {"#5488BC", ""}},
};

// Indexed by column like themeColors and matrix; the order of the three must stay the same.
constexpr const char *roleNames[10] = {"Background 1", "Text 1",   "Background 2", "Text 2",   "Accent 1",
                                       "Accent 2",     "Accent 3", "Accent 4",     "Accent 5", "Accent 6"};

// Lightness step of each cell in percent: positive lighter, negative darker.
constexpr int matrix[6][10] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {-5, 50, -10, 80, 80, 80, 80, 80, 80, 80},
    {-15, 35, -25, 60, 60, 60, 60, 60, 60, 60},
    {-25, 25, -50, 40, 40, 40, 40, 40, 40, 40},
    {-35, 15, -75, -25, -25, -25, -25, -25, -25, -25},
    {-50, 5, -90, -50, -50, -50, -50, -50, -50, -50},
};

// Each row holds a colour and its caption. QT_TRANSLATE_NOOP only marks the caption for
// extraction; addStandardColors() translates it with QObject::tr(), so the context must stay
// "QObject".
const char *const standardColors[][2] = {
    {"#C00000", QT_TRANSLATE_NOOP("QObject", "Dark Red")},    {"#FF0000", QT_TRANSLATE_NOOP("QObject", "Red")},
    {"#FFC000", QT_TRANSLATE_NOOP("QObject", "Orange")},      {"#FFFF00", QT_TRANSLATE_NOOP("QObject", "Yellow")},
    {"#92D050", QT_TRANSLATE_NOOP("QObject", "Light Green")}, {"#00B050", QT_TRANSLATE_NOOP("QObject", "Green")},
    {"#00B0F0", QT_TRANSLATE_NOOP("QObject", "Light Blue")},  {"#0070C0", QT_TRANSLATE_NOOP("QObject", "Blue")},
    {"#002060", QT_TRANSLATE_NOOP("QObject", "Dark Blue")},   {"#7030A0", QT_TRANSLATE_NOOP("QObject", "Purple")},
};

// Same layout as standardColors, read by addStandardBackColors().
const char *const standardBackColors[][2] = {
    {"#FFFF00", QT_TRANSLATE_NOOP("QObject", "Yellow")},    {"#00FF00", QT_TRANSLATE_NOOP("QObject", "Bright Green")},
    {"#00FFFF", QT_TRANSLATE_NOOP("QObject", "Turquoise")}, {"#FF00FF", QT_TRANSLATE_NOOP("QObject", "Pink")},
    {"#0000FF", QT_TRANSLATE_NOOP("QObject", "Blue")},      {"#FF0000", QT_TRANSLATE_NOOP("QObject", "Red")},
    {"#000080", QT_TRANSLATE_NOOP("QObject", "Dark Blue")}, {"#008080", QT_TRANSLATE_NOOP("QObject", "Teal")},
    {"#008000", QT_TRANSLATE_NOOP("QObject", "Green")},     {"#800080", QT_TRANSLATE_NOOP("QObject", "Violet")},
    {"#800000", QT_TRANSLATE_NOOP("QObject", "Dark Red")},  {"#808000", QT_TRANSLATE_NOOP("QObject", "Dark Yellow")},
    {"#808080", QT_TRANSLATE_NOOP("QObject", "Gray-50%")},  {"#C0C0C0", QT_TRANSLATE_NOOP("QObject", "Gray-25%")},
    {"#000000", QT_TRANSLATE_NOOP("QObject", "Black")},
};

} // namespace

vyxribbon::RibbonGalleryItem GalleryItemFontColor::makeItem(const QColor &color, const QString &caption)
{
    vyxribbon::RibbonGalleryItem item;
    // The colour is stored twice: the cell painter reads item.color, and item.data carries it as
    // the item's value.
    item.color = color;
    item.toolTip = caption;
    item.data = color;
    return item;
}

void GalleryItemFontColor::draw(QPainter *painter, const QRect &rect, const QColor &color,
                                const vyxribbon::RibbonGallery::CellState &state)
{
    // Saved and restored so that the pen, brush and antialiasing do not carry over to whatever the
    // gallery paints next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // QRect::right() is left() + width() - 1, so a cell 20 pixels wide at 0 gives a swatch that
    // starts at 2, is 15 wide and ends at pixel 16. The gap leaves room for the outline and
    // separates neighbouring swatches.
    const QRect swatch(rect.left() + 2, rect.top() + 2, (rect.right() - rect.left()) - 4,
                       (rect.bottom() - rect.top()) - 4);
    // darker(150) divides the brightness by 1.5, so a grey of 150 gets an outline of 100, while
    // black stays black.
    painter->setPen(QPen(state.hovered || state.checked ? QColor(0xF2, 0x94, 0x36) : color.darker(150), 1));
    painter->setBrush(color);
    QPainterPath path;
    path.addRoundedRect(swatch, 4, 4, Qt::AbsoluteSize);
    painter->drawPath(path);
    painter->restore();
}

vyxribbon::RibbonGallery::CellPainter GalleryItemFontColor::cellPainter()
{
    // The lambda captures nothing, so it can be kept and called at any later time.
    return [](QPainter *painter, const vyxribbon::RibbonGalleryItem &item, const QRect &rect,
              const vyxribbon::RibbonGallery::CellState &state) {
        // An item without a valid colour shows its icon instead, inset by 2 pixels on each side.
        if (item.color.isValid())
            draw(painter, rect, item.color, state);
        else
            item.icon.paint(painter, rect.adjusted(2, 2, -2, -2));
    };
}

void GalleryItemFontColor::addThemeColors(vyxribbon::RibbonGalleryGroup &group, int theme)
{
    if (theme < 0 || theme >= themeCount)
        return;
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 10; ++column) {
            // Cells are appended in reading order: row 2, column 3 is the 24th cell added and has
            // step 60, so its base colour is lightened.
            const int step = matrix[row][column];
            const ThemeEntry &entry = themeColors[theme][column];
            const QColor base(QString::fromLatin1(entry.color));
            QColor color = base;
            // A step of 0, as in the whole first row, keeps the base colour. The sign is passed
            // on, so darkColor() receives a negative step such as -25.
            if (step > 0)
                color = vyxribbon::VyxPdfStyle::lightColor(base, step);
            else if (step < 0)
                color = vyxribbon::VyxPdfStyle::darkColor(base, step);
            // Reduces the result to an opaque RGB colour with 8 bits per channel. QColor's
            // comparison also looks at the colour model, so a colour left in HSL would not equal
            // the same one in RGB.
            color = QColor::fromRgb(color.rgb());

            QString caption = QString::fromLatin1(entry.name);
            if (caption.isEmpty()) {
                // An unnamed cell in column 4 of row 1, with step 80, reads "Accent 1, Lighter
                // 80%" before translation; at step 0 the role name stands alone.
                caption = QString::fromLatin1(roleNames[column]);
                if (step != 0) {
                    caption += QObject::tr(", %1").arg(step > 0 ? QObject::tr("Lighter") : QObject::tr("Darker"));
                    caption += QObject::tr(" %1%").arg(qAbs(step));
                }
            }
            group.items.append(makeItem(color, caption));
        }
    }
}

void GalleryItemFontColor::addStandardColors(vyxribbon::RibbonGalleryGroup &group)
{
    // Items follow the table's order, so reordering the table reorders the gallery.
    for (const auto &entry : standardColors)
        group.items.append(makeItem(QColor(QString::fromLatin1(entry[0])), QObject::tr(entry[1])));
}

void GalleryItemFontColor::addStandardBackColors(vyxribbon::RibbonGalleryGroup &group)
{
    for (const auto &entry : standardBackColors)
        group.items.append(makeItem(QColor(QString::fromLatin1(entry[0])), QObject::tr(entry[1])));
}
