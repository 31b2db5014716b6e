/*
 * Checks the annotation properties panel and its colour button from the outside: records are built
 * by hand, shown in the panel, edited through its child controls and compared afterwards. A panel
 * built directly writes edits straight into the record it shows and gathers a bit mask of the
 * changed properties. Run as a dialog, it lets the edits reach the caller's record only on apply.
 * The two dialog tests queue a callback before runDialog(), because that call returns only after
 * the dialog has ended. Controls are found by object name, so the names used here must match those
 * in the panel.
 */
#include "annotation/annotpropertieswidget.h"
#include "annotation/paintbtn.h"
#include "support/testenv.h"

#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "support/testmain.h"
#include "widgets/dialogmgr.h"
#include "widgets/popupcolormenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QResource>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

namespace {

// Builds a record of the class that fits the kind, with values that show how the panel converts
// them: 0.555 is no whole percentage, 2.7 is no whole width, and a sticker's picture opacity of
// 0.3 differs from its general opacity, which tells the two apart. Kinds without a branch, such as
// 7 to 9, get the plain base class and must not be cast down.
QSharedPointer<vyx::AnnotData> record(int type)
{
    QSharedPointer<vyx::AnnotData> annot;
    if (type >= vyx::AnnotHighlight && type <= vyx::AnnotTilde) {
        auto chars = QSharedPointer<vyx::AnnotChars>::create();
        chars->lineWidth = 3;
        annot = chars;
    } else if (type == vyx::AnnotTextbox) {
        auto box = QSharedPointer<vyx::AnnotTextBoxData>::create();
        box->borderWidth = 2.7;
        box->fillColor = QColor(0, 0, 255);
        annot = box;
    } else if (type == vyx::AnnotStickerType) {
        auto sticker = QSharedPointer<vyx::AnnotSticker>::create();
        sticker->imageOpacity = 0.3;
        annot = sticker;
    } else {
        annot = QSharedPointer<vyx::AnnotData>::create();
    }
    annot->type = vyx::AnnotationType(type);
    annot->color = QColor(255, 0, 0);
    annot->opacity = 0.555;
    annot->author = QStringLiteral("Ann");
    annot->subject = QStringLiteral("Subj");
    return annot;
}

// Searches all levels below the widget and gives null unless both the type and the object name
// match. Callers use the result unchecked.
template <typename T> T *child(QWidget &w, const char *name)
{
    return w.findChild<T *>(QLatin1String(name));
}

} // namespace

class tst_AnnotPropertiesWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode moves the standard writable locations away from the user's own, so it has to
        // be on before anything looks up a path there.
        QStandardPaths::setTestModeEnabled(true);
        // A failure here ends the run, because Qt Test skips the test functions when
        // initTestCase() fails.
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
    }

    // Qt Test calls the slot ending in _data first and then runs its partner once for each row.
    void showsTheKind_data();
    void showsTheKind();
    void showsOtherKindsOnTheShownPage_data();
    void showsOtherKindsOnTheShownPage();
    void maskPerControl_data();
    void maskPerControl();
    void onlyApplyTakesTheEdits_data();
    void onlyApplyTakesTheEdits();
    void opacityShownAsItsPercent_data();
    void opacityShownAsItsPercent();
    void returnInAFieldApplies_data();
    void returnInAFieldApplies();
    void paintBtnColours_data();
    void paintBtnColours();
};

void tst_AnnotPropertiesWidget::showsTheKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("colorRow");
    QTest::addColumn<bool>("fill");
    QTest::addColumn<int>("opacity");
    QTest::addColumn<int>("thickness");
    // An opacity of 0.555 shows as 55 because it is cut, not rounded. The highlight record carries
    // width 3, yet 1 is expected: this kind leaves the thickness box alone.
    QTest::newRow("highlight") << 1 << "markup" << true << false << 55 << 1;
    QTest::newRow("underline: no fill") << 2 << "line" << false << false << 55 << 3;
    QTest::newRow("text box: 2.7 shows 2") << 5 << "line" << false << true << 55 << 2;
    QTest::newRow("sticker: opacity only") << 6 << "markup" << false << false << 30 << 1;
}

// The last check proves the write-back. For a highlight an untouched 0.555 would round to 56, but
// 0.55 gives 55; for a sticker the general opacity has to become the picture's 0.30.
void tst_AnnotPropertiesWidget::showsTheKind()
{
    QFETCH(int, type);
    QFETCH(QString, page);
    QFETCH(bool, colorRow);
    QFETCH(bool, fill);
    QFETCH(int, opacity);
    QFETCH(int, thickness);
    AnnotPropertiesWidget w;
    // isVisible() is true only if all ancestors are shown too, so without this the checks of the
    // colour buttons would see false for every kind.
    w.show();
    // Shown after another annotation, so that every control changes.
    auto other = record(type);
    other->opacity = 0.9;
    if (type == vyx::AnnotStickerType)
        other.staticCast<vyx::AnnotSticker>()->imageOpacity = 0.9;
    w.setProperties(other);
    // A new record is needed, since showing the first one may already have altered it.
    auto annot = record(type);
    w.setProperties(annot);
    // Filling the controls must not count as editing, although their values change here.
    QCOMPARE(w.getPropertiesStatus(), 0u);
    auto *pages = child<QStackedWidget>(w, "annotFuncFrame");
    // The page is recognised by the thickness box, which sits on the line page and not on the
    // markup page.
    const bool line = pages->currentWidget()->isAncestorOf(child<QSpinBox>(w, "thickSpinbox"));
    QCOMPARE(line ? QStringLiteral("line") : QStringLiteral("markup"), page);
    QCOMPARE(child<PaintBtn>(w, "proColorBtn")->isVisible(), colorRow);
    QCOMPARE(child<PaintBtn>(w, "proFillColorBtn")->isVisible(), fill);
    QCOMPARE(child<QSpinBox>(w, line ? "lineSpinbox" : "hightLightSpinbox")->value(), opacity);
    QCOMPARE(child<QSpinBox>(w, "thickSpinbox")->value(), thickness);
    // The shown whole percentage went back into the record.
    QCOMPARE(qRound(annot->opacity * 100), opacity);
}

void tst_AnnotPropertiesWidget::showsOtherKindsOnTheShownPage_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("before");
    // A before value of 0 means that no annotation was shown earlier, so the panel still has its
    // initial page.
    QTest::newRow("rectangle, fresh panel") << 7 << 0;
    QTest::newRow("oval, fresh panel") << 8 << 0;
    QTest::newRow("note, fresh panel") << 9 << 0;
    QTest::newRow("oval after a sticker") << 8 << 6;
    QTest::newRow("rectangle after a text box") << 7 << 5;
}

void tst_AnnotPropertiesWidget::showsOtherKindsOnTheShownPage()
{
    QFETCH(int, type);
    QFETCH(int, before);
    AnnotPropertiesWidget w;
    w.show();
    if (before)
        w.setProperties(record(before));
    auto *pages = child<QStackedWidget>(w, "annotFuncFrame");
    // Taken before the call, because these kinds must not switch the page. After a sticker it is
    // the markup page, after a text box the line page.
    QWidget *page = pages->currentWidget();
    auto annot = record(type);
    annot->fillColor = QColor(0, 255, 0);
    w.setProperties(annot);
    QCOMPARE(pages->currentWidget(), page);
    const bool line = page->isAncestorOf(child<QSpinBox>(w, "thickSpinbox"));
    QCOMPARE(child<PaintBtn>(w, line ? "proLineColorBtn" : "proColorBtn")->secondColor(), QColor(255, 0, 0));
    if (line)
        QCOMPARE(child<PaintBtn>(w, "proFillColorBtn")->secondColor(), QColor(0, 255, 0));
    QCOMPARE(child<QSpinBox>(w, line ? "lineSpinbox" : "hightLightSpinbox")->value(), 55);
    QCOMPARE(child<QSlider>(w, line ? "lineSlider" : "hightLightSlider")->value(), 55);
    // Showing it changes nothing.
    QCOMPARE(w.getPropertiesStatus(), 0u);
    // Unlike the kinds in showsTheKind(), these keep 0.555 although the controls show 55.
    QCOMPARE(annot->opacity, 0.555);
    QCOMPARE(annot->color, QColor(255, 0, 0));
    QCOMPARE(annot->fillColor, QColor(0, 255, 0));
}

void tst_AnnotPropertiesWidget::maskPerControl_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("control");
    QTest::addColumn<unsigned int>("mask");
    // Each row edits one control and expects exactly its bit. Controls that stand for the same
    // property share one: both stroke colour buttons give 0x01, slider and spin box both give
    // 0x04. The type selects a kind that has the control in use.
    QTest::newRow("author") << 1 << "authorEdit" << 0x40u;
    QTest::newRow("subject") << 1 << "subjectEdit" << 0x80u;
    QTest::newRow("highlight slider") << 1 << "hightLightSlider" << 0x04u;
    QTest::newRow("line spin box") << 2 << "lineSpinbox" << 0x04u;
    QTest::newRow("thickness") << 5 << "thickSpinbox" << 0x08u;
    QTest::newRow("colour") << 1 << "proColorBtn" << 0x01u;
    QTest::newRow("line colour") << 3 << "proLineColorBtn" << 0x01u;
    QTest::newRow("fill colour") << 5 << "proFillColorBtn" << 0x02u;
}

void tst_AnnotPropertiesWidget::maskPerControl()
{
    QFETCH(int, type);
    QFETCH(QString, control);
    QFETCH(unsigned int, mask);
    AnnotPropertiesWidget w;
    auto annot = record(type);
    w.setProperties(annot);
    // Looked up as a plain QWidget because the rows name controls of several classes; the casts
    // below then choose how to edit it.
    QWidget *target = w.findChild<QWidget *>(control);
    QVERIFY(target);
    if (auto *edit = qobject_cast<QLineEdit *>(target))
        edit->setText(QStringLiteral("changed"));
    else if (auto *slider = qobject_cast<QSlider *>(target))
        slider->setValue(20);
    else if (auto *spin = qobject_cast<QSpinBox *>(target))
        spin->setValue(control == QLatin1String("thickSpinbox") ? 7 : 20);
    else if (auto *paint = qobject_cast<PaintBtn *>(target))
        emit paint->colorMenu()->colorChange(QColor(0, 128, 0));
    // The whole mask is compared, so an edit that also raised another property's bit would fail.
    QCOMPARE(w.getPropertiesStatus(), mask);
    switch (mask) {
    case 0x01u:
        QCOMPARE(annot->color, QColor(0, 128, 0));
        break;
    case 0x02u:
        QCOMPARE(annot->fillColor, QColor(0, 128, 0));
        break;
    case 0x04u:
        QCOMPARE(annot->opacity, 0.2);
        break;
    case 0x08u:
        // This cast relies on the thickness row using a text box, the one kind here with a border
        // width.
        QCOMPARE(annot.staticCast<vyx::AnnotTextBoxData>()->borderWidth, 7.0);
        break;
    default:
        QCOMPARE(mask == 0x40u ? annot->author : annot->subject, QStringLiteral("changed"));
    }
    // Afterwards the mask has to read 0 in every row, including those whose bit was not 0x40.
    w.setPropertiesStatus(0x40);
    QCOMPARE(w.getPropertiesStatus(), 0u);
}

void tst_AnnotPropertiesWidget::onlyApplyTakesTheEdits_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("applied");
    QTest::newRow("apply") << int(DialogDef::DIALOG_BTN_APPLY) << true;
    QTest::newRow("close") << int(DialogDef::DIALOG_BTN_CLOSE) << false;
}

void tst_AnnotPropertiesWidget::onlyApplyTakesTheEdits()
{
    QFETCH(int, button);
    QFETCH(bool, applied);
    auto annot = record(vyx::AnnotTextbox);
    appConfig *store = Singleton<PDFClientConfig>::instance()->appCfg();
    QVERIFY(store);
    PreferencesParam prefs = store->getPreferences();
    // Starts as true so that the change to false made by apply can be told from a value that was
    // false all along.
    prefs.comment.isDefault = true;
    store->setPreferences(prefs);
    // Queued before runDialog() blocks, so it fires inside the dialog's own event loop, when the
    // panel exists among the application's widgets.
    QTimer::singleShot(0, this, [button] {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *panel = qobject_cast<AnnotPropertiesWidget *>(widget);
            if (!panel)
                continue;
            panel->findChild<QLineEdit *>(QStringLiteral("authorEdit"))->setText(QStringLiteral("Bob"));
            panel->findChild<QSpinBox *>(QStringLiteral("thickSpinbox"))->setValue(5);
            // Unchecked at every showing, whatever was stored.
            QVERIFY(!panel->findChild<QCheckBox *>(QStringLiteral("annotDefaultCheckBox"))->isChecked());
        }
        DialogMgr::DialogHide(AnnotPropertiesWidget::dialogId(), button);
    });
    unsigned int mask = 0;
    QCOMPARE(AnnotPropertiesWidget::runDialog(annot, &mask), applied);
    QCOMPARE(annot->author, applied ? QStringLiteral("Bob") : QStringLiteral("Ann"));
    // After close the width is still 2.7, although the panel can show it only as 2.
    QCOMPARE(annot.staticCast<vyx::AnnotTextBoxData>()->borderWidth, applied ? 5.0 : 2.7);
    // 0x48 is the author's 0x40 together with the thickness's 0x08.
    QCOMPARE(mask, applied ? 0x48u : 0u);
    // Apply writes the preferences, unchecked: the flag goes off and no default changes.
    QCOMPARE(store->getPreferences().comment.isDefault, !applied);
    QVERIFY(store->getPreferences().comment.author != QStringLiteral("Bob"));
}

void tst_AnnotPropertiesWidget::opacityShownAsItsPercent_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<int>("percent");
    // The engine hands opacities over as floats.
    QTest::newRow("highlight 0.7") << 1 << double(0.7f) << 70;
    // In binary, 0.29 * 100 comes out just below 29, so a plain cut would show 28. The same holds
    // for 0.57, 0.58 and the float 0.7.
    QTest::newRow("highlight 0.29") << 1 << 0.29 << 29;
    QTest::newRow("underline 0.57") << 2 << 0.57 << 57;
    QTest::newRow("text box 0.58") << 5 << 0.58 << 58;
    QTest::newRow("sticker 0.7") << 6 << double(0.7f) << 70;
    QTest::newRow("0.705 still cut to 70") << 1 << double(0.705f) << 70;
    // Rounding would show 100 here. The tolerance for binary error must stay small enough to leave
    // 99.9 at 99.
    QTest::newRow("0.999 still cut to 99") << 1 << 0.999 << 99;
}

void tst_AnnotPropertiesWidget::opacityShownAsItsPercent()
{
    QFETCH(int, type);
    QFETCH(double, opacity);
    QFETCH(int, percent);
    AnnotPropertiesWidget w;
    auto annot = record(type);
    annot->opacity = opacity;
    if (type == vyx::AnnotStickerType)
        annot.staticCast<vyx::AnnotSticker>()->imageOpacity = opacity;
    w.setProperties(annot);
    // Kinds 2 to 5 use the line page; highlight and sticker use the markup page, which has its own
    // spin box and slider.
    const bool line = type >= vyx::AnnotUnderline && type <= vyx::AnnotTextbox;
    QCOMPARE(child<QSpinBox>(w, line ? "lineSpinbox" : "hightLightSpinbox")->value(), percent);
    QCOMPARE(child<QSlider>(w, line ? "lineSlider" : "hightLightSlider")->value(), percent);
}

void tst_AnnotPropertiesWidget::returnInAFieldApplies_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<unsigned int>("mask");
    QTest::newRow("Return in the author") << "authorEdit" << int(Qt::Key_Return) << 0x40u;
    QTest::newRow("keypad Enter in the subject") << "subjectEdit" << int(Qt::Key_Enter) << 0x80u;
    QTest::newRow("Return in the opacity") << "hightLightSpinbox" << int(Qt::Key_Return) << 0x04u;
}

void tst_AnnotPropertiesWidget::returnInAFieldApplies()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(unsigned int, mask);
    auto annot = record(vyx::AnnotHighlight);
    // Runs once runDialog() has started its event loop, since the key must reach a panel that is
    // open as a dialog.
    QTimer::singleShot(0, this, [field, key] {
        AnnotPropertiesWidget *panel = nullptr;
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *found = qobject_cast<AnnotPropertiesWidget *>(widget))
                panel = found;
        }
        QVERIFY(panel);
        QWidget *target = panel->findChild<QWidget *>(field);
        QVERIFY(target);
        if (auto *spin = qobject_cast<QSpinBox *>(target)) {
            // Typed, not yet taken by the spin box: Return takes it and applies.
            spin->findChild<QLineEdit *>()->setText(QStringLiteral("80%"));
        } else {
            qobject_cast<QLineEdit *>(target)->setText(QStringLiteral("typed"));
        }
        // Qt reports the keypad's Enter as Key_Enter with the keypad modifier, a different key
        // from Return, so both have to be handled.
        QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Ends a dialog that the key left open.
        DialogMgr::DialogHide(AnnotPropertiesWidget::dialogId(), DialogDef::DIALOG_BTN_CLOSE);
    });
    unsigned int got = 0;
    // True only if the key itself applied. If it did nothing, the callback ends the dialog with
    // close and this fails instead of waiting forever.
    QVERIFY(AnnotPropertiesWidget::runDialog(annot, &got));
    QCOMPARE(got, mask);
    if (mask == 0x04u)
        QCOMPARE(annot->opacity, 0.8);
    else
        QCOMPARE(mask == 0x40u ? annot->author : annot->subject, QStringLiteral("typed"));
}

void tst_AnnotPropertiesWidget::paintBtnColours_data()
{
    QTest::addColumn<QColor>("chosen");
    QTest::addColumn<bool>("taken");
    QTest::newRow("red") << QColor(255, 0, 0) << true;
    QTest::newRow("fully transparent") << QColor(Qt::transparent) << true;
    // Alpha 0 with red left in it is still a valid colour and has to be taken like any other.
    QTest::newRow("red with alpha 0") << QColor(255, 0, 0, 0) << true;
    QTest::newRow("invalid: cancelled dialog") << QColor() << false;
}

void tst_AnnotPropertiesWidget::paintBtnColours()
{
    QFETCH(QColor, chosen);
    QFETCH(bool, taken);
    // The third argument is the colour that secondColor() returns until another one is taken.
    PaintBtn button(nullptr, QColor(0, 0, 0, 25), QColor(0, 0, 255));
    button.resize(28, 28);
    QSignalSpy spy(&button, &PaintBtn::ToColorChange);
    // Emitting the menu's signal stands for a choice in it, so no menu has to be opened.
    emit button.colorMenu()->colorChange(chosen);
    QCOMPARE(spy.count(), taken ? 1 : 0);
    QCOMPARE(button.secondColor(), taken ? chosen : QColor(0, 0, 255));
    // Only the exact transparent colour shows the "no colour" image: it has ink in the corner the circle leaves.
    const QImage shot = button.grab().toImage();
    // The reference has alpha 0 but is not the exact transparent colour, so it draws the circle
    // and not the image.
    PaintBtn plain(nullptr, QColor(0, 0, 0, 25), QColor(255, 0, 0, 0));
    plain.resize(28, 28);
    const QImage circle = plain.grab().toImage();
    // rgba() is 0 only if all four channels are 0, so red with alpha 0 (0x00FF0000) does not
    // count. An invalid colour leaves the button blue.
    const bool image = chosen.isValid() && chosen.rgba() == 0;
    QCOMPARE(shot.pixel(7, 5) != circle.pixel(7, 5), image);
}

// The moc include below is needed because the Q_OBJECT class is defined in a source file, not in a
// header.
VYX_TEST_MAIN(tst_AnnotPropertiesWidget)
#include "tst_annotpropertieswidget.moc"
