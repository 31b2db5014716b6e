/*
 * Measures and elides text, turns image files into pixmaps and cursors, and fits top-level windows
 * to what the X server offers. The overloads that take a pixel size build their font with
 * applicationFont() and pass it on, and both picture loaders size their result with fitSize().
 * setTranslucentWindow() acts on what translucentWindowsShow() learns from the server at that
 * moment. The one thing kept between calls is the native event filter of onBlockedCloseRequest(),
 * with its current handler.
 */
#include "app/guiutil.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QTransform>
#include <QWidget>

#include <xcb/xcb.h>

namespace {

// Waits for the server's answer. The 0 asks for the atom to be created when it does not exist yet;
// a failed request gives XCB_ATOM_NONE. The reply is allocated by xcb and belongs to the caller,
// hence the free(), which accepts null.
xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// Looks at raw X events before Qt handles them and only reports: every path returns false, so that
// Qt still gets each event. The atoms are fixed at construction, which spares a server round trip
// per event.
class BlockedCloseFilter : public QAbstractNativeEventFilter
{
public:
    BlockedCloseFilter(xcb_atom_t protocols, xcb_atom_t deleteWindow)
        : m_protocols(protocols), m_deleteWindow(deleteWindow)
    {
    }
    std::function<void(QWidget *)> handler;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        // The message may be read as an xcb event only under this type name, and calling an empty
        // std::function would throw.
        if (eventType != "xcb_generic_event_t" || !handler)
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks events sent by another client, as a window manager's are: 161 masked
        // with 0x7f is 33, XCB_CLIENT_MESSAGE.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        // Format 32 means the data holds 32-bit words; the first one names the protocol that is
        // meant.
        if (client->format != 32 || client->type != m_protocols || client->data.data32[0] != m_deleteWindow)
            return false;
        // Without a modal window nothing is blocked, and Qt delivers the request itself.
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return false;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            // internalWinId() is 0 for a widget without a native window, where winId() would
            // create one. The loop ends right after the handler, which may have closed or deleted
            // widgets of the list.
            if (top != modal && top->internalWinId() == client->window) {
                handler(top);
                break;
            }
        }
        // Qt goes on as usual: it drops the request, or closes the modal window itself.
        return false;
    }

private:
    xcb_atom_t m_protocols;
    xcb_atom_t m_deleteWindow;
};

QFont applicationFont(int pixelSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    return font;
}

// The target of fitting a w x h picture into bounds, aspect kept: as wide as bounds when that is the narrower
// side, else as high. Callers have checked that w and h are positive.
QSize fitSize(int w, int h, const QSize &bounds)
{
    // 200 x 100 into 100 x 100: ratio 0.5, fitWidth 200, so the width limits and the result is 100
    // x 50. For 100 x 200, fitWidth is 50 and the result 50 x 100. Fractions are cut off.
    const double ratio = double(h) / double(w);
    const int fitWidth = int(bounds.height() / ratio);
    if (bounds.width() < fitWidth)
        return QSize(bounds.width(), int(ratio * bounds.width()));
    return QSize(fitWidth, bounds.height());
}

} // namespace

int GuiUtil::calcTextWidth(const QString &text, const QFont &font)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

int GuiUtil::calcTextWidth(const QString &text, int pixelSize)
{
    return calcTextWidth(text, applicationFont(pixelSize));
}

// A text document does the wrapping, so line breaks in the text count too. Its margin must be set
// to 0, since the default one would narrow the lines and add to the height.
int GuiUtil::calcTextHeight(const QString &text, const QFont &font, int width)
{
    QTextDocument document;
    document.setDefaultFont(font);
    document.setPlainText(text);
    document.setDocumentMargin(0);
    document.setTextWidth(width);
    return int(document.size().height());
}

int GuiUtil::calcTextHeight(const QString &text, int pixelSize, int width)
{
    return calcTextHeight(text, applicationFont(pixelSize), width);
}

QString GuiUtil::mnemonicSafe(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString GuiUtil::elidedShowText(const QString &text, const QFont &font, int width, Qt::TextElideMode mode)
{
    const QFontMetrics metrics(font);
    // A text exactly as wide as width is returned whole.
    if (metrics.horizontalAdvance(text) > width)
        return metrics.elidedText(text, mode, width);
    return text;
}

QPixmap GuiUtil::loadSvgImage(const QString &path, const QSize &size)
{
    QSvgRenderer renderer(path);
    const QSize natural = renderer.defaultSize();
    // Must come before fitSize(), which divides by the width and by the ratio.
    if (!renderer.isValid() || natural.width() <= 0 || natural.height() <= 0 || size.isEmpty())
        return QPixmap();
    // A 48 x 24 drawing in a 32 x 32 pixmap becomes 32 x 16 and is painted from y = (32 - 16) / 2
    // = 8.
    const QSize drawn = natural.scaled(fitSize(natural.width(), natural.height(), size), Qt::KeepAspectRatio);

    QPixmap pixmap(size);
    // A new pixmap has undefined content; without the fill, the bands beside the drawing would
    // show it.
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(1.0);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2,
                                     drawn.width(), drawn.height()));
    return pixmap;
}

QCursor GuiUtil::drawHandleCursor(const QString &path, const QSize &size)
{
    const QPixmap pixmap = loadSvgImage(path, size);
    if (pixmap.isNull())
        return QCursor(Qt::ArrowCursor);
    // right() is left() + width - 1, so a 32 pixel wide cursor has its hot spot at (0 + 31) / 2 =
    // 15.
    const QRect rect = pixmap.rect();
    return QCursor(pixmap, (rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2);
}

QPixmap GuiUtil::getFitImage(const QString &path, const QRect &rect)
{
    const QPixmap source(path);
    if (source.isNull() || source.width() <= 0 || source.height() <= 0 || rect.isEmpty())
        return QPixmap();
    // Twice the pixels at ratio 2 keep the shown size and add detail for dense screens: 400 x 200
    // in a 100 x 100 rect becomes 200 x 100 pixels, shown as 100 x 50.
    const QSize target = fitSize(source.width(), source.height(), rect.size()) * 2;
    QPixmap result = source.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(2.0);
    return result;
}

QPixmap GuiUtil::rotatePixmap(const QPixmap &pixmap, int angle)
{
    if (pixmap.isNull())
        return QPixmap();
    QPixmap result(pixmap.size());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double halfW = pixmap.width() / 2.0;
    const double halfH = pixmap.height() / 2.0;
    QTransform transform;
    // Each call is applied before the earlier ones, so a point is first moved by minus the centre,
    // then turned, then moved back. With y pointing down, a positive angle turns clockwise.
    transform.translate(halfW, halfH);
    transform.rotate(angle, Qt::ZAxis);
    transform.translate(-halfW, -halfH);
    painter.setTransform(transform);
    painter.drawPixmap(0, 0, pixmap);
    return result;
}

bool GuiUtil::translucentWindowsShow()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11)
        return true;
    xcb_connection_t *connection = x11->connection();
    if (!connection)
        return true;
    // A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs (EWMH).
    // Screen 0: the program opens its windows on the default screen of its display.
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S0");
    // The 1 asks only for an existing atom. When no client has ever named this selection, there is
    // none, and so no compositing manager.
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, name.size(), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool composited = owner && owner->owner != XCB_WINDOW_NONE;
    free(owner);
    return composited;
}

void GuiUtil::onBlockedCloseRequest(const std::function<void(QWidget *)> &handler)
{
    static BlockedCloseFilter *filter = nullptr;
    // Called before the connection or the event dispatcher exists, this stores nothing, and a
    // later call tries again. Once installed, the filter stays for the rest of the run.
    if (!filter) {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        if (!connection || !QAbstractEventDispatcher::instance())
            return;
        filter = new BlockedCloseFilter(internAtom(connection, QByteArrayLiteral("WM_PROTOCOLS")),
                                        internAtom(connection, QByteArrayLiteral("WM_DELETE_WINDOW")));
        qApp->installNativeEventFilter(filter);
    }
    // There is a single handler: a later call replaces the earlier one.
    filter->handler = handler;
}

// Call it before the window is first shown: under X11, whether a window has an alpha channel is
// settled when it is created.
void GuiUtil::setTranslucentWindow(QWidget *w)
{
    if (translucentWindowsShow()) {
        w->setAttribute(Qt::WA_TranslucentBackground);
        return;
    }
    w->setAttribute(Qt::WA_TranslucentBackground, false);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Qt::white);
    w->setPalette(palette);
    w->setAutoFillBackground(true);
}

void GuiUtil::centreOverWindow(QWidget *box, const QWidget *owner)
{
    if (!box || !box->isWindow())
        return;
    const QWidget *over = owner ? owner->window() : nullptr;
    // A hidden owner, or a box that is its own owner's window, gives no place to centre over; the
    // active window is tried next, unless that is the box too.
    if (!over || !over->isVisible() || over == box) {
        over = QApplication::activeWindow();
        if (over == box)
            over = nullptr;
    }
    // Not shown yet: take the size that showing would give it.
    if (!box->isVisible() && !box->testAttribute(Qt::WA_Resized))
        box->adjustSize();
    // With no window to go by, the screen under the mouse pointer is taken.
    const QScreen *screen = over ? over->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QPoint centre = over ? over->frameGeometry().center() : area.center();
    const QSize size = box->frameGeometry().size();
    // On an area 0 to 1919, a 400 wide box may start at 1520 at most; centred on 1800 it would
    // start at 1600 and is pulled back. For a box larger than the area, qMax keeps the upper bound
    // from falling below the lower one, and its top left corner stays visible.
    const int x = qBound(area.left(), centre.x() - size.width() / 2, qMax(area.left(), area.right() + 1 - size.width()));
    const int y = qBound(area.top(), centre.y() - size.height() / 2, qMax(area.top(), area.bottom() + 1 - size.height()));
    box->move(x, y);
}
