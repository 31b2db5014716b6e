/*
 * Drives the margin dialog of the crop mode through its own widgets and compares the page's crop
 * rectangle, the field texts and the save button with expected values. The tests share one PDF of
 * eight pages, each 400 by 600 points, and every test opens its own session on it. A common helper
 * sets the crop rectangle and the crop page list before it hands the page to the dialog, because
 * the dialog takes its starting values from them. The tests cover units, locale-dependent typing,
 * the ratio lock, page ranges, saving with parity and the encoding of the visible texts.
 */
#include "annotation/modemanagers.h"
#include "document/docbusinesscontroller.h"
#include "pages/cropbtnwidget.h"
#include "pages/cropmodemanager.h"
#include "pages/croppage.h"
#include "pages/selectajustdlg.h"
#include "support/testmain.h"
#include "support/typedtext.h"
#include "view/documentview.h"
#include "view/pageitem.h"
#include "widgets/defaultpaintlineedit.h"

#include "fixtures/pdffixtures.h"
#include "support/docsession.h"
#include "support/testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::DocSession;

namespace {

// UTF-8 bytes taken one by one as Latin-1 characters ("ï¼" for "："): only such characters, at least one past
// ASCII, and as bytes a valid UTF-8 text that reads differently.
bool isMojibake(const QString &text)
{
    // A character above 0xFF has no Latin-1 byte, so the text cannot be bytes read one by one.
    // Checking this first also keeps toLatin1() below free of loss.
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    const QByteArray bytes = text.toLatin1();
    // Equal bytes in both encodings mean plain ASCII, which reads the same either way.
    if (bytes == text.toUtf8())
        return false;
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call. A lone "é" is the byte E9, which only starts a sequence, so it is rightly not
    // reported.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    return !utf8.hasError() && decoded != text;
}

} // namespace

class tst_SelectAjustDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        installModeManagers();
        installPageModeManagers();
        QVERIFY(m_dir.isValid());
        // The known page size lets the tests work out margins by hand: the bottom margin is 600 -
        // y - height and the right one is 400 - x - width.
        QList<PdfFixtures::PageSpec> pages(8);
        for (PdfFixtures::PageSpec &page : pages)
            page.size = QSizeF(400, 600);
        m_path = PdfFixtures::writePages(m_dir.path(), QStringLiteral("eight.pdf"), pages);
        QVERIFY(!m_path.isEmpty());
    }
    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void unitSwitch_data();
    void unitSwitch();
    void refusedMargin();
    void typedMarginInLocale_data();
    void typedMarginInLocale();
    void ratioLock();
    void rangeText_data();
    void rangeText();
    void refusedRangeKeepsSaveOff_data();
    void refusedRangeKeepsSaveOff();
    void saveSettingWithParity();
    void textsReadAsWritten();

private:
    // The dialog of page `page` with rect as its rectangle and `listed` in the crop page list.
    SelectAjustDlg *dialog(DocSession &session, int page, const QRectF &rect, const QList<int> &listed = {})
    {
        // QVERIFY cannot be used here because it returns without a value. The helper returns null
        // instead, and each caller checks the pointer before using it.
        if (!session.openDocument(m_path))
            return nullptr;
        auto crop = qSharedPointerObjectCast<CropModeManager>(session.controller->getModePtr(PDFModeCrop));
        session.controller->setMode(PDFModeCrop, ModeNoTool);
        crop->setCropEnabled(true);
        // The crop list has to be filled before the dialog gets its page, since the range field is
        // expected to show it, as in rangeText().
        session.view->cropPageItemInsert(listed);
        PageItem *item = session.page(page);
        // The rectangle must be in place before SetPageItem(), because Reset is expected to return
        // to the rectangle the dialog opened with. The dialog is taken from the crop manager's
        // button widget, so callers never delete it.
        CropPage::of(item)->restoreCropRectF(rect);
        SelectAjustDlg *dlg = crop->GetCropBtnWidget()->adjustDialog();
        dlg->SetPageItem(item);
        dlg->UpdateData();
        return dlg;
    }
    static QRectF rectOf(DocSession &session, int page) { return CropPage::of(session.page(page))->cropRectF(); }

    QTemporaryDir m_dir;
    QString m_path;
};

void tst_SelectAjustDlg::unitSwitch_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("shown");
    // A top margin of one centimetre.
    QTest::newRow("cm") << QStringLiteral("cm") << QStringLiteral("1.00");
    // One centimetre is 28.35 points or 0.394 inches. The expected texts also fix the number of
    // decimals: two for cm and Inches, one for mm, none for Point.
    QTest::newRow("mm") << QStringLiteral("mm") << QStringLiteral("10.0");
    QTest::newRow("Point") << QStringLiteral("Point") << QStringLiteral("28");
    QTest::newRow("Inches") << QStringLiteral("Inches") << QStringLiteral("0.39");
}

void tst_SelectAjustDlg::unitSwitch()
{
    QFETCH(QString, unit);
    QFETCH(QString, shown);
    DocSession session;
    // 72 / 2.54 is one centimetre in points, about 28.35, used as the top edge and so as the top
    // margin.
    SelectAjustDlg *dlg = dialog(session, 0, QRectF(0, 72 / 2.54, 400, 300));
    QVERIFY(dlg);
    dlg->unitCombo()->setCurrentText(unit);
    QCOMPARE(dlg->spin(SelectAjustDlg::TOP)->text(), shown + unit);
    // The chosen unit is also stored on the view, not just in the dialog.
    QCOMPARE(session.view->cropUnit, unit);
    // Switching shows the same rectangle: nothing moved.
    QCOMPARE(rectOf(session, 0), QRectF(0, 72 / 2.54, 400, 300));
}

void tst_SelectAjustDlg::refusedMargin()
{
    DocSession session;
    SelectAjustDlg *dlg = dialog(session, 0, QRectF(0, 100, 400, 200));
    QVERIFY(dlg);
    dlg->unitCombo()->setCurrentText(QStringLiteral("Point"));
    QDoubleSpinBox *top = dlg->spin(SelectAjustDlg::TOP);
    QCOMPARE(top->value(), 100.0);
    // Up to the bottom edge (300) is refused: the box goes back.
    top->setValue(300);
    QCOMPARE(top->value(), 100.0);
    QCOMPARE(rectOf(session, 0), QRectF(0, 100, 400, 200));
    // The bottom edge stays at 300 while the top moves to 150, so the height shrinks from 200 to
    // 150.
    top->setValue(150);
    QCOMPARE(rectOf(session, 0), QRectF(0, 150, 400, 150));
    // Reset goes back to the rectangle the dialog opened with.
    dlg->slotRestBtn();
    QCOMPARE(rectOf(session, 0), QRectF(0, 100, 400, 200));
    QCOMPARE(top->value(), 100.0);
}

void tst_SelectAjustDlg::typedMarginInLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("cm"); // the top margin after Return; 1 when refused
    QTest::newRow("C dot") << "C" << "1.5" << 1.5;
    QTest::newRow("English comma") << "en_US" << "1,5" << 1.5;
    QTest::newRow("C comma") << "C" << "2,5" << 2.5;
    // Grouped input must leave 1, never 1000. The margin is already 1 before typing, so a refused
    // text gives the same result.
    QTest::newRow("English grouped") << "en_US" << "1,000" << 1.0;
    QTest::newRow("German dot") << "de_DE" << "1.5" << 1.5;
    QTest::newRow("German comma") << "de_DE" << "2,5" << 2.5;
    QTest::newRow("German grouped") << "de_DE" << "1.000,5" << 1.0;
    QTest::newRow("French comma") << "fr_FR" << "1,5" << 1.5;
    QTest::newRow("French dot") << "fr_FR" << "1.5" << 1.5;
    QTest::newRow("Arabic digit") << "ar_EG" << "٢" << 2.0;
    QTest::newRow("Arabic digits and point") << "ar_EG" << "١٫٥" << 1.5;
    QTest::newRow("Arabic locale, ASCII digits") << "ar_EG" << "2.5" << 2.5;
    QTest::newRow("Arabic grouped") << "ar_EG" << "١٬٠٠٠" << 1.0;
}

// A margin is read as users of the locale type it; a group separator never multiplies it.
void tst_SelectAjustDlg::typedMarginInLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(double, cm);
    // A default-constructed QLocale is a copy of the current default, so this keeps the locale to
    // go back to.
    const QLocale previous;
    // Set before the session and its dialog are made, because widgets without a locale of their
    // own take the default one. The guard below puts the old locale back even when a check fails
    // and returns early, so later rows are not affected.
    QLocale::setDefault(QLocale(locale));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
    DocSession session;
    SelectAjustDlg *dlg = dialog(session, 0, QRectF(0, 72 / 2.54, 400, 300));
    QVERIFY(dlg);
    dlg->unitCombo()->setCurrentText(QStringLiteral("cm"));
    QDoubleSpinBox *top = dlg->spin(SelectAjustDlg::TOP);
    QCOMPARE(top->value(), 1.0);
    top->setFocus();
    // Selects the number so that the typed text replaces "1.00" instead of being added to it.
    top->selectAll();
    typeText(top, typed);
    QTest::keyClick(top, Qt::Key_Return);
    QCOMPARE(top->value(), cm);
    // Whatever separator was typed, the box shows the value in the current locale with two
    // decimals: 2.5 under de_DE reads "2,50cm".
    QCOMPARE(top->text(), QLocale().toString(cm, 'f', 2) + QStringLiteral("cm"));
    // The page must follow the box. 2.5 cm, for example, has to put the top edge at about 70.87
    // points; the tolerance covers rounding.
    QVERIFY(qAbs(rectOf(session, 0).y() - cm * 72 / 2.54) < 0.01);
}

void tst_SelectAjustDlg::ratioLock()
{
    DocSession session;
    // Top 1 and bottom 3, left 2 and right 2 points.
    SelectAjustDlg *dlg = dialog(session, 0, QRectF(2, 1, 396, 596));
    QVERIFY(dlg);
    dlg->unitCombo()->setCurrentText(QStringLiteral("Point"));
    // Turning the lock on centres the rectangle without resizing it: the top margin 1 and the
    // bottom margin 3 both become 2, their mean.
    dlg->fixedRatio()->click();
    QCOMPARE(dlg->spin(SelectAjustDlg::TOP)->value(), 2.0);
    QCOMPARE(dlg->spin(SelectAjustDlg::BOTTOM)->value(), 2.0);
    QCOMPARE(rectOf(session, 0), QRectF(2, 2, 396, 596));

    // Locked: the rectangle stays centred with its ratio.
    dlg->spin(SelectAjustDlg::TOP)->setValue(50);
    // Margins of 50 leave a height of 500, and the ratio 396 / 596 then gives a width of about
    // 332. The tolerances allow for rounding in the margins.
    const QRectF r = rectOf(session, 0);
    QCOMPARE(dlg->spin(SelectAjustDlg::BOTTOM)->value(), 50.0);
    QVERIFY(qAbs(r.center().x() - 200) < 0.6 && qAbs(r.center().y() - 300) < 0.6);
    QVERIFY(qAbs(r.width() / r.height() - 396.0 / 596.0) < 0.01);

    // No room left: a centred 8 x 8 rectangle. Reset and Cancel still go back to the rectangle the dialog opened
    // with.
    dlg->spin(SelectAjustDlg::TOP)->setValue(500);
    // The page centre is (200, 300), so an 8 by 8 rectangle around it starts at (196, 296).
    QCOMPARE(rectOf(session, 0), QRectF(196, 296, 8, 8));
    dlg->slotRestBtn();
    // Reset brings back the uneven margins 1 and 3, not the centred rectangle that the lock made
    // out of them.
    QCOMPARE(rectOf(session, 0), QRectF(2, 1, 396, 596));
    QCOMPARE(dlg->spin(SelectAjustDlg::TOP)->value(), 1.0);

    // A margin typed digit by digit acts once, as the whole number: the page is a short band, the lock takes top and
    // bottom to 210, and typing 100 over the top is the same as setting it.
    const QRectF band(0, 400, 400, 180);
    QList<QRectF> results;
    // The pass that sets the value directly comes first and gives the reference for the typed one.
    // Page, unit and lock are set up again in each pass so that both start from 210.
    for (bool typed : {false, true}) {
        CropPage::of(session.page(0))->restoreCropRectF(band);
        dlg->SetPageItem(session.page(0));
        dlg->unitCombo()->setCurrentText(QStringLiteral("Point"));
        dlg->fixedRatio()->click();
        QCOMPARE(dlg->spin(SelectAjustDlg::TOP)->value(), 210.0);
        QDoubleSpinBox *top = dlg->spin(SelectAjustDlg::TOP);
        if (typed) {
            top->selectAll();
            QTest::keyClicks(top, QStringLiteral("100"));
            QTest::keyClick(top, Qt::Key_Return);
        } else {
            top->setValue(100);
        }
        results << rectOf(session, 0);
    }
    QCOMPARE(results.last(), results.first());
}

void tst_SelectAjustDlg::rangeText_data()
{
    QTest::addColumn<QList<int>>("listed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("saveEnabled");
    // The list holds indexes and the text shows page numbers, so 0, 1, 2 becomes "1-3", 4 becomes
    // "5" and 6, 7 becomes "7-8". The empty typed text means that the field is left as it opened.
    QTest::newRow("runs from the crop list") << QList<int>{0, 1, 2, 4, 6, 7} << QStringLiteral("1-3,5,7-8")
                                             << QString() << true;
    QTest::newRow("doubled comma is an error") << QList<int>{0} << QStringLiteral("1") << QStringLiteral("3,,5")
                                               << false;
    QTest::newRow("a page past the end is an error") << QList<int>{0} << QStringLiteral("1") << QStringLiteral("9")
                                                     << false;
    QTest::newRow("a plain range") << QList<int>{0} << QStringLiteral("1") << QStringLiteral("2-4") << true;
}

void tst_SelectAjustDlg::rangeText()
{
    QFETCH(QList<int>, listed);
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(bool, saveEnabled);
    DocSession session;
    SelectAjustDlg *dlg = dialog(session, 0, QRectF(10, 10, 100, 100), listed);
    QVERIFY(dlg);
    QCOMPARE(dlg->rangeEdit()->text(), text);
    QVERIFY(dlg->rangeRadio()->isChecked());
    if (!typed.isEmpty())
        dlg->rangeEdit()->setText(typed);
    QCOMPARE(dlg->okButton()->isEnabled(), saveEnabled);
    // The "state" property carries the error mark of the field; it has to agree with the save
    // button here.
    QCOMPARE(dlg->rangeEdit()->property("state").toString(),
             saveEnabled ? QStringLiteral("normal") : QStringLiteral("error"));
}

void tst_SelectAjustDlg::refusedRangeKeepsSaveOff_data()
{
    QTest::addColumn<QString>("typed");
    // Names the control touched after typing: "tab", "parity" or "all". An empty value touches
    // nothing.
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("saveEnabled");
    QTest::addColumn<QList<int>>("cropped");
    // The dialog's own page is page 2 (index 1); its frame is the only one with the rectangle before the save.
    QTest::newRow("past the end, then Tab")
        << QStringLiteral("2-9") << QStringLiteral("tab") << QStringLiteral("2-9") << true << false << QList<int>{1};
    // An empty range is not marked as an error, yet saving stays off. The mark and the button are
    // therefore separate columns.
    QTest::newRow("emptied") << QString() << QString() << QString() << false << false << QList<int>{1};
    QTest::newRow("emptied, then Tab")
        << QString() << QStringLiteral("tab") << QString() << false << false << QList<int>{1};
    QTest::newRow("parity changed with a page past the end")
        << QStringLiteral("2-9") << QStringLiteral("parity") << QStringLiteral("2-9") << true << false << QList<int>{1};
    QTest::newRow("parity changed with an empty range")
        << QString() << QStringLiteral("parity") << QString() << false << false << QList<int>{1};
    // With All Pages the typed range no longer decides, so saving is on although the bad text
    // stays in the field with its mark.
    QTest::newRow("a page past the end, then All Pages") << QStringLiteral("9") << QStringLiteral("all")
                                                         << QStringLiteral("9") << true << true
                                                         << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("good range, then Tab")
        << QStringLiteral("2-4") << QStringLiteral("tab") << QStringLiteral("2-4") << false << true << QList<int>{1, 2, 3};
    // Leaving the field cleans up the doubled comma, so "2,,4" becomes the valid "2,4", pages 2
    // and 4. While it is only typed, as with "3,,5" in rangeText(), it remains an error.
    QTest::newRow("doubled comma, rewritten on Tab")
        << QStringLiteral("2,,4") << QStringLiteral("tab") << QStringLiteral("2,4") << false << true << QList<int>{1, 3};
}

// An empty or invalid range never reaches "Save Setting", whichever control the user touches after typing it:
// saving it would clear every page's frame, the user's own page too.
void tst_SelectAjustDlg::refusedRangeKeepsSaveOff()
{
    QFETCH(QString, typed);
    QFETCH(QString, then);
    QFETCH(QString, shown);
    QFETCH(bool, marked);
    QFETCH(bool, saveEnabled);
    QFETCH(QList<int>, cropped);
    DocSession session;
    const QRectF rect(10, 20, 100, 100);
    SelectAjustDlg *dlg = dialog(session, 1, rect, {1});
    QVERIFY(dlg);
    QCOMPARE(dlg->rangeEdit()->text(), QStringLiteral("2"));
    // setText() does not emit editingFinished, so the "tab" case below emits that signal itself,
    // which spares the test from moving the real focus.
    dlg->rangeEdit()->setText(typed);
    if (then == QLatin1String("tab"))
        emit dlg->rangeEdit()->editingFinished();
    else if (then == QLatin1String("parity"))
        dlg->parityCombo()->setCurrentIndex(2);
    else if (then == QLatin1String("all"))
        dlg->allPagesRadio()->click();
    QCOMPARE(dlg->rangeEdit()->text(), shown);
    QCOMPARE(dlg->rangeEdit()->property("state").toString(),
             marked ? QStringLiteral("error") : QStringLiteral("normal"));
    QCOMPARE(dlg->okButton()->isEnabled(), saveEnabled);

    // click() does nothing on a disabled button. In the refused rows the frames must therefore
    // stay as they were, with the rectangle on index 1 only.
    dlg->okButton()->click();
    QList<int> framed;
    for (int i = 0; i < 8; ++i)
        if (rectOf(session, i) == rect)
            framed.append(i);
    QCOMPARE(framed, cropped);
}

void tst_SelectAjustDlg::saveSettingWithParity()
{
    DocSession session;
    // The dialog's own page is page 4 (index 3), an even page number.
    SelectAjustDlg *dlg = dialog(session, 3, QRectF(10, 20, 100, 100), {3});
    QVERIFY(dlg);
    dlg->allPagesRadio()->click();
    // Index 1 picks the odd page numbers 1, 3, 5 and 7, which are indexes 0, 2, 4 and 6. Page 4 is
    // not among them and is kept only as the dialog's own page.
    dlg->parityCombo()->setCurrentIndex(1);
    dlg->slotOkBtn();
    QList<int> cropped;
    for (int i = 0; i < 8; ++i)
        if (rectOf(session, i) == QRectF(10, 20, 100, 100))
            cropped.append(i);
        else
            QVERIFY(CropPage::of(session.page(i))->isCropRectEmpty());
    // Odd page numbers, and the dialog's own page.
    QCOMPARE(cropped, QList<int>({0, 2, 3, 4, 6}));
    // The crop list started with index 3 alone and must now match the five framed pages.
    QCOMPARE(session.view->cropPageItemList().size(), 5);
}

// Every text the dialog shows (labels, buttons, tips) is what its source wrote, not its UTF-8 bytes read one by one.
void tst_SelectAjustDlg::textsReadAsWritten()
{
    DocSession session;
    SelectAjustDlg *dlg = dialog(session, 0, QRectF(10, 10, 100, 100));
    QVERIFY(dlg);
    // Tries the detector on a known bad text first. If it missed this one, the loop below would
    // pass without proving anything.
    QVERIFY(isMojibake(QString::fromLatin1("eg\xef\xbc\x9a")));
    QStringList texts;
    // findChildren() searches all levels, so widgets inside nested containers count too. The cast
    // to QAbstractButton takes in push buttons, radio buttons and check boxes alike.
    for (QWidget *widget : dlg->findChildren<QWidget *>()) {
        texts << widget->toolTip();
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
    }
    for (const QString &text : std::as_const(texts))
        QVERIFY2(!isMojibake(text), qPrintable(text));
    // The label is found by its object name, so renaming it in the dialog breaks this test. Only
    // the end of its text is compared, which leaves the words before the sample range free.
    auto *example = dlg->findChild<QLabel *>(QStringLiteral("cropRangeExample"));
    QVERIFY(example);
    QVERIFY(example->text().endsWith(QStringLiteral(" 1,5-9,12")));
}

VYX_TEST_MAIN(tst_SelectAjustDlg)
#include "tst_selectajustdlg.moc"
