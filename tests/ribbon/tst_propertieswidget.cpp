/*
 * Opens generated PDF files and checks what the document properties dialog shows and what its
 * apply button changes. A test builds a DocBusinessController, waits for the file to open, hands
 * the controller to a ProPertiesWidget and calls initData() to fill the fields. Applying pushes
 * one step on the controller's undo stack and finishes in tasks, so the tests wait until no task
 * is pending before they read the document. The engine and the Framework singleton are set up once
 * for the whole class, and the tests that open a document release their controller at the end.
 */
#include "ribbon/propertieswidget.h"
#include "support/testenv.h"

#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/savetestsupport.h"
#include "support/testmain.h"
#include "widgets/checkpermissionwidget.h"

#include "fixtures/pdffixtures.h"

#include <pdfengine/idocument.h>
#include <pdfengine/vyxengine.h>

#include <QDir>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

using namespace savetest;

namespace {
// Printing and copying allowed, everything else forbidden.
constexpr int kPrintAndCopy = -3884;
} // namespace

class tst_ProPertiesWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Both paths are set once in initTestCase() and shared by the tests. The edits are made to the
    // opened document and no test here calls a save, so later tests can expect the file's first
    // values.
    QString m_plain;
    QString m_restricted;

    // A missing field gives a text of its own instead of a null pointer, so it fails the
    // comparison readably and cannot pass for a field that is there but empty.
    static QString text(ProPertiesWidget &widget, const char *name)
    {
        QLineEdit *edit = widget.findChild<QLineEdit *>(QString::fromLatin1(name));
        return edit ? edit->text() : QStringLiteral("<missing>");
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The engine is started before the Framework singleton is created and before any document
        // is opened.
        QVERIFY(VYX_Init());
        Singleton<Framework>::instance();
        m_plain = PdfFixtures::writePages(m_dir.path(), "plain.pdf", PdfFixtures::numberedPages(3));
        PdfFixtures::Security restricted;
        // Only the owner password is set, so the file opens with its restrictions in force.
        restricted.ownerPassword = "owner";
        restricted.permissions = kPrintAndCopy;
        m_restricted =
            PdfFixtures::writeEncrypted(m_dir.path(), "restricted.pdf", PdfFixtures::numberedPages(1), restricted);
        QVERIFY(!m_plain.isEmpty() && !m_restricted.isEmpty());
    }

    void cleanupTestCase()
    {
        QVERIFY(testenv::stopEngine());
    }

    void fileSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        // Sizes below one kilobyte are shown in KB as well: 500 / 1024 is 0.488, rounded to 0.49.
        QTest::newRow("500 B") << qint64(500) << "0.49 KB";
        // The unit is chosen from the byte count before rounding. 1048575 is one byte short of a
        // megabyte, so it stays in KB, and 1023.999 then rounds to 1024.00; the row one byte short
        // of a gigabyte does the same in MB.
        QTest::newRow("just under a megabyte") << qint64(1048575) << "1024.00 KB";
        QTest::newRow("a megabyte") << qint64(1048576) << "1.00 MB";
        QTest::newRow("just under a gigabyte") << qint64(1073741823) << "1024.00 MB";
        QTest::newRow("a gigabyte") << qint64(1073741824) << "1.00 GB";
    }

    void fileSizes()
    {
        QFETCH(qint64, bytes);
        QTEST(ProPertiesWidget::computeFileSize(bytes), "expected");
    }

    void pageSizesAndVersions()
    {
        // Page sizes come in points, 72 to the inch, and an inch is 25.4 mm: 595.276 / 72 * 25.4
        // gives 210. Letter's 612 points give 215.9, shown as 216.
        const QSizeF a4 = ProPertiesWidget::pageSizeIn(595.276, 841.89, 1.0, "mm");
        QCOMPARE(QString::number(a4.width(), 'f', 0), QStringLiteral("210"));
        QCOMPARE(QString::number(a4.height(), 'f', 0), QStringLiteral("297"));
        const QSizeF letter = ProPertiesWidget::pageSizeIn(612, 792, 1.0, "mm");
        QCOMPARE(QString::number(letter.width(), 'f', 0), QStringLiteral("216"));
        QCOMPARE(QString::number(letter.height(), 'f', 0), QStringLiteral("279"));
        // The argument is ten times the version, so 14 reads as 1.4. For 20 the text has no
        // trailing ".0".
        QCOMPARE(ProPertiesWidget::versionText(14.0f), QStringLiteral("PDF-1.4"));
        QCOMPARE(ProPertiesWidget::versionText(20.0f), QStringLiteral("PDF-2"));
    }

    void showsTheDocumentAndAppliesAnUndoableChange()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, m_plain), OpenResult::Opened);
        QSharedPointer<ProPertiesWidget> widget(new ProPertiesWidget(controller));
        widget->initData();
        QCOMPARE(text(*widget, "d_fileNameEdit"), QStringLiteral("plain.pdf"));
        QCOMPARE(text(*widget, "d_filePathEdit"), m_plain);
        QCOMPARE(text(*widget, "d_numberEdit"), QStringLiteral("3"));
        QCOMPARE(text(*widget, "d_pageSizeEdit"), QStringLiteral("216mm x 279mm"));
        QCOMPARE(text(*widget, "d_fileSizeEdit"), ProPertiesWidget::computeFileSize(QFileInfo(m_plain).size()));
        // The nine permission fields share one object name, so they are found as a list and told
        // apart by position alone. This file is not encrypted, hence nothing is refused.
        const QList<QLineEdit *> permissions = widget->findChildren<QLineEdit *>(QStringLiteral("s_Edits"));
        QCOMPARE(permissions.size(), 9);
        for (QLineEdit *edit : permissions)
            QCOMPARE(edit->text(), QStringLiteral("Allowed"));
        // A value longer than its field shows its start.
        for (QLineEdit *edit : widget->findChildren<QLineEdit *>())
            QVERIFY2(edit->cursorPosition() == 0, qPrintable(edit->objectName() + QLatin1Char(' ') + edit->text()));

        widget->findChild<QLineEdit *>("d_titleEdit")->setText("Edited title");
        widget->findChild<QLineEdit *>("d_authorEdit")->setText("Edited author");
        // Queued before DialogExec(), which blocks; the click then runs in the dialog's own event
        // loop and ends it.
        QTimer::singleShot(0, widget.data(), [&] { widget->findChild<QPushButton *>("fillBtn")->click(); });
        QCOMPARE(DialogMgr::DialogExec(widget, DialogDef::DIALOG_BTN_CLOSE), int(DialogDef::DIALOG_BTN_APPLY));
        // Title and author were both edited, yet they make one undo step, so the single undo()
        // below takes back the whole change.
        QCOMPARE(controller->undoStack()->count(), 1);
        // The change is carried out by tasks after the dialog has closed. Reading docInfo() before
        // they are done could still give the old values.
        QVERIFY(QTest::qWaitFor([&] { return controller->pendingTasks().isEmpty(); }, 10000));
        QCOMPARE(controller->docInfo().infoMap.value(PdfDocInfo::Title).toString(), QStringLiteral("Edited title"));
        QCOMPARE(controller->docInfo().infoMap.value(PdfDocInfo::Author).toString(), QStringLiteral("Edited author"));

        // Reopened: the document's values again, unapplied edits gone.
        widget->findChild<QLineEdit *>("d_subjectEdit")->setText("not applied");
        widget->initData();
        QCOMPARE(text(*widget, "d_subjectEdit"), QString());
        QCOMPARE(text(*widget, "d_titleEdit"), QStringLiteral("Edited title"));

        controller->undoStack()->undo();
        // Undoing runs through tasks as well and needs the same wait. The file had no title, so
        // the field goes back to empty.
        QVERIFY(QTest::qWaitFor([&] { return controller->pendingTasks().isEmpty(); }, 10000));
        QCOMPARE(controller->docInfo().infoMap.value(PdfDocInfo::Title).toString(), QString());
        controller->release();
    }

    void longValuesAreWrittenWhole()
    {
        QByteArray keywords;
        // One keyword is "kw", five digits and a space, 8 bytes, so 5000 of them make 40000 bytes.
        // The space after the last one is part of the value compared at the end.
        for (int i = 0; i < 5000; ++i)
            keywords += "kw" + QByteArray::number(i).rightJustified(5, '0') + ' ';
        const QString file = PdfFixtures::writeRaw(
            m_dir.path(), "longkw.pdf",
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", "<< /Keywords (" + keywords + ") >>"},
            "/Root 1 0 R /Info 4 0 R");
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, file), OpenResult::Opened);
        QSharedPointer<ProPertiesWidget> widget(new ProPertiesWidget(controller));
        widget->initData();
        widget->findChild<QLineEdit *>("d_titleEdit")->setText("Changed");
        // A QLineEdit holds 32767 characters unless told otherwise, so a field left at that limit
        // would cut off this text of 40000. The keywords are not edited, but as long as that they
        // must come through the apply uncut too.
        const QString pasted = QString(40000, QLatin1Char('s'));
        widget->findChild<QLineEdit *>("d_subjectEdit")->insert(pasted);
        QTimer::singleShot(0, widget.data(), [&] { widget->findChild<QPushButton *>("fillBtn")->click(); });
        QCOMPARE(DialogMgr::DialogExec(widget, DialogDef::DIALOG_BTN_CLOSE), int(DialogDef::DIALOG_BTN_APPLY));
        QVERIFY(QTest::qWaitFor([&] { return controller->pendingTasks().isEmpty(); }, 10000));
        // The engine's document handle is read directly here, so the engine mutex is held
        // meanwhile. It is unlocked before release(), and a failing comparison unlocks it through
        // the locker's destructor.
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        IDocument *doc = controller->doc()->handle();
        QCOMPARE(doc->getKeywords(), keywords);
        QCOMPARE(QString::fromUtf8(doc->getSubject()), pasted);
        QCOMPARE(doc->getTitle(), QByteArray("Changed"));
        locker.unlock();
        controller->release();
    }

    void returnInAFieldApplies_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::newRow("Return in the subject") << "d_subjectEdit" << int(Qt::Key_Return);
        // The keypad key differs from Return in both its code and its modifier, so the test sends
        // it with KeypadModifier.
        QTest::newRow("keypad Enter in the author") << "d_authorEdit" << int(Qt::Key_Enter);
        QTest::newRow("Return in a read-only value") << "d_fileSizeEdit" << int(Qt::Key_Return);
    }

    void returnInAFieldApplies()
    {
        QFETCH(QString, field);
        QFETCH(int, key);
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, m_plain), OpenResult::Opened);
        QSharedPointer<ProPertiesWidget> widget(new ProPertiesWidget(controller));
        widget->initData();
        // Gives the dialog something to apply. In the rows that press the key in another field,
        // the subject must still be stored, so the key applies the whole dialog and not just the
        // field it was pressed in.
        widget->findChild<QLineEdit *>("d_subjectEdit")->setText("Typed subject");
        QLineEdit *edit = widget->findChild<QLineEdit *>(field);
        QVERIFY(edit);
        QTimer::singleShot(0, widget.data(), [&] {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        });
        // Ends a dialog that the key left open.
        const QString id = widget->GetDialogID();
        // Without this a key that does nothing would block the test for good. After five seconds
        // the dialog is ended with 0x7777, which is not the apply answer, so the comparison fails
        // instead.
        QTimer::singleShot(5000, widget.data(), [id] { DialogMgr::DialogHide(id, 0x7777); });
        QCOMPARE(DialogMgr::DialogExec(widget, DialogDef::DIALOG_BTN_CLOSE), int(DialogDef::DIALOG_BTN_APPLY));
        QCOMPARE(controller->undoStack()->count(), 1);
        QVERIFY(QTest::qWaitFor([&] { return controller->pendingTasks().isEmpty(); }, 10000));
        QCOMPARE(controller->docInfo().infoMap.value(PdfDocInfo::Subject).toString(), QStringLiteral("Typed subject"));
        controller->release();
    }

    // The dialog opens with the caret in the title, and Tab walks the fields without stopping at their captions.
    void opensInTheTitleAndTabSkipsCaptions()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, m_plain), OpenResult::Opened);
        QSharedPointer<ProPertiesWidget> widget(new ProPertiesWidget(controller));
        widget->initData();
        DialogMgr::DialogShow(widget, DialogDef::DIALOG_BTN_CLOSE);
        // The focus arrives as events are handled after DialogShow(), so this comparison retries.
        // The Tab presses go to whichever widget has the focus, so they must not start before the
        // title has it.
        QTRY_COMPARE(QApplication::focusWidget(), widget->findChild<QWidget *>("d_titleEdit"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), widget->findChild<QWidget *>("d_subjectEdit"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), widget->findChild<QWidget *>("d_keyWordsEdit"));
        DialogMgr::DialogHide(widget);
        controller->release();
    }

    void pageSizeCountsTheUserUnitOnce()
    {
        // 612 x 792 units of two points each: 17 x 22 inches.
        const QString file =
            PdfFixtures::writeRaw(m_dir.path(), "unit.pdf",
                                  {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /UserUnit 2 >>"},
                                  "/Root 1 0 R");
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, file), OpenResult::Opened);
        QSharedPointer<ProPertiesWidget> widget(new ProPertiesWidget(controller));
        widget->initData();
        // 612 units of two points are 1224 points, or 17 inches, which is 431.8 mm and shown as
        // 432; 792 units give 558.8, shown as 559. Counting the unit twice would give 864mm x
        // 1118mm.
        QCOMPARE(text(*widget, "d_pageSizeEdit"), QStringLiteral("432mm x 559mm"));
        controller->release();
    }

    void refusedPermissionChangesNothing()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, m_restricted), OpenResult::Opened);
        QSharedPointer<ProPertiesWidget> widget(new ProPertiesWidget(controller));
        widget->initData();
        const QList<QLineEdit *> permissions = widget->findChildren<QLineEdit *>(QStringLiteral("s_Edits"));
        QCOMPARE(permissions.at(0)->text(), QStringLiteral("Allowed"));
        QCOMPARE(permissions.at(1)->text(), QStringLiteral("Not allowed"));
        widget->findChild<QLineEdit *>("d_titleEdit")->setText("Refused");
        // Set up before the dialog runs, because the permission prompt comes up while DialogExec()
        // is still blocking and the driver has to deal with it there.
        PromptDriver<CheckPermissionWidget> driver({});
        QTimer::singleShot(0, widget.data(), [&] { widget->findChild<QPushButton *>("fillBtn")->click(); });
        const int result = DialogMgr::DialogExec(widget, DialogDef::DIALOG_BTN_CLOSE);
        // The dialog does not end with the apply answer. The prompt came up once and the undo
        // stack stayed empty, so the edited title never became a change to the document.
        QCOMPARE(result, -1);
        QCOMPARE(driver.prompts, 1);
        QCOMPARE(controller->undoStack()->count(), 0);
        controller->release();
    }
};

VYX_TEST_MAIN(tst_ProPertiesWidget)
#include "tst_propertieswidget.moc"
