#include "mainwindow/ntabwidget.h"

#include "mainwindow/ntabbar.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
const char *const kPageIdProp = "PageId";
// The tag of a page on its way to another window; the receiving tab widget takes it over.
const char *const kTabTagProp = "TabTag";
// What held the keys in a page taken out for another window; the receiving tab widget gives them back to it.
const char *const kFocusProp = "TabFocus";
} // namespace

nTabWidget::nTabWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);

    m_leftWidget = new QWidget(this);
    m_leftWidget->setObjectName(QStringLiteral("BarLeftWidget"));
    m_leftWidget->setFixedSize(30, 30);
    m_bar = new nTabBar(this);
    m_rightWidget = new QWidget(this);
    m_rightWidget->setObjectName(QStringLiteral("BarRightWidget"));
    m_rightWidget->setFixedSize(30, 30);
    row->addWidget(m_leftWidget);
    row->addWidget(m_bar);
    row->addWidget(m_rightWidget);
    layout->addLayout(row);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("TabWidgetStack"));
    layout->addWidget(m_stack);

    connect(m_bar, &nTabBar::ToIdPressed, this, &nTabWidget::OnTabChanged);
    connect(m_bar, &nTabBar::ToAddNew, this, &nTabWidget::ToAddNew);
    connect(m_bar, &nTabBar::ToCloseItem, this, &nTabWidget::ToClosePage);
}

int nTabWidget::AddTab(QWidget *page, const QString &title, const QString &tip)
{
    const int id = m_nextId;
    // A page moved here from another window's strip: what held the keys in it takes them again, as after a tab
    // switch. Reparenting clears that, so it is taken before.
    QPointer<QWidget> held = page->property(kFocusProp).value<QPointer<QWidget>>();
    page->setProperty(kFocusProp, QVariant());
    if (!held && owningTabWidget(page))
        held = page->focusWidget();
    page->setProperty(kPageIdProp, id);
    m_stack->addWidget(page);
    m_bar->InsertTab(id, title, tip);
    const QVariant tag = page->property(kTabTagProp);
    if (tag.isValid()) {
        m_bar->SetTabTag(id, NTAB::EN_TabTag(tag.toInt()));
        page->setProperty(kTabTagProp, QVariant());
    }
    if (QWidget *added = GetTab(id))
        showPage(added, id, held);
    m_nextId = id + 1;
    return id;
}

int nTabWidget::insertTab(int pageIndex, QWidget *page, const QString &title, const QString &tip)
{
    page->setProperty(kPageIdProp, pageIndex);
    m_stack->insertWidget(pageIndex, page);
    m_bar->InsertTab(pageIndex, title, tip);
    if (QWidget *added = GetTab(pageIndex))
        showPage(added, pageIndex, nullptr);
    return pageIndex;
}

void nTabWidget::showPage(QWidget *page, int pageIndex, QWidget *resumeTo)
{
    // What held the keys inside the page when it was left (the input of an open text edit, the page view, a
    // field) takes them back; the page itself would leave that edit showing its frame while keys went nowhere.
    const QPointer<QWidget> last = resumeTo;
    m_stack->setCurrentWidget(page);
    Q_EMIT ToTabChanged(pageIndex);
    if (last && last != page && page->isAncestorOf(last) && last->isVisible() && last->isEnabled())
        last->setFocus(Qt::OtherFocusReason);
    else
        page->setFocus(Qt::OtherFocusReason);
}

int nTabWidget::GetPageCount() const
{
    return m_stack->count();
}

QWidget *nTabWidget::GetTab(int pageIndex) const
{
    for (int i = 0; i < m_stack->count(); ++i) {
        QWidget *page = m_stack->widget(i);
        const QVariant id = page->property(kPageIdProp);
        if (id.isValid() && id.toInt() == pageIndex)
            return page;
    }
    return nullptr;
}

QWidget *nTabWidget::TakeTab(int pageIndex)
{
    QWidget *page = GetTab(pageIndex);
    if (!page)
        return nullptr;
    // A tab being dragged is out of the strip: the drag put its tag on the page already.
    if (m_bar->tabButton(pageIndex))
        page->setProperty(kTabTagProp, m_bar->GetTabTag(pageIndex));
    page->setProperty(kFocusProp, QVariant::fromValue(QPointer<QWidget>(page->focusWidget())));
    m_stack->removeWidget(page);
    // The caller owns the page now: it must not die with the stack.
    page->setParent(nullptr);
    m_bar->RemoveTab(pageIndex);
    return page;
}

int nTabWidget::GetPageIndex(QWidget *page) const
{
    return page ? page->property(kPageIdProp).toInt() : -1;
}

int nTabWidget::GetCurrentPageIndex() const
{
    QWidget *page = m_stack->currentWidget();
    return page ? page->property(kPageIdProp).toInt() : -1;
}

QWidget *nTabWidget::GetCurrentPage() const
{
    return m_stack->currentWidget();
}

QList<int> nTabWidget::GetAllPageIndex() const
{
    QList<int> ids;
    for (int i = 0; i < m_stack->count(); ++i)
        ids.append(m_stack->widget(i)->property(kPageIdProp).toInt());
    return ids;
}

void nTabWidget::SetCurrentIndex(int pageIndex)
{
    m_bar->SetCurrentTab(pageIndex);
}

int nTabWidget::GetTabByTip(const QString &tip, Qt::CaseSensitivity cs) const
{
    return m_bar->GetTabByTip(tip, cs);
}

QString nTabWidget::GetTabTip(int pageIndex) const
{
    return m_bar->GetTabTip(pageIndex);
}

QString nTabWidget::GetTabName(int pageIndex) const
{
    return m_bar->GetTabName(pageIndex);
}

void nTabWidget::SetTabTag(int pageIndex, NTAB::EN_TabTag tag)
{
    m_bar->SetTabTag(pageIndex, tag);
}

int nTabWidget::GetTabTag(int pageIndex) const
{
    return m_bar->GetTabTag(pageIndex);
}

void nTabWidget::SelectNone()
{
    m_bar->SelectNone();
}

void nTabWidget::CloseItem(int pageIndex)
{
    m_bar->CloseItem(pageIndex);
}

void nTabWidget::DragOutPage(int pageIndex)
{
    TakeTab(pageIndex);
    if (m_stack->count() == 0)
        Q_EMIT ToTabDragEmpty(this);
}

void nTabWidget::DragNewWindow(int pageIndex, const QString &title, const QString &tip)
{
    QWidget *page = TakeTab(pageIndex);
    Q_EMIT ToDragNewWindow(page, title, tip);
    if (m_stack->count() == 0)
        Q_EMIT ToTabDragEmpty(this);
}

void nTabWidget::SetTabHeight(int height)
{
    m_bar->SetTabHeight(height);
    m_leftWidget->setFixedHeight(height);
    m_rightWidget->setFixedHeight(height);
}

void nTabWidget::SetTabMaxWidth(int width)
{
    m_bar->SetTabMaxWidth(width);
}

void nTabWidget::SetTabVisible(bool visible)
{
    m_bar->setVisible(visible);
    m_leftWidget->setVisible(visible);
    m_rightWidget->setVisible(visible);
}

void nTabWidget::SetClosable(bool closable)
{
    m_bar->SetClosable(closable);
}

void nTabWidget::OnTabChanged(int pageIndex)
{
    if (QWidget *page = GetTab(pageIndex))
        showPage(page, pageIndex, page->focusWidget());
}

nTabWidget *nTabWidget::owningTabWidget(const QWidget *page)
{
    for (QWidget *w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *tabs = qobject_cast<nTabWidget *>(w))
            return tabs;
    }
    return nullptr;
}
