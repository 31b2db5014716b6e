/*
 * Paints the rows and icon cards of a file list and turns mouse actions on them into signals.
 * Painting and hit testing take their rectangles from geometry, so a mark reacts where it is
 * drawn. Painting and event handling look for a CloudFilePropInfo under Qt::UserRole and leave
 * other rows to the base class. Hover and press flags belong to the delegate, not to a row:
 * editorEvent sets them, and painting applies them to the cell under the pointer. A rename passes
 * from createEditor through setEditorData to setModelData, which emits the new name, and ends in
 * destroyEditor.
 */
#include "home/baselistdelegate.h"

#include "app/guiutil.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "services/analytics/gadealer.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QToolTip>

namespace {

// Rows that list-mode painting counts as highlighted (selected or under the pointer), shared by every list: the row
// after one of them draws no separator line.
QList<int> selectItems;

const QColor nameColor(50, 52, 56);
const QColor textColor(102, 103, 105);
const QString imageDir = QStringLiteral(":/homePage/img/homePage/");

// Characters a name cannot hold, taken out as they are typed. Path separators are left for the page to refuse
// with a message: taking them out of "../x" would make the hidden file "..x".
const QRegularExpression &forbiddenChars()
{
    static const QRegularExpression re(QStringLiteral("[:*\"|?<>]"));
    return re;
}

bool hasSeparator(const QString &text)
{
    return text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'));
}

// Text is measured and painted with this one font; measuring with another would cut names too
// early or let them run out of their rectangle.
QFont listFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    return font;
}

// Both corners are inclusive: corners(8, 8, 27, 27) is 20 by 20 pixels, and a right edge one less
// than the left gives width 0.
QRect corners(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r, b));
}

// Cuts in the middle, so the start of a name and its extension both stay readable. showTips also
// compares the result with the full text to learn whether anything was cut.
QString elided(const QString &text, int width)
{
    return GuiUtil::elidedShowText(text, listFont(), width, Qt::ElideMiddle);
}

// Painting reads no file once an image was drawn at a size: pictures are cached by path and size.
QPixmap cachedSvg(const QString &path, const QSize &size)
{
    // QPixmapCache is shared by the whole application; the prefixes home-svg, home-fit and
    // home-cover keep these keys apart from each other.
    const QString key = QStringLiteral("home-svg:%1:%2x%3").arg(path).arg(size.width()).arg(size.height());
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = GuiUtil::loadSvgImage(path, size);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

// A file's cover picture is written again when the file opens: a picture written since it was drawn (another size
// or change time) is read afresh.
QString coverKey(const CloudFilePropInfo &record, const QRect &rect)
{
    // Size and change time are part of the key, so a rewritten cover simply misses the cache. The
    // entry under the old key is no longer asked for and falls out when the cache needs room.
    const QFileInfo cover(record.imagePath);
    return QStringLiteral("home-cover:%1:%2:%3:%4x%5")
        .arg(record.imagePath)
        .arg(cover.size())
        .arg(cover.lastModified().toMSecsSinceEpoch())
        .arg(rect.width())
        .arg(rect.height());
}

QPixmap cachedFit(const QString &path, const QRect &rect, const QString &key)
{
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = GuiUtil::getFitImage(path, rect);
        // A failed load is not cached, so a picture that becomes readable later is picked up by
        // the next paint.
        if (!pixmap.isNull())
            QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QPixmap cachedFit(const QString &path, const QRect &rect)
{
    return cachedFit(path, rect, QStringLiteral("home-fit:%1:%2x%3").arg(path).arg(rect.width()).arg(rect.height()));
}

QPixmap cachedCover(const CloudFilePropInfo &record, const QRect &rect)
{
    return cachedFit(record.imagePath, rect, coverKey(record, rect));
}

// True means that the cover is cached at this size or that its file exists, not that it can be
// decoded; paintPicture therefore still tests the pixmap for null.
bool hasThumbnail(const CloudFilePropInfo &record, const QRect &rect)
{
    if (record.imagePath.isEmpty())
        return false;
    QPixmap cached;
    if (QPixmapCache::find(coverKey(record, rect), &cached))
        return true;
    return QFileInfo::exists(record.imagePath);
}

bool isFolder(const CloudFilePropInfo &record)
{
    return record.type != 0;
}

} // namespace

BaseListDelegate::BaseListDelegate(bool cloud, QObject *parent) : QStyledItemDelegate(parent), m_cloud(cloud)
{
    // The pictures are loaded once here because painting hands them out by reference. QPixmap
    // needs a running QGuiApplication, so the delegate cannot be built before it.
    auto load = [](const QString &normal, const QString &hover, const QString &pressed) {
        return Marks{QPixmap(imageDir + normal), QPixmap(imageDir + hover), QPixmap(imageDir + pressed)};
    };
    m_starTrue = load(QStringLiteral("star_true.png"), QStringLiteral("star_true-hover.png"),
                      QStringLiteral("star_true-pressed.png"));
    m_starFalse = load(QStringLiteral("star_false.png"), QStringLiteral("star_false-hover.png"),
                       QStringLiteral("star_false-pressed.png"));
    m_pin = load(QStringLiteral("top.png"), QStringLiteral("top-hover.png"), QStringLiteral("top-pressed.png"));
    m_option = load(QStringLiteral("listOption.png"), QStringLiteral("listOption_hover.png"),
                    QStringLiteral("listOption_pressed.png"));
}

// Without a view the delegate behaves as in list mode with no column hidden.
void BaseListDelegate::setView(QListView *view)
{
    m_view = view;
}

// A bit mask written by BaseFileView::resizeEvent: 1 hides the size column, 2 the time column. A
// property that was never set reads as 0, so both are shown.
int BaseListDelegate::hiddenColumns() const
{
    return m_view ? m_view->property("hideCloumn").toInt() : 0;
}

bool BaseListDelegate::iconMode() const
{
    return m_view && m_view->viewMode() == QListView::IconMode;
}

// Gives the rectangles of one cell in the coordinates of the given cell. The hitTest flag matters
// in icon mode alone, where it shifts the name and time rectangles and leaves the marks where they
// are drawn.
BaseListDelegate::Geometry BaseListDelegate::geometry(const QRect &cell, bool icon, bool hitTest) const
{
    const int L = cell.left();
    const int T = cell.top();
    const int R = cell.right();
    const int B = cell.bottom();
    Geometry g;
    if (icon) {
        // Centres the picture with the text below it. In a 196 by 220 cell at the origin R is 195
        // and B is 219, so X is 54 and Y is 18, and the picture covers 88 by 128 pixels.
        const int X = L + (R - L - 87) / 2;
        const int Y = T + (B - T - 183) / 2;
        const int textY = hitTest ? T + (B - T - 191) / 2 : Y;
        g.pin = corners(L + 8, T + 8, L + 27, T + 27);
        g.star = corners(L + 31, T + 8, L + 50, T + 27);
        g.option = corners(R - 24, T + 8, R - 5, T + 27);
        g.picture = corners(X, Y, X + 87, Y + 127);
        g.icon = g.picture;
        g.thumb = g.picture;
        g.name = corners(L + 16, textY + 139, L + 175, textY + 158);
        g.time = corners(L + 16, textY + 170, L + 175, textY + 189);
        g.nameWidth = 160;
        return g;
    }
    const int hidden = hiddenColumns();
    // A hidden column gets width 0. Its rectangle then contains no point, so showTips finds no
    // time to explain there.
    const int sizeW = (hidden & 1) ? 0 : 120;
    const int timeSizeW = (hidden & 2) ? sizeW : sizeW + 140;
    // Name and location share equally what the fixed parts leave: 170 pixels before the location
    // text and 31 after it make the 201. For an 800 pixel row with both columns, h is (799 - 260 -
    // 201) / 2 = 169: the name covers 50 to 218, the location 339 to 507 and the time starts at
    // 539.
    const int h = (R - L - timeSizeW - 201) / 2;
    g.icon = corners(L + 12, T + 16, L + 43, T + 47);
    g.thumb = corners(L + 17, T + 16, L + 38, T + 47);
    g.name = corners(L + 50, T, L + 49 + h, B);
    g.pin = corners(L + h + 57, T + 22, L + h + 76, T + 41);
    g.star = corners(L + h + 88, T + 22, L + h + 107, T + 41);
    g.locationMark = corners(L + h + 146, T + 22, L + h + 165, T + 41);
    g.location = corners(L + h + 170, T, L + 2 * h + 169, B);
    g.time = corners(R - timeSizeW, T, R - sizeW - 1, B);
    g.size = corners(R - sizeW, T, R - 1, B);
    // Lies over the right end of the last column rather than having a column of its own, so it
    // keeps its place when columns are hidden.
    g.option = corners(R - 32, T + 24, R - 13, T + 43);
    g.nameWidth = h;
    return g;
}

// A local record shows the folder that holds it, a cloud folder nothing, a cloud file its folder
// below "My Cloud". "/Docs/" loses its trailing and leading slash and becomes "My Cloud/Docs"; "/"
// alone becomes empty and gives "My Cloud".
QString BaseListDelegate::locationText(const CloudFilePropInfo &record)
{
    if (record.fileId.isEmpty())
        return QFileInfo(record.localProp.filePath).absolutePath();
    if (isFolder(record))
        return QString();
    QString folder = record.fileCloudPath;
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // The service's paths start at "/", the root itself: "My Cloud/Docs", never "My Cloud//Docs".
    while (folder.startsWith(QLatin1Char('/')))
        folder.remove(0, 1);
    if (folder.contains(QLatin1Char('/'))) {
        // The length above 32 and the hyphen keep an ordinary folder pair of the same name, such
        // as "Docs/Docs", from being taken for the root.
        const QStringList parts = folder.split(QLatin1Char('/'));
        // The service's own root shows as a pair of equal ids.
        if (parts.size() >= 2 && parts.at(0) == parts.at(1) && parts.at(0).size() > 32
            && parts.at(0).contains(QLatin1Char('-')))
            folder.clear();
    }
    if (folder.isEmpty())
        return tr("My Cloud");
    return tr("My Cloud") + QLatin1Char('/') + folder;
}

// Cuts at the last dot: "report.v2.pdf" gives "report.v2", and a name without a dot stays whole.
// setModelData must split at the same dot, or putting the extension back would alter the name.
QString BaseListDelegate::baseName(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

// A cloud list shows when the file was created, other lists when it was last opened; the cell text
// and its tip both come through here.
QDateTime BaseListDelegate::shownTime(const CloudFilePropInfo &record) const
{
    return m_cloud ? record.createdAt : record.openTime;
}

QSize BaseListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The fixed offsets in geometry rely on these sizes: in a 64 pixel row the 32 pixel icon at T
    // + 16 has 16 pixels above and below.
    return iconMode() ? QSize(196, 220) : QSize(option.rect.width(), 64);
}

// Pressed goes before hover. The flags are shared by the whole list, so without cellHovered the
// marks of other painted rows would light up together with the one under the pointer.
const QPixmap &BaseListDelegate::markImage(const Marks &marks, bool hoverFlag, bool pressedFlag, bool cellHovered) const
{
    if (pressedFlag && cellHovered)
        return marks.pressed;
    if (hoverFlag && cellHovered)
        return marks.hover;
    return marks.normal;
}

void BaseListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QVariant value = index.data(Qt::UserRole);
    if (!value.canConvert<CloudFilePropInfo>())
        return;
    const CloudFilePropInfo record = value.value<CloudFilePropInfo>();
    // The view uses one painter for its items, so pen, font and render hints must be restored
    // before the next cell.
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter->setPen(Qt::NoPen);
    if (iconMode())
        paintIcon(painter, option, record);
    else
        paintList(painter, option, index, record);
    painter->restore();
}

void BaseListDelegate::paintBackground(QPainter *painter, const QStyleOptionViewItem &option, int radius,
                                       bool icon) const
{
    bool underPointer = option.state & QStyle::State_MouseOver;
    if (!underPointer && option.widget)
        underPointer = option.rect.contains(option.widget->mapFromGlobal(QCursor::pos()));
    // The idle fill of a list row is transparent because paintList has already whitened the cell
    // and drawn the separator, which an opaque fill would hide. Selection goes before hover.
    QColor fill = icon ? QColor(Qt::white) : QColor(Qt::transparent);
    if (option.state & QStyle::State_Selected)
        fill = QColor(0xEC, 0xEE, 0xF0);
    else if (underPointer)
        fill = QColor(0xF4, 0xF5, 0xF7);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(option.rect, radius, radius);
}

void BaseListDelegate::paintFileMarks(QPainter *painter, const QStyleOptionViewItem &option,
                                      const CloudFilePropInfo &record, const Geometry &g) const
{
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool selected = option.state & QStyle::State_Selected;
    // A pin or star that is set is painted at any time. The offers to set one, and the option
    // mark, appear just while the row is selected or under the pointer.
    if (record.pinned)
        painter->drawPixmap(g.pin, markImage(m_pin, m_pinHover, m_pinPressed, hovered));
    if (record.starred)
        painter->drawPixmap(g.star, markImage(m_starTrue, m_starHover, m_starPressed, hovered));
    if (selected || hovered) {
        if (!record.starred)
            painter->drawPixmap(g.star, markImage(m_starFalse, m_starHover, m_starPressed, hovered));
        // Pinning is offered for local records alone. The same picture serves both states; what
        // tells a pinned file is that its mark stays when the pointer leaves.
        if (!record.pinned && record.fileId.isEmpty())
            painter->drawPixmap(g.pin, markImage(m_pin, m_pinHover, m_pinPressed, hovered));
        painter->drawPixmap(g.option, markImage(m_option, m_optionHover, m_optionPressed, hovered));
    }
}

void BaseListDelegate::paintPicture(QPainter *painter, const CloudFilePropInfo &record, const QRect &iconRect,
                                    const QRect &thumbRect) const
{
    // The lock goes first, so a locked file does not reveal its cover even when one exists.
    if (record.locked) {
        painter->drawPixmap(iconRect, cachedSvg(imageDir + QStringLiteral("lock.svg"), iconRect.size()));
    } else if (hasThumbnail(record, thumbRect)) {
        // The fitted picture keeps its proportions: drawn at its own size, centred in the cell.
        const QPixmap picture = cachedCover(record, thumbRect);
        // Measured in logical pixels: a 176 by 256 pixmap with a device pixel ratio of 2 counts as
        // 88 by 128 and just fills the icon mode picture.
        QRect pictureRect(QPoint(), picture.deviceIndependentSize().toSize().boundedTo(thumbRect.size()));
        pictureRect.moveCenter(thumbRect.center());
        if (!picture.isNull()) {
            painter->setPen(QColor(0xDB, 0xDC, 0xE0));
            painter->drawRect(pictureRect);
            painter->setPen(Qt::NoPen);
            painter->drawPixmap(pictureRect, picture);
        }
    } else {
        painter->drawPixmap(iconRect, cachedSvg(imageDir + QStringLiteral("file.svg"), iconRect.size()));
    }
}

void BaseListDelegate::paintList(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                                 const CloudFilePropInfo &record) const
{
    const QRect cell = option.rect;
    painter->fillRect(cell, QColor(0xFF, 0xFF, 0xFF));
    painter->setFont(listFont());

    const int row = index.row();
    bool underPointer = option.state & QStyle::State_MouseOver;
    if (!underPointer && option.widget)
        underPointer = cell.contains(option.widget->mapFromGlobal(QCursor::pos()));
    if ((option.state & QStyle::State_Selected) || underPointer) {
        if (!selectItems.contains(row))
            selectItems.append(row);
    } else {
        selectItems.removeAll(row);
    }
    // Drawn before the background, so the opaque fill of a highlighted row covers its own line.
    // Together with the test on the row above, a highlight has no separator at its upper or lower
    // edge.
    if (!selectItems.contains(row - 1)) {
        // Antialiasing is off for the line alone, so that it stays one sharp pixel high; the
        // rounded background needs it on again.
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QColor(244, 245, 246));
        painter->drawLine(cell.left() + 12, cell.top(), cell.right() - 12, cell.top());
        painter->setPen(Qt::NoPen);
        painter->setRenderHint(QPainter::Antialiasing, true);
    }
    paintBackground(painter, option, 4, false);

    const Geometry g = geometry(cell, false, false);
    // True means a folder, which gets no mark in front of its location.
    if (!paintEntry(painter, option, record, g, g.icon, g.thumb)) {
        if (!record.fileId.isEmpty())
            painter->drawPixmap(g.locationMark, cachedFit(imageDir + QStringLiteral("cloud.png"), g.locationMark));
        else
            painter->drawPixmap(g.locationMark, cachedSvg(imageDir + QStringLiteral("list-folder.svg"), QSize(40, 40)));
    }

    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter->setPen(nameColor);
    painter->drawText(g.name, flags, elided(record.fileShowName, g.nameWidth));
    painter->setPen(textColor);
    painter->drawText(g.location, flags, elided(locationText(record), g.nameWidth));
    if (!isFolder(record)) {
        const int hidden = hiddenColumns();
        if (!(hidden & 2))
            painter->drawText(g.time, flags, ToolUtil::formatDatetime(shownTime(record)));
        if (!(hidden & 1))
            painter->drawText(g.size, flags, ToolUtil::formatShowStorage(quint64(record.localProp.fileSize), 1));
    }
}

// Paints the marks and the picture for both modes and returns whether the entry is a folder. List
// mode passes a 32 by 32 icon rectangle and a narrower 22 by 32 one for covers; icon mode passes
// the same rectangle twice.
bool BaseListDelegate::paintEntry(QPainter *painter, const QStyleOptionViewItem &option,
                                  const CloudFilePropInfo &record, const Geometry &g, const QRect &iconRect,
                                  const QRect &thumbRect) const
{
    if (!isFolder(record)) {
        paintFileMarks(painter, option, record, g);
        paintPicture(painter, record, iconRect, thumbRect);
        return false;
    }
    // A folder has no star or pin, just the option mark, and that reacts to the pointer only while
    // the pointer is over the cell.
    if (option.state & QStyle::State_MouseOver)
        painter->drawPixmap(g.option, markImage(m_option, m_optionHover, m_optionPressed, true));
    else if (option.state & QStyle::State_Selected)
        painter->drawPixmap(g.option, m_option.normal);
    painter->drawPixmap(iconRect, cachedSvg(imageDir + QStringLiteral("folder.svg"), iconRect.size()));
    return true;
}

void BaseListDelegate::paintIcon(QPainter *painter, const QStyleOptionViewItem &option,
                                 const CloudFilePropInfo &record) const
{
    painter->fillRect(option.rect, QColor(0xFF, 0xFF, 0xFF));
    painter->setFont(listFont());
    paintBackground(painter, option, 8, true);
    const Geometry g = geometry(option.rect, true, false);
    paintEntry(painter, option, record, g, g.picture, g.picture);
    const int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;
    painter->setPen(nameColor);
    painter->drawText(g.name, flags, elided(record.fileShowName, 160));
    if (!isFolder(record)) {
        painter->setPen(textColor);
        painter->drawText(g.time, flags, ToolUtil::formatDatetime(shownTime(record)));
    }
}

// Shows at most one tip. Name and location get one only when they were cut, measured with the same
// width as in painting; the time gets one in any case, with the full date.
void BaseListDelegate::showTips(const QStyleOptionViewItem &option, const QPoint &pos,
                                const CloudFilePropInfo &record, const Geometry &g) const
{
    auto tipAt = [&option](const QRect &rect, const QString &text) {
        // Anchored to the left edge and middle of the text rather than to the pointer, so the tip
        // does not wander with the mouse.
        const QPoint local(rect.left(), rect.top() + rect.height() / 2);
        const QPoint global = option.widget ? option.widget->mapToGlobal(local) : local;
        QToolTip::showText(global, text, nullptr, QRect(), 3000);
    };
    if (g.name.contains(pos)) {
        if (elided(record.fileShowName, g.nameWidth) != record.fileShowName)
            tipAt(g.name, record.fileShowName);
        return;
    }
    if (!iconMode() && g.location.contains(pos)) {
        const QString location = locationText(record);
        if (elided(location, g.nameWidth) != location)
            tipAt(g.location, location);
        return;
    }
    if (g.time.contains(pos))
        tipAt(g.time, shownTime(record).toString(QStringLiteral("yyyy/MM/dd HH:mm")));
}

// A left press on a mark only arms its flag, the release emits the signal, and moving off the mark
// disarms it: pressing the star, dragging away and letting go does nothing.
bool BaseListDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    const QVariant value = index.data(Qt::UserRole);
    if (!value.canConvert<CloudFilePropInfo>())
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const CloudFilePropInfo record = value.value<CloudFilePropInfo>();
    const bool folder = isFolder(record);
    const Geometry g = geometry(option.rect, iconMode(), true);
    const int row = index.row();

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint pos = mouse->position().toPoint();
        if (mouse->button() == Qt::RightButton) {
            // The menu opens on the press itself; returning true leaves out the refresh and the
            // base handling below.
            Q_EMIT optionItem(record, pos, index);
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
            // The star and pin rectangles exist for a folder too, but nothing is painted there, so
            // they must not react.
            if (folder) {
                if (g.option.contains(pos))
                    m_optionPressed = true;
            } else if (g.star.contains(pos)) {
                m_starPressed = true;
            } else if (g.option.contains(pos)) {
                m_optionPressed = true;
            } else if (g.pin.contains(pos)) {
                m_pinPressed = true;
            }
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (m_optionPressed) {
            // Cleared before the signal because a slot may run a modal menu, as
            // BaseFileView::onOptionItem does. Left set, the mark would look pressed for as long
            // as the menu is open.
            m_optionPressed = false;
            Q_EMIT optionItem(record, pos, index);
        }
        if (!folder && m_pinPressed) {
            m_pinPressed = false;
            Q_EMIT topItem(record);
        }
        if (!folder && m_starPressed) {
            m_starPressed = false;
            Q_EMIT starItem(record);
        }
        break;
    }
    case QEvent::MouseButtonDblClick: {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            if (folder) {
                Q_EMIT intoSubDir(record);
            } else {
                if (auto ga = Singleton<GaDealer>::instance()) {
                    OpenFileGaInfo info = ga->openInfo();
                    info.openFrom = QStringLiteral("FromListClick");
                    ga->setOpenInfo(info);
                }
                Q_EMIT openFile(record);
            }
        }
        return true;
    }
    case QEvent::MouseMove:
    case QEvent::HoverMove: {
        const QPoint pos = event->type() == QEvent::MouseMove
                             ? static_cast<QMouseEvent *>(event)->position().toPoint()
                             : static_cast<QHoverEvent *>(event)->position().toPoint();
        if (folder) {
            m_optionHover = g.option.contains(pos);
            if (!m_optionHover)
                m_optionPressed = false;
        } else {
            // Dropping the press together with the hover is what lets a user cancel by sliding off
            // a mark.
            auto track = [&pos](const QRect &rect, bool &hover, bool &pressed) {
                hover = rect.contains(pos);
                if (!hover)
                    pressed = false;
            };
            track(g.pin, m_pinHover, m_pinPressed);
            track(g.star, m_starHover, m_starPressed);
            track(g.option, m_optionHover, m_optionPressed);
            showTips(option, pos, record, g);
        }
        break;
    }
    default:
        break;
    }
    // The flags are not model data, so no dataChanged announces them; this signal names the row
    // whose marks may look different now.
    Q_EMIT refreshItem(row);
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

QWidget *BaseListDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    if (!index.data(Qt::UserRole).canConvert<CloudFilePropInfo>())
        return QStyledItemDelegate::createEditor(parent, option, index);
    // Off while a name is edited; setModelData and destroyEditor turn it on again.
    if (m_view)
        m_view->setAttribute(Qt::WA_MouseTracking, false);
    auto *editor = new QLineEdit(parent);
    // The fixed height outranks any height given to setGeometry, so the rectangles in
    // updateEditorGeometry settle just the position and the width.
    editor->setFixedHeight(28);
    editor->setObjectName(QStringLiteral("dirLineEdit"));
    connect(editor, &QLineEdit::textChanged, this,
            [this, editor](const QString &text) { onEditorTextChanged(editor, text); });
    return editor;
}

void BaseListDelegate::onEditorTextChanged(QWidget *widget, const QString &text) const
{
    auto *editor = static_cast<QLineEdit *>(widget);
    const QPoint tipPoint = editor->mapToGlobal(QPoint(-5, 20));
    if (text.isEmpty()) {
        if (!QToolTip::isVisible())
            QToolTip::showText(tipPoint, tr("Name can not be empty"), nullptr, QRect(), 3000);
        return;
    }
    const QRegularExpressionMatch match = forbiddenChars().match(text);
    if (!match.hasMatch() && !hasSeparator(text))
        return;
    // A separator alone leaves the text as typed and merely shows the message.
    if (match.hasMatch()) {
        QString cleaned = text;
        // Removes each occurrence of the first forbidden character found. Pasting "a:b*c" gives
        // "ab*c", and the nested call turns that into "abc".
        cleaned.remove(match.captured(0), Qt::CaseSensitive);
        // Setting the text runs this again, so the other forbidden characters go one after another.
        editor->setText(cleaned);
        // Setting the text moved the cursor to the end. The outermost call runs this last, so the
        // cursor lands where the first forbidden character stood, 1 in "a:b*c".
        editor->setCursorPosition(int(match.capturedStart()));
    }
    if (!QToolTip::isVisible())
        QToolTip::showText(tipPoint, tr("Filename can not contain characters:/ \\ : * ? \" < > |"), nullptr, QRect(),
                           3000);
}

void BaseListDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant value = index.data(Qt::UserRole);
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!value.canConvert<CloudFilePropInfo>() || !line)
        return;
    // The extension stays out of the editor, and setModelData puts it back.
    line->setText(baseName(value.value<CloudFilePropInfo>().fileShowName));
}

void BaseListDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    if (!index.data(Qt::UserRole).canConvert<CloudFilePropInfo>())
        return;
    const QRect cell = option.rect;
    if (iconMode()) {
        editor->setGeometry(corners(cell.left() + 16, cell.bottom() - 62, cell.left() + 181, cell.bottom() - 43));
        return;
    }
    const Geometry g = geometry(cell, false, false);
    // In a 64 pixel row the 28 pixel editor starts 18 pixels down, which centres it.
    const int top = cell.top() + (cell.height() - editor->height()) / 2;
    editor->setGeometry(corners(cell.left() + 50, top, cell.left() + g.nameWidth + 47, cell.bottom() - 24));
}

// Does not write to the model: an accepted name leaves as renameItem together with the old record,
// and the row changes when the model does.
void BaseListDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    const QVariant value = index.data(Qt::UserRole);
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!value.canConvert<CloudFilePropInfo>() || !line)
        return;
    // Done before the name is checked, so a rejected name restores the tracking as well.
    if (m_view)
        m_view->setAttribute(Qt::WA_MouseTracking, true);
    const CloudFilePropInfo record = value.value<CloudFilePropInfo>();
    QString newName = line->text().trimmed();
    if (newName == baseName(record.fileShowName) || newName.isEmpty() || newName.contains(forbiddenChars()))
        return;
    // For "report.pdf", "summary" becomes "summary.pdf", while "summary.PDF" is kept as typed.
    // Without a dot the extension is empty, which any name ends with, so nothing is added.
    const int dot = record.fileShowName.lastIndexOf(QLatin1Char('.'));
    // The editor hides the extension, but a user who types it anyway means it once, not twice.
    const QString extension = dot >= 0 ? record.fileShowName.mid(dot) : QString();
    if (!newName.endsWith(extension, Qt::CaseInsensitive))
        newName += extension;
    // Catches what the first test could not: the old name typed with its extension, and an
    // extension with nothing in front, such as ".pdf".
    if (newName == record.fileShowName || newName.size() == extension.size())
        return;
    Q_EMIT renameItem(RenameCloudFileStruct{record, newName});
}

void BaseListDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    // Needed besides the same step in setModelData, because a cancelled edit ends here without
    // passing through there.
    if (m_view)
        m_view->setAttribute(Qt::WA_MouseTracking, true);
    QStyledItemDelegate::destroyEditor(editor, index);
}
