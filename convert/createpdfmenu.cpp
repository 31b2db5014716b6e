/*
 * Creates a PDF from a chosen Office or image file while a progress dialog is open. createFromFile
 * checks the source, picks a free output name and draws a job id, then builds the dialog, queues
 * the conversion on the pool and waits in the dialog. The job id ties these together: the task
 * carries it, the dialog filters reports by it and a cancel names it. Success is handled by the
 * dialog, which asks for the new file to be opened; failure comes back from the pool job as an
 * error code that slotErrorTipShow turns into a message.
 */
#include "convert/createpdfmenu.h"

#include "app/jobpool.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "convert/convertbusinesscontroller.h"
#include "convert/convertinstance.h"
#include "document/docbusinesscontroller.h"
#include "services/analytics/gadealer.h"
#include "widgets/dialogmgr.h"
#include "widgets/lazyicon.h"
#include "widgets/widgetsignalsmanager.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

namespace {

// Input format of a source file by its suffix; 0 when it has none here.
int inputFormatOf(const QString &path)
{
    // Only the part after the last dot counts, in any letter case: "a.b.DOCX" gives "docx". The
    // content is not looked at here.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("doc") || suffix == QLatin1String("docx"))
        return ConvertFormatWord;
    if (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx"))
        return ConvertFormatExcel;
    if (suffix == QLatin1String("ppt") || suffix == QLatin1String("pptx"))
        return ConvertFormatPpt;
    static const QStringList images = {QStringLiteral("jpg"), QStringLiteral("png"),  QStringLiteral("jpeg"),
                                       QStringLiteral("jpe"), QStringLiteral("tiff"), QStringLiteral("tif"),
                                       QStringLiteral("bmp")};
    if (images.contains(suffix))
        return ConvertFormatImage;
    return 0;
}

} // namespace

void CustomStyle::polish(QWidget *widget)
{
    // font() hands out a copy, so the change takes effect only through setFont().
    QFont font = widget->font();
    font.setKerning(false);
    widget->setFont(font);
    QProxyStyle::polish(widget);
}

int CustomStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == QStyle::PM_SmallIconSize)
        return 20;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

CreatPdfProcess::CreatPdfProcess(QString outputPath, quint64 jobId, QWidget *parent)
    : AbsDialogWidget(parent)
    , m_outputPath(std::move(outputPath))
    , m_jobId(jobId)
{
    setObjectName(QStringLiteral("CreatPdfProcess"));
    setFixedSize(480, 114);
    setWindowTitle(QStringLiteral("PDF Creating"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(15);
    layout->setContentsMargins(24, 24, 24, 47);
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    auto *label = new QLabel(tr("Processing:"), this);
    label->setObjectName(QStringLiteral("processLabel"));
    label->setFixedHeight(22);
    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("processValue"));
    m_value->setFixedHeight(22);
    row->addWidget(label);
    row->addWidget(m_value);
    row->addStretch();
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("CreatPdfProgressBar"));
    m_bar->setFixedSize(432, 8);
    // Runs without a percentage until the converter gives one: Office files report nothing until they are done.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    layout->addLayout(row);
    layout->addWidget(m_bar);
    // The default connection queues a report emitted on a pool thread to the dialog's own thread,
    // so the slot touches the widgets there.
    connect(Singleton<ConvertInstance>::instance()->GetConvert(), &ConvertBusinessController::signalProcessUpdate,
            this, &CreatPdfProcess::OnCreateProcessUpdate);
    connect(this, &AbsDialogWidget::SigButtonClicked, this, &CreatPdfProcess::OnButtonClicked);
}

// Whichever button was clicked, the dialog just goes away; createFromFile reads the result of
// DialogExec afterwards and stops the job.
void CreatPdfProcess::OnButtonClicked(int)
{
    DialogMgr::DialogHide(GetDialogID(), -1);
}

void CreatPdfProcess::OnCreateProcessUpdate(Convert::Status status)
{
    // Other conversions report through the same controller.
    if (status.jobId != m_jobId)
        return;
    switch (status.state) {
    case ConvertInfoConverting:
        // Without a positive value the bar stays in its busy state.
        if (status.progress <= 0)
            break;
        // A range of 0 to 100 ends the busy state. Progress is a fraction: 0.375 sets the bar to
        // 37, as int() cuts off the rest, and the label to "37.5%...".
        m_bar->setRange(0, 100);
        m_bar->setValue(int(status.progress * 100));
        m_value->setText(QString::number(status.progress * 100, 'g', 6) + QStringLiteral("%..."));
        break;
    case ConvertInfoFinished: {
        std::shared_ptr<GaDealer> ga = Singleton<GaDealer>::instance();
        // Marks the origin before openFile is sent, so that whatever reads the open info while
        // opening finds it; the other fields are kept.
        OpenFileGaInfo info = ga->openInfo();
        info.openFrom = QStringLiteral("FromCreate");
        ga->setOpenInfo(info);
        WidgetSignalsManager::getInstance()->sendWidget(QString(), QStringLiteral("openFile"), m_outputPath);
        DialogMgr::DialogHide(GetDialogID(), -1);
        break;
    }
    // Only the dialog closes here; the message comes with the error code returned to the pool job.
    case ConvertInfoFailed:
        DialogMgr::DialogHide(GetDialogID(), -1);
        break;
    default:
        break;
    }
}

CreatePdfMenu::CreatePdfMenu(QWidget *parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("CreatePdfMenu"));
    auto *style = new CustomStyle;
    // QWidget::setStyle takes no ownership, so the menu becomes the parent and deletes the style
    // with itself.
    style->setParent(this);
    setStyle(style);
    setFixedSize(180, 104);
    QAction *fromFile =
        addAction(lazyIcon(QStringLiteral(":/img/convert/CreateFromFile.svg")), QStringLiteral("From File"));
    connect(fromFile, &QAction::triggered, this, &CreatePdfMenu::onCreateFromFile);
    // Failures from the pool and a refused suffix both go out as this signal, and this connection
    // makes the menu show them itself.
    connect(this, &CreatePdfMenu::errorTipShow, this, &CreatePdfMenu::slotErrorTipShow);
}

QFileInfo CreatePdfMenu::getNewFileName(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString name = info.fileName();
    // The counter goes in at the first dot, so with "/d/a.v2.pdf" taken the base is "a", the
    // suffix "v2.pdf" and the next try "/d/a(1).v2.pdf".
    const int dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    QString candidate = path;
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = QStringLiteral("%1/%2(%3).%4").arg(folder, base).arg(n).arg(suffix);
    return QFileInfo(candidate);
}

void CreatePdfMenu::onCreateFromFile()
{
    // Qt reads the patterns of one filter separated by spaces; a ';' becomes part of a pattern that matches nothing.
    const QString images = QStringLiteral("*.jpg *.jpeg *.jpe *.png *.tiff *.tif *.bmp");
    const QString word = QStringLiteral("*.doc *.docx");
    const QString excel = QStringLiteral("*.xls *.xlsx");
    const QString powerPoint = QStringLiteral("*.ppt *.pptx");
    const QStringList filters = {
        tr("All files (%1)").arg(QStringList{excel, powerPoint, word, images}.join(QLatin1Char(' '))),
        tr("Image files (%1)").arg(images),
        tr("Word files (%1)").arg(word),
        tr("Excel files (%1)").arg(excel),
        tr("Powerpoint files (%1)").arg(powerPoint),
    };
    const QString path =
        PdfCommon::getOpenFileName(nullptr, QStringLiteral("Open File"), filters.join(QStringLiteral(";;")));
    if (path.isEmpty())
        return;
    createFromFile(path);
}

void CreatePdfMenu::createFromFile(const QString &path)
{
    const QFileInfo source(path);
    // QFileInfo also gives size 0 for a file that does not exist, so a vanished source ends here
    // too.
    if (source.size() == 0) {
        DialogMgr::InforShow(tr("warning"), tr("File Size Is Empty"), TextDialogWidget::TXT_DLG_CHECKED,
                             DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CLOSE);
        return;
    }
    const int format = inputFormatOf(path);
    // An unknown suffix is reported with the same text as a damaged file, and no job id is used
    // up.
    if (!format) {
        emit errorTipShow(ConvertBadInput);
        return;
    }
    // completeBaseName() drops only the last suffix: "report.v2.docx" asks for "report.v2.pdf",
    // and if that is taken, "report(1).v2.pdf" is tried next.
    const QString output = getNewFileName(source.absolutePath() + QLatin1Char('/') + source.completeBaseName()
                                          + QStringLiteral(".pdf"))
                               .absoluteFilePath();
    ConvertBusinessController *controller = Singleton<ConvertInstance>::instance()->GetConvert();
    const quint64 jobId = controller->newJobId();
    // Subscribed before the job is queued, so that no report is lost.
    auto dialog = QSharedPointer<CreatPdfProcess>::create(output, jobId);

    Convert::TaskInfo task;
    task.inputFile = path;
    task.outputFile = output;
    task.inputFmt = format;
    task.jobId = jobId;
    // Both objects may be deleted while the job still runs; a QPointer then turns null, where a
    // plain pointer would dangle.
    QPointer<CreatPdfProcess> progress = dialog.data();
    QPointer<CreatePdfMenu> menu = this;
    // The job works on copies of the task and the format, since it can outlive this call. The
    // controller is captured as a plain pointer, which holds because it is never deleted. Letting
    // the QFuture go neither waits for the job nor stops it.
    QFuture<void> job = QtConcurrent::run(jobPool(), [controller, task, format, menu, progress] {
        const ConvertErrorCode code =
            format == ConvertFormatImage ? controller->imageToPDF(task) : controller->officeToPDf(task);
        if (format == ConvertFormatWord)
            qDebug() << "ConvertErrorCode" << int(code);
        // The dialog has its own finished report for this case.
        if (code == ConvertSuccess)
            return;
        // Delivered on the GUI thread, where the pointers are read.
        QMetaObject::invokeMethod(
            qApp,
            [menu, progress, code] {
                // A failure without a final report still closes its dialog.
                if (progress && progress->isVisible())
                    DialogMgr::DialogHide(progress->GetDialogID(), -1);
                // Checked apart from the dialog: the menu can still show the error after the
                // dialog is gone.
                if (menu)
                    emit menu->errorTipShow(code);
            },
            Qt::QueuedConnection);
    });
    // Blocks here but keeps events running, so queued progress reports and the failure call arrive
    // meanwhile.
    const int result =
        DialogMgr::DialogExec(dialog, DialogDef::DIALOG_BTN_CANCEL | DialogDef::DIALOG_BTN_CLOSE);
    if (result == DialogDef::DIALOG_BTN_CANCEL || result == DialogDef::DIALOG_BTN_CLOSE) {
        // Only this creation stops, also while it still waits for another conversion to end.
        controller->cancelJob(jobId);
        qDebug() << "CreatePdfMenu::CreatPdfProcess g_createCease" << "true";
        DialogMgr::DialogHide(dialog);
    }
}

// Picks a text for each error code it knows; a code without its own case gets the general message.
void CreatePdfMenu::slotErrorTipShow(ConvertErrorCode code)
{
    QString text;
    QString tip;
    switch (code) {
    case ConvertBadInput:
        text = tr("The file is corrupted or in an incorrect format.");
        tip = tr("The document Convert Fail");
        break;
    case ConvertNeedPassword:
        text = tr("File need Password");
        tip = tr("Document conversion failed.");
        break;
    case ConvertCancelled:
        // The user asked for it.
        return;
    case ConvertWorkerCrashed:
        text = tr("The converter stopped unexpectedly.");
        tip = tr("Document conversion failed.");
        break;
    case ConvertWorkerNotStarted:
        text = tr("The converter cannot be started.");
        tip = tr("Document conversion failed.");
        break;
    case ConvertOutOfMemory:
        text = tr("The converter ran out of memory.");
        tip = tr("Document conversion failed.");
        break;
    case ConvertTimedOut:
        text = tr("The conversion took too long and was stopped.");
        tip = tr("Document conversion failed.");
        break;
    case ConvertSourceChanged:
        text = tr("The file changed while it was being read. Try again.");
        tip = tr("Document conversion failed.");
        break;
    default:
        text = tr("unknow error");
        tip = tr("The document Convert Fail");
        break;
    }
    DialogMgr::InforShow(tr("Tips"), text, tip, TextDialogWidget::TXT_DLG_ERROR,
                         DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CLOSE);
}
