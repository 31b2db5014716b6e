// A save killed at any moment never costs the user's file: it holds the complete old or the complete new document,
// and a complete working copy left behind is still mapped to it. What killed saves leave half-written is removed
// by the next visit of its folder, and a completed save leaves nothing behind.
#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"

#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/idocument.h>
#include <pdfengine/vyxengine.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QMutexLocker>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>
#include <QtTest>

#include <csignal>

namespace {

constexpr int kPages = 1600;
constexpr int kRounds = 24;
constexpr quint32 kSeed = 20240517;

struct Facts
{
    int pages = -1;
    QString title;
};

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

Facts readFile(const QString &path)
{
    Facts facts;
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    IDocument *doc = VYX_CreateDocument();
    if (doc && doc->open(QFile::encodeName(path).constData(), 0) == VYX_OPEN_OK) {
        facts.pages = doc->getPageCount();
        facts.title = QString::fromUtf8(doc->getTitle());
    }
    VYX_ReleaseDocument(doc);
    return facts;
}

// What a reader that does not repair finds wrong with the file; empty when nothing. The engine's own open repairs
// silently (a file cut short by a few bytes opens), so qpdf checks every object and stream, and MuPDF must not
// have to rebuild the cross-reference table.
QString strictProblems(const QString &path)
{
    QProcess qpdf;
    qpdf.setProcessChannelMode(QProcess::MergedChannels);
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    if (!qpdf.waitForFinished(120000))
        return QStringLiteral("qpdf did not finish");
    const QString qpdfSays = QString::fromLocal8Bit(qpdf.readAll());
    if (qpdf.exitStatus() != QProcess::NormalExit || qpdf.exitCode() != 0 ||
        qpdfSays.contains(QStringLiteral("WARNING"), Qt::CaseInsensitive))
        return QStringLiteral("qpdf: ") + qpdfSays;
    QProcess mutool;
    mutool.setProcessChannelMode(QProcess::MergedChannels);
    mutool.start(QStringLiteral("mutool"), {QStringLiteral("show"), path, QStringLiteral("trailer")});
    if (!mutool.waitForFinished(120000))
        return QStringLiteral("mutool did not finish");
    const QString mupdfSays = QString::fromLocal8Bit(mutool.readAll());
    if (mutool.exitCode() != 0 || mupdfSays.contains(QStringLiteral("repair"), Qt::CaseInsensitive) ||
        mupdfSays.contains(QStringLiteral("error"), Qt::CaseInsensitive))
        return QStringLiteral("mupdf: ") + mupdfSays;
    return QString();
}

// Every entry of the folder, hidden ones included.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class tst_SaveReliability : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

    QTemporaryDir m_snapshots;
    QThreadPool m_checkPool;
    QList<QPair<QString, QFuture<QString>>> m_checks;

    // The full check reads every object and stream, which takes a while on the large file: it runs beside the
    // rounds, on a snapshot of the file as it is now.
    void checkLater(const QString &path, const QString &label)
    {
        const QString snapshot = m_snapshots.filePath(QString::number(m_checks.size()) + QStringLiteral(".pdf"));
        QVERIFY(QFile::copy(path, snapshot));
        m_checks.append({label, QtConcurrent::run(&m_checkPool, strictProblems, snapshot)});
    }

    // Runs the helper; with killStep set, kills it delayMs after it announced that step. Returns the steps seen.
    QStringList runHelper(const QString &title, const QByteArray &killStep, int delayMs, bool *killed,
                          QList<qint64> *stepTimes = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList seen;
        QByteArray buffer;
        QTimer killTimer;
        killTimer.setSingleShot(true);
        killTimer.setTimerType(Qt::PreciseTimer);
        connect(&killTimer, &QTimer::timeout, &child, [&child, killed] {
            if (child.state() == QProcess::Running) {
                ::kill(child.processId(), SIGKILL);
                *killed = true;
            }
        });
        connect(&child, &QProcess::readyReadStandardOutput, &child, [&] {
            buffer += child.readAllStandardOutput();
            int newline;
            while ((newline = buffer.indexOf('\n')) >= 0) {
                const QByteArray step = buffer.left(newline);
                buffer.remove(0, newline + 1);
                seen.append(QString::fromLatin1(step));
                if (stepTimes)
                    stepTimes->append(clock.elapsed());
                if (!killStep.isEmpty() && step == killStep)
                    killTimer.start(delayMs);
            }
        });
        *killed = false;
        child.start(QStringLiteral(SAVE_HELPER), {QCoreApplication::applicationName(), m_path, title});
        if (!child.waitForStarted(10000))
            return {QStringLiteral("not started")};
        if (!QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 60000))
            seen.append(QStringLiteral("hung"));
        return seen;
    }

private slots:
    void initTestCase()
    {
        m_checkPool.setMaxThreadCount(4);
        QVERIFY(m_snapshots.isValid());
        // Installed by scripts/bootstrap: without them the files could only be checked by a reader that repairs.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty(), "qpdf is not installed");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty(), "mutool is not installed");
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        QVERIFY(VYX_Init());
        Singleton<Framework>::instance();
        QVERIFY(m_dir.isValid());
        m_path = PdfFixtures::writePages(m_dir.path(), "large.pdf", PdfFixtures::numberedPages(kPages));
        QVERIFY(!m_path.isEmpty());
    }

    // The check itself: it must see what the engine's repairing open lets through.
    void strictCheckCatchesWhatTheEngineRepairs()
    {
        QCOMPARE(strictProblems(m_path), QString());
        QFile source(m_path);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        const QString cut = m_snapshots.filePath(QStringLiteral("cut.pdf"));
        {
            QFile out(cut);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes.left(bytes.size() - 8));
        }
        QCOMPARE(readFile(cut).pages, kPages);
        QVERIFY(!strictProblems(cut).isEmpty());
        QVERIFY(QFile::remove(cut));
    }

    void cleanupTestCase() { VYX_UnInit(); }

    void killedSavesNeverLoseTheFile()
    {
        // One uncut run measures how long the save and the write-back take on this machine.
        bool killed = false;
        QList<qint64> times;
        const QStringList steps = runHelper(QStringLiteral("uncut"), QByteArray(), 0, &killed, &times);
        QCOMPARE(steps, QStringList({"saving", "saved", "done"}));
        const qint64 saveMs = times.at(1) - times.at(0);
        QCOMPARE(readFile(m_path).title, QStringLiteral("uncut"));
        QCOMPARE(strictProblems(m_path), QString());
        const QString working = PdfCommon::TempDir() + PdfCommon::SavePrefix + PdfCommon::FileKey(m_path);
        QVERIFY(!QFileInfo::exists(working));
        // A completed save leaves nothing beside the file or in the temporary folder.
        const QStringList documentFolder = entriesOf(m_dir.path());
        QCOMPARE(documentFolder, QStringList{QStringLiteral("large.pdf")});
        QCOMPARE(entriesOf(PdfCommon::TempDir()), QStringList{QStringLiteral("hash.json")});

        QRandomGenerator random(kSeed);
        QString current = QStringLiteral("uncut");
        int keptOld = 0;
        int becameNew = 0;
        int copiesLeft = 0;
        int kills = 0;
        int leftovers = 0;
        QSet<QByteArray> checked;
        for (int round = 0; round < kRounds; ++round) {
            const QString title = QStringLiteral("round %1").arg(round);
            // Even rounds cut the save, odd rounds the write-back.
            const QByteArray step = round % 2 == 0 ? QByteArray("saving") : QByteArray("saved");
            const int window = round % 2 == 0 ? int(qBound(qint64(5), saveMs + saveMs / 5, qint64(2000))) : 3;
            const int delay = int(random.bounded(window + 1));
            runHelper(title, step, delay, &killed);
            kills += killed ? 1 : 0;

            const Facts facts = readFile(m_path);
            QCOMPARE(facts.pages, kPages);
            QVERIFY2(facts.title == current || facts.title == title, qPrintable(facts.title));
            // Each content the file takes is checked once.
            const QByteArray hash = fileHash(m_path);
            if (!checked.contains(hash)) {
                checkLater(m_path, title);
                checked.insert(hash);
            }
            facts.title == title ? ++becameNew : ++keptOld;
            current = facts.title;

            if (QFileInfo::exists(working)) {
                ++copiesLeft;
                bool isCopy = false;
                QCOMPARE(PdfCommon::ParseFileName(working, &isCopy), m_path);
                QVERIFY(isCopy);
                const Facts copy = readFile(working);
                QCOMPARE(copy.pages, kPages);
                QCOMPARE(copy.title, title);
                checkLater(working, title + QStringLiteral(", working copy"));
                QFile::remove(working);
            }
            for (const QString &name : entriesOf(PdfCommon::TempDir()) + entriesOf(m_dir.path()))
                leftovers += name.contains(QStringLiteral(".vyxsave-")) ? 1 : 0;
        }

        // The next save visits both folders: nothing that the killed saves left half-written survives it.
        runHelper(QStringLiteral("final"), QByteArray(), 0, &killed);
        QCOMPARE(readFile(m_path).title, QStringLiteral("final"));
        QCOMPARE(entriesOf(m_dir.path()), documentFolder);
        PdfCommon::CleanUpTemp();
        const QStringList left = entriesOf(PdfCommon::TempDir());
        QVERIFY2(left == QStringList{QStringLiteral("hash.json")}, qPrintable(left.join(QLatin1Char(' '))));
        for (auto &check : m_checks)
            QVERIFY2(check.second.result().isEmpty(),
                     qPrintable(check.first + QStringLiteral(": ") + check.second.result()));
        qInfo("%d rounds, %d killed: file kept old content %d, new content %d, working copy left %d, files of "
              "interrupted saves seen %d (save %lld ms)",
              kRounds, kills, keptOld, becameNew, copiesLeft, leftovers, saveMs);
    }
};

VYX_TEST_MAIN(tst_SaveReliability)
#include "tst_savereliability.moc"
