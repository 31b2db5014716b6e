/*
 * Picks a colour from a frozen picture of the primary screen. MainWidget hides itself, waits,
 * grabs the screen and hands the image to ColorDesktop, which covers the screen with it. Mouse
 * moves there pass the pointer position and the image to DetailWidget for magnifying. A press
 * stores the pixel's colour and emits clicked(), on which MainWidget::update() brings the dialog
 * back with the new values.
 */
#include "widgets/colordesktop.h"

#include "widgets/screengrab.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int detailSize = 150;
// cell * cells must equal detailSize (10 * 15 = 150), and the outline drawn in paintEvent() has
// the position of the middle cell written out, so these values change together.
constexpr int cell = 10;
constexpr int cells = 15;
// Long enough for the compositor to take the hidden dialog off the screen before the grab.
constexpr int hideBeforeGrabMs = 600;

// The selector matches the object name "Color", so the rule applies only to a widget carrying that
// name.
QString swatchStyle(const QString &rgb)
{
    return QStringLiteral("QWidget#Color{\n\tbackground-color:rgb(%1);\n\tborder:2px solid rgb(193,196,197);\n}")
        .arg(rgb);
}

} // namespace

DetailWidget::DetailWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DetailWidget"));
    setWindowTitle(tr("DetailWidget"));
    setGeometry(0, 0, detailSize, detailSize);
}

void DetailWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            // Integer division gives 7 cells on either side of the centre. With m_x = 100 the
            // columns run from 93 to 107, and i = 7 shows column 100.
            const int x = m_x - cells / 2 + i;
            const int y = m_y - cells / 2 + j;
            // The null test must come first. The image's own rectangle is checked besides the
            // given width and height because pixelColor() needs a position inside the image.
            const bool inside =
                m_image && x >= 0 && y >= 0 && x < m_width && y < m_height && m_image->rect().contains(x, y);
            painter.fillRect(QRect(cell * i, cell * j, cell, cell), inside ? m_image->pixelColor(x, y) : m_background);
        }
    }
    painter.setPen(m_frame);
    // Outlines cell 7 in both directions, which starts at 7 * 10 = 70 and ends at 80.
    painter.drawLine(70, 70, 80, 70);
    painter.drawLine(70, 70, 70, 80);
    painter.drawLine(70, 80, 80, 80);
    painter.drawLine(80, 70, 80, 80);
}

ColorDesktop::ColorDesktop(QWidget *parent) : QWidget(parent), m_detail(new DetailWidget(this))
{
    setObjectName(QStringLiteral("ColorDesktop"));
    resize(400, 300);
    setCursor(Qt::CrossCursor);
    setStyleSheet(QString());
    setWindowTitle(tr("ColorDesktop"));
    // Without tracking, Qt sends move events only while a button is held, and the magnifier would
    // not follow the pointer.
    setMouseTracking(true);
}

void ColorDesktop::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->globalPosition().toPoint();
    // The magnifier sits in the top left corner unless the pointer is in that quarter of the
    // screen. On 1920 x 1080, a pointer at (1000, 100) puts it at (0, 0), and one at (900, 500)
    // puts it at (1770, 930).
    if (p.x() > m_width / 2 || p.y() > m_height / 2)
        m_detail->move(0, 0);
    else
        m_detail->move(m_width - detailSize, m_height - detailSize);
    m_detail->setX(p.x());
    m_detail->setY(p.y());
    // The address of a member, so it stays valid when setImage() assigns a new screenshot.
    m_detail->setImage(&m_image);
    m_detail->setWidth(m_width);
    m_detail->setHeight(m_height);
    m_detail->repaint();
}

// clicked() comes last because its slot reads getColor() at once. A press outside the image keeps
// the previous colour.
void ColorDesktop::mousePressEvent(QMouseEvent *event)
{
    hide();
    const QPoint p = event->globalPosition().toPoint();
    if (m_image.rect().contains(p))
        m_color = m_image.pixelColor(p);
    Q_EMIT clicked();
}

void ColorDesktop::exit()
{
    m_detail->close();
    close();
}

MainWidget::MainWidget(QDialog *parent) : QDialog(parent), m_desktop(new ColorDesktop)
{
    setObjectName(QStringLiteral("MainWidget"));
    resize(356, 160);

    m_swatch = new QWidget(this);
    m_swatch->setObjectName(QStringLiteral("Color"));
    m_swatch->setGeometry(10, 50, 61, 51);
    m_swatch->setAttribute(Qt::WA_StyledBackground);
    m_swatch->setStyleSheet(swatchStyle(QStringLiteral("255, 255, 255")));

    const auto makeLabel = [this](const char *name, const QRect &rect, const QString &text, int pointSize) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setGeometry(rect);
        // A size of 0 keeps the default font.
        if (pointSize > 0) {
            QFont f = label->font();
            f.setPointSize(pointSize);
            label->setFont(f);
        }
        return label;
    };
    makeLabel("label", QRect(20, 20, 41, 21), tr("Color"), 11);
    makeLabel("label_1", QRect(60, 20, 91, 21), tr("      RGB:"), 0);
    makeLabel("label_2", QRect(60, 70, 91, 21), tr("      HEX:"), 0);

    const auto makeEdit = [this](const char *name, const QRect &rect, const QString &text) {
        auto *edit = new QLineEdit(text, this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(rect);
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        return edit;
    };
    m_rgbEdit = makeEdit("lineEdit_1", QRect(160, 20, 113, 21), QStringLiteral("255,255,255"));
    m_hexEdit = makeEdit("lineEdit_2", QRect(160, 70, 113, 21), QStringLiteral("#FFFFFF"));

    const auto makeButton = [this](const char *name, const QRect &rect, const QString &text, int pointSize) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(rect);
        QFont f = button->font();
        f.setPointSize(pointSize);
        button->setFont(f);
        return button;
    };
    QPushButton *copyRgb = makeButton("pushButton_1", QRect(290, 20, 41, 21), tr("Copy"), 9);
    QPushButton *copyHex = makeButton("pushButton_2", QRect(290, 70, 41, 21), tr("Copy"), 9);
    QPushButton *pick = makeButton("getColor", QRect(40, 110, 106, 30), tr("Pick Color"), 10);
    QPushButton *close = makeButton("exit", QRect(210, 110, 106, 30), tr("Close"), 10);

    // Says so where the screen cannot be read; hidden otherwise.
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("grabNotice"));
    m_notice->setGeometry(10, 140, 336, 20);
    m_notice->setWordWrap(true);
    m_notice->hide();

    m_desktop->hide();
    // The size is read once here and reused for every pick; without a primary screen both values
    // stay 0.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        m_desktop->setWidth(screen->size().width());
        m_desktop->setHeight(screen->size().height());
    }
    setWindowTitle(tr("Color Picker"));

    connect(close, &QPushButton::clicked, this, &MainWidget::exit);
    connect(pick, &QPushButton::clicked, this, &MainWidget::chooseColor);
    // The empty qOverload picks the slot without arguments from among the inherited update()
    // overloads.
    connect(m_desktop, &ColorDesktop::clicked, this, qOverload<>(&MainWidget::update));
    connect(copyRgb, &QPushButton::clicked, this, &MainWidget::copy1);
    connect(copyHex, &QPushButton::clicked, this, &MainWidget::copy2);
}

MainWidget::~MainWidget()
{
    // The view has no parent, so Qt does not delete it along with the dialog.
    delete m_desktop;
}

void MainWidget::chooseColor()
{
    hide();
    // With this as the context object, the pending call is dropped if the dialog is destroyed
    // during the wait.
    QTimer::singleShot(hideBeforeGrabMs, this, &MainWidget::grabAndShowDesktop);
}

void MainWidget::grabAndShowDesktop()
{
    const QImage shot = ScreenGrab::grab(QGuiApplication::primaryScreen()).toImage();
    if (shot.isNull()) {
        // No frozen black screen to click on: the dialog comes back with its colour unchanged.
        m_notice->setText(tr("Screen colours cannot be read on this desktop."));
        m_notice->show();
        show();
        return;
    }
    m_notice->hide();
    m_desktop->setImage(shot);
    // Must precede the scaling below, which takes its target from the view's current size.
    m_desktop->resize(m_desktop->getWidth(), m_desktop->getHeight());
    m_desktop->setAutoFillBackground(true);
    QPalette pal = m_desktop->palette();
    // A pixmap brush repeats over the area it fills; stretching the picture to the view's size
    // makes one copy cover it.
    pal.setBrush(QPalette::Window, QBrush(QPixmap::fromImage(
                                       shot.scaled(m_desktop->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation))));
    m_desktop->setPalette(pal);
    m_desktop->showFullScreen();
}

// The dialog is shown before the colour is checked, so it returns even when no pixel was ever
// taken; the old values then remain. Red 26, green 115, blue 232 gives "26,115,232" and "#1A73E8".
void MainWidget::update()
{
    show();
    const QColor color = m_desktop->getColor();
    if (!color.isValid())
        return;
    const QString rgb = QStringLiteral("%1,%2,%3").arg(color.red()).arg(color.green()).arg(color.blue());
    m_rgbEdit->setText(rgb);
    m_hexEdit->setText(color.name().toUpper());
    m_swatch->setStyleSheet(QStringLiteral("background-color:rgb(") + rgb + QStringLiteral(")"));
    m_swatch->setAttribute(Qt::WA_StyledBackground);
}

void MainWidget::copy1()
{
    QGuiApplication::clipboard()->setText(m_rgbEdit->text());
}

void MainWidget::copy2()
{
    QGuiApplication::clipboard()->setText(m_hexEdit->text());
}

void MainWidget::exit()
{
    // The view is a separate top-level window and does not close with the dialog.
    m_desktop->exit();
    close();
}
