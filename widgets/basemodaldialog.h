#pragma once

#include <QPointF>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QPushButton;

// A stays-on-top dialog with its own exec(): a local event loop that runs until the dialog emits closeDialog(int),
// whose code is the result. The whole dialog drags the window. Base of MessageDialog and of the update and cloud
// dialogs.
class BaseModalDialog : public QWidget
{
    Q_OBJECT
public:
    explicit BaseModalDialog(QWidget *parent = nullptr);
    ~BaseModalDialog() override;

    // Application-modal until closeDialog. When the dialog itself is destroyed meanwhile (its parent went away),
    // answers 0 without touching it.
    int exec();
    virtual void exitAction();

    QWidget *contentWidget();
    void setTitle(const QString &title);
    void hideTitle() {}
    void addTopButton(QAbstractButton *) {}

    // The optional framed layout: a shadowed panel with a title strip and a close button over a content area.
    void initBaseView();
    QWidget *visiblePanel() const { return m_visiblePanel; }
    QWidget *contentArea() const { return m_contentArea; }

    int shadowMargin() const { return m_shadowMargin; }

Q_SIGNALS:
    void closeDialog(int code = 0);
    void releaseFinished();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // A window that was not placed is centred over the window it belongs to.
    void showEvent(QShowEvent *event) override;

    int m_shadowMargin = 8;

private:
    bool m_dragging = false;
    QPointF m_lastPos;
    QWidget *m_visiblePanel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QPushButton *m_closeBtn = nullptr;
    QWidget *m_contentArea = nullptr;
};
