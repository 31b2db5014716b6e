/*
 * Tests the text property panel from both sides of its signal hub: a test emits what an edited
 * paragraph would report, or works the panel's controls, then checks what the controls show and
 * which signals go out. The tests that need a panel build a fresh one over its own controller, so
 * no panel state passes between them. What the tests do share is process-wide: the guard on typed
 * sizes, the default locale and the resources registered at the start. Tests that touch the first
 * two wait for the guard to lapse or put the locale back.
 */
#include "support/testenv.h"
#include "support/typedtext.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "editing/editpropview.h"
#include "support/testmain.h"
#include "widgets/adjustcombo.h"
#include "widgets/colorsettingbutton.h"
#include "widgets/popupcolormenu.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QResource>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

// One panel over a real controller's signal hub; every signal the panel sends is recorded.
struct Panel
{
    // Declaration order matters here: the hub pointer is taken from the controller, the view is
    // built over the controller and the spy listens on the hub, so each member needs the ones
    // above it. Destruction runs the other way, so the spy and the view go before this reference
    // to the controller is released.
    QSharedPointer<DocBusinessController> controller{new DocBusinessController};
    SignalCenter *center = controller->signalCenter().data();
    EditPropView view{controller};
    // Records one argument list per size sent. It stands after the view, so sizes the view might
    // send while it is being built are not in it.
    QSignalSpy sizes{center, &SignalCenter::editFontSizeChange};

    // Leaves the panel shown and enabled, the state a paragraph under edit gives it. A test of the
    // disabled state has to send the disabling signal itself.
    Panel()
    {
        // The narrow width matters to notesShowWhole, which starts from 320 pixels and then widens
        // the panel.
        view.resize(320, 600);
        view.show();
        // Focus, mouse clicks and the isVisible() checks on child widgets need a window that is
        // really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        Q_EMIT center->editPropViewEnable(true);
    }
    // Finds a control by object name and type together; if either differs the result is null.
    // Renaming a control in the panel therefore breaks the tests here and not the build.
    template <typename T> T *child(const char *name) { return view.findChild<T *>(QLatin1String(name)); }
    AdjustCombo *sizeBox() { return child<AdjustCombo>("fontSizeComboBox"); }
    QLineEdit *sizeField() { return sizeBox()->lineEdit(); }
    // Hands out the sizes sent since the last call and empties the record, so two checks in a row
    // never count the same signal twice.
    QList<float> sent()
    {
        QList<float> values;
        for (const QList<QVariant> &args : std::as_const(sizes))
            values << args.at(0).toFloat();
        sizes.clear();
        return values;
    }
    // Enters a size as a user does: the old text is selected so that typing replaces it, and
    // Return makes the line edit report that editing has finished.
    void type(const QString &text)
    {
        // Only one panel's typed size counts within 20 ms; wait for the last one's window to pass.
        QTRY_VERIFY(!EditPropView::sizeEditGuarded());
        sizeField()->setFocus();
        sizeField()->selectAll();
        typeText(sizeField(), text);
        QTest::keyClick(sizeField(), Qt::Key_Return);
    }
    // Picks a list entry as the starting point of a test. The text must be on the list, since
    // findText() gives -1 for an unknown one and that would clear the choice.
    void selectSize(const QString &text)
    {
        sizeBox()->setCurrentIndex(sizeBox()->findText(text));
        // Called for its clearing alone: the size sent by this choice must not show up in what the
        // test checks later.
        sent();
        // A typed size right after a list change is the list's own (Return on an entry); let that window pass.
        const QList<QTimer *> timers = view.findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
        // Just the timers directly under the view are waited for, so a timer inside one of its
        // controls cannot hold the test up.
        for (QTimer *timer : timers)
            QTRY_VERIFY(!timer->isActive());
    }
};

// Builds the record an edited paragraph reports. As the rows of showsFormat pin down, style bit 1
// is bold and 2 italic, decoration bit 1 underline and 2 strikeout, script 1 superscript and 2
// subscript, and alignment 0 to 3 left, centre, right and adjusted, with -1 for none. The
// substitute font and the overlap flag keep their defaults, so tests of the notes set them
// afterwards.
static TextProperty textFormat(const QString &font, float size, int style = 0, int decoration = 0, int script = 0,
                             int alignment = 0)
{
    TextProperty p;
    p.fontName = font;
    p.fontSize = size;
    // Fully opaque, with the alpha in the top byte. showsFormat compares the whole value with the
    // button's rgba(), so a lost alpha would fail there.
    p.color = 0xff102030;
    p.style = style;
    p.decoration = decoration;
    p.script = script;
    p.alignment = alignment;
    return p;
}

// Qt Test runs each private slot as a test, initTestCase first. A slot whose name ends in _data
// supplies the rows for the slot it is named after, which then runs once per row.
class tst_EditPropView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Sends the standard settings and data locations to separate test folders, so a run does
        // not touch the user's own files.
        QStandardPaths::setTestModeEnabled(true);
        // Has to come before the first panel: paths starting with ":/" resolve only once the
        // resource that holds them is registered.
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
    }

    // Before any paragraph is edited nothing can be used and nothing is chosen.
    void startsDisabled()
    {
        Panel panel;
        // The fixture has just enabled the panel, so this brings back the state before any edit.
        Q_EMIT panel.center->editPropViewEnable(false);
        QVERIFY(!panel.child<QWidget>("fontComboBox")->isEnabled());
        QVERIFY(!panel.child<QWidget>("objAlignCombo")->isEnabled());
        QVERIFY(!panel.child<QWidget>("objDistributeCombo")->isEnabled());
        for (const char *name : {"leftAlignBtn", "centerAlignBtn", "rightAlignBtn", "adjustAlignBtn"})
            QVERIFY(!panel.child<QPushButton>(name)->isChecked());
        // Black and 16 are the values the panel stands at until a paragraph reports its own
        // format.
        QCOMPARE(panel.child<ColorSettingButton>("colorSetBtn")->color(), QColor(Qt::black));
        QCOMPARE(panel.sizeField()->text(), QStringLiteral("16"));
    }

    void showsFormat_data()
    {
        // The checked column names the buttons expected to be down; a button not listed is
        // expected to be up.
        QTest::addColumn<TextProperty>("record");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<QStringList>("checked");
        QTest::newRow("10.5 pt") << textFormat("Sans", 10.5f) << "10.5" << QStringList{"leftAlignBtn"};
        // Rounded to one decimal, 11.955 becomes 12.0, and the field drops the zero.
        QTest::newRow("11.955 pt, whole at one decimal")
            << textFormat("Sans", 11.955f) << "12" << QStringList{"leftAlignBtn"};
        // Style 3 is 1 + 2, bold and italic; decoration 3 is 1 + 2, underline and strikeout.
        QTest::newRow("12 pt, all styles")
            << textFormat("Sans", 12, 3, 3, 0, 2) << "12"
            << QStringList{"boldBtn", "italicBtn", "underlineBtn", "strikeoutBtn", "rightAlignBtn"};
        // 4 has neither the bold bit nor the italic bit, so both buttons stay up; only the script
        // and the alignment show.
        QTest::newRow("style 4 is neither") << textFormat("Sans", 9, 4, 0, 1, 3) << "9"
                                            << QStringList{"supperScriptBtn", "adjustAlignBtn"};
        QTest::newRow("subscript, italic") << textFormat("Sans", 8, 2, 1, 2, 1) << "8"
                                           << QStringList{"italicBtn", "underlineBtn", "subScriptBtn",
                                                          "centerAlignBtn"};
    }
    // A caret's format shows on the controls; showing it sends nothing back.
    void showsFormat()
    {
        QFETCH(TextProperty, record);
        QFETCH(QString, sizeText);
        QFETCH(QStringList, checked);
        Panel panel;
        // These spies, with the fixture's own for sizes, catch a panel that treats its own update
        // of a control as a user's change and sends it back to the text.
        QSignalSpy aligns(panel.center, &SignalCenter::editTextAlignChange);
        QSignalSpy bolds(panel.center, &SignalCenter::editTextBoldChange);
        Q_EMIT panel.center->textPropertyFromItem(record);
        QCOMPARE(panel.sizeField()->text(), sizeText);
        QCOMPARE(panel.child<ColorSettingButton>("colorSetBtn")->color().rgba(), record.color);
        // All ten buttons are checked against the list, so one wrongly down fails just as one
        // wrongly up does.
        for (const char *name : {"boldBtn", "italicBtn", "underlineBtn", "strikeoutBtn", "supperScriptBtn",
                                 "subScriptBtn", "leftAlignBtn", "centerAlignBtn", "rightAlignBtn", "adjustAlignBtn"})
            QCOMPARE(panel.child<QPushButton>(name)->isChecked(), checked.contains(QLatin1String(name)));
        QCOMPARE(aligns.size() + bolds.size() + panel.sizes.size(), 0);

        // A record without an alignment leaves the buttons as they were; the panel reads its state back.
        TextProperty none = record;
        none.alignment = -1;
        Q_EMIT panel.center->textPropertyFromItem(none);
        TextProperty read;
        // The panel fills the record through the pointer while the signal is being emitted, so it
        // can be read on the next line. This needs a direct connection.
        Q_EMIT panel.center->textPropertyFromPanel(&read);
        // Worked through two rows: style 4 & 3 gives 0, and a size of 11.955 comes back as 12. The
        // alignment stays that of the first record, since the second one carried none.
        TextProperty shown = record; // only the two known bits of each show, and the size as shown
        shown.style &= 3;
        shown.decoration &= 3;
        shown.fontSize = sizeText.toFloat();
        QCOMPARE(read, shown);
    }

    // Text the document's font cannot write is named with the face that stands in; the note goes with it, and with
    // the edit that ends.
    void substituteFontNoted()
    {
        Panel panel;
        auto *note = panel.child<QLabel>("substituteFontNote");
        QVERIFY(note);
        TextProperty record = textFormat(QStringLiteral("CMR10"), 10, 0, 0, 0, 0);
        record.substituteFont = QStringLiteral("LMRoman10-Regular");
        Q_EMIT panel.center->textPropertyFromItem(record);
        QVERIFY(note->isVisible());
        QVERIFY(note->text().contains(record.substituteFont));
        Q_EMIT panel.center->editPropViewEnable(false);
        QVERIFY(!note->isVisible());
        // The note has to return with the next record after the panel was disabled, so hiding it
        // must not be final.
        Q_EMIT panel.center->editPropViewEnable(true);
        Q_EMIT panel.center->textPropertyFromItem(record);
        QVERIFY(note->isVisible());
        // An empty substitute name means the document's own font can write the text, which takes
        // the note down while the edit goes on.
        record.substituteFont.clear();
        Q_EMIT panel.center->textPropertyFromItem(record);
        QVERIFY(!note->isVisible());
    }

    // An edit that had to run over other text of the page is told, and the note goes with the next one that did not,
    // and with the edit that ends.
    void overlapNoted()
    {
        Panel panel;
        auto *note = panel.child<QLabel>("overlapNote");
        QVERIFY(note);
        TextProperty record = textFormat(QStringLiteral("CMR10"), 10, 0, 0, 0, 0);
        record.overlapsText = true;
        Q_EMIT panel.center->textPropertyFromItem(record);
        QVERIFY(note->isVisible());
        QVERIFY(!note->text().isEmpty());
        Q_EMIT panel.center->editPropViewEnable(false);
        QVERIFY(!note->isVisible());
        // No enabling signal comes first here: the record by itself is enough to bring the note
        // back.
        Q_EMIT panel.center->textPropertyFromItem(record);
        QVERIFY(note->isVisible());
        record.overlapsText = false;
        Q_EMIT panel.center->textPropertyFromItem(record);
        QVERIFY(!note->isVisible());
    }

    void notesShowWhole_data()
    {
        // The rows hold object names, which the test uses both to find the label and to decide
        // which field of the record brings it up.
        QTest::addColumn<QString>("note");
        QTest::newRow("font stand-in") << "substituteFontNote";
        QTest::newRow("overlap") << "overlapNote";
    }
    // A note wraps into as many lines as its text needs, all shown, below the object boxes (so that no control moves
    // under the pointer when it comes up), in the program's own style, also once the panel is made wider.
    void notesShowWhole()
    {
        QFETCH(QString, note);
        Panel panel;
        QFile qss(QStringLiteral(":/qss/zozazirov.qss"));
        QVERIFY(qss.open(QIODevice::ReadOnly));
        // The style sheet can change fonts, margins and paddings, and with them the height a
        // wrapped text needs, so it is set before anything is measured.
        panel.view.setStyleSheet(QString::fromUtf8(qss.readAll()));
        auto *label = panel.child<QLabel>(note.toLatin1().constData());
        QVERIFY(label);
        TextProperty record = textFormat(QStringLiteral("DejaVuSerif"), 11);
        if (label->objectName() == QLatin1String("substituteFontNote"))
            record.substituteFont = QStringLiteral("DejaVu Serif Book");
        else
            record.overlapsText = true;
        Q_EMIT panel.center->textPropertyFromItem(record);
        const QWidget *font = panel.child<QWidget>("fontComboBox");
        const QWidget *size = panel.sizeBox();
        const QWidget *align = panel.child<QWidget>("objAlignCombo");
        // Taken once and compared on each later try, also after the resize: the size box must stay
        // at this spot whatever the note does.
        const QPoint sizeAt = size->mapTo(&panel.view, QPoint());
        // The y just under a box, in the view's coordinates. The widgets may have different
        // parents, so positions are compared after mapping them to the view.
        const auto below = [&](const QWidget *box) { return box->mapTo(&panel.view, QPoint(0, box->height())).y(); };
        // Before its first layout the note has the height of a default label, short of its lines as well.
        const auto whole = [&] {
            // The label is whole if it is at least as high as its text needs when wrapped to its
            // present width, begins under the object boxes and ends inside the panel.
            const QRect shown(label->mapTo(&panel.view, QPoint()), label->size());
            return label->isVisible() && shown.height() >= label->heightForWidth(shown.width())
                && shown.top() > below(align) && shown.right() < panel.view.width()
                && size->mapTo(&panel.view, QPoint()) == sizeAt && below(font) < sizeAt.y();
        };
        // Layout happens in the event loop, so the condition is polled instead of being checked
        // once.
        QTRY_VERIFY(whole());
        // At 540 pixels the text may wrap into fewer lines, so the needed height is worked out
        // again from the new width.
        panel.view.resize(540, 800);
        QTRY_VERIFY(whole());
    }

    // The field may show a long name shortened; the panel always hands out the full one.
    void longFontNameShortenedOnlyOnScreen()
    {
        Panel panel;
        const QString name = QStringLiteral("An Extraordinarily Long Font Family Name For Testing Bold Italic");
        Q_EMIT panel.center->textPropertyFromItem(textFormat(name, 12, 0, 0, 0, -1));
        const QString shown = panel.child<AdjustCombo>("fontComboBox")->lineEdit()->text();
        // 0x2026 is the ellipsis character: the name is cut at its end, not merely scrolled out of
        // sight.
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(shown.size() < name.size());
        TextProperty read;
        Q_EMIT panel.center->textPropertyFromPanel(&read);
        QCOMPARE(read.fontName, name);
        QCOMPARE(read.alignment, -1); // no alignment button checked yet
    }

    void pickedFontShowsTextsFont_data()
    {
        QTest::addColumn<QString>("answer"); // the font the edited text reports while the pick is sent; empty: none
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused: the text's own font") << "DejaVuSerif" << "DejaVuSerif";
        QTest::newRow("applied: the new font") << "DejaVu Sans Mono" << "DejaVu Sans Mono";
        QTest::newRow("no paragraph answers: the pick") << "" << "DejaVu Sans Mono";
    }

    // After a family is picked the font field shows what the edited text reports, as the size field does; a
    // family the text refused does not stay on show.
    void pickedFontShowsTextsFont()
    {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        Panel panel;
        Q_EMIT panel.center->textPropertyFromItem(textFormat(QStringLiteral("DejaVuSerif"), 12));
        // Stands in for the edited text: it answers inside the emission of the pick, before
        // setCurrentIndex() returns. With an empty answer nothing reports back, as when no
        // paragraph is being edited.
        QObject::connect(panel.center, &SignalCenter::editFontChange, &panel.view, [&panel, answer] {
            if (!answer.isEmpty())
                Q_EMIT panel.center->textPropertyFromItem(textFormat(answer, 12));
        });
        auto *box = panel.child<AdjustCombo>("fontComboBox");
        {
            // Filling an empty combo box makes its first entry current. Blocking the signals keeps
            // that from going out as a pick, and going back to -1 makes the later choice of entry
            // 1 a real change.
            const QSignalBlocker blocker(box);
            box->addItems({QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans Mono")});
            box->setCurrentIndex(-1);
        }
        box->setCurrentIndex(1);
        QCOMPARE(box->lineEdit()->text(), shown);
        TextProperty read;
        // Field and record are checked apart, because the field may show a shortened name: a
        // refused family must be gone from both.
        Q_EMIT panel.center->textPropertyFromPanel(&read);
        QCOMPARE(read.fontName, shown);
    }

    void typedSize_data()
    {
        // The field and entry columns differ on purpose: field is the text on show, entry the
        // list's current item. Typing 13 leaves the list on 16 while the field says 13.
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<float>>("sent");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("locale");
        QTest::newRow("0 selects 16") << "12" << "0" << QList<float>{16} << "16" << "16" << "C";
        // 0 falls back to 16, which is already the size, so nothing is sent.
        QTest::newRow("0 with 16 selected") << "16" << "0" << QList<float>{} << "16" << "16" << "C";
        QTest::newRow("500 clamps") << "16" << "500" << QList<float>{300} << "300" << "16" << "C";
        QTest::newRow("13 off the list") << "16" << "13" << QList<float>{13} << "13" << "16" << "C";
        // A size on the list moves the list as well, yet the text must hear of it a single time.
        QTest::newRow("14 on the list, once") << "16" << "14" << QList<float>{14} << "14" << "14" << "C";
        QTest::newRow("a decimal") << "16" << "10.5" << QList<float>{10.5f} << "10.5" << "16" << "C";
        // A comma is read as a decimal separator under the C locale too, and the field keeps it as
        // typed: 12,5 is sent as 12.5 but not rewritten.
        QTest::newRow("C comma") << "16" << "12,5" << QList<float>{12.5f} << "12,5" << "16" << "C";
        QTest::newRow("German comma") << "16" << "12,5" << QList<float>{12.5f} << "12,5" << "16" << "de_DE";
        QTest::newRow("German dot") << "16" << "12.5" << QList<float>{12.5f} << "12.5" << "16" << "de_DE";
        QTest::newRow("French comma") << "16" << "12,5" << QList<float>{12.5f} << "12,5" << "16" << "fr_FR";
        QTest::newRow("Arabic digits") << "16" << "١٢٫٥" << QList<float>{12.5f}
                                       << "١٢٫٥" << "16" << "ar_EG";
    }
    void typedSize()
    {
        QFETCH(QString, selected);
        QFETCH(QString, typed);
        QFETCH(QList<float>, sent);
        QFETCH(QString, field);
        QFETCH(QString, entry);
        QFETCH(QString, locale);
        const QLocale previous;
        // Set before the panel is built, so that its controls are created under this locale.
        QLocale::setDefault(QLocale(locale));
        // A failed check returns from the test at once; the guard still restores the locale then,
        // so later rows do not inherit it. Declared before the panel, it runs after the panel is
        // gone.
        const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
        Panel panel;
        panel.selectSize(selected);
        QTRY_VERIFY(!EditPropView::sizeEditGuarded());
        panel.type(typed);
        QCOMPARE(panel.sent(), sent);
        QCOMPARE(panel.sizeField()->text(), field);
        QCOMPARE(panel.sizeBox()->itemText(panel.sizeBox()->currentIndex()), entry);
    }

    // One typed size is handled by one panel only within the guard's window.
    void typedSizeGuardSpansPanels()
    {
        Panel first;
        Panel second;
        first.type(QStringLiteral("13"));
        QCOMPARE(first.sent(), QList<float>{13});
        // Text and signal are set off by hand because type() would first wait for the guard to
        // lapse, and this step has to fall inside its window.
        second.sizeField()->setText(QStringLiteral("15"));
        Q_EMIT second.sizeField()->editingFinished();
        QCOMPARE(second.sent(), QList<float>{});
        QTRY_VERIFY(!EditPropView::sizeEditGuarded());
        // The field still holds 15, so the same signal that was dropped a moment ago now sends it:
        // the guard delays nothing, it just lets nothing through while it lasts.
        Q_EMIT second.sizeField()->editingFinished();
        QCOMPARE(second.sent(), QList<float>{15});
    }

    void zoomSteps_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<float>("shown"); // 0: the selected entry is shown
        QTest::addColumn<bool>("up");
        QTest::addColumn<QList<float>>("sent");
        QTest::addColumn<QString>("field");
        // A step goes to the neighbouring list entry, not by a fixed amount: from 12 up to 14 but
        // down to 11.
        QTest::newRow("12 up") << "12" << 0.f << true << QList<float>{14} << "14";
        QTest::newRow("12 down") << "12" << 0.f << false << QList<float>{11} << "11";
        // A size between two entries goes to the nearer end of its gap in the chosen direction:
        // 10.5 lies between 10 and 11.
        QTest::newRow("10.5 up") << "16" << 10.5f << true << QList<float>{11} << "11";
        QTest::newRow("10.5 down") << "16" << 10.5f << false << QList<float>{10} << "10";
        QTest::newRow("72 up") << "72" << 0.f << true << QList<float>{} << "72";
        QTest::newRow("6 down") << "6" << 0.f << false << QList<float>{} << "6";
        // Above the top entry, 72, there is nothing to step up to, so 100 stays; a step down lands
        // on 72.
        QTest::newRow("100 up") << "16" << 100.f << true << QList<float>{} << "100";
        QTest::newRow("100 down") << "16" << 100.f << false << QList<float>{72} << "72";
        // The list follows the shown size: a step onto the entry picked before still reaches the text.
        QTest::newRow("lands on the entry picked before") << "16" << 15.f << true << QList<float>{16} << "16";
        // The step starts from the size as shown, 12, not from 11.955; otherwise the next entry up
        // would be 12 itself.
        QTest::newRow("11.955 up onto the entry picked before") << "14" << 11.955f << true << QList<float>{14} << "14";
    }
    void zoomSteps()
    {
        QFETCH(QString, selected);
        QFETCH(float, shown);
        QFETCH(bool, up);
        QFETCH(QList<float>, sent);
        QFETCH(QString, field);
        Panel panel;
        panel.selectSize(selected);
        // The size arrives as a report from the text, not as a choice from the list, which is how
        // the field comes to hold a value apart from the entry picked.
        if (shown > 0)
            Q_EMIT panel.center->textPropertyFromItem(textFormat(QStringLiteral("Sans"), shown));
        QTest::mouseClick(panel.child<QPushButton>(up ? "fontZoomInBtn" : "fontZoomOutBtn"), Qt::LeftButton);
        QCOMPARE(panel.sent(), sent);
        QCOMPARE(panel.sizeField()->text(), field);
    }

    // Clicks are forwarded as they are: the edited cell decides what a toggle means.
    void buttonsForwardClicks()
    {
        Panel panel;
        Q_EMIT panel.center->editPropViewEnable(true);
        QSignalSpy bold(panel.center, &SignalCenter::editTextBoldChange);
        QSignalSpy sub(panel.center, &SignalCenter::editTextSubScriptChange);
        QSignalSpy align(panel.center, &SignalCenter::editTextAlignChange);
        QTest::mouseClick(panel.child<QPushButton>("boldBtn"), Qt::LeftButton);
        QTest::mouseClick(panel.child<QPushButton>("subScriptBtn"), Qt::LeftButton);
        QTest::mouseClick(panel.child<QPushButton>("rightAlignBtn"), Qt::LeftButton);
        QCOMPARE(bold.size(), 1);
        QCOMPARE(sub.size(), 1);
        QCOMPARE(align.size(), 1);
        // 2 is right alignment, the same code the record uses in the other direction.
        QCOMPARE(align.at(0).at(0).toInt(), 2);
    }

    // A picked colour goes out as 0xAARRGGBB; an invalid one (a cancelled dialog) changes nothing.
    void colourFromMenu()
    {
        Panel panel;
        QSignalSpy colours(panel.center, &SignalCenter::editColorChange);
        auto *button = panel.child<ColorSettingButton>("colorSetBtn");
        QTest::mouseClick(button, Qt::LeftButton);
        auto *menu = panel.view.findChild<PopupColorMenu *>();
        QVERIFY(menu);
        // The menu's signal is emitted directly, so no colour dialog has to be run.
        Q_EMIT menu->colorChange(QColor());
        QCOMPARE(colours.size(), 0);
        Q_EMIT menu->colorChange(QColor(200, 10, 20, 128));
        QCOMPARE(colours.size(), 1);
        // With alpha 128 the value is 0x80c80a14: transparency goes out along with the colour.
        QCOMPARE(colours.at(0).at(0).toUInt(), QColor(200, 10, 20, 128).rgba());
        QCOMPARE(button->color(), QColor(200, 10, 20, 128));
        menu->hide();
        // The next click replaces the menu.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(panel.view.findChildren<PopupColorMenu *>().size(), 1);
    }

    void objectMenus_data()
    {
        QTest::addColumn<int>("objects");
        QTest::addColumn<QList<int>>("alignCodes");
        QTest::addColumn<int>("distributeEnabled");
        // Codes are in menu order, with 6, centring on the page, last. The codes 0 to 5 line
        // objects up with each other and so need at least two; 6, 7 and 8 work for one.
        // Distributing needs three.
        QTest::newRow("one") << 1 << QList<int>{7, 8, 6} << 0;
        QTest::newRow("two") << 2 << QList<int>{0, 1, 2, 3, 4, 5, 7, 8, 6} << 0;
        QTest::newRow("three") << 3 << QList<int>{0, 1, 2, 3, 4, 5, 7, 8, 6} << 2;
        QTest::newRow("nobody answers") << -1 << QList<int>{7, 8, 6} << 0;
    }
    // What a paragraph's context menu gets: entries enabled by the number of objects selected, each sending its code.
    void objectMenus()
    {
        QFETCH(int, objects);
        QFETCH(QList<int>, alignCodes);
        QFETCH(int, distributeEnabled);
        Panel panel;
        // Answers the panel's question by writing through the pointer during the emission. In the
        // row with -1 nobody is connected, and the panel has to offer what it offers for one
        // object.
        if (objects >= 0)
            QObject::connect(panel.center, &SignalCenter::moveCheckItemCount, [objects](int *count) { *count = objects; });
        QSignalSpy aligns(panel.center, &SignalCenter::editObjAlignChange);
        QSharedPointer<QMenu> align;
        Q_EMIT panel.center->createAlignMenu(&align);
        QVERIFY(align);
        QCOMPARE(align->actions().size(), 9);
        // Triggering the enabled entries in menu order makes the recorded codes show both which
        // entries are enabled and which code each one carries.
        for (QAction *action : align->actions()) {
            if (action->isEnabled())
                action->trigger();
        }
        QList<int> codes;
        for (const QList<QVariant> &args : std::as_const(aligns))
            codes << args.at(0).toInt();
        QCOMPARE(codes, alignCodes);
        QCOMPARE(align->actions().last()->text(), QStringLiteral("Center Page"));
        QCOMPARE(align->actions().last()->data().toString(),
                 QStringLiteral(":/img/DocumentManager/EditMode/hobjPageCenterAlign.png"));

        QSharedPointer<QMenu> distribute;
        Q_EMIT panel.center->createDistributeMenu(&distribute);
        QVERIFY(distribute);
        int enabled = 0;
        for (QAction *action : distribute->actions())
            enabled += action->isEnabled();
        QCOMPARE(enabled, distributeEnabled);
    }

    // The box's icon covers most of its field: a click on it, as on the rest of the field, opens the menu.
    void objectFieldClickOpensMenu()
    {
        Panel panel;
        QObject::connect(panel.center, &SignalCenter::moveCheckItemCount, [](int *count) { *count = 1; });
        Q_EMIT panel.center->editPropViewEnable(true);
        QLineEdit *field = panel.child<AdjustCombo>("objAlignCombo")->lineEdit();
        QWidget *icon = nullptr;
        // An action is associated with the line edit it was added to and with the small widget
        // that draws its icon there; the loop looks for the latter.
        for (QObject *shown : field->actions().value(0)->associatedObjects()) {
            if (shown != field && qobject_cast<QWidget *>(shown))
                icon = static_cast<QWidget *>(shown);
        }
        QVERIFY(icon && icon->isVisible());
        const QPoint at = icon->geometry().center();
        // childAt() passes over widgets that let the mouse through, so this finds the widget a
        // real click at that point would reach: the icon, or the field itself if no child takes
        // it.
        QWidget *hit = field->childAt(at);
        if (!hit)
            hit = field;
        bool opened = false;
        // Queued before the click because an open menu may run its own event loop, in which case
        // mouseClick() returns only after the menu closes. The timer fires inside that loop and
        // closes it.
        QTimer::singleShot(0, [&opened] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                opened = true;
                menu->close();
            }
        });
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(field, at));
        QTRY_VERIFY(opened);
    }

    // The object box runs its menu; the chosen entry's icon then stands in the box until the panel is disabled.
    void objectBoxShowsChoice()
    {
        Panel panel;
        QObject::connect(panel.center, &SignalCenter::moveCheckItemCount, [](int *count) { *count = 1; });
        Q_EMIT panel.center->editPropViewEnable(true);
        auto *box = panel.child<AdjustCombo>("objAlignCombo");
        QVERIFY(box->isEnabled());
        QVERIFY(!panel.child<AdjustCombo>("objDistributeCombo")->isEnabled());
        QSignalSpy aligns(panel.center, &SignalCenter::editObjAlignChange);
        // Must be queued before the box is asked for its menu: the checks right after the emission
        // rely on the menu having been answered and closed by then.
        QTimer::singleShot(0, [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            const QList<QAction *> actions = menu->actions();
            // The last entry is the one for centring on the page, hence code 6 below.
            menu->setActiveAction(actions.last());
            QTest::keyClick(menu, Qt::Key_Return);
        });
        Q_EMIT box->showItemView();
        QCOMPARE(aligns.size(), 1);
        QCOMPARE(aligns.at(0).at(0).toInt(), 6);
        QList<QAction *> shown = box->lineEdit()->actions();
        // One icon, not two: the chosen one replaces the icon that stood there before.
        QCOMPARE(shown.size(), 1);
        // Icons cannot be compared with each other, so both are drawn at the same size and their
        // pixels compared.
        const QImage chosen = shown.first()->icon().pixmap(28, 28).toImage();
        QVERIFY(!chosen.isNull());
        const QImage expected = QIcon(QStringLiteral(":/img/DocumentManager/EditMode/hobjPageCenterAlign.png"))
                                    .pixmap(28, 28)
                                    .toImage();
        QCOMPARE(chosen, expected);

        Q_EMIT panel.center->editPropViewEnable(false);
        shown = box->lineEdit()->actions();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->icon().pixmap(28, 28).toImage(),
                 QIcon(QStringLiteral(":/img/DocumentManager/EditMode/hobjLeftAlign-disabled.png"))
                     .pixmap(28, 28)
                     .toImage());
        // Only the selection notice enables distributing.
        Q_EMIT panel.center->editPropViewEnable(true);
        QVERIFY(!panel.child<AdjustCombo>("objDistributeCombo")->isEnabled());
        Q_EMIT panel.center->editDistributeEnableChange(true);
        QVERIFY(panel.child<AdjustCombo>("objDistributeCombo")->isEnabled());
    }
};

// The class is defined in this source file, so moc's output for it is included at the end; without
// that its meta-object would be missing when linking.
VYX_TEST_MAIN(tst_EditPropView)
#include "tst_editpropview.moc"
