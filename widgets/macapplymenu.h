#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;

// The process-wide relay of the application menu's commands (Singleton<macApplyMenu>): senders emit its signals,
// receivers connect to them. Each main window carries its own menu bar whose commands are meant for that window's
// current document only: the window names that document as the target while it emits, and every receiver that
// acts on a document asks reaches() before acting. With no target a command reaches every receiver.
class macApplyMenu : public QWidget
{
    Q_OBJECT
public:
    macApplyMenu();

    // Runs emitter with target named as the only document widget the commands are for. Not re-entrant.
    void relayTo(QWidget *target, const std::function<void()> &emitter);
    // Whether a command being relayed is meant for receiver: no target is named, or receiver is the target or
    // lies inside it.
    bool reaches(const QWidget *receiver) const;
    QWidget *target() const { return m_target; }

Q_SIGNALS:
    void macOpenSig();
    void macOpenRencentSig(QAction *action);
    void macSaveSig(bool checked);
    void macSaveAsSig();
    void macSaveCloudSig(bool checked);
    void macPrintSig(bool checked);
    void macToWordSig(bool checked);
    void macToExcelSig(bool checked);
    void macToPptSig(bool checked);
    void macToImageSig(bool checked);
    void macToTxtSig(bool checked);
    void macToRtfSig(bool checked);
    void macCloseSig();
    void macPropertiesSig();
    void macUndoSig(bool checked);
    void macRedoSig(bool checked);
    void macCopySig(bool checked);
    void macPasteSig(bool checked);
    void macCutSig(bool checked);
    void macOneSinglePageSig();
    void macOneScrollingSig();
    void macTwoSinglePageSig();
    void macTwoScrollingSig();
    void macDisplayScreenSig(const QString &text);
    void macPreviousSig();
    void macNextSig();
    void macFirstSig();
    void macLastSig();

private:
    QPointer<QWidget> m_target;
    bool m_targeted = false;
};
