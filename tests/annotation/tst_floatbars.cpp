/*
 * Exercises the two bars that float over a page, one for a selected annotation and one for
 * selected text. Apart from the copy button test, each test opens the PDF in a Session of its own,
 * selects something through selectNew() or selectText(), and then works the bar through clicks,
 * keys or menu signals. The results are read from the engine, the undo stack and the recorded
 * analytics events. The event log keeps growing from test to test, so a test notes its length
 * before acting and compares only what came after. initTestCase() has to succeed first, because it
 * supplies the recorder, the PDF and the sticker image.
 */
#include "annotation/annotfloatbar.h"
#include "services/analytics/gadealer.h"
#include "annotation/menucolorbutton.h"
#include "annotation/modemanagers.h"
#include "annotation/selectfloatbar.h"
#include "annotsession.h"
#include "support/testenv.h"

#include "app/publicmodulemanager.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"
#include "widgets/annotcolormenu.h"
#include "widgets/imagecolorbtn.h"

#include <pdfengine/iannot.h>

#include <QCursor>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using annottest::Session;

namespace {

appConfig *config()
{
    return Singleton<PDFClientConfig>::instance()->appCfg();
}

// "category/action/label,label" of every analytics event sent so far.
QStringList events()
{
    QVariantList all;
    // The recorder is reached by name through the meta-object system, so the test needs none of
    // its headers. The call must be direct, since a queued one cannot hand back a return value.
    QObject *plugin = PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin"));
    if (!plugin ||
        !QMetaObject::invokeMethod(plugin, "events", Qt::DirectConnection, Q_RETURN_ARG(QVariantList, all)))
        return {QStringLiteral("no recording plug-in")};
    QStringList out;
    for (const QVariant &event : all) {
        const QVariantMap map = event.toMap();
        out << map.value(QStringLiteral("category")).toString() + QLatin1Char('/') +
                   map.value(QStringLiteral("action")).toString() + QLatin1Char('/') +
                   map.value(QStringLiteral("labels")).toStringList().join(QLatin1Char(','));
    }
    return out;
}

// The mark is an earlier events().size(). If nothing was sent since, mid() starts at the end and
// gives an empty list, which is what the "no event" rows compare with.
QStringList eventsSince(int mark)
{
    return events().mid(mark);
}

// The engine colour of an annotation, as a QColor.
QColor engineColor(Session &s, const QSharedPointer<vyx::AnnotData> &annot)
{
    // Held across both the lookup and the colour read, so the raw annotation pointer is used only
    // under the engine lock.
    QMutexLocker locker(&annottest::engineLock());
    IAnnotation *a = s.find(annot->pageIndex, annot->handle);
    // A missing annotation, or one whose colour cannot be read, gives an invalid QColor, which
    // equals no valid colour and so fails a comparison with one.
    if (!a)
        return {};
    // The engine packs red into the lowest byte and blue into the third: QColor(10, 120, 230) is
    // 0xE6780A here.
    unsigned int bgr = 0;
    if (!a->getColor(&bgr))
        return {};
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

} // namespace

class tst_FloatBars : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PublicModuleManager::addPlugin(QStringLiteral(TEST_PLUGIN_DIR "/recording"), {});
        QVERIFY(PublicModuleManager::getPlugin(QStringLiteral("EGaPlugin")));
        m_pdf = annottest::startWithTextPages(m_dir, 2);
        // These tests read what the events carry: the user has agreed to send them (in the test folders made above).
        GaDealer::setConsented(true);
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(Qt::red);
        m_png = m_dir.filePath(QStringLiteral("s.png"));
        // When initTestCase() fails, Qt Test skips the test functions, so a missing PDF or image
        // is reported once here and not by every test.
        QVERIFY(!m_pdf.isEmpty() && image.save(m_png));
    }
    // Runs after the last test function, when the sessions, which are local to each test, are
    // already destroyed.
    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void annotBarRecolours_data();
    void annotBarRecolours();
    void annotBarButtons_data();
    void annotBarButtons();
    void annotBarKeys();
    void annotBarCopiesOnlyWhatCanBeTaken_data();
    void annotBarCopiesOnlyWhatCanBeTaken();
    void selectBarMarkup_data();
    void selectBarMarkup();
    void selectBarColourBecomesDefault();
    void selectBarShownInsideTheWindow();
    void barsCloseWithTheirView_data();
    void barsCloseWithTheirView();

private:
    // A new annotation of a kind on page 0, selected, with the bar shown over it.
    QSharedPointer<vyx::AnnotData> selectNew(Session &s, int type);
    // A read-mode selection over the first text line of page 0.
    bool selectText(Session &s);

    // A member, so that the PDF and the sticker image last for the whole run; QTemporaryDir
    // removes the folder when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_pdf;
    QString m_png;
};

// Saves the annotation, selects it and then asks for the bar, in that order, because the bar works
// on the current selection. The returned pointer is the same object the session was given, so a
// test can watch its colour change.
QSharedPointer<vyx::AnnotData> tst_FloatBars::selectNew(Session &s, int type)
{
    QSharedPointer<vyx::AnnotData> annot;
    if (type == vyx::AnnotStickerType) {
        auto sticker = QSharedPointer<vyx::AnnotSticker>::create();
        sticker->imagePath = m_png;
        sticker->rect = QRectF(100, 300, 64, 64);
        annot = sticker;
    } else if (type == vyx::AnnotTextbox) {
        annot = QSharedPointer<vyx::AnnotTextBoxData>::create();
        annot->rect = QRectF(100, 200, 220, 36);
    } else {
        // One class serves several kinds of text markup, so the type has to be set by hand here.
        auto chars = QSharedPointer<vyx::AnnotChars>::create();
        chars->type = vyx::AnnotationType(type);
        chars->charRects = {QRectF(72, 62, 100, 14)};
        // The character rectangle grown by 6 on each side: 72 - 6 = 66, 62 - 6 = 56, 100 + 12 =
        // 112 and 14 + 12 = 26.
        chars->rect = QRectF(66, 56, 112, 26);
        annot = chars;
    }
    // Red, so that a later change to green cannot be mistaken for the starting colour.
    annot->color = QColor(255, 0, 0);
    annot->popup = QSharedPointer<vyx::AnnotPopup>::create();
    s.annot->saveAnnot(annot);
    s.annot->setSelectAnnot(annot);
    s.annot->showFloatBar();
    return annot;
}

// Drags from x = 73 to x = 200 along a line of text whose height is known from the fixture. True
// means that the whole gesture went through and left characters selected, so callers can rely on
// the selection bar having something to mark up.
bool tst_FloatBars::selectText(Session &s)
{
    const double y = PdfFixtures::knownTextLineY(0);
    // The events sent below do not move the real pointer, and the selection bar is placed from the
    // real pointer, as selectBarShownInsideTheWindow() shows.
    QCursor::setPos(s.view->viewport()->mapToGlobal(s.at(0, QPointF(73, y))));
    QCoreApplication::processEvents();
    // The conditions short-circuit, so the steps run in order and the gesture stops at the first
    // one that fails.
    if (!s.send(s.read, QEvent::MouseMove, 0, QPointF(73, y)) ||
        !s.send(s.read, QEvent::MouseButtonPress, 0, QPointF(73, y)) ||
        !s.send(s.read, QEvent::MouseMove, 0, QPointF(200, y)))
        return false;
    return s.send(s.read, QEvent::MouseButtonRelease, 0, QPointF(200, y)) && !s.read->charRectHash().isEmpty();
}

void tst_FloatBars::annotBarRecolours_data()
{
    QTest::addColumn<int>("type");
    // The full list of events the change may send; an empty list demands that there are none.
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("highlight to green: action and colour name")
        << int(vyx::AnnotHighlight) << QStringList{QStringLiteral("Comment/Highlight/FromFloatBar,#00ff00")};
    QTest::newRow("squiggly: Tilde") << int(vyx::AnnotTilde)
                                     << QStringList{QStringLiteral("Comment/Tilde/FromFloatBar,#00ff00")};
    QTest::newRow("text box: no event") << int(vyx::AnnotTextbox) << QStringList{};
    QTest::newRow("sticker: no event") << int(vyx::AnnotStickerType) << QStringList{};
}

void tst_FloatBars::annotBarRecolours()
{
    QFETCH(int, type);
    QFETCH(QStringList, sent);
    Session s;
    QVERIFY(s.open(m_pdf));
    QSharedPointer<vyx::AnnotData> annot = selectNew(s, type);
    QVERIFY(annot->handle);
    auto *bar = s.view->findChild<AnnotFloatBar *>();
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->currentAnnot(), annot);
    QCOMPARE(bar->colorButton()->secondColor(), QColor(255, 0, 0));
    const int pushed = s.stack()->count();
    const int mark = events().size();
    // Read back from the engine before the change, so the undo check compares with what was really
    // stored and not with the red that was asked for.
    const QColor stored = engineColor(s, annot);

    // Emitting the menu's signal stands for picking a colour without opening the pop-up. The type
    // comes from the menu itself, so this also relies on the bar having set it up for the selected
    // annotation.
    emit bar->colorMenu()->ToColorChange(bar->colorMenu()->currentAnnotType(), QColor(0, 255, 0));
    QCOMPARE(eventsSince(mark), sent);
    // Exactly one new undo step: the single undo() below has to bring back the old colour in the
    // engine.
    QCOMPARE(s.stack()->count(), pushed + 1);
    QCOMPARE(annot->color, QColor(0, 255, 0));
    QCOMPARE(engineColor(s, annot), QColor(0, 255, 0));
    QCOMPARE(bar->colorButton()->secondColor(), QColor(0, 255, 0));
    QVERIFY(bar->isVisible());
    s.stack()->undo();
    QCOMPARE(engineColor(s, annot), stored);
}

void tst_FloatBars::annotBarButtons_data()
{
    // The object name of the button, looked up with findChild(), so it must match the name set in
    // the bar.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("copy") << QStringLiteral("copyBtn") << QStringList{} << false;
    // One click on this button sends two events, first the bar's own and then one labelled as a
    // right click. Both are expected, in this order.
    QTest::newRow("note") << QStringLiteral("editBtn")
                          << QStringList{QStringLiteral("Comment/PopUpComment/FromFloatBar"),
                                         QStringLiteral("Comment/PopUpComment/FromRightClick")}
                          << false;
    QTest::newRow("delete") << QStringLiteral("deleteAnnotBtn")
                            << QStringList{QStringLiteral("Comment/Delete/FromFloatBar")} << true;
}

void tst_FloatBars::annotBarButtons()
{
    QFETCH(QString, button);
    QFETCH(QStringList, sent);
    QFETCH(bool, deleted);
    Session s;
    QVERIFY(s.open(m_pdf));
    QSharedPointer<vyx::AnnotData> annot = selectNew(s, vyx::AnnotStickerType);
    auto *bar = s.view->findChild<AnnotFloatBar *>();
    QVERIFY(bar && bar->isVisible());
    const int before = s.annotCount(0);
    const int mark = events().size();
    auto *target = bar->findChild<QPushButton *>(button);
    QVERIFY(target);
    target->click();
    QCOMPARE(eventsSince(mark), sent);
    QVERIFY(!bar->isVisible());
    // The sticker is the only annotation on the page, so deleting it leaves 0, while the other
    // buttons leave the count alone.
    QCOMPARE(s.annotCount(0), deleted ? 0 : before);
    if (button == QLatin1String("copyBtn"))
        QVERIFY(s.annot->clipboardAnnot());
}

void tst_FloatBars::annotBarKeys()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    QSharedPointer<vyx::AnnotData> annot = selectNew(s, vyx::AnnotStickerType);
    auto *bar = s.view->findChild<AnnotFloatBar *>();
    QVERIFY(bar && bar->isVisible());
    const int pushed = s.stack()->count();
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(bar, &other);
    // QWidget's default handler ignores a key press, which would pass it on to the parent widget.
    // An accepted event shows that the bar kept the key, and the checks below that it did nothing
    // with it.
    QVERIFY(other.isAccepted());
    QCOMPARE(s.stack()->count(), pushed);
    QVERIFY(bar->isVisible());
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(bar, &del);
    // The deletion goes through the undo stack as one step, so it can be undone like other edits.
    QCOMPARE(s.stack()->count(), pushed + 1);
    QCOMPARE(s.annotCount(0), 0);
    QVERIFY(!bar->isVisible());
}

void tst_FloatBars::annotBarCopiesOnlyWhatCanBeTaken_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("copy");
    QTest::newRow("highlight: its text") << int(vyx::AnnotHighlight) << true;
    QTest::newRow("sticker: for a paste") << int(vyx::AnnotStickerType) << true;
    QTest::newRow("text box: for a paste") << int(vyx::AnnotTextbox) << true;
    QTest::newRow("note: nothing") << int(vyx::AnnotTextType) << false;
    QTest::newRow("rectangle: nothing") << int(vyx::AnnotRectangle) << false;
}

// A copy button that takes nothing would look like it worked.
void tst_FloatBars::annotBarCopiesOnlyWhatCanBeTaken()
{
    QFETCH(int, type);
    QFETCH(bool, copy);
    // No session is needed: the bar is built without its two collaborators, and the annotation's
    // type alone decides about the button.
    AnnotFloatBar bar(nullptr, nullptr);
    auto annot = QSharedPointer<vyx::AnnotData>::create();
    annot->type = vyx::AnnotationType(type);
    bar.setCurrentAnnot(annot);
    // The bar itself is never shown, so isVisible() would be false in every row. isVisibleTo()
    // tells whether the button would appear once the bar does.
    QCOMPARE(bar.copyButton()->isVisibleTo(&bar), copy);
}

void tst_FloatBars::selectBarMarkup_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("action");
    // The name used in the analytics event. It need not match the engine's subtype: Tilde is
    // stored as a squiggly, Strikethrough as a strikeout.
    QTest::addColumn<int>("subtype");
    QTest::newRow("highlight") << int(vyx::AnnotHighlight) << QStringLiteral("Highlight") << int(VYX_ANNOT_HIGHLIGHT);
    QTest::newRow("underline") << int(vyx::AnnotUnderline) << QStringLiteral("Underline") << int(VYX_ANNOT_UNDERLINE);
    QTest::newRow("strikethrough") << int(vyx::AnnotStrikethrough) << QStringLiteral("Strikethrough")
                                   << int(VYX_ANNOT_STRIKEOUT);
    QTest::newRow("squiggly: Tilde") << int(vyx::AnnotTilde) << QStringLiteral("Tilde") << int(VYX_ANNOT_SQUIGGLY);
}

void tst_FloatBars::selectBarMarkup()
{
    QFETCH(int, type);
    QFETCH(QString, action);
    QFETCH(int, subtype);
    Session s;
    QVERIFY(s.open(m_pdf));
    QVERIFY(selectText(s));
    auto *bar = qobject_cast<SelectFloatBar *>(s.view->selectFloatBar());
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    // Both sides must hold the same colour group, not equal copies, so that a colour changed
    // through one is seen by the other.
    QCOMPARE(bar->annotColorGroup(), s.annot->annotColorGroup());
    const int mark = events().size();
    bar->markupButton(type)->click();
    QCOMPARE(eventsSince(mark), QStringList{QStringLiteral("Comment/%1/FromFloatBar").arg(action)});
    QVERIFY(!bar->isVisible());
    // Marking up uses the selection up: characters and pages are both cleared, and the view stays
    // in read mode, so the next drag selects text again.
    QVERIFY(s.read->charRectHash().isEmpty());
    QVERIFY(s.read->selectedPages().isEmpty());
    QCOMPARE(s.controller->currentMode(), int(PDFModeRead));
    // Taken after the click, for the direct engine reads that run to the end of the test.
    QMutexLocker locker(&annottest::engineLock());
    IAnnotation *made = s.annotAt(0, 0);
    QVERIFY(made);
    QCOMPARE(made->getSubtype(), subtype);
}

void tst_FloatBars::selectBarColourBecomesDefault()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    QVERIFY(selectText(s));
    auto *bar = qobject_cast<SelectFloatBar *>(s.view->selectFloatBar());
    QVERIFY(bar);
    const QColor chosen(10, 120, 230);
    // Presses in the open drop-down leave the bar.
    emit bar->colorMenu(vyx::AnnotUnderline)->aboutToShow();
    // A release at the viewport's corner, away from the bar. It must not close the bar while the
    // menu counts as open.
    QMouseEvent outside(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(s.view->viewport(), &outside);
    QVERIFY(bar->isVisible());
    emit bar->colorMenu(vyx::AnnotUnderline)->aboutToHide();

    // One signal has three effects: the colour is saved as the underline preference, put into the
    // shared colour group, and used at once to underline the selected text, after which the bar
    // closes.
    emit bar->colorMenu(vyx::AnnotUnderline)->ToColorChange(vyx::AnnotUnderline, chosen);
    QCOMPARE(config()->getPreferences().comment.underLine.color, chosen);
    QCOMPARE(s.annot->annotColorGroup()->value(vyx::AnnotUnderline), chosen);
    QVERIFY(!bar->isVisible());
    {
        // The braces end the lock before selectText() sends events through the view again.
        QMutexLocker locker(&annottest::engineLock());
        IAnnotation *made = s.annotAt(0, 0);
        QVERIFY(made);
        QCOMPARE(made->getSubtype(), int(VYX_ANNOT_UNDERLINE));
        unsigned int bgr = 0;
        QVERIFY(made->getColor(&bgr));
        QCOMPARE(QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)), chosen);
    }
    // Shown again, the underline button's bar has the new colour.
    QVERIFY(selectText(s));
    // The same bar object comes back for the new selection, so the pointer found earlier still
    // serves.
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->markupButton(vyx::AnnotUnderline)->secondColor(), chosen);
}

void tst_FloatBars::selectBarShownInsideTheWindow()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    QVERIFY(selectText(s));
    QWidget *bar = s.view->selectFloatBar();
    QVERIFY(bar && bar->isVisible());
    // The window's geometry is in global coordinates, as are the pointer position and the position
    // of the floating bar, so they can be compared directly.
    const QRect frame = s.view->window()->geometry();
    // Next to the pointer when there is room.
    QCursor::setPos(frame.topLeft() + QPoint(50, 60));
    s.view->onShowSelectedBar();
    // The bar opens 5 pixels right of and below the pointer: 50 + 5 = 55 and 60 + 5 = 65.
    QCOMPARE(bar->pos(), frame.topLeft() + QPoint(55, 65));
    // Near the bottom-right corner it stays inside the window.
    QCursor::setPos(frame.bottomRight() - QPoint(10, 10));
    s.view->onShowSelectedBar();
    // One pixel stays free at the right and bottom edges. With a window at x = 0 that is 800 wide
    // and a bar 200 wide, the bar goes to 800 - 200 - 1 = 599 and covers 599 to 798, while the
    // last column is 799. Width and height are added by hand because QRect::right() and bottom()
    // are already one less than that sum.
    QCOMPARE(bar->pos(), QPoint(frame.x() + frame.width() - bar->width() - 1,
                                frame.y() + frame.height() - bar->height() - 1));
}

void tst_FloatBars::barsCloseWithTheirView_data()
{
    QTest::addColumn<bool>("selection");
    QTest::newRow("text selection bar") << true;
    QTest::newRow("annotation bar") << false;
}

// A bar floating over a view whose tab stops being shown (another file opened from the keyboard) goes with it: its
// buttons would mark up or delete in the document no longer shown.
void tst_FloatBars::barsCloseWithTheirView()
{
    QFETCH(bool, selection);
    Session s;
    QVERIFY(s.open(m_pdf));
    QWidget *bar = nullptr;
    if (selection) {
        QVERIFY(selectText(s));
        bar = s.view->selectFloatBar();
    } else {
        selectNew(s, vyx::AnnotStickerType);
        bar = s.view->findChild<AnnotFloatBar *>();
    }
    QVERIFY(bar && bar->isVisible());
    // Hiding the view is what a tab change does to it. The hide event is delivered within this
    // call, so the bar must be gone by the next line, without waiting for the event loop.
    s.view->hide();
    QVERIFY(!bar->isVisible());
}

VYX_TEST_MAIN(tst_FloatBars)
#include "tst_floatbars.moc"
