// The Convert tab, the conversion commands that other controls share, and the OCR command.
#include "ribbon/docpageribbontabbar.h"
#include "widgets/lazyicon.h"

#include "app/afterfirstpaint.h"
#include "app/singleton.h"
#include "convert/convertinstance.h"
#include "convert/createpdfmenu.h"
#include "convert/ocr/ocrdownloadprocess.h"
#include "convert/ocr/ocrwidget.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "services/account/userrightscenter.h"
#include "view/documentview.h"
#include "view/menustyle.h"
#include "widgets/dialogmgr.h"

#include <ribbon/ribbongroup.h>
#include <ribbon/ribbonpage.h>

#include <QDebug>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

using vyxribbon::RibbonGroup;
using vyxribbon::RibbonPage;

namespace {

// Fills the Convert tab, opens conversions of the document, starts OCR and follows the install of
// the OCR language data. Conversion commands meet in openConversion(), which hands the document's
// path and a target format to the shared conversion view; their variants differ in the analytics
// events sent first. The OCR command passes a row of checks before its dialog opens. Reports from
// the process-wide install become a state name on an action in the tab row, and a click on that
// action reads the name back to choose between the install's dialog and the OCR command.
constexpr int kConvertGroupSpacing = 12;

} // namespace

// Needs the Hand and Select actions and the Create PDF menu to exist already. The order of the
// addButton() calls is also the order of convertActions(): Create PDF at 0, Word, Excel,
// Powerpoint, Image, PDF/A, More at 6 and Batch Convert at 7. Hand and Select bypass addButton()
// and are not in that list.
void DocPageRibbonTabBar::createConvertGroup(RibbonPage *page)
{
    auto newGroup = [page] {
        RibbonGroup *group = page->addGroup(QString());
        group->setSpacing(kConvertGroupSpacing);
        return group;
    };
    auto addButton = [this](RibbonGroup *group, const char *icon, const QString &text, QMenu *menu = nullptr,
                            QToolButton::ToolButtonPopupMode mode = QToolButton::MenuButtonPopup) {
        QAction *action = group->addAction(lazyIcon(QString::fromLatin1(icon)), text, Qt::ToolButtonTextUnderIcon,
                                           menu, mode);
        setLarge(group, action, true);
        m_convertActions.append(action);
        return action;
    };
    // Names the source of a conversion, ahead of the event for its format: To Word on this tab
    // sends ConvertSource, then ToWord. The slots below keep copies of this lambda, which is fine
    // after the method returns because it holds only the ribbon pointer.
    auto fromConvertTab = [this] {
        sendGa(QStringLiteral("Convert"), QStringLiteral("ConvertSource"), QStringLiteral("FromConvertModule"));
    };

    RibbonGroup *cursor = newGroup();
    // The same action objects as handAction() and selectAction(), not copies, so the checked tool
    // agrees wherever they are shown.
    cursor->addAction(m_actionHand, Qt::ToolButtonTextUnderIcon);
    setLarge(cursor, m_actionHand, false);
    cursor->addAction(m_actionSelect, Qt::ToolButtonTextUnderIcon);
    setLarge(cursor, m_actionSelect, false);

    RibbonGroup *create = newGroup();
    QAction *createPdf = addButton(create, ":/img/ribbonbar/convert/createPdf.svg", tr("&Create PDF"));
    connect(createPdf, &QAction::triggered, m_createPdfMenu, &CreatePdfMenu::onCreateFromFile);

    RibbonGroup *office = newGroup();
    connect(addButton(office, ":/img/ribbonbar/convert/word.svg", tr("&To Word")), &QAction::triggered, this,
            [this, fromConvertTab] {
                fromConvertTab();
                slotToWordGA(false);
            });
    connect(addButton(office, ":/img/ribbonbar/convert/excel.svg", tr("&To Excel")), &QAction::triggered, this,
            [this, fromConvertTab] {
                fromConvertTab();
                slotToExcelGA(false);
            });
    connect(addButton(office, ":/img/ribbonbar/convert/ppt.svg", tr("&To Powerpoint")), &QAction::triggered, this,
            [this, fromConvertTab] {
                fromConvertTab();
                slotToPPTGA(false);
            });

    RibbonGroup *others = newGroup();
    connect(addButton(others, ":/img/ribbonbar/convert/image.svg", tr("&To Image")), &QAction::triggered, this,
            [this, fromConvertTab] {
                fromConvertTab();
                slotToImageGA(false);
            });
    connect(addButton(others, ":/img/ribbonbar/convert/pdf.svg", tr("&To PDF/A")), &QAction::triggered, this,
            &DocPageRibbonTabBar::slotToPDFA);
    m_convertMoreMenu = new QMenu(page);
    m_convertMoreMenu->setWindowFlag(Qt::NoDropShadowWindowHint);
    auto *menuStyle = new MenuStyle;
    // QWidget::setStyle() does not take ownership; the parent makes the style go away with its
    // menu.
    menuStyle->setParent(m_convertMoreMenu);
    m_convertMoreMenu->setStyle(menuStyle);
    m_convertMoreMenu->setFixedWidth(136);
    connect(m_convertMoreMenu->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/convert/rtf.svg")), tr("To RTF")),
            &QAction::triggered, this, [this, fromConvertTab] {
                fromConvertTab();
                slotToRTFGA(false);
            });
    connect(m_convertMoreMenu->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/convert/epub.svg")), tr("To EPUB")),
            &QAction::triggered, this, &DocPageRibbonTabBar::slotToEpub);
    connect(m_convertMoreMenu->addAction(lazyIcon(QStringLiteral(":/img/ribbonbar/convert/txt.svg")), tr("To Text")),
            &QAction::triggered, this, [this, fromConvertTab] {
                fromConvertTab();
                slotToTXTGA(false);
            });
    // With InstantPopup a click just opens the menu, so this action needs no triggered connection.
    addButton(others, ":/img/ribbonbar/convert/more.svg", tr("&More"), m_convertMoreMenu, QToolButton::InstantPopup);

    RibbonGroup *batch = page->addGroup(QString());
    batch->setLastGroup();
    batch->setSpacing(kConvertGroupSpacing);
    connect(addButton(batch, ":/img/ribbonbar/convert/batchConvert.svg", tr("&Batch Convert")), &QAction::triggered,
            this, &DocPageRibbonTabBar::slotBatchConvert);
}

// The type must be a Convert::Type value; it travels as an int and is cast back here. The path is
// read at the time of the call, so a document whose path has changed is converted from its current
// one. Without a controller nothing opens.
void DocPageRibbonTabBar::openConversion(int type)
{
    QSharedPointer<DocBusinessController> docBC = controller();
    if (!docBC)
        return;
    Singleton<ConvertInstance>::instance()->showConvertView(docBC->docInfo().filePath, Convert::Type(type));
}

// The visible tab decides, not the control that was used. ToExcel on the Home tab is sent as
// Home/ToOffice, which loses the format, while the same command with the Comment tab showing is
// sent as Convert/ToExcel.
void DocPageRibbonTabBar::sendOfficeGa(const QString &action)
{
    if (currentPageIndex() == vyx::TabHome)
        sendGa(QStringLiteral("Home"), QStringLiteral("ToOffice"));
    else
        sendGa(QStringLiteral("Convert"), action);
}

void DocPageRibbonTabBar::slotToWord(bool)
{
    openConversion(Convert::Docx);
}

void DocPageRibbonTabBar::slotToExcel(bool)
{
    openConversion(Convert::Xlsx);
}

void DocPageRibbonTabBar::slotToPPT(bool)
{
    openConversion(Convert::Pptx);
}

void DocPageRibbonTabBar::slotToImage(bool)
{
    openConversion(Convert::Jpg);
}

void DocPageRibbonTabBar::slotToTXT(bool)
{
    openConversion(Convert::Txt);
}

// Unlike the other slots without the GA ending, this one sends its format event itself, the same
// as slotToRTFGA().
void DocPageRibbonTabBar::slotToRTF(bool)
{
    sendGa(QStringLiteral("Convert"), QStringLiteral("ToRTF"));
    openConversion(Convert::Rtf);
}

void DocPageRibbonTabBar::slotToPDFA(bool)
{
    openConversion(Convert::PdfA);
}

void DocPageRibbonTabBar::slotToEpub(bool)
{
    openConversion(Convert::Epub);
}

void DocPageRibbonTabBar::slotBatchConvert(bool)
{
    openConversion(Convert::Docx);
}

void DocPageRibbonTabBar::slotToWordGA(bool)
{
    sendOfficeGa(QStringLiteral("ToWord"));
    openConversion(Convert::Docx);
}

void DocPageRibbonTabBar::slotToExcelGA(bool)
{
    sendOfficeGa(QStringLiteral("ToExcel"));
    openConversion(Convert::Xlsx);
}

void DocPageRibbonTabBar::slotToPPTGA(bool)
{
    sendOfficeGa(QStringLiteral("ToPPT"));
    openConversion(Convert::Pptx);
}

void DocPageRibbonTabBar::slotToImageGA(bool)
{
    // Image keeps its own action name on the Home tab, so it does not go through sendOfficeGa().
    sendGa(currentPageIndex() == vyx::TabHome ? QStringLiteral("Home") : QStringLiteral("Convert"),
           QStringLiteral("ToImage"));
    openConversion(Convert::Jpg);
}

void DocPageRibbonTabBar::slotToRTFGA(bool)
{
    sendGa(QStringLiteral("Convert"), QStringLiteral("ToRTF"));
    openConversion(Convert::Rtf);
}

void DocPageRibbonTabBar::slotToTXTGA(bool)
{
    sendGa(QStringLiteral("Convert"), QStringLiteral("ToTXT"));
    openConversion(Convert::Txt);
}

// Sends the ConvertSource event itself, as slotToPDFAGA() does; a caller that sent it first, as
// the Convert tab does for Word, would count the source twice.
void DocPageRibbonTabBar::slotToEpubGA(bool)
{
    sendGa(QStringLiteral("Convert"), QStringLiteral("ConvertSource"), QStringLiteral("FromConvertModule"));
    sendGa(QStringLiteral("Convert"), QStringLiteral("ToEpub"));
    openConversion(Convert::Epub);
}

void DocPageRibbonTabBar::slotToPDFAGA(bool)
{
    sendGa(QStringLiteral("Convert"), QStringLiteral("ToPDF_A"));
    sendGa(QStringLiteral("Convert"), QStringLiteral("ConvertSource"), QStringLiteral("FromConvertModule"));
    openConversion(Convert::PdfA);
}

void DocPageRibbonTabBar::slotToImagePdf(bool)
{
    sendGa(QStringLiteral("Convert"), QStringLiteral("ToImagePDF"));
}

// Each check that stops the command returns at once, so at most one dialog comes up per call. The
// order matters: sign-in comes before everything else, and the question about unsaved changes is
// asked only when no hidden install dialog has to come back.
void DocPageRibbonTabBar::slotActionOrc(bool)
{
    QSharedPointer<DocBusinessController> docBC = controller();
    if (!docBC)
        return;
    if (UserRightsCenter::signInRequired()) {
        sendGa(QStringLiteral("LoginPage"), QStringLiteral("PageSource"), QStringLiteral("FromOcr"));
        UserRightsCenter::instance()->getLoginPop(QPoint(0, 0));
        return;
    }
    // An install of the language data under way whose dialog was hidden: only that dialog comes back.
    QSharedPointer<OcrDownloadProcess> download = OcrDownloadProcess::getInstance();
    if (download->isHidden() && download->isDownload()) {
        download->show();
        return;
    }
    if (docBC->isModify()) {
        const int answer = DialogMgr::InforExec(
            tr("Tips"), tr("The file is not saved. Do you want to save the document and then perform OCR?"),
            TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_CANCEL | DialogDef::DIALOG_BTN_CLOSE,
            {tr("Saving")});
        // This only asks for a save, which may not be finished on return, so OCR does not go on
        // from here. SaveActionOcr tells the save's handler what the save was for. Any other
        // answer ends the command without saving.
        if (answer == 0)
            Q_EMIT docBC->signalCenter()->saveFile(SaveActionOcr);
        return;
    }
    const QSharedPointer<DocumentView> view = docBC->getDocView();
    // Starts at the page being read, or at page 0 when the document has no view.
    OcrWidget::showForDocument(docBC, view ? view->currentPage() : 0, this);
}

// --- the OCR language data install's action at the right end of the tab row ----------------------------------

void DocPageRibbonTabBar::createOcrDownloadAction()
{
    // The null icon has a meaning: onOcrDownProgress() takes it as "not shown" and paints nothing.
    m_actionOcrDownload = addAction(QIcon(), QString(), Qt::ToolButtonIconOnly);
    m_actionOcrDownload->setObjectName(QStringLiteral("ocrDownloadAction"));
    connect(m_actionOcrDownload, &QAction::triggered, this, &DocPageRibbonTabBar::onOcrDownloadClicked);
    setOcrDownActionState(QStringLiteral("Hide"));
    // One install for the whole process: every ribbon follows it; one made while it runs shows nothing until its
    // next report. The install's dialog is a window of its own, which page 1 at start-up does not wait for: nothing
    // can have started an install before then.
    if (AfterFirstPaint::isDone())
        followOcrDownload();
    else
        AfterFirstPaint::run(this, [this] { followOcrDownload(); });
}

// Call it once per ribbon: a second call would connect everything again and handle each report
// twice. With the ribbon as context, the connections end with it while the shared install lives
// on.
void DocPageRibbonTabBar::followOcrDownload()
{
    OcrDownloadProcess *download = OcrDownloadProcess::getInstance().data();
    connect(download, &OcrDownloadProcess::ocrDownloadProcessHiding, this,
            [this] { setOcrDownActionState(QStringLiteral("OcrDowning")); });
    connect(download, &OcrDownloadProcess::ocrDownLoadError, this,
            [this] { setOcrDownActionState(QStringLiteral("OcrDownError")); });
    connect(download, &OcrDownloadProcess::ocrFileDownloadCompletes, this,
            [this] { setOcrDownActionState(QStringLiteral("OcrDownComplete")); });
    connect(download, &OcrDownloadProcess::ocrDownloadCancel, this, [this] {
        // The cancel takes effect 100 ms later, so it also replaces a state set by a report that
        // arrives in between. The timer is bound to the ribbon and does nothing once the ribbon is
        // destroyed.
        QTimer::singleShot(100, this, [this] { setOcrDownActionState(QStringLiteral("OcrDownCancel")); });
    });
    connect(download, &OcrDownloadProcess::ocrDownLoadProgress, this, [this](int percent) {
        // Kept even while the action is hidden, so that the ring is right as soon as "OcrDowning"
        // shows it.
        m_ocrDownPercent = percent;
        onOcrDownProgress();
    });
}

// The name is stored as given. One that matches no branch clears the tooltip but leaves icon and
// visibility as they were.
void DocPageRibbonTabBar::setOcrDownActionState(const QString &state)
{
    if (!m_actionOcrDownload)
        return;
    m_actionOcrDownload->setProperty("state", state);
    QString tip;
    auto show = [this](const QIcon &icon, bool shown) {
        m_actionOcrDownload->setIcon(icon);
        m_actionOcrDownload->setEnabled(shown);
        m_actionOcrDownload->setVisible(shown);
        // The tab row's button does not follow its action's visibility.
        if (QToolButton *button = rightButton(m_actionOcrDownload))
            button->setVisible(shown);
    };
    if (state == QLatin1String("Hide") || state == QLatin1String("OcrDownCancel")) {
        // The null icon also stops later progress reports from painting a ring on the hidden
        // action.
        show(QIcon(), false);
    } else if (state == QLatin1String("OcrDowning")) {
        show(QIcon(QStringLiteral(":/img/ribbonbar/home/ocr.svg")), true);
        tip = tr("Downloading");
        // Only after show(): with the icon still null the call would return without drawing the
        // ring for the percentage already stored.
        onOcrDownProgress();
    } else if (state == QLatin1String("OcrDownComplete")) {
        show(QIcon(QStringLiteral(":/img/common/success.svg")), true);
        tip = tr("download completes");
    } else if (state == QLatin1String("OcrDownError")) {
        show(QIcon(), false);
        tip = tr("download error");
        qWarning() << "OcrDownError";
    }
    m_actionOcrDownload->setToolTip(tip);
}

// The install's progress as a ring around the icon: grey, and green clockwise from twelve o'clock.
void DocPageRibbonTabBar::onOcrDownProgress()
{
    if (!m_actionOcrDownload || m_actionOcrDownload->icon().isNull())
        return;
    // Painting starts from the plain picture each time, so a lower percentage than before leaves
    // no old green behind.
    QPixmap pixmap = QIcon(QStringLiteral(":/img/ribbonbar/home/ocr.svg")).pixmap(QSize(32, 32));
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // A pen 2 wide reaches 1 to each side of its path; the inset keeps the ring from being cut off
    // at the edge.
    const QRectF rect = QRectF(pixmap.rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(Qt::gray, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawArc(rect, 0, 5760);
    if (m_ocrDownPercent != 0) {
        painter.setPen(QPen(Qt::green, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // Angles are in sixteenths of a degree: 1440 is 90 degrees, the top, and a negative span
        // runs clockwise. Each percent takes 48, or 3 degrees, so 50 draws 150 degrees and 99
        // draws 297; from 100 on, 5760 closes the full circle.
        painter.drawArc(rect, 1440, m_ocrDownPercent >= 100 ? -5760 : -48 * m_ocrDownPercent);
    }
    painter.end();
    m_actionOcrDownload->setIcon(QIcon(pixmap));
}

void DocPageRibbonTabBar::onOcrDownloadClicked()
{
    setCurrentPageIndex(vyx::TabHome);
    // Read before the action is hidden, because setOcrDownActionState() overwrites the property
    // with "Hide" and both branches below would then fail.
    const QString state = m_actionOcrDownload->property("state").toString();
    // Hidden before the OCR start, which may open a dialog of its own.
    setOcrDownActionState(QStringLiteral("Hide"));
    if (state == QLatin1String("OcrDowning"))
        OcrDownloadProcess::getInstance()->show();
    else if (state == QLatin1String("OcrDownComplete"))
        slotActionOrc(false);
}
