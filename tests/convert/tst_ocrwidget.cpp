/*
 * Drives the shared OcrWidget instance through its dialogs and signals, in some tests with real
 * recognitions of a generated three-page scan, in others by emitting the engine's signals
 * directly. prepared() brings the shared dialog to a known state before a test makes its choices.
 * Calls that show a modal dialog block in a nested event loop, so the tests queue a timer
 * beforehand and press buttons or read the dialog from its callback. The cancel flag in
 * OcrCallback outlives a test, so tests that may set it without a real run call init() afterwards.
 */
#include "convert/ocr/ocrdownloadprocess.h"
#include "convert/ocr/ocrwidget.h"
#include "convert/ocr/openocr.h"
#include "support/testmain.h"
#include "widgets/basedialog.h"
#include "widgets/dialogmgr.h"
#include "widgets/textdialogwidget.h"
#include "widgets/vyxcomboboxcheck.h"
#include "widgets/widgetsignalsmanager.h"

#include "mainwindow/mainwindowtestutil.h"
#include "platform/ocr/scanfixture.h"
#include "support/testenv.h"

#include <pdfengine/jobdocument.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QResource>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

namespace {

// Joins the recognised words of one page, counted from zero, with single spaces in line order. A
// page without text gives an empty string, which runOpensTheResult() uses to tell an unrecognised
// page.
QString pageWords(const JobDocument &doc, int page)
{
    JobPageText text;
    doc.pageText(page, &text);
    QStringList words;
    for (const JobTextLine &line : text.lines) {
        for (const JobTextWord &word : line.words)
            words.append(word.text);
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

// The OCR dialog: its choices, the pages and languages it hands the engine, the output names, and whole runs over
// the OCR engine: success opens the result, Cancel stops it, failures are shown, missing data offers the install.
class tst_OcrWidget : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared here and calls a _data slot just before the
    // test of the same name. cleanup() runs after each row, not just after each test.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void resetAndRangeChoice();
    void pages_data();
    void pages();
    void languages_data();
    void languages();
    void wrongChoiceKeepsTheDialog_data();
    void wrongChoiceKeepsTheDialog();
    void outputNames();
    void runOpensTheResult_data();
    void runOpensTheResult();
    void cancelStopsTheRun();
    void lateResultOfACancelledRun_data();
    void lateResultOfACancelledRun();
    void progressEnd_data();
    void progressEnd();
    void failureIsShownOthersIgnored_data();
    void failureIsShownOthersIgnored();
    void inputCopyGoesWhenTheRunEnds_data();
    void inputCopyGoesWhenTheRunEnds();
    void missingLanguageOffersInstall();
    void openOcrAnswer();

private:
    QSharedPointer<OcrWidget> prepared(const QString &input, int pageCount, int current);
    // Holds the scan and the names folder, and is deleted together with the test object.
    QTemporaryDir m_dir;
    QString m_scan;
};

// A failure in here makes Qt Test skip all the tests, so none of them has to check that the engine
// runs or that m_scan exists.
void tst_OcrWidget::initTestCase()
{
    QVERIFY(testenv::startEngine());
    QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc"));
    m_scan = writeScan(m_dir.path(), QStringLiteral("scan.pdf"), 3, 150);
    QVERIFY(!m_scan.isEmpty());
}

void tst_OcrWidget::cleanupTestCase()
{
    // Pool jobs have to end before the widget is released and the engine stopped, since a run
    // still going would use both.
    QThreadPool::globalInstance()->waitForDone();
    OcrWidget::releaseInstance();
    QVERIFY(testenv::stopEngine());
}

// Runs after failed rows too. Waiting for the pool keeps a recognition from running on into the
// next row. Closing the message boxes matters because the next row compares shownMessages() with
// an exact list.
void tst_OcrWidget::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    closeMessages();
}

// Returns the shared dialog, not a new one, so whatever an earlier test chose is still in it until
// initUi() resets it. The current page counts from zero, while the spin boxes count from one.
QSharedPointer<OcrWidget> tst_OcrWidget::prepared(const QString &input, int pageCount, int current)
{
    QSharedPointer<OcrWidget> dialog = OcrWidget::getInstance();
    dialog->initUi();
    dialog->setCurrentPage(current);
    dialog->setPageCount(pageCount);
    dialog->setPassword(QString());
    dialog->setInputFilename(input);
    return dialog;
}

void tst_OcrWidget::resetAndRangeChoice()
{
    QSharedPointer<OcrWidget> dialog = prepared(m_scan, 10, 2);
    dialog->pageRangeBox()->setCurrentIndex(2);
    dialog->languageBox()->setCheckedItem(0);
    dialog->searchableButton()->setChecked(true);
    dialog->initUi();
    // Checked languages are reported as row numbers in text form. Row 4 is English, the default,
    // so the extra row 0 checked above must be gone after the reset.
    QCOMPARE(dialog->languageBox()->getCheckedItem(), QStringList{QStringLiteral("4")});
    QCOMPARE(dialog->pageRangeBox()->currentIndex(), 0);
    // The three entries are the current page (0), all pages (1) and a custom range (2). The spin
    // boxes are enabled for the custom range alone.
    QCOMPARE(dialog->pageRangeBox()->count(), 3);
    QVERIFY(!dialog->startPageBox()->isEnabled());
    QVERIFY(!dialog->endPageBox()->isEnabled());
    // Exactly one scan option, and never one the OCR library cannot make.
    QVERIFY(dialog->editableButton()->isChecked() != dialog->searchableButton()->isChecked());
    // Reads as "if editable is checked, it is also enabled". Where the option is disabled, the
    // reset has to fall back to searchable.
    QVERIFY(!dialog->editableButton()->isChecked() || dialog->editableButton()->isEnabled());

    dialog->pageRangeBox()->setCurrentIndex(2);
    QVERIFY(dialog->startPageBox()->isEnabled() && dialog->endPageBox()->isEnabled());
    dialog->pageRangeBox()->setCurrentIndex(1);
    QVERIFY(!dialog->startPageBox()->isEnabled() && !dialog->endPageBox()->isEnabled());

    // A negative current page changes nothing; the spin boxes keep within the page count.
    dialog->setCurrentPage(-1);
    // prepared() passed current page 2, which the box shows as 3. The -1 must not turn that into
    // 0.
    QCOMPARE(dialog->startPageBox()->value(), 3);
    dialog->setPageCount(2);
    // Lowering the page count to 2 pulls the value 3 down to the new maximum.
    QCOMPARE(dialog->startPageBox()->value(), 2);
}

// start and end are spin box values counted from one, while the expected pages count from zero, so
// 2-4 becomes 1, 2, 3. A start of 0 means the row leaves the boxes alone, and an empty message
// means no box may appear.
void tst_OcrWidget::pages_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QString>("message");
    QTest::newRow("current page") << 0 << 10 << 6 << 0 << 0 << QList<int>{6} << QString();
    QTest::newRow("all pages") << 1 << 3 << 0 << 0 << 0 << QList<int>{0, 1, 2} << QString();
    // Asking for all pages of an empty document gives an empty list silently, whereas a custom
    // range on an empty document, in the last row, is refused with a message.
    QTest::newRow("all of none") << 1 << 0 << 0 << 0 << 0 << QList<int>{} << QString();
    QTest::newRow("custom 2-4") << 2 << 10 << 0 << 2 << 4 << QList<int>{1, 2, 3} << QString();
    QTest::newRow("custom 5-5") << 2 << 10 << 0 << 5 << 5 << QList<int>{4} << QString();
    QTest::newRow("custom 4-2") << 2 << 10 << 0 << 4 << 2 << QList<int>{}
                                << "The start page number cannot be greater than the end page number";
    QTest::newRow("custom beyond") << 2 << 0 << 0 << 1 << 1 << QList<int>{}
                                   << "There is no page number in this document.";
}

void tst_OcrWidget::pages()
{
    QFETCH(int, range);
    QFETCH(int, pageCount);
    QFETCH(int, current);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QList<int>, pages);
    QFETCH(QString, message);
    QSharedPointer<OcrWidget> dialog = prepared(m_scan, pageCount, current);
    dialog->pageRangeBox()->setCurrentIndex(range);
    if (start > 0) {
        dialog->startPageBox()->setValue(start);
        dialog->endPageBox()->setValue(end);
    }
    // The 99 proves that getPages() replaces the list instead of appending to it. It has to vanish
    // in the refused cases as well, where the expected list is empty.
    QList<int> got{99};
    dialog->getPages(got);
    QCOMPARE(got, pages);
    QCOMPARE(shownMessages(), message.isEmpty() ? QStringList() : QStringList{message});
}

// The rows are checked on top of the default English, so English appears in each expected list.
// Names come back in row order: 0 and 15 around the default 4 give Arabic, English, Turkish.
void tst_OcrWidget::languages_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("default") << QList<int>{} << QStringList{"English"};
    QTest::newRow("Arabic and Turkish") << QList<int>{0, 15} << QStringList{"Arabic", "English", "Turkish"};
    QTest::newRow("Chinese and Portuguese")
        << QList<int>{1, 11} << QStringList{"ChinesePRC", "English", "PortugueseStandard"};
}

void tst_OcrWidget::languages()
{
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, names);
    QSharedPointer<OcrWidget> dialog = prepared(m_scan, 1, 0);
    for (int row : rows)
        dialog->languageBox()->setCheckedItem(row);
    QList<QString> got;
    dialog->getOcrLanguages(got);
    QCOMPARE(QStringList(got), names);
}

// Each refused row has a single thing wrong: 3-1 keeps its languages, and the row without a
// language has the valid range 1-2, so the message can be tied to its cause.
void tst_OcrWidget::wrongChoiceKeepsTheDialog_data()
{
    QTest::addColumn<bool>("noLanguage");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("message");
    QTest::newRow("start above end") << false << 3 << 1
                                     << "The start page number cannot be greater than the end page number";
    QTest::newRow("no language") << true << 1 << 2 << "Please select at least one language";
    QTest::newRow("fine") << false << 2 << 3 << QString();
}

// "Perform OCR" with a choice that cannot run tells why and leaves the dialog up with the choices made, its box
// answerable above the modal dialog; choices that can run end the dialog for the run.
void tst_OcrWidget::wrongChoiceKeepsTheDialog()
{
    QFETCH(bool, noLanguage);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, message);
    QSharedPointer<OcrWidget> dialog = prepared(m_scan, 3, 0);
    dialog->searchableButton()->setChecked(true);
    dialog->pageRangeBox()->setCurrentIndex(2);
    dialog->startPageBox()->setValue(start);
    dialog->endPageBox()->setValue(end);
    // Adds a language to the default, so that a dialog silently reset by the click would show up
    // in the last comparison.
    dialog->languageBox()->setCheckedItem(6);
    if (noLanguage)
        dialog->languageBox()->clearState();
    const QStringList chosen = dialog->languageBox()->getCheckedItem();

    bool stayed = false;
    QStringList shown;
    bool boxAboveDialog = false;
    // Has to be queued before DialogExec() blocks. The callback then runs inside the modal loop,
    // when the frame exists and can be clicked.
    QTimer::singleShot(0, this, [&] {
        BaseDialog *frame = DialogMgr::dialogFrame(dialog->GetDialogID());
        QVERIFY(frame && frame->button(0));
        frame->button(0)->click();
        // The click is handled before it returns, so the frame lookup already tells the outcome: a
        // refused choice leaves the same frame registered, an accepted one has ended it.
        stayed = DialogMgr::dialogFrame(dialog->GetDialogID()) == frame;
        shown = shownMessages();
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<BaseDialog *>(widget);
            if (!box || box == frame || !box->isVisible())
                continue;
            // The transient parent is what places the message window above the modal dialog.
            // Without that link the user might be unable to reach the box and answer it.
            boxAboveDialog = box->windowHandle() && box->windowHandle()->transientParent() == frame->windowHandle();
            DialogMgr::DialogHide(box->GetDialogWidget());
        }
        // A dialog that stayed up must be ended here, or DialogExec() would never return. The code
        // 0x400 differs from button 0, so the answer checked below shows which way the dialog
        // ended.
        if (stayed)
            DialogMgr::DialogHide(dialog->GetDialogID(), 0x400);
    });
    const int answer = DialogMgr::DialogExec(dialog, 0x500, {QStringLiteral("Perform OCR")});
    QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(stayed, !message.isEmpty());
    QCOMPARE(answer, message.isEmpty() ? 0 : 0x400);
    QCOMPARE(boxAboveDialog, !message.isEmpty());
    // These checks hold for the accepted row too: ending the dialog for a run must not reset the
    // choices, because the run still needs them.
    QVERIFY(dialog->searchableButton()->isChecked());
    QCOMPARE(dialog->pageRangeBox()->currentIndex(), 2);
    QCOMPARE(dialog->startPageBox()->value(), start);
    QCOMPARE(dialog->endPageBox()->value(), end);
    QCOMPARE(dialog->languageBox()->getCheckedItem(), chosen);
}

// Checks that the first free name is taken. Just the last suffix is dropped, so
// "annual.report.pdf" keeps its inner dot, and the counter starts at 1 once the plain name is in
// use. The input itself does not have to exist.
void tst_OcrWidget::outputNames()
{
    const QString folder = m_dir.path() + QStringLiteral("/names/");
    QVERIFY(QDir().mkpath(folder));
    const QString input = QStringLiteral("/somewhere/annual.report.pdf");
    QCOMPARE(OcrWidget::outputPathFor(folder, input), folder + "annual.report_OCR.pdf");
    // The temporary QFile creates an empty file and closes it at the end of the statement. Its
    // existence alone makes the name count as taken.
    QFile(folder + "annual.report_OCR.pdf").open(QIODevice::WriteOnly);
    QCOMPARE(OcrWidget::outputPathFor(folder, input), folder + "annual.report_OCR(1).pdf");
    QFile(folder + "annual.report_OCR(1).pdf").open(QIODevice::WriteOnly);
    QCOMPARE(OcrWidget::outputPathFor(folder, input), folder + "annual.report_OCR(2).pdf");
}

// The order of the rows matters: the searchable run leaves scan_OCR.pdf behind, which is why the
// editable run expects scan_OCR(1).pdf. A scan_OCR.pdf already in the output folder before the
// first row would shift both names.
void tst_OcrWidget::runOpensTheResult_data()
{
    QTest::addColumn<bool>("editable");
    QTest::newRow("searchable") << false;
    QTest::newRow("editable") << true;
}

void tst_OcrWidget::runOpensTheResult()
{
    QFETCH(bool, editable);
    QSharedPointer<OcrWidget> dialog = prepared(m_scan, 3, 1);
    (editable ? dialog->editableButton() : dialog->searchableButton())->setChecked(true);
    QVERIFY(dialog->editableButton()->isChecked() == editable);
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/ocrTemp/" +
                             (editable ? "scan_OCR(1).pdf" : "scan_OCR.pdf");
    // The spies must be in place before the click. In the relayed signal, argument 1 is the action
    // and argument 2 the path of the result.
    QSignalSpy relay(WidgetSignalsManager::getInstance(), &WidgetSignalsManager::sigSendWidget);
    QSignalSpy progress(OcrCallback::GetInstance(), &OcrCallback::ocrProgress);
    QString progressId;
    // The progress dialog runs modally inside the spy's wait; its id is read while it is up.
    QTimer watch;
    // Polls until the progress frame is found and keeps its id, which is needed later to check
    // that this very dialog has closed.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (progressId.isEmpty() && DialogMgr::dialogFrame(dialog->progressDialogId()))
            progressId = dialog->progressDialogId();
    });
    watch.start(5);
    dialog->onPerformOcrPushButtonClick();
    // Returns as soon as the result is relayed. The ten minutes are just an upper limit for slow
    // machines.
    QVERIFY(relay.wait(600000));
    QCOMPARE(relay.first().at(1).toString(), QStringLiteral("openOCRFile"));
    const QString output = relay.first().at(2).toString();
    QCOMPARE(output, expected);
    QVERIFY(!progressId.isEmpty());
    // The result may be relayed while the progress dialog is still closing, so its end is polled
    // for instead of checked once.
    QTRY_VERIFY_WITH_TIMEOUT(!DialogMgr::dialogFrame(progressId), 30000);
    QVERIFY(!progress.isEmpty());
    QVERIFY(shownMessages().isEmpty());
    // The end of the recognition closed the progress without a cancel.
    QVERIFY(!OcrCallback::GetInstance()->isCancel());

    // Only the current page (the second) was recognised, and its words are searchable.
    JobDocument result;
    QCOMPARE(result.open(output, QByteArray()), JobResult::Ok);
    QCOMPARE(result.pageCount(), 3);
    const QString second = pageWords(result, 1);
    QVERIFY2(second.contains(QStringLiteral("epsilon")), qPrintable(second));
    // The output keeps all three pages, but a page outside the chosen range must carry no text.
    QVERIFY(pageWords(result, 0).isEmpty());
}

// Presses Cancel during a real run over all pages. The engine reports the cancel as an ocrError
// with a fixed text, which the dialog swallows, so neither a result nor a message box may appear.
void tst_OcrWidget::cancelStopsTheRun()
{
    QSharedPointer<OcrWidget> dialog = prepared(m_scan, 3, 0);
    dialog->pageRangeBox()->setCurrentIndex(1);
    QSignalSpy relay(WidgetSignalsManager::getInstance(), &WidgetSignalsManager::sigSendWidget);
    QSignalSpy error(PdfOcrEngine::getInstance(), &PdfOcrEngine::ocrError);
    QTimer clicker;
    connect(&clicker, &QTimer::timeout, this, [&] {
        if (BaseDialog *frame = DialogMgr::dialogFrame(dialog->progressDialogId())) {
            // Stopped before the click, so that a later tick cannot press Cancel a second time.
            clicker.stop();
            frame->button(0x400)->click();
        }
    });
    clicker.start(5);
    const QString output = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/ocrTemp/";
    // Counts the files instead of expecting none, because earlier runs leave their results in this
    // folder. A folder that does not exist yet counts as 0.
    const int before = QDir(output).entryList(QDir::Files).size();
    dialog->onPerformOcrPushButtonClick();
    QVERIFY(error.wait(600000));
    QCOMPARE(error.first().at(2).toString(), QStringLiteral("The operation was canceled."));
    QVERIFY(relay.isEmpty());
    QVERIFY(shownMessages().isEmpty());
    QCOMPARE(QDir(output).entryList(QDir::Files).size(), before);
}

// The first row emits the result inside the modal loop, right after the click. The second emits it
// once onOcrStart() has returned.
void tst_OcrWidget::lateResultOfACancelledRun_data()
{
    QTest::addColumn<bool>("whileShown");
    QTest::newRow("result right behind the click") << true;
    QTest::newRow("result after the progress closed") << false;
}

// The run may finish before the cancel reaches it; its result must then neither open nor stay behind.
void tst_OcrWidget::lateResultOfACancelledRun()
{
    QFETCH(bool, whileShown);
    QSharedPointer<OcrWidget> dialog = OcrWidget::getInstance();
    PdfOcrEngine *engine = PdfOcrEngine::getInstance();
    OcrCallback::GetInstance()->init();
    QTemporaryDir out;
    const QString result = out.filePath(QStringLiteral("late_OCR.pdf"));
    // A copy of the scan plays the finished result, since no recognition runs in this test. It has
    // to be a real file for its removal to be seen.
    QVERIFY(QFile::copy(m_scan, result));
    QSignalSpy relay(WidgetSignalsManager::getInstance(), &WidgetSignalsManager::sigSendWidget);
    QTimer::singleShot(0, this, [&] {
        BaseDialog *frame = DialogMgr::dialogFrame(dialog->progressDialogId());
        QVERIFY(frame);
        frame->button(0x400)->click();
        if (whileShown)
            Q_EMIT engine->ocrSucess(PdfOcrEngine::Pdf, result);
    });
    // Shows the progress dialog and blocks until the queued callback has ended it with Cancel.
    dialog->onOcrStart(PdfOcrEngine::Pdf);
    if (!whileShown)
        Q_EMIT engine->ocrSucess(PdfOcrEngine::Pdf, result);
    QVERIFY(relay.isEmpty());
    QVERIFY(!QFile::exists(result));
    // Clears the cancel flag set by the click, which would otherwise carry over into the tests
    // that follow.
    OcrCallback::GetInstance()->init();
}

// Closing the window by its title bar counts as a cancel just like the button. The completion
// signal alone ends the dialog with the flag unset.
void tst_OcrWidget::progressEnd_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("cancels");
    QTest::newRow("recognition complete") << "complete" << false;
    QTest::newRow("Cancel") << "cancel" << true;
    QTest::newRow("title bar close") << "close" << true;
}

void tst_OcrWidget::progressEnd()
{
    QFETCH(QString, end);
    QFETCH(bool, cancels);
    QSharedPointer<OcrWidget> dialog = OcrWidget::getInstance();
    OcrCallback::GetInstance()->init();
    QString shownId;
    QTimer::singleShot(0, this, [&] {
        BaseDialog *frame = DialogMgr::dialogFrame(dialog->progressDialogId());
        QVERIFY(frame);
        shownId = dialog->progressDialogId();
        // A report in mid-run must not end the dialog. How the 42 is displayed is not checked.
        OcrCallback::GetInstance()->sendProgress(42);
        if (end == QLatin1String("complete"))
            OcrCallback::GetInstance()->sendCompleteSig();
        else if (end == QLatin1String("cancel"))
            frame->button(0x400)->click();
        else
            Q_EMIT frame->SigDialogClose();
    });
    // Returns when the progress dialog has ended.
    dialog->onOcrStart(PdfOcrEngine::Pdf);
    // An empty id would mean that the callback never got as far as the frame, and the checks below
    // would then prove nothing.
    QVERIFY(!shownId.isEmpty());
    QVERIFY(!DialogMgr::dialogFrame(shownId));
    QCOMPARE(OcrCallback::GetInstance()->isCancel(), cancels);
    OcrCallback::GetInstance()->init();
}

// The dialog recognises a cancel by its exact text: with a capital "O" in "Operation" the same
// sentence is an ordinary failure and is shown. Errors for Word are left alone, as those exports
// belong to a converter.
void tst_OcrWidget::failureIsShownOthersIgnored_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("errorInfo");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("engine cannot load") << int(PdfOcrEngine::Pdf) << "The OCR engine cannot be loaded."
                                        << QStringList{"The OCR engine cannot be loaded."};
    QTest::newRow("other letter case") << int(PdfOcrEngine::Pdf) << "The Operation was canceled."
                                       << QStringList{"The Operation was canceled."};
    QTest::newRow("cancelled") << int(PdfOcrEngine::Pdf) << "The operation was canceled." << QStringList{};
    QTest::newRow("a converter's export") << int(PdfOcrEngine::Word) << "bad" << QStringList{};
}

void tst_OcrWidget::failureIsShownOthersIgnored()
{
    QFETCH(int, type);
    QFETCH(QString, errorInfo);
    QFETCH(QStringList, shown);
    // Makes sure the widget exists before the signal is emitted, as a test run on its own would
    // otherwise have nobody to react to it.
    OcrWidget::getInstance();
    Q_EMIT PdfOcrEngine::getInstance()->ocrError(PdfOcrEngine::ExportFile(type), QStringLiteral("out.pdf"), errorInfo,
                                                 1);
    QCOMPARE(shownMessages(), shown);
}

// ownCopy tells whether the dialog may delete its input. The last row repeats the success with the
// flag off, so there the file must survive.
void tst_OcrWidget::inputCopyGoesWhenTheRunEnds_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("ownCopy");
    QTest::newRow("success") << "success" << true;
    QTest::newRow("failure") << "failure" << true;
    QTest::newRow("cancel") << "cancel" << true;
    QTest::newRow("the user's own file") << "success" << false;
}

// The copy of an edited document recognised in its place is removed once the run has ended; the user's own file
// stays.
void tst_OcrWidget::inputCopyGoesWhenTheRunEnds()
{
    QFETCH(QString, end);
    QFETCH(bool, ownCopy);
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("edited.pdf"));
    QVERIFY(QFile::copy(m_scan, input));
    QSharedPointer<OcrWidget> dialog = prepared(m_scan, 3, 0);
    // Replaces the input set by prepared(), with the second argument handing the file over for
    // deletion after the run.
    dialog->setInputFilename(input, ownCopy);
    PdfOcrEngine *engine = PdfOcrEngine::getInstance();
    const QString result = folder.filePath(QStringLiteral("edited_OCR.pdf"));
    // The end signal alone triggers the removal, so no recognition is started and no file is
    // created under the result path. The box from the failure row is closed by cleanup().
    if (end == QLatin1String("success"))
        Q_EMIT engine->ocrSucess(PdfOcrEngine::Pdf, result);
    else
        Q_EMIT engine->ocrError(PdfOcrEngine::Pdf, result,
                                end == QLatin1String("cancel") ? QStringLiteral("The operation was canceled.")
                                                               : QStringLiteral("Page 1 cannot be read."),
                                1);
    QCOMPARE(QFile::exists(input), !ownCopy);
    OcrCallback::GetInstance()->init();
}

// Checks that a run with missing language data asks about the installation first, and that
// declining starts neither a recognition nor a download.
void tst_OcrWidget::missingLanguageOffersInstall()
{
    const QStringList missing = PdfOcrEngine::missingPackages({QStringLiteral("Thai")});
    if (missing.isEmpty())
        QSKIP("Thai language data is installed here");
    QSharedPointer<OcrWidget> dialog = prepared(m_scan, 3, 0);
    // Row 14 is Thai, checked in addition to the default English.
    dialog->languageBox()->setCheckedItem(14);
    // A fake installer first on PATH, so that the prompt (not the apt-get box) comes; declined here.
    QTemporaryDir bin;
    QFile fake(bin.filePath(QStringLiteral("pkcon")));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\nexit 0\n");
    fake.close();
    // Without the execute permission a search through PATH would pass the file over.
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The environment belongs to the whole process, so the old PATH is kept and put back as soon
    // as the click handler returns.
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
    QString promptText;
    // The prompt's id is not known here, so it is found among the visible frames by the type of
    // its widget.
    QTimer::singleShot(0, this, [&] {
        const auto widgets = QApplication::topLevelWidgets();
        for (QWidget *widget : widgets) {
            auto *frame = qobject_cast<BaseDialog *>(widget);
            if (!frame || !frame->isVisible())
                continue;
            if (auto prompt = frame->GetDialogWidget().dynamicCast<OcrDownloadWidget>()) {
                promptText = prompt->textLabel()->text();
                frame->button(0x400)->click();
            }
        }
    });
    QSignalSpy start(PdfOcrEngine::getInstance(), &PdfOcrEngine::ocrStart);
    dialog->onPerformOcrPushButtonClick();
    qputenv("PATH", path);
    QVERIFY2(promptText.contains(QStringLiteral("tesseract-ocr-tha")), qPrintable(promptText));
    // A run started by mistake would work in the pool and report through events. Draining both
    // first makes the empty spy below meaningful.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(start.isEmpty());
    QVERIFY(!OcrDownloadProcess::getInstance()->isDownload());
}

// Checks both parts of the answer: the button as the result of DialogExec(), and the check box,
// still readable after the dialog has closed.
void tst_OcrWidget::openOcrAnswer()
{
    QSharedPointer<OpenOcr> question(new OpenOcr);
    QVERIFY(question->DefBottomWidget() == question->checkBox());
    QVERIFY(!question->isShowAgain());
    QTimer::singleShot(0, this, [&] {
        BaseDialog *frame = DialogMgr::dialogFrame(question->GetDialogID());
        QVERIFY(frame);
        question->checkBox()->setChecked(true);
        frame->button(1)->click();
    });
    // The result is the index in the button list, so 1 stands for "Enable".
    QCOMPARE(DialogMgr::DialogExec(question, 0x100, {QStringLiteral("Disable"), QStringLiteral("Enable")}), 1);
    QVERIFY(question->isShowAgain());
}

// The .moc file has to be included below because a class with Q_OBJECT is declared in this source
// file. Without it the meta-object code would be missing when linking.
VYX_TEST_MAIN(tst_OcrWidget)
#include "tst_ocrwidget.moc"
