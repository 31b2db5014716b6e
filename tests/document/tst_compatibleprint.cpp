/*
 * Checks what the controller's printing hands over: the document's path, its password and the file
 * to take the content from, or nothing at all. initTestCase installs a print handler that only
 * stores its arguments in m_printed, and init() clears that record before a test runs. The tests
 * open a fixture with openAndWait, call a CompatiblePrint entry point and compare the record.
 * Prompts and message boxes are answered by helper objects that are created before the call. The
 * last test renders a page directly with the engine instead.
 */
#include "document/compatibleprint.h"
#include "support/testenv.h"

#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "support/testmain.h"
#include "widgets/checkpermissionwidget.h"

#include "fixtures/pdffixtures.h"
#include "savetestsupport.h"

#include <pdfengine/idocument.h>
#include <pdfengine/vyxengine.h>

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace savetest;

namespace {
// Everything allowed but printing.
constexpr int kNoPrint = -8;
constexpr int kOk = DialogDef::DIALOG_BTN_OK;

// What the handler received last. A second call overwrites the strings, so the tests check calls
// as well.
struct Printed
{
    int calls = 0;
    QByteArray path;
    QByteArray password;
    QByteArray content;
};
} // namespace

class tst_CompatiblePrint : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Two pages, no protection.
    QString m_plain;
    // Has a user password, so it does not open without one.
    QString m_locked;
    // Opens without a password but refuses printing until the owner password is given.
    QString m_noPrint;
    Printed m_printed;

private slots:
    void initTestCase()
    {
        // Set before the framework is created, so that paths taken from QStandardPaths lie in the
        // test locations and not in the user's own.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(VYX_Init());
        Singleton<Framework>::instance();
        m_plain = PdfFixtures::writePages(m_dir.path(), "plain.pdf", PdfFixtures::numberedPages(2));
        PdfFixtures::Security open;
        open.userPassword = "user-pw";
        open.ownerPassword = "owner-pw";
        m_locked = PdfFixtures::writeEncrypted(m_dir.path(), "locked.pdf", PdfFixtures::numberedPages(1), open);
        PdfFixtures::Security restricted;
        restricted.ownerPassword = "owner";
        restricted.permissions = kNoPrint;
        m_noPrint = PdfFixtures::writeEncrypted(m_dir.path(), "noprint.pdf", PdfFixtures::numberedPages(1), restricted);
        QVERIFY(!m_plain.isEmpty() && !m_locked.isEmpty() && !m_noPrint.isEmpty());
        // The handler captures this, so cleanupTestCase takes it out again before the test object
        // goes.
        setPrintDocumentHandler([this](const QByteArray &path, const QByteArray &password, const QByteArray &content) {
            ++m_printed.calls;
            m_printed.path = path;
            m_printed.password = password;
            m_printed.content = content;
        });
    }

    // Qt Test calls this before each data row too, so calls counts one row only.
    void init() { m_printed = Printed(); }

    void cleanupTestCase()
    {
        setPrintDocumentHandler({});
        QVERIFY(testenv::stopEngine());
    }

    void openPasswordIsUsed_data()
    {
        QTest::addColumn<int>("entry");
        QTest::newRow("document") << 0;
        QTest::newRow("one page") << 1;
        QTest::newRow("page list") << 2;
    }

    // All three ways of printing must pass on the password the document was opened with. The
    // fixture has one page, yet the page argument 3 is still expected to give one handler call.
    void openPasswordIsUsed()
    {
        QFETCH(int, entry);
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_locked, "user-pw"), OpenResult::Opened);
        QList<int> pages{0};
        if (entry == 0)
            controller.CompatiblePrint();
        else if (entry == 1)
            controller.CompatiblePrintPage(3);
        else
            controller.CompatiblePrintPages(pages);
        QCOMPARE(m_printed.calls, 1);
        QCOMPARE(m_printed.path, m_locked.toUtf8());
        QCOMPARE(m_printed.password, QByteArray("user-pw"));
        controller.release();
    }

    void permissionGate()
    {
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_noPrint), OpenResult::Opened);
        {
            // The scope ends this driver before the next one starts, so that two drivers never
            // watch for the same prompt.
            PromptDriver<CheckPermissionWidget> driver({});
            controller.CompatiblePrint();
            QCOMPARE(driver.prompts, 1);
        }
        QCOMPARE(m_printed.calls, 0);
        {
            PromptDriver<CheckPermissionWidget> driver({{"owner", kOk}});
            controller.CompatiblePrint();
        }
        QCOMPARE(m_printed.calls, 1);
        // The file was opened without a password; what is handed over is the owner password typed
        // at the prompt.
        QCOMPARE(m_printed.password, QByteArray("owner"));
        controller.release();
    }

    // What is printed is what was saved of the document: the working copy that this open's saves wrote, else the
    // file itself (also beside a working copy left by an earlier run, which the tab does not show).
    void printsWhatWasSaved_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("earlierCopy");
        QTest::newRow("never saved") << false << false;
        QTest::newRow("saved into the working copy") << true << false;
        QTest::newRow("an earlier run's working copy") << false << true;
    }

    void printsWhatWasSaved()
    {
        QFETCH(bool, saved);
        QFETCH(bool, earlierCopy);
        // The row's name becomes the file name, so each row has its own file and its own working
        // copy.
        const QString name = QStringLiteral("%1.pdf").arg(QTest::currentDataTag());
        const QString path = PdfFixtures::writePages(m_dir.path(), name, PdfFixtures::numberedPages(2));
        const QString working = PdfCommon::PrefixFilePath(path, PdfCommon::SavePrefix);
        QFile::remove(working);
        if (earlierCopy)
            QVERIFY(QFile::copy(m_plain, working));
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, path), OpenResult::Opened);
        if (saved) {
            // Marks the document as modified without an undo step, which gives the save something
            // to write.
            controller.setNoUndoModify(true);
            QSignalSpy finished(&controller, &DocBusinessController::saveFileFinish);
            controller.onSaveFile(SaveActionNone);
            QVERIFY(finished.wait(20000));
            QVERIFY(!controller.isModify());
        }
        // Closing a box prints nothing, so an unexpected question would show in both counts below.
        BoxAnswerer boxes(DialogDef::DIALOG_BTN_CLOSE);
        controller.CompatiblePrint();
        QCOMPARE(boxes.boxes, 0);
        QCOMPARE(m_printed.calls, 1);
        QCOMPARE(m_printed.path, path.toUtf8());
        // The path stays the document's own in all rows; only the content moves to the working
        // copy, and only after a save by this controller.
        QCOMPARE(m_printed.content, (saved ? working : path).toUtf8());
        controller.release();
        QFile::remove(working);
    }

    // Unsaved changes would be missing from the printout: the document is offered a save first and printed once
    // the save is done (SaveActionPrint); declined, it is printed as last saved; closed, nothing is printed.
    void unsavedChangesAreSavedFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("saves");
        QTest::addColumn<int>("prints");
        QTest::newRow("yes") << int(DialogDef::DIALOG_BTN_YES) << 1 << 0;
        QTest::newRow("no") << int(DialogDef::DIALOG_BTN_NO) << 0 << 1;
        QTest::newRow("closed") << int(DialogDef::DIALOG_BTN_CLOSE) << 0 << 0;
    }

    // The save request is only recorded by the spy. The document stays modified, so in the "yes"
    // row the print that should follow the save does not come and prints is 0.
    void unsavedChangesAreSavedFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, saves);
        QFETCH(int, prints);
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_plain), OpenResult::Opened);
        controller.setNoUndoModify(true);
        QSignalSpy save(controller.signalCenter().data(), &SignalCenter::saveFile);
        BoxAnswerer boxes(answer);
        controller.CompatiblePrint();
        QCOMPARE(boxes.texts,
                 QStringList{QStringLiteral("Do you want to save changes to \"plain.pdf\" before print?")});
        QCOMPARE(m_printed.calls, prints);
        if (prints)
            QCOMPARE(m_printed.content, m_plain.toUtf8());
        QCOMPARE(save.size(), saves);
        if (saves)
            QCOMPARE(save.first().first().value<SaveRspAction>(), SaveActionPrint);
        QVERIFY(controller.isModify());
        controller.setNoUndoModify(false);
        controller.release();
    }

    void rendersAtTheRequestedResolution()
    {
        // The engine is called directly here, not through the controller, so the test takes the
        // engine lock itself.
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        IDocument *doc = VYX_CreateDocument();
        QCOMPARE(doc->open(m_plain.toUtf8().constData(), 0), VYX_OPEN_OK);
        const QImage image = renderPageForPrint(doc, 0, 144);
        // A page measures 612 x 792 points of 1/72 inch; 144 dots per inch double that to 1224 x
        // 1584.
        QCOMPARE(image.size(), QSize(1224, 1584));
        // The text of the page left dark pixels on the white.
        bool dark = false;
        // Looking at every second pixel of every second row is enough to find text, and the search
        // stops at the first dark one.
        for (int y = 0; y < image.height() && !dark; y += 2) {
            for (int x = 0; x < image.width() && !dark; x += 2)
                dark = qGray(image.pixel(x, y)) < 128;
        }
        QVERIFY(dark);
        // Index 5 lies past the two pages, and the answer is a null image.
        QVERIFY(renderPageForPrint(doc, 5, 144).isNull());
        VYX_ReleaseDocument(doc);
    }
};

VYX_TEST_MAIN(tst_CompatiblePrint)
#include "tst_compatibleprint.moc"
