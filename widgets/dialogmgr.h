#pragma once

#include "widgets/absdialogwidget.h"
#include "widgets/dialogdef.h"
#include "widgets/textdialogwidget.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

class BaseDialog;

// Puts dialog contents into fresh BaseDialog frames, shows them modeless or runs them modally, and keeps the
// frames by dialog id until they are hidden. One instance per process, made on first use. GUI thread only.
class DialogMgr : public QObject
{
    Q_OBJECT
public:
    static DialogMgr *GetDialogMgr();

    static void DialogShow(QSharedPointer<AbsDialogWidget> content, int mask, const QList<QString> &texts = {});
    // The id that ended the content's loop: a button id, 0x100 for the frame's close button, -1 for a close
    // through the window system (or when the content's former parent went away meanwhile), -2 without content.
    static int DialogExec(QSharedPointer<AbsDialogWidget> content, int mask, const QList<QString> &texts = {});
    static int DialogHide(const QString &dialogId, DialogDef::EM_DIALOG_BTN btn);
    static int DialogHide(const QString &dialogId, int btn);
    static void DialogHide(QSharedPointer<AbsDialogWidget> content);

    // The frame registered under the id, or null.
    static BaseDialog *dialogFrame(const QString &dialogId);

    // Closes every dialog shown modeless as its close button does, so that each content may first ask about work
    // it would stop. False when one of them stays open.
    static bool closeModelessDialogs();

    static QSharedPointer<TextDialogWidget> CreateTextDlg(const QString &title, const QString &text,
                                                          const QString &tip, TextDialogWidget::TxtDlgType type);
    static void InforShow(const QString &title, const QString &text, TextDialogWidget::TxtDlgType type, int mask,
                          const QList<QString> &texts = {});
    static void InforShow(const QString &title, const QString &text, const QString &tip,
                          TextDialogWidget::TxtDlgType type, int mask, const QList<QString> &texts = {});
    static int InforExec(const QString &title, const QString &text, TextDialogWidget::TxtDlgType type, int mask,
                         const QList<QString> &texts = {});
    static int InforExec(const QString &title, const QString &text, const QString &tip,
                         TextDialogWidget::TxtDlgType type, int mask, const QList<QString> &texts = {});
    static void QuestionShow(const QString &title, const QString &text, TextDialogWidget::TxtDlgType type, int mask,
                             const QList<QString> &texts = {});
    // owner: the window the question is about; the box is shown over it rather than over the active window.
    static int QuestionExec(const QString &title, const QString &text, TextDialogWidget::TxtDlgType type, int mask,
                            const QList<QString> &texts = {}, QWidget *owner = nullptr);
    static void ButtonLessInforShow(const QString &title, const QString &text, TextDialogWidget::TxtDlgType type);

public Q_SLOTS:
    void SlotClose();
    void SlotDialogbtn(int id);

private:
    DialogMgr();
    BaseDialog *makeFrame(const QSharedPointer<AbsDialogWidget> &content, int mask, const QList<QString> &texts,
                          bool modal);
    void closeFrame(BaseDialog *frame, int id);

    QHash<QString, QPointer<BaseDialog>> m_dialogs;
};
