#pragma once

#include "widgets/absdialogwidget.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vyxwindowagent {
class WidgetWindowAgent;
}

// The frame around a dialog content: a title bar with a close button, the content, and a bottom row of standard
// buttons whose ids are those of DialogDef. Made by DialogMgr for one showing and deleted after it is hidden.
class BaseDialog : public QWidget
{
    Q_OBJECT
public:
    explicit BaseDialog(QWidget *parent = nullptr);
    ~BaseDialog() override;

    // False and no change for an empty pointer.
    bool SetDialogWidget(QSharedPointer<AbsDialogWidget> content);
    QSharedPointer<AbsDialogWidget> GetDialogWidget() const;
    QString GetDialogID() const;
    // Detaches the content and its bottom widget from the frame, so that neither dies with it; the frame keeps its
    // reference.
    QSharedPointer<AbsDialogWidget> TakeDialogWidget();

    // Keeps the buttons whose ids share a bit with `mask`, destroys the others, and appends one button per text
    // with the ids 0, 1, 2, ...
    void SetButtons(int mask, const QList<QString> &texts);
    QPushButton *AddButton(const QString &text, int id);

    void SetTitleHeight(int height);
    void SetBottomHeight(int height);
    void SetDefBottomWidget(QWidget *widget);
    int GetTitleHeight() const;
    // 0 while the row is hidden.
    int GetBottomHeight() const;

    void ButtonEnable(int id, bool enable);
    void DialogBtnSlot(int id);

    QLabel *titleLabel() const { return m_titleLabel; }
    QWidget *bottomWidget() const { return m_bottomWidget; }
    QPushButton *button(int id) const;

Q_SIGNALS:
    void SigDialogBtn(int id);
    void SigDialogClose();

public Q_SLOTS:
    void show();
    void SlotBtnEnable(int iBtnId, bool bEnable);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void InitBottom();
    void fixFrameSize();

    QWidget *m_mainWidget = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    QLabel *m_titleLabel = nullptr;
    QToolButton *m_closeBtn = nullptr;
    QWidget *m_bottomWidget = nullptr;
    QHBoxLayout *m_bottomLayout = nullptr;
    QHBoxLayout *m_buttonLayout = nullptr;
    QButtonGroup *m_buttonGroup = nullptr;
    vyxwindowagent::WidgetWindowAgent *m_agent = nullptr;
    int m_titleHeight = 32;
    int m_bottomHeight = 58;
    bool m_rowVisible = true;
    QSharedPointer<AbsDialogWidget> m_content;
};
