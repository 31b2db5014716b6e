// A save killed at any moment never costs the user's file: it holds the complete old or the complete new document,
// and a complete working copy left behind is still mapped to it.
#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"

#include "fixtures/pdffixtures.h"

#include <pdfengine/idocument.h>
#include <pdfengine/vyxengine.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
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

} // namespace

class tst_SaveReliability : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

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
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        QVERIFY(VYX_Init());
        Singleton<Framework>::instance();
        QVERIFY(m_dir.isValid());
        m_path = PdfFixtures::writePages(m_dir.path(), "large.pdf", PdfFixtures::numberedPages(kPages));
        QVERIFY(!m_path.isEmpty());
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
        const QString working = PdfCommon::TempDir() + PdfCommon::SavePrefix + PdfCommon::FileKey(m_path);
        QVERIFY(!QFileInfo::exists(working));

        QRandomGenerator random(kSeed);
        QString current = QStringLiteral("uncut");
        int keptOld = 0;
        int becameNew = 0;
        int copiesLeft = 0;
        int kills = 0;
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
                QFile::remove(working);
            }
        }
        qInfo("%d rounds, %d killed: file kept old content %d, new content %d, working copy left %d (save %lld ms)",
              kRounds, kills, keptOld, becameNew, copiesLeft, saveMs);
    }
};

QTEST_MAIN(tst_SaveReliability)
#include "tst_savereliability.moc"
