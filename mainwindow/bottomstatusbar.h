#pragma once

#include <QPoint>
#include <QSharedPointer>
#include <QWidget>

class DocBusinessController;
class DocumentView;
class QAction;
class QFrame;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class VyxComboBoxCheck;

// The status bar along the bottom of a document tab: page navigation with an editable page number, zoom with an
// editable list of zoom steps, the page layout and fit menus and the pin button. Acts only on its own tab's view
// and follows it through the tab's SignalCenter, so that changes made anywhere show here. While floating it can be
// dragged by any part no control covers.
class BottomStatusBar : public QWidget
{
    Q_OBJECT
public:
    BottomStatusBar(const QSharedPointer<DocBusinessController> &controller, QWidget *parent);

    void updateRibbonBarUi();
    void updatePageEditData();
    void updateZoomEditData();
    void turnPageActEnable();
    void updateSingleOrFitData(int index, bool isLayout);
    // Applies a typed or chosen zoom ("250", "250%", "12.5 %"); an entry that is empty or not a number changes
    // nothing and the field shows the view's zoom again.
    void setScale(const QString &text);
    void setFloat(bool on) { m_floating = on; }
    bool isFloat() const { return m_floating; }
    QPushButton *getFloatButton() const { return m_floatBtn; }

    QLineEdit *pageEdit() const { return m_pageEdit; }
    QLineEdit *zoomEdit() const { return m_zoomEdit; }
    VyxComboBoxCheck *zoomBox() const { return m_zoomBox; }
    QPushButton *button(const QString &objectName) const;
    QToolButton *layoutButton() const { return m_layoutBtn; }
    QToolButton *fitButton() const { return m_fitBtn; }
    QMenu *layoutMenu() const { return m_layoutMenu; }
    QMenu *fitMenu() const { return m_fitMenu; }

Q_SIGNALS:
    void signalBottomFloatBtnClicked();

public Q_SLOTS:
    void slotHomeClicked();
    void slotPreviousClicked();
    void slotNextClicked();
    void slotLastClicked();
    void slotZoomOutClicked();
    void slotZoomInClicked();
    void slotPageModeClicked(QAction *action);
    void slotReadModeClicked(QAction *action);
    void slotBottompageNumberPressed();
    void slotCurrentPageChanged(int page);
    void slotTotalPageChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void initUi();
    void initConnect();
    QSharedPointer<DocumentView> view() const;
    int shownPageNumber() const;
    // Whether this bar's tab is the one a menu command being relayed is meant for.
    bool menuCommandReachesMe() const;

    // The tab page owns the controller; null once it is gone.
    QSharedPointer<DocBusinessController> controller() const { return m_controller.toStrongRef(); }
    QWeakPointer<DocBusinessController> m_controller;
    bool m_initialised = false;
    bool m_floating = false;
    QPoint m_pressPos;
    QMenu *m_layoutMenu = nullptr;
    QMenu *m_fitMenu = nullptr;
    QFrame *m_frame = nullptr;
    QPushButton *m_floatBtn = nullptr;
    QPushButton *m_homeBtn = nullptr;
    QPushButton *m_prevBtn = nullptr;
    QLineEdit *m_pageEdit = nullptr;
    QPushButton *m_nextBtn = nullptr;
    QPushButton *m_lastBtn = nullptr;
    QPushButton *m_zoomOutBtn = nullptr;
    VyxComboBoxCheck *m_zoomBox = nullptr;
    QLineEdit *m_zoomEdit = nullptr;
    QPushButton *m_zoomInBtn = nullptr;
    QToolButton *m_layoutBtn = nullptr;
    QToolButton *m_fitBtn = nullptr;
};
