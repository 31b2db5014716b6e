#include <converter/convertworker.h>
#include <converter/pdfconverter.h>

#include "fixtures/pdffixtures.h"
#include "progresslog.h"
#include "support/testmain.h"
#include "workerchecks.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

// Conversions in the worker process: the same files as in-process, and a worker that crashes, hangs, runs out of
// memory or is cancelled ends only its job, with its own code, leaving no process and no file behind.
namespace {

// 7zz writes the one entry to its standard output. A missing entry, or a 7zz that does not start,
// gives an empty array, so a caller that compares two entries must also look for a known text.
QByteArray zipEntry(const QString &archive, const QString &entry)
{
    QProcess unzip;
    unzip.start(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-so"), archive, entry});
    unzip.waitForFinished(30000);
    return unzip.readAllStandardOutput();
}

// What one conversion is asked for. Word format 2 is plain text, 1 is docx and 3 is rtf; a timeout
// of 0 leaves the converter's own time-out in place.
struct Job
{
    QString input;
    QString output;
    QByteArray password;
    int format = ConvertFormatWord;
    int start = -1;
    int end = -1;
    int wordFormat = 2;
    int timeout = 0;
};

// input and output stay alive until Convert() has returned, so the pointers given to the setters
// are good for the whole job. GetOptions() may give null; otherwise the casts find out which kind
// of options it is.
int convert(PdfConverter *converter, const Job &job)
{
    const QByteArray input = job.input.toUtf8();
    const QByteArray output = job.output.toUtf8();
    converter->SetInputFormat(ConvertFormatPdf);
    converter->SetInputFile(input.constData(), int(input.size()));
    converter->SetOutputFile(output.constData(), int(output.size()));
    converter->SetPassword(job.password.constData(), int(job.password.size()));
    converter->SetProgressCallback(recordProgress);
    if (job.timeout > 0)
        converter->SetToolTimeout(job.timeout);
    if (ConvertOptions *options = converter->GetOptions(job.format)) {
        options->SetPageRange(job.start, job.end);
        if (auto *word = dynamic_cast<WordOptions *>(options))
            word->SetWordFormat(job.wordFormat);
        if (auto *image = dynamic_cast<ImageOptions *>(options)) {
            // At 72 dpi a pixel is a point, which keeps the pictures small. Format 3 is PNG, as
            // the row "png pages" expects.
            image->SetDpi(72);
            image->SetImageFormat(3);
        }
    }
    return converter->Convert(job.format);
}

} // namespace

class tst_ConvertWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sameOutputAsInProcess_data();
    void sameOutputAsInProcess();
    void convertsAgainAfterACrash();
    void workerFaults_data();
    void workerFaults();
    void logsWhyTheResultCannotBePutInPlace();
    void replacedResultKeepsOwnerAndGroup();
    void inputReplacedDuringTheJob();
    void cancelKillsWorker();
    void workerDiesWithProgram();
    void jobGoesThroughThePipe();
    void docxNumbersInACommaLocale();

private:
    // A converter whose worker is the stand-in, misbehaving as mode says.
    std::unique_ptr<PdfConverter> fakeConverter(const QByteArray &mode);

    QTemporaryDir m_dir;
    QString m_source; // three pages of known text
    // The real worker's path as the environment gave it at the start; cleanup() and
    // fakeConverter() put it back.
    QByteArray m_worker;
};

void tst_ConvertWorker::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_worker = qgetenv("VYX_CONVERT_WORKER");
    QVERIFY2(QFileInfo(QString::fromLocal8Bit(m_worker)).isExecutable(), "VYX_CONVERT_WORKER names no worker");
    m_source = PdfFixtures::writePages(m_dir.path(), QStringLiteral("source.pdf"), PdfFixtures::knownTextPages(3));
    QVERIFY(!m_source.isEmpty());
}

void tst_ConvertWorker::init()
{
    g_log = CallbackLog();
}

// A test that fails or is skipped returns early, so the environment is put back here and not at
// the end of each test.
void tst_ConvertWorker::cleanup()
{
    qputenv("VYX_CONVERT_WORKER", m_worker);
    qunsetenv("FAKE_WORKER_MODE");
}

std::unique_ptr<PdfConverter> tst_ConvertWorker::fakeConverter(const QByteArray &mode)
{
    useFakeWorker("VYX_CONVERT_WORKER", FAKE_CONVERT_WORKER, m_dir.path(), mode);
    // The worker is looked up when the converter is made.
    std::unique_ptr<PdfConverter> converter(CreatePdfConverter(1));
    qputenv("VYX_CONVERT_WORKER", m_worker);
    return converter;
}

void tst_ConvertWorker::sameOutputAsInProcess_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("wordFormat");
    QTest::addColumn<QString>("output");

    QTest::newRow("text") << int(ConvertFormatWord) << 2 << "out.txt";
    QTest::newRow("rtf") << int(ConvertFormatWord) << 3 << "out.rtf";
    QTest::newRow("docx") << int(ConvertFormatWord) << 1 << "out.docx";
    QTest::newRow("png pages") << int(ConvertFormatImage) << 0 << "images/";
}

// Converts pages 2 and 3 twice, through the worker and in this process, into two folders, and
// compares the files pair by pair by name and content.
void tst_ConvertWorker::sameOutputAsInProcess()
{
    QFETCH(int, format);
    QFETCH(int, wordFormat);
    QFETCH(QString, output);

    QTemporaryDir worker;
    QTemporaryDir local;
    Job job;
    job.input = m_source;
    job.format = format;
    job.wordFormat = wordFormat;
    job.start = 2;
    job.end = 3;
    job.output = worker.filePath(output);
    std::unique_ptr<PdfConverter> viaWorker(CreatePdfConverter(1));
    QCOMPARE(convert(viaWorker.get(), job), int(ConvertSuccess));
    QCOMPARE(g_log.states.first(), int(ConvertInfoConverting));
    QCOMPARE(g_log.states.last(), int(ConvertInfoFinished));
    job.output = local.filePath(output);
    std::unique_ptr<PdfConverter> inProcess(CreateInProcessPdfConverter());
    QCOMPARE(convert(inProcess.get(), job), int(ConvertSuccess));

    const QStringList made = filesIn(worker.path());
    const QStringList expected = filesIn(local.path());
    QCOMPARE(made.size(), expected.size());
    QVERIFY(!made.isEmpty());
    for (int i = 0; i < made.size(); ++i) {
        QCOMPARE(QFileInfo(made.at(i)).fileName(), QFileInfo(expected.at(i)).fileName());
        if (output.endsWith(QLatin1String(".docx"))) {
            // The docx files are compared by their text part and not as whole archives, as a Word
            // file also holds the time it was made. Looking for "P2" first keeps two empty results
            // from passing as equal.
            const QByteArray document = zipEntry(made.at(i), QStringLiteral("word/document.xml"));
            QVERIFY(document.contains("P2"));
            QCOMPARE(document, zipEntry(expected.at(i), QStringLiteral("word/document.xml")));
            continue;
        }
        QFile a(made.at(i));
        QFile b(expected.at(i));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), b.readAll());
    }
}

void tst_ConvertWorker::convertsAgainAfterACrash()
{
    std::unique_ptr<PdfConverter> converter = fakeConverter("crash");
    QTemporaryDir out;
    Job job;
    job.input = m_source;
    job.output = out.filePath(QStringLiteral("out.docx"));
    QCOMPARE(convert(converter.get(), job), int(ConvertWorkerCrashed));
    QCOMPARE(g_log.states.last(), int(ConvertInfoFailed));
    QCOMPARE(filesIn(out.path()), QStringList());

    // The same converter goes on with the next job.
    g_log = CallbackLog();
    // The worker is started anew for this job and finds the new mode, so the crash before it
    // leaves no trace in the converter.
    qputenv("FAKE_WORKER_MODE", "record");
    job.output = out.filePath(QStringLiteral("out.txt"));
    QCOMPARE(convert(converter.get(), job), int(ConvertSuccess));
    QVERIFY(QFileInfo(job.output).size() > 0);
}

// An empty mode stands for a worker that is not there. "silent" ends with exit code 0 but prints
// no result line, and that must count as a crash too.
void tst_ConvertWorker::workerFaults_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("expected");

    QTest::newRow("killed by a signal") << QByteArray("crash") << 0 << int(ConvertWorkerCrashed);
    QTest::newRow("ends without a result") << QByteArray("silent") << 0 << int(ConvertWorkerCrashed);
    QTest::newRow("hangs past the time-out") << QByteArray("hang") << 1 << int(ConvertTimedOut);
    QTest::newRow("runs out of address space") << QByteArray("oom") << 0 << int(ConvertOutOfMemory);
    QTest::newRow("not installed") << QByteArray() << 0 << int(ConvertWorkerNotStarted);
    QTest::newRow("input written over during the job") << QByteArray("rewrite") << 0 << int(ConvertSourceChanged);
}

void tst_ConvertWorker::workerFaults()
{
    QFETCH(QByteArray, mode);
    QFETCH(int, timeout);
    QFETCH(int, expected);

    std::unique_ptr<PdfConverter> converter;
    if (mode.isEmpty()) {
        qputenv("VYX_CONVERT_WORKER", QFile::encodeName(m_dir.filePath(QStringLiteral("no-such-worker"))));
        converter.reset(CreatePdfConverter(1));
    } else {
        converter = fakeConverter(mode);
    }
    QTemporaryDir out;
    QTemporaryDir in;
    Job job;
    // A copy of its own: a worker may write over it.
    job.input = in.filePath(QStringLiteral("source.pdf"));
    QVERIFY(QFile::copy(m_source, job.input));
    job.output = out.filePath(QStringLiteral("out.txt"));
    job.timeout = timeout;
    // In the "rewrite" row the worker itself reports success, so the converter has to find out on
    // its own that the input's bytes changed, and must throw the finished result away.
    QCOMPARE(convert(converter.get(), job), expected);
    QCOMPARE(g_log.states.last(), int(ConvertInfoFailed));
    QCOMPARE(filesIn(out.path()), QStringList());
    verifyWorkerGone(m_dir.path(), false);
}

// A save of the file while a job reads it writes a new file and renames it over the old one (the program's own
// auto-save and Ctrl+S do): the worker read the old file whole, and its result stands.
void tst_ConvertWorker::inputReplacedDuringTheJob()
{
    std::unique_ptr<PdfConverter> converter = fakeConverter("replace");
    QTemporaryDir out;
    QTemporaryDir in;
    Job job;
    job.input = in.filePath(QStringLiteral("source.pdf"));
    QVERIFY(QFile::copy(m_source, job.input));
    job.output = out.filePath(QStringLiteral("out.txt"));
    QCOMPARE(convert(converter.get(), job), int(ConvertSuccess));
    QCOMPARE(filesIn(out.path()), QStringList{job.output});
}

void tst_ConvertWorker::logsWhyTheResultCannotBePutInPlace()
{
    std::unique_ptr<PdfConverter> converter = fakeConverter("record");
    QTemporaryDir logs;
    const QByteArray logFolder = QFile::encodeName(logs.path());
    converter->SetLogPath(logFolder.constData(), int(logFolder.size()));
    QTemporaryDir out;
    Job job;
    job.input = m_source;
    // The worker finishes; its file has no folder to go to.
    job.output = out.filePath(QStringLiteral("gone/out.txt"));
    QCOMPARE(convert(converter.get(), job), int(ConvertWriteFailed));
    QFile log(logs.filePath(QStringLiteral("convert.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    // The last line of the log must give the result code as well as the system's reason, the text
    // for a path that does not exist.
    QVERIFY2(lines.last().contains("result 22") && lines.last().contains("No such file or directory"),
             lines.last().constData());
    QCOMPARE(filesIn(out.path()), QStringList());
}

// A result put in place of another user's file (the superuser's export over it) stays that user's and group's, with
// its mode.
void tst_ConvertWorker::replacedResultKeepsOwnerAndGroup()
{
    // chown() to another user needs root, so under an ordinary account the test is skipped and not
    // failed.
    if (::geteuid() != 0)
        QSKIP("only the superuser makes files of other users");
    std::unique_ptr<PdfConverter> converter = fakeConverter("record");
    QTemporaryDir out;
    Job job;
    job.input = m_source;
    job.output = out.filePath(QStringLiteral("out.txt"));
    QFile old(job.output);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("the old result") > 0);
    old.close();
    const QByteArray native = QFile::encodeName(job.output);
    QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
    // The mode is set outright, so the umask of the test run plays no part in what is compared
    // afterwards.
    QCOMPARE(::chmod(native.constData(), 0640), 0);
    QCOMPARE(convert(converter.get(), job), int(ConvertSuccess));
    QCOMPARE(filesIn(out.path()), QStringList{job.output});
    struct stat after;
    QCOMPARE(::stat(native.constData(), &after), 0);
    QVERIFY(old.open(QIODevice::ReadOnly));
    // The content must be new. Otherwise the owner and mode would also match if the old file had
    // simply been left alone.
    QVERIFY(old.readAll() != "the old result");
    QCOMPARE(after.st_uid, uid_t(65534));
    QCOMPARE(after.st_gid, gid_t(65534));
    // st_mode also holds the file type, which the mask takes off: what remains of a regular file
    // of mode 0640 is 0640.
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
}

void tst_ConvertWorker::cancelKillsWorker()
{
    std::unique_ptr<PdfConverter> converter = fakeConverter("busy");
    QTemporaryDir out;
    Job job;
    job.input = m_source;
    job.output = out.filePath(QStringLiteral("out.txt"));
    g_log.cancelAfter = 5;
    QCOMPARE(convert(converter.get(), job), int(ConvertCancelled));
    QCOMPARE(g_log.states.last(), int(ConvertInfoFailed));
    QCOMPARE(filesIn(out.path()), QStringList());
    verifyWorkerGone(m_dir.path(), true);
}

// The program killed outright (a crash, kill -9) while its worker runs: the worker goes with it instead of running
// on, an orphan, to the end of its job.
void tst_ConvertWorker::workerDiesWithProgram()
{
    useFakeWorker("VYX_CONVERT_WORKER", FAKE_CONVERT_WORKER, m_dir.path(), "parent");
    qputenv("VYX_CONVERT_WORKER", m_worker);
    QProcess program;
    program.start(QString::fromLocal8Bit(FAKE_CONVERT_WORKER), {});
    QVERIFY(program.waitForStarted());
    program.closeWriteChannel();
    // The file has the worker's id on the first line and its helper's on the second. While it is
    // missing or half written the list is shorter than two, which the wait below retries.
    const auto ids = [this] {
        QFile pids(m_dir.filePath(QStringLiteral("pids")));
        return pids.open(QIODevice::ReadOnly) ? pids.readAll().trimmed().split('\n') : QList<QByteArray>();
    };
    // Written by the worker once it runs.
    QTRY_COMPARE_WITH_TIMEOUT(ids().size(), 2, 10000);
    // kill() sends SIGKILL, which the program cannot catch, so nothing in the program can end the
    // worker on the way out.
    program.kill();
    QVERIFY(program.waitForFinished());
    const pid_t worker = pid_t(ids().at(0).toLongLong());
    // The helper it started is not its to end here: its session is killed by the program, which is gone.
    ::kill(pid_t(ids().at(1).toLongLong()), SIGKILL);
    // If the check fails, the worker must still not outlive the test, so it is killed when the
    // scope is left.
    const auto gone = qScopeGuard([worker] { ::kill(worker, SIGKILL); });
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(worker), 10000);
}

void tst_ConvertWorker::jobGoesThroughThePipe()
{
    std::unique_ptr<PdfConverter> converter = fakeConverter("record");
    QTemporaryDir out;
    Job job;
    job.input = m_source;
    job.output = out.filePath(QStringLiteral("out.txt"));
    // The password has a letter outside ASCII, so its bytes must arrive as UTF-8 and unchanged.
    job.password = "s3cret-Pässword";
    job.start = 2;
    job.end = 3;
    QCOMPARE(convert(converter.get(), job), int(ConvertSuccess));
    QJsonObject sent;
    verifyRecordedJob(m_dir.path(), job.output, out.path(), job.password, &sent);
    // A check that fails inside verifyRecordedJob() returns from that function only, so the test
    // asks before it goes on to read sent.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sent.value(QStringLiteral("format")).toInt(), int(ConvertFormatWord));
    QCOMPARE(sent.value(QStringLiteral("options")).toObject().value(QStringLiteral("start")).toInt(), 2);
    QCOMPARE(sent.value(QStringLiteral("options")).toObject().value(QStringLiteral("wordFormat")).toInt(), 2);
}

// The worker runs in the user's locale. A Word file's sizes are whole numbers whatever it writes decimals with: in a
// German locale the writer's numbers came out as "19,920000", which readers take for other sizes.
void tst_ConvertWorker::docxNumbersInACommaLocale()
{
    // The locale is built into a temporary folder, and LOCPATH makes the C library look there, so
    // it need not be installed on the machine.
    QTemporaryDir locales;
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                  QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
    if (!localedef.waitForFinished(60000) || !QFileInfo(locales.filePath(QStringLiteral("de_DE.UTF-8"))).isDir())
        QSKIP("no German locale can be made here (Debian's locales package)");
    qputenv("LOCPATH", QFile::encodeName(locales.path()));
    qputenv("LC_ALL", "de_DE.UTF-8");
    const auto restore = qScopeGuard([] {
        qunsetenv("LOCPATH");
        qunsetenv("LC_ALL");
    });
    QTemporaryDir out;
    Job job;
    // 9.96 points are 19.92 half-points, a size that has decimals unless the writer rounds it. A
    // size of 12 would come out whole in any locale and show nothing.
    job.input = PdfFixtures::writeContents(out.path(), QStringLiteral("sizes.pdf"),
                                           {"BT /F1 9.96 Tf 100 700 Td (A line at a size in fractions) Tj ET"});
    job.wordFormat = 1;
    job.output = out.filePath(QStringLiteral("out.docx"));
    std::unique_ptr<PdfConverter> viaWorker(CreatePdfConverter(1));
    QCOMPARE(convert(viaWorker.get(), job), int(ConvertSuccess));
    const QByteArray document = zipEntry(job.output, QStringLiteral("word/document.xml"));
    // Makes sure there is at least one size, since the loop below would also pass on a document
    // without any.
    QVERIFY(document.contains("<w:sz "));
    const QRegularExpression size(QStringLiteral("w:sz(Cs)? w:val=\"([^\"]*)\""));
    for (auto it = size.globalMatch(QString::fromUtf8(document)); it.hasNext();) {
        const QString value = it.next().captured(2);
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]+$")).match(value).hasMatch(), qPrintable(value));
    }
}

VYX_TEST_GUILESS_MAIN(tst_ConvertWorker)
#include "tst_convertworker.moc"
