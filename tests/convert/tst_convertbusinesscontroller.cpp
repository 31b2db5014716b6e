/*
 * Runs the conversion controller and the converters from getConvert through password checks, the
 * document registry, whole conversions, cancelling and a helper's time limit. A job takes its id
 * from newJobId, is described in the converter's task and runs inside doConvert, which returns
 * once the job has ended. Progress leaves through the controller's signalProcessUpdate, failure
 * through the converter's own errorCode. The cases share one controller and one four-page source
 * file, so they take their documents out of the registry and put PATH back.
 */
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "convert/abstractconvert.h"
#include "convert/convertbusinesscontroller.h"
#include "convert/convertinstance.h"
#include "document/docbusinesscontroller.h"

#include "fixtures/pdffixtures.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QDir>
#include <QSettings>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <pdfengine/jobdocument.h>

// The conversion controller and the converters: document checks, the registry, one job at a time with its own
// reports, cancel by job, and each converter's options as the library's output shows them.
class tst_ConvertBusinessController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void instance();
    void checkPassword_data();
    void checkPassword();
    void registry();
    void converters_data();
    void converters();
    void conversions_data();
    void conversions();
    void jobsRunOneAtATime();
    void cancelReachesOnlyItsJob();
    void helperTimeLimitFromSettings();

private:
    ConvertBusinessController *controller() { return Singleton<ConvertInstance>::instance()->GetConvert(); }
    QTemporaryDir m_dir;
    QString m_source;
};

void tst_ConvertBusinessController::initTestCase()
{
    QVERIFY(testenv::startEngine());
    m_source = PdfFixtures::writePages(m_dir.path(), QStringLiteral("source.pdf"), PdfFixtures::knownTextPages(4));
    QVERIFY(!m_source.isEmpty());
}

void tst_ConvertBusinessController::cleanupTestCase()
{
    // Conversions still in the pool use the engine, so they have to end before it is stopped.
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(testenv::stopEngine());
}

void tst_ConvertBusinessController::instance()
{
    auto instance = Singleton<ConvertInstance>::instance();
    QCOMPARE(instance->getConvertType(), Convert::None);
    ConvertBusinessController *first = instance->GetConvert();
    QVERIFY(first);
    // Callers share one registry and one job queue, which only works if repeated calls hand out
    // the same controller.
    QCOMPARE(instance->GetConvert(), first);
}

void tst_ConvertBusinessController::checkPassword_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("pages");

    // The expected codes as the rows use them: 1 the file can be converted, 2 it opens but copying
    // is withheld, 3 a password is missing or wrong, 5 the file is missing or no PDF. The page
    // count is known for 1 and 2 and stays -1 for the others.
    QTest::newRow("plain") << "plain" << "" << 1 << 4;
    QTest::newRow("copy-restricted, no password") << "restricted" << "" << 2 << 2;
    QTest::newRow("copy-restricted, a password given") << "restricted" << "owner" << 1 << 2;
    // This file would open without a password, yet a wrong one counts as a failed password (3),
    // not as a restricted file (2), and no page count comes back.
    QTest::newRow("copy-restricted, a wrong password") << "restricted" << "guess" << 3 << -1;
    QTest::newRow("needs a password") << "locked" << "" << 3 << -1;
    QTest::newRow("wrong password") << "locked" << "guess" << 3 << -1;
    QTest::newRow("user password") << "locked" << "user" << 1 << 2;
    QTest::newRow("not a PDF") << "text" << "" << 5 << -1;
    QTest::newRow("missing") << "missing" << "" << 5 << -1;
}

void tst_ConvertBusinessController::checkPassword()
{
    QFETCH(QString, kind);
    QFETCH(QString, password);
    QFETCH(int, expected);
    QFETCH(int, pages);

    QTemporaryDir dir;
    QString path = m_source;
    if (kind == QLatin1String("restricted") || kind == QLatin1String("locked")) {
        PdfFixtures::Security security;
        // An empty user password lets the restricted file open for anyone; only its rights are
        // limited. The locked file cannot be opened at all without "user" or "owner".
        security.userPassword = kind == QLatin1String("locked") ? QStringLiteral("user") : QString();
        security.ownerPassword = QStringLiteral("owner");
        // In PDF's permission flags -4 grants every right, and bit 4 (value 16) is the right to
        // copy text. Clearing it gives -20: everything but copying.
        security.permissions = -4 & ~(1 << 4);
        path = PdfFixtures::writeEncrypted(dir.path(), QStringLiteral("x.pdf"), PdfFixtures::knownTextPages(2),
                                           security);
    } else if (kind == QLatin1String("text")) {
        path = PdfFixtures::writeNonPdf(dir.path(), QStringLiteral("t.pdf"));
    } else if (kind == QLatin1String("missing")) {
        path = dir.filePath(QStringLiteral("none.pdf"));
    }
    PdfDocInfo info;
    info.filePath = path;
    info.openPassword = password;
    // No file has -1 pages, so a row that expects -1 shows that no count was reported.
    info.pageCount = -1;
    QCOMPARE(controller()->checkPassword(&info), expected);
    QCOMPARE(info.pageCount, pages);
}

void tst_ConvertBusinessController::registry()
{
    ConvertBusinessController *c = controller();
    auto first = QSharedPointer<DocBusinessController>::create();
    // The spy is connected before the open is requested, so a quick finish cannot be missed.
    QSignalSpy opened(first.data(), &DocBusinessController::openFileFinish);
    first->onOpenFile(m_source, QString());
    QVERIFY(opened.wait(30000));
    auto second = QSharedPointer<DocBusinessController>::create();
    QSignalSpy opened2(second.data(), &DocBusinessController::openFileFinish);
    second->onOpenFile(m_source, QString());
    QVERIFY(opened2.wait(30000));

    c->insertDocBC(first);
    c->insertDocBC(second);
    // Two open documents share one path here, as two tabs on one file would. The lookup gives the
    // one inserted last, and the path is listed once.
    QCOMPARE(c->getDocBc(m_source), second);
    QCOMPARE(c->getDocList(), QList<QString>{m_source});
    // Paths are compared with their case.
    QVERIFY(c->getDocBc(m_source.toUpper()).isNull());
    // The first tab closing does not take the second one's entry with it.
    c->removeDocBC(first);
    QCOMPARE(c->getDocBc(m_source), second);
    c->removeDocBC(second);
    QVERIFY(c->getDocBCList().isEmpty());
    first->release();
    second->release();
}

void tst_ConvertBusinessController::converters_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("text");

    const char *classes[] = {"DocxConvert", "DocConvert", "XlsxConvert", "XlsConvert", "PptxConvert",
                             "PptConvert",  "JpgConvert", "JpegConvert", "PngConvert", "BmpConvert",
                             "TiffConvert", "TxtConvert", "RtfConvert",  "EpubConvert", "PdfAConvert"};
    const int formats[] = {1, 1, 2, 2, 3, 3, 4, 4, 4, 4, 4, 1, 1, 6, 7};
    const char *texts[] = {"docx", "doc", "xlsx", "xls", "pptx", "ppt", "jpg", "jpeg",
                           "png",  "bmp", "tiff", "txt", "rtf",  "epub", "pdf_a"};
    // The loop index is the Convert::Type value itself, so the three arrays must follow the order
    // of that enum. Index 6, for example, yields JpgConvert, format 4 and "jpg". A new type needs
    // an entry in each array and a higher bound.
    for (int t = 0; t < 15; ++t)
        QTest::addRow("%s", texts[t]) << t << QString::fromLatin1(classes[t]) << formats[t]
                                      << QString::fromLatin1(texts[t]);
    // The values just outside 0 to 14 must give a null converter and no text.
    QTest::newRow("none") << -1 << QString() << -1 << QString();
    QTest::newRow("beyond") << 15 << QString() << -1 << QString();
}

void tst_ConvertBusinessController::converters()
{
    QFETCH(int, type);
    QFETCH(QString, className);
    QFETCH(int, format);
    QFETCH(QString, text);

    const QSharedPointer<AbstractConvert> convert = getConvert(Convert::Type(type));
    // Compared ahead of the early return, so the names for values out of range are checked as
    // well.
    QCOMPARE(Convert::enumToString(Convert::Type(type)), text);
    if (className.isEmpty()) {
        QVERIFY(convert.isNull());
        return;
    }
    QCOMPARE(QString::fromLatin1(convert->metaObject()->className()), className);
    QCOMPARE(convert->task.type, type);
    // -1 at both ends means that no range was chosen; a job left like this converts the whole
    // file, as jobsRunOneAtATime relies on.
    QCOMPARE(convert->task.startPage, -1);
    QCOMPARE(convert->task.endPage, -1);
    QCOMPARE(int(convert->outputFormat()), format);
    // The shared pointer is the sole owner. A QObject parent would delete the converter a second
    // time.
    QVERIFY(!convert->parent());
}

void tst_ConvertBusinessController::conversions_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("files");

    // The option column is read for Xlsx (excelMode) and PdfA (pdfAFormat) alone. An expected
    // value of 0 stands for success; other values are the error code the converter must send.
    QTest::newRow("text, pages 2-3") << int(Convert::Txt) << 0 << "out.txt" << 0 << QStringList{"out.txt"};
    QTest::newRow("rtf") << int(Convert::Rtf) << 0 << "out.rtf" << 0 << QStringList{"out.rtf"};
    // An image target writes into a folder, and each file is named after that folder and its page
    // number: pages 2 and 3 into report/ give report_2.png and report_3.png.
    QTest::newRow("png named after its folder") << int(Convert::Png) << 0 << "report/" << 0
                                                << QStringList{"report/report_2.png", "report/report_3.png"};
    QTest::newRow("excel, one sheet") << int(Convert::Xlsx) << 0 << "out.xlsx" << 0 << QStringList{"out.xlsx"};
    // Mode 2 makes one sheet for each table found. The source pages hold plain text, so there is
    // nothing to write and the job ends with code 8 and no file.
    QTest::newRow("excel, a sheet per table: none") << int(Convert::Xlsx) << 2 << "out.xlsx" << 8 << QStringList{};
    QTest::newRow("pdf/a-2u cannot") << int(Convert::PdfA) << 4 << "out.pdf" << int(ConvertUnsupported)
                                     << QStringList{};
    // The folder above the output file does not exist, which must end the job with code 18.
    QTest::newRow("read-only folder") << int(Convert::Txt) << 0 << "missing/out.txt" << 18 << QStringList{};
}

void tst_ConvertBusinessController::conversions()
{
    QFETCH(int, type);
    QFETCH(int, option);
    QFETCH(QString, output);
    QFETCH(int, expected);
    QFETCH(QStringList, files);

    QTemporaryDir out;
    const QSharedPointer<AbstractConvert> convert = getConvert(Convert::Type(type));
    convert->task.inputFile = m_source;
    convert->task.outputFile = out.filePath(output);
    // Task pages count from 1 and both ends are included, while the fixture labels its pages from
    // P0. Pages 2 to 3 are therefore P1 and P2, which the text check at the end looks for.
    convert->task.startPage = 2;
    convert->task.endPage = 3;
    if (type == Convert::Xlsx) {
        auto setting = QSharedPointer<Convert::ExcelSetting>::create();
        setting->excelMode = option;
        convert->task.setting = setting;
    } else if (type == Convert::PdfA) {
        auto setting = QSharedPointer<Convert::PdfASetting>::create();
        setting->pdfAFormat = option;
        convert->task.setting = setting;
    } else if (type == Convert::Png) {
        auto setting = QSharedPointer<Convert::ImageSetting>::create();
        setting->imageDpi = 36;
        convert->task.setting = setting;
    } else {
        convert->task.setting = QSharedPointer<Convert::WordPptSetting>::create();
    }
    convert->task.jobId = controller()->newJobId();
    QSignalSpy errors(convert.data(), &AbstractConvert::errorCode);
    QSignalSpy progress(controller(), &ConvertBusinessController::signalProcessUpdate);
    ConvertBusinessController *c = controller();
    // The lambda copies the shared pointer, so the converter outlives this function should a check
    // below return early. Running in the pool also leaves this thread free to process events while
    // it waits.
    QThreadPool::globalInstance()->start([convert, c] { convert->doConvert(c); });
    // A state other than Converting marks the last report of a job, whether it finished or failed.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() &&
                                 progress.last().first().value<Convert::Status>().state != ConvertInfoConverting,
                             120000);
    const Convert::Status last = progress.last().first().value<Convert::Status>();
    QCOMPARE(last.jobId, convert->task.jobId);
    QCOMPARE(int(last.state), expected == 0 ? int(ConvertInfoFinished) : int(ConvertInfoFailed));
    // The last report can arrive before doConvert has returned. Files and error codes are looked
    // at only after the job has left the pool.
    QThreadPool::globalInstance()->waitForDone();
    if (expected == 0) {
        QVERIFY(errors.isEmpty());
    } else {
        // A failing job sends its code once, not once for each page.
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(int(errors.first().first().value<ConvertErrorCode>()), expected);
    }
    for (const QString &file : files)
        QVERIFY2(QFile::exists(out.filePath(file)), qPrintable(file));
    if (type == Convert::Txt && expected == 0) {
        QFile text(out.filePath(output));
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QByteArray data = text.readAll();
        QVERIFY(data.contains("P1") && data.contains("P2") && !data.contains("P0") && !data.contains("P3"));
    }
}

void tst_ConvertBusinessController::jobsRunOneAtATime()
{
    // Two jobs started together: the second one's reports all come after the first one's last.
    QTemporaryDir out;
    QList<QSharedPointer<AbstractConvert>> jobs;
    for (int i = 0; i < 2; ++i) {
        auto convert = getConvert(Convert::Png);
        convert->task.inputFile = m_source;
        convert->task.outputFile = out.filePath(QStringLiteral("job%1/").arg(i));
        auto setting = QSharedPointer<Convert::ImageSetting>::create();
        setting->imageDpi = 36;
        convert->task.setting = setting;
        convert->task.jobId = controller()->newJobId();
        jobs.append(convert);
    }
    QList<Convert::Status> reports;
    QMutex reportsMutex;
    ConvertBusinessController *c = controller();
    // The direct connection runs the lambda in the thread that emits. The list then holds the
    // order of emission, and no report waits for this thread's event loop, which waitForDone
    // blocks.
    const auto connection = connect(c, &ConvertBusinessController::signalProcessUpdate, c,
                                    [&](Convert::Status status) {
                                        // Reports may come from either pool thread, so the list is
                                        // guarded.
                                        QMutexLocker locker(&reportsMutex);
                                        reports.append(status);
                                    }, Qt::DirectConnection);
    for (const auto &job : jobs)
        QThreadPool::globalInstance()->start([job, c] { job->doConvert(c); });
    QThreadPool::globalInstance()->waitForDone();
    // The lambda refers to locals of this function and must not be called once they are gone.
    disconnect(connection);
    // Each job gives at least two reports, one while converting and one at its end.
    QVERIFY(reports.size() >= 4);
    const quint64 firstJob = reports.first().jobId;
    int switches = 0;
    for (int i = 1; i < reports.size(); ++i) {
        // The job id may change just once, and only after a closing report. Ids 7 7 8 8 make one
        // switch; 7 8 7 would make two and show that the jobs overlapped.
        if (reports.at(i).jobId != reports.at(i - 1).jobId) {
            ++switches;
            QVERIFY(reports.at(i - 1).state != ConvertInfoConverting);
        }
    }
    QCOMPARE(switches, 1);
    // The pool decides which job comes first, so both orders are accepted.
    QVERIFY(firstJob == jobs.at(0)->task.jobId || firstJob == jobs.at(1)->task.jobId);
    // No range was set, so each folder must hold all four pages.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(QDir(out.filePath(QStringLiteral("job%1").arg(i))).entryList(QDir::Files).size(), 4);
}

void tst_ConvertBusinessController::cancelReachesOnlyItsJob()
{
    ConvertBusinessController *c = controller();
    // Converts on the calling thread, so the error code can be read as soon as doConvert returns.
    // The result is 0 when no code was sent.
    auto run = [&](quint64 jobId, const QString &folder) {
        auto convert = getConvert(Convert::Png);
        convert->task.inputFile = m_source;
        convert->task.outputFile = folder;
        auto setting = QSharedPointer<Convert::ImageSetting>::create();
        setting->imageDpi = 36;
        convert->task.setting = setting;
        convert->task.jobId = jobId;
        QSignalSpy errors(convert.data(), &AbstractConvert::errorCode);
        convert->doConvert(c);
        return errors.isEmpty() ? 0 : int(errors.first().first().value<ConvertErrorCode>());
    };
    QTemporaryDir out;
    // A request for a job that has ended, and a stale process-wide request, stop nothing that starts later.
    const quint64 done = c->newJobId();
    QCOMPARE(run(done, out.filePath(QStringLiteral("a/"))), 0);
    c->cancelJob(done);
    // g_createCease is shared by the whole process, whereas cancelJob names one id. The next job
    // carries a new id, and neither request may end it.
    g_createCease.store(true);
    QCOMPARE(run(c->newJobId(), out.filePath(QStringLiteral("b/"))), 0);
    // A job cancelled before it starts stops at once and leaves nothing.
    const quint64 queued = c->newJobId();
    // No converter holds this id yet, so the controller has to remember the request until the job
    // turns up.
    c->cancelJob(queued);
    QCOMPARE(run(queued, out.filePath(QStringLiteral("c/"))), int(ConvertCancelled));
    // Hidden files are listed too, so a temporary file left behind would also fail the check.
    QCOMPARE(QDir(out.filePath(QStringLiteral("c"))).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    // Replacing the converter while idle leaves the next job to run normally.
    c->PdfConvertProjectDestroy();
    QCOMPARE(run(c->newJobId(), out.filePath(QStringLiteral("d/"))), 0);
}

void tst_ConvertBusinessController::helperTimeLimitFromSettings()
{
    // A LibreOffice that never ends, first on the PATH.
    const QString bin = m_dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    QFile fake(bin + QStringLiteral("/soffice"));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    // exec replaces the shell with sleep. Ending the process that was started thus ends the sleep
    // itself and leaves no child running.
    fake.write("#!/bin/sh\nexec sleep 1000\n");
    fake.close();
    // Without the execute right the search along PATH would pass over the script.
    fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ':' + path);
    {
        // The block ends the life of QSettings, which writes the value to the file before the
        // controller needs it.
        QSettings settings(SettingsUtil::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Convert/ToolTimeout"), 1);
    }
    ConvertBusinessController *c = controller();
    // With 0 set here, the limit that ends the helper has to come from the settings file written
    // above.
    c->setToolTimeout(0);
    QTemporaryDir out;
    auto convert = getConvert(Convert::Pptx);
    convert->task.inputFile = m_source;
    convert->task.outputFile = out.filePath(QStringLiteral("out.pptx"));
    QSignalSpy errors(convert.data(), &AbstractConvert::errorCode);
    convert->doConvert(c);
    // PATH goes back before the first check, because a failing QCOMPARE returns at once and would
    // leave the endless soffice in front for later code.
    qputenv("PATH", path);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(int(errors.first().first().value<ConvertErrorCode>()), int(ConvertTimedOut));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

VYX_TEST_MAIN(tst_ConvertBusinessController)
#include "tst_convertbusinesscontroller.moc"
