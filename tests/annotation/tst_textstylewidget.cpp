/*
 * Drives a TextStyleWidget through its child controls and checks what the controls show, what
 * getStyle and getProperty return, and which signals go out. The text and style setters must load
 * the panel silently, while edits made in the controls must be reported a fixed number of times.
 * Most cases are tables: a _data method fills rows and Qt Test runs the method of the same name
 * once per row. Spies are attached only after a test has prepared the panel, so that its setup is
 * not counted. Every test builds its own panel, so rows do not depend on each other.
 */
#include "annotation/textstylewidget.h"

#include "support/testmain.h"
#include "support/typedtext.h"
#include "widgets/colorsettingbutton.h"
#include "widgets/popupcolormenu.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Spies on every signal of the panel.
struct AllSignals
{
    // Builds one spy per signal from the meta-object, so a signal added to the panel is watched
    // without touching this code.
    explicit AllSignals(TextStyleWidget *w)
    {
        const QMetaObject *meta = w->metaObject();
        // Starting at methodOffset() skips the methods inherited from QWidget and QObject;
        // otherwise signals unrelated to editing would be added to the total.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // The string form of QSignalSpy expects what the SIGNAL() macro yields, which is the
            // signature with the character 2 in front.
            if (method.methodType() == QMetaMethod::Signal)
                spies.push_back(std::make_unique<QSignalSpy>(w, QByteArray("2") + method.methodSignature()));
        }
    }
    int total() const
    {
        int n = 0;
        for (const auto &spy : spies)
            n += int(spy->count());
        return n;
    }
    // Held by pointer because a QSignalSpy is a QObject and can be neither copied nor moved when
    // the vector grows.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

// Searches the whole tree below the panel by object name and type, and gives null when either does
// not match. The object names are therefore a contract between the panel and these tests.
// popupsOpenAboveTheScene uses the null result to tell combo boxes from colour buttons.
template <typename T> T *child(TextStyleWidget &w, const char *name)
{
    return w.findChild<T *>(QLatin1String(name));
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs a test with its table by name
// alone, so renaming one of the two means renaming the other.
class tst_TextStyleWidget : public QObject
{
    Q_OBJECT

private slots:
    void newPanel();
    void loadingEmitsNothing_data();
    void loadingEmitsNothing();
    void opacityMirrors_data();
    void opacityMirrors();
    void sizeSteps_data();
    void sizeSteps();
    void alignmentIsExclusive();
    void readsStyleAndScript_data();
    void readsStyleAndScript();
    void typedTextReportsOnceFinished_data();
    void typedTextReportsOnceFinished();
    void popupsOpenAboveTheScene_data();
    void popupsOpenAboveTheScene();
    void onlyTheBackgroundCanBeNone_data();
    void onlyTheBackgroundCanBeNone();
};

void tst_TextStyleWidget::newPanel()
{
    TextStyleWidget w;
    QCOMPARE(w.size(), QSize(240, 128));
    QCOMPARE(child<QStackedWidget>(w, "stackedWidget")->currentIndex(), 0);
    const StyleProperty style = w.getStyle();
    QCOMPARE(style.borderWidth, 0);
    QCOMPARE(style.opacity, 100);
    QCOMPARE(style.borderColor, QColor(255, 0, 0));
    // Only the alpha is compared: a new panel has no visible background, whatever its other colour
    // channels hold.
    QCOMPARE(style.backColor.alpha(), 0);
    // The text colour is held as a packed QRgb value, unlike the QColor members of StyleProperty,
    // hence the rgba() call.
    QCOMPARE(w.getProperty().color, QColor(0, 0, 255).rgba());
    QVERIFY(!child<QToolButton>(w, "linestyleBtn")->isEnabled());
    // sizeSteps builds on this count: its index 16 is the last entry.
    QCOMPARE(child<QComboBox>(w, "fontsize")->count(), 17);
    child<QPushButton>(w, "TbFontBtn")->click();
    // Switching to the font page makes the panel 30 pixels taller, from 128 to 158.
    QCOMPARE(w.height(), 158);
    QCOMPARE(child<QStackedWidget>(w, "stackedWidget")->currentIndex(), 1);
}

void tst_TextStyleWidget::loadingEmitsNothing_data()
{
    QTest::addColumn<bool>("styleRecord");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<float>("size");
    QTest::addColumn<int>("shownWidth");
    QTest::addColumn<int>("shownOpacity");
    QTest::addColumn<QString>("shownSize");
    // Fractions are cut, not rounded: a width of 1.8 shows as 1, and an opacity of 0.456 is 45.6
    // percent and shows as 45. The size column is not used in style rows; the 6 is what a new
    // panel shows.
    QTest::newRow("record truncates width and opacity") << true << 1.8 << 0.456 << 0.0f << 1 << 45 << "6";
    QTest::newRow("record at full opacity") << true << 3.0 << 1.0 << 0.0f << 3 << 100 << "6";
    // A loaded size is written with one decimal, so 24 appears as "24.0" and not as a list entry
    // would. The style controls keep their defaults of 0 and 100.
    QTest::newRow("font size with one decimal") << false << 0.0 << 0.0 << 24.0f << 0 << 100 << "24.0";
    QTest::newRow("size 0 keeps the text") << false << 0.0 << 0.0 << 0.0f << 0 << 100 << "6";
}

void tst_TextStyleWidget::loadingEmitsNothing()
{
    QFETCH(bool, styleRecord);
    QFETCH(double, width);
    QFETCH(double, opacity);
    QFETCH(float, size);
    QFETCH(int, shownWidth);
    QFETCH(int, shownOpacity);
    QFETCH(QString, shownSize);
    TextStyleWidget w;
    AllSignals spies(&w);
    // Guards the final check: a total of zero proves silence only if the spies really were
    // attached. The number has to change along with the panel's set of signals.
    QCOMPARE(int(spies.spies.size()), 15);
    if (styleRecord) {
        auto record = QSharedPointer<vyx::AnnotTextBoxData>::create();
        record->borderWidth = width;
        record->opacity = opacity;
        record->color = QColor(10, 20, 30);
        record->fillColor = QColor(40, 50, 60);
        w.setStyleProperty(record);
        QCOMPARE(w.getStyle().borderColor, QColor(10, 20, 30));
        QCOMPARE(w.getStyle().backColor, QColor(40, 50, 60));
    } else {
        TextProperty property;
        property.fontSize = size;
        // The flags combine as bits: bold 1 and italic 2 read back as 3 below.
        property.style = TextProperty::Bold | TextProperty::Italic;
        property.decoration = TextProperty::Underline;
        property.alignment = 2;
        w.setProperty(property);
        const TextProperty read = w.getProperty();
        QCOMPARE(read.style, 3);
        QCOMPARE(read.decoration, 1);
        QCOMPARE(read.alignment, 2);
    }
    QCOMPARE(child<QSpinBox>(w, "frameWidthSpin")->value(), shownWidth);
    QCOMPARE(child<QSpinBox>(w, "opacitySpin")->value(), shownOpacity);
    QCOMPARE(child<QSlider>(w, "opacitySlider")->value(), shownOpacity);
    QCOMPARE(child<QComboBox>(w, "fontsize")->currentText(), shownSize);
    // Checked last, so it covers the load and the reads after it. A setter that emitted would make
    // a listener take the loaded values for an edit by the user.
    QCOMPARE(spies.total(), 0);
}

void tst_TextStyleWidget::opacityMirrors_data()
{
    QTest::addColumn<bool>("slider");
    QTest::newRow("slider moves the spin box") << true;
    QTest::newRow("spin box moves the slider") << false;
}

void tst_TextStyleWidget::opacityMirrors()
{
    QFETCH(bool, slider);
    TextStyleWidget w;
    QSignalSpy spy(&w, &TextStyleWidget::toOpacityChanged);
    // Collects both controls' values at the moment of each emission, which a check after the call
    // could not show.
    QList<int> seen;
    connect(&w, &TextStyleWidget::toOpacityChanged, this,
            [&] { seen << child<QSlider>(w, "opacitySlider")->value() << child<QSpinBox>(w, "opacitySpin")->value(); });
    if (slider)
        child<QSlider>(w, "opacitySlider")->setValue(30);
    else
        child<QSpinBox>(w, "opacitySpin")->setValue(30);
    // One change is reported twice, and both controls already stand at 30 each time: two emissions
    // with two values each give the four entries below.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(seen, QList<int>({30, 30, 30, 30}));
    QCOMPARE(w.getStyle().opacity, 30);
}

void tst_TextStyleWidget::sizeSteps_data()
{
    // The selected entry and the shown size are set apart on purpose, because a step has to start
    // from the text that is shown.
    QTest::addColumn<int>("selected");
    QTest::addColumn<float>("shown"); // 0: the selected entry is shown
    QTest::addColumn<bool>("add");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("emitted");
    QTest::addColumn<float>("echoed"); // what the listener shows while it applies the step; 0: nothing
    QTest::newRow("add on the last entry") << 16 << 0.0f << true << "72" << 0 << 0.0f;
    QTest::newRow("sub on the first entry") << 0 << 0.0f << false << "6" << 0 << 0.0f;
    // Entry 16 is 72, yet 24 is shown, so the step finds 26 and is not stopped by the end of the
    // list.
    QTest::newRow("add on the last, other size shown") << 16 << 24.0f << true << "26" << 1 << 0.0f;
    QTest::newRow("add from the shown size, not the entry") << 0 << 12.0f << true << "14" << 1 << 0.0f;
    QTest::newRow("sub from the shown size, not the entry") << 16 << 12.0f << false << "10" << 1 << 0.0f;
    // 11 is not in the list; adding goes to the next larger entry, 12.
    QTest::newRow("add from a size between entries") << 0 << 11.0f << true << "12" << 1 << 0.0f;
    // No entry is larger than 80, so the text stays as it was loaded, with its decimal, and
    // nothing is emitted.
    QTest::newRow("add above the last entry keeps the size") << 0 << 80.0f << true << "80.0" << 0 << 0.0f;
    QTest::newRow("sub steps down") << 5 << 0.0f << false << "12" << 1 << 0.0f;
    // A text box shows the caret's size when a step has applied to a selection: that is no second step.
    QTest::newRow("add while the listener shows another size") << 0 << 12.0f << true << "12.0" << 1 << 12.0f;
}

void tst_TextStyleWidget::sizeSteps()
{
    QFETCH(int, selected);
    QFETCH(float, shown);
    QFETCH(bool, add);
    QFETCH(QString, expected);
    QFETCH(int, emitted);
    QFETCH(float, echoed);
    TextStyleWidget w;
    auto *sizes = child<QComboBox>(w, "fontsize");
    // Done before the spy exists, so that selecting the entry does not count as a step.
    sizes->setCurrentIndex(selected);
    if (shown > 0) {
        TextProperty property;
        property.fontSize = shown;
        w.setProperty(property);
    }
    QSignalSpy spy(&w, &TextStyleWidget::toTextFontSizeChange);
    if (echoed > 0) {
        // Calls setProperty from inside the emission, so the panel is loaded again while its own
        // click handler is still running.
        connect(&w, &TextStyleWidget::toTextFontSizeChange, &w, [&w, echoed] {
            TextProperty property;
            property.fontSize = echoed;
            w.setProperty(property);
        });
    }
    child<QToolButton>(w, add ? "fsadd" : "fssub")->click();
    QCOMPARE(sizes->currentText(), expected);
    QCOMPARE(spy.count(), emitted);
    // The size read back follows the visible text, so "80.0" must give 80 even though no entry has
    // that value.
    QCOMPARE(w.getProperty().fontSize, expected.toFloat());
}

void tst_TextStyleWidget::alignmentIsExclusive()
{
    TextStyleWidget w;
    TextProperty property;
    property.alignment = 0;
    w.setProperty(property);
    QSignalSpy spy(&w, &TextStyleWidget::toTextAlignChange);
    // Clicking the alignment that is already set must neither release the button nor report a
    // change.
    child<QToolButton>(w, "leftjustify")->click();
    QVERIFY(child<QToolButton>(w, "leftjustify")->isChecked());
    QCOMPARE(spy.count(), 0);
    child<QToolButton>(w, "centeralign")->click();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(w.getProperty().alignment, 1);
    QVERIFY(!child<QToolButton>(w, "leftjustify")->isChecked());
}

void tst_TextStyleWidget::readsStyleAndScript_data()
{
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("decoration");
    QTest::addColumn<int>("script");
    QTest::newRow("bold and italic") << QStringList{"bold", "italic"} << 3 << 0 << 0;
    QTest::newRow("italic only") << QStringList{"italic"} << 2 << 0 << 0;
    QTest::newRow("strike only") << QStringList{"strike"} << 0 << 2 << 0;
    QTest::newRow("underline and strike") << QStringList{"underline", "strike"} << 0 << 3 << 0;
    // Both buttons are clicked, subscript last, and the result is still 1: superscript takes
    // precedence regardless of the order of clicks.
    QTest::newRow("super and sub: super wins") << QStringList{"superscript", "subscript"} << 0 << 0 << 1;
    QTest::newRow("sub") << QStringList{"subscript"} << 0 << 0 << 2;
}

void tst_TextStyleWidget::readsStyleAndScript()
{
    QFETCH(QStringList, checked);
    QFETCH(int, style);
    QFETCH(int, decoration);
    QFETCH(int, script);
    TextStyleWidget w;
    for (const QString &name : checked)
        child<QToolButton>(w, name.toLatin1().constData())->click();
    const TextProperty property = w.getProperty();
    QCOMPARE(property.style, style);
    QCOMPARE(property.decoration, decoration);
    QCOMPARE(property.script, script);
    // With no alignment button chosen, the panel reports -1, which keeps "not set" apart from
    // left, which is 0.
    QCOMPARE(property.alignment, -1);
}

void tst_TextStyleWidget::typedTextReportsOnceFinished_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byReturn"); // else the field is left
    QTest::addColumn<QString>("locale");
    QTest::addColumn<float>("size");
    QTest::newRow("size, Return") << "fontsize"
                                  << "18" << true << "C" << 18.0f;
    QTest::newRow("size, field left") << "fontsize"
                                      << "18" << false << "C" << 18.0f;
    QTest::newRow("font, Return") << "fontfam"
                                  << "Serif" << true << "C" << 0.0f;
    // The comma counts as a decimal separator even in the C locale, and the German rows accept
    // both comma and dot; each gives 12.5.
    QTest::newRow("size, C comma") << "fontsize"
                                   << "12,5" << true << "C" << 12.5f;
    QTest::newRow("size, German comma") << "fontsize"
                                        << "12,5" << true << "de_DE" << 12.5f;
    QTest::newRow("size, German dot") << "fontsize"
                                      << "12.5" << true << "de_DE" << 12.5f;
    QTest::newRow("size, Arabic digits") << "fontsize"
                                         << "١٢٫٥" << true << "ar_EG" << 12.5f;
}

void tst_TextStyleWidget::typedTextReportsOnceFinished()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, byReturn);
    QFETCH(QString, locale);
    QFETCH(float, size);
    // A default-constructed QLocale copies the current default. The guard puts it back even when a
    // failing check returns early, so later rows are not run in the wrong locale.
    const QLocale previous;
    // Set before the panel is built, so that its fields are created under the row's locale.
    QLocale::setDefault(QLocale(locale));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
    TextStyleWidget w;
    w.show();
    // Keyboard focus needs an active window; without it, leaving the field could not be observed.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The size and font fields lie on the second page, which has to be showing before they can
    // take focus.
    child<QPushButton>(w, "TbFontBtn")->click();
    const bool isSize = field == QLatin1String("fontsize");
    QLineEdit *edit = child<QComboBox>(w, field.toLatin1().constData())->lineEdit();
    QSignalSpy spy(&w, isSize ? &TextStyleWidget::toTextFontSizeChange : &TextStyleWidget::toTextFontChange);
    AllSignals all(&w);
    edit->setFocus();
    edit->selectAll();
    // "1" is no size on the way to "18": nothing is reported key by key.
    typeText(edit, typed);
    QCOMPARE(all.total(), 0);
    // The two ways to finish an edit: pressing Return, or moving the focus to the other combo box.
    if (byReturn)
        QTest::keyClick(edit, Qt::Key_Return);
    else
        child<QComboBox>(w, isSize ? "fontfam" : "fontsize")->setFocus();
    QCOMPARE(spy.count(), 1);
    // Together with the line above, this shows that the expected signal was the only one the panel
    // sent.
    QCOMPARE(all.total(), 1);
    if (isSize)
        QCOMPARE(w.getProperty().fontSize, size);
    else
        QCOMPARE(w.getProperty().fontName, typed);
}

void tst_TextStyleWidget::popupsOpenAboveTheScene_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("fontPage");
    QTest::newRow("font list") << QStringLiteral("fontfam") << true;
    QTest::newRow("size list") << QStringLiteral("fontsize") << true;
    QTest::newRow("text colour") << QStringLiteral("textcolor") << true;
    QTest::newRow("border colour") << QStringLiteral("framecolorBtn") << false;
    QTest::newRow("fill colour") << QStringLiteral("backcolorBtn") << false;
}

// The panel lies in the page scene; its lists and colour menus open as windows of their own, not embedded in the
// scene where the next page covers them and the view cuts them.
void tst_TextStyleWidget::popupsOpenAboveTheScene()
{
    QFETCH(QString, control);
    QFETCH(bool, fontPage);
    QGraphicsScene scene;
    QGraphicsView view(&scene);
    auto *panel = new TextStyleWidget;
    // The scene wraps the panel in a proxy and owns it from here on, so the test does not delete
    // it.
    scene.addWidget(panel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (fontPage)
        child<QPushButton>(*panel, "TbFontBtn")->click();
    const QByteArray name = control.toLatin1();
    QWidget *popup = nullptr;
    // Starts as true so that the final check passes only if a popup was really looked at.
    bool embedded = true;
    if (auto *box = child<QComboBox>(*panel, name.constData())) {
        const bool fonts = control == QLatin1String("fontfam");
        // Adds an entry wider than the box, so that the width check below does not depend on the
        // fonts installed.
        if (fonts)
            box->addItem(QStringLiteral("A font family with a long name Condensed"));
        box->showPopup();
        // The list view sits inside a container; its window() is the top-level widget that
        // actually opens.
        popup = box->view()->window();
        QVERIFY(popup->isVisible());
        // A widget has a graphics proxy only when it is embedded in a scene, so null here means a
        // real window.
        embedded = popup->graphicsProxyWidget() != nullptr;
        // The font names are wider than their box: the list shows them whole.
        if (fonts)
            QVERIFY2(popup->width() >= box->view()->sizeHintForColumn(0),
                     qPrintable(QStringLiteral("%1 < %2").arg(popup->width()).arg(box->view()->sizeHintForColumn(0))));
        box->hidePopup();
    } else {
        // The menu runs its own loop: look at it from there, then close it.
        QTimer::singleShot(0, panel, [&] {
            popup = panel->findChild<PopupColorMenu *>();
            // Without a menu, popup stays null and the check after the branches fails.
            if (!popup)
                return;
            embedded = popup->graphicsProxyWidget() != nullptr;
            popup->close();
        });
        child<ColorSettingButton>(*panel, name.constData())->click();
    }
    QVERIFY(popup);
    QVERIFY(popup->isWindow());
    QVERIFY(!embedded);
}

void tst_TextStyleWidget::onlyTheBackgroundCanBeNone_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("none");
    QTest::newRow("background") << QStringLiteral("backcolorBtn") << true;
    QTest::newRow("border") << QStringLiteral("framecolorBtn") << false;
    QTest::newRow("text") << QStringLiteral("textcolor") << false;
}

void tst_TextStyleWidget::onlyTheBackgroundCanBeNone()
{
    QFETCH(QString, control);
    QFETCH(bool, none);
    TextStyleWidget panel(nullptr);
    StyleProperty style;
    // Starts opaque, so that an alpha of 0 at the end can only come from the menu entry.
    style.backColor = QColor(0, 0, 255);
    panel.setStyle(style);
    panel.show();
    QSignalSpy changed(&panel, &TextStyleWidget::toBackColorChanged);
    bool offered = false;
    // Scheduled ahead of the click for the same reason as in popupsOpenAboveTheScene: the menu
    // blocks until it is closed.
    QTimer::singleShot(0, &panel, [&] {
        auto *menu = panel.findChild<PopupColorMenu *>();
        if (!menu)
            return;
        // The entry is recognised by its visible text, so changing that label in the menu means
        // changing it here.
        for (QAction *action : menu->actions()) {
            if (action->text() == QLatin1String("Fully Transparent")) {
                offered = true;
                action->trigger();
            }
        }
        // Closes the menu whether or not the entry was found; otherwise the click below would not
        // return for the border and text rows.
        menu->close();
    });
    const QByteArray name = control.toLatin1();
    child<ColorSettingButton>(panel, name.constData())->click();
    QCOMPARE(offered, none);
    // Choosing the entry reports exactly one background change. The border and text rows must
    // leave the background alone: no signal, and its alpha still 255.
    QCOMPARE(changed.count(), none ? 1 : 0);
    QCOMPARE(panel.getStyle().backColor.alpha(), none ? 0 : 255);
}

// The class is declared in a source file, so its moc output has to be included here, after the
// class.
VYX_TEST_MAIN(tst_TextStyleWidget)
#include "tst_textstylewidget.moc"
