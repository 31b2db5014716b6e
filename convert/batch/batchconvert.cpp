/*
 * Converts a list of PDFs to one target, one row after another. Files enter through setConverts,
 * and checkFile decides whether a row is ready, locked or unreadable. taskConverting starts a
 * row's job on a pool thread; its end arrives through the library's status signal, the OCR signals
 * or the queued onJobEnded, and the first of them to reach endRow closes the row and lets
 * checkTaskFinished go on. m_convertState is 2 when idle, 1 during a run over the list and 0 while
 * a single row is repeated. m_currentJobId separates the current job's reports from all others.
 */
#include "convert/batch/batchconvert.h"

#include "app/jobpool.h"
#include "app/nornabasedata.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/convertconfig.h"
#include "config/pdfclientconfig.h"
#include "config/pdfconvertconfig.h"
#include "convert/abstractconvert.h"
#include "convert/batch/batchbottom.h"
#include "convert/batch/convertitem.h"
#include "convert/batch/convertsetting.h"
#include "convert/convertbusinesscontroller.h"
#include "convert/ocr/ocrdownloadprocess.h"
#include "convert/ocr/openocr.h"
#include "document/docbusinesscontroller.h"
#include "document/passworddialogwidget.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"
#include "widgets/dialogmgr.h"
#include "widgets/openfolder.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

namespace {

// Both sheets select the stacked widget by the object name that buildForm gives it; renaming the
// widget there would leave it unstyled.
const QString kHighlightSheet = QStringLiteral(
    "QStackedWidget#ConvertStackedWidget{background-color: #e5f5f0;border: 2px dashed  #00ad6f;border-radius: 4px;}  ");
const QString kNormalSheet = QStringLiteral(
    "QStackedWidget#ConvertStackedWidget{background-color: #FFFFFF;border: 1px solid  #dbdce0;border-radius: 4px;}  ");

ConvertConfig *convertConfig()
{
    return Singleton<PDFClientConfig>::instance()->convertConfig();
}

appConfig *applicationConfig()
{
    return Singleton<PDFClientConfig>::instance()->appCfg();
}

// The "Custom" settings with out-of-range values read as their factory values.
PdfConvertConfig customSettings()
{
    PdfConvertConfig values;
    const QSharedPointer<NornaBaseData> record = convertConfig()->getConfig(ConvertConfig::CustomConfig);
    // Without a stored record the fields keep the constructor's zeros. Stored or not, the values
    // go through normalize, so callers need no range checks of their own.
    if (PdfConvertConfig *stored = record->GetTypedArguments<PdfConvertConfig>())
        values = *stored;
    ConvertSettingValues::normalize(&values);
    return values;
}

// The record is new and only its OCR mode is set. Its other fields are constructor zeros, not the
// user's settings, so it is saved under OcrSave.
void storeOcrMode(int mode)
{
    QSharedPointer<NornaBaseData> data = NornaBaseData::CreateData(0);
    data->CreateArguments<PdfConvertConfig>()->ocr = mode;
    convertConfig()->save(ConvertConfig::OcrSave, data);
}

void sendGa(const QString &category, const QString &action, const QString &label)
{
    Singleton<GaDealer>::instance()->sendGaData(category, action, label, false);
}

// Relies on the image targets standing next to each other in the enum, from Jpg to Tiff.
bool isImageTarget(int type)
{
    return type >= Convert::Jpg && type <= Convert::Tiff;
}

// EPUB and PDF/A always convert the whole file.
bool takesPageRange(int type)
{
    return type != Convert::Epub && type != Convert::PdfA;
}

// A PDF/A file cannot be encrypted: written from a file that withholds any right, it would grant them all.
ConvertItem::Rights neededRights(int type)
{
    return type == Convert::PdfA ? ConvertItem::EveryRight : ConvertItem::CopyRights;
}

// The rights of a file read with a password it accepted; copyGranted where that password counts for the copy right.
ConvertItem::Rights rightsOf(const PdfDocInfo &info, bool copyGranted)
{
    // Full access or the right to extract pages counts as every right. Below that, a file that
    // allows copying text gets the copy right even when copyGranted is false.
    if (info.fullAccess || info.isExtractPagePermission())
        return ConvertItem::EveryRight;
    return copyGranted || info.isCopyTextPermission() ? ConvertItem::CopyRights : ConvertItem::NoRights;
}

QLabel *headerLabel(const QString &text, const char *name, int width, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFixedSize(width, 20);
    return label;
}

} // namespace

// The path is worked out once and kept. It is not created here: outputFolderOf makes it when the
// first job needs it.
QString BatchConvert::defaultOutputDir()
{
    static const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/Corvandell PDF/Convert/");
    return folder;
}

BatchConvert::BatchConvert(ConvertBusinessController *controller, QWidget *parent)
    : AbsDialogWidget(parent)
    , m_bottom(new BatchBottom(this))
    , m_controller(controller)
{
    // Creates the add and clear buttons and the list, so it must run before the connections below
    // use them.
    buildForm();
    setWindowTitle(QStringLiteral("Convert"));
    setAcceptDrops(true);

    m_outputDir = defaultOutputDir();
    showFolderField();
    m_bottom->OutDirShow->installEventFilter(this);
    m_bottom->OutDirShow->setVisible(false);
    m_bottom->SelectOutDir->setVisible(false);
    // No target until a caller or the user chooses one.
    m_bottom->ConvOutFmatCBox->setCurrentIndex(-1);

    connect(m_bottom->OutDirShow, &QLineEdit::editingFinished, this, &BatchConvert::takeFolderField);
    connect(this, &AbsDialogWidget::SigButtonClicked, this, &BatchConvert::OnButtonClicked);
    connect(m_clearBtn, &QPushButton::clicked, this, &BatchConvert::OnClearAll);
    connect(m_bottom->ConvOptBtn, &QToolButton::clicked, this, &BatchConvert::OnConvertOption);
    connect(m_bottom->ConvOutFmatCBox, &QComboBox::currentIndexChanged, this, &BatchConvert::slotSetConvertType);
    connect(m_bottom->ConvOutPathCBox, &QComboBox::currentIndexChanged, this, &BatchConvert::OnConvOutPathCBox);
    connect(m_bottom->SelectOutDir, &QToolButton::clicked, this, &BatchConvert::OnSelectOutDir);
    // The clicked signal's flag is dropped and the click takes the same way as the dialog's own
    // buttons.
    connect(m_bottom->ConvertButton, &QToolButton::clicked, this, [this](bool) { OnButtonClicked(0); });
    connect(m_addBtn, &AddConvFileBtn::toAddFiles, this, &BatchConvert::OnAddFiles);
    connect(m_addBtn, &AddConvFileBtn::toAddOpenFiles, this, &BatchConvert::OnAddOpenFiles);
    connect(m_addBtn, &AddConvFileBtn::toAddFolder, this, &BatchConvert::OnAddFolder);
    // This signal and the OCR ones below come from shared objects and report on other windows'
    // jobs too. The slots sort them out, by job id here and by output path for OCR results.
    connect(m_controller, &ConvertBusinessController::signalProcessUpdate, this,
            &BatchConvert::slotConvertProcessUpdate);
    connect(OcrCallback::GetInstance(), &OcrCallback::ocrProgress, this, &BatchConvert::slotOcrProgress);
    PdfOcrEngine *engine = PdfOcrEngine::getInstance();
    connect(engine, &PdfOcrEngine::ocrError, this, &BatchConvert::slotOcrError);
    connect(engine, &PdfOcrEngine::ocrSucess, this, &BatchConvert::slotOcrSucess);
    // Marks that the current row went to OCR. The OCR slots ignore everything until this flag is
    // set, and an export to PDF does not set it, as it is never a row of this dialog.
    connect(engine, &PdfOcrEngine::ocrStart, this, [this](PdfOcrEngine::ExportFile type) {
        if (type != PdfOcrEngine::Pdf && currentRowIsConverting())
            m_ocrRunning = 1;
    });
    // However the download of the OCR packages ends, it ends in one of two slots that store the
    // OCR mode to match.
    QSharedPointer<OcrDownloadProcess> download = OcrDownloadProcess::getInstance();
    connect(download.data(), &OcrDownloadProcess::ocrDownloadCancel, this, &BatchConvert::slotOpenOcrError);
    connect(download.data(), &OcrDownloadProcess::ocrDownLoadError, this, &BatchConvert::slotOpenOcrError);
    connect(download.data(), &OcrDownloadProcess::ocrFileDownloadCompletes, this, &BatchConvert::slotOpenOcrSucess);
}

BatchConvert::~BatchConvert()
{
    qDebug() << "Batch Convert destory";
    // The folder field goes with the dialog's children, after this dialog's members: a focus it still has must not
    // reach them.
    m_bottom->OutDirShow->removeEventFilter(this);
    disconnect(m_bottom->OutDirShow, nullptr, this, nullptr);
    // The pool task reports back to this dialog: it is stopped and waited for first.
    if (m_currentJobId)
        m_controller->cancelJob(m_currentJobId);
    if (m_ocrRunning)
        OcrCallback::GetInstance()->cancelOcr();
    // The pool task uses this object and the controller until its last statement, so nothing may
    // be torn down before it has finished. The cancel requests above come first to keep the wait
    // short. A report already queued is dropped by Qt together with its receiver.
    m_task.waitForFinished();
    m_passwordLoop.exit(DialogDef::DIALOG_BTN_CANCEL);
    m_bottom->deleteLater();
    m_passwordDialog.reset();
}

// The stack holds two pages in a fixed order: 0 invites the user to drop files, 1 is the list with
// its header. updateState picks the page by that index.
void BatchConvert::buildForm()
{
    setObjectName(QStringLiteral("BatchConvert"));
    setFixedSize(770, 416);
    auto *top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout_3"));
    top->setSpacing(0);
    top->setContentsMargins(24, 22, 24, 20);
    auto *mission = new QWidget(this);
    mission->setObjectName(QStringLiteral("ConvertMission"));
    auto *missionLayout = new QVBoxLayout(mission);
    missionLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    missionLayout->setSpacing(12);
    missionLayout->setContentsMargins(0, 0, 0, 0);
    top->addWidget(mission);

    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_addBtn = new AddConvFileBtn(mission);
    m_addBtn->setObjectName(QStringLiteral("addConvFileBtn"));
    m_addBtn->setFixedSize(106, 24);
    m_clearBtn = new QPushButton(tr("Clear All"), mission);
    m_clearBtn->setObjectName(QStringLiteral("ClearConvBtn"));
    m_clearBtn->setFixedSize(82, 24);
    buttons->addWidget(m_addBtn);
    buttons->addSpacing(8);
    buttons->addWidget(m_clearBtn);
    buttons->addStretch();
    missionLayout->addLayout(buttons);

    m_stack = new QStackedWidget(mission);
    m_stack->setObjectName(QStringLiteral("ConvertStackedWidget"));
    auto *emptyPage = new QWidget;
    emptyPage->setObjectName(QStringLiteral("page"));
    auto *emptyLayout = new QVBoxLayout(emptyPage);
    auto *emptyFrame = new QFrame(emptyPage);
    emptyFrame->setObjectName(QStringLiteral("convertEmpty"));
    emptyFrame->setFrameShape(QFrame::StyledPanel);
    emptyFrame->setFrameShadow(QFrame::Raised);
    auto *grid = new QGridLayout(emptyFrame);
    grid->setObjectName(QStringLiteral("gridLayout"));
    m_dragPixmap = new QLabel(emptyFrame);
    m_dragPixmap->setObjectName(QStringLiteral("dragPixmap"));
    m_dragPixmap->setFixedSize(88, 88);
    m_dragPixmap->setPixmap(QIcon(QStringLiteral(":/img/convert/dragFile.svg")).pixmap(88, 88));
    auto *dragText = new QLabel(tr("Drag and drop to add files"), emptyFrame);
    dragText->setObjectName(QStringLiteral("label_2"));
    dragText->setAlignment(Qt::AlignCenter);
    grid->addWidget(m_dragPixmap, 0, 0, Qt::AlignHCenter | Qt::AlignBottom);
    grid->addWidget(dragText, 1, 0, Qt::AlignHCenter | Qt::AlignTop);
    emptyLayout->addWidget(emptyFrame);
    m_stack->addWidget(emptyPage);

    auto *listPage = new QWidget;
    listPage->setObjectName(QStringLiteral("page_2"));
    auto *listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    auto *header = new QWidget(listPage);
    header->setObjectName(QStringLiteral("convertHeader"));
    header->setFixedHeight(36);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setObjectName(QStringLiteral("horizontalLayout_5"));
    headerLayout->setSpacing(8);
    headerLayout->setContentsMargins(16, 8, 16, 8);
    // The column widths sum to 648; with five gaps of 8 and side margins of 16 they need 720
    // pixels, which just fits the 722 between the dialog's margins. A wider column has to be paid
    // for by another one.
    headerLayout->addWidget(headerLabel(tr("NO."), "noLab", 40, header));
    headerLayout->addWidget(headerLabel(tr("Name"), "nameLab", 186, header));
    headerLayout->addWidget(headerLabel(tr("Total Pages"), "totalLab", 106, header));
    headerLayout->addWidget(headerLabel(tr("Page Range"), "rangeLab", 130, header));
    headerLayout->addWidget(headerLabel(tr("Status"), "statusLab", 106, header));
    headerLayout->addWidget(headerLabel(tr("Option"), "optionLab", 80, header));
    m_list = new QListWidget(listPage);
    m_list->setObjectName(QStringLiteral("ConvertList"));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listLayout->addWidget(header);
    listLayout->addWidget(m_list);
    m_stack->addWidget(listPage);
    missionLayout->addWidget(m_stack);
    m_stack->setCurrentIndex(1);
    m_stack->setStyleSheet(kNormalSheet);
}

// The field shows the whole path only while it has the focus, for editing. Otherwise the middle is
// left out so that both ends stay readable, and the tooltip carries the full path. m_outputDir
// remains the one true value.
void BatchConvert::showFolderField()
{
    QLineEdit *field = m_bottom->OutDirShow;
    field->setText(field->hasFocus()
                       ? m_outputDir
                       : field->fontMetrics().elidedText(m_outputDir, Qt::ElideMiddle, field->width() - 10));
    field->setToolTip(m_outputDir);
}

void BatchConvert::takeFolderField()
{
    // The shortened text shown is no folder, so it is never read back: setText clears the modified flag. Editing
    // finishes more than once (Return, then the focus leaving, which the event filter sees before the field does).
    QLineEdit *field = m_bottom->OutDirShow;
    // The typed text is kept as it is, without a check. customOutputDir and outputFolderOf judge
    // it later, when a job asks for its output name.
    if (field->isModified())
        m_outputDir = field->text();
    showFolderField();
}

QWidget *BatchConvert::DefBottomWidget()
{
    return m_bottom;
}

// Gives null for an index outside the list, so callers can pass a stored index that may have gone
// stale and need only test the result.
ConvertItem *BatchConvert::row(int index) const
{
    if (index < 0 || index >= m_list->count())
        return nullptr;
    return getItemWidget(m_list->item(index));
}

int BatchConvert::rowCount() const
{
    return m_list->count();
}

ConvertItem *BatchConvert::getItemWidget(QListWidgetItem *item) const
{
    return item ? qobject_cast<ConvertItem *>(m_list->itemWidget(item)) : nullptr;
}

// Shortens the caller's string in place as well as returning it. A text that fits the width is
// left alone.
QString BatchConvert::ElideText(QFont font, int width, QString &text)
{
    QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) > width)
        text = metrics.elidedText(text, Qt::ElideMiddle, width);
    return text;
}

// Derives the state of the controls from the run state, the open password prompt, the rows and the
// target. Whoever changes one of these calls it afterwards, or the buttons show the old state.
void BatchConvert::updateState()
{
    const bool idle = m_convertState == 2;
    const bool prompting = !m_passwordDialog.isNull();
    for (QWidget *control : std::initializer_list<QWidget *>{m_bottom->SelectOutDir, m_bottom->OutDirShow,
                                                            m_bottom->ConvOutPathCBox, m_bottom->ConvOutFmatCBox,
                                                            m_bottom->ConvOptBtn, m_addBtn})
        control->setEnabled(idle);
    if (idle) {
        const bool hasRows = m_list->count() > 0;
        m_clearBtn->setEnabled(hasRows && !prompting);
        // No run without a target.
        m_bottom->ConvertButton->setEnabled(hasRows && !prompting && m_convertType >= Convert::Docx
                                            && m_convertType <= Convert::PdfA);
        m_stack->setCurrentIndex(hasRows ? 1 : 0);
        // Visibility is more than looks here: outputFolderOf reads a hidden field as the source
        // directory. During a run this branch is not entered, so the choice holds for all rows.
        const bool custom = m_bottom->ConvOutPathCBox->currentIndex() == 1;
        m_bottom->OutDirShow->setVisible(custom);
        m_bottom->SelectOutDir->setVisible(custom);
    } else {
        m_clearBtn->setEnabled(false);
        m_bottom->ConvertButton->setEnabled(false);
    }
    // Row buttons wait while a run goes on, and while a password prompt waits for its answer.
    for (int index = 0; index < m_list->count(); ++index) {
        if (ConvertItem *item = row(index))
            item->setButtonsEnabled(idle && !prompting);
    }
}

// Both the Convert button and the dialog's own buttons lead here, and the button number is not
// looked at. The checks for idleness, target and sign-in come before any state is changed, so an
// early return leaves the dialog idle.
void BatchConvert::OnButtonClicked(int)
{
    if (m_convertState != 2)
        return;
    if (m_convertType < Convert::Docx || m_convertType > Convert::PdfA)
        return;
    if (UserRightsCenter::signInRequired()) {
        sendGa(QStringLiteral("LoginPage"), QStringLiteral("PageSource"), QStringLiteral("FromConvert"));
        UserRightsCenter::instance()->getLoginPop(QPoint(0, 0));
        return;
    }
    m_firstOutputDir = QString();
    m_openOutputDir = false;
    m_outputDirErrorShown = false;
    // The state is set before updateState so that the controls are locked before the first job
    // starts.
    m_convertState = 1;
    m_currentConvertIndex = 0;
    updateState();
    int count = 0;
    int first = -1;
    // Every row that is not locked takes part, including those that succeeded or failed in an
    // earlier run. With the rows locked, ready, ready the count is 2 and the run begins at index
    // 1.
    for (int index = 0; index < m_list->count(); ++index) {
        ConvertItem *item = row(index);
        if (item && item->getStatus() != ConvertItem::Locked) {
            ++count;
            if (first < 0)
                first = index;
        }
    }
    // With nothing but locked rows there is no job whose end would reset the state, so it is put
    // back here.
    if (count == 0) {
        m_convertState = 2;
        updateState();
        return;
    }
    m_currentConvertIndex = first;
    sendGa(QStringLiteral("Convert"), QStringLiteral("ConvertFormat"),
           Convert::enumToString(Convert::Type(m_convertType)));
    sendGa(QStringLiteral("Convert"), QStringLiteral("ConvertResults"), QStringLiteral("file number%1").arg(count));
    taskConverting(m_currentConvertIndex);
}

void BatchConvert::slotRemoveItem(ConvertItem *item)
{
    // A row that converts stays until its job has ended.
    if (!item || item->getStatus() == ConvertItem::Converting)
        return;
    const int index = item->getRow();
    // The row's own idea of its index is checked against the list, so that a stale number cannot
    // remove a different file.
    if (index < 0 || index >= m_list->count() || getItemWidget(m_list->item(index)) != item)
        return;
    delete m_list->takeItem(index);
    // The rows behind the removed one move up, and their stored numbers must follow because
    // removal uses them to find the row. Taking row 1 out of four turns 2 and 3 into 1 and 2.
    for (int i = 0; i < m_list->count(); ++i) {
        if (ConvertItem *other = row(i))
            other->setRow(i);
    }
    updateState();
}

void BatchConvert::OnClearAll()
{
    if (m_list->count() == 0)
        return;
    m_list->clear();
    updateState();
}

void BatchConvert::slotSetConvertType(int type)
{
    // Also ends the recursion: setting the combo box below emits its change signal, which calls
    // this slot again with the type that m_convertType already holds. The member must therefore be
    // set before the combo box.
    if (type == m_convertType)
        return;
    m_convertType = type;
    m_bottom->ConvOutFmatCBox->setCurrentIndex(type);
    for (int index = 0; index < m_list->count(); ++index) {
        ConvertItem *item = row(index);
        if (!item)
            continue;
        item->setRangeOffered(takesPageRange(type));
        // A row short of the new target's rights is locked; one locked only for want of them is ready again.
        const bool enough = item->rights() >= neededRights(type);
        if (!enough && item->getStatus() != ConvertItem::Locked)
            item->setStatus(ConvertItem::Locked);
        else if (enough && item->getStatus() == ConvertItem::Locked)
            item->setStatus(ConvertItem::Ready);
    }
    updateState();
}

void BatchConvert::OnConvOutPathCBox(int index)
{
    if (m_convertState != 2)
        return;
    m_bottom->OutDirShow->setVisible(index == 1);
    m_bottom->SelectOutDir->setVisible(index == 1);
}

void BatchConvert::OnSelectOutDir()
{
    const QString folder = PdfCommon::getExistingDirectory(nullptr, QString(), QFileDialog::ShowDirsOnly);
    // An empty answer means the user cancelled. The file system root is refused as well, and in
    // both cases the earlier folder stays.
    if (folder.isEmpty() || folder == QLatin1String("/"))
        return;
    m_outputDir = folder;
    showFolderField();
}

void BatchConvert::OnConvertOption()
{
    if (m_convertType < Convert::Docx || m_convertType > Convert::PdfA)
        return;
    const auto type = Convert::Type(m_convertType);
    // The target chooses the dialog: Excel, images and PDF/A have their own, and the remaining
    // targets share WordSetting.
    QSharedPointer<ConvertSettingBase> dialog;
    if (type == Convert::Xlsx || type == Convert::Xls)
        dialog.reset(new ExcelSetting(this));
    else if (isImageTarget(type))
        dialog.reset(new ImageSetting(type, this));
    else if (type == Convert::PdfA)
        dialog.reset(new PDFASetting(this));
    else
        dialog.reset(new WordSetting(type, this));
    // Buttons given as texts answer with their place in the list, so 0 is Confirm. Anything else
    // closes the dialog without a change.
    const int result = DialogMgr::DialogExec(dialog, DialogDef::DIALOG_BTN_CANCEL | DialogDef::DIALOG_BTN_CLOSE,
                                             {tr("Confirm")});
    if (result != 0)
        return;
    // Comes before openOcrWork, which reads the languages from the stored settings and not from
    // this dialog.
    dialog->updateOption();
    bool openOcr = false;
    // Only the Word and Excel dialogs are asked about OCR; for images and PDF/A openOcr stays
    // false, in line with taskConverting, which gives those targets mode 2.
    if (auto *word = qobject_cast<WordSetting *>(dialog.data()))
        openOcr = word->isOpenOcr();
    else if (auto *excel = qobject_cast<ExcelSetting *>(dialog.data()))
        openOcr = excel->isOpenOcr();
    if (openOcr)
        openOcrWork(false);
}

// Makes sure that the packages for the chosen languages are there. When the user has just accepted
// the OCR offer, the mode is stored at once; coming from the settings dialog, that is left to the
// dialog.
void BatchConvert::openOcrWork(bool fromOffer)
{
    if (fromOffer)
        storeOcrMode(1);
    QSharedPointer<OcrDownloadProcess> process = OcrDownloadProcess::getInstance();
    // Only one download runs at a time, so a second request just brings the running one into view.
    if (process->isDownload()) {
        process->show();
        return;
    }
    const QList<QString> languages = ConvertSettingValues::languagesOf(customSettings().ocrLanguages);
    const QStringList missing = PdfOcrEngine::missingPackages(languages);
    if (missing.isEmpty())
        return;
    if (OcrDownloadProcess::installerProgram().isEmpty()) {
        // Nothing here can install it: the user is told how, and the conversion goes on without OCR.
        OcrDownloadWidget::offerInstall(missing);
        storeOcrMode(2);
        return;
    }
    // The only button text is Download, answered by 0. Closing or cancelling the prompt is handled
    // like a failed download.
    auto prompt = QSharedPointer<OcrDownloadWidget>::create(missing);
    if (DialogMgr::DialogExec(prompt, DialogDef::DIALOG_BTN_CANCEL | DialogDef::DIALOG_BTN_CLOSE, {tr("Download")}) == 0)
        prompt->onDownloadButtonClicked();
    else
        slotOpenOcrError();
}

void BatchConvert::slotOpenOcrError()
{
    if (isActiveWindow())
        return;
    storeOcrMode(2);
}

void BatchConvert::slotOpenOcrSucess()
{
    storeOcrMode(1);
}

// Repeats one row. State 0 makes checkTaskFinished stop after it instead of walking on through the
// list.
void BatchConvert::slotReStart(int index)
{
    if (m_convertState != 2 || m_convertType < Convert::Docx || m_convertType > Convert::PdfA || !row(index))
        return;
    m_convertState = 0;
    m_currentConvertIndex = index;
    m_outputDirErrorShown = false;
    updateState();
    taskConverting(index);
}

// The guard of the OCR slots: their signals carry no job id, so the current row must have a job
// and still be converting for a report to count.
bool BatchConvert::currentRowIsConverting() const
{
    ConvertItem *item = row(m_currentConvertIndex);
    return m_currentJobId && item && item->getStatus() == ConvertItem::Converting;
}

QSharedPointer<AbstractConvert> BatchConvert::makeConverter(Convert::Type type) const
{
    return getConvert(type);
}

// Prepares and starts the job of one row: settings, output name, page range, then the pool task.
// It returns as soon as the task is queued. A row that cannot be started is closed through endRow,
// so a run still goes on to the next file.
void BatchConvert::taskConverting(int index)
{
    ConvertItem *item = row(index);
    if (!item)
        return;
    PdfConvertConfig settings = customSettings();
    QSharedPointer<AbstractConvert> converter = makeConverter(Convert::Type(m_convertType));
    // Cleared for each job, since the previous row may have used OCR and this one may not. The
    // engine's start signal sets it again.
    m_ocrRunning = 0;
    if (!converter) {
        item->setToolTip(tr("Conversion failed"));
        // endRow may already start the next row before it returns, so nothing but the return may
        // follow it.
        endRow(item, false);
        return;
    }
    const QList<QString> languages = ConvertSettingValues::languagesOf(settings.ocrLanguages);
    // The last check before a job. However an earlier download or prompt ended, OCR with missing
    // language packages is turned off, for this row and in the stored settings.
    if (settings.ocr != 2 && !PdfOcrEngine::missingPackages(languages).isEmpty()) {
        settings.ocr = 2;
        storeOcrMode(2);
    }

    QString output;
    if (isImageTarget(m_convertType)) {
        auto setting = QSharedPointer<Convert::ImageSetting>::create();
        // Images and, further down, PDF/A are given mode 2 whatever the user stored, because their
        // converters have no OCR path.
        setting->ocrMode = 2;
        setting->imageDpi = ConvertSettingValues::imageDpi(settings.imageQuality);
        converter->task.setting = setting;
        // An image job yields many files, so its output is a folder, created here. The slash at
        // the end lets ImageConvert take the name from it and tells the pool task below that there
        // may be an empty folder to remove.
        const QFileInfo folder = getNewDirName(item->filePath());
        if (!folder.filePath().isEmpty())
            output = folder.absoluteFilePath() + QLatin1Char('/');
    } else {
        if (m_convertType == Convert::Xlsx || m_convertType == Convert::Xls) {
            auto setting = QSharedPointer<Convert::ExcelSetting>::create();
            setting->excelMode = settings.excelConvert;
            converter->task.setting = setting;
        } else if (m_convertType == Convert::PdfA) {
            auto setting = QSharedPointer<Convert::PdfASetting>::create();
            setting->pdfAFormat = settings.pdfAFormat;
            converter->task.setting = setting;
        } else {
            converter->task.setting = QSharedPointer<Convert::WordPptSetting>::create();
        }
        if (m_convertType != Convert::PdfA) {
            converter->task.setting->ocrMode = settings.ocr;
            converter->task.setting->ocrLanguages = languages;
        } else {
            converter->task.setting->ocrMode = 2;
        }
        const QFileInfo file = getNewFileName(item->filePath());
        if (!file.filePath().isEmpty())
            output = file.absoluteFilePath();
    }
    if (output.isEmpty()) {
        // The output folder cannot be made: the row fails instead of converting to nowhere. A custom folder that
        // is not there could not be created; else its picture folder could not be made in it.
        item->setOutFilePath(QString());
        // The field's visibility tells whether a custom folder is in use, as in outputFolderOf.
        item->setToolTip(!m_bottom->OutDirShow->isHidden() && !QFileInfo(customOutputDir()).isDir()
                             ? tr("The file output path does not exist or could not be created. Please select again")
                             : tr("The folder path is read-only. Please correct or try again."));
        endRow(item, false);
        return;
    }
    converter->task.outputFile = output;
    // The job reads the last saved state of the file, the same one whose pages checkFile counted,
    // so the range fits what is converted.
    converter->task.inputFile = PdfCommon::SavedStateOf(item->filePath());
    converter->task.inputFmt = ConvertFormatPdf;
    const bool ranged = takesPageRange(m_convertType);
    // Numbers below 1 mean an open range and become -1: a row set to 3 and 5 passes them on, while
    // one left at 0 and 0 converts every page.
    converter->task.startPage = ranged && item->getStartPage() > 0 ? item->getStartPage() : -1;
    converter->task.endPage = ranged && item->getEndPage() > 0 ? item->getEndPage() : -1;
    converter->task.password = item->password();
    item->setValue(0);
    item->setStatus(ConvertItem::Converting);
    item->setOutFilePath(output);

    // The id is taken here and not left to doConvert, because this dialog could not tell its own
    // reports from others without knowing it.
    const quint64 jobId = m_controller->newJobId();
    converter->task.jobId = jobId;
    m_currentJobId = jobId;
    // The row is remembered by job id, not by index, so a late message finds the right row after
    // others were removed or the run has moved on.
    m_jobRows.insert(jobId, item);
    ConvertBusinessController *controller = m_controller;
    // The lambda runs on a pool thread and must not touch widgets or members; the dialog is used
    // only as the receiver of the queued call at the end. The future is kept so that the
    // destructor can wait for it.
    m_task = QtConcurrent::run(jobPool(), [this, controller, jobId, converter]() mutable {
        // Stays at success unless errorCode is emitted. The OCR route emits none, so its failures
        // reach the row through slotOcrError or through the missing output file.
        int code = ConvertSuccess;
        // The converter belongs to the GUI thread, but the signal is emitted on this one. A queued
        // delivery would come too late, so the connection is direct: the code is written before
        // doConvert returns. It is cut before the local variable goes out of scope.
        const QMetaObject::Connection watch = QObject::connect(
            converter.data(), &AbstractConvert::errorCode, converter.data(),
            [&code](ConvertErrorCode reported) { code = reported; }, Qt::DirectConnection);
        converter->doConvert(controller);
        QObject::disconnect(watch);
        // An image job's folder that a failed or stopped run left empty goes; rmdir takes no folder with files.
        if (code != ConvertSuccess && converter->task.outputFile.endsWith(QLatin1Char('/')))
            QDir().rmdir(converter->task.outputFile);
        const QString package = code == ConvertToolMissing && controller->getPdfConvert()
                                    ? controller->getPdfConvert()->MissingPackage()
                                    : QString();
        // The converter goes back with the report, so that it is deleted on the thread it belongs to.
        QMetaObject::invokeMethod(
            this,
            [this, jobId, code, package, converter = std::move(converter)] { onJobEnded(jobId, code, package); },
            Qt::QueuedConnection);
    });
}

QString BatchConvert::failureText(int code, const QString &missingPackage, int first, int last) const
{
    // Pages are named only when the row has a real range: 3 and 5 give "pages 3-5", while 0 and 0
    // give the sentence without pages.
    const bool ranged = first > 0 && last >= first;
    switch (code) {
    case ConvertWorkerCrashed:
        if (ranged)
            return tr("The conversion of pages %1-%2 failed: the converter stopped unexpectedly.").arg(first).arg(last);
        return tr("The conversion failed: the converter stopped unexpectedly.");
    case ConvertWorkerNotStarted:
        if (ranged)
            return tr("The conversion of pages %1-%2 failed: the converter cannot be started.").arg(first).arg(last);
        return tr("The conversion failed: the converter cannot be started.");
    case ConvertOutOfMemory:
        if (ranged)
            return tr("The conversion of pages %1-%2 failed: the converter ran out of memory.").arg(first).arg(last);
        return tr("The conversion failed: the converter ran out of memory.");
    case ConvertSourceChanged:
        return tr("The conversion failed: the file changed while it was being read. Try again.");
    case ConvertReadOnlyOutput:
        return tr("The folder path is read-only. Please correct or try again.");
    case ConvertNoTables:
        return tr("The file has no tables. Conversion failed.");
    case ConvertNoPages:
        return tr("The file has no pages. Conversion failed.");
    case ConvertToolMissing:
        // Without a package name the sentence would have a gap, so the general text at the end is
        // used.
        if (!missingPackage.isEmpty())
            return tr("Conversion failed: the package %1 is not installed.").arg(missingPackage);
        break;
    case ConvertTimedOut:
        return tr("Conversion failed: it took too long.");
    case ConvertUnsupported:
        return tr("Conversion failed: this format or option is not supported.");
    default:
        break;
    }
    qDebug() << "ConvertConverting Fail code" << code;
    return tr("Conversion failed");
}

// Runs on the GUI thread after the job has returned. The row may be closed by then and the next
// one running; the tooltip still goes to the right row, because it is found by the job's own id.
// Only a row that is still waiting for its result is closed here.
void BatchConvert::onJobEnded(quint64 jobId, int code, const QString &missingPackage)
{
    QPointer<ConvertItem> item = m_jobRows.take(jobId);
    if (code != ConvertSuccess) {
        sendGa(QStringLiteral("Convert"), QStringLiteral("ConvertResults"), QString::number(code));
        if (item)
            item->setToolTip(failureText(code, missingPackage, item->getStartPage(), item->getEndPage()));
    }
    // A job that ended without a final report still ends its row.
    if (jobId != m_currentJobId || !item || item->getStatus() != ConvertItem::Converting)
        return;
    // With no final report to go by, an error-free job counts as successful only if its output is
    // really there.
    endRow(item, code == ConvertSuccess && QFileInfo::exists(item->outFilePath()));
}

// The common end of a row. The job id is cleared first, so a second report about the same job
// finds nothing to close. checkTaskFinished comes last, since it may start the next row and set a
// new id.
void BatchConvert::endRow(ConvertItem *item, bool succeeded)
{
    m_currentJobId = 0;
    m_ocrRunning = 0;
    item->setStatus(succeeded ? ConvertItem::Succeeded : ConvertItem::Failed);
    checkTaskFinished(item->outFilePath());
}

void BatchConvert::slotConvertProcessUpdate(Convert::Status status)
{
    qDebug() << "BatchConvert::slotConvertProcessUpdate";
    // Reports of other jobs (a stale one, a PDF creation) are not this row's.
    if (!m_currentJobId || status.jobId != m_currentJobId)
        return;
    ConvertItem *item = m_jobRows.value(status.jobId);
    if (!item || item->getStatus() != ConvertItem::Converting)
        return;
    switch (status.state) {
    case ConvertInfoConverting:
        // The library reports a fraction and the row shows per cent: 0.5 becomes 50.
        item->setValue(int(status.progress * 100));
        break;
    case ConvertInfoFinished:
        sendGa(QStringLiteral("Convert"), QStringLiteral("ConvertResults"), QStringLiteral("Success"));
        qDebug() << "slotConvertProcessUpdate Success";
        endRow(item, true);
        break;
    case ConvertInfoFailed:
        sendGa(QStringLiteral("Convert"), QStringLiteral("ConvertResults"), QStringLiteral("Failed"));
        qDebug() << "slotConvertProcessUpdate Failed";
        endRow(item, false);
        break;
    default:
        break;
    }
}

// The OCR engine already counts in per cent. Its progress names no file, so the flag and the
// current row's status are all that ties it to this dialog.
void BatchConvert::slotOcrProgress(int percent)
{
    if (isHidden() || !m_ocrRunning || !currentRowIsConverting())
        return;
    row(m_currentConvertIndex)->setValue(percent);
}

// Closes the row when the engine reports this very output. Both paths are cleaned before they are
// compared, so that a doubled or trailing slash does not make them differ.
void BatchConvert::slotOcrSucess(PdfOcrEngine::ExportFile type, QString outFileName)
{
    if (type == PdfOcrEngine::Pdf || !m_ocrRunning || !currentRowIsConverting())
        return;
    ConvertItem *item = row(m_currentConvertIndex);
    // Another window's recognition of the same kind is not this row's.
    if (QDir::cleanPath(outFileName) != QDir::cleanPath(item->outFilePath()))
        return;
    qDebug() << "BatchConvert::slotOcrError Success";
    endRow(item, true);
}

// The counterpart of slotOcrSucess with the same tests. A report for another file is left to the
// window that started it.
void BatchConvert::slotOcrError(PdfOcrEngine::ExportFile type, QString outFileName, QString, int)
{
    if (type == PdfOcrEngine::Pdf || !m_ocrRunning || !currentRowIsConverting())
        return;
    ConvertItem *item = row(m_currentConvertIndex);
    if (QDir::cleanPath(outFileName) != QDir::cleanPath(item->outFilePath()))
        return;
    qDebug() << "BatchConvert::slotOcrError Failed";
    endRow(item, false);
}

// Decides what follows a finished row: a repeated row returns the dialog to idle, a list run goes
// on to the next row or ends. endRow must have set the row's status already, because it is read
// here.
void BatchConvert::checkTaskFinished(const QString &outputPath)
{
    if (m_convertState == 0) {
        m_convertState = 2;
        updateState();
        // After a repeat the folder is opened unless the row failed.
        ConvertItem *item = row(m_currentConvertIndex);
        if (item && item->getStatus() != ConvertItem::Failed)
            openContainingFolder(outputPath, false);
        return;
    }
    if (m_convertState != 1)
        return;
    const QString folder = QFileInfo(outputPath).absolutePath();
    // The first finished row sets the folder that later ones are compared with. If it is the only
    // row and has failed, there is no result to show and no folder is opened.
    if (m_firstOutputDir.isEmpty()) {
        m_firstOutputDir = folder;
        ConvertItem *only = m_list->count() == 1 ? row(0) : nullptr;
        m_openOutputDir = !(only && only->getStatus() == ConvertItem::Failed);
    } else {
        m_openOutputDir = folder == m_firstOutputDir;
    }
    // Looks for the next row that is not locked. With rows 0 and 2 ready and 1 locked, the end of
    // row 0 leads to row 2. The return leaves the run open; only when the loop runs out is the
    // state set back to idle.
    while (m_currentConvertIndex < m_list->count() - 1) {
        ++m_currentConvertIndex;
        ConvertItem *next = row(m_currentConvertIndex);
        if (next && next->getStatus() == ConvertItem::Locked)
            continue;
        qDebug() << "taskConverting(m_currentConvertIndex)";
        taskConverting(m_currentConvertIndex);
        return;
    }
    m_convertState = 2;
    if (m_openOutputDir)
        openContainingFolder(outputPath, false);
    updateState();
}

void BatchConvert::DialogCloseClicked()
{
    if (m_convertState != 2) {
        const int answer = DialogMgr::QuestionExec(
            QStringLiteral("warning"),
            QStringLiteral("The current task is in progress, are you sure you want to close it?After confirmation, "
                           "all tasks will be unconverted."),
            TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CANCEL);
        if (answer != DialogDef::DIALOG_BTN_OK)
            return;
        // Set to idle before the jobs are cancelled, so that a report of the cancelled row cannot
        // start the next one.
        m_convertState = 2;
        if (m_ocrRunning)
            OcrCallback::GetInstance()->cancelOcr();
        if (m_currentJobId)
            m_controller->cancelJob(m_currentJobId);
        // Whatever the cancelled job still reports belongs to no row.
        m_currentJobId = 0;
        m_ocrRunning = 0;
    }
    // The dialog is only hidden, so its rows are cleared as well; it comes up empty when it is
    // shown again.
    DialogMgr::DialogHide(GetDialogID(), -1);
    if (m_list->count() > 0)
        m_list->clear();
    // When the cancelled job's final message arrives, onJobEnded finds no row for its id and does
    // nothing to the list.
    m_jobRows.clear();
    updateState();
}

bool BatchConvert::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_bottom->OutDirShow) {
        // On entering the field the shortened text is replaced by the full path, so the user edits
        // the real folder.
        if (event->type() == QEvent::FocusIn)
            m_bottom->OutDirShow->setText(m_outputDir);
        // A context menu of the field leaves it being edited.
        else if (event->type() == QEvent::FocusOut &&
                 static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            takeFolderField();
    }
    // The event is passed on in every case, as the field still needs it for its own focus
    // handling.
    return AbsDialogWidget::eventFilter(watched, event);
}

// ---- Files in

void BatchConvert::setConvert(const QString &path, Convert::Type type)
{
    setConverts({path}, type);
}

void BatchConvert::multipleAddFile(const QList<QString> &paths)
{
    setConverts(paths, Convert::Type(m_convertType));
}

// The way in for files from every source: the file chooser, a folder, open documents, drag and
// drop, and other callers. It first creates all rows, then checks them one by one, and finally
// reports and removes those that cannot be read. While a run is on, nothing is added.
void BatchConvert::setConverts(const QList<QString> &paths, Convert::Type type)
{
    if (m_convertState != 2)
        return;
    // Must come first: checkFile measures each file's rights against the current target.
    slotSetConvertType(type);
    SaveParamStruct saveParam = applicationConfig()->getSaveParam();
    bool ocrOff = customSettings().ocr == 2;

    // Files that already have a row are left out, so adding a folder a second time adds only what
    // is new. The comparison is by the path as given.
    QSet<QString> known;
    for (int index = 0; index < m_list->count(); ++index) {
        if (ConvertItem *item = row(index))
            known.insert(item->filePath());
    }
    QList<ConvertItem *> added;
    for (const QString &path : paths) {
        if (known.contains(path))
            continue;
        auto *item = new ConvertItem;
        connect(item, &ConvertItem::deleteItem, this, &BatchConvert::slotRemoveItem);
        connect(item, &ConvertItem::itemRestart, this, &BatchConvert::slotReStart);
        connect(item, &ConvertItem::itemlockPress, this, &BatchConvert::slotItemLockPress);
        auto *listItem = new QListWidgetItem;
        // Read before the row is added, when the count equals the index the row is about to get:
        // with two rows present the new one becomes 2.
        item->setRow(m_list->count());
        item->setData(listItem, path);
        item->setRangeOffered(takesPageRange(m_convertType));
        item->setStatus(ConvertItem::Added);
        listItem->setSizeHint(QSize(0, 52));
        // The list item has to be in the list before a widget can be set on it.
        m_list->addItem(listItem);
        m_list->setItemWidget(listItem, item);
        added.append(item);
    }

    QList<QString> unreadable;
    QList<QPointer<ConvertItem>> removals;
    for (ConvertItem *item : std::as_const(added)) {
        checkFile(item);
        if (item->getStatus() == ConvertItem::Unreadable) {
            unreadable.append(item->filePath());
            removals.append(item);
            continue;
        }
        // The scan test is made only if its answer can matter: the row is usable, the user has not
        // turned the offer off, and OCR is off at the moment.
        if (item->getStatus() == ConvertItem::Locked || saveParam.convertOcrTip || !ocrOff)
            continue;
        bool scanned = false;
        // An open document is asked directly; any other file is examined by the controller from
        // its path.
        if (QSharedPointer<DocBusinessController> open = m_controller->getDocBc(item->filePath())) {
            scanned = open->checkScanFile();
        } else {
            PdfDocInfo info;
            info.filePath = item->filePath();
            scanned = m_controller->checkScannedFile(&info);
        }
        if (!scanned)
            continue;
        auto offer = QSharedPointer<OpenOcr>::create();
        // The answers count in the order of the texts: 0 is Disable and 1 is Enable.
        const int answer = DialogMgr::DialogExec(offer, DialogDef::DIALOG_BTN_CLOSE, {tr("Disable"), tr("Enable")});
        if (offer->isShowAgain()) {
            // Changing the local copy as well as the stored one keeps the offer from coming back
            // for the remaining files of this call.
            saveParam.convertOcrTip = true;
            applicationConfig()->setSaveParam(saveParam);
        }
        if (answer == 1) {
            openOcrWork(true);
            // Read again because openOcrWork may have switched OCR back off for want of packages.
            // If it is on now, the later files need no offer.
            ocrOff = customSettings().ocr == 2;
        }
    }
    updateState();
    if (!unreadable.isEmpty()) {
        auto dialog = QSharedPointer<FormatIncorrectDialog>::create(unreadable, this);
        DialogMgr::DialogExec(dialog, DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CANCEL
                                          | DialogDef::DIALOG_BTN_CLOSE);
    }
    // Removal waits until the loop and the dialog are done, so the list does not shift while it is
    // being worked through. The guarded pointers turn null for a row that has gone in the
    // meantime, and slotRemoveItem ignores those.
    for (const QPointer<ConvertItem> &item : std::as_const(removals))
        slotRemoveItem(item);
}

// Gives a row its password, page count, rights and status. A document open in a tab answers with
// what it already knows; any other file is opened by the controller without a password.
void BatchConvert::checkFile(ConvertItem *item)
{
    if (QSharedPointer<DocBusinessController> open = m_controller->getDocBc(item->filePath())) {
        const PdfDocInfo info = open->docInfo();
        // The permission password is preferred where there is one, and the open password is the
        // fallback.
        item->setPassword(info.permissionPassword.isEmpty() ? info.openPassword : info.permissionPassword);
        // The pages are counted in what the conversion reads, the last save: a save of the open document (its
        // working copy) may have added or removed pages since it was opened, and unsaved changes are not in it.
        PdfDocInfo converted;
        converted.filePath = PdfCommon::SavedStateOf(item->filePath());
        converted.openPassword = info.openPassword;
        // The file is read again only if its saved state lies elsewhere or there are unsaved
        // changes. Otherwise, or if the reading gives no pages, the open document's count is used.
        if (converted.filePath != item->filePath() || open->isModify())
            m_controller->checkPassword(&converted);
        item->setTotalCount(converted.pageCount > 0 ? converted.pageCount : info.pageCount);
        item->setRights(rightsOf(info, false));
        item->setStatus(item->rights() >= neededRights(m_convertType) ? ConvertItem::Ready : ConvertItem::Locked);
        return;
    }
    PdfDocInfo info;
    info.filePath = item->filePath();
    // Result 1 is a file that could be read. 2 and 3 both lock the row for a password and differ
    // in whether a page count is available. Any other result marks it unreadable, and setConverts
    // then removes it.
    switch (m_controller->checkPassword(&info)) {
    case 1:
        item->setPassword(info.openPassword);
        item->setTotalCount(info.pageCount);
        item->setRights(rightsOf(info, true));
        item->setStatus(item->rights() >= neededRights(m_convertType) ? ConvertItem::Ready : ConvertItem::Locked);
        break;
    case 2:
        item->setTotalCount(info.pageCount);
        item->setRights(ConvertItem::NoRights);
        item->setStatus(ConvertItem::Locked);
        break;
    case 3:
        item->setTotalCount(0);
        item->setRights(ConvertItem::NoRights);
        item->setStatus(ConvertItem::Locked);
        break;
    default:
        item->setStatus(ConvertItem::Unreadable);
        break;
    }
}

// Asks for a row's password and waits in a local event loop until the prompt is answered. The row
// is unlocked only if the password gives the rights that the current target needs.
void BatchConvert::slotItemLockPress(ConvertItem *item)
{
    if (!item || m_convertState != 2)
        return;
    // The waiting loop goes on handling events, so the row could disappear while the prompt is
    // open; the guard is tested after each answer.
    QPointer<ConvertItem> guard(item);
    if (m_passwordDialog) {
        // One prompt at a time: the row buttons are held while it is open.
        return;
    }
    m_passwordDialog = QSharedPointer<PasswordDialogWidget>::create(QFileInfo(item->filePath()).fileName(),
                                                                    QStringLiteral("convert"), this);
    // The number of the pressed button becomes the return value of the loop's exec below.
    connect(m_passwordDialog.data(), &AbsDialogWidget::SigButtonClicked, &m_passwordLoop, &QEventLoop::exit);
    DialogMgr::DialogShow(m_passwordDialog,
                          DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CANCEL | DialogDef::DIALOG_BTN_CLOSE);
    // Called once the prompt exists, since updateState takes its presence as the reason to hold
    // the row buttons, Clear All and Convert.
    updateState();
    // A password that is wrong or gives too few rights shows the error and waits for the next try.
    // The loop ends with an accepted password, any button but OK, or the loss of the row.
    for (;;) {
        const int button = m_passwordLoop.exec();
        if (button != DialogDef::DIALOG_BTN_OK || !guard)
            break;
        PdfDocInfo info;
        info.filePath = guard->filePath();
        info.openPassword = m_passwordDialog->GetLineEditText();
        // Any password the file takes gives the copy right; a target that keeps no protection needs the owner's.
        const ConvertItem::Rights rights =
            m_controller->checkPassword(&info) == 1 ? rightsOf(info, true) : ConvertItem::NoRights;
        if (rights >= neededRights(m_convertType)) {
            guard->setTotalCount(info.pageCount);
            guard->setRights(rights);
            guard->setStatus(ConvertItem::Ready);
            guard->setPassword(info.openPassword);
            break;
        }
        m_passwordDialog->ShowErrorTips();
    }
    // The pointer must be empty before updateState runs, or the buttons would stay held for a
    // prompt that is no longer there.
    if (m_passwordDialog) {
        DialogMgr::DialogHide(m_passwordDialog);
        m_passwordDialog.reset();
    }
    updateState();
}

void BatchConvert::OnAddFiles()
{
    QStringList files = PdfCommon::getOpenFileNames(this, QStringLiteral("Open File"),
                                                    QStringLiteral("All supported formats (*.pdf)"));
    if (files.isEmpty())
        return;
    // Gives the rows a fixed order whatever the chooser returns. Capitals sort before small
    // letters, so B.pdf comes before a.pdf.
    files.sort(Qt::CaseSensitive);
    setConverts(files, Convert::Type(m_convertType));
}

void BatchConvert::OnAddOpenFiles()
{
    setConverts(m_controller->getDocList(), Convert::Type(m_convertType));
}

// Collects the PDFs of a folder and all its subfolders. Symbolic links are skipped, and a folder
// without any PDF leads to a message instead of an empty addition.
void BatchConvert::OnAddFolder()
{
    const QString folder = PdfCommon::getExistingDirectory(nullptr, QString(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    QList<QString> files;
    QDirIterator it(folder, {QStringLiteral("*.pdf"), QStringLiteral("*.PDF")}, QDir::Files | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QFileInfo(it.next()).absoluteFilePath());
    if (files.isEmpty()) {
        DialogMgr::InforExec(tr("Warning"), tr("There are no PDF files to choose from in the folder, please reselect."),
                             TextDialogWidget::TXT_DLG_WARN, DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CLOSE);
        return;
    }
    setConverts(files, Convert::Type(m_convertType));
}

void BatchConvert::dragEnterEvent(QDragEnterEvent *event)
{
    // Any dragged file or link is accepted at this point; dropEvent picks out the PDFs.
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    // The highlight belongs to the empty page's invitation to drop files, so a list with rows
    // keeps its normal frame.
    if (m_list->count() == 0)
        m_stack->setStyleSheet(kHighlightSheet);
}

void BatchConvert::dragLeaveEvent(QDragLeaveEvent *)
{
    m_stack->setStyleSheet(kNormalSheet);
}

void BatchConvert::dropEvent(QDropEvent *event)
{
    QList<QString> files;
    for (const QUrl &url : event->mimeData()->urls()) {
        const QFileInfo info(url.toLocalFile());
        // Only existing local files with the suffix pdf, in any case, are taken. Folders and other
        // files in the same drop are passed over without a message.
        if (url.isLocalFile() && info.isFile() && info.suffix().toLower() == QLatin1String("pdf"))
            files.append(info.filePath());
    }
    if (!files.isEmpty())
        setConverts(files, Convert::Type(m_convertType));
    // A drop is not followed by a leave event, so the highlight has to be taken back here too.
    m_stack->setStyleSheet(kNormalSheet);
}

// ---- Output names

QString BatchConvert::outputFolderOf(const QFileInfo &input)
{
    // isHidden tells whether the field itself was hidden, not whether it can be seen at the
    // moment, so the test also holds while the whole dialog is out of sight.
    if (m_bottom->OutDirShow->isHidden())
        return input.absolutePath();
    const QString folder = customOutputDir();
    // A custom folder that does not exist yet is created with its parents. An empty result tells
    // the caller that there is nowhere to write.
    if (folder.isEmpty() || (!QDir(folder).exists() && !QDir().mkpath(folder))) {
        // The message appears once per run and not for each row; starting a run or repeating a row
        // allows it again.
        if (!m_outputDirErrorShown) {
            m_outputDirErrorShown = true;
            DialogMgr::InforExec(tr("Error"),
                                 tr("The file output path does not exist or could not be created. Please "
                                    "select again"),
                                 TextDialogWidget::TXT_DLG_CHECKED,
                                 DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CLOSE);
        }
        return QString();
    }
    return folder;
}

QString BatchConvert::customOutputDir() const
{
    // A relative folder would be taken in the working folder, which is the program's own, not one the user knows.
    QString folder = m_outputDir;
    // Only the user's own home is expanded: ~/Out becomes the home path followed by /Out. A form
    // such as ~name/Out stays relative and is refused below.
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    return QDir::isAbsolutePath(folder) ? folder : QString();
}

QFileInfo BatchConvert::getNewFileName(const QString &path)
{
    const QFileInfo input(path);
    const QString folder = outputFolderOf(input);
    if (folder.isEmpty())
        return QFileInfo();
    // Only the last suffix is cut off: notes.v2.pdf gives notes.v2.
    const QString base = input.completeBaseName();
    // The enum's text for PDF/A is pdf_a, which is no file suffix. Written beside its source,
    // report.pdf therefore becomes report(1).pdf.
    const QString suffix = m_convertType == Convert::PdfA ? QStringLiteral("pdf")
                                                          : Convert::enumToString(Convert::Type(m_convertType));
    QString candidate = QStringLiteral("%1/%2.%3").arg(folder, base, suffix);
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = QStringLiteral("%1/%2(%3).%4").arg(folder, base).arg(n).arg(suffix);
    return QFileInfo(candidate);
}

// Finds a free folder name in the same way and creates the folder at once. If report exists, the
// images go to report(1).
QFileInfo BatchConvert::getNewDirName(const QString &path)
{
    const QFileInfo input(path);
    const QString folder = outputFolderOf(input);
    if (folder.isEmpty())
        return QFileInfo();
    const QString base = input.completeBaseName();
    QString candidate = QStringLiteral("%1/%2/").arg(folder, base);
    // Asked with the slash, a plain file of that name would not count as there, and the folder could not be made.
    for (int n = 1; QFileInfo::exists(candidate.chopped(1)); ++n)
        candidate = QStringLiteral("%1/%2(%3)/").arg(folder, base).arg(n);
    // mkdir makes one level only, which is enough as outputFolderOf has provided the parent. On
    // failure the empty result makes taskConverting fail the row.
    if (!QDir().mkdir(candidate))
        return QFileInfo();
    return QFileInfo(candidate);
}
