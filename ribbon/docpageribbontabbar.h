#pragma once

#include <ribbon/ribbonbar.h>

#include <QColor>
#include <QHash>
#include <QSharedPointer>

#include "document/pageextracttask.h"
#include "pages/pagemanageview.h"

#include <QPointer>
#include <QTimer>

struct CloudFilePropInfo;

class AnnotColorMenu;
class CreatePdfMenu;
class DocBusinessController;
class PageExtractWidget;
class PageSelectWidget;
class MoreTabMenu;
class PreferencesDlg;
class ProPertiesWidget;
class QActionGroup;
class QMenu;
class QToolButton;
class StickerMenu;

namespace vyxribbon {
class RibbonGroup;
class RibbonPage;
class VyxPdfStyle;
} // namespace vyxribbon

namespace vyx {
// The tabs of a document's ribbon, in the order they are added.
enum TABLEPAGE {
    TabHome = 0,
    TabEdit = 1,
    TabComment = 2,
    TabConvert = 3,
    TabView = 4,
    TabPage = 5,
};
} // namespace vyx

// The ribbon of one open document: quick bar, six tabs of tools and the actions at the right end of the tab row.
// Its tools turn into mode requests on the document's controller, and the controller's mode changes come back as
// the checked tool. Layout and fit travel through the document's signal hub, so the ribbon, the view and the
// status bar always show the same state. The tab made at start-up fills its five hidden tabs once the first page
// is painted, or when one of them or their tools is first asked for; a later ribbon fills them at once. GUI thread
// only.
class DocPageRibbonTabBar : public vyxribbon::RibbonBar
{
    Q_OBJECT
public:
    DocPageRibbonTabBar(QSharedPointer<DocBusinessController> controller, QWidget *parent);
    ~DocPageRibbonTabBar() override;

    // Fills the Edit, Comment, Convert, View and Page tabs if they are still empty, in the state the document's
    // signals gave meanwhile. The accessors of their tools call it.
    void makeAllPages();
    bool allPagesMade() const { return m_allPagesMade; }
    // Checks Hand or Select again by the cursor mode, after a one-shot tool has done its job.
    void resetCursorMode();
    // Hand or Select without an analytics event; the tab uses them to apply the preferred cursor after an open.
    void handModeChange(bool checked);
    void selectModeChange(bool checked);

    QActionGroup *toolsActionGroup() const { return m_toolsGroup; }
    QAction *currentToolAction() const { return m_currentToolAction; }
    QAction *handAction() const { return m_actionHand; }
    QAction *selectAction() const { return m_actionSelect; }
    QAction *highlightAction() const { return m_actionHighlight; }
    QAction *underlineAction() const { return made(m_actionUnderline); }
    QAction *strikethroughAction() const { return made(m_actionStrikethrough); }
    QAction *tildeAction() const { return made(m_actionTilde); }
    QAction *stickerAction() const { return made(m_actionSticker); }
    QAction *editAction() const { return m_actionEdit; }
    QAction *addTextAction() const { return m_actionAddText; }
    QAction *cropPageAction() const { return made(m_actionCropPage); }
    // The checkable Crop Page action, which the tab switches when cropping starts from the page organiser.
    QAction *cropPage() const { return made(m_actionCropPage); }
    QAction *pageLeftRotateAction() const { return made(m_actionPageLeftRotate); }
    QAction *pageRightRotateAction() const { return made(m_actionPageRightRotate); }
    QAction *pageDeleteAction() const { return made(m_actionPageDelete); }
    QAction *pageExtractAction() const { return made(m_actionPageExtract); }
    // The tab's page organiser, whose selection the Page tab's commands use.
    void setPageView(PageManageView *view) { m_pageView = view; }
    PageExtractWidget *pageExtractWidget() const { return m_pageExtractWidget; }
    PageSelectWidget *pageSelectMenu() const { return made(m_pageSelectMenu); }
    QAction *fullScreenAction() const { return m_actionFullScreen; }
    // The cloud sync action at the right end of the tab row; its "state" property names what it shows.
    QAction *cloudAction() const { return m_actionCloud; }
    QAction *saveToCloudAction() const { return m_actionSaveToCloud; }
    // "sync-to-cloud", "syncing", "wait-sync", "sync-complete" or "sync-fail".
    void setCloudActionStyle(const QString &state);
    // Uploads the document: a new cloud file, or a new version of its cloud file; a modified document is offered
    // to be saved first.
    void checkModifyUpload(const CloudFilePropInfo &record);
    QAction *minimizeAction() const { return m_actionMinimize; }
    QAction *searchAction() const { return m_actionSearch; }
    QAction *aiAction() const { return m_actionAi; }
    QAction *undoAction() const { return m_actionUndo; }
    QAction *redoAction() const { return m_actionRedo; }
    QAction *layoutAction() const { return made(m_actionLayout); }
    QAction *fitAction() const { return made(m_actionFit); }
    QMenu *layoutMenu() const { return made(m_layoutMenu); }
    QMenu *fitMenu() const { return made(m_fitMenu); }
    QAction *previousViewAction() const { return made(m_actionPreviousView); }
    QAction *nextViewAction() const { return made(m_actionNextView); }
    QMenu *fileMenu() const { return m_fileMenu; }
    QMenu *exportMenu() const { return m_exportMenu; }
    CreatePdfMenu *createPdfMenu() const { return m_createPdfMenu; }
    // The Convert tab's buttons, in the order they were added, and its More menu.
    QList<QAction *> convertActions() const { return made(m_convertActions); }
    QMenu *convertMoreMenu() const { return made(m_convertMoreMenu); }
    QAction *ocrAction() const { return m_actionOcr; }
    QMenu *toOfficeMenu() const { return m_toOfficeMenu; }
    QAction *toImageAction() const { return m_actionToImage; }
    // The action at the right end of the tab row that follows the OCR language data install; its "state" property
    // is "Hide", "OcrDowning", "OcrDownComplete", "OcrDownError" or "OcrDownCancel".
    QAction *ocrDownloadAction() const { return m_actionOcrDownload; }
    int ocrDownloadPercent() const { return m_ocrDownPercent; }
    void setOcrDownActionState(const QString &state);
    // The colour menu of a markup tool, types 1 (Highlight) to 4 (Tilde); null for any other type.
    AnnotColorMenu *colorMenu(int type) const;
    // The one sticker picker of the process, made by the first ribbon that builds its File menu; never deleted by a
    // ribbon.
    static StickerMenu *stickerMenu();
    // Puts another picker in place for the ribbons made from now on (tests use their own archive); the process
    // keeps it. Ribbons made before stay with the one they connected to.
    static void setStickerMenu(StickerMenu *menu);

Q_SIGNALS:
    void signalFullScreen(bool bChecked);
    // A markup tool chosen in the read mode: the annotation mode marks the current text selection with it.
    void sigSetCharsAnnot(int type, bool isSetMode);
    // Page tab commands, for the page organiser's selection; the delete passes true (from the ribbon).
    void sigPageLeftRotate();
    void sigPageRightRotate();
    void sigPageDelete(bool isFromOption);
    // A confirmed extraction, for the organiser.
    void sigExtractPages(PageExtractParam param);
    // Crop Page switched on or off (after the permission check): the tab shows or removes the crop frames.
    void sigCropButtonClicked(bool on);

public Q_SLOTS:
    void onEndReadMode();
    void slotModeChanged(int mode, int operateType);
    void slotCursorActionGroup(QAction *action);
    void slotActionHand(bool checked);
    void slotActionSelect(bool checked);
    void slotHightLight(bool checked);
    void slotStrikethrough(bool checked);
    void slotUnderline(bool checked);
    void slotTilde(bool checked);
    void slotTextBox(bool checked);
    void slotEdit(bool checked);
    void slotAddText(bool checked);
    void slotCropFinish();
    void slotActionCrop(bool checked);
    void slotPageChange(vyx::TABLEPAGE tab);
    // The organiser's selection count: the page actions need one.
    void slotPageSelectFinished(int count);
    void slotPageExtract();
    // The organiser's context-menu Extract: the same panel, no empty-choice messages.
    void slotPageExtractFromRightClk();
    void slotColorMenu(int type, const QColor &color);
    // The sticker picker closed: with the chosen image's path, or empty when nothing was chosen.
    void slotStickerMenu(const QString &filepath);
    // File menu (docpageribbontabbar_file.cpp).
    void slotClose();
    void slotProperties();
    void slotPreferences();
    // Conversion (docpageribbontabbar_convert.cpp): each opens the conversion of the document with its target; the
    // ones ending in GA send their analytics event first.
    void slotToWord(bool);
    void slotToExcel(bool);
    void slotToPPT(bool);
    void slotToImage(bool);
    void slotToTXT(bool);
    void slotToRTF(bool);
    void slotToPDFA(bool);
    void slotToEpub(bool);
    void slotBatchConvert(bool);
    void slotToWordGA(bool);
    void slotToExcelGA(bool);
    void slotToPPTGA(bool);
    void slotToImageGA(bool);
    void slotToRTFGA(bool);
    void slotToTXTGA(bool);
    void slotToEpubGA(bool);
    void slotToPDFAGA(bool);
    void slotToImagePdf(bool);
    // OCR of the document: sign-in where an account service is configured, an install under way, unsaved changes,
    // then the OCR dialog.
    void slotActionOrc(bool);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createRibbonBar();
    // A member that the hidden tabs make, once they are made.
    template<typename T>
    const T &made(const T &member) const
    {
        const_cast<DocPageRibbonTabBar *>(this)->makeAllPages();
        return member;
    }
    void connectViewState();
    void createQuickBar();
    void createFileMenu();
    void createHomeGroup(vyxribbon::RibbonPage *page);
    void createEditGroup(vyxribbon::RibbonPage *page);
    void createCommentGroup(vyxribbon::RibbonPage *page);
    void createViewGroup(vyxribbon::RibbonPage *page);
    void createPageGroup(vyxribbon::RibbonPage *page);
    void createConvertGroup(vyxribbon::RibbonPage *page);
    void openConversion(int type);
    // The Office conversions' event: "Home"/"ToOffice" on the Home tab, else "Convert"/action.
    void sendOfficeGa(const QString &action);
    void sendPageGa(const QString &direction);
    // Permission, panel, dialog; true when the user chose Extract.
    bool runPageExtract();
    PageExtractParam extractRequest(bool fromOption) const;
    void createRightActions();
    void createCloudAction();
    void createOcrDownloadAction();
    void followOcrDownload();
    void onOcrDownProgress();
    void onOcrDownloadClicked();
    void onCloudActionClicked();
    void onSyncAnimationTimeout();
    void setSaveEnabled(bool enabled);
    void saveDocument();
    // Uploads the document as a new cloud file, offering to save a modified one first.
    void saveToCloud();

    // Marks an action of a group as large (all group sizes), optionally on one line.
    static void setLarge(vyxribbon::RibbonGroup *group, QAction *action, bool noWrap);
    void holdShortcuts(int tab);
    QAction *addTool(vyxribbon::RibbonGroup *group, const QString &icon, const QString &text, QMenu *menu = nullptr);
    void checkCursorTool();
    void onRibbonPageChanged(vyxribbon::RibbonPage *page);
    void onMarkupTool(int type, bool checked);
    void onStickerToggled(bool checked);
    void restoreToolBeforeSticker();
    void onFullScreen();
    void onMinimize();
    void sendGa(const QString &category, const QString &action, const QString &label = QString());

    // View group.
    void onLayoutChosen(int index);
    void onFitChosen(int index);
    void onViewTypeChanged(int type);
    void onFitViewTypeChanged(int fit);
    void updateHistoryActions();
    void updateTwoPageEntries();
    void applyMenuViewType(int type);
    void applyMenuFit(const QString &text);

    // The tab page owns the controller; null once it is gone.
    QSharedPointer<DocBusinessController> controller() const { return m_controller.toStrongRef(); }
    QWeakPointer<DocBusinessController> m_controller;
    bool m_allPagesMade = false;
    // Given to the children one by one where no style sheet passes it on.
    vyxribbon::VyxPdfStyle *m_style = nullptr;
    bool m_styleSheet = false;
    // The last layout and fit the document's signals gave, and the organiser's selection count, for tabs made
    // after them.
    int m_viewType = -1;
    int m_fitType = -1;
    int m_pageSelectCount = 0;
    // The last mode and tool the controller reported.
    int m_shownMode = -1;
    int m_shownSubType = 0;
    QActionGroup *m_toolsGroup = nullptr;
    QAction *m_currentToolAction = nullptr;

    QToolButton *m_fileButton = nullptr;
    QMenu *m_fileMenu = nullptr;
    QAction *m_actionCloud = nullptr;
    QAction *m_actionSaveToCloud = nullptr;
    QTimer m_syncTimer;
    int m_syncTick = 0;
    QAction *m_actionSave = nullptr;
    QAction *m_actionPrint = nullptr;
    QAction *m_actionUndo = nullptr;
    QAction *m_actionRedo = nullptr;
    QAction *m_fileSaveAction = nullptr;
    MoreTabMenu *m_recentMenu = nullptr;
    // Entry handle of the recent list -> file path.
    QHash<void *, QString> m_recentFiles;
    QSharedPointer<ProPertiesWidget> m_propertiesDlg;
    QSharedPointer<PreferencesDlg> m_preferencesDlg;

    QAction *m_actionHand = nullptr;
    QAction *m_actionSelect = nullptr;
    QAction *m_actionHighlight = nullptr;
    QAction *m_actionEdit = nullptr;
    QAction *m_actionAddText = nullptr;
    QAction *m_actionOcr = nullptr;
    QAction *m_actionToOffice = nullptr;
    QAction *m_actionToImage = nullptr;
    QAction *m_actionFullScreen = nullptr;
    QAction *m_actionCropPage = nullptr;
    QAction *m_actionUnderline = nullptr;
    QAction *m_actionStrikethrough = nullptr;
    QAction *m_actionTilde = nullptr;
    QAction *m_actionSticker = nullptr;
    // The tool shown before Sticker was checked; it comes back when the picker closes without a choice.
    QAction *m_toolBeforeSticker = nullptr;
    QMenu *m_toOfficeMenu = nullptr;
    QMenu *m_exportMenu = nullptr;
    CreatePdfMenu *m_createPdfMenu = nullptr;
    QMenu *m_convertMoreMenu = nullptr;
    QList<QAction *> m_convertActions;
    mutable AnnotColorMenu *m_colorMenus[4] = {};

    QAction *m_actionMinimize = nullptr;
    QAction *m_actionSearch = nullptr;
    QAction *m_actionAi = nullptr;
    QAction *m_actionDivider = nullptr;
    QAction *m_actionOcrDownload = nullptr;
    int m_ocrDownPercent = 0;

    vyxribbon::RibbonPage *m_viewPage = nullptr;
    QAction *m_actionLayout = nullptr;
    QAction *m_actionFit = nullptr;
    QMenu *m_layoutMenu = nullptr;
    QMenu *m_fitMenu = nullptr;
    QActionGroup *m_fitGroup = nullptr;
    QAction *m_actionPreviousView = nullptr;
    QAction *m_actionPageLeftRotate = nullptr;
    QAction *m_actionPageRightRotate = nullptr;
    QAction *m_actionPageDelete = nullptr;
    QAction *m_actionPageExtract = nullptr;
    QAction *m_actionPageSelect = nullptr;
    PageSelectWidget *m_pageSelectMenu = nullptr;
    QPointer<PageManageView> m_pageView;
    QSharedPointer<QObject> m_pageExtract;
    PageExtractWidget *m_pageExtractWidget = nullptr;
    QAction *m_actionNextView = nullptr;
};
