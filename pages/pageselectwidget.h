#pragma once

#include <QMenu>
#include <QPointer>

class PageManageView;
class QPushButton;
class QSpinBox;

// The ribbon's Select Page drop-down: a range of page numbers confirmed with OK, or one of five suggested sets,
// each selected in the page organiser. GUI thread.
class PageSelectWidget : public QMenu
{
    Q_OBJECT
public:
    explicit PageSelectWidget(QWidget *parent);

    // The organiser the choices go to; the range is checked against its page count.
    void setPageView(PageManageView *view);
    void setPageCount(int count);

    // The contents are made at the first show (or the first of these calls): every document tab has the
    // drop-down, and few sessions open it.
    QSpinBox *fromBox();
    QSpinBox *toBox();
    QPushButton *okButton();
    QPushButton *button(const QString &objectName);

Q_SIGNALS:
    void pageSelectFinished(int from, int to);

protected:
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    void onFromChanged(int value);
    void onToChanged(int value);

    QPointer<QWidget> m_viewGuard;
    PageManageView *m_view = nullptr;
    QSpinBox *m_from = nullptr;
    QSpinBox *m_to = nullptr;
    QPushButton *m_ok = nullptr;
    int m_lastFrom = 1;
    int m_lastTo = 1;
};
