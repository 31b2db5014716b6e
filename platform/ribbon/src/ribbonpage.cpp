#include <ribbon/ribbonpage.h>

#include <ribbon/ribboncontrol.h>
#include <ribbon/ribbongroup.h>

#include <QHBoxLayout>

namespace vyxribbon {

RibbonPage::RibbonPage(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    setObjectName(QStringLiteral("RibbonPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(8, 4, 8, 4);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
}

RibbonPage::~RibbonPage() = default;

void RibbonPage::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged(title);
}

RibbonGroup *RibbonPage::addGroup(const QString &title)
{
    // The title after its visibility: a group makes its title label only when the title shows.
    auto *group = new RibbonGroup(QString(), this);
    group->setTitleVisible(m_titlesVisible);
    group->setTitle(title);
    // Groups go before the trailing stretch, which keeps them packed to the left.
    m_layout->insertWidget(m_layout->count() - 1, group);
    m_groups.append(group);
    return group;
}

RibbonGroup *RibbonPage::group(int index) const
{
    return index >= 0 && index < m_groups.size() ? m_groups.at(index) : nullptr;
}

void RibbonPage::setGroupTitlesVisible(bool visible)
{
    m_titlesVisible = visible;
    for (RibbonGroup *group : m_groups)
        group->setTitleVisible(visible);
}

void RibbonPage::makeControls()
{
    for (RibbonGroup *group : std::as_const(m_groups))
        group->controls();
}

void RibbonPage::updateLayout()
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    makeControls();
    // Largest size that fits; a page too narrow even for the small size keeps the small size and clips.
    const int sizes[] = {RibbonControlSizeDefinition::GroupLarge, RibbonControlSizeDefinition::GroupMedium,
                         RibbonControlSizeDefinition::GroupSmall};
    const QMargins margins = m_layout->contentsMargins();
    for (int size : sizes) {
        int needed = margins.left() + margins.right();
        for (RibbonGroup *group : m_groups) {
            group->setCurrentSize(size);
            needed += group->sizeHint().width();
        }
        if (width() <= 0 || needed <= width())
            break;
    }
    m_layout->invalidate();
    m_inLayout = false;
}

QSize RibbonPage::minimumSizeHint() const
{
    return QSize(0, QWidget::minimumSizeHint().height());
}

void RibbonPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateLayout();
}

void RibbonPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateLayout();
}

} // namespace vyxribbon
