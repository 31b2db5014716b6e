/*
 * Picks a colour from a screenshot taken once, in the constructor, and used as the window's
 * background. A timer keeps repainting; each paint draws a magnifier beside the cursor and stores
 * the colour under it in m_currentColor. A mouse press on the overlay emits that stored colour
 * through pickColor(), while Escape emits pickExic(); both then hide the window.
 */
#include "widgets/colorpick.h"

#include "widgets/screengrab.h"

#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The enlarged piece measures 22 * 4 = 88 pixels. The offsets written out in drawPicker() depend
// on this, such as the text strip at 20 + 88 = 108.
constexpr int pieceSize = 22;
constexpr int zoom = 4;

QPen pickerPen(const QColor &color, qreal width)
{
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

ColorPick::ColorPick(QDialog *parent) : QDialog(parent), m_overlay(new QWidget)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize();
    resize(screenSize);
    // Grabbed before the picker is first shown, so the picker is not in its own picture.
    m_screenshot = ScreenGrab::grab(screen).toImage();
    resize(screenSize);
    if (!m_screenshot.isNull()) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setBrush(
            QPalette::All, QPalette::Window,
            QBrush(QPixmap::fromImage(m_screenshot.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation))));
        setPalette(pal);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Adding the overlay to the layout makes the dialog its parent and owner. It fills the window
    // and receives the presses, hence the event filter on it.
    layout->addWidget(m_overlay);
    // Nearly invisible, yet hit by the mouse.
    m_overlay->setStyleSheet(QStringLiteral("border:none; background-color: rgba(255,255,255,2);"));
    m_overlay->installEventFilter(this);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &ColorPick::slotTimer);
    // Twenty repaints a second follow the cursor without mouse move events. The timer keeps
    // running while the window is hidden, when update() does nothing.
    m_timer->start(50);
}

ColorPick::~ColorPick() = default;

// Both show() and hide() arrive here, which ties the keyboard grab to visibility. The grab follows
// the base call because Qt lets only visible widgets take the keyboard.
void ColorPick::setVisible(bool visible)
{
    if (visible && m_screenshot.isNull()) {
        // No frozen black screen where the screen cannot be read: the pick ends before it starts.
        Q_EMIT pickExic();
        return;
    }
    QDialog::setVisible(visible);
    // Every key reaches the picker while it is up.
    if (visible)
        grabKeyboard();
    else
        releaseKeyboard();
}

void ColorPick::slotTimer()
{
    update();
}

void ColorPick::drawPicker(QPainter *painter, const QPoint &p)
{
    // The pointer's pixel always lands at index 11 of the piece: for p.x() = 500 the copy starts
    // at 489. Near a screen edge, copy() keeps the full size and fills the part outside the image
    // with zero pixels.
    const QImage piece = m_screenshot.copy(p.x() - pieceSize / 2, p.y() - pieceSize / 2, pieceSize, pieceSize);

    painter->save();
    painter->setPen(pickerPen(Qt::black, 0.5));
    QBrush brush{QPixmap::fromImage(piece)};
    QTransform transform;
    // Anchors the enlarged texture at the corner of the rectangle drawn below; otherwise it would
    // start at the painter's origin.
    transform.translate(p.x() + 20, p.y() + 20);
    transform.scale(zoom, zoom);
    brush.setTransform(transform);
    painter->setBrush(brush);
    painter->drawRect(QRect(p.x() + 20, p.y() + 20, pieceSize * zoom, pieceSize * zoom));
    painter->restore();

    painter->fillRect(QRect(p.x() + 20, p.y() + 108, 89, 20), QColor(0x48, 0x49, 0x4A));

    // Painting is what updates the colour, so a press reports the one last drawn.
    if (!piece.isNull())
        m_currentColor = piece.pixelColor(piece.width() / 2, piece.height() / 2);

    painter->save();
    QFont font = painter->font();
    font.setPixelSize(8);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->fillRect(QRect(p.x() + 28, p.y() + 112, 12, 12), m_currentColor);
    painter->drawText(QRect(p.x() + 44, p.y() + 112, 52, 11),
                      tr("%1 %2 %3").arg(m_currentColor.red()).arg(m_currentColor.green()).arg(m_currentColor.blue()));
    painter->restore();

    painter->save();
    painter->setPen(pickerPen(Qt::black, 1));
    painter->setBrush(m_currentColor);
    painter->drawRect(QRect(p.x() + 62, p.y() + 62, 5, 5));
    painter->restore();

    // The centre pixel covers offsets 64 to 68 (20 + 11 * 4, four wide). The arms of the cross
    // stop at 61 and resume at 69, leaving it open.
    painter->setPen(pickerPen(Qt::blue, 2));
    painter->drawLine(p + QPoint(22, 65), p + QPoint(61, 65));
    painter->drawLine(p + QPoint(69, 65), p + QPoint(107, 65));
    painter->drawLine(p + QPoint(65, 22), p + QPoint(65, 61));
    painter->drawLine(p + QPoint(65, 69), p + QPoint(65, 107));
}

void ColorPick::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        drawPicker(&painter, QCursor::pos());
    }
    QDialog::paintEvent(event);
}

bool ColorPick::eventFilter(QObject *watched, QEvent *event)
{
    qDebug() << "ColorPick::eventFilter" << event;
    // Any mouse button picks. Returning true keeps the press from the overlay itself.
    if (watched == m_overlay && event->type() == QEvent::MouseButtonPress) {
        Q_EMIT pickColor(m_currentColor);
        hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ColorPick::keyPressEvent(QKeyEvent *event)
{
    qDebug() << "ColorPick::keyPressEvent" << event;
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT pickExic();
        // hide() leads to setVisible(false), which also releases the keyboard.
        hide();
        return;
    }
    // Not the dialog's handling: Escape and Return never reject or accept it.
    QWidget::keyPressEvent(event);
}
