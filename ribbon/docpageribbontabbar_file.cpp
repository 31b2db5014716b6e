// The File menu of the document ribbon and its commands.
#include "ribbon/docpageribbontabbar.h"
#include "widgets/lazyicon.h"

#include "annotation/stickermenu.h"
#include "annotrecord/annotationtype.h"
#include "app/framework.h"
#include "config/pdfhistoryconfig.h"
#include "convert/createpdfmenu.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "app/pdfcommon.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "document/docbusinesscontroller.h"
#include "widgets/annotcolormenu.h"
#include "widgets/macapplymenu.h"
#include "widgets/moretabmenu.h"
#include "ribbon/preferencesdlg.h"
#include "ribbon/propertieswidget.h"
#include "services/analytics/gadealer.h"
#include "view/menustyle.h"
#include "document/bus/signalcenter.h"
#include "widgets/dialogdef.h"
#include "widgets/dialogmgr.h"

#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

namespace {

// Builds the File menu with its Export and Open Recent submenus and connects its commands to the
// document's controller. The same commands also arrive from the quick bar and from the application
// menu, and the save paths meet in saveDocument(). In the other direction the document's signals
// reach setSaveEnabled(), which keeps both Save actions in step. The application menu and the
// sticker picker are shared by all ribbons, while the colour menus and dialogs belong to one
// ribbon and are made on first use. createFileMenu() needs the controller, m_actionSave and
// m_actionPrint to exist already, as it uses them without a check.
constexpr int kPrintDelayMs = 100;

// Takes the bare file name, without folder or extension: "save" becomes
// ":/img/ribbonbar/file/save.svg".
QIcon fileIcon(const char *name)
{
    return lazyIcon(QStringLiteral(":/img/ribbonbar/file/") + QLatin1String(name) + QStringLiteral(".svg"));
}

QKeySequence keys(const QString &text)
{
    return QKeySequence::fromString(text, QKeySequence::NativeText);
}

} // namespace

void DocPageRibbonTabBar::createFileMenu()
{
    m_fileMenu = new QMenu(this);
    m_fileMenu->setObjectName(QStringLiteral("RibbonPopupMenu"));
    m_fileMenu->setMinimumWidth(162);
    auto *fileStyle = new MenuStyle;
    fileStyle->setParent(m_fileMenu); // the menu does not own its style
    m_fileMenu->setStyle(fileStyle);

    // The Export entries open the conversion of the document with their target.
    m_exportMenu = new QMenu(this);
    auto *exportStyle = new MenuStyle;
    exportStyle->setParent(m_exportMenu);
    m_exportMenu->setStyle(exportStyle);
    m_exportMenu->setFixedWidth(136);
    const struct
    {
        // Serves twice: tr() turns it into the visible label, and the untranslated form goes to
        // analytics, so the events do not depend on the interface language.
        const char *name;
        const char *icon;
        void (DocPageRibbonTabBar::*slot)(bool);
    } exports[] = {
        {"Word", ":/img/ribbonbar/convert/word.svg", &DocPageRibbonTabBar::slotToWord},
        {"Excel", ":/img/ribbonbar/convert/excel.svg", &DocPageRibbonTabBar::slotToExcel},
        {"Powerpoint", ":/img/ribbonbar/convert/ppt.svg", &DocPageRibbonTabBar::slotToPPT},
        {"Image", ":/img/ribbonbar/convert/image.svg", &DocPageRibbonTabBar::slotToImage},
        {"Text", ":/img/ribbonbar/convert/txt.svg", &DocPageRibbonTabBar::slotToTXT},
        {"RTF", ":/img/ribbonbar/convert/rtf.svg", &DocPageRibbonTabBar::slotToRTF},
        {"EPUB", ":/img/ribbonbar/convert/epub.svg", &DocPageRibbonTabBar::slotToEpub},
        {"PDF/A", ":/img/ribbonbar/convert/pdf.svg", &DocPageRibbonTabBar::slotToPDFA},
    };
    for (const auto &entry : exports) {
        const QString name = QString::fromLatin1(entry.name);
        QAction *action = m_exportMenu->addAction(lazyIcon(QString::fromLatin1(entry.icon)), tr(entry.name));
        // The name and the slot are copied into the lambda, because the table is a local array
        // that is gone by the time an entry is clicked. Clicking Word sends File/Export/Word, then
        // Convert/ConvertSource/FromFileExport, and then calls slotToWord(false).
        connect(action, &QAction::triggered, this, [this, name, slot = entry.slot] {
            sendGa(QStringLiteral("File"), QStringLiteral("Export"), name);
            sendGa(QStringLiteral("Convert"), QStringLiteral("ConvertSource"), QStringLiteral("FromFileExport"));
            (this->*slot)(false);
        });
    }

    QAction *open = m_fileMenu->addAction(fileIcon("open"), tr("Open"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] {
        sendGa(QStringLiteral("File"), QStringLiteral("Open"));
        // The open info is read, changed in one field and written back, so its other fields keep
        // their values. This comes before openNewFile is emitted, so that the source is already
        // recorded when the opening starts.
        if (auto ga = Singleton<GaDealer>::instance()) {
            OpenFileGaInfo info = ga->openInfo();
            info.openFrom = QStringLiteral("FromFileMenu");
            ga->setOpenInfo(info);
        }
        Q_EMIT controller()->openNewFile(QString());
    });

    // The recent list is read once, when the ribbon is made; its menu is made when the File menu first opens.
    auto *recent = new QAction(fileIcon("recent"), tr("Open Recent"), m_fileMenu);
    m_fileMenu->addAction(recent);
    QStringList recentPaths;
    const QList<QSharedPointer<PdfHistoryConfig>> records =
        Singleton<PDFClientConfig>::instance()->historyConfig()->getConfigList();
    for (const QSharedPointer<PdfHistoryConfig> &record : records)
        recentPaths.append(record->docInfo->filePath);
    // With no history the entry is greyed out; the submenu is still made later, but without rows.
    recent->setEnabled(!recentPaths.isEmpty());
    connect(m_fileMenu, &QMenu::aboutToShow, this, [this, recent, recentPaths] {
        // aboutToShow fires at each opening of the File menu, so without this test the rows and
        // the connection below would be made again every time.
        if (m_recentMenu)
            return;
        m_recentMenu = new MoreTabMenu(this);
        m_recentMenu->setMenuGeometry(550, 600, 0, 550);
        // A row shows only the file name, so the full path is kept in m_recentFiles under the
        // handle that nAddAction returns. "/a/report.pdf" is listed as "report.pdf", and the
        // ToTriggered handler looks the path up again by that handle.
        for (const QString &path : recentPaths)
            m_recentFiles.insert(m_recentMenu->nAddAction(QFileInfo(path).fileName()), path);
        recent->setMenu(m_recentMenu);
        connect(m_recentMenu, &MoreTabMenu::ToTriggered, this, [this](void *row) {
            sendGa(QStringLiteral("File"), QStringLiteral("OpenRecent"));
            // An unknown handle gives an empty path here, since value() returns a default string
            // for a missing key.
            const QString path = m_recentFiles.value(row);
            Q_EMIT controller()->openNewFile(path);
            m_fileMenu->hide();
        });
    });
    m_fileMenu->addSeparator();

    m_fileSaveAction = m_fileMenu->addAction(fileIcon("save"), tr("&Save"));
    m_fileSaveAction->setShortcut(QKeySequence::Save);
    connect(m_fileSaveAction, &QAction::triggered, this, [this] {
        sendGa(QStringLiteral("File"), QStringLiteral("SAVE"));
        saveDocument();
    });
    QAction *saveAs = m_fileMenu->addAction(fileIcon("saveas"), tr("Save as"));
    saveAs->setShortcut(keys(QStringLiteral("Ctrl+Shift+S")));
    connect(saveAs, &QAction::triggered, this, [this] {
        sendGa(QStringLiteral("File"), QStringLiteral("SAVEAS"));
        controller()->onSaveAsFile(controller()->docInfo().filePath, QString(), SaveAsUser);
    });
    // Kept as a member because its enabled state is worked out anew each time the File menu is
    // about to show.
    m_actionSaveToCloud = m_fileMenu->addAction(fileIcon("savecloud"), tr("Save to Cloud"));
    m_actionSaveToCloud->setShortcut(keys(QStringLiteral("Ctrl+Shift+C")));
    connect(m_actionSaveToCloud, &QAction::triggered, this, [this] {
        sendGa(QStringLiteral("File"), QStringLiteral("SaveToCloud"));
        saveToCloud();
    });
    // Only a document that is not yet a file of the cloud store is saved to it.
    connect(m_fileMenu, &QMenu::aboutToShow, this,
            [this] { m_actionSaveToCloud->setEnabled(controller() && controller()->fileId().isEmpty()); });
    m_fileMenu->addSeparator();

    // The ribbon is the timer's context object, so if it is destroyed within the delay the print
    // call is dropped instead of running on a dead object.
    QAction *print = m_fileMenu->addAction(fileIcon("print"), tr("Print"));
    print->setShortcut(QKeySequence::Print);
    // After the menu has closed.
    connect(print, &QAction::triggered, this,
            [this] { QTimer::singleShot(kPrintDelayMs, this, [this] { controller()->CompatiblePrint(); }); });
    auto *exportEntry = new QAction(lazyIcon(QStringLiteral(":/img/ribbonbar/file/export.svg")), tr("Export"));
    exportEntry->setParent(m_fileMenu);
    exportEntry->setMenu(m_exportMenu);
    m_fileMenu->addAction(exportEntry);
    m_fileMenu->addSeparator();

    QAction *close = m_fileMenu->addAction(fileIcon("close"), tr("Close"));
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, [this] {
        sendGa(QStringLiteral("File"), QStringLiteral("Close"));
        Q_EMIT controller()->toClose();
    });
    QAction *properties = m_fileMenu->addAction(fileIcon("properties"), tr("Properties"));
    properties->setShortcut(keys(QStringLiteral("Ctrl+D")));
    connect(properties, &QAction::triggered, this, &DocPageRibbonTabBar::slotProperties);
    m_fileMenu->addSeparator();
    QAction *preferences = m_fileMenu->addAction(fileIcon("preferences"), tr("Preferences"));
    preferences->setShortcut(keys(QStringLiteral("Ctrl+K")));
    connect(preferences, &QAction::triggered, this, &DocPageRibbonTabBar::slotPreferences);

    // Each ribbon listens to the one shared picker, so a pick reaches all of them; slotStickerMenu
    // decides which one acts on it. This call also creates the picker if no ribbon has done so
    // yet.
    connect(stickerMenu(), &StickerMenu::ToStickerSelected, this, &DocPageRibbonTabBar::slotStickerMenu);
    m_createPdfMenu = new CreatePdfMenu(this);
    m_createPdfMenu->setWindowFlag(Qt::NoDropShadowWindowHint);
    m_createPdfMenu->setDocBC(controller());

    // The quick bar's Save and Print are the same commands.
    connect(m_actionSave, &QAction::triggered, this, [this] { saveDocument(); });
    // No delay here, unlike the menu entry, because no menu has to close first.
    connect(m_actionPrint, &QAction::triggered, this, [this] { controller()->CompatiblePrint(); });
    m_actionPrint->setEnabled(true);

    SignalCenter *center = controller()->signalCenter().data();
    // A temporary file keeps Save enabled even when it has no changes: with modified false and
    // isTempFile() true the result is still true.
    connect(center, &SignalCenter::docModify, this,
            [this](bool modified) { setSaveEnabled(modified || controller()->isTempFile()); });
    connect(center, &SignalCenter::docNoUndoModify, this, [this](bool modified) { setSaveEnabled(modified); });
    // Once the document is open, only a temporary file starts with Save enabled; an ordinary one
    // waits for its first change.
    connect(controller().data(), &DocBusinessController::openFileFinish, this,
            [this] { setSaveEnabled(controller()->isTempFile()); });
    // The state until one of the signals above arrives. It needs both Save actions, so it has to
    // stay after m_fileSaveAction is made.
    setSaveEnabled(true);

    // The application menu: each ribbon acts for its own document when the command is meant for it.
    macApplyMenu *menu = Singleton<macApplyMenu>::instance().get();
    // One application menu serves all ribbons, so each handler asks reaches(this) first; without
    // that test one command would run in every open document. With the ribbon as context, Qt drops
    // the connections when it is destroyed. The path of a recent file travels in the action's
    // tooltip.
    connect(menu, &macApplyMenu::macOpenRencentSig, this, [this, menu](QAction *action) {
        if (action && menu->reaches(this))
            Q_EMIT controller()->openNewFile(action->toolTip());
    });
    connect(menu, &macApplyMenu::macSaveSig, this, [this, menu](bool) {
        if (menu->reaches(this))
            saveDocument();
    });
    connect(menu, &macApplyMenu::macSaveAsSig, this, [this, menu] {
        if (menu->reaches(this))
            controller()->onSaveAsFile(controller()->docInfo().filePath, QString(), SaveAsUser);
    });
    connect(menu, &macApplyMenu::macSaveCloudSig, this, [this, menu](bool) {
        // As the ribbon's entry: a plain upload would send the file on disk, not the unsaved edits.
        if (menu->reaches(this) && controller()->fileId().isEmpty())
            saveToCloud();
    });
    connect(menu, &macApplyMenu::macPrintSig, this, [this, menu](bool) {
        if (menu->reaches(this))
            controller()->CompatiblePrint();
    });
    connect(menu, &macApplyMenu::macCloseSig, this, [this, menu] {
        if (menu->reaches(this))
            slotClose();
    });
    connect(menu, &macApplyMenu::macPropertiesSig, this, [this, menu] {
        if (menu->reaches(this))
            slotProperties();
    });
    const struct
    {
        void (macApplyMenu::*signal)(bool);
        void (DocPageRibbonTabBar::*slot)(bool);
    } conversions[] = {
        {&macApplyMenu::macToWordSig, &DocPageRibbonTabBar::slotToWord},
        {&macApplyMenu::macToExcelSig, &DocPageRibbonTabBar::slotToExcel},
        {&macApplyMenu::macToPptSig, &DocPageRibbonTabBar::slotToPPT},
        {&macApplyMenu::macToImageSig, &DocPageRibbonTabBar::slotToImage},
        {&macApplyMenu::macToTxtSig, &DocPageRibbonTabBar::slotToTXT},
        {&macApplyMenu::macToRtfSig, &DocPageRibbonTabBar::slotToRTF},
    };
    for (const auto &conversion : conversions) {
        // The slot is copied for the same reason as in the Export table: the array does not
        // outlive this method.
        connect(menu, conversion.signal, this, [this, menu, slot = conversion.slot](bool) {
            if (menu->reaches(this))
                (this->*slot)(false);
        });
    }
}

// Gives the colour menu of a text markup type, or null for a type outside Highlight to Tilde, so
// callers with an arbitrary type must check. The types are consecutive and the offset makes the
// index start at zero: Highlight gets entry 0 and Tilde, three types later, entry 3. Home and
// Comment both ask for Highlight and so share one menu.
AnnotColorMenu *DocPageRibbonTabBar::colorMenu(int type) const
{
    if (type < vyx::AnnotHighlight || type > vyx::AnnotTilde)
        return nullptr;
    // Made when a tool group first hangs it under its button.
    AnnotColorMenu *&menu = m_colorMenus[type - vyx::AnnotHighlight];
    // The variable is a reference into m_colorMenus, so assigning to it fills the cache and the
    // colour signal is connected only once per type.
    if (!menu) {
        // The method is const for its callers, but the new menu needs a non-const parent and
        // receiver.
        auto *self = const_cast<DocPageRibbonTabBar *>(this);
        menu = new AnnotColorMenu(self, type);
        connect(menu, &AnnotColorMenu::ToColorChange, self, &DocPageRibbonTabBar::slotColorMenu);
    }
    return menu;
}

namespace {

// Outlives every ribbon; the guard only matters if something else deleted it.
QPointer<StickerMenu> &processStickerMenu()
{
    static QPointer<StickerMenu> menu;
    return menu;
}

} // namespace

StickerMenu *DocPageRibbonTabBar::stickerMenu()
{
    // Made without a parent, so that closing the ribbon that happened to ask first does not take
    // the picker away from the others.
    if (!processStickerMenu())
        processStickerMenu() = new StickerMenu;
    return processStickerMenu();
}

// Replaces the shared picker without deleting the previous one. A ribbon connects to the picker
// once, in createFileMenu(), so a new picker has to be set before the ribbons that should hear it
// are made. After a null, the next stickerMenu() call makes a fresh one.
void DocPageRibbonTabBar::setStickerMenu(StickerMenu *menu)
{
    processStickerMenu() = menu;
}

// The File menu and the quick bar have separate Save actions; changing them only through here
// keeps them from disagreeing.
void DocPageRibbonTabBar::setSaveEnabled(bool enabled)
{
    m_fileSaveAction->setEnabled(enabled);
    m_actionSave->setEnabled(enabled);
}

void DocPageRibbonTabBar::saveDocument()
{
    const QString path = controller()->docInfo().filePath;
    // A document in the OCR temporary folder goes through Save As, with the path from
    // replaceTempPath() as the proposal. The return matters: without it the ordinary save would be
    // requested as well.
    if (PdfCommon::IsInOcrTempDir(path)) {
        controller()->onSaveAsFile(ToolUtil::replaceTempPath(path), QString(), SaveAsUser);
        return;
    }
    // The main window saves by the tab's marks (temporary file, restored auto-save copy, plain changes).
    Q_EMIT controller()->signalCenter()->saveFile(SaveActionNone);
}

// Close as the application menu asks for it; the File menu's own entry emits the same signal after
// its analytics event.
void DocPageRibbonTabBar::slotClose()
{
    Q_EMIT controller()->toClose();
}

void DocPageRibbonTabBar::slotProperties()
{
    sendGa(QStringLiteral("File"), QStringLiteral("Properties"));
    // The dialog has no parent widget, so the shared pointer is its only owner. It is made once
    // and kept, which is why initData() has to run before each showing.
    if (!m_propertiesDlg)
        m_propertiesDlg = QSharedPointer<ProPertiesWidget>(new ProPertiesWidget(controller(), nullptr));
    m_propertiesDlg->initData();
    DialogMgr::DialogExec(m_propertiesDlg, DialogDef::DIALOG_BTN_CLOSE);
}

void DocPageRibbonTabBar::slotPreferences()
{
    sendGa(QStringLiteral("File"), QStringLiteral("Preferences"));
    if (!m_preferencesDlg)
        m_preferencesDlg = QSharedPointer<PreferencesDlg>(new PreferencesDlg(nullptr));
    m_preferencesDlg->InitPreferences();
    // The changes are applied only when the dialog ends with Apply; with any other result nothing
    // is applied here.
    if (DialogMgr::DialogExec(m_preferencesDlg, DialogDef::DIALOG_BTN_CLOSE) == DialogDef::DIALOG_BTN_APPLY)
        m_preferencesDlg->ApplyPreferences();
}
