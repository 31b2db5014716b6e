#include <ribbon/ribbongroup.h>

#include <ribbon/ribboncontrol.h>

#include "ribbonsize_p.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

#include <utility>

namespace vyxribbon {

namespace {

constexpr int smallPerColumn = 3;
constexpr int smallColumnSpacing = 3;

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *child = item->layout())
            clearLayout(child);
        delete item;
    }
}

} // namespace

RibbonGroup::RibbonGroup(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RibbonGroup"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 2, 6, 2);
    outer->setSpacing(0);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("RibbonGroupBody"));
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body, 1);
    m_title = title;
    updateTitleLabel();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

RibbonGroup::~RibbonGroup() = default;

QString RibbonGroup::title() const
{
    return m_title;
}

void RibbonGroup::setTitle(const QString &title)
{
    m_title = title;
    updateTitleLabel();
}

void RibbonGroup::setTitleVisible(bool visible)
{
    m_titleVisible = visible;
    updateTitleLabel();
}

// The label is made only once a title shows: a ribbon without group titles has dozens of groups, and each label
// would be styled and polished with the document tab before its first page paints.
void RibbonGroup::updateTitleLabel()
{
    const bool shown = m_titleVisible && !m_title.isEmpty();
    if (!m_titleLabel) {
        if (!shown)
            return;
        m_titleLabel = new QLabel(this);
        m_titleLabel->setObjectName(QStringLiteral("RibbonGroupTitle"));
        m_titleLabel->setAlignment(Qt::AlignCenter);
        static_cast<QVBoxLayout *>(layout())->addWidget(m_titleLabel);
    }
    m_titleLabel->setText(m_title);
    m_titleLabel->setVisible(shown);
}

QAction *RibbonGroup::addAction(const QIcon &icon, const QString &text, Qt::ToolButtonStyle style, QMenu *menu,
                                QToolButton::ToolButtonPopupMode mode)
{
    auto *action = new QAction(icon, text, this);
    return addAction(action, style, menu, mode);
}

QAction *RibbonGroup::addAction(QAction *action, Qt::ToolButtonStyle style, QMenu *menu,
                                QToolButton::ToolButtonPopupMode mode)
{
    if (!action)
        return nullptr;
    // The menu travels with the action, so that a second group showing the action offers it too.
    if (menu)
        action->setMenu(menu);
    Pending entry{action, style, mode, {}};
    // As a new control has them: small controls of a narrowed group keep only their icons.
    for (size_t slot = 1; slot < entry.definitions.size(); ++slot)
        entry.definitions[slot].setLabelVisible(false);
    m_pending.append(entry);
    QWidget::addAction(action);
    if (m_made)
        makeControls();
    return action;
}

void RibbonGroup::addSeparator()
{
    m_separatorsBefore.append(int(m_controls.size() + m_pending.size()));
    if (m_made)
        relayout();
}

RibbonControl *RibbonGroup::controlByAction(QAction *action) const
{
    const_cast<RibbonGroup *>(this)->makeControls();
    for (RibbonControl *control : m_controls) {
        if (control->defaultAction() == action)
            return control;
    }
    return nullptr;
}

QList<RibbonControl *> RibbonGroup::controls() const
{
    const_cast<RibbonGroup *>(this)->makeControls();
    return m_controls;
}

RibbonControlSizeDefinition *RibbonGroup::sizeDefinition(QAction *action, int size)
{
    const int slot = groupSizeSlot(size);
    if (slot < 0)
        return nullptr;
    for (Pending &entry : m_pending) {
        if (entry.action == action)
            return &entry.definitions[size_t(slot)];
    }
    for (RibbonControl *control : std::as_const(m_controls)) {
        if (control->defaultAction() == action)
            return control->sizeDefinition(size);
    }
    return nullptr;
}

// A hidden page's groups are asked for their size too (a stack of pages takes the largest): until shown, a group
// answers the height its controls will take, without making them. Its width matters only once shown.
QSize RibbonGroup::sizeHint() const
{
    if (!m_made && !isVisible())
        return unmadeSize();
    const_cast<RibbonGroup *>(this)->makeControls();
    return QWidget::sizeHint();
}

QSize RibbonGroup::minimumSizeHint() const
{
    if (!m_made && !isVisible())
        return unmadeSize();
    const_cast<RibbonGroup *>(this)->makeControls();
    return QWidget::minimumSizeHint();
}

// The height relayout() gives the controls: a large control alone, small ones up to three to a column (separators
// end a column), plus the margins and the title.
QSize RibbonGroup::unmadeSize() const
{
    const int slot = qMax(0, groupSizeSlot(m_currentSize));
    int body = 0;
    int run = 0;
    auto endColumn = [&] {
        if (run > 0)
            body = qMax(body, run * RibbonControl::smallHeight + (run - 1) * smallColumnSpacing);
        run = 0;
    };
    for (int i = 0; i < m_pending.size(); ++i) {
        if (m_separatorsBefore.contains(i))
            endColumn();
        if (m_pending.at(i).definitions[size_t(slot)].imageSize() >= 1) {
            endColumn();
            body = qMax(body, RibbonControl::largeHeight);
            continue;
        }
        if (run == smallPerColumn)
            endColumn();
        ++run;
    }
    endColumn();
    const QMargins margins = layout()->contentsMargins();
    const int title = !m_titleLabel || m_titleLabel->isHidden() ? 0 : m_titleLabel->sizeHint().height();
    return QSize(0, margins.top() + body + title + margins.bottom());
}

void RibbonGroup::makeControls()
{
    m_made = true;
    if (m_pending.isEmpty())
        return;
    const QList<Pending> pending = std::exchange(m_pending, {});
    // A style given to the group's body (the ribbon gives its own to all its widgets) serves the new controls too.
    QStyle *style = m_body->testAttribute(Qt::WA_SetStyle) ? m_body->style() : nullptr;
    for (const Pending &entry : pending) {
        auto *control = new RibbonControl(entry.action, entry.style, m_body);
        // A split or instant pop-up button without a menu would still draw an arrow.
        control->setPopupMode(entry.action->menu<QMenu *>() ? entry.mode : QToolButton::DelayedPopup);
        for (int size : {RibbonControlSizeDefinition::GroupLarge, RibbonControlSizeDefinition::GroupMedium,
                         RibbonControlSizeDefinition::GroupSmall, RibbonControlSizeDefinition::GroupPopup})
            *control->sizeDefinition(size) = entry.definitions[size_t(groupSizeSlot(size))];
        if (style)
            control->setStyle(style);
        control->adjustCurrentSize(m_currentSize);
        // Made after the group was shown: a new child stays hidden until told.
        if (m_body->isVisible())
            control->show();
        m_controls.append(control);
    }
    relayout();
}

void RibbonGroup::setSpacing(int spacing)
{
    m_spacing = qMax(0, spacing);
    if (m_made)
        relayout();
}

void RibbonGroup::setLastGroup(bool last)
{
    m_lastGroup = last;
    update();
}

void RibbonGroup::setCurrentSize(int size)
{
    m_currentSize = size;
    if (!m_made)
        return;
    for (RibbonControl *control : m_controls)
        control->adjustCurrentSize(size);
    relayout();
}

void RibbonGroup::updateLayout()
{
    if (!m_made)
        return;
    for (RibbonControl *control : m_controls)
        control->adjustCurrentSize(m_currentSize);
    relayout();
}

void RibbonGroup::relayout()
{
    // Columns: each large control alone, runs of small controls three to a column, top aligned.
    auto *row = static_cast<QHBoxLayout *>(m_body->layout());
    clearLayout(row);
    row->setSpacing(m_spacing);
    QVBoxLayout *column = nullptr;
    int inColumn = 0;
    for (int i = 0; i < m_controls.size(); ++i) {
        RibbonControl *control = m_controls.at(i);
        if (m_separatorsBefore.contains(i)) {
            auto *line = new QFrame(m_body);
            line->setObjectName(QStringLiteral("RibbonGroupSeparator"));
            line->setFrameShape(QFrame::VLine);
            row->addWidget(line);
            column = nullptr;
        }
        if (control->isLarge()) {
            row->addWidget(control, 0, Qt::AlignTop);
            column = nullptr;
            continue;
        }
        if (!column || inColumn == smallPerColumn) {
            column = new QVBoxLayout;
            column->setSpacing(smallColumnSpacing);
            column->setContentsMargins(0, 0, 0, 0);
            row->addLayout(column);
            inColumn = 0;
        }
        column->addWidget(control, 0, Qt::AlignLeft);
        ++inColumn;
    }
    // Top-align the small columns.
    for (int i = 0; i < row->count(); ++i) {
        if (auto *col = qobject_cast<QVBoxLayout *>(row->itemAt(i)->layout()))
            col->addStretch(1);
    }
    row->invalidate();
    updateGeometry();
}

void RibbonGroup::paintEvent(QPaintEvent *event)
{
    QStyleOption opt;
    opt.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);
    // The divider to the next group; the last group of a page has none.
    if (!m_lastGroup) {
        painter.setPen(QColor(0xdc, 0xdf, 0xe4));
        const int x = width() - 1;
        painter.drawLine(x, 8, x, height() - 8);
    }
    QWidget::paintEvent(event);
}

} // namespace vyxribbon
