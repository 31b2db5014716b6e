#pragma once

#include <QSharedPointer>
#include <QWidget>

class DocBusinessController;
class QLabel;
class QPropertyAnimation;
class QPushButton;

enum SpringType : int {
    SpringPdfA = 0,
    SpringRestricted = 1,
    SpringScanned = 2,
};

// The notice bar across the top of the page view after an open: a restricted document can be unlocked for
// editing, a scanned one recognised by OCR. It slides up out of sight when dismissed. GUI thread.
class SpringBar : public QWidget
{
    Q_OBJECT
public:
    explicit SpringBar(const QSharedPointer<DocBusinessController> &controller, QWidget *parent = nullptr);

    void showSpringBar(const SpringType &kind);
    int kind() const { return m_kind; }

    QLabel *messageLabel() const { return m_message; }
    QPushButton *actionButton() const { return m_action; }
    QPushButton *remindButton() const { return m_remind; }
    QPushButton *closeButton() const { return m_close; }
    QPropertyAnimation *animation() const { return m_animation; }

Q_SIGNALS:
    // Shown or hidden: what sits below the bar's top edge moves out of its way.
    void shownChanged(bool shown);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void slideOut();
    void onAction();
    void onRemind();
    void onPassEditPermission();

    QWeakPointer<DocBusinessController> m_controller;
    int m_kind = -1;
    QPushButton *m_close = nullptr;
    QPushButton *m_action = nullptr;
    QPushButton *m_remind = nullptr;
    QPropertyAnimation *m_animation = nullptr;
    QLabel *m_message = nullptr;
    QRect m_restGeometry;
};
