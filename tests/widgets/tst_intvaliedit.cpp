/*
 * Feeds text into the validating edits and reads back what remains. An IntValiEdit limited to
 * 1..200 gets typed and programmatic text, two integer validators are asked for a fixup directly,
 * and a DoubleValiEdit is judged by the value and text of its spin box. The _data slots build the
 * table that QFETCH reads in the slot of the same name, so column names and types have to agree in
 * both.
 */
#include "support/testmain.h"
#include "support/typedtext.h"
#include "widgets/doublevaliedit.h"
#include "widgets/intvaliedit.h"

#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

// The validating edits: IntValiEdit with its validators, and DoubleValiEdit with its spin box.
class tst_IntValiEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void clampsTyped_data();
    void clampsTyped();
    void fixupGivesBottom();
    void doubleEdit_data();
    void doubleEdit();
    void spinBoxText();
};

void tst_IntValiEdit::clampsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("locale");
    QTest::newRow("above top") << "250" << "200" << "C";
    QTest::newRow("below bottom") << "0" << "1" << "C";
    QTest::newRow("inside") << "37" << "37" << "C";
    // Empty text stays empty; it is not raised to the bottom the way the typed 0 above becomes 1.
    QTest::newRow("not a number") << "" << "" << "C";
    QTest::newRow("Arabic inside") << "٣٧" << "٣٧" << "ar_EG";
    // The clamped text keeps the kind of digits that were typed: 250 in Arabic digits gives 200 in
    // Arabic digits, while the ASCII row below gives ASCII in the same locale.
    QTest::newRow("Arabic above top") << "٢٥٠" << "٢٠٠" << "ar_EG";
    QTest::newRow("Arabic locale, ASCII") << "250" << "200" << "ar_EG";
}

void tst_IntValiEdit::clampsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, locale);
    // Takes a copy of the current default, so it has to come before setDefault(). The guard
    // restores it even when a failing QCOMPARE leaves the slot early.
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
    IntValiEdit edit;
    edit.validator()->setRange(1, 200);
    typeText(&edit, typed);
    QCOMPARE(edit.text(), shown);
    // Text set by a caller is clamped the same way.
    edit.setText(QStringLiteral("999"));
    QCOMPARE(edit.text(), QStringLiteral("200"));
}

void tst_IntValiEdit::fixupGivesBottom()
{
    IntValidator validator;
    validator.setRange(1, 200);
    QString input = QStringLiteral("abc");
    validator.fixup(input);
    QCOMPARE(input, QStringLiteral("1"));
    CIntValidator other;
    other.setRange(5, 9);
    int pos = 0;
    QString good = QStringLiteral("7");
    QCOMPARE(other.validate(good, pos), QValidator::Acceptable);
    // input holds "1" from the first validator, which is below 5..9, so it is replaced by this
    // validator's own bottom.
    other.fixup(input);
    QCOMPARE(input, QStringLiteral("5"));
}

void tst_IntValiEdit::doubleEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("with suffix") << "150%" << 150.0;
    QTest::newRow("above range") << "7000" << 6400.0;
    QTest::newRow("below range") << "0.5" << 1.0;
    QTest::newRow("two decimals") << "12.346" << 12.35;
    QTest::newRow("no number") << "abc" << 100.0;
}

void tst_IntValiEdit::doubleEdit()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    DoubleValiEdit edit;
    // A known start value makes the "abc" row meaningful: text without a number must leave the 100
    // in place.
    edit.spinBox()->setValue(100);
    edit.setText(text);
    QCOMPARE(edit.spinBox()->value(), value);
}

void tst_IntValiEdit::spinBoxText()
{
    DoubleValiEdit edit;
    edit.spinBox()->setValue(12.5);
    // No padding zeros are shown, even though values keep two decimals: 12.5 reads 12.5% and 100
    // reads 100%.
    QCOMPARE(edit.spinBox()->text(), QStringLiteral("12.5%"));
    edit.spinBox()->setValue(100);
    QCOMPARE(edit.spinBox()->text(), QStringLiteral("100%"));
}

VYX_TEST_MAIN(tst_IntValiEdit)
#include "tst_intvaliedit.moc"
