#include "widgets/dialogmgr.h"

#include "app/guiutil.h"
#include "widgets/basedialog.h"

#include <QApplication>
#include <QWindow>

#include <algorithm>

namespace {

// The window a box belongs to: its owner's, else the active one, else a shown program window (none is active
// yet when a box follows a closed file dialog).
QWidget *windowOf(const QWidget *owner, const QWidget *box)
{
    // While a modal dialog runs, a box that belongs to any other window could not be answered.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != box)
        return modal;
    QWidget *window = owner ? owner->window() : nullptr;
    if (!window || !window->isVisible() || window == box)
        window = QApplication::activeWindow();
    if (window && window != box)
        return window;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top != box && top->isVisible() && top->windowType() == Qt::Window && !qobject_cast<BaseDialog *>(top))
            return top;
    }
    return nullptr;
}

// The frame has no parent widget, so that no owner deletes the content with it. As a dialog-type window that is
// a transient of its window it still stays above that window when the window is raised or activated: window
// systems keep only dialogs above the window they belong to.
void keepAboveItsWindow(QWidget *frame, const QWidget *owner)
{
    frame->setWindowFlags((frame->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    QWidget *window = windowOf(owner, frame);
    if (!window)
        return;
    window->winId();
    frame->winId();
    if (QWindow *handle = frame->windowHandle())
        handle->setTransientParent(window->windowHandle());
}

} // namespace

DialogMgr::DialogMgr() : QObject(nullptr) {}

DialogMgr *DialogMgr::GetDialogMgr()
{
    // Lives until the process ends.
    static DialogMgr *instance = new DialogMgr();
    return instance;
}

BaseDialog *DialogMgr::dialogFrame(const QString &dialogId)
{
    return GetDialogMgr()->m_dialogs.value(dialogId);
}

BaseDialog *DialogMgr::makeFrame(const QSharedPointer<AbsDialogWidget> &content, int mask,
                                 const QList<QString> &texts, bool modal)
{
    auto *frame = new BaseDialog(nullptr);
    // A dialog is a tool of the program's windows: it never keeps the program running once they are closed.
    frame->setAttribute(Qt::WA_QuitOnClose, false);
    frame->SetDialogWidget(content);
    if (modal)
        frame->setWindowModality(Qt::ApplicationModal);
    frame->SetDefBottomWidget(content->DefBottomWidget());
    const int bottomHeight = content->DefBottomHeight();
    if (bottomHeight >= 0)
        frame->SetBottomHeight(bottomHeight);
    connect(frame, &BaseDialog::SigDialogClose, this, &DialogMgr::SlotClose);
    connect(frame, &BaseDialog::SigDialogBtn, this, &DialogMgr::SlotDialogbtn);

    const QString id = content->GetDialogID();
    m_dialogs.insert(id, frame);

    // The content was reparented into the frame, so its owner's end no longer reaches it: close the dialog then.
    if (QWidget *owner = content->ownerWidget()) {
        QPointer<BaseDialog> guard(frame);
        connect(owner, &QObject::destroyed, frame, [id, guard] {
            if (guard && dialogFrame(id) == guard)
                DialogHide(id, DialogDef::DIALOG_BTN_DEFAULT_CLOSE);
        });
    }

    frame->SetButtons(mask, texts);

    GuiUtil::centreOverWindow(frame, content->ownerWidget());
    keepAboveItsWindow(frame, content->ownerWidget());
    frame->show();
    return frame;
}

bool DialogMgr::closeModelessDialogs()
{
    // The content shown modeless under the id; null once its frame went.
    const auto modeless = [](const QString &id) -> QSharedPointer<AbsDialogWidget> {
        BaseDialog *frame = dialogFrame(id);
        const QSharedPointer<AbsDialogWidget> content = frame ? frame->GetDialogWidget() : nullptr;
        return content && !content->getEventLoop()->isRunning() ? content : nullptr;
    };
    // A content's close may hide other dialogs or ask a question of its own.
    const QList<QString> ids = GetDialogMgr()->m_dialogs.keys();
    for (const QString &id : ids) {
        if (const QSharedPointer<AbsDialogWidget> content = modeless(id))
            content->DialogBtnSlot(DialogDef::DIALOG_BTN_CLOSE);
    }
    return std::none_of(ids.cbegin(), ids.cend(), [&modeless](const QString &id) { return !modeless(id).isNull(); });
}

void DialogMgr::DialogShow(QSharedPointer<AbsDialogWidget> content, int mask, const QList<QString> &texts)
{
    DialogMgr *mgr = GetDialogMgr();
    if (!content) {
        qWarning() << "DialogShow Error, pWidget is NULL!";
        return;
    }
    if (content->isVisible()) {
        if (BaseDialog *frame = mgr->m_dialogs.value(content->GetDialogID())) {
            frame->activateWindow();
            frame->raise();
        }
        return;
    }
    mgr->makeFrame(content, mask, texts, false);
}

int DialogMgr::DialogExec(QSharedPointer<AbsDialogWidget> content, int mask, const QList<QString> &texts)
{
    DialogMgr *mgr = GetDialogMgr();
    if (!content) {
        qWarning() << "DialogExec Error, pWidget is NULL!";
        return DialogDef::DIALOG_NO_CONTENT;
    }
    // Our own reference keeps the content, and so its loop, alive until the loop has returned.
    const QSharedPointer<AbsDialogWidget> keep = content;
    mgr->makeFrame(content, mask, texts, true);
    return keep->getEventLoop()->exec();
}

int DialogMgr::DialogHide(const QString &dialogId, DialogDef::EM_DIALOG_BTN btn)
{
    return DialogHide(dialogId, static_cast<int>(btn));
}

int DialogMgr::DialogHide(const QString &dialogId, int btn)
{
    DialogMgr *mgr = GetDialogMgr();
    QPointer<BaseDialog> frame = mgr->m_dialogs.take(dialogId);
    if (!frame)
        return btn;
    const QSharedPointer<AbsDialogWidget> content = frame->TakeDialogWidget();
    if (content && content->getEventLoop()->isRunning())
        content->getEventLoop()->exit(btn);
    else
        Q_EMIT frame->SigDialogClose();
    if (frame) {
        // The close event hands the close to the content and is refused; the frame goes with deleteLater.
        frame->close();
        frame->hide();
        frame->deleteLater();
    }
    return btn;
}

void DialogMgr::DialogHide(QSharedPointer<AbsDialogWidget> content)
{
    if (!content)
        return;
    DialogHide(content->GetDialogID(), DialogDef::DIALOG_BTN_DEFAULT_CLOSE);
}

void DialogMgr::SlotClose()
{
    auto *frame = qobject_cast<BaseDialog *>(sender());
    if (!frame)
        return;
    const QSharedPointer<AbsDialogWidget> content = frame->GetDialogWidget();
    if (!content)
        return;
    if (content->getEventLoop()->isRunning()) {
        content->getEventLoop()->exit(DialogDef::DIALOG_BTN_CLOSE);
        DialogHide(content->GetDialogID(), DialogDef::DIALOG_BTN_DEFAULT_CLOSE);
    } else {
        frame->DialogBtnSlot(DialogDef::DIALOG_BTN_CLOSE);
    }
}

void DialogMgr::SlotDialogbtn(int id)
{
    auto *frame = qobject_cast<BaseDialog *>(sender());
    if (!frame)
        return;
    const QSharedPointer<AbsDialogWidget> content = frame->GetDialogWidget();
    if (!content)
        return;
    if (content->getEventLoop()->isRunning()) {
        if (!content->mayEndWith(id))
            return;
        content->getEventLoop()->exit(id);
        DialogHide(content->GetDialogID(), DialogDef::DIALOG_BTN_DEFAULT_CLOSE);
    } else {
        frame->DialogBtnSlot(id);
    }
}

QSharedPointer<TextDialogWidget> DialogMgr::CreateTextDlg(const QString &title, const QString &text,
                                                          const QString &tip, TextDialogWidget::TxtDlgType type)
{
    GetDialogMgr();
    QSharedPointer<TextDialogWidget> content(new TextDialogWidget(nullptr));
    content->setWindowTitle(title);
    content->SetTip(tip);
    content->SetText(text);
    content->SetType(type);
    return content;
}

void DialogMgr::InforShow(const QString &title, const QString &text, TextDialogWidget::TxtDlgType type, int mask,
                          const QList<QString> &texts)
{
    DialogShow(CreateTextDlg(title, text, QString(), type), mask, texts);
}

void DialogMgr::InforShow(const QString &title, const QString &text, const QString &tip,
                          TextDialogWidget::TxtDlgType type, int mask, const QList<QString> &texts)
{
    DialogShow(CreateTextDlg(title, text, tip, type), mask, texts);
}

int DialogMgr::InforExec(const QString &title, const QString &text, TextDialogWidget::TxtDlgType type, int mask,
                         const QList<QString> &texts)
{
    return DialogExec(CreateTextDlg(title, text, QString(), type), mask, texts);
}

int DialogMgr::InforExec(const QString &title, const QString &text, const QString &tip,
                         TextDialogWidget::TxtDlgType type, int mask, const QList<QString> &texts)
{
    return DialogExec(CreateTextDlg(title, text, tip, type), mask, texts);
}

void DialogMgr::QuestionShow(const QString &title, const QString &text, TextDialogWidget::TxtDlgType type,
                             int mask, const QList<QString> &texts)
{
    InforShow(title, text, type, mask, texts);
}

int DialogMgr::QuestionExec(const QString &title, const QString &text, TextDialogWidget::TxtDlgType type, int mask,
                            const QList<QString> &texts, QWidget *owner)
{
    const QSharedPointer<TextDialogWidget> content = CreateTextDlg(title, text, QString(), type);
    content->setOwnerWidget(owner);
    return DialogExec(content, mask, texts);
}

void DialogMgr::ButtonLessInforShow(const QString &title, const QString &text, TextDialogWidget::TxtDlgType type)
{
    DialogShow(CreateTextDlg(title, text, QString(), type), DialogDef::DIALOG_BTN_DEFAULT_CLOSE, {});
}
