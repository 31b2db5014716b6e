// The document ribbon's conversion commands: which target each control opens and which events it sends first; the
// OCR command's save question.
#include "ribbontab.h"
#include "services/analytics/gadealer.h"

#include "app/afterfirstpaint.h"
#include "app/publicmodulemanager.h"
#include "app/singleton.h"
#include "convert/batch/batchconvert.h"
#include "convert/batch/convertitem.h"
#include "convert/convertbusinesscontroller.h"
#include "convert/convertinstance.h"
#include "convert/createpdfmenu.h"
#include "convert/ocr/ocrdownloadprocess.h"
#include "convert/ocr/ocrwidget.h"
#include "support/testmain.h"
#include "widgets/dialogmgr.h"
#include "widgets/textdialogwidget.h"

#include "fixtures/pdffixtures.h"
#include "support/testenv.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QResource>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Returns everything the recording plug-in has noted so far, each event as category/action/first
// label. An event without labels keeps its last slash: Convert and ToWord give "Convert/ToWord/".
// The list is not cleared between tests, so callers note its size before an action and look only
// at what comes after.
QStringList analyticsEvents()
{
    QObject *plugin = PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin"));
    QVariantList all;
    // A direct call is needed to get a return value back. A missing plug-in or method gives an
    // empty list, which looks the same as no events; initTestCase therefore checks that the
    // plug-in is there.
    if (!plugin || !QMetaObject::invokeMethod(plugin, "events", Qt::DirectConnection, Q_RETURN_ARG(QVariantList, all)))
        return {};
    QStringList events;
    for (const QVariant &event : std::as_const(all)) {
        const QVariantMap map = event.toMap();
        events << map.value(QStringLiteral("category")).toString() + QLatin1Char('/')
                      + map.value(QStringLiteral("action")).toString() + QLatin1Char('/')
                      + map.value(QStringLiteral("labels")).toStringList().value(0);
    }
    return events;
}

// Compares the whole text, with the ampersand of the shortcut: the tab's action is "&To Word", the
// one in the Home menu "To Word". The first match wins; without one the result is null, which
// callers must check.
QAction *entry(const QList<QAction *> &actions, const QString &text)
{
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Answers the next information or question box with button; records its text.
void answerNextBox(int button, QString *text)
{
    // On the heap, because this function returns before the box opens. The timer looks again every
    // 5 ms until it has answered one box and then deletes itself, so text has to stay valid until
    // then.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, text] {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *box = qobject_cast<TextDialogWidget *>(widget);
            if (!box || !box->isVisible())
                continue;
            *text = box->textLabel()->text();
            // The text is read before the button is pressed, while the box is sure to be still
            // there.
            box->DialogBtnSlot(button);
            timer->deleteLater();
            return;
        }
    });
    timer->start(5);
}

} // namespace

// The ribbon is new in each test, but the batch window, the list of events and the OCR install are
// shared by the whole process. Tests therefore close what they open and compare only events of
// their own.
class tst_RibbonConvert : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_pdf;

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
        // The recording plug-in answers to the name EGaPlugin, so events sent by the ribbon end up
        // in a list that analyticsEvents() can read.
        PublicModuleManager::addPlugin(QStringLiteral(TEST_PLUGIN_DIR "/recording"), {});
        // These tests read what the events carry: the user has agreed to send them.
        GaDealer::setConsented(true);
        QVERIFY(PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin")));
        // The ribbons here are made after start-up's first page, as any but the first one.
        AfterFirstPaint::markDone();
        m_pdf = PdfFixtures::writePages(m_dir.path(), "convert.pdf", PdfFixtures::numberedPages(2));
        QVERIFY(!m_pdf.isEmpty());
    }

    void cleanupTestCase()
    {
        // Both are widgets held by static instances; they have to go while the application object
        // still exists, and here they go before the engine stops.
        OcrWidget::releaseInstance();
        OcrDownloadProcess::releaseInstance();
        QVERIFY(testenv::stopEngine());
    }

    void targetsAndEvents_data()
    {
        // "where" names the place the control is looked up in and "text" its exact text there.
        // "type" is the target number the batch window must report, and "events" the complete list
        // expected, in order.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("events");

        // The source event that comes first for commands of the Convert tab and its More menu. The
        // rows for PDF/A, EPUB and the batch command expect no event at all.
        const QString e1 = QStringLiteral("Convert/ConvertSource/FromConvertModule");
        QTest::newRow("to word") << "convert" << "&To Word" << 0 << QStringList{e1, "Convert/ToWord/"};
        QTest::newRow("to excel") << "convert" << "&To Excel" << 2 << QStringList{e1, "Convert/ToExcel/"};
        QTest::newRow("to powerpoint") << "convert" << "&To Powerpoint" << 4 << QStringList{e1, "Convert/ToPPT/"};
        QTest::newRow("to image") << "convert" << "&To Image" << 6 << QStringList{e1, "Convert/ToImage/"};
        QTest::newRow("to pdf/a") << "convert" << "&To PDF/A" << 14 << QStringList();
        // The batch command names no target of its own and expects 0, the same number as Word.
        QTest::newRow("batch") << "convert" << "&Batch Convert" << 0 << QStringList();
        QTest::newRow("more: rtf") << "more" << "To RTF" << 12 << QStringList{e1, "Convert/ToRTF/"};
        QTest::newRow("more: epub") << "more" << "To EPUB" << 13 << QStringList();
        QTest::newRow("more: text") << "more" << "To Text" << 11 << QStringList{e1, "Convert/ToTXT/"};
        QTest::newRow("home: to word") << "office" << "To Word" << 0 << QStringList{"Home/ToOffice/"};
        QTest::newRow("home: to image") << "home" << "&To Image" << 6 << QStringList{"Home/ToImage/"};
        QTest::newRow("export: word") << "export" << "Word" << 0
                                      << QStringList{"File/Export/Word", "Convert/ConvertSource/FromFileExport"};
        // From the export menu RTF sends its target event after the source event, while Word and
        // PDF/A stop at the source event.
        QTest::newRow("export: rtf") << "export" << "RTF" << 12
                                     << QStringList{"File/Export/RTF", "Convert/ConvertSource/FromFileExport",
                                                    "Convert/ToRTF/"};
        QTest::newRow("export: pdf/a") << "export" << "PDF/A" << 14
                                       << QStringList{"File/Export/PDF/A", "Convert/ConvertSource/FromFileExport"};
    }

    // Each control opens the batch conversion with the document and its target, after its own events.
    void targetsAndEvents()
    {
        QFETCH(QString, where);
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(QStringList, events);

        ribbontest::Fixture tab(m_pdf);
        QVERIFY(tab.opened);
        DocPageRibbonTabBar *ribbon = tab.ribbon;
        // The Home image command is fetched directly; for it the text serves only the failure
        // message. The other places search a list, and an unknown text leaves the pointer null.
        QAction *action = nullptr;
        if (where == QLatin1String("convert"))
            action = entry(ribbon->convertActions(), text);
        else if (where == QLatin1String("more"))
            action = entry(ribbon->convertMoreMenu()->actions(), text);
        else if (where == QLatin1String("office"))
            action = entry(ribbon->toOfficeMenu()->actions(), text);
        else if (where == QLatin1String("home"))
            action = ribbon->toImageAction();
        else
            action = entry(ribbon->exportMenu()->actions(), text);
        QVERIFY2(action && action->isEnabled(), qPrintable(text));
        // Brings up the tab the control belongs to. Export commands are on neither tab and run
        // with the Convert tab in front.
        ribbon->setCurrentPageIndex(where == QLatin1String("office") || where == QLatin1String("home")
                                        ? vyx::TabHome
                                        : vyx::TabConvert);
        const qsizetype before = analyticsEvents().size();
        action->trigger();
        // Compared straight after the trigger, so the events must be sent before it returns; only
        // the window may take longer. The lists must be equal, so an extra event fails as well.
        QCOMPARE(analyticsEvents().mid(before), events);
        QSharedPointer<BatchConvert> batch = Singleton<ConvertInstance>::instance()->GetBatchConvert();
        QTRY_VERIFY(batch->isVisible());
        QCOMPARE(batch->convertType(), type);
        // Exactly one row: documents left over from an earlier run would show up here.
        QCOMPARE(batch->rowCount(), 1);
        QCOMPARE(batch->row(0)->filePath(), m_pdf);
        // The window is shared, so the next row may start only when it is hidden again.
        // modifiedDocumentAsksToSave() also relies on finding it closed and without rows.
        batch->DialogCloseClicked();
        QTRY_VERIFY(!batch->isVisible());
    }

    void convertTabLayout()
    {
        ribbontest::Fixture tab(m_pdf);
        QStringList texts;
        for (QAction *action : tab.ribbon->convertActions())
            texts << action->text();
        // The order counts as well as the texts, and the submenus "&Create PDF" and "&More" have
        // their places among the commands.
        QCOMPARE(texts, QStringList({"&Create PDF", "&To Word", "&To Excel", "&To Powerpoint", "&To Image",
                                     "&To PDF/A", "&More", "&Batch Convert"}));
        // Hand and Select are shared with the other tabs.
        QVERIFY(ribbontest::controlOn(tab.ribbon, vyx::TabConvert, tab.ribbon->handAction()));
        QVERIFY(ribbontest::controlOn(tab.ribbon, vyx::TabConvert, tab.ribbon->selectAction()));
        QVERIFY(tab.ribbon->ocrAction()->isEnabled());
        QVERIFY(tab.ribbon->createPdfMenu());
    }

    // A modified document is saved first: the conversion opens only after the save, from the main window. Not
    // saving opens it at once, on what was saved.
    void modifiedDocumentAsksToSave_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");
        // The action the save signal must carry, or -1 when no save may be asked for.
        QTest::addColumn<int>("saveAction");
        QTest::addColumn<bool>("opensNow");
        QTest::newRow("convert, yes") << "convert" << int(DialogDef::DIALOG_BTN_YES) << int(SaveActionConvert)
                                      << false;
        QTest::newRow("convert, no") << "convert" << int(DialogDef::DIALOG_BTN_NO) << -1 << true;
        // The answer 0 is passed to the box as it stands; it has to lead to a save, while
        // cancelling leads neither to a save nor to a conversion.
        QTest::newRow("ocr, saving") << "ocr" << 0 << int(SaveActionOcr) << false;
        QTest::newRow("ocr, cancel") << "ocr" << int(DialogDef::DIALOG_BTN_CANCEL) << -1 << false;
    }

    void modifiedDocumentAsksToSave()
    {
        QFETCH(QString, command);
        QFETCH(int, answer);
        QFETCH(int, saveAction);
        QFETCH(bool, opensNow);

        ribbontest::Fixture tab(m_pdf);
        QVERIFY(tab.opened);
        ConvertBusinessController *convert = Singleton<ConvertInstance>::instance()->GetConvert();
        // The conversion side has to know the document before a command can run on it.
        convert->insertDocBC(tab.controller);
        // Makes the document count as modified without an edit, so the file shared by all tests
        // keeps its content.
        tab.controller->setNoUndoModify(true);
        QSignalSpy save(tab.controller->signalCenter().data(), &SignalCenter::saveFile);
        QString question;
        // Has to be set up before the command: the box holds the command up until it is answered,
        // and the question is checked as soon as the command returns.
        answerNextBox(answer, &question);
        if (command == QLatin1String("ocr"))
            tab.ribbon->ocrAction()->trigger();
        else
            tab.ribbon->slotToWord(false);
        // Done before the checks, because a failing check leaves the function at once and the
        // controller would stay registered after the Fixture is gone.
        convert->removeDocBC(tab.controller);
        QVERIFY(!question.isEmpty());
        QCOMPARE(save.size(), saveAction < 0 ? 0 : 1);
        // The first argument of the signal tells what is to follow the save, so the conversion or
        // the OCR can go on from there.
        if (saveAction >= 0)
            QCOMPARE(int(save.first().first().value<SaveRspAction>()), saveAction);
        QSharedPointer<BatchConvert> batch = Singleton<ConvertInstance>::instance()->GetBatchConvert();
        // No waiting here: "no" must have opened the window already, and "yes" must not have
        // opened it before the save. An unopened window must hold no rows either.
        QCOMPARE(batch->isVisible(), opensNow);
        QCOMPARE(batch->rowCount(), opensNow ? 1 : 0);
        if (opensNow)
            batch->DialogCloseClicked();
    }

    // The install's reports each put the top-right action into its state; only a download under way or done shows.
    void ocrDownloadActionFollowsTheInstall_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("state");
        // One flag stands for four things that go together: the button is visible, the action is
        // enabled, it has an icon, and the install is under way or done.
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("tip");
        QTest::newRow("dialog hidden") << "hiding" << "OcrDowning" << true << "Downloading";
        QTest::newRow("completed") << "complete" << "OcrDownComplete" << true << "download completes";
        // A failure still sets its tip although the button is hidden; a cancelled install leaves
        // the tip empty.
        QTest::newRow("failed") << "error" << "OcrDownError" << false << "download error";
        QTest::newRow("cancelled") << "cancel" << "OcrDownCancel" << false << "";
        // Progress alone does not bring the action up: the number is kept, but the state stays
        // "Hide" until the dialog reports that it is hidden.
        QTest::newRow("progress while hidden") << "progress" << "Hide" << false << "";
    }

    void ocrDownloadActionFollowsTheInstall()
    {
        QFETCH(QString, report);
        QFETCH(QString, state);
        QFETCH(bool, shown);
        QFETCH(QString, tip);

        ribbontest::Fixture tab(m_pdf);
        QAction *action = tab.ribbon->ocrDownloadAction();
        QToolButton *button = tab.ribbon->rightButton(action);
        QVERIFY(action && button);
        QCOMPARE(action->property("state").toString(), QStringLiteral("Hide"));
        QVERIFY(!button->isVisible());
        // The reports come from one process-wide install; a ribbon shown before them starts hidden.
        OcrDownloadProcess *download = OcrDownloadProcess::getInstance().data();
        if (report == QLatin1String("hiding"))
            Q_EMIT download->ocrDownloadProcessHiding();
        else if (report == QLatin1String("complete"))
            Q_EMIT download->ocrFileDownloadCompletes();
        else if (report == QLatin1String("error"))
            Q_EMIT download->ocrDownLoadError();
        else if (report == QLatin1String("cancel"))
            Q_EMIT download->ocrDownloadCancel();
        else
            Q_EMIT download->ocrDownLoadProgress(40);
        // The state may be set a little later, so it is waited for; the rest must be in place
        // together with it and is read at once.
        QTRY_COMPARE(action->property("state").toString(), state);
        QCOMPARE(button->isVisible(), shown);
        QCOMPARE(action->isEnabled(), shown);
        QCOMPARE(action->toolTip(), tip);
        QCOMPARE(action->icon().isNull(), !shown);
        if (report == QLatin1String("progress"))
            QCOMPARE(tab.ribbon->ocrDownloadPercent(), 40);
    }

    // The install's dialog is a window of its own: a ribbon made at start-up leaves it unmade until page 1 is
    // painted, then follows the install as any other.
    void startUpRibbonFollowsTheInstallAfterPageOne()
    {
        // Searches the top-level widgets, since asking getInstance() could make the very window
        // whose absence is being checked.
        const auto installWindowMade = [] {
            const QList<QWidget *> windows = QApplication::topLevelWidgets();
            return std::any_of(windows.begin(), windows.end(),
                               [](QWidget *w) { return qobject_cast<OcrDownloadProcess *>(w) != nullptr; });
        };
        // Earlier tests have made the install window and marked the first paint as done. Both are
        // undone before the Fixture is made, because the new ribbon has to find the process as it
        // is at start-up.
        OcrDownloadProcess::releaseInstance();
        QVERIFY(!installWindowMade());
        AfterFirstPaint::reset();
        ribbontest::Fixture tab(m_pdf);
        QVERIFY(tab.opened);
        QAction *action = tab.ribbon->ocrDownloadAction();
        // Opening a document and asking for the action must not have made the window either.
        QVERIFY(!installWindowMade());
        QCOMPARE(action->property("state").toString(), QStringLiteral("Hide"));

        // Lets the ribbon catch up, and also puts the process back into the state the following
        // tests expect.
        AfterFirstPaint::markDone();
        QTRY_VERIFY(installWindowMade());
        // Reaches the ribbon only if it connected itself to the new window; the state is read
        // right after, without waiting.
        Q_EMIT OcrDownloadProcess::getInstance()->ocrDownloadProcessHiding();
        QCOMPARE(action->property("state").toString(), QStringLiteral("OcrDowning"));
        QVERIFY(tab.ribbon->rightButton(action)->isVisible());
    }

    // While the install runs behind a hidden dialog, the action shows its progress as a ring drawn clockwise from
    // twelve o'clock, and a click brings the dialog back.
    void ocrDownloadActionShowsProgressAndTheDialog()
    {
        ribbontest::Fixture tab(m_pdf);
        QAction *action = tab.ribbon->ocrDownloadAction();
        QSharedPointer<OcrDownloadProcess> download = OcrDownloadProcess::getInstance();
        // The dialog must report itself hidden first: progress on its own leaves the action
        // without an icon, and there would be no ring to look at.
        Q_EMIT download->ocrDownloadProcessHiding();
        Q_EMIT download->ocrDownLoadProgress(50);
        // The picture may differ in size from the one asked for, so the points below are worked
        // out from its real width and height.
        const QImage ring = action->icon().pixmap(QSize(32, 32)).toImage();
        // Half way: twelve to three o'clock green, nine o'clock still grey.
        for (const QPoint &at : {QPoint(ring.width() / 2, 1), QPoint(ring.width() - 2, ring.height() / 2)}) {
            // 50 % is a turn of 180 degrees. In a picture of 32 by 32 the points are (16, 1) at 0
            // degrees and (30, 16) at 90, both inside the arc. The limits leave room for soft
            // edges.
            const QColor green = ring.pixelColor(at);
            QVERIFY2(green.green() > 150 && green.red() < 100, qPrintable(green.name()));
        }
        // Nine o'clock, (1, 16) in a picture of 32 by 32, lies at 270 degrees and so beyond the
        // arc. Grey here means that red and green are close together and not dark.
        const QColor grey = ring.pixelColor(1, ring.height() / 2);
        QVERIFY2(qAbs(grey.red() - grey.green()) < 40 && grey.green() > 100, qPrintable(grey.name()));

        // Starts from another tab, so that the jump to Home made by the click can be seen.
        tab.ribbon->setCurrentPageIndex(vyx::TabConvert);
        action->trigger();
        QCOMPARE(tab.ribbon->currentPageIndex(), int(vyx::TabHome));
        QVERIFY(DialogMgr::dialogFrame(download->GetDialogID()));
        QCOMPARE(action->property("state").toString(), QStringLiteral("Hide"));
        QVERIFY(!tab.ribbon->rightButton(action)->isVisible());
        // The install dialog is shared and would otherwise stay open into the next test.
        DialogMgr::DialogHide(download);
    }

    // After the install a click starts the OCR of the document and hides the action.
    void ocrDownloadActionStartsOcrOnceInstalled()
    {
        ribbontest::Fixture tab(m_pdf);
        QVERIFY(tab.opened);
        QAction *action = tab.ribbon->ocrDownloadAction();
        // Only the report is sent, nothing is downloaded. It puts the action into the state in
        // which a click starts the OCR.
        Q_EMIT OcrDownloadProcess::getInstance()->ocrFileDownloadCompletes();
        const qsizetype before = analyticsEvents().size();
        bool dialogShown = false;
        // The OCR dialog keeps trigger() from returning, so it has to be closed from a timer that
        // runs meanwhile. The timer and the flag it sets are both local, and the timer is stopped
        // as soon as the click is over.
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            QSharedPointer<OcrWidget> dialog = OcrWidget::getInstance();
            if (dialog && dialog->isVisible()) {
                dialogShown = true;
                // Cancelling ends the dialog without any text recognition being run.
                DialogMgr::DialogHide(dialog->GetDialogID(), DialogDef::DIALOG_BTN_CANCEL);
            }
        });
        closer.start(5);
        action->trigger();
        closer.stop();
        QVERIFY(dialogShown);
        // Looks for this one event among the new ones, as others may come with it.
        QVERIFY(analyticsEvents().mid(before).contains(QStringLiteral("OCRDownload/OCRWindows/")));
        QCOMPARE(action->property("state").toString(), QStringLiteral("Hide"));
        QVERIFY(!action->isEnabled());
        QVERIFY(!tab.ribbon->rightButton(action)->isVisible());
    }
};

VYX_TEST_MAIN(tst_RibbonConvert)
#include "tst_ribbonconvert.moc"
