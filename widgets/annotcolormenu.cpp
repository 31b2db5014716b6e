/*
 * Shows a row of colour buttons inside a popup menu and turns a choice into ToColorChange with the
 * annotation type set at that moment. makeButtons() builds the panel once, and m_group doubles as
 * the mark that this has happened. Preset clicks arrive as button ids from the group and palette
 * colours from PopupColorMenu::colorChange; both lead to the same signal.
 */
#include "widgets/annotcolormenu.h"

#include "app/guiutil.h"
#include "widgets/popupcolormenu.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QWidgetAction>

namespace {

constexpr int buttonCount = 8;
// Button id n takes entry n - 1; the last button has no entry here. The values carry no alpha, and
// fromRgb() makes the colours opaque.
constexpr QRgb presets[] = {0xBBBFC4, 0xF76964, 0xFFA53D, 0xFFE928, 0x62D256, 0x9EBBFE, 0xC4A4FA};

// A preset's swatch: a filled disc with a slightly darker rim, so that light colours stand out on the white panel.
QIcon swatchIcon(const QColor &color)
{
    QPixmap pixmap(QSize(40, 40));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color.darker(115), 2));
    painter.setBrush(color);
    // The pen reaches one pixel beyond the ellipse, so the disc covers 2 to 38 of the 40 pixels
    // and is not clipped.
    painter.drawEllipse(QRectF(3, 3, 34, 34));
    // The painter has to let go of the pixmap before the icon takes it.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

AnnotColorMenu::AnnotColorMenu(QWidget *parent, int annotType) : QMenu(parent), m_annotType(annotType)
{
    setObjectName(QStringLiteral("annotColorMenu"));
    setWindowFlags(windowFlags() | Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    GuiUtil::setTranslucentWindow(this);
    setFixedSize(326, 56);
    // One of several triggers. Whichever comes first builds the panel, and the later ones return
    // at once.
    connect(this, &QMenu::aboutToShow, this, &AnnotColorMenu::makeButtons);
}

void AnnotColorMenu::makeButtons()
{
    if (m_group)
        return;
    auto *action = new QWidgetAction(this);
    auto *panel = new QWidget(this);
    auto *layout = new QHBoxLayout(panel);
    QPushButton *buttons[buttonCount];
    for (int i = 0; i < buttonCount; ++i)
        buttons[i] = new QPushButton(panel);
    m_group = new QButtonGroup(panel);
    m_popupColorMenu = new PopupColorMenu(panel);
    panel->setObjectName(QStringLiteral("colorPanelWidget"));
    for (int i = 0; i < buttonCount; ++i)
        buttons[i]->setObjectName(QStringLiteral("colorPanelBtn%1").arg(i + 1));

    // The action takes ownership of the panel, and with it of the buttons, the group and the
    // palette, which are the panel's children.
    action->setDefaultWidget(panel);
    for (int i = 0; i < buttonCount; ++i) {
        layout->addWidget(buttons[i]);
        // Ids start at 1, in step with presetColor() and with the object names.
        m_group->addButton(buttons[i], i + 1);
    }

    panel->setFixedSize(316, 46);
    for (int i = 0; i < buttonCount; ++i) {
        buttons[i]->setFixedSize(30, 30);
        buttons[i]->setIconSize(QSize(20, 20));
        buttons[i]->setFlat(true);
        buttons[i]->setIcon(i + 1 < buttonCount ? swatchIcon(presetColor(i + 1))
                                                : QIcon(QStringLiteral(":/img/common/moreColor.svg")));
    }

    // The palette opens as this button's menu, so its colours come through colorChange and not as
    // a preset id.
    buttons[buttonCount - 1]->setMenu(m_popupColorMenu);
    addAction(action);
    buttons[0]->setChecked(true);

    connect(m_group, &QButtonGroup::idClicked, this, &AnnotColorMenu::onPresetClicked);
    connect(m_popupColorMenu, &PopupColorMenu::colorChange, this, &AnnotColorMenu::onPaletteColor);
}

AnnotColorMenu::~AnnotColorMenu() = default;

QColor AnnotColorMenu::presetColor(int buttonId)
{
    if (buttonId < 1 || buttonId > int(std::size(presets)))
        return QColor();
    return QColor::fromRgb(presets[buttonId - 1]);
}

// Gives nullptr for an id outside 1 to 8.
QPushButton *AnnotColorMenu::button(int id)
{
    makeButtons();
    return qobject_cast<QPushButton *>(m_group->button(id));
}

void AnnotColorMenu::setCurrentAnnotType(int annotType)
{
    m_annotType = annotType;
}

// Const by Qt's signature, yet the first call may build the buttons, since an empty menu would
// report the wrong size.
QSize AnnotColorMenu::sizeHint() const
{
    const_cast<AnnotColorMenu *>(this)->makeButtons();
    return QMenu::sizeHint();
}

PopupColorMenu *AnnotColorMenu::popupColorMenu()
{
    makeButtons();
    return m_popupColorMenu;
}

void AnnotColorMenu::clearBtnChecked()
{
    makeButtons();
    for (QAbstractButton *button : m_group->buttons())
        button->setCheckable(false);
}

// Does not build the buttons: a palette that was never made has nothing to hide.
void AnnotColorMenu::hidePopupColorMenu()
{
    if (m_popupColorMenu && !m_popupColorMenu->isHidden())
        m_popupColorMenu->hide();
}

void AnnotColorMenu::onColorChange(int buttonId)
{
    Q_EMIT ToColorChange(m_annotType, presetColor(buttonId));
}

void AnnotColorMenu::onPresetClicked(int buttonId)
{
    Q_EMIT ToColorChange(m_annotType, presetColor(buttonId));
    hide();
}

void AnnotColorMenu::onPaletteColor(const QColor &color)
{
    // A cancelled colour dialog chose nothing.
    if (!color.isValid())
        return;
    button(buttonCount)->setChecked(true);
    Q_EMIT ToColorChange(m_annotType, color);
}

void AnnotColorMenu::showEvent(QShowEvent *event)
{
    // Covers a plain show() too, which does not send aboutToShow as popup() does.
    makeButtons();
    QMenu::showEvent(event);
}

void AnnotColorMenu::paintEvent(QPaintEvent *event)
{
    QMenu::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Ten outlines, each one pixel further out, fade into a soft shadow: the alpha falls from 26
    // at an inset of 10 to 3 at an inset of 1.
    for (int i = 0; i < 10; ++i) {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(QRectF(10 - i, 10 - i, width() - 20 + 2 * i, height() - 20 + 2 * i), 12, 12);
        painter.setPen(QColor(0, 0, 0, qRound(255 * 0.1 * (1.0 - i / 10.0))));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
}
