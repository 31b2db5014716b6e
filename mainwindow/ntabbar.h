#pragma once

#include "mainwindow/ntabbutton.h"

#include <QHash>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QVariant>

class MoreTabMenu;
class nTabWidget;
class QListWidgetItem;
class QMenu;
class QMimeData;
class QScrollArea;
class QToolButton;

// The strip of document tabs along the top of a main window. Lays the tab buttons out side by side in a scrolling
// area (neighbours overlap by 16 pixels), shows an add button and, when the tabs no longer fit at their minimum
// width, a button with the list of all tabs. Tabs are selected, closed and reordered with the mouse, dragged into
// another main window or out into a new one. Tabs are named by page index, never by position.
class nTabBar : public QLabel
{
    Q_OBJECT
public:
    explicit nTabBar(nTabWidget *widget);
    ~nTabBar() override;

    void SetTabHeight(int height);
    void SetTabMaxWidth(int width) { m_maxTabWidth = width; }
    void SetAddBtn(bool show);
    void SetClosable(bool closable);
    QScrollArea *GetBar() const { return m_scrollArea; }
    QToolButton *GetAddBtn() const { return m_addBtn; }
    QToolButton *GetMoreBtn() const { return m_moreBtn; }

    void InsertTab(int pageIndex, const QString &title, const QString &tip);
    int AddTab(const QString &title, const QString &tip);
    void InsertItem(int index, nTabButton *tab);
    void RemoveItem(nTabButton *tab);
    void RemoveTab(int pageIndex);
    int GetTabByTip(const QString &tip, Qt::CaseSensitivity cs) const;
    void SetTabTag(int pageIndex, NTAB::EN_TabTag tag);
    int GetTabTag(int pageIndex) const;
    QString GetTabTip(int pageIndex) const;
    // The tab's title with its mark (nTabButton::markedTitle); empty when no tab has the index.
    QString GetTabName(int pageIndex) const;
    nTabButton *GetItemAt(const QPoint &pos) const;
    void CloseItem(int pageIndex);
    void SelectNone();
    void SetCurrentTab(int pageIndex) { OnItemClicked(pageIndex); }
    int BarWidth() const;
    void BarBtnMove(QWidget *widget, const QPoint &pos) { widget->move(pos); }
    void ItemMoving(int x);
    void ScrollToTab(nTabButton *tab);
    void TabMenuSignal(int menuEn, const QVariant &value);
    void RefreshSite(bool withGap);

    // The strip order, the current step between tab edges and the moved tab's free slot.
    QList<nTabButton *> tabs() const { return m_tabs; }
    int tabStep() const { return m_step; }
    int gapPosition() const { return m_gapPos; }
    nTabButton *tabButton(int pageIndex) const;
    // The strip's tabs, the one the pointer holds and moves included.
    QList<nTabButton *> ownTabs() const;
    // The list of all tabs behind the strip's "more" button, made at the first call.
    MoreTabMenu *moreTabMenu();
    QMenu *contextMenu() const { return m_contextMenu; }

    // A tab drag is accepted only from a strip of this process; its page is found through a registry of pages
    // being dragged, never from an address in the drag data.
    static bool isTabDrag(const QMimeData *data, QObject *source);
    static QString registerDraggedPage(QWidget *page);
    static QWidget *draggedPage(const QString &key);
    // Adopts the page of a tab dropped from another window's strip at the gap position; false when the data
    // names no page of this process.
    bool adoptDroppedTab(const QMimeData *data);

Q_SIGNALS:
    void ToIdPressed(int pageIndex);
    void ToCloseItem(int pageIndex);
    void ToAddNew();

public Q_SLOTS:
    void OnItemClicked(int pageIndex);
    void OnNextItemClicked(int lastIndex);
    void OnDragOut();
    void OnCloseItems(int exceptIndex);
    // The user kept a tab that was asked to close (Cancel): the closes still to come from the same menu entry stop.
    void stopClosing();
    void OnCloseItem(nTabButton *item);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool m_closingStopped = false;
    void buildContextMenu();
    void onContextMenuAboutToShow();
    int roomForTabs() const;
    int putBackPosition() const;
    void setGapFromX(int x);
    // An x of the strip in the tab container's scale, where the tabs and the free slot are placed.
    int containerX(int stripX) const;

    nTabWidget *m_widget = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QLabel *m_container = nullptr;
    int m_reservedWidth = 32;
    int m_maxTabWidth = 200;
    int m_minTabWidth = 140;
    int m_step = 200;
    int m_gapPos = 0;
    int m_hotX = 0;
    int m_hotY = 0;
    QPointer<nTabButton> m_pressTab;
    bool m_dragOut = false;
    QList<nTabButton *> m_tabs;
    QToolButton *m_addBtn = nullptr;
    QToolButton *m_moreBtn = nullptr;
    MoreTabMenu *m_moreMenu = nullptr;
    QHash<int, QListWidgetItem *> m_rows;
    bool m_closable = false;
    QMenu *m_contextMenu = nullptr;
    QPointer<nTabButton> m_contextTab;
    QAction *m_openDirAct = nullptr;
    QAction *m_saveAct = nullptr;
    QAction *m_closeAct = nullptr;
    QAction *m_closeOthersAct = nullptr;
    QAction *m_closeAllAct = nullptr;
};
