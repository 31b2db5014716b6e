#pragma once

#include <functional>

#include <QCursor>
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

// Text metrics, elided texts and pixmaps made from SVG and image files. Static members only; GUI thread.
class GuiUtil : public QObject
{
    Q_OBJECT
public:
    explicit GuiUtil(QObject *parent = nullptr) : QObject(parent) {}

    static int calcTextWidth(const QString &text, const QFont &font);
    // In the application font at that pixel size.
    static int calcTextWidth(const QString &text, int pixelSize);
    // Height of the text wrapped to width.
    static int calcTextHeight(const QString &text, const QFont &font, int width);
    static int calcTextHeight(const QString &text, int pixelSize, int width);
    // The text as a button, tab or menu item shows it: each '&' doubled, so that a file name's '&' is no shortcut mark.
    static QString mnemonicSafe(QString text);
    // The text, elided with mode when it is wider than width.
    static QString elidedShowText(const QString &text, const QFont &font, int width, Qt::TextElideMode mode);

    // The SVG drawn centred, aspect kept, into a transparent pixmap of exactly size; null when the file cannot
    // be read or the size is empty.
    static QPixmap loadSvgImage(const QString &path, const QSize &size);
    // Cursor from loadSvgImage with the hot spot at the centre; the arrow cursor when the file cannot be read.
    static QCursor drawHandleCursor(const QString &path, const QSize &size);
    // The image fitted into rect at device pixel ratio 2; null when the file cannot be read.
    static QPixmap getFitImage(const QString &path, const QRect &rect);
    // The pixmap rotated about its centre, same size (corners that turn outside are cut off).
    static QPixmap rotatePixmap(const QPixmap &pixmap, int angle);

    // Whether a window's transparent parts show what lies under it: true on Wayland and offscreen, and on X11 only
    // while a compositing manager runs (without one they come out black). GUI thread.
    static bool translucentWindowsShow();
    // Passes on the window system's close requests (the window manager's delete under X11) for top-level widgets
    // that a modal window blocks: Qt drops those, so a logout's request to a second window would be lost while the
    // first one asks a question. Installed once; other platforms never report.
    static void onBlockedCloseRequest(const std::function<void(QWidget *)> &handler);
    // Makes the top-level window w see-through where it paints nothing when translucentWindowsShow(), else gives
    // it an opaque white background so that its margins are not drawn black.
    static void setTranslucentWindow(QWidget *w);

    // Moves the top-level window box so that it is centred over the window of owner, else over the active window,
    // else over its screen; kept inside that screen's available area.
    static void centreOverWindow(QWidget *box, const QWidget *owner = nullptr);
};
