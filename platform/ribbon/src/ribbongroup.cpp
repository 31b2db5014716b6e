#include <ribbon/ribbongroup.h>

#include <ribbon/ribboncontrol.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

namespace vyxribbon {

namespace {

constexpr int smallPerColumn = 3;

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
    m_titleLabel = new QLabel(title, this);
    m_titleLabel->setObjectName(QStringLiteral("RibbonGroupTitle"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setVisible(!title.isEmpty());
    outer->addWidget(m_titleLabel);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

RibbonGroup::~RibbonGroup() = default;

QString RibbonGroup::title() const
{
    return m_titleLabel->text();
}

void RibbonGroup::setTitle(const QString &title)
{
    m_titleLabel->setText(title);
}

void RibbonGroup::setTitleVisible(bool visible)
{
    m_titleLabel->setVisible(visible && !m_titleLabel->text().isEmpty());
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
    auto *control = new RibbonControl(action, style, m_body);
    // A split or instant pop-up button without a menu would still draw an arrow.
    control->setPopupMode(action->menu<QMenu *>() ? mode : QToolButton::DelayedPopup);
    control->adjustCurrentSize(m_currentSize);
    m_controls.append(control);
    QWidget::addAction(action);
    relayout();
    return action;
}

void RibbonGroup::addSeparator()
{
    m_separatorsBefore.append(int(m_controls.size()));
    relayout();
}

RibbonControl *RibbonGroup::controlByAction(QAction *action) const
{
    for (RibbonControl *control : m_controls) {
        if (control->defaultAction() == action)
            return control;
    }
    return nullptr;
}

void RibbonGroup::setSpacing(int spacing)
{
    m_spacing = qMax(0, spacing);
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
    for (RibbonControl *control : m_controls)
        control->adjustCurrentSize(size);
    relayout();
}

void RibbonGroup::updateLayout()
{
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
            column->setSpacing(3);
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
