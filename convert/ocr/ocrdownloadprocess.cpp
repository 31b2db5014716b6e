/*
 * Installs OCR language packages through the pkcon client and shows how far it has got.
 * offerInstall picks the way: bring up a running install, show a command line when there is no
 * client, or ask first. Consent passes the package list to the single OcrDownloadProcess, where
 * setPackages must come before startDownload; output then drives the bar until onFinished reports
 * the outcome. Closing the progress dialog cancels the install while hiding it does not, and
 * m_hiddenByUser and m_hidingSelf tell these apart. Signals go to the client's whole process
 * group, identified by m_pid.
 */
#include "convert/ocr/ocrdownloadprocess.h"

#include "app/singleton.h"
#include "convert/ocr/ocrwidget.h"
#include "services/analytics/gadealer.h"
#include "widgets/dialogmgr.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Time a stopped installer gets to end its transaction before it is killed.
constexpr int kStopGraceMs = 2000;

void sendGa(const QString &action, const QString &label)
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("OCRDownload"), action, label, false);
}

// Only our own data package names ever reach the installer's command line.
bool isDataPackage(const QString &name)
{
    // Accepts "tesseract-ocr" and "tesseract-ocr-chi-sim"; refuses upper case, underscores, spaces
    // and anything starting with a dash, which the client could take for an option.
    static const QRegularExpression pattern(QStringLiteral("^tesseract-ocr(-[a-z0-9]+)*$"));
    return pattern.match(name).hasMatch();
}

} // namespace

// --- OcrDownloadProcess ----------------------------------------------------------------------------------------

QMutex OcrDownloadProcess::s_mutex;
QSharedPointer<OcrDownloadProcess> OcrDownloadProcess::s_instance;

// The object is built with the mutex held. QMutex is not recursive, so neither the constructor nor
// the destructor may call getInstance(). As a widget, it has to be made on the GUI thread.
QSharedPointer<OcrDownloadProcess> OcrDownloadProcess::getInstance()
{
    QMutexLocker locker(&s_mutex);
    if (!s_instance)
        s_instance = QSharedPointer<OcrDownloadProcess>(new OcrDownloadProcess);
    return s_instance;
}

void OcrDownloadProcess::releaseInstance()
{
    QMutexLocker locker(&s_mutex);
    // If this was the last reference, the destructor runs here under the mutex and may wait up to
    // five seconds for the client.
    s_instance.reset();
}

QString OcrDownloadProcess::installerProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("pkcon"));
}

OcrDownloadProcess::OcrDownloadProcess()
{
    setObjectName(QStringLiteral("OcrDownloadProcess"));
    setFixedSize(480, 208);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowTitle(tr("OCR download"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->addStretch();
    m_label = new QLabel(tr("Processing: %1%...").arg(0), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setFixedSize(432, 6);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    layout->addWidget(m_label);
    layout->addWidget(m_progress);
    layout->addStretch();

    m_installer = new QProcess(this);
    // Error output joins the normal stream, so that onOutput can keep an error line as the failure
    // detail.
    m_installer->setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own, so that a cancel reaches whatever the client started.
    m_installer->setChildProcessModifier([] { ::setsid(); });
    connect(m_installer, &QProcess::readyReadStandardOutput, this, &OcrDownloadProcess::onOutput);
    connect(m_installer, &QProcess::finished, this, &OcrDownloadProcess::onFinished);
    connect(this, &AbsDialogWidget::SigButtonClicked, this, &OcrDownloadProcess::onSigButtonClicked);
}

OcrDownloadProcess::~OcrDownloadProcess()
{
    // Without this the wait below could deliver finished() to onFinished while the object is being
    // destroyed.
    m_installer->disconnect(this);
    // m_pid must be above 0, as kill() with 0 signals the application's own process group.
    if (m_installer->state() != QProcess::NotRunning && m_pid > 0) {
        ::kill(-pid_t(m_pid), SIGKILL);
        m_installer->waitForFinished(5000);
    }
}

void OcrDownloadProcess::show()
{
    m_hiddenByUser = false;
    // DialogShow takes a shared pointer, so the singleton's is copied under the lock and the lock
    // is released before the dialog opens. An object no longer held there is not shown.
    QSharedPointer<OcrDownloadProcess> self;
    {
        QMutexLocker locker(&s_mutex);
        self = s_instance;
    }
    if (self.data() == this)
        DialogMgr::DialogShow(self, 0x100, {tr("Hide")});
}

void OcrDownloadProcess::hide()
{
    // Stays set after hideSelf() has returned, so that a DialogCloseClicked following the hiding
    // does not cancel the install.
    m_hiddenByUser = true;
    hideSelf();
}

void OcrDownloadProcess::hideSelf()
{
    m_hidingSelf = true;
    DialogMgr::DialogHide(GetDialogID(), -1);
    m_hidingSelf = false;
}

bool OcrDownloadProcess::isDownload() const
{
    return m_installer->state() != QProcess::NotRunning;
}

void OcrDownloadProcess::setPackages(const QStringList &packages)
{
    // Names that fail the pattern or repeat are dropped and the order is kept. When none is left,
    // startDownload runs nothing.
    m_packages.clear();
    for (const QString &name : packages) {
        if (isDataPackage(name) && !m_packages.contains(name))
            m_packages.append(name);
    }
}

void OcrDownloadProcess::startDownload()
{
    sendGa(QStringLiteral("StartDownload"), QString());
    if (isDownload())
        return;
    m_cancelled = false;
    m_pending.clear();
    m_lastMessage.clear();
    setShown(0);
    const QString program = installerProgram();
    if (program.isEmpty() || m_packages.isEmpty()) {
        qWarning() << "OCR install: nothing to run" << program << m_packages;
        // The client can go between the offer and the click: no progress that never moves, the line to run.
        hideSelf();
        Q_EMIT ocrDownLoadError();
        if (!m_packages.isEmpty())
            OcrMessageBox::error(tr("OCR download failed"),
                                 tr("Install it with: %1").arg(OcrDownloadWidget::aptGetLine(m_packages)));
        return;
    }
    Q_EMIT ocrDownLoadStart();
    qInfo().noquote() << "OCR install:" << m_packages.join(QLatin1Char(' '));
    m_installer->setProgram(program);
    // -p asks pkcon for plain output that can be read line by line, and -y keeps it from asking
    // back. The names are passed as separate arguments without a shell.
    m_installer->setArguments(QStringList{QStringLiteral("-p"), QStringLiteral("-y"), QStringLiteral("install")} +
                              m_packages);
    m_installer->start(QIODevice::ReadOnly);
    // After setsid() this number is also the group's id. It is kept here because QProcess no
    // longer gives it once the client has ended, when onFinished still needs it.
    m_pid = m_installer->processId();
}

void OcrDownloadProcess::uninit()
{
    if (m_installer->state() == QProcess::NotRunning || m_pid <= 0)
        return;
    // The client ends its transaction on a terminate; one that does not is killed.
    ::kill(-pid_t(m_pid), SIGTERM);
    // The id is remembered because a new install may start within the two seconds; the comparison
    // keeps the late SIGKILL away from it.
    const qint64 pid = m_pid;
    QPointer<QProcess> installer = m_installer;
    QTimer::singleShot(kStopGraceMs, this, [installer, pid] {
        if (installer && installer->state() != QProcess::NotRunning && installer->processId() == pid)
            ::kill(-pid_t(pid), SIGKILL);
    });
}

void OcrDownloadProcess::DialogCloseClicked()
{
    if (m_hiddenByUser || m_hidingSelf)
        return;
    if (isDownload()) {
        // Set before the signal is sent, so that onFinished shows neither a success nor a failure
        // for this run.
        m_cancelled = true;
        uninit();
        sendGa(QStringLiteral("DownloadResult"), QStringLiteral("DownloadCancel"));
        Q_EMIT ocrDownloadCancel();
    }
    hideSelf();
}

void OcrDownloadProcess::onSigButtonClicked(int id)
{
    // Id 0 is the dialog's own Hide button; the install continues in the background.
    if (id != 0)
        return;
    m_hiddenByUser = true;
    hideSelf();
    Q_EMIT ocrDownloadProcessHiding();
}

void OcrDownloadProcess::setShown(int percent)
{
    m_progress->setValue(percent);
    m_label->setText(tr("Processing: %1%...").arg(percent));
}

void OcrDownloadProcess::onOutput()
{
    // A read may end in the middle of a line. The rest waits in m_pending: "Percentage: 4"
    // followed by "2" and a newline gives 42, not 4, and a multi-byte character is not decoded in
    // halves.
    m_pending += m_installer->readAllStandardOutput();
    static const QRegularExpression percentage(QStringLiteral("^Percentage:\\s*(\\d+)"));
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch match = percentage.match(line);
        if (match.hasMatch()) {
            const int percent = qBound(0, match.captured(1).toInt(), 100);
            setShown(percent);
            Q_EMIT ocrDownLoadProgress(percent);
        } else {
            // The last line that is not a percentage becomes the detail of a failure message.
            m_lastMessage = line;
        }
    }
}

void OcrDownloadProcess::onFinished(int exitCode, QProcess::ExitStatus status)
{
    onOutput();
    qInfo() << "OCR install finished with exit code:" << exitCode << "Exit status:" << status;
    // Whatever the client left in its group goes with it.
    if (m_pid > 0)
        ::kill(-pid_t(m_pid), SIGKILL);
    // Cleared because the system may give the number to another process, which must not be
    // signalled later.
    m_pid = 0;
    // A cancelled run was already reported by DialogCloseClicked. A crash sends only the error
    // signal, without a message box.
    if (!m_cancelled && status == QProcess::NormalExit) {
        if (exitCode == 0) {
            sendGa(QStringLiteral("DownloadResult"), QStringLiteral("DownloadSuccess"));
            setShown(100);
            Q_EMIT ocrFileDownloadCompletes();
            OcrMessageBox::correct(tr("Download Completed"), tr("OCR download is completed."));
        } else {
            sendGa(QStringLiteral("DownloadResult"), QStringLiteral("Download Failed"));
            Q_EMIT ocrDownLoadError();
            const QString detail = m_lastMessage.isEmpty() ? tr("Download Failed") : m_lastMessage;
            OcrMessageBox::error(tr("OCR download failed"), detail);
        }
    } else if (!m_cancelled) {
        Q_EMIT ocrDownLoadError();
    }
    hideSelf();
}

// --- OcrDownloadWidget -----------------------------------------------------------------------------------------

OcrDownloadWidget::OcrDownloadWidget(const QStringList &packages, QWidget *parent)
    : AbsDialogWidget(parent), m_packages(packages)
{
    sendGa(QStringLiteral("DownloadTip"), QString());
    setObjectName(QStringLiteral("OcrDownloadWidget"));
    setFixedSize(480, 222);
    setWindowTitle(tr("Tips"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("label"));
    icon->setFixedSize(48, 48);
    icon->setToolTip(tr("Tips"));
    icon->setPixmap(QIcon(QStringLiteral(":/img/common/tip-info.svg")).pixmap(48, 48));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("label_OCR"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::RichText);
    // The label reads rich text, so the names are escaped before they go in.
    m_text->setText(tr("<p><b>Using OCR needs the OCR language data.</b></p>"
                       "<p>OCR is a character recognition technology that converts images and scanned documents "
                       "into editable, searchable text data.</p><p>To be installed: %1</p>")
                        .arg(packages.join(QStringLiteral(", ")).toHtmlEscaped()));
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    layout->addLayout(row);
    connect(this, &AbsDialogWidget::SigButtonClicked, this, &OcrDownloadWidget::onSigButtonClicked);
}

QString OcrDownloadWidget::aptGetLine(const QStringList &packages)
{
    return QStringLiteral("sudo apt-get install ") + packages.join(QLatin1Char(' '));
}

void OcrDownloadWidget::offerInstall(const QStringList &packages)
{
    QSharedPointer<OcrDownloadProcess> process = OcrDownloadProcess::getInstance();
    if (process->isDownload()) {
        process->show();
        return;
    }
    if (OcrDownloadProcess::installerProgram().isEmpty()) {
        DialogMgr::InforShow(tr("Tips"), tr("OCR needs language data that is not installed."),
                             tr("Install it with: %1").arg(aptGetLine(packages)), TextDialogWidget::TXT_DLG_WARN,
                             0x300);
        return;
    }
    QSharedPointer<OcrDownloadWidget> prompt(new OcrDownloadWidget(packages));
    // Result 0 is the Download button. startDownload ignores a repeat while the install runs, so a
    // click that also comes in through SigButtonClicked starts no second one.
    if (DialogMgr::DialogExec(prompt, 0x500, {tr("Download")}) == 0)
        prompt->onDownloadButtonClicked();
}

void OcrDownloadWidget::onSigButtonClicked(int id)
{
    if (id == 0)
        onDownloadButtonClicked();
    else if (id == 0x400)
        onCancelButtonClicked();
}

void OcrDownloadWidget::onCancelButtonClicked()
{
    DialogMgr::DialogHide(GetDialogID(), -1);
}

void OcrDownloadWidget::onDownloadButtonClicked()
{
    QSharedPointer<OcrDownloadProcess> process = OcrDownloadProcess::getInstance();
    process->setPackages(m_packages);
    process->startDownload();
    // startDownload has already signalled the case where nothing runs, so no idle progress dialog
    // is opened.
    if (process->isDownload())
        process->show();
    DialogMgr::DialogHide(GetDialogID(), -1);
}
