/*
 * Checks the helpers of PdfCommon: start-up time, keychain access, colour mixing, byte and
 * checksum conversion, SVG drawing, file dialogs and window activation. The keychain tests choose
 * the store through setSecretStoreFactory(), and the dialog tests answer a modal QFileDialog from
 * a timer queued beforehand. The dialog tests share the PDFClientConfig singleton, whose
 * remembered folders carry over from slot to slot. Their order therefore matters:
 * openDialogsRememberFolder() expects that no open folder has been stored yet.
 */
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "support/testmain.h"

#include <keychain/secretstore.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <map>

namespace {

// Hands every store of a service the same in-memory map, as the desktop's store would.
class SharedMemoryStore : public vyxkeychain::SecretStore
{
public:
    // The backing store is not owned and must outlive this wrapper. Destroying a wrapper loses
    // nothing, since the items stay in the backing store.
    explicit SharedMemoryStore(vyxkeychain::MemorySecretStore *backing) : m_backing(backing) {}
    vyxkeychain::SecretResult read(const QString &key, QString *value) override { return m_backing->read(key, value); }
    vyxkeychain::SecretResult write(const QString &key, const QString &value) override
    {
        return m_backing->write(key, value);
    }
    vyxkeychain::SecretResult remove(const QString &key) override { return m_backing->remove(key); }

private:
    vyxkeychain::MemorySecretStore *m_backing;
};

// Answers the next file dialog: records the folder it starts in, then chooses `choice` (or cancels when empty).
void answerFileDialog(QString *startedIn, const QString &choice)
{
    // Has to be called before the dialog is opened, because opening blocks. The timer then fires
    // inside the dialog's event loop, where the dialog is the active modal widget. startedIn is
    // written at that moment, so the caller's string must still be alive and holds the answer once
    // the dialog call has returned.
    QTimer::singleShot(0, qApp, [startedIn, choice] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        *startedIn = QDir(dialog->directory()).absolutePath();
        if (choice.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(choice);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace

class tst_PdfCommonUi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void startUpTimeInvalidUntilSet();
    void keychainAgainstSecretService();
    void keychainInMemory();
    void keychainUnavailable();
    void newColor_data();
    void newColor();
    void colorsSimilar();
    void byteStringRoundTrip();
    void crc32();
    void loadSvg();
    void openDialogsRememberFolder();
    void saveDialogUsesItsOwnFolder();
    void saveDialogAddsTheExtension_data();
    void saveDialogAddsTheExtension();
    void dialogsStartInAFolderThatExists();
    void activeWindowShowsIt();

private:
    // One backing store for each service name, kept here so that items survive the short-lived
    // wrappers handed out by the factory in keychainInMemory().
    std::map<QString, std::unique_ptr<vyxkeychain::MemorySecretStore>> m_stores;
    QTemporaryDir m_dir;
};

void tst_PdfCommonUi::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Must follow setTestModeEnabled(): without it the path would be the user's real data folder,
    // and that would be deleted. Removing the folder keeps settings of an earlier run from
    // deciding where the dialogs start.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    QVERIFY(m_dir.isValid());
}

void tst_PdfCommonUi::cleanupTestCase()
{
    // The factory of keychainInMemory() captures this object, so it must not stay installed once
    // the object is gone.
    PdfCommon::setSecretStoreFactory({});
    Singleton<PDFClientConfig>::destroy();
}

void tst_PdfCommonUi::startUpTimeInvalidUntilSet()
{
    // With false the function just reads and with true it stores the given time. The first read is
    // invalid only as long as nothing in this process has stored a time before.
    QVERIFY(!PdfCommon::lastStartUpDt(false).isValid());
    const QDateTime now = QDateTime::currentDateTime();
    QCOMPARE(PdfCommon::lastStartUpDt(true, now), now);
    QCOMPARE(PdfCommon::lastStartUpDt(false), now);
}

void tst_PdfCommonUi::keychainAgainstSecretService()
{
    // Probe first: without a session bus and an unlocked keyring nothing can be said about the real store.
    const QString service = QStringLiteral("com.vyx.pdf.test");
    std::unique_ptr<vyxkeychain::SecretStore> probe = vyxkeychain::createSystemSecretStore(service, 5000);
    if (probe->write(QStringLiteral("probe"), QStringLiteral("x")) != vyxkeychain::SecretResult::Ok)
        QSKIP("no Secret Service answers here");
    // Leaves no trace of the probe in the user's keyring.
    probe->remove(QStringLiteral("probe"));

    PdfCommon::setSecretStoreFactory({});
    // The process id keeps simultaneous runs from overwriting each other's item in the keyring
    // they share.
    const QString account = QStringLiteral("account-%1").arg(QCoreApplication::applicationPid());
    PdfCommon::setSystemKey(account, QStringLiteral("first value"), service);
    QCOMPARE(PdfCommon::getSystemKey(account, service).toString(), QStringLiteral("first value"));
    PdfCommon::setSystemKey(account, QStringLiteral("second value"), service);
    QCOMPARE(PdfCommon::getSystemKey(account, service).toString(), QStringLiteral("second value"));
    // Storing an empty value deletes the item, which also cleans up the real keyring after the
    // test.
    PdfCommon::setSystemKey(account, QString(), service);
    QVERIFY(PdfCommon::getSystemKey(account, service).isNull());
}

void tst_PdfCommonUi::keychainInMemory()
{
    PdfCommon::setSecretStoreFactory([this](const QString &service) -> std::unique_ptr<vyxkeychain::SecretStore> {
        // For a new service operator[] inserts a null pointer, which is filled right after; later
        // calls find the existing store. A value written through one wrapper can therefore be read
        // through the next one for the same service, while another service gets its own store.
        auto &backing = m_stores[service];
        if (!backing)
            backing = std::make_unique<vyxkeychain::MemorySecretStore>();
        return std::make_unique<SharedMemoryStore>(backing.get());
    });
    const QString service = QStringLiteral("svc");
    QVERIFY(PdfCommon::getSystemKey(QStringLiteral("user"), service).isNull());

    PdfCommon::setSystemKey(QStringLiteral("user"), QStringLiteral("token-1"), service);
    QCOMPARE(PdfCommon::getSystemKey(QStringLiteral("user"), service), QVariant(QStringLiteral("token-1")));
    // Adding again replaces the item.
    PdfCommon::setSystemKey(QStringLiteral("user"), QStringLiteral("token-2"), service);
    QCOMPARE(PdfCommon::getSystemKey(QStringLiteral("user"), service), QVariant(QStringLiteral("token-2")));
    // Items are kept apart by service and account.
    QVERIFY(PdfCommon::getSystemKey(QStringLiteral("user"), QStringLiteral("other")).isNull());
    QVERIFY(PdfCommon::getSystemKey(QStringLiteral("someone"), service).isNull());
    // A trailing line break is not part of the value.
    PdfCommon::setSystemKey(QStringLiteral("lined"), QStringLiteral("abc\r\n"), service);
    QCOMPARE(PdfCommon::getSystemKey(QStringLiteral("lined"), service).toString(), QStringLiteral("abc"));
    // An empty value deletes.
    PdfCommon::setSystemKey(QStringLiteral("user"), QString(), service);
    QVERIFY(PdfCommon::getSystemKey(QStringLiteral("user"), service).isNull());
}

void tst_PdfCommonUi::keychainUnavailable()
{
    PdfCommon::setSecretStoreFactory([](const QString &) -> std::unique_ptr<vyxkeychain::SecretStore> {
        auto store = std::make_unique<vyxkeychain::MemorySecretStore>();
        store->setAvailable(false);
        return store;
    });
    // Has to be announced before the call that prints it. The test also fails if the warning never
    // comes, so this line checks that it is given.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("keychain item cannot be stored")));
    // The failed write shows itself in the warning alone; the read that follows gives a null
    // value, the same as for an item that does not exist.
    PdfCommon::setSystemKey(QStringLiteral("user"), QStringLiteral("secret"), QStringLiteral("svc"));
    QVERIFY(PdfCommon::getSystemKey(QStringLiteral("user"), QStringLiteral("svc")).isNull());
}

void tst_PdfCommonUi::newColor_data()
{
    QTest::addColumn<QColor>("lower");
    QTest::addColumn<QColor>("upper");
    QTest::addColumn<QColor>("expected");

    // Half black lets 127/255 of the white through, so each channel is 255 * 127 / 255 = 127. The
    // alpha is pinned at 254, not 255, so a change in the rounding shows up in this row.
    QTest::newRow("white under half black") << QColor(255, 255, 255) << QColor(0, 0, 0, 128)
                                            << QColor(127, 127, 127, 254);
    QTest::newRow("opaque upper wins") << QColor(10, 20, 30) << QColor(200, 100, 50) << QColor(200, 100, 50);
    QTest::newRow("transparent upper keeps lower") << QColor(10, 20, 30) << QColor(200, 100, 50, 0)
                                                   << QColor(10, 20, 30);
    // With no opacity on either side there is no colour to give, and an invalid QColor is
    // expected.
    QTest::newRow("both transparent") << QColor(0, 0, 0, 0) << QColor(255, 0, 0, 0) << QColor();
}

void tst_PdfCommonUi::newColor()
{
    QFETCH(QColor, lower);
    QFETCH(QColor, upper);
    QFETCH(QColor, expected);
    const QColor result = PdfCommon::GetNewColor(lower, upper);
    // An invalid QColor still returns a number from rgba(), so validity is compared by itself
    // first and the channels just for rows that expect a colour.
    QCOMPARE(result.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(result.rgba(), expected.rgba());
}

void tst_PdfCommonUi::colorsSimilar()
{
    // The blue channels differ by 5, which a tolerance of 5 accepts and one of 4 refuses, so the
    // limit is inclusive. The third check has alpha 10 against 255 with a tolerance of 0 and still
    // passes, so alpha plays no part.
    QVERIFY(PdfCommon::areColorsSimilar(QColor(255, 0, 0), QColor(255, 0, 5), 5));
    QVERIFY(!PdfCommon::areColorsSimilar(QColor(255, 0, 0), QColor(255, 0, 5), 4));
    QVERIFY(PdfCommon::areColorsSimilar(QColor(255, 0, 0, 10), QColor(255, 0, 0, 255), 0));
    QCOMPARE(PdfCommon::CalculateRGBAValue(1.0f, 0.5f, 1.0f, 0.0f), 0.5f);
}

void tst_PdfCommonUi::byteStringRoundTrip()
{
    const QByteArray data = QByteArray("hello, hello, hello").repeated(20);
    const QString text = PdfCommon::ByteToString(data);
    // Compares the bytes after the way there and back, not the text in between, so the two
    // functions have to change together.
    QCOMPARE(PdfCommon::StringToByte(text), data);
    // Text that cannot be decoded gives an empty array.
    QVERIFY(PdfCommon::StringToByte(QStringLiteral("not base64 at all!")).isEmpty());
}

void tst_PdfCommonUi::crc32()
{
    QByteArray check("123456789");
    // The nine digits are the customary check input for CRC-32, and this is its well-known result.
    QCOMPARE(PdfCommon::Crc_32(check, 0), 0xCBF43926u);
    QByteArray first("1234"), second("56789"), empty;
    // The checksum of the first part is the seed for the second, so data can be processed in
    // pieces: "1234" followed by "56789" must equal a single pass over all nine digits. With no
    // data the seed comes back unchanged, as the next line checks.
    QCOMPARE(PdfCommon::Crc_32(second, PdfCommon::Crc_32(first, 0)), 0xCBF43926u);
    QCOMPARE(PdfCommon::Crc_32(empty, 0x1234u), 0x1234u);
}

void tst_PdfCommonUi::loadSvg()
{
    const QString path = m_dir.filePath(QStringLiteral("box.svg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
               "<rect width='10' height='10' fill='#ff0000'/></svg>");
    file.close();
    const QImage drawn = PdfCommon::LoadSvg(path, QSize(20, 30)).toImage();
    QCOMPARE(drawn.size(), QSize(20, 30));
    // The square picture has to be stretched to 20x30. If its aspect ratio were kept, it would
    // cover at most 20x20 and this far corner would not be red.
    QCOMPARE(QColor(drawn.pixel(19, 29)), QColor(255, 0, 0));

    // A file that does not exist still gives a pixmap of the requested size, fully transparent, so
    // the caller's layout does not change.
    const QImage missing = PdfCommon::LoadSvg(m_dir.filePath(QStringLiteral("none.svg")), 8, 8).toImage();
    QCOMPARE(missing.size(), QSize(8, 8));
    QCOMPARE(qAlpha(missing.pixel(4, 4)), 0);
}

void tst_PdfCommonUi::openDialogsRememberFolder()
{
    const QString desktop = QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).absolutePath();
    // The desktop is the expected start folder, and a dialog can start there only if it exists.
    QDir().mkpath(desktop);
    const QString folder = m_dir.filePath(QStringLiteral("docs"));
    QVERIFY(QDir().mkpath(folder));
    const QString pdf = folder + QStringLiteral("/a.pdf");
    // Opening for writing creates an empty file, and the temporary QFile closes it at once. The
    // open dialog accepts only files that exist.
    QFile(pdf).open(QIODevice::WriteOnly);

    // The configuration store is loaded, as it is at start-up; it gives the dialogs their memory.
    QVERIFY(Singleton<PDFClientConfig>::instance());
    QString startedIn;
    // A cancelled dialog remembers nothing.
    answerFileDialog(&startedIn, QString());
    QVERIFY(PdfCommon::getOpenFileName(nullptr, QStringLiteral("Open"), QStringLiteral("PDF (*.pdf)")).isEmpty());
    QCOMPARE(startedIn, desktop);

    answerFileDialog(&startedIn, pdf);
    QCOMPARE(PdfCommon::getOpenFileName(nullptr, QStringLiteral("Open"), QStringLiteral("PDF (*.pdf)")), pdf);
    // Still the desktop, because the cancelled dialog before stored nothing. The choice just made
    // is what fills lastOpenDir.
    QCOMPARE(startedIn, desktop);
    QCOMPARE(Singleton<PDFClientConfig>::instance()->appCfg()->getSaveParam().lastOpenDir, folder);

    // The dialogs for several files and for a folder start where the one for a single file ended,
    // so all three share the remembered folder.
    answerFileDialog(&startedIn, pdf);
    QCOMPARE(PdfCommon::getOpenFileNames(nullptr, QStringLiteral("Open"), QStringLiteral("PDF (*.pdf)")),
             QStringList{pdf});
    QCOMPARE(startedIn, folder);

    answerFileDialog(&startedIn, folder);
    const QString chosen = PdfCommon::getExistingDirectory(nullptr, QStringLiteral("Folder"), QFileDialog::ShowDirsOnly);
    QCOMPARE(startedIn, folder);
    // The folder comes back with a slash at its end, so callers can append a file name directly.
    QCOMPARE(chosen, folder + QLatin1Char('/'));
}

void tst_PdfCommonUi::saveDialogUsesItsOwnFolder()
{
    const QString saveFolder = m_dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(saveFolder));
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    // This is a copy, so the new folder counts only after setSaveParam() hands it back.
    SaveParamStruct param = config->getSaveParam();
    param.lastSaveDir = saveFolder;
    config->setSaveParam(param);

    QString startedIn;
    const QString target = saveFolder + QStringLiteral("/copy.pdf");
    answerFileDialog(&startedIn, target);
    // The suggested path is empty, which makes the dialog start in the remembered save folder.
    QCOMPARE(PdfCommon::getSaveFileName(nullptr, QStringLiteral("Save"), QStringLiteral("PDF Files (*.pdf)"),
                                        QString()),
             target);
    QCOMPARE(startedIn, saveFolder);
    QCOMPARE(config->getSaveParam().lastSaveDir, saveFolder);
    // Saving must not move the folder that the open dialogs start in.
    QVERIFY(config->getSaveParam().lastOpenDir != saveFolder);
}

void tst_PdfCommonUi::saveDialogAddsTheExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("no extension") << "noext" << "noext.pdf";
    QTest::newRow("the filter's") << "report.pdf" << "report.pdf";
    // An extension the user typed is kept even if it does not match the filter: the result is
    // notes.txt, not notes.txt.pdf.
    QTest::newRow("another one") << "notes.txt" << "notes.txt";
}

void tst_PdfCommonUi::saveDialogAddsTheExtension()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    const QString folder = m_dir.filePath(QStringLiteral("named"));
    QVERIFY(QDir().mkpath(folder));
    QString startedIn;
    // The name is chosen in place of the suggested doc.pdf, so the result shows what happens to
    // typed names.
    answerFileDialog(&startedIn, folder + QLatin1Char('/') + typed);
    QCOMPARE(PdfCommon::getSaveFileName(nullptr, QStringLiteral("Save"), QStringLiteral("PDF Files (*.pdf)"),
                                        folder + QStringLiteral("/doc.pdf")),
             folder + QLatin1Char('/') + saved);
}

void tst_PdfCommonUi::activeWindowShowsIt()
{
    QWidget window;
    window.showMaximized();
    window.showMinimized();
    // Window state changes may arrive later through the event loop, so the test waits for them
    // here and after the activation.
    QTRY_VERIFY(window.isMinimized());
    PdfCommon::activeWindow(&window);
    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
    // A null window has to be tolerated; the check is simply that the call returns.
    PdfCommon::activeWindow(nullptr);
}

// A folder that no longer exists would make the dialog start in the working folder, the program's own: the
// remembered open folder falls back to the desktop (or Documents, or home), a suggested save path to the
// remembered save folder.
void tst_PdfCommonUi::dialogsStartInAFolderThatExists()
{
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    const QString saveFolder = m_dir.filePath(QStringLiteral("saves"));
    QVERIFY(QDir().mkpath(saveFolder));
    SaveParamStruct param = config->getSaveParam();
    // This folder was never created, which looks the same to the dialog as one deleted since the
    // last run.
    param.lastOpenDir = m_dir.filePath(QStringLiteral("removed"));
    param.lastSaveDir = saveFolder;
    config->setSaveParam(param);

    // The candidates go from the least to the most preferred and each existing one overwrites the
    // last. The desktop wins over Documents, and home remains when neither is there.
    QString expected = QDir::homePath();
    for (const QString &folder : {QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                  QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)}) {
        if (QFileInfo(folder).isDir())
            expected = folder;
    }
    QString startedIn;
    answerFileDialog(&startedIn, QString());
    QVERIFY(PdfCommon::getOpenFileName(nullptr, QStringLiteral("Open"), QStringLiteral("PDF (*.pdf)")).isEmpty());
    QCOMPARE(startedIn, QDir(expected).absolutePath());

    // The folder in the suggested path does not exist, so the dialog must start in lastSaveDir.
    // Cancelling returns an empty name, and the start folder is what the test is after.
    answerFileDialog(&startedIn, QString());
    QVERIFY(PdfCommon::getSaveFileName(nullptr, QStringLiteral("Save"), QStringLiteral("PDF Files (*.pdf)"),
                                       m_dir.filePath(QStringLiteral("gone/report.pdf")))
                .isEmpty());
    QCOMPARE(startedIn, saveFolder);
}

VYX_TEST_MAIN(tst_PdfCommonUi)
#include "tst_pdfcommonui.moc"
