/*
 * Pins down three small pieces of annotation UI with data tables and exact expected values. The
 * hover tip is checked through the text and style sheets it ends up with, the colour button by
 * painting it into an image and reading single pixels, and window placement through the flags
 * returned for a platform name. Each check builds its own widget, so no state passes from one test
 * to the next.
 */
#include "annotation/annotitemhoverwidget.h"
#include "annotation/autoresizetextedit.h"
#include "annotation/floatingplacement.h"
#include "annotation/menucolorbutton.h"
#include "support/testmain.h"

#include <QFrame>
#include <QImage>
#include <QtTest>

// The hover tip's text fitting and tint, the menu colour button's swatch, and where floating windows go.
class tst_AnnotWidgets : public QObject
{
    Q_OBJECT

private slots:
    void hoverTextFitting_data();
    void hoverTextFitting();
    void hoverTint();
    void menuColorButtonSwatch_data();
    void menuColorButtonSwatch();
    void floatingFlags_data();
    void floatingFlags();
};

void tst_AnnotWidgets::hoverTextFitting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one line: whole") << QStringLiteral("short note") << QStringLiteral("short note");
    QTest::newRow("four lines fit") << QStringLiteral("a\nb\nc\nd") << QStringLiteral("a\nb\nc\nd");
    // The cut falls on the fifth line. "hello" loses its last three characters and becomes
    // "he...", while "xy" is shorter than three and is kept whole before the dots. Later lines are
    // dropped in both cases.
    QTest::newRow("fifth line of two characters: nothing removed")
        << QStringLiteral("a\nb\nc\nd\nxy\nmore") << QStringLiteral("a\nb\nc\nd\nxy...");
    QTest::newRow("fifth line of five: three give way")
        << QStringLiteral("a\nb\nc\nd\nhello\nmore\nand more") << QStringLiteral("a\nb\nc\nd\nhe...");
}

void tst_AnnotWidgets::hoverTextFitting()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    AnnotItemHoverWidget tip;
    tip.setAnnotText(text);
    QCOMPARE(tip.textEdit()->toPlainText(), shown);
    // The top of the text is in view.
    QCOMPARE(tip.textEdit()->textCursor().position(), 0);
    // A selection left behind by the cutting would show as highlighted text in the tip.
    QVERIFY(!tip.textEdit()->textCursor().hasSelection());
}

void tst_AnnotWidgets::hoverTint()
{
    AnnotItemHoverWidget tip;
    QCOMPARE(tip.tipFrame()->size(), QSize(248, 104));
    QCOMPARE(tip.textEdit()->size(), QSize(224, 82));
    QVERIFY(tip.textEdit()->isReadOnly());
    // The colour passed in is opaque, yet the frame must use it at alpha 25. The text edit stays
    // at alpha 0, so the frame's tint shows through behind the text.
    tip.setBackGroundColor(QColor(255, 233, 40));
    QCOMPARE(tip.tipFrame()->styleSheet(), QStringLiteral("background-color: rgba(255,233,40, 25);"));
    QCOMPARE(tip.textEdit()->styleSheet(), QStringLiteral("background-color: rgba(255,255,255,0);"));

    // A long paragraph wraps and is cut after five visual lines.
    QString words;
    // The string has no line breaks, so a limit that counted only paragraphs would leave it whole.
    for (int i = 0; i < 60; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    tip.setAnnotText(words);
    const QString cut = tip.textEdit()->toPlainText();
    // Without the three dots the rest must be an exact prefix of the input, which also shows that
    // wrapping put no line breaks into the text.
    QVERIFY2(cut.endsWith(QLatin1String("...")) && words.startsWith(cut.chopped(3)), qPrintable(cut));
    QVERIFY(cut.size() < words.size());
}

void tst_AnnotWidgets::menuColorButtonSwatch_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("rim");
    // The rim keeps 1 - 38/255 of each channel.
    QTest::newRow("initial yellow") << QColor() << QColor(215, 212, 51);
    QTest::newRow("pure green") << QColor(0, 255, 0) << QColor(0, 216, 0);
    QTest::newRow("half-transparent red: rim opaque") << QColor(255, 0, 0, 128) << QColor(216, 0, 0);
}

void tst_AnnotWidgets::menuColorButtonSwatch()
{
    // An invalid colour in the row means the button is left as constructed, and the fill to expect
    // becomes #FDFA3D.
    QFETCH(QColor, color);
    QFETCH(QColor, rim);
    MenuColorButton button;
    if (color.isValid())
        button.setSecondColor(color);
    else
        color = QColor(QStringLiteral("#FDFA3D"));
    // For #FDFA3D the channels 253, 250 and 61 times 217/255 give about 215.3, 212.7 and 51.9; the
    // expected 215, 212 and 51 drop the fraction.
    QCOMPARE(button.outlineColor(), rim);
    QVERIFY(button.isFlat());
    // The pixel positions below hold only for this size: the circle spans x = 5 to 25 around (15,
    // 15), so x = 28 lies just past it.
    button.setFixedSize(42, 30);
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    button.render(&image);
    // The circle: 20 across, its left edge at (42 - 12) / 2 - 10 = 5, its centre 6 left of the button's.
    const QColor centre = image.pixelColor(15, 15);
    if (color.alpha() == 255)
        QVERIFY2(qAbs(centre.red() - color.red()) <= 2 && qAbs(centre.green() - color.green()) <= 2 &&
                     qAbs(centre.blue() - color.blue()) <= 2,
                 qPrintable(centre.name()));
    else // over the button's own background
        QVERIFY2(centre.red() > 200 && centre.green() < 160 && centre.blue() < 160, qPrintable(centre.name()));
    // Nothing of the swatch right of it.
    QVERIFY(image.pixelColor(28, 15) != centre);
}

void tst_AnnotWidgets::floatingFlags_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("type");
    QTest::newRow("X11: a tool window at its global point") << QStringLiteral("xcb") << int(Qt::Tool);
    QTest::newRow("Wayland: a pop-up placed by its parent") << QStringLiteral("wayland") << int(Qt::ToolTip);
    QTest::newRow("Wayland over EGL") << QStringLiteral("wayland-egl") << int(Qt::ToolTip);
    QTest::newRow("offscreen") << QStringLiteral("offscreen") << int(Qt::Tool);
}

void tst_AnnotWidgets::floatingFlags()
{
    QFETCH(QString, platform);
    QFETCH(int, type);
    const Qt::WindowFlags flags = FloatingPlacement::windowFlags(platform);
    // Window types share bits (Qt::Tool and Qt::ToolTip both contain Qt::Popup), so the whole
    // masked value is compared instead of testing one flag.
    QCOMPARE(int(flags & Qt::WindowType_Mask), type);
    QVERIFY(flags & Qt::FramelessWindowHint);
}

VYX_TEST_MAIN(tst_AnnotWidgets)
#include "tst_annotwidgets.moc"
