#pragma once

#include <QSharedPointer>
#include <QWidget>

class DocBusinessController;
class DocOpenRspParam;
class PageManageView;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

// The page organiser page of a document tab: the thumbnail grid above a bar with the zoom controls. Made before
// the document opens; the grid fills when the open succeeds. GUI thread only.
class PageManageWidget : public QWidget
{
    Q_OBJECT
public:
    PageManageWidget(const QSharedPointer<DocBusinessController> &controller, QWidget *parent);
    ~PageManageWidget() override;

    PageManageView *pageView() const { return m_view; }
    QSlider *zoomSlider() const { return m_slider; }
    QPushButton *enlargeButton() const { return m_enlargeBtn; }
    QPushButton *reduceButton() const { return m_reduceBtn; }
    // Shown while page changes run longer than the busy delay: an indeterminate bar and the busy cursor.
    QProgressBar *busyIndicator() const { return m_busy; }
    bool isBusy() const;
    // How long a page change runs before it shows as busy (milliseconds).
    void setBusyDelay(int ms);

public Q_SLOTS:
    void onOpenFileFinish(const DocOpenRspParam &rsp);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Cells for the open document: at once, or after the view's first page image while that is still to come.
    void showDocument();
    void makePendingItems();
    void onPageChangeStart();
    void onPageChangeFinish();
    void showBusy();

    QWeakPointer<DocBusinessController> m_controller;
    PageManageView *m_view = nullptr;
    QWidget *m_bottomBar = nullptr;
    QPushButton *m_enlargeBtn = nullptr;
    QPushButton *m_reduceBtn = nullptr;
    QSlider *m_slider = nullptr;
    QProgressBar *m_busy = nullptr;
    QTimer *m_busyTimer = nullptr;
    // Page changes queued and not answered yet.
    int m_pendingChanges = 0;
    // The open finished but the grid's cells are not made yet (they wait for the page view's first image).
    bool m_itemsPending = false;
};
