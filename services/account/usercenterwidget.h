#pragma once

#include "widgets/floatingwidget.h"

#include <QPixmap>
#include <QSize>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class UserRightsCenter;

// The account pop-up of a signed-in user: e-mail and avatar, cloud space and AI tokens used out of the
// allowance, and refresh, account centre and sign-out. Made once by its account centre and kept.
class UserCenterWidget : public FloatingWidget
{
    Q_OBJECT
public:
    // center: the account centre it shows; null for the process's one.
    explicit UserCenterWidget(QWidget *parent = nullptr, UserRightsCenter *center = nullptr);

    void initData(int category);
    void unActiveAction() override;
    QHBoxLayout *getBtnLay(const QString &text, QSize textSize, const QPixmap &icon, QSize iconSize);

    // "1.06 GB  /  10 GB": the used amount in KB, MB or GB with two decimals, and the whole GiB of the total.
    static QString cloudAmountText(qint64 used, qint64 total);

private:
    void initView();
    void connectSignals();
    UserRightsCenter *center() const;

    UserRightsCenter *m_center = nullptr;
    QFrame *m_topFrame = nullptr;
    QLabel *m_avatar = nullptr;
    QLineEdit *m_name = nullptr;
    QToolButton *m_refresh = nullptr;
    QPushButton *m_centerBtn = nullptr;
    QLineEdit *m_cloudAmount = nullptr;
    QLineEdit *m_aiAmount = nullptr;
    QProgressBar *m_cloudBar = nullptr;
    QProgressBar *m_aiBar = nullptr;
    QPushButton *m_logoutBtn = nullptr;
    qint64 m_cloudTotal = 0;
    qint64 m_cloudUsed = 0;
    qint64 m_aiTotal = 0;
    qint64 m_aiUsed = 0;
};
