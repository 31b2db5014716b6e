#pragma once

#include <QFrame>
#include <QMap>
#include <QSharedPointer>

class BookmarkView;
class CommentList;
class DocBusinessController;
class NavigationBar;
class QHBoxLayout;
class QStackedWidget;
class QWidget;
class ThumbnailView;

// The collapsible pane beside a document's navigation bar: one navigation page at a time (PdfCommon::NaviPage),
// or hidden. The bar's buttons switch it; a page without a panel hides the pane.
class NavigationView : public QFrame
{
    Q_OBJECT
public:
    NavigationView(const QSharedPointer<DocBusinessController> &controller, NavigationBar *bar, QWidget *parent);
    ~NavigationView() override;

    // Checks the bar button of the page, which then switches the pane.
    void switchNaviView(int page);
    int currentView() const { return m_currentView; }
    // The page's panel, made when first asked for; null for a page without one.
    QWidget *pageWidget(int page) { return panel(page); }
    BookmarkView *getBookmarkView()
    {
        panel(kBookmarkPage);
        return m_bookmarkView.data();
    }
    CommentList *getCommentList()
    {
        panel(kCommentPage);
        return m_commentList.data();
    }
    ThumbnailView *getThumbView()
    {
        panel(kThumbnailPage);
        return m_thumbView.data();
    }
    QStackedWidget *stackedWidget() const { return m_stack; }

public Q_SLOTS:
    void onSwitchNaviView(int page);

private:
    static constexpr int kBookmarkPage = 1;
    static constexpr int kThumbnailPage = 2;
    static constexpr int kCommentPage = 4;

    void setupUi();
    bool hasPage(int page) const;
    QWidget *panel(int page);

    QHBoxLayout *m_layout = nullptr;
    QStackedWidget *m_stack = nullptr;
    // The tab page owns the controller; null once it is gone.
    QSharedPointer<DocBusinessController> controller() const { return m_controller.toStrongRef(); }
    QWeakPointer<DocBusinessController> m_controller;
    NavigationBar *m_bar = nullptr;
    QMap<int, QWidget *> m_pages;
    QSharedPointer<BookmarkView> m_bookmarkView;
    QSharedPointer<CommentList> m_commentList;
    QSharedPointer<ThumbnailView> m_thumbView;
    QWidget *m_placeholder3 = nullptr;
    QWidget *m_placeholder5 = nullptr;
    int m_currentView = 1;
};
