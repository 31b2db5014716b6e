#include <ocr/ocrlibrary.h>
#include <pdfengine/jobdocument.h>

#include "platform/converter/workerchecks.h"
#include "scanfixture.h"
#include "support/testmain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// OCR exports in the worker process: the same words, in the same places, as recognised in-process, pages side by
// side included; and a worker that crashes, hangs, runs out of memory or is cancelled ends only its export, with its
// own code and message, leaving no process and no file behind.
namespace {

int g_calls = 0;
// Negative never cancels. Otherwise the number of calls to let through first, since onProgress
// compares g_calls before raising it.
int g_cancelAfter = -1;
QList<int> g_progress;

void onProgress(int progress, bool *cancel)
{
    g_progress.append(progress);
    if (g_cancelAfter >= 0 && g_calls >= g_cancelAfter)
        *cancel = true;
    ++g_calls;
}

// Pages count from 0, and an empty list means setPages is not called at all.
struct Export
{
    QString input;
    QString output;
    QByteArray password;
    QList<int> pages;
    int mode = 1;
};

int runExport(IOcrEngine *engine, const Export &job, QString *error)
{
    // Named locals keep the bytes alive until runExport returns, so the pointers given to the
    // setters stay valid during the export. The lengths count UTF-8 bytes, not characters.
    const QByteArray in = job.input.toUtf8();
    const QByteArray out = job.output.toUtf8();
    engine->setInputFile(in.constData(), int(in.size()));
    engine->setOutputFile(out.constData(), int(out.size()));
    engine->setPassword(job.password.constData(), int(job.password.size()));
    engine->setProgressCallback(onProgress);
    IExportParams *params = engine->getExportParams(0);
    params->setLanguages("English", 7);
    if (!job.pages.isEmpty()) {
        const QList<int32_t> list(job.pages.begin(), job.pages.end());
        params->setPages(list.constData(), int(list.size()));
    }
    auto *pdf = dynamic_cast<IPdfExportParams *>(params);
    pdf->setExportMode(job.mode);
    pdf->setDpi(300);
    const int code = engine->runExport(0);
    // Asked twice: the call with null gives the size, the second fills the buffer. Reading the
    // result up to the first zero byte keeps a counted terminator out of the string, and an empty
    // buffer gives an empty error.
    QByteArray text(engine->readLastError(nullptr), '\0');
    if (!text.isEmpty())
        engine->readLastError(text.data());
    *error = QString::fromUtf8(text.constData());
    return code;
}

// Every word of every page with its box, rounded to a point.
QStringList placedWords(const QString &path)
{
    JobDocument doc;
    // The marker makes a list of one entry, so a file that cannot be opened never passes for one
    // with enough words.
    if (doc.open(path, QByteArray()) != JobResult::Ok)
        return {QStringLiteral("<unreadable>")};
    QStringList words;
    for (int page = 0; page < doc.pageCount(); ++page) {
        JobPageText text;
        doc.pageText(page, &text);
        for (const JobTextLine &line : text.lines) {
            for (const JobTextWord &word : line.words) {
                const QRect box = word.box.toRect();
                // Word "total" on the first page at 72,90, sized 40 by 12, becomes
                // "0:total@72,90,40,12". Comparing two lists therefore also checks the order of
                // pages and words.
                words.append(QStringLiteral("%1:%2@%3,%4,%5,%6")
                                 .arg(page)
                                 .arg(word.text)
                                 .arg(box.x())
                                 .arg(box.y())
                                 .arg(box.width())
                                 .arg(box.height()));
            }
        }
    }
    return words;
}

} // namespace

class tst_OcrWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sameAsInProcess_data();
    void sameAsInProcess();
    void workerFaults_data();
    void workerFaults();
    void cancelKillsWorker();
    void jobGoesThroughThePipe();

private:
    // The export's worker is the stand-in, misbehaving as mode says.
    void useFakeWorker(const QByteArray &mode);

    QTemporaryDir m_dir;
    QString m_scan; // three pages of known text as images only
    // The variable's value as raw bytes, kept because tests overwrite it and cleanup() must
    // restore it exactly.
    QByteArray m_worker;
};

void tst_OcrWorker::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_worker = qgetenv("VYX_OCR_WORKER");
    // An unset variable gives an empty path, which is not executable, so it ends here too. A
    // failure in initTestCase keeps the tests from running.
    QVERIFY2(QFileInfo(QString::fromLocal8Bit(m_worker)).isExecutable(), "VYX_OCR_WORKER names no worker");
    m_scan = writeScan(m_dir.path(), QStringLiteral("scan.pdf"), 3);
    QVERIFY(!m_scan.isEmpty());
}

void tst_OcrWorker::init()
{
    g_calls = 0;
    g_cancelAfter = -1;
    g_progress.clear();
}

// QtTest calls this after a failed test as well, so a fault mode or a short time-out cannot leak
// into the next row. No test deletes the engine it gets from LoadOcrEngine; it is released here.
void tst_OcrWorker::cleanup()
{
    qputenv("VYX_OCR_WORKER", m_worker);
    qunsetenv("FAKE_WORKER_MODE");
    OcrSetWorkerTimeout(300);
    UnLoadOcrEngine();
}

// The leading :: picks the free function; without it the member's own name would hide that one.
// The folder passed is the one verifyWorkerGone and verifyRecordedJob are given later.
void tst_OcrWorker::useFakeWorker(const QByteArray &mode)
{
    ::useFakeWorker("VYX_OCR_WORKER", FAKE_WORKER, m_dir.path(), mode);
}

void tst_OcrWorker::sameAsInProcess_data()
{
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<int>("mode");

    // Several pages go to several threads in the worker; one page to one.
    QTest::newRow("every page, searchable") << QList<int>() << 1;
    // Each placed word carries its page number in the output, so both engines must also agree on
    // which page comes first.
    QTest::newRow("pages out of order, editable") << QList<int>{2, 0} << 3;
    QTest::newRow("one page, searchable") << QList<int>{1} << 1;
}

void tst_OcrWorker::sameAsInProcess()
{
    QFETCH(QList<int>, pages);
    QFETCH(int, mode);

    QTemporaryDir out;
    Export job;
    job.input = m_scan;
    job.pages = pages;
    job.mode = mode;
    job.output = out.filePath(QStringLiteral("worker.pdf"));
    QString error;
    IOcrEngine *viaWorker = LoadOcrEngine(0, nullptr);
    QVERIFY(viaWorker);
    QCOMPARE(runExport(viaWorker, job, &error), int(OcrResultOk));
    // Checked before the second export, which appends its own reports to the same list and could
    // look like a step back from 100. Equal neighbours pass: 40, 40, 100 is fine, 40, 30 is not.
    QCOMPARE(g_progress.last(), 100);
    for (int i = 1; i < g_progress.size(); ++i)
        QVERIFY2(g_progress.at(i) >= g_progress.at(i - 1), "progress went back");

    job.output = out.filePath(QStringLiteral("local.pdf"));
    std::unique_ptr<IOcrEngine> inProcess(CreateInProcessOcrEngine(nullptr));
    QVERIFY(inProcess);
    QCOMPARE(runExport(inProcess.get(), job, &error), int(OcrResultOk));

    const QStringList made = placedWords(out.filePath(QStringLiteral("worker.pdf")));
    // Two empty or two unreadable results would compare equal; this rules them out.
    QVERIFY(made.size() > 10);
    // Whichever thread recognised which page, each page's words are laid over that page.
    QCOMPARE(made, placedWords(job.output));
}

// A timeout of 0 leaves the time-out alone, and an empty mode stands for a worker path where no
// file exists.
void tst_OcrWorker::workerFaults_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("message");

    QTest::newRow("killed by a signal")
        << QByteArray("crash") << 0 << int(OcrResultWorkerCrashed) << "the OCR worker stopped unexpectedly";
    QTest::newRow("ends without a result")
        << QByteArray("silent") << 0 << int(OcrResultWorkerCrashed) << "the OCR worker stopped unexpectedly";
    QTest::newRow("hangs past the time-out")
        << QByteArray("hang") << 1 << int(OcrResultTimedOut) << "the OCR worker stopped answering";
    QTest::newRow("runs out of address space")
        << QByteArray("oom") << 0 << int(OcrResultOutOfMemory) << "the OCR worker ran out of memory";
    QTest::newRow("not installed")
        << QByteArray() << 0 << int(OcrResultWorkerCrashed) << "the OCR worker cannot be started";
    QTest::newRow("scan written over during the export")
        << QByteArray("rewrite") << 0 << int(OcrResultSourceChanged) << "the file changed while it was being read";
}

void tst_OcrWorker::workerFaults()
{
    QFETCH(QByteArray, mode);
    QFETCH(int, timeout);
    QFETCH(int, expected);
    QFETCH(QString, message);

    if (mode.isEmpty())
        qputenv("VYX_OCR_WORKER", QFile::encodeName(m_dir.filePath(QStringLiteral("no-such-worker"))));
    else
        useFakeWorker(mode);
    if (timeout > 0)
        OcrSetWorkerTimeout(timeout);
    QTemporaryDir out;
    QTemporaryDir in;
    Export job;
    // A copy of its own: a worker may write over it.
    job.input = in.filePath(QStringLiteral("scan.pdf"));
    QVERIFY(QFile::copy(m_scan, job.input));
    job.output = out.filePath(QStringLiteral("out.pdf"));
    QString error;
    IOcrEngine *engine = LoadOcrEngine(0, nullptr);
    QVERIFY(engine);
    QCOMPARE(runExport(engine, job, &error), expected);
    QVERIFY2(error.startsWith(QStringLiteral("The recognition failed: ")) && error.contains(message),
             qPrintable(error));
    // The whole folder is listed, so a temporary file left beside the output fails the test as
    // well as a partial out.pdf.
    QCOMPARE(filesIn(out.path()), QStringList());
    verifyWorkerGone(m_dir.path(), false);

    // A failed check inside a helper returns from the helper only, so the test has to ask before
    // going on.
    if (QTest::currentTestFailed() || mode != "crash")
        return;
    // The engine goes on with the next export through the real worker.
    qputenv("VYX_OCR_WORKER", m_worker);
    // Same engine object and same output path, which the check above found unused.
    job.pages = {0};
    QCOMPARE(runExport(engine, job, &error), int(OcrResultOk));
    QVERIFY(QFileInfo(job.output).size() > 0);
}

void tst_OcrWorker::cancelKillsWorker()
{
    useFakeWorker("busy");
    QTemporaryDir out;
    Export job;
    job.input = m_scan;
    job.output = out.filePath(QStringLiteral("out.pdf"));
    // init() has set g_calls to 0, so calls 0 to 4 pass and the sixth asks to cancel, as does any
    // later one.
    g_cancelAfter = 5;
    QString error;
    QCOMPARE(runExport(LoadOcrEngine(0, nullptr), job, &error), int(OcrResultCancelled));
    QCOMPARE(filesIn(out.path()), QStringList());
    verifyWorkerGone(m_dir.path(), true);
}

void tst_OcrWorker::jobGoesThroughThePipe()
{
    useFakeWorker("record");
    QTemporaryDir out;
    Export job;
    job.input = m_scan;
    job.output = out.filePath(QStringLiteral("out.pdf"));
    job.password = "s3cret-Pässword";
    // Page 3 lies outside the three-page scan (0 to 2), yet the export must succeed: only the
    // passing on of the numbers, unsorted and unchanged, is under test.
    job.pages = {3, 1};
    job.mode = 3;
    QString error;
    QCOMPARE(runExport(LoadOcrEngine(0, nullptr), job, &error), int(OcrResultOk));
    QJsonObject sent;
    verifyRecordedJob(m_dir.path(), job.output, out.path(), job.password, &sent);
    // The values below are worth comparing only once the helper has filled sent without a failure.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sent.value(QStringLiteral("input")).toString(), m_scan);
    QCOMPARE(sent.value(QStringLiteral("languages")).toString(), QStringLiteral("English"));
    QCOMPARE(sent.value(QStringLiteral("pages")).toArray(), QJsonArray({3, 1}));
    QCOMPARE(sent.value(QStringLiteral("mode")).toInt(), 3);
}

VYX_TEST_MAIN(tst_OcrWorker)
#include "tst_ocrworker.moc"
