/*
 * Checks that a page range dialog can be made by its type name and that its OK button keeps or
 * clears crop frames by range and parity. Every row of the data test opens a fresh session on one
 * eight-page PDF, which is written once at the start and shared by path. All pages get a frame
 * first, so a page without one afterwards was cleared by the dialog.
 */
#include "annotation/modemanagers.h"
#include "document/docbusinesscontroller.h"
#include "pages/cropmodemanager.h"
#include "pages/croppage.h"
#include "pages/pagerangedlg.h"
#include "support/testmain.h"
#include "view/documentview.h"
#include "view/pageitem.h"
#include "widgets/intvaliedit.h"

#include "fixtures/pdffixtures.h"
#include "support/docsession.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::DocSession;

class tst_PageRangeDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once before the tests. A failed check here makes Qt Test skip all of them, so they
        // can rely on the engine and the PDF.
        QVERIFY(testenv::startEngine());
        installModeManagers();
        installPageModeManagers();
        QVERIFY(m_dir.isValid());
        m_path = PdfFixtures::writePages(m_dir.path(), QStringLiteral("eight.pdf"), PdfFixtures::numberedPages(8));
        QVERIFY(!m_path.isEmpty());
    }
    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void madeByName();
    void applies_data();
    void applies();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void tst_PageRangeDlg::madeByName()
{
    const int type = QMetaType::fromName("PageRangeDlg*").id();
    QVERIFY(type != QMetaType::UnknownType);
    // newInstance() returns null unless the class has an invokable constructor without arguments.
    // The scoped pointer frees the dialog even when a check below returns early.
    QScopedPointer<QObject> made(PageRangeDlg::staticMetaObject.newInstance());
    auto *dialog = qobject_cast<PageRangeDlg *>(made.data());
    QVERIFY(dialog);
    // Without a view, OK only closes.
    dialog->show();
    dialog->slotOkBtn();
    QVERIFY(!dialog->isVisible());
}

void tst_PageRangeDlg::applies_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("applyTo");
    QTest::addColumn<QList<int>>("cropped");
    // The dialog is opened for page 2 (index 1).
    QTest::newRow("7 to 3 is 3 to 7") << QStringLiteral("7") << QStringLiteral("3") << 0 << QList<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("even numbers of 1 to 6") << QStringLiteral("1") << QStringLiteral("6") << 2 << QList<int>{1, 3, 5};
    // Odd pages 1, 3 and 5 are indexes 0, 2 and 4; index 1 stays because it is the dialog's own
    // page.
    QTest::newRow("odd numbers of 1 to 6, the own page kept") << QStringLiteral("1") << QStringLiteral("6") << 1
                                                              << QList<int>{0, 1, 2, 4};
}

void tst_PageRangeDlg::applies()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, applyTo);
    QFETCH(QList<int>, cropped);
    DocSession session;
    QVERIFY(session.openDocument(m_path));
    auto crop = qSharedPointerObjectCast<CropModeManager>(session.controller->getModePtr(PDFModeCrop));
    session.controller->setMode(PDFModeCrop, ModeNoTool);
    crop->setCropEnabled(true);
    const QRectF rect(20, 30, 100, 100);
    for (int i = 0; i < 8; ++i)
        CropPage::of(session.page(i))->restoreCropRectF(rect);
    PageRangeDlg dialog(session.view.data());
    dialog.SetPageItem(session.page(1));
    QCOMPARE(dialog.fromEdit()->text(), QStringLiteral("2"));
    QCOMPARE(dialog.pageCountLabel()->text(), QStringLiteral("/8page"));
    // OK is off until the fields are filled in, and the check after the edits expects it on.
    QVERIFY(!dialog.okButton()->isEnabled());
    dialog.fromEdit()->setText(from);
    dialog.toEdit()->setText(to);
    dialog.applyToCombo()->setCurrentIndex(applyTo);
    QVERIFY(dialog.okButton()->isEnabled());
    // Only a press is sent, with no release, so the pages must already be changed when the button
    // goes down.
    QTest::mousePress(dialog.okButton(), Qt::LeftButton);
    QList<int> framed;
    for (int i = 0; i < 8; ++i)
        if (!CropPage::of(session.page(i))->isCropRectEmpty())
            framed.append(i);
    QCOMPARE(framed, cropped);
}

VYX_TEST_MAIN(tst_PageRangeDlg)
#include "tst_pagerangedlg.moc"
