// The ribbon's tools with the document's annotation mode in place.
#include "ribbon/docpageribbontabbar.h"

#include "annotation/annotmodemanager.h"
#include "annotation/modemanagers.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/docbusinesscontroller.h"
#include "document/bus/signalcenter.h"
#include "support/testmain.h"
#include "view/documentview.h"
#include "view/pageitem.h"
#include "widgets/annotcolormenu.h"
#include "widgets/checkpermissionwidget.h"
#include "widgets/popupcolormenu.h"

#include "fixtures/pdffixtures.h"
#include "ribbontab.h"
#include "support/docsession.h"
#include "support/promptdriver.h"
#include "support/testenv.h"

#include <ribbon/ribboncontrol.h>
#include <ribbon/ribbongroup.h>
#include <ribbon/ribbonpage.h>

#include <QCursor>
#include <QMouseEvent>
#include <QPushButton>
#include <QResource>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

using ribbontest::clickOn;
using ribbontest::Fixture;

// Each test opens its own Fixture on one of the PDFs written in initTestCase. The client
// preferences are process-wide, so a colour picked in one test is still set when the next one
// starts.
class tst_RibbonAnnotMode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        // The managers have to be in place before a Fixture opens a document: the tests fetch the
        // managers of PDFModeRead and PDFModeAnnot from the controller and cast them to their
        // concrete classes.
        installModeManagers();
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
        QVERIFY(m_dir.isValid());
        m_file = PdfFixtures::writePages(m_dir.path(), "three.pdf", PdfFixtures::numberedPages(3));
        m_text = PdfFixtures::writePages(m_dir.path(), "text.pdf", PdfFixtures::knownTextPages(2));
        PdfFixtures::Security noComment;
        noComment.ownerPassword = QStringLiteral("owner");
        // -4 has every bit set but the lowest two; taking out 32 (bit 6, the annotating permission
        // of PDF encryption) leaves -36.
        noComment.permissions = -4 & ~32; // everything but annotating
        m_noComment =
            PdfFixtures::writeEncrypted(m_dir.path(), "nocomment.pdf", PdfFixtures::numberedPages(1), noComment);
        // An empty path counts as a file that was not written. Failing here makes Qt Test skip the
        // tests, which would otherwise fail one by one on opening.
        QVERIFY(!m_file.isEmpty() && !m_text.isEmpty() && !m_noComment.isEmpty());
    }

    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    // A markup tool picked in the read mode marks the selected text and arms the tool.
    void markupToolMarksTheReadSelection()
    {
        Fixture f(m_text);
        QVERIFY(f.opened);
        // The drag below has to select text in the read mode, so the cursor and the mode are set
        // first, with no tool armed.
        f.controller->setCursorMode(CursorSelect);
        f.controller->setMode(PDFModeRead, ModeNoTool);
        auto *read = qobject_cast<ReadModeManager *>(f.controller->getModePtr(PDFModeRead).data());
        QVERIFY(read);
        PageItem *page = f.view->getPageItem(0);
        const double y = PdfFixtures::knownTextLineY(0);
        // Takes an x in page coordinates on the first known text line and maps it through the
        // scene to the viewport. The mapping is done anew at each call, so it follows the view's
        // current scroll position and zoom.
        auto at = [&](double x) { return f.view->mapFromScene(page->mapToScene(QPointF(x, y))); };
        QCursor::setPos(f.view->viewport()->mapToGlobal(at(73)));
        QCoreApplication::processEvents();
        auto send = [&](QEvent::Type type, double x) {
            testsupport::sendMouse(*f.view, read, page, type, at(x));
            // Each event may start selection work that ends later; the next one is sent only when
            // the task list is empty, so press, move and release are handled in order.
            QTRY_VERIFY(f.controller->getSelectTaskList().isEmpty());
        };
        // The drag runs from x 73 to x 150 at one height, so it stays within a single text line.
        send(QEvent::MouseMove, 73);
        send(QEvent::MouseButtonPress, 73);
        send(QEvent::MouseMove, 150);
        send(QEvent::MouseButtonRelease, 150);
        // Without selected characters there would be nothing to mark, and the undo count below
        // would fail for a reason that has nothing to do with the tool.
        QVERIFY(!read->charRectHash().isEmpty());
        clickOn(f.ribbon, vyx::TabComment, f.ribbon->underlineAction());
        // Exactly one undo step shows that the click marked the selection. The two checks after it
        // show that the tool also stays armed for the next drag.
        QCOMPARE(f.controller->undoStack()->count(), 1);
        QCOMPARE(f.controller->currentMode(), int(PDFModeAnnot));
        QVERIFY(f.ribbon->underlineAction()->isChecked());
    }

    // A colour picked from a markup tool's menu becomes the colour of that tool, and the menu closes: left open, it
    // would take the first press on the page. A preset closes it itself, a colour of the palette does not.
    void colourMenuSetsTheMarkupColour_data()
    {
        QTest::addColumn<bool>("fromPalette");
        QTest::newRow("preset") << false;
        QTest::newRow("palette") << true;
    }
    void colourMenuSetsTheMarkupColour()
    {
        QFETCH(bool, fromPalette);
        Fixture f(m_file);
        QVERIFY(f.opened);
        auto annot = qSharedPointerObjectCast<AnnotModeManager>(f.controller->getModePtr(PDFModeAnnot));
        QVERIFY(annot);
        AnnotColorMenu *menu = f.ribbon->colorMenu(vyx::AnnotTilde);
        QVERIFY(menu);
        menu->popup(QPoint(0, 0));
        // The menu must really be showing first, or the later check that it is hidden would pass
        // without anything having closed it.
        QTRY_VERIFY(menu->isVisible());
        // The preset row clicks button 3 and expects presetColor(3), so buttons and presets share
        // one numbering. The palette row sends a colour of its own through the palette's signal.
        const QColor picked = fromPalette ? QColor(12, 34, 56) : AnnotColorMenu::presetColor(3);
        if (fromPalette)
            Q_EMIT menu->popupColorMenu()->colorChange(picked);
        else
            menu->button(3)->click();
        // Read without waiting: the menu has to be closed by the time the click or the signal
        // returns.
        QVERIFY(!menu->isVisible());
        QCOMPARE(annot->getAnnotColor(vyx::AnnotTilde), picked);
        QCOMPARE(f.controller->currentMode(), int(PDFModeAnnot));
        // The colour must arrive in three places: the manager's colour for this tool, the
        // annotation to be drawn next, and the stored preferences.
        QCOMPARE(annot->getNextAnnotMode(), int(vyx::AnnotTilde));
        QCOMPARE(annot->getNextAnnot()->color, picked);
        QCOMPARE(Singleton<PDFClientConfig>::instance()->appCfg()->getPreferences().comment.tilde.color, picked);
    }

    // A sticker picked from the picker arms the sticker tool with that image, once; on a document that refuses
    // annotating it asks for the owner password once, and a refusal ends it in the read mode.
    void stickerPickArmsTheToolWithItsImage_data()
    {
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<QString>("password"); // typed into the prompt; empty: cancelled
        QTest::newRow("open document") << false << QString();
        QTest::newRow("restricted, cancelled") << true << QString();
        QTest::newRow("restricted, owner password") << true << QStringLiteral("owner");
    }
    void stickerPickArmsTheToolWithItsImage()
    {
        QFETCH(bool, restricted);
        QFETCH(QString, password);
        Fixture f(restricted ? m_noComment : m_file);
        QVERIFY(f.opened);
        f.host.activateWindow();
        QTRY_VERIFY(f.host.isActiveWindow());
        auto annot = qSharedPointerObjectCast<AnnotModeManager>(f.controller->getModePtr(PDFModeAnnot));
        QVERIFY(annot);
        // Made after the document is open, so only mode changes caused by the pick are counted.
        QSignalSpy modes(f.controller->signalCenter().data(), &SignalCenter::modeChanged);
        // No image is written at this path; the test only follows the path to the next annotation.
        const QString image = m_dir.filePath(QStringLiteral("stickers/star.svg"));
        using Driver = testsupport::PromptDriver<CheckPermissionWidget>;
        // The driver has to exist before the pick, because the prompt is answered while
        // slotStickerMenu() is still running. An empty list of steps is the cancelled case.
        Driver driver(password.isEmpty() ? QList<Driver::Step>{}
                                         : QList<Driver::Step>{{password, DialogDef::DIALOG_BTN_OK}});
        f.ribbon->slotStickerMenu(image);
        // A second prompt, for instance one for the mode and one for the tool, would make this 2.
        QCOMPARE(driver.prompts, restricted ? 1 : 0);
        if (restricted && password.isEmpty()) {
            QCOMPARE(f.controller->currentMode(), int(PDFModeRead));
            return;
        }
        QCOMPARE(f.controller->currentMode(), int(PDFModeAnnot));
        QCOMPARE(annot->getNextAnnotMode(), int(vyx::AnnotStickerType));
        // staticCast does not check the type at run time; the comparison above ends the test first
        // if the next annotation is of another kind.
        QCOMPARE(annot->getNextAnnot().staticCast<vyx::AnnotSticker>()->imagePath, image);
        QCOMPARE(modes.count(), 1);
    }

private:
    // Deletes itself and the PDFs in it when the test object goes.
    QTemporaryDir m_dir;
    QString m_file;
    QString m_text;
    QString m_noComment;
};

VYX_TEST_MAIN(tst_RibbonAnnotMode)
#include "tst_ribbonannotmode.moc"
