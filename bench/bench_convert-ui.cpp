// The GUI thread stays responsive while conversions run (scripts/bench convert-ui [--rounds N]): the batch dialog is
// shown and a 10 ms timer runs on the GUI thread; the benchmark records the longest wait between two of its ticks
// during each job, run from the dialog as a user runs it: a text conversion of a generated 400-page document
// (MuPDF on a pool thread), an OCR conversion of a generated 2-page 300-dpi scan to Word (Tesseract, English), and
// a Word 97 conversion of a 20-page document (MuPDF's docx, then LibreOffice). Goal: no wait over 50 ms. Then the
// cancel: a LibreOffice job is started, and 0.5 s after LibreOffice has started the dialog is closed with its
// question answered; the time
// from the close to the controller idle again (its job ended, LibreOffice's process gone) should stay under 1 s.
// No peer: nothing else runs this dialog. Each figure is min / median over the rounds, with the load average.

#include "homebench.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "config/convertconfig.h"
#include "config/pdfclientconfig.h"
#include "config/pdfconvertconfig.h"
#include "convert/batch/batchconvert.h"
#include "convert/batch/convertitem.h"
#include "convert/convertbusinesscontroller.h"
#include "convert/convertinstance.h"
#include "widgets/dialogmgr.h"
#include "widgets/textdialogwidget.h"

#include <pdfengine/jobdocument.h>
#include <pdfengine/vyxengine.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

// The longest gap between ticks of a 10 ms timer on the GUI thread while it runs.
class TickWatch : public QObject
{
public:
    TickWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                m_longest = qMax(m_longest, double(now - m_last) / 1e6);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_last = -1;
        m_clock.start();
        m_timer.start(10);
    }
    double stop()
    {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    double m_longest = 0;
};

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void setOcrMode(int mode)
{
    ConvertConfig *config = Singleton<PDFClientConfig>::instance()->convertConfig();
    QSharedPointer<NornaBaseData> data = config->getConfig(ConvertConfig::CustomConfig);
    data->GetTypedArguments<PdfConvertConfig>()->ocr = mode;
    data->GetTypedArguments<PdfConvertConfig>()->ocrLanguages = {QStringLiteral("4")};
    config->save(ConvertConfig::WordPptSave, data);
}

// Runs one row of the batch dialog to its end; the longest tick wait, or -1 when it did not succeed.
double runRow(BatchConvert &batch, const QString &input, Convert::Type type, TickWatch &watch)
{
    batch.OnClearAll();
    batch.setConvert(input, type);
    watch.start();
    batch.OnButtonClicked(0);
    const bool ended = waitFor([&] { return batch.convertState() == 2; }, 600000);
    const double longest = watch.stop();
    return ended && batch.row(0)->getStatus() == ConvertItem::Succeeded ? longest : -1;
}

bool officeRunning()
{
    QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs)) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains("UserInstallation"))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    QStringList args = app.arguments().mid(1);
    const int rounds = qMax(1, bench::takeOption(args, QStringLiteral("--rounds"), 3));
    QTextStream out(stdout);
    homebench::registerIcons();
    if (!VYX_Init())
        return 1;
    Singleton<Framework>::instance();
    Singleton<PDFClientConfig>::instance();

    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("text.pdf"));
    const QString small = dir.filePath(QStringLiteral("small.pdf"));
    if (!bench::writeTextDocument(text, 400) || !bench::writeTextDocument(small, 20))
        return 1;
    JobDocument source;
    if (source.open(small, QByteArray()) != JobResult::Ok)
        return 1;
    QStringList images;
    for (int i = 0; i < 2; ++i) {
        QImage image;
        source.renderPage(i, 300, &image);
        images.append(dir.filePath(QStringLiteral("page-%1.png").arg(i + 1)));
        image.save(images.last());
    }
    const QString scan = dir.filePath(QStringLiteral("scan.pdf"));
    if (VYX_ImagesToPdf(images, scan, {}) != JobResult::Ok)
        return 1;

    ConvertBusinessController *controller = Singleton<ConvertInstance>::instance()->GetConvert();
    BatchConvert batch(controller);
    batch.show();
    TickWatch watch;
    // The close question during the cancel: answered OK as soon as it shows.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *box = qobject_cast<TextDialogWidget *>(widget); box && box->isVisible())
                box->DialogBtnSlot(DialogDef::DIALOG_BTN_OK);
        }
    });
    answer.start(5);

    out << "load " << homebench::loadAverage() << ", " << bench::cores() << " cores\n";
    out << "each figure: the longest wait of a 10 ms GUI timer while the job ran, from Convert to the row's end\n";
    out.flush();
    QList<double> textMs, ocrMs, officeMs, cancelMs;
    for (int round = 0; round < rounds; ++round) {
        setOcrMode(2);
        textMs.append(runRow(batch, text, Convert::Txt, watch));
        setOcrMode(0);
        ocrMs.append(runRow(batch, scan, Convert::Docx, watch));
        setOcrMode(2);
        officeMs.append(runRow(batch, small, Convert::Doc, watch));

        batch.OnClearAll();
        batch.setConvert(small, Convert::Doc);
        batch.OnButtonClicked(0);
        // Cancelled while LibreOffice works on it.
        waitFor(officeRunning, 60000);
        QElapsedTimer started;
        started.start();
        waitFor([&] { return started.elapsed() > 500; }, 2000);
        QElapsedTimer cancel;
        cancel.start();
        batch.DialogCloseClicked();
        const bool idle = waitFor([&] { return controller->runningJob() == 0 && !officeRunning(); }, 60000);
        cancelMs.append(idle ? double(cancel.nsecsElapsed()) / 1e6 : -1);
        batch.show();
        out << "round " << round + 1 << ": text " << textMs.last() << " ms, OCR " << ocrMs.last()
            << " ms, LibreOffice " << officeMs.last() << " ms; cancel to idle " << cancelMs.last() << " ms (load "
            << homebench::loadAverage() << ")\n";
        out.flush();
    }
    out << "longest GUI wait, text conversion (400 pages): " << bench::minMedian(textMs) << "\n"
        << "longest GUI wait, OCR to Word (2 scanned pages): " << bench::minMedian(ocrMs) << "\n"
        << "longest GUI wait, LibreOffice to .doc (20 pages): " << bench::minMedian(officeMs) << "\n"
        << "cancel of a LibreOffice job to idle: " << bench::minMedian(cancelMs) << "\n"
        << "load " << homebench::loadAverage() << "\n";
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
