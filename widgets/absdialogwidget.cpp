/*
 * Gives dialog content an id, an owner and an event loop of its own. A button id enters at
 * DialogBtnSlot(): the close id goes to DialogCloseClicked() and on to the manager, while other
 * ids leave as SigButtonClicked, which also ends the loop with that id as its result.
 */
#include "widgets/absdialogwidget.h"

#include "widgets/dialogmgr.h"

#include <QUuid>

AbsDialogWidget::AbsDialogWidget(QWidget *parent)
    : QWidget(parent), m_dialogId(QUuid::createUuid().toString(QUuid::WithBraces)), m_owner(parent)
{
    // An explicitly hidden child does not appear when its parent is shown.
    hide();
    connect(this, &AbsDialogWidget::SigButtonClicked, &m_eventLoop, &QEventLoop::exit);
}

AbsDialogWidget::~AbsDialogWidget() = default;

QString AbsDialogWidget::GetDialogID() const
{
    return m_dialogId;
}

void AbsDialogWidget::SetDialogID(const QString &id)
{
    if (!id.isEmpty())
        m_dialogId = id;
}

QEventLoop *AbsDialogWidget::getEventLoop()
{
    return &m_eventLoop;
}

void AbsDialogWidget::DialogBtnSlot(int id)
{
    if (id == DialogDef::DIALOG_BTN_CLOSE)
        DialogCloseClicked();
    else
        Q_EMIT SigButtonClicked(id);
}

int AbsDialogWidget::exec()
{
    setWindowModality(Qt::ApplicationModal);
    show();
    return m_eventLoop.exec();
}

QWidget *AbsDialogWidget::DefBottomWidget()
{
    return nullptr;
}

int AbsDialogWidget::DefBottomHeight()
{
    return -1;
}

bool AbsDialogWidget::mayEndWith(int)
{
    return true;
}

void AbsDialogWidget::DialogCloseClicked()
{
    DialogMgr::DialogHide(GetDialogID(), DialogDef::DIALOG_BTN_DEFAULT_CLOSE);
}
