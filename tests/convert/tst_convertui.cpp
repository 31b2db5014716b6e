/*
 * Works the conversion dialogs as a user would and checks what shows on screen, lands on disk and
 * is stored in the configuration. Modal boxes block their caller, so timers started beforehand
 * find them and press their buttons. Batch cases add files, choose a target, start with
 * OnButtonClicked(0) and wait in runEnded until the dialog is idle. The shared controller, the
 * configuration and the environment belong to the whole process: init puts back PATH and the
 * factory settings before each case, and cases restore HOME or the working folder themselves.
 */
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/convertconfig.h"
#include "config/pdfclientconfig.h"
#include "config/pdfconvertconfig.h"
#include "convert/batch/batchbottom.h"
#include "convert/batch/batchconvert.h"
#include "convert/batch/convertitem.h"
#include "convert/abstractconvert.h"
#include "convert/batch/convertsetting.h"
#include "convert/convertbusinesscontroller.h"
#include "convert/convertinstance.h"
#include "convert/createpdfmenu.h"
#include "convert/ocr/openocr.h"
#include "support/fakeprogram.h"
#include "support/folderopens.h"
#include "support/testmain.h"
#include "widgets/widgetsignalsmanager.h"
#include "document/docbusinesscontroller.h"
#include "document/passworddialogwidget.h"
#include "widgets/dialogmgr.h"
#include "widgets/textdialogwidget.h"
#include "widgets/vyxcomboboxcheck.h"

#include "fixtures/pdffixtures.h"
#include "support/promptdriver.h"
#include "support/testenv.h"

#include <QApplication>
#include <QFrame>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QProgressBar>
#include <QSemaphore>
#include <QThreadPool>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QResource>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QCheckBox>

#include <pdfengine/jobdocument.h>

namespace {

// Answers every information or question box that appears with one button, and keeps their texts.
class BoxAnswerer
{
public:
    // Has to be created before the call that opens the box. That call then sits in the box's own
    // event loop, in which this timer keeps firing.
    explicit BoxAnswerer(int button) : m_button(button)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::allWidgets()) {
                auto *box = qobject_cast<TextDialogWidget *>(widget);
                // A box may stay visible for some ticks after its button was pressed, so answered
                // ones are remembered. The list holds QPointers: the entry of a deleted box turns
                // null and cannot be mistaken for a new box at the same address.
                if (box && box->isVisible() && !m_answered.contains(box)) {
                    m_answered.append(box);
                    // The text is read first, because pressing the button may close the box.
                    texts.append(box->textLabel()->text());
                    box->DialogBtnSlot(m_button);
                    // Pressing a button can destroy widgets, so the rest of this list may be
                    // stale. A further box is left to the next tick.
                    return;
                }
            }
        });
        m_timer.start(5);
    }
    // One entry for each box answered; its size tells how many boxes were shown.
    QStringList texts;

private:
    int m_button;
    QList<QPointer<TextDialogWidget>> m_answered;
    QTimer m_timer;
};

ConvertConfig *convertConfig()
{
    return Singleton<PDFClientConfig>::instance()->convertConfig();
}

// Returns a copy, so a value taken before a dialog runs is not changed by what the dialog stores.
PdfConvertConfig custom()
{
    return *convertConfig()->getConfig(ConvertConfig::CustomConfig)->GetTypedArguments<PdfConvertConfig>();
}

// Lets edit change the custom configuration and then saves it. The caller names the SaveType that
// goes with the fields it changed.
void storeCustom(const std::function<void(PdfConvertConfig *)> &edit, ConvertConfig::SaveType type)
{
    QSharedPointer<NornaBaseData> data = convertConfig()->getConfig(ConvertConfig::CustomConfig);
    edit(data->GetTypedArguments<PdfConvertConfig>());
    convertConfig()->save(type, data);
}

// A converter that ends its job without a final report: it writes the output or not, and reports a code or not.
class SilentConvert : public DocxConvert
{
public:
    // Leaves the controller alone, so no progress report is ever sent. The dialog is left with the
    // code, if any, and the output file to judge the row by.
    SilentConvert(bool writes, ConvertErrorCode code) : m_writes(writes), m_code(code) {}
    void doConvert(ConvertBusinessController *) override
    {
        if (m_writes) {
            QFile out(task.outputFile);
            if (out.open(QIODevice::WriteOnly))
                out.write("PK");
        }
        // With ConvertSuccess nothing is emitted; the return of doConvert is then the only sign
        // that the job has ended.
        if (m_code != ConvertSuccess)
            emit errorCode(m_code);
    }

private:
    bool m_writes;
    ConvertErrorCode m_code;
};

class SilentBatch : public BatchConvert
{
public:
    SilentBatch(ConvertBusinessController *controller, bool writes, ConvertErrorCode code)
        : BatchConvert(controller), m_writes(writes), m_code(code)
    {
    }

protected:
    QSharedPointer<AbstractConvert> makeConverter(Convert::Type) const override
    {
        return QSharedPointer<SilentConvert>::create(m_writes, m_code);
    }

private:
    bool m_writes;
    ConvertErrorCode m_code;
};

// A converter that holds its job's thread until the test opens its gate (or 30 s pass).
class GatedConvert : public DocxConvert
{
public:
    // The semaphores are used in a fixed order: started tells the test that the job runs, gate
    // holds the job, finished tells that it is done. They belong to the batch object, which must
    // outlive the job.
    GatedConvert(QSemaphore *started, QSemaphore *gate, QSemaphore *finished)
        : m_started(started), m_gate(gate), m_finished(finished)
    {
    }
    void doConvert(ConvertBusinessController *) override
    {
        m_started->release();
        // The job goes on after 30 seconds even if the gate was never opened, so a failed test
        // cannot block the thread for good.
        m_gate->tryAcquire(1, 30000);
        QFile out(task.outputFile);
        if (out.open(QIODevice::WriteOnly))
            out.write("PK");
        // Released as the last step, so a count of 0 means that the job is still at work.
        m_finished->release();
    }

private:
    QSemaphore *m_started;
    QSemaphore *m_gate;
    QSemaphore *m_finished;
};

class GatedBatch : public BatchConvert
{
public:
    explicit GatedBatch(ConvertBusinessController *controller) : BatchConvert(controller) {}
    QSemaphore started;
    QSemaphore gate;
    QSemaphore finished;

protected:
    QSharedPointer<AbstractConvert> makeConverter(Convert::Type) const override
    {
        // makeConverter is const, but the converter has to release and acquire the semaphores,
        // hence the cast.
        auto *self = const_cast<GatedBatch *>(this);
        return QSharedPointer<GatedConvert>::create(&self->started, &self->gate, &self->finished);
    }
};

} // namespace

// The conversion dialogs: the batch dialog's rows, run, output names and failures, the settings dialogs' round
// trip, and the entry that opens the batch dialog.
class tst_ConvertUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void pageRange_data();
    void pageRange();
    void outputNames_data();
    void outputNames();
    void customFolderIsTheOneEntered_data();
    void customFolderIsTheOneEntered();
    void rangeOfferedOnlyWhereTheTargetTakesIt_data();
    void rangeOfferedOnlyWhereTheTargetTakesIt();
    void openFileCountsItsSavedPages();
    void unsavedChangesDeclinedRowDescribesTheFile_data();
    void unsavedChangesDeclinedRowDescribesTheFile();
    void runOrderSkipsLockedRows();
    void failingRouteEndsItsRow_data();
    void failingRouteEndsItsRow();
    void badOutputFolderToldOncePerRun();
    void codeWithoutFinalReportEndsItsRow_data();
    void codeWithoutFinalReportEndsItsRow();
    void closeDuringRunCancelsOnlyThatJob();
    void runningJobLeavesQtsPoolToPainting();
    void lockedRowUnlocksWithPassword_data();
    void lockedRowUnlocksWithPassword();
    void pdfaNeedsEveryRight_data();
    void pdfaNeedsEveryRight();
    void noRunWithoutTarget();
    void settingsRoundTrip_data();
    void settingsRoundTrip();
    void settingsOutOfRangeReadAsDefaults();
    void settingsFormsCloseWithoutABox_data();
    void settingsFormsCloseWithoutABox();
    void entryReusesOneDialog();
    void scannedFileOffersOcr_data();
    void scannedFileOffersOcr();
    void createdNames_data();
    void createdNames();
    void createProgressWithoutPercentageIsBusy();
    void createDialogFiltersMatchTheirFiles_data();
    void createDialogFiltersMatchTheirFiles();
    void batchRowAndPdfCreationAtOnce();
    void createCancelReachesOnlyItsJob();

private:
    // A soffice first on the PATH that fails once the marker file exists.
    void installWaitingOffice(const QTemporaryDir &dir, const QString &marker);
    // Runs createFromFile and answers its progress dialog with button once it shows; -1 leaves it alone.
    QStringList createPdf(const QString &path, int button, const std::function<void()> &whileShown = {});
    // Writes a two-page file that withholds copying and has the owner password "owner". An empty
    // userPassword gives a file that anyone can open but whose text may not be taken.
    QString encrypted(const QString &name, const QString &userPassword);
    // Waits until the dialog is idle again after a run.
    bool runEnded(BatchConvert &batch);

    QTemporaryDir m_dir;
    QString m_source;
    QByteArray m_path;
};

void tst_ConvertUi::initTestCase()
{
    QVERIFY(testenv::startEngine());
    QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
    Singleton<PDFClientConfig>::instance();
    m_source = PdfFixtures::writePages(m_dir.path(), QStringLiteral("source.pdf"), PdfFixtures::knownTextPages(3));
    QVERIFY(!m_source.isEmpty());
    // Kept for init, because several cases put a fake soffice first on PATH or empty it
    // altogether.
    m_path = qgetenv("PATH");
}

void tst_ConvertUi::init()
{
    qputenv("PATH", m_path);
    // A crash mode set for one case must not reach a worker started by the next.
    qunsetenv("FAKE_WORKER_MODE");
    // Factory conversion settings before every test.
    QSharedPointer<NornaBaseData> defaults = convertConfig()->getConfig(ConvertConfig::DefaultConfig);
    // Saves the factory values as the custom ones, one group at a time. WordPptSave is not needed:
    // the OCR values behind the Word form are the same as the Excel form's.
    for (auto type : {ConvertConfig::ExcelSave, ConvertConfig::ImageSave, ConvertConfig::PdfASave})
        convertConfig()->save(type, defaults);
}

void tst_ConvertUi::cleanupTestCase()
{
    // Work left in the pool could still use the engine, so it ends first.
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(testenv::stopEngine());
}

QString tst_ConvertUi::encrypted(const QString &name, const QString &userPassword)
{
    PdfFixtures::Security security;
    security.userPassword = userPassword;
    security.ownerPassword = QStringLiteral("owner");
    // -4 grants every right; clearing bit 4, the copy right, leaves -20.
    security.permissions = -4 & ~(1 << 4);
    return PdfFixtures::writeEncrypted(m_dir.path(), name, PdfFixtures::knownTextPages(2), security);
}

bool tst_ConvertUi::runEnded(BatchConvert &batch)
{
    // State 1 is a run in progress and 2 is idle. The dialog is idle before a run too, so this is
    // called only after OnButtonClicked, which switches to 1 at once. qWaitFor keeps events going,
    // without which no report would reach a row; after two minutes it gives false.
    return QTest::qWaitFor([&] { return batch.convertState() == 2; }, 120000);
}

void tst_ConvertUi::pageRange_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("startBefore");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");

    // The box does not accept a page the file lacks. The 4 is not taken, and Return brings the end
    // back to 3.
    QTest::newRow("beyond the count is refused") << 3 << "end" << "" << "4" << "1" << "3";
    QTest::newRow("zero is refused") << 3 << "begin" << "" << "0" << "1" << "3";
    QTest::newRow("an emptied box comes back as 1") << 3 << "begin" << "" << "" << "1" << "3";
    // With nine pages the end stands at 9. A start of 5 lies before it, so the end stays where it
    // is.
    QTest::newRow("start past end moves the end") << 9 << "begin" << "" << "5" << "5" << "9";
    // The range is 5 to 9 when 2 is typed as its end. The start follows down, which leaves the
    // single page 2.
    QTest::newRow("end before start moves the start") << 9 << "end" << "5" << "2" << "2" << "2";
    QTest::newRow("no pages: no digit is taken") << 0 << "begin" << "" << "1" << "" << "";
}

void tst_ConvertUi::pageRange()
{
    QFETCH(int, pages);
    QFETCH(QString, box);
    QFETCH(QString, startBefore);
    QFETCH(QString, typed);
    QFETCH(QString, start);
    QFETCH(QString, end);

    ConvertItem item;
    item.setTotalCount(pages);
    // Focus and key events need a visible widget.
    item.show();
    if (!startBefore.isEmpty())
        item.pageRange()->beginEdit()->setText(startBefore);
    QLineEdit *edit = box == QLatin1String("begin") ? item.pageRange()->beginEdit() : item.pageRange()->endEdit();
    edit->setFocus();
    edit->selectAll();
    // Typing replaces the selection; nothing typed empties the box.
    if (typed.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, typed);
    // Return ends the editing, and with it an empty box or a reversed range is put right.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(item.pageRange()->beginEdit()->text(), start);
    QCOMPARE(item.pageRange()->endEdit()->text(), end);
    // Editing the range leaves the page count of the file alone.
    QCOMPARE(item.totalCount(), pages);

    // A format that converts the whole file (EPUB, PDF/A) shows the whole file in the range it takes away.
    item.setRangeOffered(false);
    QVERIFY(!item.pageRange()->isEnabled());
    // A file without pages shows empty boxes instead of a range from 1 to 0.
    QCOMPARE(item.pageRange()->beginEdit()->text(), pages > 0 ? QStringLiteral("1") : QString());
    QCOMPARE(item.pageRange()->endEdit()->text(), pages > 0 ? QString::number(pages) : QString());

    // Back to a format that takes a range: the range the user typed comes back, twice over.
    for (int round = 0; round < 2; ++round) {
        item.setRangeOffered(true);
        QVERIFY(item.pageRange()->isEnabled());
        QCOMPARE(item.pageRange()->beginEdit()->text(), start);
        QCOMPARE(item.pageRange()->endEdit()->text(), end);
        // The range is taken away twice on purpose. The second call must not remember the
        // whole-file range now on show in place of the user's own: with 5 to 9 typed, the boxes
        // show 1 to 9, and 5 to 9 still has to come back in the next round.
        item.setRangeOffered(false);
        item.setRangeOffered(false);
    }
}

void tst_ConvertUi::outputNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("existing");
    // The custom folder typed, inside the test's folder, which is also the home folder; empty for the source one.
    QTest::addColumn<QString>("customFolder");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free name") << int(Convert::Docx) << "report.pdf" << QStringList() << "" << "report.docx";
    // Numbers are tried upwards until a name is free: report.docx and report(1).docx exist, so
    // report(2).docx is taken.
    QTest::newRow("two taken") << int(Convert::Docx) << "report.pdf"
                               << QStringList{"report.docx", "report(1).docx"} << "" << "report(2).docx";
    QTest::newRow("last dot only") << int(Convert::Txt) << "a.b.pdf" << QStringList() << "" << "a.b.txt";
    // Output and input share the suffix here, so the input file itself occupies report.pdf.
    // Without the number the conversion would write over its own source.
    QTest::newRow("pdf/a beside its input") << int(Convert::PdfA) << "report.pdf" << QStringList() << ""
                                            << "report(1).pdf";
    // In another folder nothing holds the name, so no number is added.
    QTest::newRow("pdf/a in another folder") << int(Convert::PdfA) << "report.pdf" << QStringList() << "out/nested"
                                             << "out/nested/report.pdf";
    QTest::newRow("image folder") << int(Convert::Png) << "report.pdf" << QStringList() << "" << "report/";
    QTest::newRow("image folder taken") << int(Convert::Jpg) << "report.pdf" << QStringList{"report/"} << ""
                                        << "report(1)/";
    // A plain file without a suffix blocks the folder name just as a folder would.
    QTest::newRow("image folder name taken by a file") << int(Convert::Png) << "report.pdf"
                                                       << QStringList{"report"} << "" << "report(1)/";
    QTest::newRow("image folder in a new custom folder") << int(Convert::Png) << "report.pdf" << QStringList()
                                                         << "out/nested" << "out/nested/report/";
    // "~" stands for the home folder, which the test points at its own temporary folder.
    QTest::newRow("home folder") << int(Convert::Docx) << "report.pdf" << QStringList() << "~" << "report.docx";
    QTest::newRow("folder in the home folder") << int(Convert::Png) << "report.pdf" << QStringList() << "~/out"
                                               << "out/report/";
}

void tst_ConvertUi::outputNames()
{
    QFETCH(int, type);
    QFETCH(QString, input);
    QFETCH(QStringList, existing);
    QFETCH(QString, customFolder);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QByteArray home = qgetenv("HOME");
    // HOME leads to the temporary folder, so "~" never touches the user's files. The guard puts
    // the old value back even when a check returns early.
    qputenv("HOME", QFile::encodeName(dir.path()));
    const auto restoreHome = qScopeGuard([&home] { qputenv("HOME", home); });
    const QString inputPath = dir.filePath(input);
    // Choosing a name only looks at what exists, so empty files are enough here.
    QFile(inputPath).open(QIODevice::WriteOnly);
    for (const QString &name : existing) {
        if (name.endsWith(QLatin1Char('/')))
            QDir().mkpath(dir.filePath(name));
        else
            QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    }
    BatchConvert batch(Singleton<ConvertInstance>::instance()->GetConvert());
    batch.slotSetConvertType(type);
    if (!customFolder.isEmpty()) {
        // Index 1 selects the custom folder; at the default choice the output goes beside the
        // source file.
        batch.bottom()->ConvOutPathCBox->setCurrentIndex(1);
        batch.bottom()->OutDirShow->setText(customFolder.startsWith(QLatin1Char('~')) ? customFolder
                                                                                      : dir.filePath(customFolder));
        // setText clears the field's modified flag and sends no editingFinished. Both are supplied
        // by hand so that the dialog treats the folder as one the user typed.
        batch.bottom()->OutDirShow->setModified(true); // as typed
        emit batch.bottom()->OutDirShow->editingFinished();
    }
    // The image types lie next to each other in the enum, from Jpg to Tiff, which lets two
    // comparisons pick them out.
    const bool image = type >= Convert::Jpg && type <= Convert::Tiff;
    // Image targets get a folder, and getNewDirName creates it at once. For the others
    // getNewFileName picks a file name, to be written later by the conversion.
    const QFileInfo made = image ? batch.getNewDirName(inputPath) : batch.getNewFileName(inputPath);
    QString relative = QDir(dir.path()).relativeFilePath(made.absoluteFilePath());
    if (image) {
        QVERIFY(made.isDir());
        // relativeFilePath gives no trailing slash, while the expected values mark a folder with
        // one.
        relative += QLatin1Char('/');
    } else {
        // A document name is only chosen; the folder for it is made.
        QVERIFY(!made.exists());
        QVERIFY(made.dir().exists());
    }
    QCOMPARE(relative, expected);
}

void tst_ConvertUi::customFolderIsTheOneEntered_data()
{
    QTest::addColumn<bool>("picked");
    QTest::addColumn<bool>("returnPressed");
    QTest::newRow("typed, Return, then Convert") << false << true;
    QTest::newRow("typed, then Convert") << false << false;
    QTest::newRow("picked, Return in the field, then Convert") << true << true;
}

// The folder field shows the folder shortened once it is left; the run writes into the folder entered, whichever
// way editing ended (Convert takes the focus from the field as the run disables it).
void tst_ConvertUi::customFolderIsTheOneEntered()
{
    QFETCH(bool, picked);
    QFETCH(bool, returnPressed);

    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.pdf"));
    QVERIFY(QFile::copy(m_source, input));
    const QString folder = dir.filePath(QStringLiteral("x/out3/deep/folder"));
    // Records the folders that the dialog opens after a run.
    FolderOpens opens;
    BatchConvert batch(Singleton<ConvertInstance>::instance()->GetConvert());
    batch.setConvert(input, Convert::Txt);
    batch.bottom()->ConvOutPathCBox->setCurrentIndex(1);
    batch.show();
    batch.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&batch));
    QLineEdit *field = batch.bottom()->OutDirShow;
    if (picked) {
        QVERIFY(QDir().mkpath(folder));
        // OnSelectOutDir blocks in the file dialog, so the answer is queued first and runs in that
        // dialog's event loop. accept is a protected slot of QFileDialog, which is why it is
        // called by name.
        QTimer::singleShot(0, qApp, [folder] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                dialog->selectFile(folder);
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        batch.OnSelectOutDir();
        // U+2026 is the ellipsis: once a folder is picked, the field shows it shortened.
        QVERIFY(field->text().contains(QChar(0x2026)));
        // The file dialog took the activation. Without an active window the field below could not
        // get the focus.
        batch.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&batch));
    }
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    if (!picked) {
        field->selectAll();
        QTest::keyClicks(field, folder);
    }
    if (returnPressed)
        QTest::keyClick(field, Qt::Key_Return);
    // While it has the focus the field shows the whole folder again, even where the shortened form
    // stood a moment before, and pressing Return must not shorten it.
    QCOMPARE(QDir::cleanPath(field->text()), folder);
    batch.OnButtonClicked(0);
    QVERIFY(runEnded(batch));
    QVERIFY(!field->hasFocus());
    QVERIFY(field->text().contains(QChar(0x2026)));
    // The tooltip keeps the whole path that the shortened text no longer shows.
    QCOMPARE(QDir::cleanPath(field->toolTip()), folder);
    QCOMPARE(batch.row(0)->getStatus(), ConvertItem::Succeeded);
    QVERIFY(QFile::exists(folder + QStringLiteral("/in.txt")));
    // Had the shortened text been used as a path, a second folder with an ellipsis in its name
    // would stand beside out3.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("x"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("out3")});
}

void tst_ConvertUi::rangeOfferedOnlyWhereTheTargetTakesIt_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("ranged");
    QTest::newRow("epub") << int(Convert::Epub) << false;
    QTest::newRow("pdf/a") << int(Convert::PdfA) << false;
    QTest::newRow("txt") << int(Convert::Txt) << true;
}

// EPUB and PDF/A convert the whole file: a row never offers them a page range, neither once it is ready nor after
// its run; another target offers it again.
void tst_ConvertUi::rangeOfferedOnlyWhereTheTargetTakesIt()
{
    QFETCH(int, type);
    QFETCH(bool, ranged);

    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.pdf"));
    QVERIFY(QFile::copy(m_source, input));
    FolderOpens opens;
    BatchConvert batch(Singleton<ConvertInstance>::instance()->GetConvert());
    batch.setConvert(input, Convert::Type(type));
    ConvertItem *row = batch.row(0);
    QCOMPARE(row->getStatus(), ConvertItem::Ready);
    // Checked when the row has just become ready and once more after the run, since both changes
    // of status could switch the range back on.
    QCOMPARE(row->pageRange()->isEnabled(), ranged);
    batch.OnButtonClicked(0);
    QVERIFY(runEnded(batch));
    QCOMPARE(row->getStatus(), ConvertItem::Succeeded);
    QCOMPARE(row->pageRange()->isEnabled(), ranged);
    // Goes over to a target of the other kind: from txt to epub the range disappears, from epub or
    // PDF/A to txt it returns, even though the row has already finished.
    batch.slotSetConvertType(ranged ? Convert::Epub : Convert::Txt);
    QCOMPARE(row->pageRange()->isEnabled(), !ranged);
}

// A row of an open document counts the pages the conversion reads: its last save (the working copy not yet
// written back), not the file as it was opened.
void tst_ConvertUi::openFileCountsItsSavedPages()
{
    QTemporaryDir dir;
    const QString input =
        PdfFixtures::writePages(dir.path(), QStringLiteral("opened.pdf"), PdfFixtures::knownTextPages(4));
    QVERIFY(!input.isEmpty());
    ConvertBusinessController *controller = Singleton<ConvertInstance>::instance()->GetConvert();
    auto open = QSharedPointer<DocBusinessController>::create();
    QSignalSpy opened(open.data(), &DocBusinessController::openFileFinish);
    open->onOpenFile(input, QString());
    QVERIFY(opened.wait(30000));
    // Once the document is registered, the dialog can find it by its path and treats the file as
    // open.
    controller->insertDocBC(open);
    const QString saved =
        PdfFixtures::writePages(dir.path(), QStringLiteral("saved.pdf"), PdfFixtures::knownTextPages(2));
    // The working copy is found by a path built from the input's path and SavePrefix. Moving a
    // two-page file there stands for a save of the four-page document that has not been written
    // back.
    const QString workingCopy = PdfCommon::PrefixFilePath(input, PdfCommon::SavePrefix);
    QVERIFY(QDir().mkpath(PdfCommon::TempDir()));
    // QFile::rename does not overwrite, so a leftover copy would make it fail.
    QFile::remove(workingCopy);
    QVERIFY(QFile::rename(saved, workingCopy));
    {
        // The block destroys the dialog before the document leaves the registry and is released.
        BatchConvert batch(controller);
        batch.setConvert(input, Convert::Docx);
        // 2 comes from the working copy; the file as it was opened would give 4.
        QCOMPARE(batch.row(0)->totalCount(), 2);
        QCOMPARE(batch.row(0)->getEndPage(), 2);
    }
    QFile::remove(workingCopy);
    controller->removeDocBC(open);
    open->release();
}

void tst_ConvertUi::unsavedChangesDeclinedRowDescribesTheFile_data()
{
    QTest::addColumn<int>("type");
    for (Convert::Type type : {Convert::Txt, Convert::Docx, Convert::Xlsx, Convert::Pptx, Convert::Rtf, Convert::Epub,
                               Convert::Png, Convert::PdfA})
        QTest::newRow(qPrintable(Convert::enumToString(type))) << int(type);
}

// A page deleted and not saved, the save before converting declined: the file as saved is converted, so its row
// counts and ranges that file's pages, not those of the open document, and no page of the file is left out.
void tst_ConvertUi::unsavedChangesDeclinedRowDescribesTheFile()
{
    QFETCH(int, type);

    QTemporaryDir dir;
    const QString input =
        PdfFixtures::writePages(dir.path(), QStringLiteral("edited.pdf"), PdfFixtures::knownTextPages(4));
    QVERIFY(!input.isEmpty());
    ConvertInstance *instance = Singleton<ConvertInstance>::instance().get();
    ConvertBusinessController *controller = instance->GetConvert();
    auto open = QSharedPointer<DocBusinessController>::create();
    QSignalSpy opened(open.data(), &DocBusinessController::openFileFinish);
    open->onOpenFile(input, QString());
    QVERIFY(opened.wait(30000));
    QSignalSpy changed(open.data(), &DocBusinessController::toPageChangeFinish);
    PageChangeParam deletion;
    // Pages count from 0 in this parameter, so the first page is deleted.
    deletion.pages = {0};
    open->onPageChangeTask(deletion);
    QVERIFY(changed.wait(30000));
    open->setNoUndoModify(true);
    // The open document has three pages now while the file on disk still has four. That difference
    // is what the row is tested with.
    QCOMPARE(open->docInfo().pageCount, 3);
    controller->insertDocBC(open);
    const auto cleanup = qScopeGuard([&] {
        controller->removeDocBC(open);
        open->release();
    });

    QSharedPointer<BatchConvert> batch = instance->GetBatchConvert();
    {
        // showConvertView asks about the changes in a box and waits for it, so the object that
        // answers No must exist beforehand.
        BoxAnswerer no(DialogDef::DIALOG_BTN_NO);
        instance->showConvertView(input, Convert::Type(type));
        QCOMPARE(no.texts.size(), 1);
    }
    QTRY_VERIFY(batch->isVisible());
    // The dialog belongs to the shared instance, and a row left in it would be counted by later
    // cases. Declared after the other guard, this one runs first, so the dialog is emptied while
    // the document is still registered.
    const auto closeBatch = qScopeGuard([&] { batch->DialogCloseClicked(); });
    QCOMPARE(batch->rowCount(), 1);
    ConvertItem *row = batch->row(0);
    // Four pages as in the file, not three as in the open document. With a range that ended at 3
    // the last page of the file would be lost.
    QCOMPARE(row->totalCount(), 4);
    QCOMPARE(row->getStartPage(), 1);
    QCOMPARE(row->getEndPage(), 4);
    // The row is checked for each target, but only the text target is run, because its output can
    // be searched for the words of each page.
    if (type != Convert::Txt)
        return;
    FolderOpens opens;
    batch->OnButtonClicked(0);
    QVERIFY(runEnded(*batch));
    QCOMPARE(row->getStatus(), ConvertItem::Succeeded);
    QFile text(dir.filePath(QStringLiteral("edited.txt")));
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(text.readAll());
    // The first line of each page has to be there, that of page 0 included, which is deleted in
    // the open document.
    for (int page = 0; page < 4; ++page)
        QVERIFY2(written.contains(PdfFixtures::knownTextLines(page).first()), qPrintable(written));
}

void tst_ConvertUi::runOrderSkipsLockedRows()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.pdf"));
    const QString third = dir.filePath(QStringLiteral("third.pdf"));
    QVERIFY(QFile::copy(m_source, first));
    QVERIFY(QFile::copy(m_source, third));
    // This file cannot be opened without a password, and none is given, so its row stays locked in
    // both runs.
    const QString locked = encrypted(QStringLiteral("second.pdf"), QStringLiteral("user"));
    FolderOpens opens;

    BatchConvert batch(Singleton<ConvertInstance>::instance()->GetConvert());
    batch.setConverts({first, locked, third}, Convert::Txt);
    QCOMPARE(batch.rowCount(), 3);
    QCOMPARE(batch.row(1)->getStatus(), ConvertItem::Locked);
    QCOMPARE(batch.row(0)->totalCount(), 3);

    // The second run repeats the first with the output names already taken, so it writes
    // first(1).txt and third(1).txt. Finished rows are converted again, not skipped.
    for (int run = 0; run < 2; ++run) {
        batch.OnButtonClicked(0);
        // The state changes inside OnButtonClicked, before any report comes back, which makes the
        // wait in runEnded meaningful.
        QCOMPARE(batch.convertState(), 1);
        // Controls and row buttons wait while the run goes on.
        QVERIFY(!batch.bottom()->ConvertButton->isEnabled());
        QVERIFY(!batch.row(0)->findChild<QPushButton *>(QStringLiteral("ConvertClose"))->isEnabled());
        QVERIFY(runEnded(batch));
        const QString suffix = run == 0 ? QStringLiteral(".txt") : QStringLiteral("(1).txt");
        const QFileInfo out1(dir.filePath(QStringLiteral("first") + suffix));
        const QFileInfo out3(dir.filePath(QStringLiteral("third") + suffix));
        QCOMPARE(batch.row(0)->getStatus(), ConvertItem::Succeeded);
        QCOMPARE(batch.row(1)->getStatus(), ConvertItem::Locked);
        QCOMPARE(batch.row(2)->getStatus(), ConvertItem::Succeeded);
        QVERIFY(out1.exists() && out3.exists());
        // The rows run from top to bottom, so the first output is not newer than the third. Equal
        // times are allowed, since two quick conversions can fall on the same time stamp.
        QVERIFY(out1.lastModified() <= out3.lastModified());
        QCOMPARE(batch.row(2)->outFilePath(), out3.absoluteFilePath());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("second.txt"))));
        // Both outputs in one folder: it opens once, at the end.
        QCOMPARE(opens.folders, QStringList(run + 1, QDir::cleanPath(dir.path())));
    }
    QVERIFY(batch.row(0)->findChild<QPushButton *>(QStringLiteral("ConvertClose"))->isEnabled());
}

void tst_ConvertUi::failingRouteEndsItsRow_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("tip");

    // The kind column chooses what goes wrong and tip is a part of the text that the row's tooltip
    // must then show.
    QTest::newRow("missing tool") << int(Convert::Doc) << "missing" << "libreoffice-writer";
    QTest::newRow("helper fails") << int(Convert::Doc) << "fail" << "Conversion failed";
    QTest::newRow("output folder cannot be made") << int(Convert::Txt) << "folder"
                                                  << "The file output path does not exist or could not be created.";
    QTest::newRow("output folder field emptied") << int(Convert::Txt) << "empty"
                                                 << "The file output path does not exist or could not be created.";
    QTest::newRow("relative output folder") << int(Convert::Png) << "relative"
                                            << "The file output path does not exist or could not be created.";
    QTest::newRow("unsupported level") << int(Convert::PdfA) << "pdfa-u" << "not supported";
    // The message names the pages the failed job covered, here all three pages of the source.
    QTest::newRow("converter crashes")
        << int(Convert::Docx) << "crash" << "The conversion of pages 1-3 failed: the converter stopped unexpectedly.";
    QTest::newRow("image converter crashes") << int(Convert::Png) << "crash" << "the converter stopped unexpectedly";
    QTest::newRow("converter cannot be started")
        << int(Convert::Docx) << "nostart" << "The conversion of pages 1-3 failed: the converter cannot be started.";
}

void tst_ConvertUi::failingRouteEndsItsRow()
{
    QFETCH(int, type);
    QFETCH(QString, kind);
    QFETCH(QString, tip);

    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.pdf"));
    QVERIFY(QFile::copy(m_source, input));
    if (kind == QLatin1String("missing")) {
        QDir().mkpath(dir.filePath(QStringLiteral("empty")));
        // PATH holds nothing but an empty folder, so no soffice can be found.
        qputenv("PATH", dir.filePath(QStringLiteral("empty")).toLocal8Bit());
    } else if (kind == QLatin1String("fail")) {
        // A soffice that starts but ends at once with code 3 and writes no output.
        QVERIFY(putFirstOnPath(dir.filePath(QStringLiteral("bin")), QStringLiteral("soffice"), "exit 3\n"));
    } else if (kind == QLatin1String("pdfa-u")) {
        // Format 4 is PDF/A-2u, which the converter reports as unsupported.
        storeCustom([](PdfConvertConfig *c) { c->pdfAFormat = 4; }, ConvertConfig::PdfASave);
    }
    // A controller of its own, whose converter's worker is the stand-in that crashes.
    ConvertBusinessController crashing;
    const bool ownWorker = kind == QLatin1String("crash") || kind == QLatin1String("nostart");
    if (ownWorker) {
        // The worker's path is changed only round crashing.init() and put back straight after, so
        // that just this one controller works with the replacement.
        const QByteArray worker = qgetenv("VYX_CONVERT_WORKER");
        if (kind == QLatin1String("crash")) {
            qputenv("VYX_CONVERT_WORKER", FAKE_CONVERT_WORKER);
            qputenv("FAKE_WORKER_MODE", "crash");
            qputenv("FAKE_WORKER_PIDS", QFile::encodeName(m_dir.filePath(QStringLiteral("pids"))));
        } else {
            qputenv("VYX_CONVERT_WORKER", QFile::encodeName(dir.filePath(QStringLiteral("no-such-worker"))));
        }
        crashing.init();
        qputenv("VYX_CONVERT_WORKER", worker);
    }
    BoxAnswerer boxes(DialogDef::DIALOG_BTN_OK);
    FolderOpens opens;
    // The controller is declared before the dialog and therefore outlives it, as the dialog keeps
    // using it.
    BatchConvert batch(ownWorker ? &crashing : Singleton<ConvertInstance>::instance()->GetConvert());
    const bool folder =
        kind == QLatin1String("folder") || kind == QLatin1String("empty") || kind == QLatin1String("relative");
    batch.setConvert(input, Convert::Type(type));
    // A relative folder would be made in the working folder.
    const QString workingFolder = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // The guard is destroyed before dir, so the process has left the temporary folder by the time
    // that is removed.
    const auto restoreWorkingFolder = qScopeGuard([&workingFolder] { QDir::setCurrent(workingFolder); });
    if (folder) {
        // Beneath a file no folder can be made; an empty field names none.
        batch.bottom()->ConvOutPathCBox->setCurrentIndex(1);
        // The three bad entries: nothing at all, a folder name without a root, and a folder
        // beneath an ordinary file.
        batch.bottom()->OutDirShow->setText(kind == QLatin1String("empty")      ? QString()
                                            : kind == QLatin1String("relative") ? QStringLiteral("relout")
                                                                                : input + QStringLiteral("/out"));
        batch.bottom()->OutDirShow->setModified(true); // as typed
        emit batch.bottom()->OutDirShow->editingFinished();
    }
    batch.OnButtonClicked(0);
    QVERIFY(runEnded(batch));
    ConvertItem *row = batch.row(0);
    QCOMPARE(row->getStatus(), ConvertItem::Failed);
    // The explanation may reach the row later than its status, so it is waited for on its own.
    QTRY_VERIFY_WITH_TIMEOUT(
        row->findChild<QLabel *>(QStringLiteral("ConvStTips"))->toolTip().contains(tip), 30000);
    // The row's restart button is offered; no folder opens for the one failed row; nothing is left behind.
    QVERIFY(!row->findChild<QPushButton *>(QStringLiteral("ConvertRestart"))->isHidden());
    QVERIFY(opens.folders.isEmpty());
    // Only the input is left: neither a partial output nor a temporary file stays beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("in.pdf")});
    // The folder "in" is the one an image conversion of in.pdf would write to. A failed run must
    // not leave it behind empty.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("in"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("relout"))));
    if (folder) {
        // A bad folder is told in a box as well as in the row.
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().contains(QStringLiteral("could not be created")), qPrintable(boxes.texts.first()));
    }
}

// An output folder that cannot be made is the same for every row: it is told once a Convert click.
void tst_ConvertUi::badOutputFolderToldOncePerRun()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.pdf"));
    QVERIFY(QFile::copy(m_source, input));
    BoxAnswerer boxes(DialogDef::DIALOG_BTN_OK);
    FolderOpens opens;
    BatchConvert batch(Singleton<ConvertInstance>::instance()->GetConvert());
    // The same file three times gives the run several rows that all meet the same bad folder.
    batch.setConverts({input, input, input}, Convert::Txt);
    batch.bottom()->ConvOutPathCBox->setCurrentIndex(1);
    // Beneath a file no folder can be made.
    batch.bottom()->OutDirShow->setText(input + QStringLiteral("/out"));
    batch.bottom()->OutDirShow->setModified(true); // as typed
    emit batch.bottom()->OutDirShow->editingFinished();
    for (int run = 1; run <= 2; ++run) {
        batch.OnButtonClicked(0);
        QVERIFY(runEnded(batch));
        for (int row = 0; row < batch.rowCount(); ++row)
            QCOMPARE(batch.row(row)->getStatus(), ConvertItem::Failed);
        // One box after the first run and two after the second. One for each row would make three
        // and then six.
        QCOMPARE(boxes.texts.size(), run);
    }
}

void tst_ConvertUi::codeWithoutFinalReportEndsItsRow_data()
{
    QTest::addColumn<bool>("writes");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("succeeds");
    // A job counts as successful only if no failure code came and the output exists. The other two
    // rows each break one of these conditions.
    QTest::newRow("code 0, output written") << true << int(ConvertSuccess) << true;
    QTest::newRow("code 0, no output") << false << int(ConvertSuccess) << false;
    QTest::newRow("failure code, output written") << true << int(ConvertToolFailed) << false;
}

// A job whose converter returns without its final progress report still ends its row: succeeded only with code 0
// and the output present; the run goes on to its end.
void tst_ConvertUi::codeWithoutFinalReportEndsItsRow()
{
    QFETCH(bool, writes);
    QFETCH(int, code);
    QFETCH(bool, succeeds);

    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.pdf"));
    QVERIFY(QFile::copy(m_source, input));
    BoxAnswerer boxes(DialogDef::DIALOG_BTN_OK);
    FolderOpens opens;
    ConvertBusinessController *controller = Singleton<ConvertInstance>::instance()->GetConvert();
    QSignalSpy reports(controller, &ConvertBusinessController::signalProcessUpdate);
    SilentBatch batch(controller, writes, ConvertErrorCode(code));
    batch.setConvert(input, Convert::Docx);
    batch.OnButtonClicked(0);
    QVERIFY(runEnded(batch));
    // Shows that the row's end did not come from a progress report, since none was sent.
    QVERIFY(reports.isEmpty());
    ConvertItem *row = batch.row(0);
    QCOMPARE(row->getStatus(), succeeds ? ConvertItem::Succeeded : ConvertItem::Failed);
    // The row knows its output path even when the job failed.
    QCOMPARE(row->outFilePath(), dir.filePath(QStringLiteral("in.docx")));
    QCOMPARE(!row->findChild<QPushButton *>(QStringLiteral("ConvertRestart"))->isHidden(), !succeeds);
}

// Qt's smooth image scaling on the GUI thread hands pieces of its work to Qt's global thread pool and waits for
// them: a conversion holding a thread of that pool would freeze the window until it ended. With the pool as small
// as on a one-core machine, the scaling must not wait for the running job.
void tst_ConvertUi::runningJobLeavesQtsPoolToPainting()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.pdf"));
    QVERIFY(QFile::copy(m_source, input));
    BoxAnswerer boxes(DialogDef::DIALOG_BTN_OK);
    FolderOpens opens;
    QThreadPool *qtPool = QThreadPool::globalInstance();
    const int threads = qtPool->maxThreadCount();
    // With a single thread in Qt's pool, one job sitting there would leave none for the scaling.
    qtPool->setMaxThreadCount(1);
    GatedBatch batch(Singleton<ConvertInstance>::instance()->GetConvert());
    batch.setConvert(input, Convert::Docx);
    batch.OnButtonClicked(0);
    // This blocks without running the event loop, so the job has to get going on its own thread by
    // itself.
    const bool started = batch.started.tryAcquire(1, 30000);
    QImage image(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // Were the job in Qt's pool, this call would hang until the gate's 30 seconds had passed, and
    // the job would then be finished.
    const QImage scaled = image.scaled(800, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Read before the gate is opened: 0 means that the scaling came back while the job was still
    // held.
    const bool jobStillRunning = batch.finished.available() == 0;
    // The gate is opened and the pool's size restored before the first check, because a failing
    // QVERIFY returns at once and would leave the job held and the pool at one thread.
    batch.gate.release();
    qtPool->setMaxThreadCount(threads);
    QVERIFY(started);
    QCOMPARE(scaled.size(), QSize(800, 600));
    QVERIFY(jobStillRunning);
    // The converter uses semaphores inside batch, so the run must be over before batch goes out of
    // scope.
    QVERIFY(runEnded(batch));
    QCOMPARE(batch.row(0)->getStatus(), ConvertItem::Succeeded);
}

void tst_ConvertUi::closeDuringRunCancelsOnlyThatJob()
{
    // The finished run opens its output folder.
    FolderOpens opens;
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.pdf"));
    QVERIFY(QFile::copy(m_source, input));
    // The script waits for a child that sleeps far longer than the test lasts, so the job ends
    // only by being cancelled.
    QVERIFY(putFirstOnPath(dir.filePath(QStringLiteral("bin")), QStringLiteral("soffice"), "sleep 1000 & wait\n"));

    ConvertBusinessController *controller = Singleton<ConvertInstance>::instance()->GetConvert();
    BatchConvert batch(controller);
    batch.setConvert(input, Convert::Doc);
    batch.OnButtonClicked(0);
    // runningJob is 0 until the controller has taken up the job, and then gives its id.
    QTRY_VERIFY_WITH_TIMEOUT(controller->runningJob() != 0, 60000);
    const quint64 hanging = controller->runningJob();
    // Reports reach their own job's row only.
    emit controller->signalProcessUpdate({ConvertInfoFinished, 1.0, hanging + 1000});
    // The report with the foreign id said Finished, yet the row is still converting. 0.456 of this
    // job shows as 45: the percentage is cut off, not rounded.
    emit controller->signalProcessUpdate({ConvertInfoConverting, 0.456, hanging});
    QCOMPARE(batch.row(0)->getStatus(), ConvertItem::Converting);
    QCOMPARE(batch.row(0)->value(), 45);
    {
        // Cancel keeps the run going.
        BoxAnswerer cancel(DialogDef::DIALOG_BTN_CANCEL);
        // Closing during a run asks first, and the call returns once the box is answered. Cancel
        // leaves state and rows as they were.
        batch.DialogCloseClicked();
        QCOMPARE(cancel.texts.size(), 1);
        QCOMPARE(batch.convertState(), 1);
        QCOMPARE(batch.rowCount(), 1);
    }
    {
        BoxAnswerer ok(DialogDef::DIALOG_BTN_OK);
        batch.DialogCloseClicked();
    }
    // After OK the dialog is idle and empty at once; it does not wait for the hanging helper to
    // end.
    QCOMPARE(batch.convertState(), 2);
    QCOMPARE(batch.rowCount(), 0);
    // A cancel request left over from elsewhere reaches no later job.
    g_createCease = true;
    // The real PATH returns before the next run, so the sleeping soffice is no longer found.
    qputenv("PATH", m_path);
    batch.setConvert(input, Convert::Txt);
    batch.OnButtonClicked(0);
    QVERIFY(runEnded(batch));
    QCOMPARE(batch.row(0)->getStatus(), ConvertItem::Succeeded);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("in.txt"))));
    // The cancelled job has to leave the controller as well, not only its row in the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(controller->runningJob() == 0, 60000);
    QVERIFY(controller->runningJob() != hanging);
    // The hanging job's late report changed nothing.
    QCOMPARE(batch.row(0)->getStatus(), ConvertItem::Succeeded);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("in.doc"))));
}

void tst_ConvertUi::lockedRowUnlocksWithPassword_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("unlocking");
    QTest::addColumn<int>("lockedCount"); // pages known while locked

    // A file that cannot be opened shows 0 pages while it is locked. One that opens but withholds
    // copying already shows its 2.
    QTest::newRow("needs a password to open") << "user" << "user" << 0;
    // The file opens with any password: only its owner's may count.
    QTest::newRow("copying forbidden") << "" << "owner" << 2;
}

void tst_ConvertUi::lockedRowUnlocksWithPassword()
{
    QFETCH(QString, user);
    QFETCH(QString, unlocking);
    QFETCH(int, lockedCount);

    const QString locked = encrypted(QStringLiteral("prompted.pdf"), user);
    BatchConvert batch(Singleton<ConvertInstance>::instance()->GetConvert());
    batch.setConverts({locked, m_source}, Convert::Txt);
    ConvertItem *row = batch.row(0);
    QCOMPARE(row->getStatus(), ConvertItem::Locked);
    QCOMPARE(row->totalCount(), lockedCount);

    // Set by the probe below, which looks at the dialog while the password prompt is open.
    bool heldWhilePrompting = false;
    QTimer probe;
    // slotItemLockPress does not return until the prompt is closed, so the state in between can be
    // seen only from a timer. During the prompt neither the other row's unlock button nor Convert
    // may be usable.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *prompt = qobject_cast<PasswordDialogWidget *>(widget);
            if (prompt && prompt->isVisible())
                heldWhilePrompting = !batch.row(1)->findChild<QPushButton *>(QStringLiteral("ConvStUnlock"))
                                           ->isEnabled()
                                     && !batch.bottom()->ConvertButton->isEnabled();
        }
    });
    probe.start(1);
    // Enters a wrong password first and then the right one. The expected counts, one prompt and
    // one error tip, mean that the same prompt stays open after the refusal.
    testsupport::PromptDriver<PasswordDialogWidget> driver(
        {{QStringLiteral("guess"), DialogDef::DIALOG_BTN_OK}, {unlocking, DialogDef::DIALOG_BTN_OK}});
    batch.slotItemLockPress(row);
    QCOMPARE(driver.prompts, 1);
    QCOMPARE(driver.errorTips, 1);
    QVERIFY(heldWhilePrompting);
    QCOMPARE(row->getStatus(), ConvertItem::Ready);
    QCOMPARE(row->totalCount(), 2);
    // The row keeps the password that unlocked it, because the conversion has to open the file
    // with it again.
    QCOMPARE(row->password(), unlocking);
    QVERIFY(batch.bottom()->ConvertButton->isEnabled());
}

void tst_ConvertUi::pdfaNeedsEveryRight_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QString>("tabPassword"); // "-": not open in a tab
    QTest::addColumn<bool>("textReady");
    QTest::addColumn<bool>("pdfaReady");
    QTest::addColumn<QStringList>("typed"); // at the row's lock prompt, for PDF/A
    QTest::addColumn<int>("refused");

    const int all = -4;
    // The bits cleared in this table follow PDF's permission flags: bit 2 is printing, bit 3
    // modifying, bit 10 assembling. -4 without bit 2, for example, is -8.
    const int noPrint = all & ~(1 << 2);
    QTest::newRow("no restriction") << "" << all << "-" << true << true << QStringList() << 0;
    // Converting to text needs only the right to copy, so that row is ready at once. PDF/A stays
    // locked until the owner password lifts the restriction, and the guess before it is refused
    // once.
    QTest::newRow("print forbidden") << "" << noPrint << "-" << true << false << QStringList{"guess", "owner"} << 1;
    QTest::newRow("modify forbidden") << "" << (all & ~(1 << 3)) << "-" << true << false << QStringList{"owner"} << 0;
    QTest::newRow("assembly forbidden") << "" << (all & ~(1 << 10)) << "-" << true << false << QStringList{"owner"}
                                        << 0;
    QTest::newRow("user password, no restriction") << "user" << all << "-" << false << false
                                                   << QStringList{"user"} << 0;
    // The user password opens the file but does not grant printing. For PDF/A it is therefore
    // refused like a wrong one, and the owner password must follow.
    QTest::newRow("user password, print forbidden") << "user" << noPrint << "-" << false << false
                                                    << QStringList{"user", "owner"} << 1;
    // An empty tab password means that the file is open in a tab without one, which gives no more
    // rights than the file itself.
    QTest::newRow("open in a tab, print forbidden") << "" << noPrint << "" << true << false << QStringList{"owner"}
                                                    << 0;
    // The tab was opened with the owner password, and the row makes use of that, so nothing has to
    // be typed.
    QTest::newRow("open in a tab with the owner password") << "" << noPrint << "owner" << true << true
                                                           << QStringList() << 0;
}

// PDF/A carries no encryption: its copy of a file that withholds any right would withhold none.
void tst_ConvertUi::pdfaNeedsEveryRight()
{
    QFETCH(QString, user);
    QFETCH(int, permissions);
    QFETCH(QString, tabPassword);
    QFETCH(bool, textReady);
    QFETCH(bool, pdfaReady);
    QFETCH(QStringList, typed);
    QFETCH(int, refused);

    QTemporaryDir dir;
    PdfFixtures::Security security;
    security.userPassword = user;
    security.ownerPassword = QStringLiteral("owner");
    security.permissions = permissions;
    const QString path =
        PdfFixtures::writeEncrypted(dir.path(), QStringLiteral("r.pdf"), PdfFixtures::knownTextPages(2), security);
    QVERIFY(!path.isEmpty());
    ConvertBusinessController *controller = Singleton<ConvertInstance>::instance()->GetConvert();
    QSharedPointer<DocBusinessController> open;
    // Ends the open document whichever way the test returns; without a tab it does nothing.
    const auto closeTab = qScopeGuard([&] {
        if (open) {
            controller->removeDocBC(open);
            open->release();
        }
    });
    if (tabPassword != QLatin1String("-")) {
        open = QSharedPointer<DocBusinessController>::create();
        QSignalSpy opened(open.data(), &DocBusinessController::openFileFinish);
        open->onOpenFile(path, tabPassword);
        QVERIFY(opened.wait(30000));
        controller->insertDocBC(open);
    }
    {
        // The lock has to come out the same whether PDF/A is the target when the file is added, as
        // here, or is chosen later, as below.
        BatchConvert direct(controller);
        direct.setConvert(path, Convert::PdfA);
        QCOMPARE(direct.row(0)->getStatus() == ConvertItem::Ready, pdfaReady);
    }
    BatchConvert batch(controller);
    batch.setConvert(path, Convert::Txt);
    ConvertItem *row = batch.row(0);
    QCOMPARE(row->getStatus() == ConvertItem::Ready, textReady);
    // The entries of the format box follow the enum, so the type serves as the index. Changing it
    // re-evaluates the rows already in the list.
    batch.bottom()->ConvOutFmatCBox->setCurrentIndex(Convert::PdfA);
    QCOMPARE(row->getStatus() == ConvertItem::Ready, pdfaReady);
    if (!pdfaReady) {
        QList<testsupport::PromptDriver<PasswordDialogWidget>::Step> steps;
        for (const QString &password : std::as_const(typed))
            steps.append({password, DialogDef::DIALOG_BTN_OK});
        testsupport::PromptDriver<PasswordDialogWidget> driver(steps);
        batch.slotItemLockPress(row);
        // Each password that opens the file without granting every right counts as one refusal.
        QCOMPARE(driver.errorTips, refused);
        QCOMPARE(row->getStatus(), ConvertItem::Ready);
        // The last password typed is the one kept, not an earlier one that was turned down.
        QCOMPARE(row->password(), typed.last());
    }
    // What unlocked PDF/A also converts to the other targets.
    batch.bottom()->ConvOutFmatCBox->setCurrentIndex(Convert::Txt);
    QCOMPARE(row->getStatus(), ConvertItem::Ready);
}

void tst_ConvertUi::noRunWithoutTarget()
{
    BatchConvert batch(Singleton<ConvertInstance>::instance()->GetConvert());
    // With no target the file is still added and its row is ready, but there is nothing to convert
    // it to.
    batch.setConvert(m_source, Convert::None);
    QCOMPARE(batch.rowCount(), 1);
    QVERIFY(!batch.bottom()->ConvertButton->isEnabled());
    // Calls the slot past the disabled button: the slot itself must refuse to start, and the state
    // stays idle.
    batch.OnButtonClicked(0);
    QCOMPARE(batch.convertState(), 2);
    QCOMPARE(batch.row(0)->getStatus(), ConvertItem::Ready);
    // Choosing a format in the box is enough to set the target and to enable Convert.
    batch.bottom()->ConvOutFmatCBox->setCurrentIndex(Convert::Xls);
    QCOMPARE(batch.convertType(), int(Convert::Xls));
    QVERIFY(batch.bottom()->ConvertButton->isEnabled());
    batch.bottom()->ConvOutFmatCBox->setCurrentIndex(Convert::Epub);
    QVERIFY(!batch.row(0)->pageRange()->isEnabled());
}

void tst_ConvertUi::settingsRoundTrip_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("word") << "word";
    QTest::newRow("excel") << "excel";
    QTest::newRow("image") << "image";
    QTest::newRow("pdf/a") << "pdfa";
}

void tst_ConvertUi::settingsRoundTrip()
{
    QFETCH(QString, dialog);
    // Each call builds a new dialog, which reads the stored settings. The first one is edited and
    // saved, the second shows whether the values come back.
    auto make = [&]() -> QSharedPointer<ConvertSettingBase> {
        if (dialog == QLatin1String("word"))
            return QSharedPointer<WordSetting>::create(Convert::Pptx);
        if (dialog == QLatin1String("excel"))
            return QSharedPointer<ExcelSetting>::create();
        if (dialog == QLatin1String("image"))
            return QSharedPointer<ImageSetting>::create(Convert::Png);
        return QSharedPointer<PDFASetting>::create();
    };
    const PdfConvertConfig before = custom();
    QSharedPointer<ConvertSettingBase> first = make();
    if (auto *word = qobject_cast<WordSetting *>(first.data())) {
        // The languages can be chosen only while OCR is on. The factory choice, index 2, is off;
        // index 1 turns it on for scans.
        QVERIFY(!word->languageBox()->isEnabled());
        word->ocrBox()->setCurrentIndex(1);
        QVERIFY(word->languageBox()->isEnabled());
        word->languageBox()->setCheckedItem(0);
    } else if (auto *excel = qobject_cast<ExcelSetting *>(first.data())) {
        // Neither worksheet choice is preset, so the row checks one that the user has to make.
        QVERIFY(!excel->singleSheet()->isChecked() && !excel->eachTable()->isChecked());
        excel->eachTable()->setChecked(true);
        excel->ocrBox()->setCurrentIndex(0);
    } else if (auto *image = qobject_cast<ImageSetting *>(first.data())) {
        image->qualityBox()->setCurrentIndex(5);
    } else if (auto *pdfa = qobject_cast<PDFASetting *>(first.data())) {
        QCOMPARE(pdfa->standardBox()->currentIndex(), 3);
        pdfa->standardBox()->setCurrentIndex(6);
    }
    // Cancel writes nothing.
    QTimer::singleShot(0, first.data(), [&] { first->DialogBtnSlot(DialogDef::DIALOG_BTN_CANCEL); });
    QCOMPARE(DialogMgr::DialogExec(first, DialogDef::DIALOG_BTN_CANCEL | DialogDef::DIALOG_BTN_CLOSE, {"Confirm"}),
             int(DialogDef::DIALOG_BTN_CANCEL));
    QCOMPARE(custom().ocr, before.ocr);
    QCOMPARE(custom().imageQuality, before.imageQuality);
    QCOMPARE(custom().pdfAFormat, before.pdfAFormat);
    // The cancelled dialog still holds the edited values in its controls. Storing them now shows
    // that it was the cancel, and not a lost edit, that kept the settings unchanged.
    first->updateOption();

    const PdfConvertConfig stored = custom();
    QSharedPointer<ConvertSettingBase> second = make();
    if (dialog == QLatin1String("word")) {
        QCOMPARE(stored.ocr, 1);
        // Entry 0 was ticked in addition to the factory's entry 4; both are stored as text, in the
        // order of the list.
        QCOMPARE(stored.ocrLanguages, QStringList({"0", "4"}));
        QVERIFY(qobject_cast<WordSetting *>(first.data())->isOpenOcr());
        QCOMPARE(qobject_cast<WordSetting *>(second.data())->languageBox()->getCheckedItem(), stored.ocrLanguages);
    } else if (dialog == QLatin1String("excel")) {
        QCOMPARE(stored.ocr, 0);
        QCOMPARE(stored.excelConvert, 2);
        QVERIFY(qobject_cast<ExcelSetting *>(second.data())->eachTable()->isChecked());
        // Reset shows the factory values without writing them, and keeps the worksheet choice.
        second->resetButton()->click();
        // After the reset the box shows the factory value 2, while the stored 0 is untouched until
        // the dialog is confirmed.
        QCOMPARE(qobject_cast<ExcelSetting *>(second.data())->ocrBox()->currentIndex(), 2);
        QVERIFY(qobject_cast<ExcelSetting *>(second.data())->eachTable()->isChecked());
        QCOMPARE(custom().ocr, 0);
    } else if (dialog == QLatin1String("image")) {
        QCOMPARE(stored.imageQuality, 5);
        // The form shows no zoom, so saving it must leave that value as it was.
        QCOMPARE(stored.imageZoom, before.imageZoom);
        // What is stored is the position in the quality box; the resolution is looked up from it,
        // here 300 for position 5.
        QCOMPARE(ConvertSettingValues::imageDpi(stored.imageQuality), 300);
        QCOMPARE(qobject_cast<ImageSetting *>(second.data())->qualityBox()->currentIndex(), 5);
    } else {
        QCOMPARE(stored.pdfAFormat, 6);
        QCOMPARE(qobject_cast<PDFASetting *>(second.data())->standardBox()->currentIndex(), 6);
    }
    // The OCR keys are shared by the Word and Excel dialogs.
    storeCustom([&](PdfConvertConfig *c) { *c = before; }, ConvertConfig::ExcelSave);
}

void tst_ConvertUi::settingsOutOfRangeReadAsDefaults()
{
    // Stores values that no dialog could have written, as a damaged or foreign settings file might
    // hold them. They are saved unchanged; the forms and lookups have to cope when reading.
    storeCustom(
        [](PdfConvertConfig *c) {
            c->ocr = 7;
            c->ocrLanguages = {QStringLiteral("20"), QStringLiteral("x"), QStringLiteral("4")};
        },
        ConvertConfig::WordPptSave);
    storeCustom([](PdfConvertConfig *c) { c->imageQuality = 42; }, ConvertConfig::ImageSave);
    storeCustom([](PdfConvertConfig *c) { c->pdfAFormat = 10; }, ConvertConfig::PdfASave);

    WordSetting word(Convert::Docx);
    // 7 is no valid OCR mode, so the form falls back to 2, which is off.
    QCOMPARE(word.ocrBox()->currentIndex(), 2);
    // "20" is skipped, "x" reads as Arabic.
    QCOMPARE(word.languageBox()->getCheckedItem(), QStringList({"0", "4"}));
    ImageSetting image(Convert::Jpg);
    QCOMPARE(image.qualityBox()->currentIndex(), 0);
    // A position outside the table gives 96, the value for an unusable setting; 1 and 8 are looked
    // up as usual.
    QCOMPARE(ConvertSettingValues::imageDpi(42), 96);
    QCOMPARE(ConvertSettingValues::imageDpi(1), 72);
    QCOMPARE(ConvertSettingValues::imageDpi(8), 1200);
    // PDF/A-4f cannot be made: shown, not chosen.
    PDFASetting pdfa;
    QCOMPARE(pdfa.standardBox()->currentIndex(), 3);
    // The names follow the order of the given list rather than that of the box, and the unreadable
    // entry becomes the language of entry 0.
    QCOMPARE(ConvertSettingValues::languagesOf({"4", "1", "x"}),
             QList<QString>({"English", "ChinesePRC", "Arabic"}));
    // init does not save the WordPptSave group, so this case puts usable OCR values back itself.
    storeCustom([](PdfConvertConfig *c) { c->ocr = 2; c->ocrLanguages = {QStringLiteral("4")}; },
                ConvertConfig::WordPptSave);
}

void tst_ConvertUi::settingsFormsCloseWithoutABox_data()
{
    QTest::addColumn<int>("form"); // 0 Word, 1 Excel, 2 Image
    QTest::addColumn<int>("shape");

    QTest::newRow("word: a raised panel") << 0 << int(QFrame::StyledPanel);
    QTest::newRow("excel: plain space") << 1 << int(QFrame::NoFrame);
    QTest::newRow("image: plain space") << 2 << int(QFrame::NoFrame);
}

// The image form closed with an empty bordered box that looked like a text field refusing any typing.
void tst_ConvertUi::settingsFormsCloseWithoutABox()
{
    QFETCH(int, form);
    QFETCH(int, shape);
    // The three forms share no common constructor call, so each is built in its branch and then
    // handled as a plain widget, which the pointer deletes at the end.
    std::unique_ptr<QWidget> widget;
    if (form == 0)
        widget = std::make_unique<WordSetting>(Convert::Docx);
    else if (form == 1)
        widget = std::make_unique<ExcelSetting>();
    else
        widget = std::make_unique<ImageSetting>(Convert::Png);
    // The closing frame is looked up by its object name as spelled in the forms; the check below
    // fails if it is renamed.
    auto *closing = widget->findChild<QFrame *>(QStringLiteral("CovertLineFrame"));
    QVERIFY(closing);
    QCOMPARE(int(closing->frameShape()), shape);
    // The frame keeps the same height with or without a border, so the forms differ in its look
    // but not in their spacing.
    QCOMPARE(closing->height(), 24);
}

void tst_ConvertUi::entryReusesOneDialog()
{
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.pdf"));
    QVERIFY(QFile::copy(m_source, other));
    ConvertInstance *instance = Singleton<ConvertInstance>::instance().get();
    instance->showConvertView(m_source, Convert::Rtf);
    QSharedPointer<BatchConvert> batch = instance->GetBatchConvert();
    // The dialog is shown without blocking this call, so the test waits for it to appear.
    QTRY_VERIFY(batch->isVisible());
    QCOMPARE(batch->rowCount(), 1);
    QCOMPARE(batch->convertType(), int(Convert::Rtf));
    instance->showConvertView(other, Convert::Xlsx);
    // The second request goes to the same dialog: its file is added as another row, and its target
    // replaces the one chosen before.
    QCOMPARE(instance->GetBatchConvert(), batch);
    QCOMPARE(batch->rowCount(), 2);
    QCOMPARE(batch->convertType(), int(Convert::Xlsx));
    QCOMPARE(instance->getConvertType(), Convert::Xlsx);
    // Closing while idle hides the dialog and empties the list without a question.
    batch->DialogCloseClicked();
    QTRY_VERIFY(!batch->isVisible());
    // The dialog object lives on for the next request, so its rows have to be cleared when it
    // closes.
    QCOMPARE(batch->rowCount(), 0);
}

void tst_ConvertUi::scannedFileOffersOcr_data()
{
    QTest::addColumn<int>("ocrMode");
    QTest::addColumn<bool>("tipHidden");
    QTest::addColumn<bool>("hideAgain");
    QTest::addColumn<int>("offers");

    // The modes are 0 for OCR on all pages, 1 for scans and 2 for off. Only with 2 is there
    // anything to offer, once for each of the two scans.
    QTest::newRow("ocr off: offered for each scan") << 2 << false << false << 2;
    // Ticking the box in the first offer suppresses the one for the second file, even though both
    // are added in the same call.
    QTest::newRow("ocr off, hidden in the offer") << 2 << false << true << 1;
    QTest::newRow("ocr off, hidden before") << 2 << true << false << 0;
    QTest::newRow("ocr for scans") << 1 << false << false << 0;
    QTest::newRow("ocr for all") << 0 << false << false << 0;
}

// Adding scanned PDFs while OCR is off offers it, unless the user asked not to be asked again.
void tst_ConvertUi::scannedFileOffersOcr()
{
    QFETCH(int, ocrMode);
    QFETCH(bool, tipHidden);
    QFETCH(bool, hideAgain);
    QFETCH(int, offers);

    QTemporaryDir dir;
    JobDocument source;
    QCOMPARE(source.open(m_source, QByteArray()), JobResult::Ok);
    QImage page;
    // A page is drawn into a picture and the picture wrapped into a PDF. The result has an image
    // but no text, as a scanned page would.
    QCOMPARE(source.renderPage(0, 100, &page), JobResult::Ok);
    const QString png = dir.filePath(QStringLiteral("page.png"));
    QVERIFY(page.save(png));
    QStringList scans;
    for (const char *name : {"scan1.pdf", "scan2.pdf"}) {
        scans << dir.filePath(QLatin1String(name));
        QCOMPARE(VYX_ImagesToPdf({png}, scans.last(), {}), JobResult::Ok);
    }
    storeCustom([ocrMode](PdfConvertConfig *c) { c->ocr = ocrMode; }, ConvertConfig::OcrSave);
    appConfig *app = Singleton<PDFClientConfig>::instance()->appCfg();
    SaveParamStruct saved = app->getSaveParam();
    // True means that the user asked not to see the offer again.
    saved.convertOcrTip = tipHidden;
    app->setSaveParam(saved);

    // Counts the offers that appeared; the timer answers each of them.
    int shown = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *offer = qobject_cast<OpenOcr *>(widget);
            if (offer && offer->isVisible()) {
                ++shown;
                // The box is set before the offer is hidden, because its state is read once the
                // offer has closed.
                offer->checkBox()->setChecked(hideAgain);
                // Disable.
                DialogMgr::DialogHide(offer->GetDialogID(), 0);
                return;
            }
        }
    });
    answer.start(5);
    BatchConvert batch(Singleton<ConvertInstance>::instance()->GetConvert());
    batch.setConverts(scans, Convert::Docx);
    // setConverts returns only after its offers were answered, so the count is final here.
    QCOMPARE(shown, offers);
    QCOMPARE(batch.rowCount(), 2);
    QCOMPARE(app->getSaveParam().convertOcrTip, tipHidden || hideAgain);
    // Declining an offer leaves the OCR mode as it was stored.
    QCOMPARE(custom().ocr, ocrMode);
    // Puts back the visible offer and OCR off, which init does not do for this tip.
    saved.convertOcrTip = false;
    app->setSaveParam(saved);
    storeCustom([](PdfConvertConfig *c) { c->ocr = 2; }, ConvertConfig::OcrSave);
}

void tst_ConvertUi::createdNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free") << "a.pdf" << QStringList() << "a.pdf";
    QTest::newRow("two taken") << "a.pdf" << QStringList{"a.pdf", "a(1).pdf"} << "a(2).pdf";
    // The number goes in front of the first dot, giving q3(1).report.pdf. The batch dialog's names
    // differ: there only the last suffix is cut off.
    QTest::newRow("name up to the first dot") << "q3.report.pdf" << QStringList{"q3.report.pdf"}
                                              << "q3(1).report.pdf";
}

void tst_ConvertUi::createdNames()
{
    QFETCH(QString, path);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const QString &name : existing)
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    // Only the file name is compared, as the folder is a temporary one.
    QCOMPARE(CreatePdfMenu::getNewFileName(dir.filePath(path)).fileName(), expected);
}

// Office conversions give no percentage until they end: the bar runs without one instead of standing at 0%, and
// takes the percentage once one comes; reports of other jobs move nothing.
void tst_ConvertUi::createProgressWithoutPercentageIsBusy()
{
    CreatPdfProcess dialog(QStringLiteral("out.pdf"), 7);
    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator without a
    // percentage.
    QCOMPARE(dialog.progressBar()->maximum(), 0);
    Convert::Status status;
    status.jobId = 7;
    // A report of 0 from the dialog's own job carries no real percentage, so the bar has to stay
    // busy.
    status.progress = 0;
    dialog.OnCreateProcessUpdate(status);
    QCOMPARE(dialog.progressBar()->maximum(), 0);
    QVERIFY(!dialog.valueLabel()->text().contains(QLatin1String("0%")));
    // Job 8 is not the one this dialog was made for, so its 90% must not show.
    status.jobId = 8;
    status.progress = 0.9;
    dialog.OnCreateProcessUpdate(status);
    QCOMPARE(dialog.progressBar()->maximum(), 0);
    status.jobId = 7;
    status.progress = 0.5;
    dialog.OnCreateProcessUpdate(status);
    // The first real percentage switches the bar to a range of 100, and 0.5 becomes 50.
    QCOMPARE(dialog.progressBar()->maximum(), 100);
    QCOMPARE(dialog.progressBar()->value(), 50);
    QCOMPARE(dialog.valueLabel()->text(), QStringLiteral("50%..."));
}

void tst_ConvertUi::createDialogFiltersMatchTheirFiles_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("listed");

    // The number is the position of the filter in the dialog. "All files" means all files that can
    // be turned into a PDF: notes.txt and paper.pdf from the list below appear under none of the
    // filters.
    QTest::newRow("all files") << 0
                               << QStringList{"report.docx", "old.doc",  "sheet.xlsx", "table.xls", "slides.pptx",
                                              "deck.ppt",    "photo.JPG", "scan.tif",  "picture.png"};
    QTest::newRow("images") << 1 << QStringList{"photo.JPG", "scan.tif", "picture.png"};
    QTest::newRow("word") << 2 << QStringList{"report.docx", "old.doc"};
    QTest::newRow("excel") << 3 << QStringList{"sheet.xlsx", "table.xls"};
    QTest::newRow("powerpoint") << 4 << QStringList{"slides.pptx", "deck.ppt"};
}

// The From File dialog, as Qt reads each of its filters: the patterns its file list then applies.
void tst_ConvertUi::createDialogFiltersMatchTheirFiles()
{
    QFETCH(int, filter);
    QFETCH(QStringList, listed);
    const QStringList files = {"report.docx", "old.doc",   "sheet.xlsx",  "table.xls", "slides.pptx", "deck.ppt",
                               "photo.JPG",   "scan.tif",  "picture.png", "notes.txt", "paper.pdf"};
    QStringList filters;
    QStringList patterns;
    // The menu opens the file dialog and blocks, so the inspection is queued first and runs inside
    // the dialog's event loop.
    QTimer::singleShot(0, qApp, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        filters = dialog->nameFilters();
        if (filter < filters.size()) {
            dialog->selectNameFilter(filters.at(filter));
            // Qt's own file dialog keeps its list in a QFileSystemModel, whose name filters are
            // the patterns really in force, not just the text in the filter box.
            if (auto *model = dialog->findChild<QFileSystemModel *>())
                patterns = model->nameFilters();
        }
        // Rejecting lets onCreateFromFile return without a file, so nothing is created.
        dialog->reject();
    });
    CreatePdfMenu menu;
    menu.onCreateFromFile();
    QCOMPARE(filters.size(), 5);
    // Empty patterns would mean that the dialog or its model was not found, and the comparison
    // below would have nothing to go by.
    QVERIFY(!patterns.isEmpty());
    QStringList matched;
    for (const QString &file : files) {
        // QDir::match ignores case, as the dialog's list should, so photo.JPG is found by a
        // lower-case pattern.
        if (QDir::match(patterns, file))
            matched.append(file);
    }
    QCOMPARE(matched, listed);
}

void tst_ConvertUi::installWaitingOffice(const QTemporaryDir &dir, const QString &marker)
{
    // The script looks for the marker file every 0.05 seconds and ends with code 3 once it is
    // there. A test thus decides when the job ends, and that it then fails.
    QVERIFY(putFirstOnPath(dir.filePath(QStringLiteral("bin")), QStringLiteral("soffice"),
                           "while [ ! -f \"" + QFile::encodeName(marker) + "\" ]; do sleep 0.05; done\nexit 3\n"));
}

QStringList tst_ConvertUi::createPdf(const QString &path, int button, const std::function<void()> &whileShown)
{
    QStringList opened;
    // The connection is tied to this local object and ends with the function, before the list it
    // fills goes away.
    QObject context;
    QObject::connect(WidgetSignalsManager::getInstance(), &WidgetSignalsManager::sigSendWidget, &context,
                     [&](QString, const QString &key, const QVariant &value) {
                         // A finished creation asks for its PDF to be opened. Collecting these
                         // requests tells which files were made.
                         if (key == QLatin1String("openFile"))
                             opened.append(value.toString());
                     });
    QTimer poll;
    // The progress dialog is handled just once, although the timer keeps finding it for as long as
    // it is visible.
    bool seen = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *progress = qobject_cast<CreatPdfProcess *>(widget);
            if (!progress || !progress->isVisible() || seen)
                continue;
            seen = true;
            // Runs before a button is pressed, while the creation is certain to be still under
            // way.
            if (whileShown)
                whileShown();
            if (button >= 0)
                progress->DialogBtnSlot(button);
        }
    });
    poll.start(5);
    CreatePdfMenu menu;
    // Blocks while the progress dialog is up, which is when the timer above does its work. It has
    // to be started before this call.
    menu.createFromFile(path);
    return opened;
}

void tst_ConvertUi::batchRowAndPdfCreationAtOnce()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.pdf"));
    QVERIFY(QFile::copy(m_source, input));
    // An unusual suffix in capitals, to be recognised as a picture all the same. The image format
    // is therefore named in the call to save.
    const QString photo = dir.filePath(QStringLiteral("photo.JPE"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(photo, "JPEG"));
    const QString marker = dir.filePath(QStringLiteral("go"));
    installWaitingOffice(dir, marker);

    ConvertBusinessController *controller = Singleton<ConvertInstance>::instance()->GetConvert();
    BatchConvert batch(controller);
    batch.setConvert(input, Convert::Doc);
    batch.OnButtonClicked(0);
    // The batch job must hold the controller before the creation is started, so that the creation
    // has something to wait for.
    QTRY_VERIFY_WITH_TIMEOUT(controller->runningJob() != 0, 60000);

    BoxAnswerer boxes(DialogDef::DIALOG_BTN_OK);
    bool waitedForRow = false;
    // The creation waits for the batch row; the row's end is no report of the creation's.
    const QStringList opened = createPdf(photo, -1, [&] {
        // The creation's dialog is up while the row is still converting, which shows that both are
        // pending together. Only then does the marker file let the fake soffice end.
        waitedForRow = batch.row(0)->getStatus() == ConvertItem::Converting;
        QFile(marker).open(QIODevice::WriteOnly);
    });
    QVERIFY(waitedForRow);
    QCOMPARE(opened, QStringList{dir.filePath(QStringLiteral("photo.pdf"))});
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("photo.pdf"))).size() > 0);
    QVERIFY(runEnded(batch));
    // The script ends with code 3, so the row fails. That failure belongs to the batch job alone:
    // the picture's PDF was still made and opened, and no box appeared.
    QCOMPARE(batch.row(0)->getStatus(), ConvertItem::Failed);
    QVERIFY(boxes.texts.isEmpty());
}

void tst_ConvertUi::createCancelReachesOnlyItsJob()
{
    QTemporaryDir dir;
    const QString word = dir.filePath(QStringLiteral("Report.DOCX"));
    {
        // The block closes the file, so its content is on disk before the conversion reads it.
        QFile file(word);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PK not really a document");
    }
    // This marker is never created, so the office job runs until it is cancelled.
    installWaitingOffice(dir, dir.filePath(QStringLiteral("never")));
    BoxAnswerer boxes(DialogDef::DIALOG_BTN_OK);
    ConvertBusinessController *controller = Singleton<ConvertInstance>::instance()->GetConvert();
    QStringList opened = createPdf(word, DialogDef::DIALOG_BTN_CANCEL);
    QVERIFY(opened.isEmpty());
    // The cancelled job has to leave the controller before the folder is checked; until then it
    // might still write something.
    QTRY_VERIFY_WITH_TIMEOUT(controller->runningJob() == 0, 60000);
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Report.pdf"))));
    // A cancel says nothing more.
    QCoreApplication::processEvents();
    QVERIFY(boxes.texts.isEmpty());

    // The next creation is not stopped by it; an empty file is refused with a message.
    qputenv("PATH", m_path);
    const QString photo = dir.filePath(QStringLiteral("scan.png"));
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QVERIFY(image.save(photo));
    opened = createPdf(photo, -1);
    QCOMPARE(opened, QStringList{dir.filePath(QStringLiteral("scan.pdf"))});
    const QString empty = dir.filePath(QStringLiteral("empty.docx"));
    QFile(empty).open(QIODevice::WriteOnly);
    createPdf(empty, -1);
    // The list holds this one message and nothing else, so the cancel and the successful picture
    // added none.
    QTRY_COMPARE(boxes.texts, QStringList{QStringLiteral("File Size Is Empty")});
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("empty.pdf"))));
}

VYX_TEST_MAIN(tst_ConvertUi)
#include "tst_convertui.moc"
