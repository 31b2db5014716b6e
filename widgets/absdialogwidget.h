#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QWidget>

// The content of one dialog: the dialog's own controls, put into a BaseDialog frame by DialogMgr. Always held by
// QSharedPointer<AbsDialogWidget>; the frame holds one reference while it hosts the content.
class AbsDialogWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AbsDialogWidget(QWidget *parent = nullptr);
    ~AbsDialogWidget() override;

    QString GetDialogID() const;
    // An empty id is refused; the id is the key of the manager's registry.
    void SetDialogID(const QString &id);

    QEventLoop *getEventLoop();

    // The parent the content was made with. When it goes away while the content is shown, the manager closes the
    // dialog (answer -1), since the content itself now lives in its frame.
    QWidget *ownerWidget() const { return m_owner; }
    // For content made once and shown for one window after another: the window it is shown for now.
    void setOwnerWidget(QWidget *owner) { m_owner = owner; }

    // 0x100 runs DialogCloseClicked(); any other id is reported through SigButtonClicked.
    void DialogBtnSlot(int id);

    // Runs the content application-modal in its own loop; DialogMgr does not use it.
    int exec();

    // A widget the content wants at the left end of the frame's bottom row; none by default.
    virtual QWidget *DefBottomWidget();
    // The bottom-row height the content wants; negative keeps the frame's own.
    virtual int DefBottomHeight();
    // The content is being closed (id 0x100); by default its frame is hidden with the answer -1.
    virtual void DialogCloseClicked();
    // Whether the button (not the close) may end the content's modal run; false keeps the dialog open with what
    // the user chose, and the content has told the user why. Always true by default.
    virtual bool mayEndWith(int id);

Q_SIGNALS:
    void SigButtonEnable(int iBtnId, bool bEnable);
    void SigButtonClicked(int id);
    void SigDialogBtn(int id);

private:
    QString m_dialogId;
    QPointer<QWidget> m_owner;
    QEventLoop m_eventLoop;
};
