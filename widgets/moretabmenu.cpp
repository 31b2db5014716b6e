/*
 * A menu whose single action holds a list widget with one row per title. MoreTabMenu forwards row
 * and geometry calls to that action, has it measure the rows on each showing, and emits
 * ToTriggered when one is clicked. A row is known by its item pointer, which stays valid until the
 * row is removed or the list is destroyed.
 */
#include "widgets/moretabmenu.h"
#include "widgets/lazyicon.h"

#include <QDebug>
#include <QFontMetrics>
#include <QListWidget>

namespace {
// Counted for each row when the list is sized: 10 rows need 340, while 15 come to 510 and are cut
// to the default limit of 500.
constexpr int kRowHeight = 34;
constexpr int kMinMeasuredWidth = 200;
} // namespace

ListWidgetAction::ListWidgetAction(MoreTabMenu *menu) : QWidgetAction(menu), m_menu(menu)
{
    m_list = new QListWidget(menu);
    m_list->setObjectName(QStringLiteral("MoreMenuList"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_list, &QListWidget::itemClicked, this, &ListWidgetAction::OnListClicked);
    setDefaultWidget(m_list);
}

QListWidgetItem *ListWidgetAction::nInsertAction(int index, const QString &title)
{
    if (index < 0) {
        qWarning() << "no such before action" << index;
        return nullptr;
    }
    auto *row = new QListWidgetItem(lazyIcon(QStringLiteral(":/img/title/fileIcon.svg")), title);
    // UpdateList reads the full title back from the tooltip, because it may replace the row's text
    // with an elided one.
    row->setToolTip(title);
    m_list->insertItem(qMin(index, m_list->count()), row);
    return row;
}

QListWidgetItem *ListWidgetAction::nAddAction(const QString &title)
{
    return nInsertAction(m_list->count(), title);
}

// The pointer is cast unchecked, so it must be null or a live item obtained from one of the insert
// calls.
void ListWidgetAction::nRemoveAction(void *row)
{
    auto *item = static_cast<QListWidgetItem *>(row);
    if (!item) {
        qWarning() << "no such action";
        return;
    }
    const int index = m_list->row(item);
    if (index < 0) {
        qWarning() << "no such action";
        return;
    }
    // takeItem passes ownership to the caller, so the item has to be deleted here. Pointers kept
    // to this row dangle afterwards.
    delete m_list->takeItem(index);
}

void ListWidgetAction::setMenuGeometry(int widthBase, int maxListHeight, int minTextWidth, int maxTextWidth)
{
    // The values are only stored; they take effect at the next UpdateList.
    m_widthBase = widthBase;
    m_maxListHeight = maxListHeight;
    m_minTextWidth = minTextWidth;
    m_maxTextWidth = maxTextWidth;
}

void ListWidgetAction::OnListClicked()
{
    if (!m_list->isVisible())
        return;
    // The signal belongs to the menu, so receivers connect there and need not know the action.
    Q_EMIT m_menu->ToTriggered(m_list->currentItem());
    m_menu->hide();
}

void ListWidgetAction::UpdateList()
{
    int textWidth = m_minTextWidth;
    int height = 0;
    const QFontMetrics metrics(m_list->font());
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *row = m_list->item(i);
        const QString title = row->toolTip();
        // With the default geometry, titles 120, 230 and 300 wide count as 200, 230 and 264, the
        // last one elided. The list then becomes 264 + 298 - 264 + 20 = 318 wide and 102 high.
        const int width = qMax(kMinMeasuredWidth, metrics.boundingRect(title).width());
        if (width > m_maxTextWidth) {
            row->setText(metrics.elidedText(title, Qt::ElideMiddle, m_maxTextWidth));
            textWidth = m_maxTextWidth;
        } else {
            row->setText(title);
            textWidth = qMax(textWidth, width);
        }
        height += kRowHeight;
    }
    m_list->setFixedSize(textWidth + m_widthBase - m_maxTextWidth + 20, qMin(height, m_maxListHeight));
    // A list at its height limit scrolls, and its scroll bar takes the menu's spare width.
    const int extraWidth = height < m_maxListHeight ? 16 : 10;
    m_menu->setFixedSize(m_list->width() + extraWidth, m_list->height() + 16);
}

MoreTabMenu::MoreTabMenu(QWidget *parent) : QMenu(parent)
{
    m_action = new ListWidgetAction(this);
    addAction(m_action);
}

QListWidgetItem *MoreTabMenu::nInsertAction(int index, const QString &title)
{
    return m_action->nInsertAction(index, title);
}

QListWidgetItem *MoreTabMenu::nAddAction(const QString &title)
{
    return m_action->nAddAction(title);
}

void MoreTabMenu::nRemoveAction(void *row)
{
    m_action->nRemoveAction(row);
}

void MoreTabMenu::setMenuGeometry(int widthBase, int maxListHeight, int minTextWidth, int maxTextWidth)
{
    m_action->setMenuGeometry(widthBase, maxListHeight, minTextWidth, maxTextWidth);
}

void MoreTabMenu::showEvent(QShowEvent *event)
{
    // Inserting and removing rows leaves the size alone, so it is brought up to date here, before
    // the base class handles the event.
    m_action->UpdateList();
    QMenu::showEvent(event);
}
