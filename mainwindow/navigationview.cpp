#include "mainwindow/navigationview.h"

#include "mainwindow/navigationbar.h"
#include "panels/bookmarks/bookmarkview.h"
#include "panels/comments/commentlist.h"
#include "view/thumbnailview.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QStackedWidget>

NavigationView::NavigationView(const QSharedPointer<DocBusinessController> &controller, NavigationBar *bar,
                               QWidget *parent)
    : QFrame(parent), m_controller(controller), m_bar(bar)
{
    m_placeholder3 = new QWidget;
    m_placeholder5 = new QWidget;
    setupUi();

    // The thumbnail, bookmark and comment panels are made when first asked for (see panel()).
    m_pages = {{0, nullptr}, {3, m_placeholder3}, {5, m_placeholder5}};
    for (int page : {3, 5})
        m_stack->addWidget(m_pages.value(page));
    if (m_bar) {
        for (int page : {1, 2, 4}) {
            if (QAbstractButton *btn = m_bar->button(page); btn && !hasPage(page))
                btn->hide();
        }
        connect(m_bar, &NavigationBar::toSwitchNaviView, this, &NavigationView::onSwitchNaviView);
    }
}

bool NavigationView::hasPage(int page) const
{
    return m_pages.value(page) || page == kThumbnailPage || page == kBookmarkPage || page == kCommentPage;
}

// The pane starts closed: its thumbnail, bookmark and comment panels (a graphics view or a tree, each with a menu
// and a tool row) are made on their first show, not with every tab.
QWidget *NavigationView::panel(int page)
{
    if (QWidget *widget = m_pages.value(page))
        return widget;
    QWidget *made = nullptr;
    const QSharedPointer<DocBusinessController> owner = controller();
    if (page == kThumbnailPage) {
        m_thumbView = QSharedPointer<ThumbnailView>(new ThumbnailView(owner, m_stack));
        made = m_thumbView.data();
        if (m_bar)
            connect(m_thumbView.data(), &ThumbnailView::toHideNaviView, m_bar, &NavigationBar::slotHideNavi);
    } else if (page == kBookmarkPage) {
        m_bookmarkView = QSharedPointer<BookmarkView>(new BookmarkView(owner, m_stack));
        made = m_bookmarkView.data();
        if (m_bar)
            connect(m_bookmarkView.data(), &BookmarkView::toHideNaviView, m_bar, &NavigationBar::slotHideNavi);
    } else if (page == kCommentPage) {
        m_commentList = QSharedPointer<CommentList>(new CommentList(owner, m_stack));
        made = m_commentList.data();
        if (m_bar)
            connect(m_commentList.data(), &CommentList::toHideNaviView, m_bar, &NavigationBar::slotHideNavi);
    }
    if (made) {
        m_pages.insert(page, made);
        m_stack->addWidget(made);
    }
    return made;
}

// The panel pointers go before QFrame's destructor deletes the stack and its children, thumbnails then bookmarks.
NavigationView::~NavigationView()
{
    m_thumbView.reset();
    m_bookmarkView.reset();
    m_commentList.reset();
}

void NavigationView::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("NavigationView"));
    resize(240, 560);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_layout->setSpacing(1);
    m_layout->setContentsMargins(0, 1, 0, 1);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    m_stack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    m_stack->addWidget(page);
    auto *page2 = new QWidget;
    page2->setObjectName(QStringLiteral("page_2"));
    m_stack->addWidget(page2);
    m_layout->addWidget(m_stack);
    setWindowTitle(tr("Form"));
}

void NavigationView::switchNaviView(int page)
{
    // A page whose panel is missing (hidden button) leaves the pane closed.
    if (m_bar)
        m_bar->switchButton(hasPage(page) ? page : 0);
}

void NavigationView::onSwitchNaviView(int page)
{
    m_currentView = page;
    if (QWidget *widget = panel(page)) {
        m_stack->setCurrentWidget(widget);
        show();
    } else {
        hide();
    }
}
