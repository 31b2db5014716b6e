#pragma once

#include "annotrecord/textproperty.h"
#include "document/saverspaction.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSharedPointer>
#include <QString>

class EditCellItem;
class PageItem;
class QMenu;

namespace vyx {
struct AnnotData;
}

// Per-document signal hub: the document's widgets, mode managers, commands and tasks talk through these signals
// so that none needs a pointer to another. Signals only; everything lives on the GUI thread. A signal with a
// pointer argument is a request whose answer the emitter reads after the emission, so it works only as a
// direct call.
class SignalCenter : public QObject
{
    Q_OBJECT

public:
    explicit SignalCenter(QObject *parent = nullptr);
    ~SignalCenter() override;

signals:
    // View and navigation.
    void currentPageChanged(int page);
    void scaleChanged(const double &scale);
    void pageCountChanged();
    void ScrollBarValueChanged();
    void sigChangeViewType(int type);
    void sigChangeFitViewType(int type);
    void sigPreviosView();
    void sigNextView();
    void topPage();
    void bottomPage();
    void movePos(int page, const QRectF &thumbRect, const QRectF &frameRect);
    void documentViewSizeChange();
    void snapshotCanUndo(bool canUndo);
    void snapshotCanRedo(bool canRedo);
    void fullScreen(bool on);
    // The comment list's entry was clicked: annotation items give up their focus.
    void focusOut();

    // Annotations: one was added or changed, or one was removed.
    void commentAdd(QSharedPointer<vyx::AnnotData> annot);
    void commentDelete(QSharedPointer<vyx::AnnotData> annot);

    // Document state and commands.
    void docModify(bool modified);
    void docNoUndoModify(bool modified);
    // Asks the document's main window to save the document as its tab's marks say, then to carry out action.
    void saveFile(SaveRspAction action);
    void modeChanged(int mode, int subType);
    void passEditPermission();
    void endReadMode();
    void startOcr();
    void cropFinish();
    void needParsePages(const QList<int> &pageIndexs);
    void updateCoverFinish(const QString &path);
    void updatePrintPage(QSharedPointer<QImage> image);
    void aiFrameShow();
    void searchBarShow();
    void searchBarHide();

    // Content editing. A cell or text box sends its caret's format with textPropertyFromItem; it asks the edit
    // panel for the panel's current format with textPropertyFromPanel (filled, when a panel exists, before the
    // emission returns).
    void textPropertyFromItem(const TextProperty &property);
    void textPropertyFromPanel(TextProperty *property);
    void editFontSizeChange(float size);
    // A size step for paragraphs selected together as objects: each goes one list size up or down from its own.
    void editFontSizeStep(bool up);
    void editFontChange(const QString &family);
    void editColorChange(unsigned int color);
    void editTextBoldChange();
    void editTextItalicChange();
    void editTextUnderlineChange();
    void editTextStrikeoutChange();
    void editTextSuperScriptChange();
    void editTextSubScriptChange();
    void editTextAlignChange(int align);
    void editObjHFlip();
    void editObjVFlip();
    void editObjClockwiseRotate();
    void editObjAntiClockwiseRotate();
    void moveParagraphItems(PageItem *page, float dx, float dy);
    void deleteParagraphItems(PageItem *page);
    void selectParagraphItems(PageItem *page);
    void editObjAlignChange(int code);
    void editObjDistributeChange(int code);
    void moveCheckItemCount(int *count);
    void getEditCheckItem(EditCellItem **item);
    void editPropViewEnable(bool enable);
    void editDistributeEnableChange(bool enable);
    void createAlignMenu(QSharedPointer<QMenu> *menu);
    void createDistributeMenu(QSharedPointer<QMenu> *menu);
};
