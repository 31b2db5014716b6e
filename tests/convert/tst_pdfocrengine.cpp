/*
 * Tests the OCR engine without its dialog. An export goes in three steps: getOcrParams() hands out
 * the cleared record of a format, the test fills it, and exportFile() recognises the scan on the
 * calling thread. The outcome arrives as ocrStart followed by ocrSucess or ocrError, with
 * progress, completion and cancel going through OcrCallback. Since exportFile() blocks, the longer
 * exports run on the thread pool while the main thread waits in a spy or for the pool. Asking for
 * the same record again clears it, so it must be filled after the last request.
 */
#include "app/singleton.h"
#include "convert/abstractconvert.h"
#include "convert/convertinstance.h"
#include "convert/ocr/pdfocrengine.h"

#include "platform/ocr/scanfixture.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <utility>
#include <QThreadPool>

// The OCR engine front: its record cache, the signals of an export and of a cancel, missing language data, exports
// that wait for each other, and the converters' OCR path.
class tst_PdfOcrEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void recordsAreResetOnEachRequest();
    void recordDefaults_data();
    void recordDefaults();
    void unpreparedFormatDoesNothing();
    void searchableExport();
    void cancelledExport_data();
    void cancelledExport();
    void missingLanguage();
    void exportsRunOneAfterTheOther();
    void converterTakesTheOcrPath();

private:
    void prepare(const QString &output, const QList<QString> &languages = {QStringLiteral("English")});
    QTemporaryDir m_dir;
    QString m_scan;
};

void tst_PdfOcrEngine::initTestCase()
{
    QVERIFY(testenv::startEngine());
    m_scan = writeScan(m_dir.path(), QStringLiteral("scan.pdf"), 1, 200);
    QVERIFY(!m_scan.isEmpty());
}

// The pool is drained first, as an export still running would lose the engine under it.
void tst_PdfOcrEngine::cleanupTestCase()
{
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(testenv::stopEngine());
}

// Requests the Pdf record anew, which drops the settings of an earlier test, then fills it for a
// searchable export. No pages are set, and the one page of the scan is recognised all the same.
void tst_PdfOcrEngine::prepare(const QString &output, const QList<QString> &languages)
{
    auto params = PdfOcrEngine::getInstance()->getOcrParams(PdfOcrEngine::Pdf).dynamicCast<OcrPdfParams>();
    QVERIFY(params);
    params->setInputFilename(m_scan);
    params->setOutFilename(output);
    params->setOcrLanguages(languages);
    params->setExportMode(OcrPdfParams::Searchable);
    params->setPdfDpi(200);
}

// The engine keeps one record per format and hands out the same object again after clearing it. A
// pointer from an earlier request therefore loses its values: the pages 1 and 2 set through first
// are gone once second is fetched.
void tst_PdfOcrEngine::recordsAreResetOnEachRequest()
{
    PdfOcrEngine *engine = PdfOcrEngine::getInstance();
    auto first = engine->getOcrParams(PdfOcrEngine::Word);
    first->setPages({1, 2});
    first->setInputFilename(QStringLiteral("in.pdf"));
    auto second = engine->getOcrParams(PdfOcrEngine::Word);
    QCOMPARE(second, first);
    QVERIFY(second->pages().isEmpty());
    QVERIFY(second->inputFilename().isEmpty());
    // A value without a record of its own gives null, so callers have to check before filling it.
    QVERIFY(engine->getOcrParams(PdfOcrEngine::ExportFile(8)).isNull());
}

void tst_PdfOcrEngine::recordDefaults_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("pdf") << int(PdfOcrEngine::Pdf);
    QTest::newRow("word") << int(PdfOcrEngine::Word);
    QTest::newRow("excel") << int(PdfOcrEngine::Excel);
    QTest::newRow("txt") << int(PdfOcrEngine::Txt);
}

// Fills a record with values other than the defaults and expects init() to restore them, for
// example a resolution of 300 going back to 96. Without the changes beforehand, an init() that did
// nothing could pass.
void tst_PdfOcrEngine::recordDefaults()
{
    QFETCH(int, type);
    std::unique_ptr<OcrParams> record;
    if (type == PdfOcrEngine::Pdf) {
        auto pdf = std::make_unique<OcrPdfParams>();
        pdf->setExportMode(OcrPdfParams::Editable);
        pdf->setScenario(OcrPdfParams::ExportScenario(0));
        pdf->setPdfDpi(300);
        record = std::move(pdf);
    } else if (type == PdfOcrEngine::Word) {
        auto word = std::make_unique<OcrWordParams>();
        word->setOutPutType(OcrWordParams::WordOutputType(0));
        record = std::move(word);
    } else if (type == PdfOcrEngine::Excel) {
        auto excel = std::make_unique<OcrExcelParams>();
        excel->setPagePerWorksheet(true);
        excel->setOutputType(OcrExcelParams::Xlsx);
        record = std::move(excel);
    } else {
        record = std::make_unique<OcrTxtParams>();
    }
    record->setPages({2, 3});
    record->setOcrLanguages({QStringLiteral("English")});
    record->setInputFilename(QStringLiteral("a.pdf"));
    record->setOutFilename(QStringLiteral("b.pdf"));
    record->setFilePassword(QStringLiteral("pw"));
    record->init();
    QVERIFY(record->pages().isEmpty() && record->ocrLanguages().isEmpty() && record->inputFilename().isEmpty() &&
            record->outFilename().isEmpty() && record->filePassword().isEmpty());
    // The casts pick the checks by the actual type of the record. A text record has no settings of
    // its own and matches none of them.
    if (auto *pdf = dynamic_cast<OcrPdfParams *>(record.get())) {
        QCOMPARE(int(pdf->exportMode()), 1);
        QCOMPARE(int(pdf->mrcMode()), 2);
        QCOMPARE(int(pdf->scenario()), 1);
        QCOMPARE(pdf->pdfDpi(), 96);
    } else if (auto *word = dynamic_cast<OcrWordParams *>(record.get())) {
        QCOMPARE(int(word->outPutType()), 1);
    } else if (auto *excel = dynamic_cast<OcrExcelParams *>(record.get())) {
        QCOMPARE(excel->pagePerWorksheet(), false);
        QCOMPARE(int(excel->outputType()), 0);
    }
}

// No test in this class requests an Html record, so the engine has nothing to export and must
// return without a signal. The calls run on this thread, so the spies can be checked at once.
void tst_PdfOcrEngine::unpreparedFormatDoesNothing()
{
    PdfOcrEngine *engine = PdfOcrEngine::getInstance();
    QSignalSpy started(engine, &PdfOcrEngine::ocrStart);
    QSignalSpy failed(engine, &PdfOcrEngine::ocrError);
    engine->exportFile(PdfOcrEngine::Html);
    engine->exportFile(PdfOcrEngine::ExportFile(9));
    QVERIFY(started.isEmpty() && failed.isEmpty());
}

void tst_PdfOcrEngine::searchableExport()
{
    PdfOcrEngine *engine = PdfOcrEngine::getInstance();
    QTemporaryDir out;
    const QString output = out.filePath(QStringLiteral("searchable.pdf"));
    prepare(output);
    QSignalSpy started(engine, &PdfOcrEngine::ocrStart);
    QSignalSpy done(engine, &PdfOcrEngine::ocrSucess);
    QSignalSpy progress(OcrCallback::GetInstance(), &OcrCallback::ocrProgress);
    QSignalSpy complete(OcrCallback::GetInstance(), &OcrCallback::ocrComplete);
    // Run on the pool because exportFile() returns only when the export is over, while the wait
    // below needs the main thread's event loop.
    QThreadPool::globalInstance()->start([engine] { engine->exportFile(PdfOcrEngine::Pdf); });
    QVERIFY(done.wait(120000));
    QCOMPARE(started.size(), 1);
    QCOMPARE(done.first().at(1).toString(), output);
    // Earlier reports depend on the course of the recognition, so just the last one is fixed, at
    // 100.
    QCOMPARE(progress.last().first().toInt(), 100);
    QCOMPARE(complete.size(), 1);
    JobDocument result;
    QCOMPARE(result.open(output, QByteArray()), JobResult::Ok);
    JobPageText text;
    result.pageText(0, &text);
    QVERIFY(!text.lines.isEmpty());
    // Comparing the very first word also shows that the lines and words come in reading order.
    QCOMPARE(text.lines.first().words.first().text, QStringLiteral("Alpha"));
}

void tst_PdfOcrEngine::cancelledExport_data()
{
    QTest::addColumn<bool>("atTheEnd");
    QTest::newRow("at the first progress report") << false;
    // The result is in place and the library no longer asks: the cancel must still win.
    QTest::newRow("after the library's last look") << true;
}

void tst_PdfOcrEngine::cancelledExport()
{
    QFETCH(bool, atTheEnd);
    PdfOcrEngine *engine = PdfOcrEngine::getInstance();
    QTemporaryDir out;
    const QString output = out.filePath(QStringLiteral("cancelled.pdf"));
    // A cancel while nothing runs is forgotten.
    OcrCallback::GetInstance()->cancelOcr();
    prepare(output);
    QSignalSpy failed(engine, &PdfOcrEngine::ocrError);
    QSignalSpy done(engine, &PdfOcrEngine::ocrSucess);
    // Cancel once: reports still queued when the export has ended must not cancel again.
    bool cancelled = false;
    // std::exchange() returns the old value, so the first call sees false and cancels, and later
    // calls see true and do nothing.
    const auto cancelOnce = [&cancelled] {
        if (!std::exchange(cancelled, true))
            OcrCallback::GetInstance()->cancelOcr();
    };
    // The direct connection runs the cancel on the worker thread inside the ocrComplete emission,
    // before the export can go on to report success. A queued call would come too late. The
    // progress case can be queued, since the export is still working then.
    const auto connection =
        atTheEnd ? connect(OcrCallback::GetInstance(), &OcrCallback::ocrComplete, this, cancelOnce,
                           Qt::DirectConnection)
                 : connect(OcrCallback::GetInstance(), &OcrCallback::ocrProgress, this, cancelOnce);
    QThreadPool::globalInstance()->start([engine] { engine->exportFile(PdfOcrEngine::Pdf); });
    QVERIFY(failed.wait(120000));
    // The slot refers to the local variable cancelled, so it must be disconnected before the test
    // returns.
    disconnect(connection);
    QVERIFY(cancelled);
    QVERIFY(done.isEmpty());
    QCOMPARE(failed.first().at(2).toString(), QStringLiteral("The operation was canceled."));
    QVERIFY(failed.first().at(3).toInt() != 0);
    // The engine has to clear the flag when the export ends, or the next export would be cancelled
    // as well.
    QVERIFY(!OcrCallback::GetInstance()->isCancel());
    // Applies to both rows: a result already in place when the cancel came has to be removed.
    QVERIFY(!QFile::exists(output));
}

// Needs a machine without the Korean data and is skipped elsewhere. The error text holds just the
// missing package, without English, so it can be passed on to an installer.
void tst_PdfOcrEngine::missingLanguage()
{
    if (PdfOcrEngine::missingPackages({QStringLiteral("Korean")}).isEmpty())
        QSKIP("Korean language data is installed here");
    PdfOcrEngine *engine = PdfOcrEngine::getInstance();
    QTemporaryDir out;
    prepare(out.filePath(QStringLiteral("k.pdf")), {QStringLiteral("English"), QStringLiteral("Korean")});
    QSignalSpy failed(engine, &PdfOcrEngine::ocrError);
    // Called directly, without the pool: the missing data is reported before this call returns, so
    // the spy needs no wait.
    engine->exportFile(PdfOcrEngine::Pdf);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(2).toString(), QStringLiteral("tesseract-ocr-kor"));
    // The package suffix cannot be derived from the language name, here "chi-tra" for
    // ChineseTaiwan, so the mapping is checked separately.
    QCOMPARE(PdfOcrEngine::packageOf(QStringLiteral("ChineseTaiwan")), QStringLiteral("tesseract-ocr-chi-tra"));
}

void tst_PdfOcrEngine::exportsRunOneAfterTheOther()
{
    PdfOcrEngine *engine = PdfOcrEngine::getInstance();
    QTemporaryDir out;
    QStringList order;
    QMutex orderMutex;
    // Direct connections record the order in which the workers emit, which is why the list needs a
    // mutex. Queued slots would not run at all before the comparison, as waitForDone() processes
    // no events.
    const auto onStart = connect(engine, &PdfOcrEngine::ocrStart, engine, [&] {
        QMutexLocker locker(&orderMutex);
        order.append(QStringLiteral("start"));
    }, Qt::DirectConnection);
    const auto onDone = connect(engine, &PdfOcrEngine::ocrSucess, engine, [&] {
        QMutexLocker locker(&orderMutex);
        order.append(QStringLiteral("done"));
    }, Qt::DirectConnection);
    for (int i = 0; i < 2; ++i) {
        const QString output = out.filePath(QStringLiteral("run%1.pdf").arg(i));
        const QString scan = m_scan;
        QThreadPool::globalInstance()->start([engine, output, scan] {
            // Each run prepares and exports its own record; the export lock keeps the two runs apart.
            auto params = engine->getOcrParams(PdfOcrEngine::Txt);
            params->setInputFilename(scan);
            params->setOutFilename(output);
            engine->exportFile(PdfOcrEngine::Txt);
        });
    }
    QThreadPool::globalInstance()->waitForDone();
    // Both slots hold references to order and orderMutex, so they must be gone before these locals
    // are destroyed.
    disconnect(onStart);
    disconnect(onDone);
    // Overlapping exports would give two starts in a row.
    QCOMPARE(order, QStringList({"start", "done", "start", "done"}));
}

// Runs a text conversion through the converter instead of the engine. Its ocrSucess signal is the
// proof that the OCR path was taken, since an ordinary conversion would leave the spy waiting
// until the timeout.
void tst_PdfOcrEngine::converterTakesTheOcrPath()
{
    ConvertBusinessController *controller = Singleton<ConvertInstance>::instance()->GetConvert();
    QTemporaryDir out;
    auto convert = getConvert(Convert::Txt);
    convert->task.inputFile = m_scan;
    convert->task.outputFile = out.filePath(QStringLiteral("scan.txt"));
    auto setting = QSharedPointer<Convert::WordPptSetting>::create();
    setting->ocrMode = 1; // only scanned files: this one is
    setting->ocrLanguages = {QStringLiteral("English")};
    convert->task.setting = setting;
    QSignalSpy done(PdfOcrEngine::getInstance(), &PdfOcrEngine::ocrSucess);
    // The lambda holds its own copy of the convert pointer, so the task stays alive while the pool
    // works on it.
    QThreadPool::globalInstance()->start([convert, controller] { convert->doConvert(controller); });
    QVERIFY(done.wait(120000));
    QCOMPARE(done.first().first().value<PdfOcrEngine::ExportFile>(), PdfOcrEngine::Txt);
    QFile text(convert->task.outputFile);
    QVERIFY(text.open(QIODevice::ReadOnly));
    // Looks for one run of words and not the whole text, so line breaks and spacing elsewhere do
    // not matter.
    QVERIFY(text.readAll().contains("eta theta iota kappa"));
}

VYX_TEST_MAIN(tst_PdfOcrEngine)
#include "tst_pdfocrengine.moc"
