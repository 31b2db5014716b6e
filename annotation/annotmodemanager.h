#pragma once

#include "annotation/readmodemanager.h"
#include "annotrecord/annotchangemask.h"
#include "config/preferencesparam.h"

#include <QColor>
#include <QGraphicsObject>
#include <QHash>
#include <QRectF>
#include <QPointer>
#include <QSharedPointer>

class AnnotCreateCommand;
class QAction;
class QMenu;

// The comment preference entry that holds a kind's default style; null for kinds without one.
PreferencesParam::AnnotStyleParam *annotStylePreference(PreferencesParam &prefs, int type);

// The annotating mode of one document (mode 1). On top of the read mode's text selection it keeps the armed tool
// (a fresh template record of the next annotation, filled from the comment preferences), creates annotations on
// release or from the read mode's selection, keeps the selected annotation, its right-click menu and an internal
// annotation clipboard, and pushes every annotation change as an undo command on the document's stack. It also
// keeps the note markers of the visible pages up to date. Made by the controller for the document's life and in
// use in every mode (the read mode shows its menu and forwards its keys). GUI thread only.
class AnnotModeManager : public ReadModeManager
{
    Q_OBJECT

public:
    AnnotModeManager(DocBusinessController *controller, QObject *parent);
    ~AnnotModeManager() override;

    void setOperateType(int type) override;
    void beginMode() override;
    void endMode() override;
    void keyPressInside(QKeyEvent *event) override;
    bool mousePressInside(PageItem *page, QMouseEvent *event) override;
    bool mouseReleaseInside(PageItem *page, QMouseEvent *event) override;
    // Let go over another page than the pressed one, the view reports a release outside first, which ends the
    // drag: the markup's selection is taken up to the release point before that.
    bool mouseReleaseOutside(QMouseEvent *event) override;
    bool mouseReleaseChildInside(QGraphicsItem *item, bool onHandle, PageItem *page, QMouseEvent *event) override;
    // Pages changed: besides the read mode's selection, the selected annotation names a page that may be gone.
    void onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg) override;

    // Arms a fresh template of a kind (1 to 6) from the preferences and returns it; any other kind disarms
    // (null). The template given out before is never changed afterwards.
    QSharedPointer<vyx::AnnotData> setNextAnnot(int type);
    QSharedPointer<vyx::AnnotData> getNextAnnot() const { return m_nextAnnot; }
    int getNextAnnotMode() const { return m_nextAnnot ? int(m_nextAnnot->type) : 0; }
    // Arms the sticker tool with a picked image: the sticker mode, and the armed template takes the path.
    void armSticker(const QString &imagePath);

    // Whether a copy can take something of an annotation of the kind: the text under a markup, or a text box or
    // sticker for a paste. Of any other kind a cut would only delete it.
    static bool canCopy(int type);

    QSharedPointer<vyx::AnnotData> getSelectAnnot() const { return m_selectAnnot; }
    // A null record or one not in the document keeps the selection.
    void setSelectAnnot(QSharedPointer<vyx::AnnotData> annot);
    // The item of the selected markup annotation; a null one clears it.
    void setCurrentAnnotItem(QSharedPointer<QGraphicsObject> item);
    QSharedPointer<QGraphicsObject> currentAnnotItem() const { return m_currentItem; }
    void charsItemHide();
    bool charsItemIsExit() const;
    void showFloatBar();
    void hideFloatBar();
    bool annotFloatBarIsShow() const;
    QSharedPointer<vyx::AnnotData> clipboardAnnot() const { return m_copyAnnot; }

    QSharedPointer<QHash<int, QColor>> annotColorGroup() const { return m_colorGroup; }
    QColor getAnnotColor(int type) const { return m_colorGroup->value(type); }

    // Shows the right-click menu for a kind at the pointer (none for a text box, which has its own).
    void showAnnotMenu(int type);
    QMenu *annotMenu() const { return m_annotMenu; }
    // The entries the menu shows for a kind, in menu order (separators left out).
    QStringList annotMenuEntries(int type);

    // Undo commands. Creating, pasting and deleting ask the comment permission first; like every change they
    // ask it without a prompt too before anything is pushed. A null record does nothing.
    void saveAnnot(QSharedPointer<vyx::AnnotData> annot);
    void copyAnnot(QSharedPointer<vyx::AnnotData> annot);
    void delAnnot(QSharedPointer<vyx::AnnotData> annot);
    void changeAnnotColor(QSharedPointer<vyx::AnnotData> annot, bool isColour);
    void changeAnnotWord(QSharedPointer<vyx::AnnotData> annot, unsigned char mask);
    void resizeAnnot(QSharedPointer<vyx::AnnotData> annot, bool isPopup);
    // One undo step with a command per set AnnotChangeMask bit: colour, fill, opacity, width, author, subject.
    void groupUndoCommand(QSharedPointer<vyx::AnnotData> annot, unsigned int mask);

    // Rebuilds the note markers of one page from its annotations. The converted records of a page are kept until
    // its annotations change (any undo step, a comment added or deleted, a page change on the bus) or the page's
    // engine object, annotation count or item size differ.
    void parseAnnotations(int page);
    // Forgets the kept records of one page, or of every page for -1.
    void dropMarkerRecords(int page);

public Q_SLOTS:
    void setNewAnnotFromRead(int type, bool isSetMode);
    void analyseVisibleAnnotationItem();
    void onAnnotColorChange(int type, QColor color);
    void onAnnotDeleteFinished(QSharedPointer<vyx::AnnotData> annotData);
    void onProperitiesChanged();
    void onAnnotCopy();
    void onAnnotDelete();
    void onAnnotCut();
    void onAnnotOpenPopup();
    void onAnnotOpenAllPopup();
    void onAnnotPaste();

private:
    void menuSigConnect();
    void onAnnotClosePopup();
    void onAnnotResetPopup();
    void onAnnotCloseAllPopup();
    void onSetCurrentAsDefault();
    // Arms the armed kind again, so that the tool takes defaults written since it was armed.
    void rearmFromPreferences();
    // With a markup tool armed, the selection of the drag brought up to the release point.
    void selectMarkupUpTo(QMouseEvent *event);
    // Creation on release at the event's point, from the armed template.
    bool createOnRelease(QMouseEvent *event);
    PageItem *pageItemOf(const vyx::AnnotData &annot) const;
    // The comment permission without prompt: a change on a protected document is not pushed.
    bool commentAllowed();
    void pushValid(AnnotCreateCommand *command);
    // Records of the annotations of the page that answer annot, directly or through other replies.
    QList<QSharedPointer<vyx::AnnotData>> repliesTo(const vyx::AnnotData &annot, PageItem *item) const;
    // A base-record copy of the selected annotation, with a snapshot of its body when it is a text box or sticker.
    QSharedPointer<vyx::AnnotData> snapshotOf(const QSharedPointer<vyx::AnnotData> &annot);
    void scheduleMarkers();

    // The marker records of one page as last converted, and what they were converted for.
    struct MarkerRecords
    {
        const void *enginePage = nullptr;
        int annotCount = 0;
        QRectF bounds;
        QList<QSharedPointer<vyx::AnnotData>> records;
    };
    QHash<int, MarkerRecords> m_markerRecords;
    bool m_annotActive = false;
    QSharedPointer<vyx::AnnotData> m_nextAnnot;
    QSharedPointer<vyx::AnnotData> m_selectAnnot;
    QSharedPointer<vyx::AnnotData> m_copyAnnot;
    QSharedPointer<QHash<int, QColor>> m_colorGroup;
    QMenu *m_annotMenu = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_cutAction = nullptr;
    QAction *m_pasteAction = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_openPopupAction = nullptr;
    QAction *m_openAllPopupAction = nullptr;
    QAction *m_resetPopupAction = nullptr;
    QAction *m_closePopupAction = nullptr;
    QAction *m_closeAllPopupAction = nullptr;
    QAction *m_propertiesAction = nullptr;
    QAction *m_defaultAction = nullptr;
    QPointer<QWidget> m_floatBar;
    QSharedPointer<QGraphicsObject> m_currentItem;
    QPointer<QGraphicsObject> m_currentItemAlive;
};
