#include <ribbon/ribboncontrol.h>

#include "ribbonsize_p.h"

#include <QActionEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QPointer>
#include <QStyleOptionToolButton>

namespace vyxribbon {

namespace {

// Breaks a caption at the space nearest its middle, so that a large button stays narrow.
QString wrapped(const QString &text)
{
    const int middle = int(text.size()) / 2;
    int best = -1;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char(' ') && (best < 0 || qAbs(i - middle) < qAbs(best - middle)))
            best = i;
    }
    if (best < 0)
        return text;
    return text.left(best) + QLatin1Char('\n') + text.mid(best + 1);
}

} // namespace

RibbonControl::RibbonControl(QAction *action, Qt::ToolButtonStyle style, QWidget *parent)
    : QToolButton(parent)
    , m_requestedStyle(style)
{
    setObjectName(QStringLiteral("RibbonControl"));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setDefaultAction(action);
    // Small controls of a narrowed group keep only their icons.
    m_definitions[1].setLabelVisible(false);
    m_definitions[2].setLabelVisible(false);
    m_definitions[3].setLabelVisible(false);
    applyForm();
}

RibbonControl::~RibbonControl() = default;

RibbonControlSizeDefinition *RibbonControl::sizeDefinition(int size)
{
    const int slot = groupSizeSlot(size);
    return slot < 0 ? nullptr : &m_definitions[size_t(slot)];
}

RibbonControlSizeDefinition &RibbonControl::definition()
{
    return m_definitions[size_t(qMax(0, groupSizeSlot(m_currentSize)))];
}

const RibbonControlSizeDefinition &RibbonControl::definition() const
{
    return m_definitions[size_t(qMax(0, groupSizeSlot(m_currentSize)))];
}

void RibbonControl::adjustCurrentSize(int size)
{
    if (groupSizeSlot(size) < 0)
        return;
    m_currentSize = size;
    applyForm();
}

bool RibbonControl::isLarge() const
{
    return definition().imageSize() >= 1;
}

QString RibbonControl::displayText() const
{
    QString text = defaultAction() ? defaultAction()->iconText() : QToolButton::text();
    if (isLarge() && definition().wordWrap())
        text = wrapped(text);
    return text;
}

void RibbonControl::applyForm()
{
    const bool large = isLarge();
    const QVariant before = property("large");
    const bool formChanged = !before.isValid() || before.toBool() != large;
    setProperty("large", large);
    Qt::ToolButtonStyle style = m_requestedStyle;
    if (style != Qt::ToolButtonIconOnly) {
        if (large)
            style = Qt::ToolButtonTextUnderIcon;
        else if (definition().isLabelVisible())
            style = Qt::ToolButtonTextBesideIcon;
        else
            style = Qt::ToolButtonIconOnly;
    }
    setToolButtonStyle(style);
    setIconSize(large ? QSize(largeImage, largeImage) : QSize(smallImage, smallImage));
    // Re-polish so that style-sheet rules on the "large" property take effect. Only when it changed on a polished
    // control: polishing under the application's style sheet is the dearest part of building a ribbon, and the
    // first polish reads the property anyway.
    QStyle *s = formChanged && testAttribute(Qt::WA_WState_Polished) ? QToolButton::style() : nullptr;
    if (s) {
        s->unpolish(this);
        s->polish(this);
    }
    updateGeometry();
    update();
}

void RibbonControl::initStyleOption(QStyleOptionToolButton *option) const
{
    QToolButton::initStyleOption(option);
    if (option->toolButtonStyle != Qt::ToolButtonIconOnly)
        option->text = displayText();
}

void RibbonControl::actionEvent(QActionEvent *event)
{
    QToolButton::actionEvent(event);
    if (event->type() == QEvent::ActionChanged)
        updateGeometry();
}

void RibbonControl::mousePressEvent(QMouseEvent *event)
{
    const QPointer<RibbonControl> self(this);
    // A press on the arrow runs the menu before it returns. A menu closed from a widget inside it (a colour cell)
    // leaves the control no leave event, so it looked hovered until the pointer came back.
    QToolButton::mousePressEvent(event);
    if (self)
        followPointer();
}

void RibbonControl::followPointer()
{
    if (!underMouse() || rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    setAttribute(Qt::WA_UnderMouse, false);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(this, &leave);
    update();
}

QSize RibbonControl::sizeHint() const
{
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    const QFontMetrics fm = fontMetrics();
    const bool hasMenu = opt.features & QStyleOptionToolButton::HasMenu;
    const bool splitMenu = opt.features & QStyleOptionToolButton::MenuButtonPopup;
    const int arrow = hasMenu ? 12 : 0;
    if (isLarge()) {
        int width = largeImage + 8;
        if (opt.toolButtonStyle != Qt::ToolButtonIconOnly)
            width = qMax(width, fm.size(Qt::TextShowMnemonic, opt.text).width() + 12);
        // Under a large image the menu arrow sits beside the caption's last line.
        if (hasMenu)
            width += arrow;
        return QSize(qMax(width, 44), largeHeight);
    }
    int width = smallImage + 8;
    if (opt.toolButtonStyle != Qt::ToolButtonIconOnly)
        width += fm.size(Qt::TextShowMnemonic, opt.text).width() + 6;
    if (hasMenu)
        width += splitMenu ? arrow + 4 : arrow;
    return QSize(width, smallHeight);
}

QSize RibbonControl::minimumSizeHint() const
{
    return sizeHint();
}

} // namespace vyxribbon
