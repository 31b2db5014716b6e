#pragma once

#include "mainwindow/ntabbutton.h"

#include <QList>
#include <QVariant>
#include <QWidget>

class nTabBar;
class QStackedWidget;

// The tab widget of a main window: a bar row (left corner widget, tab strip, right corner widget) over a stack of
// page widgets. Pages are named by a page index that AddTab hands out from a counter never reused, and kept on the
// page as its "PageId" property.
class nTabWidget : public QWidget
{
    Q_OBJECT
public:
    explicit nTabWidget(QWidget *parent = nullptr);

    int AddTab(QWidget *page, const QString &title, const QString &tip);
    // The number is both the page index and the stack position; the counter does not advance.
    int insertTab(int pageIndex, QWidget *page, const QString &title, const QString &tip);
    int GetPageCount() const;
    QWidget *GetTab(int pageIndex) const;
    // The caller owns the page returned; null when no page has the index.
    QWidget *TakeTab(int pageIndex);
    int GetPageIndex(QWidget *page) const;
    // -1 without pages.
    int GetCurrentPageIndex() const;
    QWidget *GetCurrentPage() const;
    QList<int> GetAllPageIndex() const;
    void SetCurrentIndex(int pageIndex);
    int GetTabByTip(const QString &tip, Qt::CaseSensitivity cs) const;
    QString GetTabTip(int pageIndex) const;
    // The tab's title with its mark, as the tab shows it when it has room; empty when no tab has the index.
    QString GetTabName(int pageIndex) const;
    void SetTabTag(int pageIndex, NTAB::EN_TabTag tag);
    int GetTabTag(int pageIndex) const;
    void SelectNone();
    void CloseItem(int pageIndex);
    void DragOutPage(int pageIndex);
    void DragNewWindow(int pageIndex, const QString &title, const QString &tip);
    void SetTabHeight(int height);
    void SetTabMaxWidth(int width);
    void SetTabVisible(bool visible);
    void SetClosable(bool closable);
    nTabBar *GetTabBar() const { return m_bar; }
    QWidget *GetLeftWidget() const { return m_leftWidget; }
    QWidget *GetRightWidget() const { return m_rightWidget; }
    QStackedWidget *stack() const { return m_stack; }

    // The tab widget that holds page, or null.
    static nTabWidget *owningTabWidget(const QWidget *page);

Q_SIGNALS:
    void ToDragNewWindow(QWidget *page, const QString &title, const QString &tip);
    void ToTabDragEmpty(QWidget *widget);
    void ToClosePage(int pageIndex);
    void ToAddNew();
    void ToTabChanged(int pageIndex);
    void ToTabMenuSignal(int command, const QVariant &value);

public Q_SLOTS:
    void OnTabChanged(int pageIndex);

private:
    // Makes the page current and gives it the keyboard focus; resumeTo (inside it: what held the keys last in a
    // page shown again or moved here) takes it instead while it still can.
    void showPage(QWidget *page, int pageIndex, QWidget *resumeTo);

    QStackedWidget *m_stack = nullptr;
    nTabBar *m_bar = nullptr;
    QWidget *m_leftWidget = nullptr;
    QWidget *m_rightWidget = nullptr;
    int m_nextId = 0;
};
