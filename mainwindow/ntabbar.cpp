/*
 * Lays out a strip of overlapping tab buttons by hand inside a scroll area and lets the user pick,
 * close, reorder and drag them between windows. m_tabs holds the order on screen, while page
 * indexes identify tabs in signals and lookups. A left press takes the tab out of m_tabs, moves
 * open a gap for it, and the release puts it back at the gap; OnDragOut turns the move into a drag
 * that another strip can adopt. RefreshSite derives widths and positions from m_tabs and m_gapPos,
 * so it follows changes to either. Closing is merely requested through ToCloseItem, and RemoveTab
 * does the removal.
 */
#include "mainwindow/ntabbar.h"
#include "widgets/lazyicon.h"

#include "widgets/moretabmenu.h"
#include "widgets/openfolder.h"
#include "mainwindow/ntabwidget.h"
#include "view/menustyle.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QDebug>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QListWidgetItem>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QToolButton>

namespace {
const QString kDragFlag = QStringLiteral("NTABDRAGFLAG");
const QString kDragTitle = QStringLiteral("TITLE");
const QString kDragHotX = QStringLiteral("hotSpot_x");
const QString kDragHotY = QStringLiteral("hotSpot_y");
const QString kDragPage = QStringLiteral("Widget_ptr");
// Tabs stand m_step apart but are m_step + kOverlap wide, so neighbours share 16 pixels. The
// container and the scroll area get the same 16 extra for the last tab's tail.
constexpr int kOverlap = 16;
// Gap positions are slot * m_step + 8, and the layout loop starts counting at the same 8, so the
// two can be compared for equality. The offset is taken off again before a tab is moved.
constexpr int kStartOffset = 8;
constexpr double kDragScale = 0.15;

// Pages whose tab is being dragged, by a key that the drag data carries in place of the page's address.
QHash<QString, QPointer<QWidget>> &draggedPages()
{
    // One table for the strips of this process, so that the strip receiving a drop finds what the
    // source strip registered. QPointer turns an entry null when its page is destroyed during the
    // drag.
    static QHash<QString, QPointer<QWidget>> pages;
    return pages;
}
quint64 nextDragKey = 0;
} // namespace

nTabBar::nTabBar(nTabWidget *widget) : QLabel(widget), m_widget(widget)
{
    setObjectName(QStringLiteral("TabBarBack"));
    setFixedHeight(30);
    setAcceptDrops(true);

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("TabScrollBar"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = m_scrollArea->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Window, Qt::transparent);
    m_scrollArea->setPalette(palette);
    // The width starts at 0 and is set by RefreshSite from then on; the layout does not choose it.
    m_scrollArea->setFixedWidth(0);
    layout->addWidget(m_scrollArea);

    m_container = new QLabel(m_scrollArea);
    m_container->setObjectName(QStringLiteral("TabBarWidget"));
    m_container->setFixedWidth(0);
    m_scrollArea->setWidget(m_container);

    // This button is not in the layout: RefreshSite moves it to the right edge of the scroll area,
    // so it follows the last tab.
    m_addBtn = new QToolButton(this);
    m_addBtn->setObjectName(QStringLiteral("AddTabBtn"));
    m_addBtn->setFixedSize(20, 20);
    // Icons, not style-sheet images (see nTabButton's close button).
    m_addBtn->setIcon(lazyIcon(QStringLiteral(":/img/title/add.svg")));
    m_addBtn->setIconSize(QSize(20, 20));
    m_addBtn->setToolTip(tr("Open"));
    m_addBtn->move(0, 14);

    layout->addSpacerItem(new QSpacerItem(m_reservedWidth, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_moreBtn = new QToolButton(this);
    m_moreBtn->setObjectName(QStringLiteral("MoreTabBtn"));
    m_moreBtn->setPopupMode(QToolButton::InstantPopup);
    m_moreBtn->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_moreBtn->setIcon(lazyIcon(QStringLiteral(":/img/title/more.svg")));
    m_moreBtn->setFixedSize(height(), height());
    m_moreBtn->setIconSize(QSize(height(), height()));
    layout->addWidget(m_moreBtn);
    m_moreBtn->hide();

    connect(m_addBtn, &QToolButton::clicked, this, &nTabBar::ToAddNew);
    buildContextMenu();
}

MoreTabMenu *nTabBar::moreTabMenu()
{
    // Made when the strip first runs out of room: most windows never show it.
    if (m_moreMenu)
        return m_moreMenu;
    m_moreMenu = new MoreTabMenu(this);
    m_moreMenu->setObjectName(QStringLiteral("MoreTabMenu"));
    // Tabs added before the menu existed have no row yet. From here on InsertItem and RemoveItem
    // keep the rows in step with m_tabs.
    for (int i = 0; i < m_tabs.size(); ++i)
        m_rows.insert(m_tabs.at(i)->GetPageIndex(), m_moreMenu->nInsertAction(i, m_tabs.at(i)->GetTitleStr()));
    connect(m_moreMenu, &MoreTabMenu::ToTriggered, this, [this](void *row) {
        // The row pointer is just compared, not dereferenced, and leads back to the page index
        // that OnItemClicked needs.
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            if (it.value() == row) {
                OnItemClicked(it.key());
                return;
            }
        }
    });
    m_moreBtn->setMenu(m_moreMenu);
    return m_moreMenu;
}

nTabBar::~nTabBar() = default;

void nTabBar::buildContextMenu()
{
    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("TabBtnContextMenu"));
    m_contextMenu->setWindowFlag(Qt::NoDropShadowWindowHint);
    auto *style = new MenuStyle;
    // setStyle does not take ownership, so the menu is made the style's parent and deletes it.
    style->setParent(m_contextMenu);
    m_contextMenu->setStyle(style);
    m_openDirAct = m_contextMenu->addAction(lazyIcon(QStringLiteral(":/img/title/act_local.svg")),
                                            tr("Open Directory Location"));
    m_saveAct = m_contextMenu->addAction(lazyIcon(QStringLiteral(":/img/title/act_save.svg")), tr("Save"));
    m_contextMenu->addSeparator();
    m_closeAct = m_contextMenu->addAction(tr("Close"));
    m_closeOthersAct = m_contextMenu->addAction(tr("Close Other Files"));
    m_closeAllAct = m_contextMenu->addAction(tr("Close All Files"));

    connect(m_contextMenu, &QMenu::aboutToShow, this, &nTabBar::onContextMenuAboutToShow);
    connect(m_openDirAct, &QAction::triggered, this, [this] {
        if (m_contextTab)
            openContainingFolder(m_contextTab->GetTipStr());
    });
    connect(m_saveAct, &QAction::triggered, this, [this] {
        if (!m_contextTab)
            return;
        qDebug() << "save file" << m_contextTab->GetTipStr();
        TabMenuSignal(1, m_contextTab->GetTipStr());
    });
    connect(m_closeAct, &QAction::triggered, this, [this] {
        if (m_contextTab)
            Q_EMIT ToCloseItem(m_contextTab->GetPageIndex());
    });
    connect(m_closeOthersAct, &QAction::triggered, this, [this] {
        if (m_contextTab)
            OnCloseItems(m_contextTab->GetPageIndex());
    });
    connect(m_closeAllAct, &QAction::triggered, this, [this] {
        if (!m_contextTab)
            return;
        // The index is read before the others are closed, as handlers of ToCloseItem run in
        // between. This tab goes last, and stays if one of those handlers called stopClosing.
        const int pageIndex = m_contextTab->GetPageIndex();
        OnCloseItems(pageIndex);
        if (!m_closingStopped)
            Q_EMIT ToCloseItem(pageIndex);
    });
}

void nTabBar::onContextMenuAboutToShow()
{
    // A caller can name the tab through this property; without it the tab under the mouse pointer
    // is taken.
    nTabButton *tab = m_contextMenu->property("CURITEM").value<nTabButton *>();
    if (!tab)
        tab = GetItemAt(mapFromGlobal(QCursor::pos()));
    // The property is only good for one opening; a later opening from the keyboard must not reuse it.
    m_contextMenu->setProperty("CURITEM", QVariant());
    m_contextTab = tab;
    if (!tab)
        return;
    // The tag is a set of bits. A tag of 0x01 enables both actions, 0x02 leaves just saving, 0x10
    // just opening the directory, and 0x20 neither.
    const int tag = tab->GetTabTag();
    m_openDirAct->setEnabled(!(tag & 0x2E));
    m_saveAct->setEnabled(tag & 0x0F);
    m_closeOthersAct->setEnabled(m_tabs.size() >= 2);
}

void nTabBar::SetTabHeight(int height)
{
    setFixedHeight(height);
    m_moreBtn->setFixedSize(height, height);
    m_moreBtn->setIconSize(QSize(height, height));
}

void nTabBar::SetAddBtn(bool show)
{
    m_addBtn->setVisible(show);
}

void nTabBar::SetClosable(bool closable)
{
    m_closable = closable;
    for (nTabButton *tab : std::as_const(m_tabs))
        tab->SetClosable(closable);
}

void nTabBar::InsertTab(int pageIndex, const QString &title, const QString &tip)
{
    auto *tab = new nTabButton(m_container, this);
    tab->SetContents(title, tip);
    // The page index has to be set before InsertItem, which uses it as the key of the menu row. It
    // must be unique in the strip, since lookups stop at the first match.
    tab->SetPageIndex(pageIndex);
    tab->SetClosable(m_closable);
    tab->show();
    tab->setCheckable(true);
    tab->setMaximumWidth(m_maxTabWidth);
    tab->setMinimumWidth(m_minTabWidth);
    tab->setFixedSize(m_maxTabWidth, height());
    tab->move(m_step * int(m_tabs.size()), 0);
    InsertItem(int(m_tabs.size()), tab);
    connect(tab, &nTabButton::ToClicked, this, &nTabBar::OnItemClicked);
    connect(tab, &nTabButton::ToCloseMe, this, &nTabBar::OnCloseItem);
    connect(tab, &nTabButton::ToDragOut, this, &nTabBar::OnDragOut);
    // The tab needs its final place before OnItemClicked scrolls to it. That call also emits
    // ToIdPressed, so a new tab becomes the current one.
    RefreshSite(false);
    tab->SetChecked(true);
    OnItemClicked(pageIndex);
}

int nTabBar::AddTab(const QString &title, const QString &tip)
{
    const int count = int(m_tabs.size());
    qWarning() << "use this interface, tab page index maybe repeat" << count;
    InsertTab(count, title, tip);
    return count;
}

void nTabBar::InsertItem(int index, nTabButton *tab)
{
    // An index out of range is clamped, so -1 inserts at the front and a large value appends. The
    // menu row gets the same index, which keeps both orders equal.
    index = qBound(0, index, int(m_tabs.size()));
    if (m_moreMenu)
        m_rows.insert(tab->GetPageIndex(), m_moreMenu->nInsertAction(index, tab->GetTitleStr()));
    m_tabs.insert(index, tab);
}

void nTabBar::RemoveItem(nTabButton *tab)
{
    // This forgets the tab but leaves the button alive, as moves take it out and insert it again.
    // Without a menu there are no rows, take() gives null and m_moreMenu is not touched.
    if (QListWidgetItem *row = m_rows.take(tab->GetPageIndex()))
        m_moreMenu->nRemoveAction(row);
    m_tabs.removeAll(tab);
}

void nTabBar::RemoveTab(int pageIndex)
{
    nTabButton *tab = tabButton(pageIndex);
    if (!tab)
        return;
    // Once the tab is out of the list, its old position names the right neighbour, which becomes
    // current. Removing position 2 of 3 gives min(2, 1) = 1, the new last tab. Removing an
    // unchecked tab leaves the selection alone.
    const int position = int(m_tabs.indexOf(tab));
    const bool wasChecked = tab->isChecked();
    RemoveItem(tab);
    if (wasChecked && !m_tabs.isEmpty())
        OnItemClicked(m_tabs.at(qMin(position, int(m_tabs.size()) - 1))->GetPageIndex());
    tab->hide();
    // Deletion is deferred because a signal of this very button may have led here, and it must
    // stay valid until that signal returns.
    tab->deleteLater();
    RefreshSite(false);
}

QList<nTabButton *> nTabBar::ownTabs() const
{
    // A tab held by the pointer is out of the list while it moves, but still this strip's.
    if (m_pressTab && !m_dragOut && !m_tabs.contains(m_pressTab))
        return m_tabs + QList<nTabButton *>{m_pressTab.data()};
    return m_tabs;
}

nTabButton *nTabBar::tabButton(int pageIndex) const
{
    // Searching ownTabs rather than m_tabs keeps a tab reachable by its page index while the user
    // is moving it.
    for (nTabButton *tab : ownTabs()) {
        if (tab->GetPageIndex() == pageIndex)
            return tab;
    }
    return nullptr;
}

int nTabBar::GetTabByTip(const QString &tip, Qt::CaseSensitivity cs) const
{
    for (nTabButton *tab : ownTabs()) {
        if (tab->GetTipStr().compare(tip, cs) == 0)
            return tab->GetPageIndex();
    }
    return -1;
}

void nTabBar::SetTabTag(int pageIndex, NTAB::EN_TabTag tag)
{
    if (nTabButton *tab = tabButton(pageIndex))
        tab->SetTabTag(tag);
}

int nTabBar::GetTabTag(int pageIndex) const
{
    nTabButton *tab = tabButton(pageIndex);
    return tab ? tab->GetTabTag() : 0;
}

QString nTabBar::GetTabTip(int pageIndex) const
{
    nTabButton *tab = tabButton(pageIndex);
    return tab ? tab->GetTipStr() : QString();
}

QString nTabBar::GetTabName(int pageIndex) const
{
    nTabButton *tab = tabButton(pageIndex);
    return tab ? tab->markedTitle() : QString();
}

nTabButton *nTabBar::GetItemAt(const QPoint &pos) const
{
    const int position = m_step > 0 ? pos.x() / m_step : -1;
    if (position < 0 || position >= m_tabs.size()) {
        qWarning() << "Cannot get item at:" << pos.x() << "Maybe index:" << position;
        return nullptr;
    }
    return m_tabs.at(position);
}

void nTabBar::CloseItem(int pageIndex)
{
    if (tabButton(pageIndex))
        Q_EMIT ToCloseItem(pageIndex);
}

void nTabBar::SelectNone()
{
    for (nTabButton *tab : std::as_const(m_tabs))
        tab->setChecked(false);
}

int nTabBar::roomForTabs() const
{
    // isHidden is asked instead of isVisible because it reports an explicit hide even while the
    // window itself is not shown. With the add button at 20 and the overflow button at 30, 50
    // pixels are taken besides the reserve.
    int room = width() - m_reservedWidth;
    if (!m_addBtn->isHidden())
        room -= m_addBtn->width();
    if (!m_moreBtn->isHidden())
        room -= m_moreBtn->width();
    return room;
}

int nTabBar::BarWidth() const
{
    return roomForTabs();
}

void nTabBar::setGapFromX(int x)
{
    // x is the left edge of the moved tab, rounded to the nearest slot. With a step of 100, x = 50
    // gives slot 0, x = 51 gives slot 1 and x = 150 gives slot 2, so the gap lies at 8, 108 or
    // 208.
    const int half = m_step / 2;
    const int slot = (x - half > 0 && m_step > 0) ? (x - half) / m_step + 1 : 0;
    m_gapPos = slot * m_step + kStartOffset;
}

int nTabBar::containerX(int stripX) const
{
    // Mapping through the container accounts for scrolling: with the strip scrolled by 40, a strip
    // x of 100 becomes 140.
    return m_container->mapFrom(this, QPoint(stripX, 0)).x();
}

void nTabBar::ItemMoving(int x)
{
    setGapFromX(x);
    RefreshSite(true);
}

int nTabBar::putBackPosition() const
{
    // The division drops the start offset: with a step of 100, a gap at 208 is position 2. A gap
    // far to the right is limited to the end of the list.
    return m_step > 0 ? qMin(m_gapPos / m_step, int(m_tabs.size())) : int(m_tabs.size());
}

void nTabBar::ScrollToTab(nTabButton *tab)
{
    if (!tab)
        return;
    QScrollBar *bar = m_scrollArea->horizontalScrollBar();
    const int value = bar->value();
    const int pageStep = bar->pageStep();
    const int right = tab->x() + tab->width();
    // The right edge is brought into view first and the left edge second, so a tab wider than the
    // view shows its start. With a view of 300 at 0, a tab at 250 of width 116 ends at 366, and
    // the bar moves to 66.
    if (value + pageStep < right)
        bar->setValue(right - pageStep);
    if (tab->x() < bar->value())
        bar->setValue(tab->x());
}

void nTabBar::TabMenuSignal(int menuEn, const QVariant &value)
{
    Q_EMIT m_widget->ToTabMenuSignal(menuEn, value);
}

void nTabBar::RefreshSite(bool withGap)
{
    const int count = int(m_tabs.size());
    if (withGap) {
        // The strip keeps its place while a tab moves over it: the tabs the user sees stay where they are, with
        // one slot more than the listed tabs for the moved one. A tab from another window may need the room.
        const int needed = m_step * (count + 1) + kOverlap;
        if (m_moreBtn->isHidden())
            m_scrollArea->setFixedWidth(qMax(m_scrollArea->width(), qMin(needed, roomForTabs())));
        m_container->setFixedSize(qMax(needed, m_scrollArea->width()), height());
    } else if (count == 0) {
        m_scrollArea->setFixedWidth(0);
        m_container->setFixedWidth(0);
    } else {
        // The step is the equal share of the room, held between the minimum and maximum. If these
        // were 100 and 200, four tabs in 600 pixels would get 150, while eight would have a share
        // of 75, keep the minimum of 100 and overflow.
        const int share = roomForTabs() / count;
        const int w = qMin(m_maxTabWidth, share);
        m_step = qMax(w, m_minTabWidth);
        const bool overflow = w < m_minTabWidth;
        // A strip not yet shown has no width of its own: it overflows until it is laid out.
        if (overflow && isVisible())
            moreTabMenu();
        m_moreBtn->setVisible(overflow);
        // The room is computed again because showing or hiding the overflow button just above has
        // changed it.
        m_scrollArea->setFixedWidth(overflow ? roomForTabs() : m_step * count + kOverlap);
        m_container->setFixedSize(m_step * count + kOverlap, height());
    }
    if (withGap || count > 0) {
        int running = kStartOffset;
        for (nTabButton *tab : std::as_const(m_tabs)) {
            // The gap is one skipped slot. Equality works because both values are multiples of
            // m_step plus the start offset; a gap behind the last tab matches nothing here and
            // simply stays free.
            if (withGap && running == m_gapPos)
                running += m_step;
            tab->setFixedWidth(m_step + kOverlap);
            const QPoint target(running - kStartOffset, 0);
            if (tab->pos() != target)
                tab->move(target);
            running += m_step;
        }
    }
    if (!m_addBtn->isHidden())
        m_addBtn->move(m_scrollArea->width(), m_addBtn->y());
}

void nTabBar::OnItemClicked(int pageIndex)
{
    for (nTabButton *tab : std::as_const(m_tabs)) {
        const bool current = tab->GetPageIndex() == pageIndex;
        tab->SetChecked(current);
        if (current)
            ScrollToTab(tab);
    }
    // Sent last, when the checks and the scroll position are already in order. It is sent even if
    // the tab was current before or no listed tab has this index.
    Q_EMIT ToIdPressed(pageIndex);
}

void nTabBar::OnNextItemClicked(int lastIndex)
{
    if (lastIndex < 0 || m_tabs.isEmpty())
        return;
    // lastIndex is a position in the strip, not a page index; past the end it selects the last
    // tab.
    OnItemClicked(m_tabs.at(qMin(lastIndex, int(m_tabs.size()) - 1))->GetPageIndex());
}

void nTabBar::OnCloseItem(nTabButton *item)
{
    if (item)
        Q_EMIT ToCloseItem(item->GetPageIndex());
}

void nTabBar::OnCloseItems(int exceptIndex)
{
    // The indexes are copied first, since a handler of ToCloseItem may remove tabs and so change
    // m_tabs during the loop.
    QList<int> others;
    for (nTabButton *tab : std::as_const(m_tabs)) {
        if (tab->GetPageIndex() != exceptIndex)
            others.append(tab->GetPageIndex());
    }
    m_closingStopped = false;
    for (int pageIndex : others) {
        Q_EMIT ToCloseItem(pageIndex);
        if (m_closingStopped)
            return;
    }
}

void nTabBar::stopClosing()
{
    // This works from within a ToCloseItem handler: OnCloseItems looks at the flag after each
    // signal and clears it at its start, so an earlier call has no effect.
    m_closingStopped = true;
}

void nTabBar::mousePressEvent(QMouseEvent *event)
{
    m_pressTab = qobject_cast<nTabButton *>(childAt(event->position().toPoint()));
    if (m_pressTab && event->button() == Qt::LeftButton) {
        m_pressTab->raise();
        m_dragOut = false;
        const QPoint inTab = m_pressTab->mapFrom(this, event->position().toPoint());
        m_hotX = inTab.x();
        m_hotY = inTab.y();
        // The gap starts at the tab's own slot, so a release without a move restores the order. A
        // tab at x = 200 with a step of 100 gives 208, which is position 2 again.
        m_gapPos = m_pressTab->x() + kStartOffset;
        RemoveItem(m_pressTab);
    }
    QLabel::mousePressEvent(event);
}

void nTabBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressTab && (event->buttons() & Qt::LeftButton) && !m_dragOut) {
        // Subtracting the grab point gives the tab's left edge, so the tab keeps its place under
        // the pointer instead of jumping to it.
        const int x = containerX(qRound(event->position().x()) - m_hotX);
        m_pressTab->move(x, 0);
        setGapFromX(x);
        RefreshSite(true);
    }
    QLabel::mouseMoveEvent(event);
}

void nTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressTab && !m_dragOut && event->button() == Qt::LeftButton) {
        nTabButton *tab = m_pressTab;
        // The tab goes into the list before the layout runs, which then snaps it from the
        // pointer's position into its slot.
        InsertItem(putBackPosition(), tab);
        RefreshSite(false);
        tab->SetChecked(true);
        ScrollToTab(tab);
    } else if (m_pressTab && !m_dragOut && !m_tabs.contains(m_pressTab)) {
        // A release of another button ends the move too; the tab must not stay out of the strip.
        InsertItem(putBackPosition(), m_pressTab);
        RefreshSite(false);
    }
    m_pressTab = nullptr;
    QLabel::mouseReleaseEvent(event);
}

void nTabBar::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    // RefreshSite makes the overflow menu only for a visible strip. If the overflow was found
    // before the first show, the button has no menu yet and gets it here.
    if (!m_moreBtn->isHidden())
        moreTabMenu();
}

void nTabBar::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    RefreshSite(false);
}

bool nTabBar::isTabDrag(const QMimeData *data, QObject *source)
{
    // source() is null for a drag from another process, so such a drag is refused; its page key
    // would mean nothing in this process's table.
    return data && !data->data(kDragFlag).isEmpty() && qobject_cast<nTabBar *>(source);
}

QString nTabBar::registerDraggedPage(QWidget *page)
{
    auto &pages = draggedPages();
    // Forget pages that went away or whose drag is long over.
    for (auto it = pages.begin(); it != pages.end();) {
        // erase already returns the next entry, so the iterator is advanced only when the entry is
        // kept.
        if (!it.value())
            it = pages.erase(it);
        else
            ++it;
    }
    const QString key = QString::number(++nextDragKey);
    pages.insert(key, page);
    return key;
}

QWidget *nTabBar::draggedPage(const QString &key)
{
    return draggedPages().value(key);
}

void nTabBar::OnDragOut()
{
    if (!m_pressTab || m_dragOut)
        return;
    nTabButton *tab = m_pressTab;
    const int pageIndex = tab->GetPageIndex();
    const QString title = tab->GetTitleStr();
    const QString tip = tab->GetTipStr();
    QPointer<QWidget> page = m_widget->GetTab(pageIndex);
    const QString key = registerDraggedPage(page);
    // The tag travels as a property of the page, outside the drag data. A drop back on this strip
    // clears it again, as the old button still holds the tag.
    if (page)
        page->setProperty("TabTag", tab->GetTabTag());

    auto *data = new QMimeData;
    data->setText(tip);
    data->setData(kDragFlag, kDragFlag.toUtf8());
    data->setData(kDragTitle, title.toUtf8());
    data->setData(kDragHotX, QByteArray::number(m_hotX));
    data->setData(kDragHotY, QByteArray::number(m_hotY));
    data->setData(kDragPage, key.toUtf8());

    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    if (page) {
        const qreal ratio = window()->devicePixelRatioF();
        // The picture is sized in device pixels: a page 800 wide at ratio 2 gives 1600 * 0.15 =
        // 240, shown as 120 logical pixels. At least 1 is kept, since a painter cannot open an
        // empty pixmap.
        const int w = qMax(1, qRound(qRound(page->width() * ratio) * kDragScale));
        const int h = qMax(1, qRound(qRound(page->height() * ratio) * kDragScale));
        QPixmap maskPixmap(w, h);
        maskPixmap.fill(Qt::transparent);
        {
            QPainter painter(&maskPixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::black);
            painter.setBrush(Qt::black);
            painter.drawRoundedRect(QRectF(0, 0, w, h), 4, 4);
        }
        QPixmap picture(w, h);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            // The inner block ends the painter before the mask is set, which must not happen while
            // the pixmap is being painted on.
            QPainter painter(&picture);
            painter.setOpacity(0.7);
            painter.scale(kDragScale, kDragScale);
            page->render(&painter, QPoint(), QRegion(),
                         QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
        picture.setMask(maskPixmap.mask());
        drag->setPixmap(picture);
    }
    drag->setHotSpot(QPoint(m_hotX, 0));
    // A drop that nothing takes opens a new window, so the copy cursor replaces the forbidden sign
    // there.
    drag->setDragCursor(QCursor(Qt::DragCopyCursor).pixmap(), Qt::IgnoreAction);

    // The dragged tab is out of m_tabs, so its gap position names the neighbour that becomes
    // current while it is away.
    if (tab->isChecked() && !m_tabs.isEmpty())
        OnItemClicked(m_tabs.at(qMin(putBackPosition(), int(m_tabs.size()) - 1))->GetPageIndex());
    tab->hide();
    m_dragOut = true;
    RefreshSite(false);

    // exec runs its own event loop, in which this strip or the drag object can be destroyed. No
    // member may be touched before self is checked.
    QPointer<nTabBar> self(this);
    QPointer<QDrag> dragGuard(drag);
    const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    if (!self)
        return;
    // Only a strip of this process sets a target: a drop that nothing here took opens a new window.
    const bool inProcess = dragGuard && dragGuard->target();
    // This strip answers a drop on itself with MoveAction. The tab then goes to the gap set by the
    // last dragMoveEvent and becomes current again.
    if (result == Qt::MoveAction) {
        if (page)
            page->setProperty("TabTag", QVariant());
        InsertItem(putBackPosition(), tab);
        OnItemClicked(pageIndex);
        tab->show();
        m_pressTab = nullptr;
        RefreshSite(false);
        return;
    }
    // The other strip's dropEvent has run inside exec, so the page already has its new tab when
    // DragOutPage is called here.
    if (result == Qt::CopyAction && inProcess)
        m_widget->DragOutPage(pageIndex);
    else
        m_widget->DragNewWindow(pageIndex, title, tip);
    tab->deleteLater();
    m_pressTab = nullptr;
}

bool nTabBar::adoptDroppedTab(const QMimeData *data)
{
    QWidget *page = draggedPage(QString::fromUtf8(data->data(kDragPage)));
    if (!page)
        return false;
    const QString title = QString::fromUtf8(data->data(kDragTitle));
    m_widget->AddTab(page, title, data->text());
    if (!m_tabs.isEmpty()) {
        nTabButton *last = m_tabs.last();
        // The new tab is taken as the last one, where InsertTab puts it. It is removed before
        // putBackPosition is asked, so that the limit counts just the other tabs.
        RemoveItem(last);
        InsertItem(putBackPosition(), last);
        RefreshSite(false);
        // Adding scrolled the strip to its end; the dropped tab is the current one wherever it was put.
        ScrollToTab(last);
        return true;
    }
    RefreshSite(false);
    return true;
}

void nTabBar::dragEnterEvent(QDragEnterEvent *event)
{
    if (!isTabDrag(event->mimeData(), event->source())) {
        event->ignore();
        return;
    }
    if (event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    // This strip saw no press, so it takes the grab point from the drag data; dragMoveEvent needs
    // it to place the gap by the tab's left edge.
    m_hotX = event->mimeData()->data(kDragHotX).toInt();
    m_hotY = event->mimeData()->data(kDragHotY).toInt();
    event->acceptProposedAction();
}

void nTabBar::dragMoveEvent(QDragMoveEvent *event)
{
    if (!isTabDrag(event->mimeData(), event->source())) {
        event->ignore();
        return;
    }
    setGapFromX(containerX(qRound(event->position().x()) - m_hotX));
    RefreshSite(true);
    if (event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void nTabBar::dragLeaveEvent(QDragLeaveEvent *event)
{
    // Closes the gap that dragMoveEvent opened. m_gapPos itself stays as it was.
    RefreshSite(false);
    event->accept();
}

void nTabBar::dropEvent(QDropEvent *event)
{
    if (!isTabDrag(event->mimeData(), event->source())) {
        event->ignore();
        return;
    }
    // Accepting is enough here: OnDragOut is still waiting in exec and reinserts the tab when it
    // sees MoveAction.
    if (event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    // Adoption fails when the page was destroyed during the drag; the gap is then closed and the
    // drop refused.
    if (!adoptDroppedTab(event->mimeData())) {
        RefreshSite(false);
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}
