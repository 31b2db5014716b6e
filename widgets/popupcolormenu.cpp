/*
 * Offers colours in a pop-up menu and reports the choice through one signal, colorChange, whether
 * it comes from the gallery, the transparent entry or the colour dialog. The constructor fills the
 * gallery before fixing its height, and creates the "More Colors..." action that
 * setFullyTransparent later uses as its insertion point. Apart from that, eventFilter hands mouse
 * and key events to the picking handlers, and the static grabScreenColor reads one pixel through
 * ScreenGrab without needing a menu.
 */
#include "widgets/popupcolormenu.h"

#include "widgets/colorpick.h"
#include "widgets/galleryitemfontcolor.h"
#include "widgets/screengrab.h"

#include <ribbon/ribbongallery.h>

#include <QColorDialog>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

PopupColorMenu::PopupColorMenu(QWidget *parent) : vyxribbon::RibbonPopupMenu(parent)
{
    setObjectName(QStringLiteral("PopupColorMenu"));
    setWindowFlag(Qt::NoDropShadowWindowHint);

    vyxribbon::RibbonGalleryGroup theme(tr("Theme Colors"));
    GalleryItemFontColor::addThemeColors(theme, 0);
    vyxribbon::RibbonGalleryGroup standard(tr("Standard Colors"));
    GalleryItemFontColor::addStandardColors(standard);

    setFixedWidth(252);

    m_gallery = new vyxribbon::RibbonGallery(this);
    QPalette palette = m_gallery->palette();
    // White and black are set for all colour groups, so the gallery looks the same whatever
    // palette it inherited.
    palette.setColor(QPalette::All, QPalette::Window, Qt::white);
    palette.setColor(QPalette::All, QPalette::WindowText, Qt::black);
    m_gallery->setPalette(palette);
    // Ten columns of 24 px, with no margin or spacing, take exactly the 240 px fixed below;
    // another column needs a wider gallery and menu.
    m_gallery->setColumnCount(10);
    m_gallery->setCellSize(QSize(24, 24));
    m_gallery->setMargin(0);
    m_gallery->setCellSpacing(0);
    m_gallery->setCellPainter(GalleryItemFontColor::cellPainter());
    m_gallery->setGroups({theme, standard});
    m_gallery->setFixedWidth(240);
    // The hint is read once, so the groups and cell sizes have to be set before this line.
    m_gallery->setFixedHeight(m_gallery->sizeHint().height());
    addWidget(m_gallery);

    addSeparator();
    m_moreColors = addAction(QIcon(QStringLiteral(":/img/common/moreColor.svg")), tr("More Colors..."));

    connect(m_gallery, &vyxribbon::RibbonGallery::colorClicked, this, &PopupColorMenu::colorChange);
    connect(m_moreColors, &QAction::triggered, this, &PopupColorMenu::onMoreColors);
}

PopupColorMenu::~PopupColorMenu() = default;

void PopupColorMenu::setFullyTransparent(bool enabled)
{
    if (!enabled)
        return;
    auto *transparent = new QAction(QIcon(QStringLiteral(":/img/common/moreColor.svg")), tr("Fully Transparent"), this);
    insertAction(m_moreColors, transparent);
    // Qt::transparent is a valid colour with alpha 0, so receivers can tell it from the invalid
    // colour of a cancelled dialog.
    connect(transparent, &QAction::triggered, this, [this] { Q_EMIT colorChange(QColor(Qt::transparent)); });
}

// getColor blocks in its own event loop until the dialog closes, so one trigger gives one
// colorChange, after the user has decided.
void PopupColorMenu::onMoreColors()
{
    // A cancelled dialog gives an invalid colour, which receivers take as "nothing chosen".
    const QColor color = QColorDialog::getColor(Qt::white, nullptr, QString());
    Q_EMIT colorChange(color);
}

void PopupColorMenu::closeEvent(QCloseEvent *event)
{
    // The base class handles the close first, so receivers of releaseFinished run after its work
    // is done.
    vyxribbon::RibbonPopupMenu::closeEvent(event);
    Q_EMIT releaseFinished();
}

void PopupColorMenu::slotColorPick()
{
    if (m_colorPick)
        return;
    m_colorPick = std::make_unique<ColorPick>();
    installEventFilter(m_colorPick.get());
}

// The watched object is not looked at: the event type alone decides. True from a handler swallows
// the event; other types return false and go on to their target.
bool PopupColorMenu::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        return handleColorPickingMouseButtonRelease(static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove:
        return handleColorPickingMouseMove(static_cast<QMouseEvent *>(event));
    case QEvent::KeyPress:
        return handleColorPickingKeyPress(static_cast<QKeyEvent *>(event));
    default:
        return false;
    }
}

bool PopupColorMenu::handleColorPickingMouseMove(QMouseEvent *event)
{
    qDebug() << "handleColorPickingMouseMove";
    updateColorPicking(event->globalPosition().toPoint());
    return true;
}

bool PopupColorMenu::handleColorPickingMouseButtonRelease(QMouseEvent *)
{
    releaseColorPicking();
    return true;
}

bool PopupColorMenu::handleColorPickingKeyPress(QKeyEvent *event)
{
    event->accept();
    return true;
}

void PopupColorMenu::releaseColorPicking()
{
    if (m_colorPick)
        removeEventFilter(m_colorPick.get());
    releaseMouse();
    releaseKeyboard();
    setMouseTracking(false);
}

void PopupColorMenu::updateColorPicking()
{
    static QPoint lastPos;
    const QPoint pos = QCursor::pos();
    if (pos == lastPos)
        return;
    lastPos = pos;
    if (!rect().contains(mapFromGlobal(pos)))
        updateColorPicking(pos);
}

void PopupColorMenu::updateColorPicking(const QPoint &globalPos)
{
    grabScreenColor(globalPos);
}

QColor PopupColorMenu::grabScreenColor(const QPoint &globalPos)
{
    // screenAt gives null for a point that lies on no screen, such as a gap between monitors of
    // different heights.
    QScreen *screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QColor();
    // The grab wants coordinates relative to the screen: on a screen whose left top is (1920, 0),
    // the global point (2000, 50) becomes (80, 50).
    const QPixmap pixel = ScreenGrab::grab(screen, QRect(globalPos - screen->geometry().topLeft(), QSize(1, 1)));
    if (pixel.isNull())
        return QColor();
    // On a scaled screen the one-unit area may hold several device pixels; the top-left one is
    // taken.
    return pixel.toImage().pixelColor(0, 0);
}
