/*
 * Each test drives the one shared OcrDownloadProcess instance against a shell script named pkcon,
 * which plays the role chosen by FAKE_PKCON_MODE and leaves its arguments and its child's pid as
 * files in m_dir. Signal spies, the dialog frame and the shown boxes are then compared with what
 * the script printed and how it exited. Because the instance and the environment outlive a single
 * test, init() puts the script's directory on PATH and cleanup() restores PATH, ends a running
 * download and hides the dialog.
 */
#include "convert/ocr/ocrdownloadprocess.h"
#include "support/testmain.h"
#include "widgets/basedialog.h"
#include "widgets/dialogmgr.h"
#include "widgets/textdialogwidget.h"

#include "mainwindow/mainwindowtestutil.h"
#include "support/testenv.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Installing the OCR language data through PackageKit's client, with a fake client first on PATH: its percentages,
// success and failure, a hang cancelled from the title bar, Hide that is no cancel, the names it is given, and the
// apt-get line when there is no client.
class tst_OcrDownloadProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void outcomes_data();
    void outcomes();
    void hideIsNoCancelTitleBarCloseIs();
    void withoutClientTheAptLineIsShown();
    void clientGoneBeforeTheClick();

private:
    QString recordedArguments() const;
    QTemporaryDir m_dir;
    // PATH as it was before the first test; init() and cleanup() both build on it, so changes
    // never pile up.
    QByteArray m_path;
};

namespace {

// The hang mode starts sleep as a separate process and waits for it, so ending the shell alone
// would leave the sleep running; its pid goes to the child file for the test to check. An unknown
// or unset mode falls through to exit 9.
const char kFakeClient[] = R"(#!/bin/sh
echo "$@" > "$FAKE_PKCON_DIR/args"
case "$FAKE_PKCON_MODE" in
progress)
    printf 'Resolving\nPercentage:\t10\nStatus:\tDownloading packages\nPercentage:\t60\nPercentage:\t100\n'
    exit 0 ;;
fail)
    printf 'Percentage:\t20\nFatal error: package not found\n'
    exit 3 ;;
hang)
    printf 'Percentage:\t10\n'
    sleep 600 &
    echo $! > "$FAKE_PKCON_DIR/child"
    wait
    exit 0 ;;
esac
exit 9
)";

// The pointers do not own the boxes: the shared pointer from the frame is dropped on each pass, so
// use them only while the dialogs are still open.
QList<TextDialogWidget *> shownBoxes()
{
    QList<TextDialogWidget *> boxes;
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        auto *frame = qobject_cast<BaseDialog *>(widget);
        if (frame && frame->isVisible()) {
            if (auto box = frame->GetDialogWidget().dynamicCast<TextDialogWidget>())
                boxes.append(box.data());
        }
    }
    return boxes;
}

} // namespace

void tst_OcrDownloadProcess::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QFile client(m_dir.filePath(QStringLiteral("pkcon")));
    QVERIFY(client.open(QIODevice::WriteOnly));
    client.write(kFakeClient);
    client.close();
    // Without the execute bit the script could not be started as a program.
    QVERIFY(client.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_path = qgetenv("PATH");
    qputenv("FAKE_PKCON_DIR", m_dir.path().toLocal8Bit());
}

void tst_OcrDownloadProcess::init()
{
    // Prepending makes the fake win over an installed pkcon, while the rest of PATH stays
    // reachable for the script's own sleep command.
    qputenv("PATH", m_dir.path().toLocal8Bit() + ':' + m_path);
    // A leftover args file would let a run that never started the client pass the argument check.
    QFile::remove(m_dir.filePath(QStringLiteral("args")));
}

void tst_OcrDownloadProcess::cleanup()
{
    qputenv("PATH", m_path);
    closeMessages();
    QSharedPointer<OcrDownloadProcess> process = OcrDownloadProcess::getInstance();
    // A check that fails midway returns from the test with the client still running, and the next
    // test would inherit it through the shared instance.
    if (process->isDownload()) {
        process->uninit();
        QTRY_VERIFY_WITH_TIMEOUT(!process->isDownload(), 30000);
    }
    DialogMgr::DialogHide(process);
}

void tst_OcrDownloadProcess::cleanupTestCase()
{
    OcrDownloadProcess::releaseInstance();
}

QString tst_OcrDownloadProcess::recordedArguments() const
{
    QFile file(m_dir.filePath(QStringLiteral("args")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The trim drops the newline that echo adds; a missing file, meaning the client never ran,
    // gives a null string.
    return QString::fromUtf8(file.readAll()).trimmed();
}

void tst_OcrDownloadProcess::outcomes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("lastPercent");
    QTest::addColumn<QString>("box");
    QTest::newRow("installed") << "progress" << true << 100 << "OCR download is completed.";
    QTest::newRow("client fails") << "fail" << false << 20 << "Fatal error: package not found";
}

void tst_OcrDownloadProcess::outcomes()
{
    QFETCH(QString, mode);
    QFETCH(bool, succeeds);
    QFETCH(int, lastPercent);
    QFETCH(QString, box);
    qputenv("FAKE_PKCON_MODE", mode.toLatin1());
    QSharedPointer<OcrDownloadProcess> process = OcrDownloadProcess::getInstance();
    // The spies must exist before startDownload(), or early signals would be missed.
    QSignalSpy done(process.data(), &OcrDownloadProcess::ocrFileDownloadCompletes);
    QSignalSpy failed(process.data(), &OcrDownloadProcess::ocrDownLoadError);
    QSignalSpy progress(process.data(), &OcrDownloadProcess::ocrDownLoadProgress);
    // Only data package names reach the client's command line.
    process->setPackages({QStringLiteral("tesseract-ocr-tha"), QStringLiteral("x; rm -rf ~"),
                          QStringLiteral("--allow-untrusted"), QStringLiteral("tesseract-ocr-chi-sim")});
    process->show();
    process->startDownload();
    QVERIFY(process->isDownload());
    // Waits for both the idle state and the closing signal, so neither order of the two matters;
    // the sum of 1 also rejects a run that reports success and failure together.
    QTRY_VERIFY_WITH_TIMEOUT(!process->isDownload() && done.size() + failed.size() == 1, 30000);
    QCOMPARE(done.size(), succeeds ? 1 : 0);
    // Four names went in and two come out, in their original order: the one holding a shell
    // command and the one shaped like an option are dropped.
    QCOMPARE(recordedArguments(), QStringLiteral("-p -y install tesseract-ocr-tha tesseract-ocr-chi-sim"));
    QVERIFY(!progress.isEmpty());
    // The last percentage printed counts: 10, 60, 100 ends at 100, while the failing client stays
    // at 20 and is not pushed to the end.
    QCOMPARE(progress.last().at(0).toInt(), lastPercent);
    QCOMPARE(process->progressBar()->value(), lastPercent);
    QCOMPARE(shownMessages(), QStringList{box});
    // The dialog closed itself: no cancel.
    QVERIFY(!DialogMgr::dialogFrame(process->GetDialogID()));
}

void tst_OcrDownloadProcess::hideIsNoCancelTitleBarCloseIs()
{
    qputenv("FAKE_PKCON_MODE", "hang");
    QSharedPointer<OcrDownloadProcess> process = OcrDownloadProcess::getInstance();
    QSignalSpy hiding(process.data(), &OcrDownloadProcess::ocrDownloadProcessHiding);
    QSignalSpy cancel(process.data(), &OcrDownloadProcess::ocrDownloadCancel);
    QSignalSpy failed(process.data(), &OcrDownloadProcess::ocrDownLoadError);
    QSignalSpy progress(process.data(), &OcrDownloadProcess::ocrDownLoadProgress);
    process->setPackages({QStringLiteral("tesseract-ocr-deu")});
    process->show();
    process->startDownload();
    // The child file shows that the sleep has started, and a progress signal shows that the 10%
    // line has been read; the later checks need both.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir.filePath(QStringLiteral("child"))) && !progress.isEmpty(), 30000);

    BaseDialog *frame = DialogMgr::dialogFrame(process->GetDialogID());
    QVERIFY(frame);
    frame->button(0)->click();
    QCOMPARE(hiding.size(), 1);
    QVERIFY(!DialogMgr::dialogFrame(process->GetDialogID()));
    QVERIFY(process->isDownload());
    QVERIFY(cancel.isEmpty());

    process->show();
    // The earlier frame went away with Hide, so the pointer has to be fetched again.
    frame = DialogMgr::dialogFrame(process->GetDialogID());
    QVERIFY(frame);
    QCOMPARE(process->label()->text(), QStringLiteral("Processing: 10%..."));
    // Emitting the frame's signal stands in for the title bar click. The cancel signal is expected
    // at once, but the client ends later, hence the wait that follows.
    Q_EMIT frame->SigDialogClose();
    QCOMPARE(cancel.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!process->isDownload(), 30000);
    // A cancelled run must not count as a failure, even though the client was cut short.
    QVERIFY(failed.isEmpty());
    QVERIFY(shownMessages().isEmpty());
    // The client's own child went with it.
    QFile child(m_dir.filePath(QStringLiteral("child")));
    QVERIFY(child.open(QIODevice::ReadOnly));
    const pid_t pid = child.readAll().trimmed().toInt();
    // A failed conversion gives 0, and kill() with pid 0 addresses the test's own process group,
    // so the loop below would never see it vanish.
    QVERIFY(pid > 0);
    // Signal 0 delivers nothing and only asks whether the process exists; the call fails once the
    // sleep is gone.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, 30000);
    QFile::remove(child.fileName());
}

void tst_OcrDownloadProcess::withoutClientTheAptLineIsShown()
{
    QTemporaryDir empty;
    // PATH is replaced, not extended, so a real client on the machine cannot be found either.
    qputenv("PATH", empty.path().toLocal8Bit());
    OcrDownloadWidget::offerInstall({QStringLiteral("tesseract-ocr-tha"), QStringLiteral("tesseract-ocr-fra")});
    const QList<TextDialogWidget *> boxes = shownBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first()->tipLabel()->text().contains(
                 QStringLiteral("sudo apt-get install tesseract-ocr-tha tesseract-ocr-fra")),
             qPrintable(boxes.first()->tipLabel()->text()));
    // Showing the offer must not start an install.
    QVERIFY(!OcrDownloadProcess::getInstance()->isDownload());
}

// The client was there when the offer was made and is gone at the click: no progress dialog stays open, the
// failure is reported and the apt-get line shown.
void tst_OcrDownloadProcess::clientGoneBeforeTheClick()
{
    QSharedPointer<OcrDownloadProcess> process = OcrDownloadProcess::getInstance();
    QSignalSpy failed(process.data(), &OcrDownloadProcess::ocrDownLoadError);
    // The prompt is built while the fake client can still be found; swapping this with the PATH
    // change would test the case above instead.
    OcrDownloadWidget prompt({QStringLiteral("tesseract-ocr-ita")});
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    prompt.onDownloadButtonClicked();
    QVERIFY(!process->isDownload());
    QVERIFY(!DialogMgr::dialogFrame(process->GetDialogID()));
    // Checked without waiting, so the failure has to be reported before the click handler returns.
    QCOMPARE(failed.size(), 1);
    const QStringList shown = shownMessages();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains(QStringLiteral("sudo apt-get install tesseract-ocr-ita")), qPrintable(shown.first()));
}

VYX_TEST_MAIN(tst_OcrDownloadProcess)
#include "tst_ocrdownloadprocess.moc"
