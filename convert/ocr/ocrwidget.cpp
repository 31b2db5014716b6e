/*
 * Takes an OCR export from the user's choices to the opened result. showForDocument fills the one
 * OcrWidget and shows it modally; onPerformOcrPushButtonClick then writes the choices into the
 * engine's PDF record and starts the export on the job pool. The engine answers by signals:
 * ocrStart opens an OcrProcessWidget for the run, while ocrSucess and ocrError report how it ended
 * and remove the temporary input copy. m_cancelled and m_progressDialogId link the slots of one
 * run. Pages are 0-based except in the spin boxes, which count from 1.
 */
#include "convert/ocr/ocrwidget.h"

#include "app/jobpool.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "convert/ocr/ocrdownloadprocess.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "services/analytics/gadealer.h"
#include "widgets/dialogmgr.h"
#include "widgets/textdialogwidget.h"
#include "widgets/vyxcomboboxcheck.h"
#include "widgets/widgetsignalsmanager.h"

#include <ocr/ocrlibrary.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

// onOcrError compares the engine's error text with this one to tell a cancel from a failure, so it
// must stay untranslated and match to the last character.
const char *const kCancelled = "The operation was canceled.";
const char *const kTipIcon = ":/img/common/tip-info.svg";

// One row of the language list. The shown text is only marked for translation in the table and
// goes through tr() when the combo box is filled; the engine name is never translated.
struct Language
{
    const char *shown;
    const char *engine;
};

// Shown texts and engine names, in row order; the settings store the row numbers.
const Language kLanguages[] = {
    {QT_TRANSLATE_NOOP("OcrWidget", "Arabic"), "Arabic"},
    {QT_TRANSLATE_NOOP("OcrWidget", "Chinese Simplified"), "ChinesePRC"},
    {QT_TRANSLATE_NOOP("OcrWidget", "Chinese Traditional"), "ChineseTaiwan"},
    {QT_TRANSLATE_NOOP("OcrWidget", "Dutch"), "Dutch"},
    {QT_TRANSLATE_NOOP("OcrWidget", "English"), "English"},
    {QT_TRANSLATE_NOOP("OcrWidget", "French"), "French"},
    {QT_TRANSLATE_NOOP("OcrWidget", "German"), "German"},
    {QT_TRANSLATE_NOOP("OcrWidget", "Indonesian"), "Indonesian"},
    {QT_TRANSLATE_NOOP("OcrWidget", "Italian"), "Italian"},
    {QT_TRANSLATE_NOOP("OcrWidget", "Japanese"), "Japanese"},
    {QT_TRANSLATE_NOOP("OcrWidget", "Korean"), "Korean"},
    {QT_TRANSLATE_NOOP("OcrWidget", "Portuguese"), "PortugueseStandard"},
    {QT_TRANSLATE_NOOP("OcrWidget", "Russian"), "Russian"},
    {QT_TRANSLATE_NOOP("OcrWidget", "Spanish"), "Spanish"},
    {QT_TRANSLATE_NOOP("OcrWidget", "Thai"), "Thai"},
    {QT_TRANSLATE_NOOP("OcrWidget", "Turkish"), "Turkish"},
};
// Index of English in kLanguages, counted from 0 (Arabic 0, two Chinese rows, Dutch 3, English 4).
// A row inserted above it must raise this number.
constexpr int kEnglishRow = 4;

// Does nothing when there is no GaDealer instance, so callers need no check of their own.
void sendGa(const QString &category, const QString &action, const QString &label)
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(category, action, label, false);
}

// A free function has no tr(), so the translation context is named here.
QString appTitle()
{
    return QCoreApplication::translate("OcrWidget", "Corvandell PDF");
}

QPushButton *tipButton(QWidget *parent, const QString &name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(16, 16);
    return button;
}

} // namespace

// --- OcrMessageBox ---------------------------------------------------------------------------------------------

OcrMessageBox::OcrMessageBox(QWidget *parent) : AbsDialogWidget(parent)
{
    setObjectName(QStringLiteral("OcrMessageBox"));
    setFixedSize(480, 204);
    setWindowTitle(QStringLiteral("Form"));
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(12);
    m_image = new QLabel(QStringLiteral("l"), this);
    m_image->setObjectName(QStringLiteral("label_image"));
    m_image->setFixedSize(48, 48);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("label_text"));
    m_text->setFixedWidth(432);
    m_text->setMinimumHeight(48);
    m_text->setMaximumHeight(204);
    m_text->setWordWrap(true);
    layout->addWidget(m_image);
    layout->addWidget(m_text);
    connect(this, &AbsDialogWidget::SigButtonClicked, this, &OcrMessageBox::onSigButtonClicked);
}

// The pixmap is ignored: the box is the same as that of correct().
void OcrMessageBox::info(const QString &title, const QString &text, const QPixmap &)
{
    DialogMgr::InforShow(title, text, TextDialogWidget::TXT_DLG_CHECKED, 0x300);
}

void OcrMessageBox::correct(const QString &title, const QString &text)
{
    DialogMgr::InforShow(title, text, TextDialogWidget::TXT_DLG_CHECKED, 0x300);
}

void OcrMessageBox::warnning(const QString &title, const QString &text)
{
    DialogMgr::InforShow(title, text, TextDialogWidget::TXT_DLG_WARN, 0x300);
}

void OcrMessageBox::error(const QString &title, const QString &text)
{
    DialogMgr::InforShow(title, text, TextDialogWidget::TXT_DLG_ERROR, 0x300);
}

void OcrMessageBox::setText(const QString &text)
{
    m_text->setText(text);
}

void OcrMessageBox::setImage(const QPixmap &image)
{
    m_image->setPixmap(image);
}

// Other button ids leave the box open.
void OcrMessageBox::onSigButtonClicked(int id)
{
    if (id == 0x200)
        DialogMgr::DialogHide(GetDialogID(), -1);
}

// --- OcrProcessWidget ------------------------------------------------------------------------------------------

OcrProcessWidget::OcrProcessWidget(QWidget *parent) : AbsDialogWidget(parent)
{
    setObjectName(QStringLiteral("OcrProcessWidget"));
    resize(480, 208);
    setMaximumSize(480, 208);
    setWindowTitle(tr("OCR Recognizing"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->addStretch();
    m_label = new QLabel(tr("Processing: %1%...").arg(0), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setFixedSize(432, 22);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setFixedSize(432, 6);
    // The engine's progress is a percentage and goes into the bar unscaled.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    layout->addWidget(m_label);
    layout->addWidget(m_progress);
    layout->addStretch();
    qDebug() << "OcrProcessWidget";

    // The bridge outlives this widget, which is made anew for each run. Qt drops these connections
    // when the widget is destroyed, so an old one gets no progress of a later run.
    OcrCallback *bridge = OcrCallback::GetInstance();
    connect(bridge, &OcrCallback::ocrProgress, this, &OcrProcessWidget::onProgressUpdate);
    connect(bridge, &OcrCallback::ocrComplete, this, &OcrProcessWidget::onComplete);
    connect(this, &AbsDialogWidget::SigButtonClicked, this, &OcrProcessWidget::onCancelButtonClicked);
}

OcrProcessWidget::~OcrProcessWidget()
{
    qDebug() << "~OcrProcessWidget";
}

void OcrProcessWidget::onProgressUpdate(int progress)
{
    m_label->setText(tr("Processing: %1%...").arg(progress));
    m_progress->setValue(progress);
}

// Before completion this asks the engine to stop and tells OcrWidget through cancelRequested;
// after it, it only resets the bar and hides the dialog. The button signal, the title bar's close
// and the check of the dialog's result in onOcrStart all lead here, so one cancel may pass through
// more than once.
void OcrProcessWidget::onCancelButtonClicked(int)
{
    if (!m_completed) {
        OcrCallback::GetInstance()->cancelOcr();
        emit cancelRequested();
    }
    m_progress->setValue(0);
    DialogMgr::DialogHide(GetDialogID(), -1);
}

// 0x100 is also the result that onOcrStart treats as a close.
void OcrProcessWidget::DialogCloseClicked()
{
    onCancelButtonClicked(0x100);
}

void OcrProcessWidget::onComplete()
{
    // The recognition reached its end: the frame's close that follows is no cancel.
    m_completed = true;
    // Must follow the flag: hiding ends the modal dialog, and an onCancelButtonClicked reached
    // from there would otherwise cancel a finished run.
    DialogMgr::DialogHide(GetDialogID(), -1);
}

// --- OcrWidget -------------------------------------------------------------------------------------------------

QMutex OcrWidget::s_mutex;
// Callers get a shared pointer of their own, so a dialog still in use survives releaseInstance.
QSharedPointer<OcrWidget> OcrWidget::s_instance;

// The lock spans both the test and the creation, so two callers cannot each build a dialog.
QSharedPointer<OcrWidget> OcrWidget::getInstance()
{
    QMutexLocker locker(&s_mutex);
    if (!s_instance)
        s_instance = QSharedPointer<OcrWidget>(new OcrWidget);
    return s_instance;
}

// Drops only the reference held here; the next getInstance builds a new dialog. If it was the last
// reference, the destructor runs with s_mutex locked and so must not call getInstance, since a
// QMutex is not recursive by default.
void OcrWidget::releaseInstance()
{
    QMutexLocker locker(&s_mutex);
    s_instance.reset();
}

OcrWidget::OcrWidget(QWidget *parent) : AbsDialogWidget(parent)
{
    // The order matters: buildForm creates the widgets, the language rows are added next, and
    // initUi can then tick the English row.
    buildForm();
    setObjectName(QStringLiteral("OcrWidget"));
    QStringList shown;
    for (const Language &language : kLanguages)
        shown.append(tr(language.shown));
    m_languages->addItems(shown);
    initUi();

    // Connected after initUi, which sets the state of the spin boxes itself.
    connect(m_pageRange, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &OcrWidget::onComboBoxPageRangeIndexChanged);
    // The export runs on a pool thread. Qt queues a signal emitted there to the thread of this
    // widget, so the slots may touch widgets and open dialogs.
    PdfOcrEngine *engine = PdfOcrEngine::getInstance();
    connect(engine, &PdfOcrEngine::ocrSucess, this, &OcrWidget::onOcrSucess);
    connect(engine, &PdfOcrEngine::ocrStart, this, &OcrWidget::onOcrStart);
    connect(engine, &PdfOcrEngine::ocrError, this, &OcrWidget::onOcrError);
    connect(this, &AbsDialogWidget::SigButtonClicked, this, &OcrWidget::onSigButtonClicked);
}

OcrWidget::~OcrWidget() = default;

// Creates the widgets and lays them out in three grid rows: scan option, page range, languages.
// The choices and the lasting state are left to initUi, which runs again for each showing. The
// widgets have the dialog as parent and are deleted with it.
void OcrWidget::buildForm()
{
    resize(480, 379);
    setMaximumSize(480, 444);
    setWindowTitle(tr("OCR PDF"));
    QFont plain = font();
    plain.setWeight(QFont::Normal);
    plain.setKerning(false);
    setFont(plain);
    // Copied from the plain font, so the titles go without kerning too.
    QFont bold = plain;
    bold.setWeight(QFont::Bold);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(16);
    grid->setContentsMargins(24, 24, 24, 24);

    auto boldLabel = [this, &bold](const QString &name, const QString &text) {
        auto *label = new QLabel(text, this);
        label->setObjectName(name);
        label->setFont(bold);
        return label;
    };

    auto *scan = new QVBoxLayout;
    scan->setObjectName(QStringLiteral("verticalLayout_2"));
    scan->setSpacing(8);
    QLabel *scanTitle = boldLabel(QStringLiteral("label"), tr("Scan Option"));
    scanTitle->setFixedSize(432, 22);
    scan->addWidget(scanTitle);
    // This button and m_searchable have the same parent, which makes Qt treat them as one
    // exclusive group: checking one clears the other.
    m_editable = new QRadioButton(tr("Scan to editable text"), this);
    m_editable->setObjectName(QStringLiteral("radioButtonEditableText"));
    m_editable->setFixedHeight(20);
    m_editableTip = tipButton(this, QStringLiteral("pushButtonEditableText"));
    auto *editableRow = new QHBoxLayout;
    editableRow->setObjectName(QStringLiteral("horizontalLayout"));
    editableRow->addWidget(m_editable);
    editableRow->addWidget(m_editableTip);
    editableRow->addStretch();
    scan->addLayout(editableRow);
    m_searchable = new QRadioButton(tr("Scan to searchable text in image"), this);
    m_searchable->setObjectName(QStringLiteral("radioButtonSearchableText"));
    m_searchable->setFixedHeight(20);
    m_searchableTip = tipButton(this, QStringLiteral("pushButtonSearchableText"));
    auto *searchableRow = new QHBoxLayout;
    searchableRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    searchableRow->addWidget(m_searchable);
    searchableRow->addWidget(m_searchableTip);
    searchableRow->addStretch();
    scan->addLayout(searchableRow);
    grid->addLayout(scan, 0, 0);

    auto *range = new QVBoxLayout;
    range->setObjectName(QStringLiteral("verticalLayout_3"));
    range->setSpacing(8);
    QLabel *rangeTitle = boldLabel(QStringLiteral("label_2"), tr("Page Range"));
    rangeTitle->setFixedSize(432, 22);
    range->addWidget(rangeTitle);
    m_pageRange = new QComboBox(this);
    m_pageRange->setObjectName(QStringLiteral("comboBoxPageRange"));
    m_pageRange->setFixedHeight(32);
    range->addWidget(m_pageRange);
    auto *spins = new QHBoxLayout;
    spins->setObjectName(QStringLiteral("horizontalLayout_4"));
    m_startPage = new QSpinBox(this);
    m_startPage->setObjectName(QStringLiteral("spinBoxStartPage"));
    m_startPage->setFixedSize(174, 32);
    auto *dash = new QLabel(this);
    dash->setObjectName(QStringLiteral("label_3"));
    dash->setFixedHeight(32);
    m_endPage = new QSpinBox(this);
    m_endPage->setObjectName(QStringLiteral("spinBoxEndPage"));
    m_endPage->setFixedSize(174, 32);
    spins->addWidget(m_startPage);
    spins->addWidget(dash);
    spins->addWidget(m_endPage);
    range->addLayout(spins);
    grid->addLayout(range, 1, 0);

    auto *language = new QVBoxLayout;
    language->setObjectName(QStringLiteral("verticalLayout"));
    language->setSpacing(8);
    QLabel *languageTitle = boldLabel(QStringLiteral("label_4"), tr("Language Recognition"));
    languageTitle->setFixedHeight(22);
    language->addWidget(languageTitle);
    m_languages = new VyxComboBoxCheck(this);
    m_languages->setObjectName(QStringLiteral("OcrLanguagesComboBox"));
    m_languages->setFixedHeight(32);
    language->addWidget(m_languages);
    auto *tipRow = new QHBoxLayout;
    tipRow->setObjectName(QStringLiteral("horizontalLayout_5"));
    m_languageTip = tipButton(this, QStringLiteral("pushButtonOcrLanguageTip"));
    auto *tip = new QLabel(tr("More than three languages will slow down OCR recognition speed."), this);
    tip->setObjectName(QStringLiteral("labelOcrLanguageTip"));
    // Wrapped: at larger fonts or in longer translations the note does not fit one line.
    tip->setWordWrap(true);
    tip->setFixedWidth(412);
    tip->setMinimumHeight(20);
    tipRow->addWidget(m_languageTip);
    tipRow->addWidget(tip);
    language->addLayout(tipRow);
    grid->addLayout(language, 2, 0);
}

// Returns the form to its starting choices: English, the current page, and editable text where the
// library supports it. It runs in the constructor and again before each showing, because the one
// dialog would otherwise keep the choices made for the previous document. Page count, password and
// input file are set separately.
void OcrWidget::initUi()
{
    m_languages->clearState();
    m_languages->setCheckedItem(kEnglishRow);

    // Clearing and refilling change the current index; with signals blocked,
    // onComboBoxPageRangeIndexChanged does not run on a half-filled list.
    m_pageRange->blockSignals(true);
    m_pageRange->clear();
    m_pageRange->addItems({tr("Current Page"), tr("All pages"), tr("Custom")});
    m_pageRange->blockSignals(false);
    m_pageRange->setCurrentIndex(0);

    const QIcon icon(QString::fromLatin1(kTipIcon));
    for (QPushButton *button : {m_editableTip, m_searchableTip, m_languageTip}) {
        button->setIcon(icon);
        button->setFlat(true);
        button->setFixedSize(16, 16);
        button->setIconSize(QSize(16, 16));
    }

    m_editable->setText(tr("Scan to editable text "));
    m_editableTip->setToolTip(tr("Text in PDF images can only be edited and searched after scanning."));
    m_searchable->setText(tr("Scan to searchable text in image"));
    m_searchableTip->setToolTip(tr("Text in PDF images can only be searched  after scanning."));
    // A mode the OCR library cannot make is shown, but cannot be chosen.
    const bool editable = OcrPdfExportModeSupported(OcrPdfParams::Editable);
    m_editable->setEnabled(editable);
    m_editable->setChecked(editable);
    // Qt does not let the checked button of an exclusive group be unchecked directly. If editable
    // text was checked and is not supported, the line above changes nothing, and it is this
    // setChecked(true) that clears it.
    m_searchable->setChecked(!editable);

    // Done by hand, since the combo box cannot be relied on to signal: filling an empty one
    // already selects row 0, so setting index 0 afterwards changes nothing.
    m_startPage->setEnabled(false);
    m_endPage->setEnabled(false);
}

// The spin boxes take page numbers from 1 to count; getPages uses the stored count for the whole
// document and for its upper limit.
void OcrWidget::setPageCount(int count)
{
    m_pageCount = count;
    m_startPage->setRange(1, count);
    m_endPage->setRange(1, count);
}

// Takes a 0-based page and enters it in the spin boxes counted from 1, so page 4 becomes 5. A
// negative page, meaning none, leaves the former values.
void OcrWidget::setCurrentPage(int page)
{
    if (page < 0)
        return;
    m_currentPage = page;
    m_startPage->setValue(page + 1);
    m_endPage->setValue(page + 1);
}

// Same order as the combo box rows, so a row number is also an index into this list;
// getOcrLanguages depends on it.
QStringList OcrWidget::engineLanguages()
{
    QStringList names;
    for (const Language &language : kLanguages)
        names.append(QString::fromLatin1(language.engine));
    return names;
}

void OcrWidget::getOcrLanguages(QList<QString> &languages) const
{
    languages.clear();
    const QStringList names = engineLanguages();
    const QStringList rows = m_languages->getCheckedItem();
    for (const QString &row : rows) {
        // The combo box reports ticked rows as number strings: "4" gives English, "12" gives
        // Russian. Numbers outside the table are skipped.
        const int index = row.toInt();
        if (index >= 0 && index < names.size())
            languages.append(names.at(index));
    }
}

// Fills the list with 0-based pages for the chosen range. For a custom range that is not valid it
// shows the reason itself and leaves the list empty, so callers only test for empty and add no
// message.
void OcrWidget::getPages(QList<int> &pages)
{
    pages.clear();
    switch (m_pageRange->currentIndex()) {
    case 0:
        pages.append(m_currentPage);
        return;
    case 1:
        for (int page = 0; page < m_pageCount; ++page)
            pages.append(page);
        return;
    default:
        break;
    }
    const int start = m_startPage->value();
    const int end = m_endPage->value();
    if (start > end) {
        qDebug() << "Ocr page select error: start page < end page";
        DialogMgr::InforShow(appTitle(), tr("The start page number cannot be greater than the end page number"),
                             TextDialogWidget::TXT_DLG_ERROR, 0x300);
        return;
    }
    // Checking the end is enough, because start is not greater than end at this point.
    if (end > m_pageCount) {
        qDebug() << "Ocr page select error: over page ranger";
        DialogMgr::InforShow(appTitle(), tr("There is no page number in this document."),
                             TextDialogWidget::TXT_DLG_ERROR, 0x300);
        return;
    }
    // Turns the inclusive range counted from 1 into 0-based pages: 3 to 5 gives 2, 3, 4.
    for (int page = start - 1; page < end; ++page)
        pages.append(page);
}

// Tells whether the dialog may end with this button id. Only 0, the result on which
// showForDocument starts the export, is checked; a cancel or close always passes. Refusing here
// keeps the dialog open, so the user can correct the entry without losing the other choices.
bool OcrWidget::mayEndWith(int id)
{
    if (id != 0)
        return true;
    QList<QString> languages;
    getOcrLanguages(languages);
    if (languages.isEmpty()) {
        OcrMessageBox::warnning(appTitle(), tr("Please select at least one language"));
        return false;
    }
    // Index 2 is the custom range, the only one that depends on typed numbers. getPages is run
    // just for its checks and its message; the pages are collected again when the export is set
    // up.
    if (m_pageRange->currentIndex() != 2)
        return true;
    QList<int> pages;
    getPages(pages);
    return !pages.isEmpty();
}

// Finds a file name not yet in use. The folder must end with a slash, as the parts are simply
// joined. completeBaseName cuts only the last suffix: a.b.pdf gives a.b_OCR.pdf, and if that
// exists a.b_OCR(1).pdf, then a.b_OCR(2).pdf.
QString OcrWidget::outputPathFor(const QString &folder, const QString &input)
{
    const QString base = QFileInfo(input).completeBaseName();
    QString path = folder + base + QStringLiteral("_OCR.pdf");
    for (int counter = 1; QFile::exists(path); ++counter)
        path = folder + base + QStringLiteral("_OCR(%1).pdf").arg(counter);
    return path;
}

// Runs after the dialog has ended. It fills the engine's PDF record and queues the export; each
// early return leaves the run unstarted. exportFile is given only the format, so the settings
// reach it through this record.
void OcrWidget::onPerformOcrPushButtonClick()
{
    // Forgets the progress dialog of the previous run, so an error that comes before a new one
    // opens does not try to hide the old one.
    m_progressDialogId.clear();
    PdfOcrEngine *engine = PdfOcrEngine::getInstance();
    // Null when the engine has no record for the format or when the record is of another class.
    auto params = engine->getOcrParams(PdfOcrEngine::Pdf).dynamicCast<OcrPdfParams>();
    if (!params) {
        qDebug() << "pdfParams is null";
        return;
    }
    QList<QString> languages;
    getOcrLanguages(languages);
    // mayEndWith has already checked this for the dialog's button; the test here covers a direct
    // call.
    if (languages.isEmpty()) {
        OcrMessageBox::warnning(appTitle(), tr("Please select at least one language"));
        return;
    }
    const QString label = languages.join(QLatin1Char('_'));
    if (m_editable->isChecked()) {
        sendGa(QStringLiteral("OCR"), QStringLiteral("Editable"), label);
        params->setExportMode(OcrPdfParams::Editable);
    } else if (m_searchable->isChecked()) {
        sendGa(QStringLiteral("OCR"), QStringLiteral("Searchable"), label);
        params->setExportMode(OcrPdfParams::Searchable);
    }
    // These two replace the record's defaults, scenario 1 and 96 dpi, on each run.
    params->setScenario(OcrPdfParams::ExportScenario(0));
    params->setPdfDpi(300);

    // The language data comes in Debian packages; a missing one is offered for installation instead of a run
    // that would only fail.
    const QStringList missing = PdfOcrEngine::missingPackages(languages);
    if (!missing.isEmpty()) {
        OcrDownloadWidget::offerInstall(missing);
        return;
    }

    // The closing slash is needed by outputPathFor.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/ocrTemp/");
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder)) {
            qDebug() << "Failed to create folder.";
            OcrMessageBox::warnning(appTitle(), tr("Failed to create temp folder"));
            return;
        }
        qDebug() << "Folder created successfully.";
    }
    QList<int> pages;
    params->setFilePassword(m_password);
    params->setInputFilename(m_inputFile);
    params->setOutFilename(outputPathFor(folder, m_inputFile));
    getPages(pages);
    params->setPages(pages);
    params->setOcrLanguages(languages);
    // An empty list stands for all pages in OcrParams, so going on after a refused range would
    // recognise the whole document.
    if (pages.isEmpty())
        return;
    // Everything must be in the record before this line, as the job may start at once on another
    // thread. The lambda captures nothing and asks for the engine again, so it does not depend on
    // this dialog staying alive.
    jobPool()->start([] { PdfOcrEngine::getInstance()->exportFile(PdfOcrEngine::Pdf); });
}

void OcrWidget::onCaneclPushButtonClick()
{
    DialogMgr::DialogHide(GetDialogID(), -1);
}

// The page numbers can be edited only for index 2, the custom range.
void OcrWidget::onComboBoxPageRangeIndexChanged(int index)
{
    m_startPage->setEnabled(index == 2);
    m_endPage->setEnabled(index == 2);
}

// Empty because the buttons are handled through mayEndWith and the result of DialogExec.
void OcrWidget::onSigButtonClicked(int) {}

// Shows the progress dialog for a PDF run and stays inside DialogExec until that dialog ends.
// Other slots, onOcrSucess among them, can run from its event loop in the meantime.
void OcrWidget::onOcrStart(PdfOcrEngine::ExportFile type)
{
    if (type != PdfOcrEngine::Pdf)
        return;
    if (DialogMgr::dialogFrame(GetDialogID()))
        DialogMgr::DialogHide(GetDialogID(), -1);
    // Cleared before the dialog opens, so a cancel of the previous run does not discard this one's
    // result.
    m_cancelled = false;
    QSharedPointer<OcrProcessWidget> progress(new OcrProcessWidget);
    // The flag is set the moment the user cancels, not from the dialog's result below, because
    // onOcrSucess may come before DialogExec returns.
    connect(progress.data(), &OcrProcessWidget::cancelRequested, this, [this] { m_cancelled = true; });
    // Only the id is kept, since the widget belongs to this function; onOcrError uses it to hide
    // the dialog.
    m_progressDialogId = progress->GetDialogID();
    const int result = DialogMgr::DialogExec(progress, 0x500);
    // Cancel and the title bar's close ask the engine to stop; a hide at the end of the run does not.
    if (result == 0x400 || result == 0x100)
        progress->onCancelButtonClicked(result);
}

// Ends a run that produced a file. Normally the file is announced for opening; after a cancel it
// is deleted and the run is counted as cancelled, not as a success.
void OcrWidget::onOcrSucess(PdfOcrEngine::ExportFile type, QString outFileName)
{
    if (type != PdfOcrEngine::Pdf)
        return;
    removeInputCopy();
    if (m_cancelled) {
        // The run ended before the user's cancel reached it; the user still asked for nothing.
        qDebug() << "ocr result of a cancelled run dropped" << outFileName;
        QFile::remove(outFileName);
        sendGa(QStringLiteral("OCRDownload"), QStringLiteral("ScanOption"), QStringLiteral("OCRCancel"));
        return;
    }
    sendGa(QStringLiteral("OCRDownload"), QStringLiteral("ScanOption"), QStringLiteral("OCRSuccess"));
    qDebug() << "ocr sucess" << outFileName;
    // The record is read, changed and written back so its other fields keep their values. This is
    // done before the file is announced below, so the origin is already set when it is opened.
    if (auto ga = Singleton<GaDealer>::instance()) {
        OpenFileGaInfo info = ga->openInfo();
        info.openFrom = QStringLiteral("FromOCR");
        ga->setOpenInfo(info);
    }
    WidgetSignalsManager::getInstance()->sendWidget(QString(), QStringLiteral("openOCRFile"), outFileName);
}

// An empty m_inputCopy means the run read the document itself, which must not be deleted.
void OcrWidget::removeInputCopy()
{
    // The result is a file of its own; nothing reads the copy once the run has ended.
    if (!m_inputCopy.isEmpty())
        QFile::remove(m_inputCopy);
    // Forgotten at once, so a later call cannot delete a new file of the same name.
    m_inputCopy.clear();
}

// Ends a run without a result. A cancel also arrives here, known by its text: it is only counted,
// as the user needs no message about it. For a failure the progress dialog is hidden first, so
// that the error box does not appear over a run that looks alive.
void OcrWidget::onOcrError(PdfOcrEngine::ExportFile type, QString, QString errorInfo, int)
{
    if (type != PdfOcrEngine::Pdf)
        return;
    removeInputCopy();
    qDebug() << " OcrWidget::onOcrError" << errorInfo;
    if (errorInfo != QLatin1String(kCancelled)) {
        sendGa(QStringLiteral("OCRDownload"), QStringLiteral("ScanOption"), QStringLiteral("OCRFailed"));
        if (!m_progressDialogId.isEmpty())
            DialogMgr::DialogHide(m_progressDialogId, -1);
        OcrMessageBox::error(appTitle(), errorInfo);
    } else {
        sendGa(QStringLiteral("OCRDownload"), QStringLiteral("ScanOption"), QStringLiteral("OCRCancel"));
    }
}

// Entry point for a document: checks the permission and the English data, resets the shared
// dialog, chooses the input file, then shows the dialog modally. A missing document or permission
// ends it before the dialog is touched.
void OcrWidget::showForDocument(const QSharedPointer<DocBusinessController> &controller, int currentPage,
                                QWidget *owner)
{
    if (!controller || !controller->doc())
        return;
    if (!controller->checkPermissionWidthUI(PermissionKind::CopyText, QString()))
        return;
    // English is the language initUi ticks, so its data is required before the dialog opens. The
    // other languages are checked in onPerformOcrPushButtonClick, once the user has chosen.
    const QStringList missing = PdfOcrEngine::missingPackages({QStringLiteral("English")});
    if (!missing.isEmpty()) {
        OcrDownloadWidget::offerInstall(missing);
        return;
    }
    // This reference keeps the dialog alive while it is shown, even if releaseInstance is called
    // meanwhile.
    QSharedPointer<OcrWidget> dialog = getInstance();
    if (!dialog)
        return;
    const PdfDocInfo info = controller->docInfo();
    dialog->initUi();
    dialog->setCurrentPage(currentPage);
    dialog->setPageCount(info.pageCount);
    dialog->setPassword(info.openPassword);

    // Stays the document's own path unless a working copy is found and copied below.
    QString input = info.filePath;
    bool ownCopy = false;
    const QString saved = PdfCommon::SavedStateOf(info.filePath);
    if (saved != info.filePath) {
        // The edited document's working copy is what the user sees; it is recognised under the document's name.
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/ocrSaveTemp/");
        QDir dir(folder);
        dir.mkpath(QStringLiteral("."));
        // The folder is emptied first because QFile::copy does not overwrite: a leftover file of
        // the same name would make the copy fail.
        const QStringList old = dir.entryList(QDir::Files);
        for (const QString &name : old)
            dir.remove(name);
        // The result's name comes from the input's name, so the copy must carry the document's:
        // report.pdf is copied to ocrSaveTemp/report.pdf and its result becomes
        // ocrTemp/report_OCR.pdf.
        const QString copy = folder + QFileInfo(info.filePath).completeBaseName() + QStringLiteral(".pdf");
        if (QFile::copy(saved, copy)) {
            input = copy;
            ownCopy = true;
        }
    }
    // The flag marks the input as a temporary copy; it is true only if the copy succeeded, so the
    // user's own file is not marked for removal.
    dialog->setInputFilename(input, ownCopy);
    // One dialog for the program: it belongs to the window of the document it is shown for, not the one it was
    // first shown over (or whichever is active while a file dialog hands the focus back).
    dialog->setOwnerWidget(owner ? owner->window() : nullptr);
    sendGa(QStringLiteral("OCRDownload"), QStringLiteral("OCRWindows"), QString());
    // Blocks until the dialog ends. Result 0 has passed mayEndWith, so a language is ticked and a
    // custom range is valid when the export is set up.
    if (DialogMgr::DialogExec(dialog, 0x500, {tr("Perform OCR")}) == 0)
        dialog->onPerformOcrPushButtonClick();
}
