/*
 * Raises real quit signals in the test process while a main window has a document open, and checks
 * what is left on disk and in the window. Each table row chooses the signal, whether the document
 * has an unsaved change, whether auto-save is on, and whether the file is an ordinary one, an OCR
 * result or extracted pages. The document is opened and changed first, then the handlers are
 * installed with a callback that only counts, then the signal is raised. Where an auto-save copy
 * is due, a new home page must offer it for reopening.
 */
#include "shell/quitsignals.h"

#include "app/pdfcommon.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/savetestsupport.h"
#include "document/setpropertiescommand.h"
#include "home/homepage.h"
#include "mainwindow/doctestenv.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/ntabwidget.h"
#include "widgets/widgetsignalsmanager.h"
#include "support/testmain.h"

#include "fixtures/pdffixtures.h"

#include <pdfengine/idocument.h>

#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <csignal>

using namespace savetest;

namespace {

// Reads the whole preference set, changes two fields and writes it back, so the other settings
// keep their values. Each row calls this, because the setting would otherwise carry over from the
// row before.
void setAutoSave(bool on)
{
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    PreferencesParam prefs = config->getPreferences();
    prefs.general.autoSave = on;
    prefs.general.saveInterval = 5;
    config->setPreferences(prefs);
}

// Reads the title straight through the engine, independently of the window. The engine mutex is
// held from creation to release, and the title is converted to a QString before the document goes.
// A file that cannot be opened gives "<unreadable>", which differs from a document with an empty
// title.
QString titleOf(const QString &path)
{
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    IDocument *doc = VYX_CreateDocument();
    QString title = QStringLiteral("<unreadable>");
    if (doc && doc->open(QFile::encodeName(path).constData(), 0) == VYX_OPEN_OK)
        title = QString::fromUtf8(doc->getTitle());
    VYX_ReleaseDocument(doc);
    return title;
}

} // namespace

class tst_QuitSignals : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Two-page source that is never opened itself; every row works on its own copy.
    QString m_pdf;
    // Numbers the copies quit1.pdf, quit2.pdf and so on, since QFile::copy() refuses an existing
    // target.
    int m_count = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(doctestenv::start());
        m_pdf = PdfFixtures::writePages(m_dir.path(), "source.pdf", PdfFixtures::numberedPages(2));
        QVERIFY(!m_pdf.isEmpty());
    }

    void cleanupTestCase() { doctestenv::stop(); }

    // The rows for results without changes matter most: the undo stack is untouched there, yet a
    // copy is still expected as long as auto-save is on.
    void quitSignalKeepsTheChanges_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("autoSave");
        // "ocr": an OCR result, "extracted": extracted pages, each not yet saved, in its temporary folder
        QTest::addColumn<QString>("result");
        QTest::newRow("SIGTERM, changes") << int(SIGTERM) << true << true << QString();
        QTest::newRow("SIGHUP, changes") << int(SIGHUP) << true << true << QString();
        QTest::newRow("SIGINT, changes") << int(SIGINT) << true << true << QString();
        QTest::newRow("SIGTERM, no changes") << int(SIGTERM) << false << true << QString();
        QTest::newRow("SIGTERM, auto-save switched off") << int(SIGTERM) << true << false << QString();
        QTest::newRow("SIGTERM, OCR result") << int(SIGTERM) << false << true << QStringLiteral("ocr");
        QTest::newRow("SIGTERM, OCR result with changes") << int(SIGTERM) << true << true << QStringLiteral("ocr");
        QTest::newRow("SIGTERM, OCR result, auto-save switched off")
            << int(SIGTERM) << false << false << QStringLiteral("ocr");
        QTest::newRow("SIGTERM, extracted pages") << int(SIGTERM) << false << true << QStringLiteral("extracted");
        QTest::newRow("SIGTERM, extracted pages with changes")
            << int(SIGTERM) << true << true << QStringLiteral("extracted");
        QTest::newRow("SIGTERM, extracted pages, auto-save switched off")
            << int(SIGTERM) << false << false << QStringLiteral("extracted");
    }

    // A quit signal writes what the auto-save timer would (the auto-save copy of a changed document, nothing when
    // auto-save is off), then quits without a question; the tab, its file and the copy stay as a crash leaves
    // them, so that the next start offers the copy. An OCR result or extracted pages not yet saved count as changed:
    // their file in a temporary folder is reached from nowhere else.
    void quitSignalKeepsTheChanges()
    {
        QFETCH(int, signal);
        QFETCH(bool, changed);
        QFETCH(bool, autoSave);
        QFETCH(QString, result);
        setAutoSave(autoSave);
        const QString name = QStringLiteral("quit%1.pdf").arg(++m_count);
        // QFile::copy() does not create folders, so both temporary folders must exist before the
        // file is placed.
        QVERIFY(QDir().mkpath(PdfCommon::OcrTempDir()));
        QVERIFY(QDir().mkpath(PdfCommon::TempDir()));
        // The folder decides what kind of file the row stands for. The two temporary paths are
        // joined by plain concatenation, so those folder strings must end with a separator.
        const QString path = result == QLatin1String("ocr")         ? PdfCommon::OcrTempDir() + name
                             : result == QLatin1String("extracted") ? PdfCommon::TempDir() + name
                                                                    : m_dir.filePath(name);
        QVERIFY(QFile::copy(m_pdf, path));
        const QByteArray before = fileHash(path);
        const QString autoCopy = PdfCommon::PrefixFilePath(path, PdfCommon::AutoSavePrefix);
        // With auto-save on, an OCR result without changes gives true and an ordinary unchanged
        // file gives false. With auto-save off the answer is false for every kind.
        const bool copyWritten = (changed || !result.isEmpty()) && autoSave;

        MainWindow window;
        // Each kind is opened by its own route, the OCR result through the widget signal manager
        // and the extracted pages with a tab tag.
        if (result == QLatin1String("ocr"))
            WidgetSignalsManager::getInstance()->sendWidget(QString(), QStringLiteral("openOCRFile"), path);
        else if (result == QLatin1String("extracted"))
            window.OnOpenFileWithTag(path, NTAB::EN_TAG_EXTRACTED);
        else
            window.OnOpenFile(path);
        const int id = window.tabWidget()->GetCurrentPageIndex();
        auto *page = qobject_cast<DocTabPage *>(window.tabWidget()->GetTab(id));
        QVERIFY(page);
        QSharedPointer<DocBusinessController> controller = page->getDocBC();
        // Loading finishes in the event loop, so the controller may have no document yet; the
        // change below needs one.
        QTRY_VERIFY_WITH_TIMEOUT(controller->doc(), 10000);
        if (changed) {
            // Edits a copy of the document info and pushes a command holding both states.
            // QUndoStack::push() runs the command at once and takes ownership of it, so the
            // document counts as modified from here.
            PdfDocInfo after = controller->docInfo();
            after.infoMap.insert(PdfDocInfo::Title, QStringLiteral("unsaved"));
            controller->undoStack()->push(new SetPropertiesCommand(controller->docInfo(), after, controller));
        }

        int quits = 0;
        // Must come before raise(), because the default action of these signals would end the test
        // process. The callback counts instead of quitting, which lets the checks below run.
        QVERIFY(QuitSignals::install([&quits] { ++quits; }));
        // Created before the signal so that a message box shown during the quit would be counted.
        BoxAnswerer answerer;
        QCOMPARE(::raise(signal), 0);
        // The callback arrives through the event loop, not inside raise(), hence the wait. The
        // count must be exactly one.
        QTRY_COMPARE_WITH_TIMEOUT(quits, 1, 20000);
        QCOMPARE(answerer.boxes, 0);
        QCOMPARE(QFileInfo::exists(autoCopy), copyWritten);
        if (copyWritten) {
            // An unchanged OCR result or extraction also gets a copy, but its title was never set
            // to "unsaved".
            if (changed)
                QCOMPARE(titleOf(autoCopy), QStringLiteral("unsaved"));
            QCOMPARE(PdfFixtures::qpdfProblems(autoCopy), QString());
            // Removing the prefix must lead back to the opened path, so the copy's name alone
            // identifies its original.
            QCOMPARE(PdfCommon::FilePathRmPrefix(autoCopy, PdfCommon::AutoSavePrefix), path);
            // The next start offers it, and opens it as a restored copy.
            HomePage::resetProcessFlags();
            // Stands in for the next program start within the same process, which is why the
            // process flags are reset just before.
            HomePage home;
            QSignalSpy opens(&home, &HomePage::openFile);
            home.show();
            QTRY_COMPARE_WITH_TIMEOUT(opens.size(), 1, 10000);
            QCOMPARE(opens.first(), (QVariantList{autoCopy, 8}));
            // The answerer has been listening since before the signal, so a list with this single
            // text also shows that nothing else was asked.
            QCOMPARE(answerer.texts,
                     QStringList{QStringLiteral("Would you like to reopen all files that were closed last time?")});
        }
        // The quit must leave the opened file byte for byte as it was; only the separate copy
        // carries the change.
        QCOMPARE(fileHash(path), before);
        QCOMPARE(window.tabWidget()->GetPageCount(), 1);
        // Writing the copy does not count as saving: a changed document is still marked modified.
        QCOMPARE(controller->isModify(), changed);

        // The handlers are the system's again: a second signal would end the process at once.
        struct sigaction now = {};
        // With a null new action, sigaction() only reports the current handler and changes
        // nothing.
        QCOMPARE(::sigaction(signal, nullptr, &now), 0);
        QVERIFY(now.sa_handler == SIG_DFL);
        window.OnCloseTab(id);
        // A leftover copy could be offered again in a later row, where exactly one openFile signal
        // is expected.
        QFile::remove(autoCopy);
        // OCR and extracted files lie outside m_dir, so its automatic removal does not reach them.
        if (!result.isEmpty())
            QFile::remove(path);
    }
};

VYX_TEST_MAIN(tst_QuitSignals)
#include "tst_quitsignals.moc"
