/*
 * Exercises the free text box of the annotation editor from the user's side: keys, mouse and the
 * style panel go in, and the outcome is compared in the engine's paragraph, the undo stack, the
 * item on screen and its record, and for some tests in the saved file. A test opens a PDF in its
 * own Session, either makes a box with makeBox() or clicks one that the PDF already holds, and
 * then acts on the TextBoxItem. What the tests share is the engine started in initTestCase(), a
 * temporary directory and the PDFs written there. Engine objects are read under
 * annottest::engineLock(); text(), textOf(), modified() and sizes() take that lock themselves, so
 * the tests call them outside their own locked blocks. Most steps are counted on the undo stack
 * against a number taken just before, because opening and placing a box may leave steps of their
 * own.
 */
#include "annotation/modemanagers.h"
#include "annotation/textboxcommands.h"
#include "annotation/textboxitem.h"
#include "annotation/textstylewidget.h"
#include "annotsession.h"
#include "support/testenv.h"

#include "app/pdfcommon.h"
#include "document/bus/signalcenter.h"
#include "document/docresult.h"
#include "document/pdfbase.h"
#include "document/pdfdocument.h"
#include "fixtures/pdffixtures.h"
#include "support/popupmenu.h"
#include "support/testmain.h"

#include <pdfengine/iparagraph.h>

#include <QClipboard>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QGraphicsProxyWidget>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

using annottest::Session;

namespace {

// Keys as a string: "\n" is Return, "\b" Backspace, "\x7f" Delete; anything else is typed.
void sendKeys(TextBoxItem *item, const QString &keys, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // One key press goes out per UTF-16 unit and no release follows. For a plain letter the
    // upper-case code is Qt's key code: 'a' gives key 0x41, which is Qt::Key_A, with the text "a"
    // kept in its own case.
    for (QChar c : keys) {
        int key = c.toUpper().unicode();
        QString text = c;
        if (c == QLatin1Char('\n'))
            key = Qt::Key_Return;
        else if (c == QLatin1Char('\b'))
            key = Qt::Key_Backspace;
        else if (c == QChar(0x7f))
            key = Qt::Key_Delete;
        // Without this the event would carry the control character as its text, and the item could
        // take it for something to insert. With empty text it has to act on the key code.
        if (key == Qt::Key_Return || key == Qt::Key_Backspace || key == Qt::Key_Delete)
            text.clear();
        // Sent straight to the item through its scene, past the view, the focus and the window's
        // shortcuts. Tests that use this need no active window; those that are about focus or
        // shortcuts send their keys to the view instead.
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        item->scene()->sendEvent(item, &event);
    }
}

// For keys that work by their code and not by text, such as Delete on a selected box or Ctrl+V.
// The event has no text.
void sendKey(TextBoxItem *item, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, mods);
    item->scene()->sendEvent(item, &event);
}

// Takes the box out of edit mode and leaves it selected: its handles resize it and its body moves it.
void selectOutOfEdit(TextBoxItem *item)
{
    // The focus loss is simulated, so nothing else has to take the focus. Showing and selecting
    // come after it, because losing the focus may hide the item and end its selection; in the
    // other order the box could end up out of sight with no handles to drag.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    item->scene()->sendEvent(item, &out);
    item->show();
    item->setSelected(true);
}

// A left-button drag through the view between two scene points.
void drag(Session &s, const QPointF &from, const QPointF &to)
{
    // Both ends are rounded to whole view pixels by mapFromScene(), so the box may land a fraction
    // away from the scene point asked for. Callers therefore compare the box with its record or
    // with a limit, and not with the exact drop point.
    QWidget *viewport = s.view->viewport();
    const QPoint start = s.view->mapFromScene(from);
    const QPoint end = s.view->mapFromScene(to);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(viewport, end);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, end);
}

// A left click on a control of the box's style panel, through the view as the user makes it; false when the control
// is out of sight.
bool clickInPanel(Session &s, TextBoxItem *item, QWidget *control)
{
    // The panel's widgets live in the scene through a proxy. The control's rectangle is taken in
    // the proxy's coordinates, then mapped to the scene and on to the viewport, so the click
    // follows the view's current scroll and zoom.
    QGraphicsProxyWidget *proxy = item->styleProxy();
    const QPoint at = s.view->mapFromScene(proxy->mapToScene(proxy->subWidgetRect(control).center()));
    // A control on a page of the panel that is not showing is not visible, which is why tests
    // click "TbFontBtn" before a control of the font page. A point outside the viewport would send
    // the click nowhere useful, so the caller gets false and fails at that line.
    if (!control->isVisible() || !s.view->viewport()->rect().contains(at))
        return false;
    QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    return true;
}


// A double click at a view point as the window delivers it: press, release, double click (no second press),
// release; with clickFirst a click before it (the box selected first). The box of page 1 shown afterwards, or null.
TextBoxItem *doubleClickBox(Session &s, const QPoint &at, bool clickFirst)
{
    QWidget *viewport = s.view->viewport();
    if (clickFirst) {
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        if (!s.answered())
            return nullptr;
    }
    // The first half of the double click. The box of a file may get its item only through this
    // click, so answered() has to succeed before the second half goes in; otherwise the double
    // click could reach the bare page.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    if (!s.answered())
        return nullptr;
    // Built by hand so that the double click arrives without a further press before it. The button
    // is given both as the cause of the event and as held down, and the release below completes
    // the sequence.
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &twice);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    if (!s.answered())
        return nullptr;
    TextBoxItem *item = nullptr;
    // The hash may hold other kinds of items and hidden boxes, so both are passed over. If several
    // boxes were visible the last one met would win, in no fixed order; the PDFs used with this
    // helper have one annotation each.
    for (const QSharedPointer<QGraphicsItem> &candidate : s.page(0)->outerFrameHash()->values()) {
        auto *box = dynamic_cast<TextBoxItem *>(candidate.data());
        if (box && box->isVisible())
            item = box;
    }
    return item;
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot once per row of its
// "_data" partner. Rows build a fresh Session each time, so a row leaves nothing behind for the
// next except files in m_dir and the content of the clipboard.
class tst_TextBoxItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The engine has to run before PDFBase is instantiated, and the mode managers and test
        // items are installed before the first Session opens. cleanupTestCase() goes the other way
        // round.
        QVERIFY(testenv::startEngine());
        Singleton<PDFBase>::instance();
        installModeManagers();
        annottest::installTestItems();
        QVERIFY(m_dir.isValid());
        m_pdf = PdfFixtures::writePages(m_dir.path(), "text.pdf", PdfFixtures::knownTextPages(1));
        QVERIFY(!m_pdf.isEmpty());
        // A free text box as another program writes it: a default appearance and a drawn appearance, no rich text.
        const QByteArray drawn = "0 w\n0 0 220 40 re\nW\nn\nBT\n0 0 1 rg\n/Helv 12 Tf\n2 26 Td\n"
                                 "(Hello free text box) Tj\nET\n";
        // The strings become objects 1 to 6 in this order, and references such as 5 0 R and 6 0 R
        // count on it. The rectangle runs from 100 to 320 across and from 652 to 692 up a page 792
        // high, so seen from the top left it covers x 100 to 320 and y 100 to 140. The tests'
        // click at (150, 120) falls inside it. The stream's length is taken from the drawing, so
        // the drawing can be edited freely.
        m_foreign = PdfFixtures::writeRaw(
            m_dir.path(), "foreign.pdf",
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
             "<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> /Parent 2 0 R /Annots [4 0 R] >>",
             "<< /Type /Annot /Subtype /FreeText /Rect [100 652 320 692] /BS << /W 0 >> "
             "/DA (/Helv 12 Tf 0 0 1 rg) /P 3 0 R /F 4 /Contents (Hello free text box) /AP << /N 6 0 R >> >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
             "<< /Type /XObject /Subtype /Form /BBox [0 0 220 40] /Resources << /Font << /Helv 5 0 R >> >> /Length " +
                 QByteArray::number(drawn.size()) + " >>\nstream\n" + drawn + "endstream"},
            "/Root 1 0 R");
        QVERIFY(!m_foreign.isEmpty());
    }
    void cleanupTestCase()
    {
        // PDFBase is told to quit and is destroyed while the engine still runs; stopping the
        // engine first would leave it working with an engine that is gone.
        QVERIFY(Singleton<PDFBase>::instance()->quit());
        Singleton<PDFBase>::destroy();
        QVERIFY(testenv::stopEngine());
    }

    void typingUndoesKeyByKey_data();
    void typingUndoesKeyByKey();
    void removalUndoSelectsIt_data();
    void removalUndoSelectsIt();
    void scriptToggles_data();
    void scriptToggles();
    void resizeStopsAtMinimum_data();
    void resizeStopsAtMinimum();
    void commandsOutliveTheirItem();
    void pushesOnlyRealChanges_data();
    void pushesOnlyRealChanges();
    void textAndFormatsAreSaved();
    void textChangesDateTheBox_data();
    void textChangesDateTheBox();
    void panelTakesTheKeyboard_data();
    void panelTakesTheKeyboard();
    void lineKeysStayInTheBox();
    void historyAndSaveKeysWhileEditing_data();
    void historyAndSaveKeysWhileEditing();
    void rightClickMenu_data();
    void rightClickMenu();
    void boxFollowsMoveUndo_data();
    void boxFollowsMoveUndo();
    void formatsAnotherProgramsBox_data();
    void formatsAnotherProgramsBox();
    void keysLeaveASelectedBoxAlone_data();
    void keysLeaveASelectedBoxAlone();
    void boxGrowsWithItsLines_data();
    void boxGrowsWithItsLines();
    void typingTakesTheFormatWhereClicked_data();
    void typingTakesTheFormatWhereClicked();
    void formatStepsUndo_data();
    void formatStepsUndo();
    void emptyBoxKeepsItsFormat_data();
    void emptyBoxKeepsItsFormat();
    void placedBoxTypesItsTextFormat_data();
    void placedBoxTypesItsTextFormat();

private:
    // A new text box on page 0, in edit mode with the caret at its start.
    TextBoxItem *makeBox(Session &s);
    // The fixture open, with a box made on it; null when either fails.
    TextBoxItem *openWithBox(Session &s) { return s.open(m_pdf) ? makeBox(s) : nullptr; }
    // The text as the engine holds it, not as the item shows it, so a comparison proves that the
    // typing reached the annotation.
    QString text(Session &s, TextBoxItem *item);
    QString textOf(Session &s, const QSharedPointer<vyx::AnnotData> &record);
    QByteArray modified(Session &s, TextBoxItem *item);
    // One font size per character of the text, in order; empty when the annotation or its
    // paragraph is missing.
    QList<float> sizes(Session &s, TextBoxItem *item);

    // Removed with its content when the test object is destroyed, so saved files need no cleaning
    // up by the tests.
    QTemporaryDir m_dir;
    // The PDF for tests that place their own box. Results are saved under other names, so later
    // tests find it as it was written.
    QString m_pdf;
    // The PDF with a box already on its page, also kept unchanged: formatsAnotherProgramsBox()
    // saves its result to a file of its own.
    QString m_foreign;
};

TextBoxItem *tst_TextBoxItem::makeBox(Session &s)
{
    // The tool has to be active before getNextAnnot() is asked, since the record that comes back
    // is the one for the current mode.
    s.controller->setMode(PDFModeAnnot, vyx::AnnotTextbox);
    QSharedPointer<vyx::AnnotData> annot = s.annot->getNextAnnot();
    if (!annot)
        return nullptr;
    // Moves the record's rectangle and keeps the size the tool gave it. This comes before
    // createPageAnnotItem(), so the item is created at (100, 100) and needs no move step.
    annot->rect.moveTopLeft(QPointF(100, 100));
    // The item is looked up by the record's handle after the page has created it; before this call
    // the hash has no entry to find. If the entry is missing or is no text box, the cast gives
    // null and so does the function.
    s.page(0)->createPageAnnotItem(annot, {});
    auto *item = dynamic_cast<TextBoxItem *>(s.page(0)->outerFrameHash()->value(annot->handle).data());
    // The new box has no text, so a click position at its centre still leaves the caret at index
    // 0.
    if (item)
        item->setEditMode(item->boundingRect().center(), true);
    return item;
}

QString tst_TextBoxItem::textOf(Session &s, const QSharedPointer<vyx::AnnotData> &record)
{
    // Held until the text has been copied into a QString, so the annotation and paragraph pointers
    // are not used outside the lock.
    QMutexLocker locker(&annottest::engineLock());
    IAnnotation *annot = s.find(0, record->handle);
    IParagraph *paragraph = annot ? annot->getParagraph() : nullptr;
    if (!paragraph)
        return QStringLiteral("<none>");
    // The pair -1, -1 asks for the whole text, not a range. The result is UTF-32, so a character
    // beyond 65536 is one element here but two in the QString returned.
    const std::u32string text = paragraph->getText(-1, -1);
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

QByteArray tst_TextBoxItem::modified(Session &s, TextBoxItem *item)
{
    QMutexLocker locker(&annottest::engineLock());
    IAnnotation *annot = s.find(0, item->getAnnotData()->handle);
    return annot ? annot->getDate(VYX_DATE_MODIFICATION) : QByteArray("<none>");
}

QString tst_TextBoxItem::text(Session &s, TextBoxItem *item)
{
    return textOf(s, item->getAnnotData());
}

QList<float> tst_TextBoxItem::sizes(Session &s, TextBoxItem *item)
{
    QList<float> found;
    QMutexLocker locker(&annottest::engineLock());
    IAnnotation *annot = s.find(0, item->getAnnotData()->handle);
    IParagraph *paragraph = annot ? annot->getParagraph() : nullptr;
    // The engine counts one position more than the text has characters: for "hello" charCount() is
    // 6 and the loop reads indexes 0 to 4. The same "- 1" appears wherever this test walks a
    // paragraph.
    for (int i = 0; paragraph && i < paragraph->charCount() - 1; ++i)
        found << paragraph->getFontSize(i);
    return found;
}

void tst_TextBoxItem::typingUndoesKeyByKey_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("carets"); // after each undo, last first
    // After "abc" the first undo leaves "ab" with the caret at 2, the next "a" at 1, and the last
    // an empty text at 0.
    QTest::newRow("three letters") << "abc"
                                   << "abc" << QList<int>{2, 1, 0};
    // A line break counts as one character and one undo step, the same as a letter, so three keys
    // again give three steps.
    QTest::newRow("letter, line break, letter") << "a\nb"
                                                << "a\nb" << QList<int>{2, 1, 0};
}

void tst_TextBoxItem::typingUndoesKeyByKey()
{
    QFETCH(QString, keys);
    QFETCH(QString, typed);
    QFETCH(QList<int>, carets);
    Session s;
    TextBoxItem *item = openWithBox(s);
    QVERIFY(item);
    QVERIFY(item->isEditMode());
    // Taken once the box exists, so whatever steps its creation pushed are left out of the count.
    const int before = s.stack()->count();
    sendKeys(item, keys);
    // Neighbouring letters must not be merged into one command: "abc" adds three steps, not one.
    QCOMPARE(s.stack()->count(), before + keys.size());
    // Each keystroke reached the engine once.
    QCOMPARE(text(s, item), typed);
    QCOMPARE(item->caretIndex(), keys.size());
    for (int i = 0; i < carets.size(); ++i) {
        s.stack()->undo();
        // For three keys the expected text is the first 2, 1 and 0 characters as i goes from 0 to
        // 2.
        QCOMPARE(text(s, item), typed.left(keys.size() - 1 - i));
        QCOMPARE(item->caretStart(), carets.at(i));
        // An end of -1 stands for a bare caret: undoing typed text leaves nothing selected, unlike
        // undoing a removal, which removalUndoSelectsIt() covers.
        QCOMPARE(item->caretEnd(), -1);
    }
    // With everything undone, one redo brings back the first key alone and puts the caret behind
    // it.
    s.stack()->redo();
    QCOMPARE(text(s, item), typed.left(1));
    QCOMPARE(item->caretIndex(), 1);
}

// The rows act on "hello" with "el" selected. Removing it leaves "hlo", and typing X over it
// leaves "hXlo".
void tst_TextBoxItem::removalUndoSelectsIt_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("left");
    QTest::newRow("delete") << QString(QChar(0x7f)) << "hlo";
    QTest::newRow("backspace") << "\b"
                               << "hlo";
    QTest::newRow("typing over it") << "X"
                                    << "hXlo";
}

void tst_TextBoxItem::removalUndoSelectsIt()
{
    QFETCH(QString, key);
    QFETCH(QString, left);
    Session s;
    TextBoxItem *item = openWithBox(s);
    QVERIFY(item);
    sendKeys(item, QStringLiteral("hello"));
    // Selects characters 1 and 2; the second index is the position behind the last selected
    // character.
    item->updateCaretIndex(1, 3);
    QVERIFY(item->hasSelection());
    QVERIFY(!item->selectionRects().isEmpty());
    sendKeys(item, key);
    QCOMPARE(text(s, item), left);
    // Typing over a selection is two steps, the removal and then the insertion. The first undo
    // takes back the X and leaves "hlo"; the undo after it brings "el" back, so from there on the
    // three rows are in the same state.
    if (key == QLatin1String("X"))
        s.stack()->undo();
    s.stack()->undo();
    QCOMPARE(text(s, item), QStringLiteral("hello"));
    QCOMPARE(item->caretStart(), 1);
    QCOMPARE(item->caretEnd(), 3);
    // One redo repeats the removal alone. That gives "hlo" in the X row too, because the insertion
    // is a step still waiting on the stack.
    s.stack()->redo();
    QCOMPARE(text(s, item), QStringLiteral("hlo"));
    QCOMPARE(item->caretEnd(), -1);
}

// The text is "abcde". A range 0 to 5 has nothing after it, 1 to 3 has a plain character after it,
// and 3 to 1 is the same range made backwards, with the caret at its left end.
void tst_TextBoxItem::scriptToggles_data()
{
    QTest::addColumn<bool>("super");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("moving");
    QTest::newRow("superscript, to the end") << true << 0 << 5;
    QTest::newRow("superscript, left to right") << true << 1 << 3;
    QTest::newRow("superscript, right to left") << true << 3 << 1;
    QTest::newRow("subscript, to the end") << false << 0 << 5;
    QTest::newRow("subscript, left to right") << false << 1 << 3;
    QTest::newRow("subscript, right to left") << false << 3 << 1;
}

// A toggle reads the selection's own characters: the second one turns the script off whichever way the selection
// was made and whatever follows it.
void tst_TextBoxItem::scriptToggles()
{
    QFETCH(bool, super);
    QFETCH(int, anchor);
    QFETCH(int, moving);
    Session s;
    TextBoxItem *item = openWithBox(s);
    QVERIFY(item);
    sendKeys(item, QStringLiteral("abcde"));
    // Condenses the engine's two flags into the numbers that getCaretProperty().script uses: 1 for
    // superscript, 2 for subscript, 0 for neither. The lock is taken per call, so it is free again
    // while the toggles run.
    const auto scriptAt = [&](int index) {
        QMutexLocker locker(&annottest::engineLock());
        IParagraph *paragraph = item->paragraphHandle();
        return paragraph->isSuperScript(index) ? 1 : paragraph->isSubScript(index) ? 2 : 0;
    };
    const int on = super ? 1 : 2;
    // The item may be given the range backwards, but the checks need its true ends: anchor 3 and
    // moving 1 still mean characters 1 and 2.
    const int first = qMin(anchor, moving);
    const int last = qMax(anchor, moving);
    item->updateCaretIndex(anchor, moving);
    const auto toggle = [&] {
        if (super)
            item->onEditTextSuperScriptChange();
        else
            item->onEditTextSubScriptChange();
    };
    toggle();
    QCOMPARE(scriptAt(first), on);
    QCOMPARE(scriptAt(last - 1), on);
    // Skipped when the range reaches the end of the five characters, since no character follows
    // it. For 1 to 3 it shows that character 3 was left plain.
    if (last < 5)
        QCOMPARE(scriptAt(last), 0);
    // The range is selected again after the step.
    QCOMPARE(item->caretStart(), first);
    QCOMPARE(item->caretEnd(), last);
    QCOMPARE(item->getCaretProperty(first).script, on);
    // Works on the range that the first toggle left selected; if the selection were lost, this
    // call would have nothing to turn off.
    toggle();
    QCOMPARE(scriptAt(first), 0);
    QCOMPARE(scriptAt(last - 1), 0);
    // The first undo takes back the switching off, so the script shows again; the next one takes
    // back the switching on.
    s.stack()->undo();
    QCOMPARE(scriptAt(first), on);
    s.stack()->undo();
    QCOMPARE(scriptAt(first), 0);
}

void tst_TextBoxItem::resizeStopsAtMinimum_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<QPointF>("drop"); // page-item coordinates
    // The box's rectangle starts at (100, 100), so a drop of the bottom-right corner at (60, 60)
    // lies beyond the opposite corner. Without a limit the size would turn negative.
    QTest::newRow("bottom-right corner far up-left") << int(AnnotBoxItem::HandleBottomRight) << QPointF(60, 60);
    QTest::newRow("top-left corner far down-right") << int(AnnotBoxItem::HandleTopLeft) << QPointF(400, 300);
}

void tst_TextBoxItem::resizeStopsAtMinimum()
{
    QFETCH(int, handle);
    QFETCH(QPointF, drop);
    Session s;
    TextBoxItem *item = openWithBox(s);
    QVERIFY(item);
    // In edit mode a drag would select text; the handles work on a box that is selected and not
    // being edited.
    selectOutOfEdit(item);
    const QPointF before = item->pos();
    const int steps = s.stack()->count();
    // Brings the area of the drag into the view first, because drag() sends its events to viewport
    // positions and both ends should be within reach.
    s.view->centerOn(s.page(0)->mapToScene(QPointF(200, 150)));
    drag(s, item->mapToScene(item->handleRect(handle).center()), s.page(0)->mapToScene(drop));
    // The box stops at 40 by 40 units whichever corner is pulled, and its position does not creep
    // along when the pointer goes on past the limit.
    QCOMPARE(item->boundingRect().size(), QSizeF(40, 40));
    QCOMPARE(item->pos(), before);
    // One resize step, the record following the box.
    QCOMPARE(s.stack()->count(), steps + 1);
    // The record holds the annotation's own rectangle, so it is compared with annotBBoxSize() and
    // not with the bounding rectangle tested above.
    QCOMPARE(item->getAnnotData()->rect.size(), item->annotBBoxSize());
}

void tst_TextBoxItem::commandsOutliveTheirItem()
{
    Session s;
    TextBoxItem *item = openWithBox(s);
    QVERIFY(item);
    // The shared pointer keeps the record, and with it the handle for looking up the annotation,
    // after the item has gone.
    QSharedPointer<vyx::AnnotData> record = item->getAnnotData();
    sendKeys(item, QStringLiteral("ab"));
    // Turns null when the item is destroyed, which makes it possible to test for that without
    // touching the dangling pointer.
    QPointer<TextBoxItem> watch(item);
    // Out of edit mode, Delete deletes the whole annotation, and with it the item.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    item->scene()->sendEvent(item, &out);
    sendKey(item, Qt::Key_Delete);
    // Waits with the event loop running, since the deletion need not be complete when the key
    // event returns.
    QTRY_COMPARE(s.annotCount(0), 0);
    QVERIFY(!watch);
    // From here the typing commands are undone and redone while the item they were made with no
    // longer exists. They have to reach the text through the annotation; a command that kept using
    // the item's pointer would read freed memory.
    s.stack()->undo(); // the delete
    QCOMPARE(s.annotCount(0), 1);
    QCOMPARE(textOf(s, record), QStringLiteral("ab"));
    s.stack()->undo(); // "b"
    QCOMPARE(textOf(s, record), QStringLiteral("a"));
    s.stack()->redo();
    QCOMPARE(textOf(s, record), QStringLiteral("ab"));
}

void tst_TextBoxItem::pushesOnlyRealChanges_data()
{
    // The first word names the control or action and the rest is its value; the number is how many
    // undo steps may result. Setting a value that is invalid or already in force has to push none.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("pushed");
    QTest::newRow("font size 0") << "size 0" << 0;
    QTest::newRow("font size 20") << "size 20" << 1;
    QTest::newRow("unknown font") << "font NoSuchFamilyAnywhere" << 0;
    QTest::newRow("opacity unchanged") << "opacity 100" << 0;
    QTest::newRow("opacity 50: one step for two signals") << "opacity 50" << 1;
    QTest::newRow("border width unchanged") << "width 1" << 0;
    QTest::newRow("border width 3") << "width 3" << 1;
    QTest::newRow("paste from an empty clipboard") << "paste empty" << 0;
    // Pasting over a selection makes two steps, like typing over one: "el" is removed and "XY" is
    // inserted, turning "hello" into "hXYlo".
    QTest::newRow("paste text") << "paste text" << 2;
    // U+0378 is assigned to no character, so no font has it: written, it would be lost.
    QTest::newRow("paste text with a character no font has: only the removal") << "paste X\u0378" << 1;
    QTest::newRow("input method text with a character no font has, at the caret") << "commit \u0378" << 0;
    QTest::newRow("bold with only a caret") << "bold caret" << 0;
}

void tst_TextBoxItem::pushesOnlyRealChanges()
{
    QFETCH(QString, change);
    QFETCH(int, pushed);
    Session s;
    TextBoxItem *item = openWithBox(s);
    QVERIFY(item);
    sendKeys(item, QStringLiteral("hello"));
    // The rows start with "el" selected; the "commit" and "bold caret" rows replace this with a
    // bare caret further down.
    item->updateCaretIndex(1, 3);
    const int steps = s.stack()->count();
    TextStyleWidget *panel = item->styleWidget();
    // Everything after the first space: "size 20" gives "20" and "font NoSuchFamilyAnywhere" gives
    // the family name.
    const QString value = change.section(QLatin1Char(' '), 1);
    if (change.startsWith(QLatin1String("size"))) {
        // Changing the edit text goes through the combo box's signals as typing into it would, but
        // needs neither the panel on screen nor the keyboard focus.
        panel->findChild<QComboBox *>(QStringLiteral("fontsize"))->setEditText(value);
    } else if (change.startsWith(QLatin1String("font"))) {
        panel->findChild<QComboBox *>(QStringLiteral("fontfam"))->setEditText(value);
    } else if (change.startsWith(QLatin1String("opacity"))) {
        panel->findChild<QSpinBox *>(QStringLiteral("opacitySpin"))->setValue(value.toInt());
        // The spin box counts in percent and the record in fractions, so 50 has to arrive as 0.5.
        QCOMPARE(item->getAnnotData()->opacity, value.toInt() / 100.0);
    } else if (change.startsWith(QLatin1String("width"))) {
        panel->findChild<QSpinBox *>(QStringLiteral("frameWidthSpin"))->setValue(value.toInt());
    } else if (change.startsWith(QLatin1String("paste"))) {
        // "text" and "empty" are code words for "XY" and an empty string; other values are pasted
        // as they stand.
        const QString clip = value == QLatin1String("text")    ? QStringLiteral("XY")
                             : value == QLatin1String("empty") ? QString()
                                                               : value;
        // The clipboard outlives a row, so its content is set here each time and not taken over
        // from an earlier paste.
        QGuiApplication::clipboard()->setText(clip);
        sendKey(item, Qt::Key_V, Qt::ControlModifier);
        // The expected text follows from the step count: two steps give the replaced text, one the
        // text with the selection merely removed, none the original. In the one-step row the X
        // before the unwritable character is not inserted either.
        QCOMPARE(text(s, item), pushed == 2 ? QStringLiteral("hXYlo")
                                : pushed    ? QStringLiteral("hlo")
                                            : QStringLiteral("hello"));
        // A paste that has nothing to offer must not cost the user the selection.
        if (!pushed)
            QVERIFY(item->hasSelection());
    } else if (change.startsWith(QLatin1String("commit"))) {
        // Puts a bare caret behind the last character, so there is no selection whose removal
        // could count as a step.
        item->updateCaretIndex(5, -1);
        QInputMethodEvent commit;
        commit.setCommitString(value);
        item->scene()->sendEvent(item, &commit);
        QCOMPARE(text(s, item), QStringLiteral("hello"));
    } else if (change == QLatin1String("bold caret")) {
        // With nothing selected, bold has no characters to change, so no step may appear on the
        // stack.
        item->updateCaretIndex(2, -1);
        item->onEditTextBoldChange();
    }
    QCOMPARE(s.stack()->count(), steps + pushed);
}

void tst_TextBoxItem::textChangesDateTheBox_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("typed") << "type";
    QTest::newRow("backspace") << "backspace";
    QTest::newRow("bold") << "bold";
    QTest::newRow("font size") << "size";
}

// A change of the text or its formats dates the annotation as its other changes do; undo gives the old date back
// and redo the change's.
void tst_TextBoxItem::textChangesDateTheBox()
{
    QFETCH(QString, change);
    Session s;
    TextBoxItem *item = openWithBox(s);
    QVERIFY(item);
    sendKeys(item, QStringLiteral("hello"));
    item->updateCaretIndex(1, 3);
    // Far enough in the past that a change made now is later even though the dates resolve to the
    // second; the box's real creation date could fall in the same second as the change.
    const QByteArray old = "D:20200101120000Z";
    {
        // The old date is written directly into the annotation and not through a command, so it
        // takes no place on the undo stack. The block ends the lock before the item is asked to
        // change its text.
        QMutexLocker locker(&annottest::engineLock());
        IAnnotation *annot = s.find(0, item->getAnnotData()->handle);
        QVERIFY(annot && annot->setDate(VYX_DATE_MODIFICATION, old.constData()));
    }
    const int steps = s.stack()->count();
    // Typing "xy" over the selection makes more than one step and the other changes may make just
    // one, so the steps are counted afterwards and not assumed.
    if (change == QLatin1String("type"))
        sendKeys(item, QStringLiteral("xy"));
    else if (change == QLatin1String("backspace"))
        sendKeys(item, QStringLiteral("\b"));
    else if (change == QLatin1String("bold"))
        item->onEditTextBoldChange();
    else
        item->styleWidget()->findChild<QComboBox *>(QStringLiteral("fontsize"))->setEditText(QStringLiteral("20"));
    const int made = s.stack()->count() - steps;
    QVERIFY(made > 0);
    const QByteArray changed = modified(s, item);
    QVERIFY2(PdfCommon::DateTimePdfToApp(changed) > PdfCommon::DateTimePdfToApp(old), changed.constData());
    // The file's dates are to the second.
    QCOMPARE(item->getAnnotData()->modifyTime.toSecsSinceEpoch(),
             PdfCommon::DateTimePdfToApp(changed).toSecsSinceEpoch());
    // Undoes the whole change, whatever its number of steps; the old date is expected back only
    // after the last of them.
    for (int i = 0; i < made; ++i)
        s.stack()->undo();
    QCOMPARE(PdfCommon::DateTimePdfToApp(modified(s, item)), PdfCommon::DateTimePdfToApp(old));
    // A single redo is enough here: even the first step of several has to date the box again.
    s.stack()->redo();
    QVERIFY2(PdfCommon::DateTimePdfToApp(modified(s, item)) > PdfCommon::DateTimePdfToApp(old),
             modified(s, item).constData());
}

void tst_TextBoxItem::textAndFormatsAreSaved()
{
    const QString saved = m_dir.filePath(QStringLiteral("saved.pdf"));
    {
        // The inner block closes this Session before the file is opened again, so what is checked
        // below comes from the saved file and not from objects still in memory.
        Session s;
        QVERIFY(s.open(m_pdf));
        TextBoxItem *item = makeBox(s);
        QVERIFY(item);
        sendKeys(item, QStringLiteral("hello"));
        item->updateCaretIndex(1, 3);
        // Underline and strikeout do not rebuild the appearance on undo and redo; the change itself must still
        // reach the annotation.
        item->onEditTextUnderlineChange();
        // Takes "lo", next to the underlined "el". The two formats share no character, so one
        // leaking into the other's range would show.
        item->updateCaretIndex(3, 5);
        item->onEditTextStrikeoutChange();
        // Declared after the Session and therefore released before the Session is destroyed at the
        // end of the block.
        QMutexLocker locker(&annottest::engineLock());
        QCOMPARE(s.controller->doc()->saveAs(saved, 14), SaveResult::Saved);
    }
    Session s;
    QVERIFY(s.open(saved));
    // Counted before the lock is taken; the loop below then runs wholly under it.
    const int count = s.annotCount(0);
    QMutexLocker locker(&annottest::engineLock());
    IAnnotation *annot = nullptr;
    // The box is looked for by its subtype, because the reopened file is a different document and
    // the handle from the first Session is not carried over. The loop stops at the first free text
    // annotation.
    for (int i = 0; i < count && !annot; ++i) {
        IAnnotation *candidate = s.annotAt(0, i);
        if (candidate && candidate->getSubtype() == VYX_ANNOT_FREETEXT)
            annot = candidate;
    }
    QVERIFY(annot);
    IParagraph *paragraph = annot->getParagraph();
    QVERIFY(paragraph);
    const std::u32string text = paragraph->getText(-1, -1);
    QCOMPARE(QString::fromUcs4(text.data(), qsizetype(text.size())), QStringLiteral("hello"));
    // Characters 1 and 2 are the underlined "el". Character 4, the "o", is struck out but not
    // underlined, and character 1 the other way round.
    QVERIFY(paragraph->isUnderline(1) && paragraph->isUnderline(2));
    QVERIFY(!paragraph->isUnderline(4));
    QVERIFY(paragraph->isStrikeout(4) && !paragraph->isStrikeout(1));
}

void tst_TextBoxItem::panelTakesTheKeyboard_data()
{
    QTest::addColumn<int>("first"); // the selection before the panel is used; -1: only the caret
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<bool>>("resized"); // per character of "hello"
    // With no selection the size applies to the five characters together; with 1 to 3 selected it
    // applies to indexes 1 and 2.
    QTest::newRow("nothing selected: the whole text") << -1 << -1 << QList<bool>{true, true, true, true, true};
    QTest::newRow("a selection: only it") << 1 << 3 << QList<bool>{false, true, true, false, false};
}

void tst_TextBoxItem::panelTakesTheKeyboard()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QList<bool>, resized);
    Session s;
    QVERIFY(s.open(m_pdf));
    // The keys in this test go to the view and find their way by focus, so the window has to be
    // active; in an inactive window the focus checks below could not hold.
    s.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.view.data()));
    TextBoxItem *item = makeBox(s);
    QVERIFY(item);
    item->setFocus();
    QTest::keyClicks(s.view.data(), QStringLiteral("hello"));
    QCOMPARE(text(s, item), QStringLiteral("hello"));
    if (first >= 0)
        item->updateCaretIndex(first, last);
    const QList<float> before = sizes(s, item);
    QCOMPARE(before.size(), 5);
    // Makes sure that 18 is a new size. Otherwise the comparison at the end would pass without a
    // change.
    QVERIFY(!before.contains(18.0f));
    const int steps = s.stack()->count();

    TextStyleWidget *panel = item->styleWidget();
    // Brings up the panel's font page, so that the size field is visible for the next click.
    QVERIFY(clickInPanel(s, item, panel->findChild<QPushButton *>(QStringLiteral("TbFontBtn"))));
    // The combo box's inner line edit is the widget that takes the focus, so it is the one clicked
    // and watched.
    QLineEdit *field = panel->findChild<QComboBox *>(QStringLiteral("fontsize"))->lineEdit();
    QVERIFY(clickInPanel(s, item, field));
    QTRY_VERIFY(field->hasFocus());
    // Ctrl+A has to select the field's content, not the box's text, so that "18" replaces the old
    // size. On the way the field reads "1", yet one undo step is expected for the whole entry.
    QTest::keyClick(s.view.data(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(s.view.data(), QStringLiteral("18"));
    QTest::keyClick(s.view.data(), Qt::Key_Return);
    // The keys went to the field, the box kept its text and edit, and the size became one step.
    QCOMPARE(text(s, item), QStringLiteral("hello"));
    QVERIFY(item->isVisible());
    QVERIFY(item->isEditMode());
    QCOMPARE(s.stack()->count(), steps + 1);
    const QList<float> after = sizes(s, item);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(after.at(i), resized.at(i) ? 18.0f : before.at(i));

    // A click back in the box after the text: the keys write there again.
    const QLineF caret = item->getCaretPos(5);
    QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      s.view->mapFromScene(item->mapToScene(caret.center() + QPointF(2, 0))));
    QVERIFY(item->hasFocus());
    QTest::keyClicks(s.view.data(), QStringLiteral("!"));
    QCOMPARE(text(s, item), QStringLiteral("hello!"));
    QVERIFY(item->isEditMode());

    // From the panel to the page: the work on the box ends. Selected again, the box has the keyboard, not the field
    // used last.
    QVERIFY(clickInPanel(s, item, field));
    QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(0, QPointF(400, 500)));
    QVERIFY(!item->isVisible());
    QVERIFY(!item->isEditMode());
    // Asking for the item of a record that already has one brings the same hidden item back, which
    // is why the old pointer is used in the checks that follow.
    s.page(0)->createPageAnnotItem(item->getAnnotData(), {});
    QVERIFY(item->isVisible());
    QVERIFY(item->hasFocus());
    QVERIFY(!field->hasFocus());
}

// Home and End move the caret to the start and the end of the line while the box is edited, not to the document's
// first and last page as the window's keys (with or without Ctrl) have them.
void tst_TextBoxItem::lineKeysStayInTheBox()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    s.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.view.data()));
    // Counts how often one of the window's page keys fires. It stays 0 as long as the edited box
    // claims the keys.
    int pageKeys = 0;
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Home), QKeySequence(Qt::Key_End),
                                    QKeySequence(QStringLiteral("Ctrl+Home")), QKeySequence(QStringLiteral("Ctrl+End"))}) {
        auto *shortcut = new QShortcut(key, s.view.data());
        // With the window context a shortcut fires wherever the focus is in that window, unless
        // the focused receiver accepts the key first as a ShortcutOverride. That is the
        // arrangement the box has to win against.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [&pageKeys] { ++pageKeys; });
    }
    TextBoxItem *item = makeBox(s);
    QVERIFY(item);
    item->setFocus();
    QTest::keyClicks(s.view.data(), QStringLiteral("middle"));
    // Home puts the "<" before "middle" and End the ">" behind it; a key lost to the window would
    // leave a mark in the wrong place.
    QTest::keyClick(s.view.data(), Qt::Key_Home);
    QTest::keyClicks(s.view.data(), QStringLiteral("<"));
    QTest::keyClick(s.view.data(), Qt::Key_End);
    QTest::keyClicks(s.view.data(), QStringLiteral(">"));
    QCOMPARE(text(s, item), QStringLiteral("<middle>"));
    // A character beyond the first 65536 comes as one key with two UTF-16 units.
    const QString face = QString::fromUcs4(U"\U0001F600", 1);
    // Built by hand with the two units in one event, because keyClicks() would send them as two
    // separate keys.
    QKeyEvent wide(QEvent::KeyPress, 0, Qt::NoModifier, face);
    QApplication::sendEvent(s.view.data(), &wide);
    QCOMPARE(text(s, item), QStringLiteral("<middle>") + face);
    // AltGr under X11 comes with the group switch.
    QKeyEvent altGr(QEvent::KeyPress, Qt::Key_At, Qt::GroupSwitchModifier, QStringLiteral("@"));
    QApplication::sendEvent(s.view.data(), &altGr);
    QCOMPARE(text(s, item), QStringLiteral("<middle>") + face + QStringLiteral("@"));
    // After Ctrl+Home and Ctrl+End the caret is at the end again, so that Shift+Home below selects
    // the whole line and Backspace empties the box.
    QTest::keyClick(s.view.data(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(s.view.data(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(pageKeys, 0);
    QTest::keyClick(s.view.data(), Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(s.view.data(), Qt::Key_Backspace);
    QCOMPARE(text(s, item), QString());
    QCOMPARE(pageKeys, 0);
    // Out of the edit, the window has its keys again.
    item->clearFocus();
    QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(0, QPointF(400, 500)));
    QVERIFY(!item->isEditMode());
    QTest::keyClick(s.view.data(), Qt::Key_End);
    // Also proves that the shortcuts work at all, without which the zeros counted above would mean
    // nothing.
    QCOMPARE(pageKeys, 1);
}

void tst_TextBoxItem::historyAndSaveKeysWhileEditing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<QString>("after"); // "abc" typed, "c" undone
    QTest::addColumn<int>("saves");
    const int ctrl = int(Qt::ControlModifier);
    // The text stands at "ab" with one step to redo. One more undo gives "a", a redo gives "abc",
    // and saving leaves "ab".
    QTest::newRow("Ctrl+Z undoes") << int(Qt::Key_Z) << ctrl << "a" << 0;
    QTest::newRow("Ctrl+Y redoes") << int(Qt::Key_Y) << ctrl << "abc" << 0;
    QTest::newRow("Ctrl+Shift+Z redoes") << int(Qt::Key_Z) << int(ctrl | Qt::ShiftModifier) << "abc" << 0;
    QTest::newRow("Ctrl+S saves") << int(Qt::Key_S) << ctrl << "ab" << 1;
}

// With no window shortcut to take them first (in full screen the ribbon is hidden), the keys reach the edited box:
// the history keys step its edits, and the save key goes on to the page view, which saves.
void tst_TextBoxItem::historyAndSaveKeysWhileEditing()
{
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(QString, after);
    QFETCH(int, saves);
    Session s;
    QVERIFY(s.open(m_pdf));
    s.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.view.data()));
    TextBoxItem *item = makeBox(s);
    QVERIFY(item);
    item->setFocus();
    QTest::keyClicks(s.view.data(), QStringLiteral("abc"));
    // Leaves the history in the middle, so that both an undo and a redo have something to do.
    s.stack()->undo();
    QCOMPARE(text(s, item), QStringLiteral("ab"));
    QSignalSpy saved(s.controller->signalCenter().data(), &SignalCenter::saveFile);
    // The view may hold back keys that come too soon after another. isKeyThrottled() is static, so
    // an earlier test can have set it; waiting here keeps the key from being dropped.
    QTRY_VERIFY(!DocumentView::isKeyThrottled());
    QTest::keyClick(s.view.data(), Qt::Key(key), Qt::KeyboardModifiers(mods));
    QCOMPARE(text(s, item), after);
    QCOMPARE(saved.count(), saves);
    // Neither the history keys nor saving may end the edit.
    QVERIFY(item->isEditMode());
}

void tst_TextBoxItem::rightClickMenu_data()
{
    QTest::addColumn<bool>("inside"); // the right click on the selected "ell" of "hello", else after the text
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("clipboard");
    const QStringList all = {"Cut", "Copy", "Paste", "Delete", "Select All"};
    // The clipboard starts as "XY" in each row. Cut and copy replace it with "ell", while delete
    // and paste leave it alone.
    QTest::newRow("in the selection: cut") << true << all << "Cut"
                                           << "ho"
                                           << "ell";
    QTest::newRow("in the selection: copy") << true << all << "Copy"
                                            << "hello"
                                            << "ell";
    QTest::newRow("in the selection: delete") << true << all << "Delete"
                                              << "ho"
                                              << "XY";
    // The click after the text drops the selection, so Cut, Copy and Delete are disabled and only
    // Paste and Select All remain.
    QTest::newRow("after the text: paste there") << false << QStringList{"Paste", "Select All"} << "Paste"
                                                 << "helloXY"
                                                 << "XY";
}

// A right click in the selected text keeps the selection for the menu's entries; elsewhere in the box it moves the
// caret there.
void tst_TextBoxItem::rightClickMenu()
{
    QFETCH(bool, inside);
    QFETCH(QStringList, enabled);
    QFETCH(QString, entry);
    QFETCH(QString, after);
    QFETCH(QString, clipboard);
    Session s;
    TextBoxItem *item = openWithBox(s);
    QVERIFY(item);
    sendKeys(item, QStringLiteral("hello"));
    item->updateCaretIndex(1, 4);
    QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
    // Inside: halfway between the carets at 2 and 3, the middle of the second "l"'s neighbour on
    // its left, and so well within the range 1 to 4. Outside: 4 units right of the last caret.
    const QPointF spot = inside ? (item->getCaretPos(2).center() + item->getCaretPos(3).center()) / 2
                                : item->getCaretPos(5).center() + QPointF(4, 0);
    const QPoint at = s.view->mapFromScene(item->mapToScene(spot));
    QStringList shown;
    // The first function makes the menu appear and the second works on it: it notes the labels of
    // the enabled entries in menu order and triggers the one under test.
    const bool opened = withPopup(
        [&] {
            // The press alone brings no menu in a simulated click; the context menu event that a
            // window system would send has to follow it by hand.
            QTest::mousePress(s.view->viewport(), Qt::RightButton, Qt::NoModifier, at);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, s.view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(s.view->viewport(), &event);
        },
        [&](QMenu *menu) {
            for (QAction *action : menu->actions()) {
                if (!action->isSeparator() && action->isEnabled())
                    shown << action->text();
                if (action->text() == entry)
                    action->trigger();
            }
        });
    // The button is let go only after the menu has done its work, as the press came before it.
    QTest::mouseRelease(s.view->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QVERIFY(opened);
    QCOMPARE(shown, enabled);
    QCOMPARE(text(s, item), after);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

void tst_TextBoxItem::boxFollowsMoveUndo_data()
{
    QTest::addColumn<int>("handle"); // 0: the box itself is dragged
    QTest::addColumn<QPointF>("by");
    // A drag that starts at the box's centre moves it; one that starts at a handle resizes it.
    QTest::newRow("moved") << int(AnnotBoxItem::HandleNone) << QPointF(80, 60);
    QTest::newRow("made larger") << int(AnnotBoxItem::HandleBottomRight) << QPointF(70, 50);
}

// Undoing and redoing a drag of the box takes the box on screen back and forth with the annotation.
void tst_TextBoxItem::boxFollowsMoveUndo()
{
    QFETCH(int, handle);
    QFETCH(QPointF, by);
    Session s;
    TextBoxItem *item = openWithBox(s);
    QVERIFY(item);
    sendKeys(item, QStringLiteral("hi"));
    selectOutOfEdit(item);
    // The annotation's rectangle as the box on screen shows it, made of BBoxPos() and
    // annotBBoxSize(). It can be compared directly with the record's rectangle.
    const QRectF before(item->BBoxPos(), item->annotBBoxSize());
    s.view->centerOn(item);
    // HandleNone is 0, so the move row takes the centre of the box as the point to grab.
    const QPointF grip = handle ? item->handleRect(handle).center() : item->boundingRect().center();
    drag(s, item->mapToScene(grip), item->mapToScene(grip + by));
    const QRectF dragged(item->BBoxPos(), item->annotBBoxSize());
    // Guards the checks below: if the drag had missed the box, the undo and redo comparisons would
    // be about some other step.
    QVERIFY(dragged != before);
    QCOMPARE(item->getAnnotData()->rect, dragged);
    s.stack()->undo();
    QCOMPARE(QRectF(item->BBoxPos(), item->annotBBoxSize()), before);
    s.stack()->redo();
    QCOMPARE(QRectF(item->BBoxPos(), item->annotBBoxSize()), dragged);
}

void tst_TextBoxItem::keysLeaveASelectedBoxAlone_data()
{
    // With stepBack the text is "hello" again when the keys come; in the other rows it is empty.
    QTest::addColumn<bool>("stepBack"); // a step of the edit undone after it ended
    QTest::addColumn<bool>("escape");   // the edit ended by Escape, not by the focus leaving
    QTest::addColumn<QString>("keys");
    QTest::newRow("a letter") << false << false << "Q";
    QTest::newRow("a line break and a backspace") << false << false << "\n\b";
    QTest::newRow("a letter after a step undone out of the edit") << true << false << "Q";
    QTest::newRow("a letter after Escape") << false << true << "Q";
}

// A box that is only selected (frame and handles, no caret) keeps its text whatever is typed: the keys are the
// view's. A step of the earlier edit undone meanwhile leaves it no selection to type over; Escape ends the edit.
void tst_TextBoxItem::keysLeaveASelectedBoxAlone()
{
    QFETCH(bool, stepBack);
    QFETCH(bool, escape);
    QFETCH(QString, keys);
    Session s;
    TextBoxItem *item = openWithBox(s);
    QVERIFY(item);
    sendKeys(item, QStringLiteral("hello"));
    // Removes the whole text as the last step of the edit. Undoing such a step while editing
    // selects the restored text, and that selection is what must not appear once the edit is over.
    item->updateCaretIndex(0, 5);
    sendKeys(item, QStringLiteral("\b"));
    QCOMPARE(text(s, item), QString());
    if (escape) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        item->scene()->sendEvent(item, &key);
    } else {
        selectOutOfEdit(item);
    }
    if (stepBack)
        s.stack()->undo();
    const QString before = text(s, item);
    // Counted after the optional undo. A new step would raise the count again and also drop the
    // steps waiting to be redone.
    const int steps = s.stack()->count();
    QVERIFY(!item->isEditMode());
    sendKeys(item, keys);
    QCOMPARE(text(s, item), before);
    QCOMPARE(s.stack()->count(), steps);
    QVERIFY(!item->hasSelection());
    QVERIFY(item->selectionRects().isEmpty());
}

void tst_TextBoxItem::boxGrowsWithItsLines_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("bold") << QStringList{"bold"};
    QTest::newRow("italic, bold") << QStringList{"italic", "bold"};
}

// Formats that make the text take more lines grow the annotation: the box on screen and its record follow at once,
// and through undo and redo, without a move of their own.
void tst_TextBoxItem::boxGrowsWithItsLines()
{
    QFETCH(QStringList, buttons);
    Session s;
    QVERIFY(s.open(m_foreign));
    // Another program's box, in the font of its default appearance.
    QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(0, QPointF(150, 120)));
    QVERIFY(s.answered());
    // The file has one annotation, so the first value is the box. An empty hash yields a null
    // pointer, and the check below then fails cleanly.
    auto *item = dynamic_cast<TextBoxItem *>(s.page(0)->outerFrameHash()->values().value(0).data());
    QVERIFY(item);
    // The position given does not matter, since selectAllText() sets the range right afterwards.
    item->setEditMode(QPointF(), true);
    item->selectAllText();
    // The line nearly fills the box: in bold it takes two.
    s.stack()->push(new TextBox::SetFontSizeCommand(item->caretStart(), item->caretEnd(), 26, item, nullptr));
    const auto annotRect = [&s, item] {
        QMutexLocker locker(&annottest::engineLock());
        IAnnotation *annot = s.find(0, item->getAnnotData()->handle);
        return annot
                   ? PDFBase::transformBoxToApp(item->getAnnotData()->page, annot->getRect(), s.page(0)->boundingRect())
                   : QRectF();
    };
    // The rectangle passes through the engine's coordinates and back, so tiny rounding differences
    // are let through; 0.01 is far below a growth by a line.
    const auto near = [](const QRectF &a, const QRectF &b) {
        return qAbs(a.x() - b.x()) < 0.01 && qAbs(a.y() - b.y()) < 0.01 && qAbs(a.width() - b.width()) < 0.01 &&
               qAbs(a.height() - b.height()) < 0.01;
    };
    // The height with the larger size but still without bold or italic.
    const QRectF plain = annotRect();
    for (const QString &button : buttons)
        item->styleWidget()->findChild<QToolButton *>(button)->click();
    const QRectF grown = annotRect();
    // More than one unit taller: a real extra line, not a rounding difference.
    QVERIFY(grown.height() > plain.height() + 1);
    // Compares three copies of one rectangle: the item against the engine, and the record against
    // the item.
    const auto follows = [&] {
        const QRectF box(item->BBoxPos(), item->annotBBoxSize());
        return near(box, annotRect()) && near(item->getAnnotData()->rect, box);
    };
    QVERIFY(follows());
    // Each button made one step, so as many undos take back the styles and leave the size step in
    // place.
    for (int i = 0; i < buttons.size(); ++i)
        s.stack()->undo();
    QVERIFY(follows());
    for (int i = 0; i < buttons.size(); ++i)
        s.stack()->redo();
    QVERIFY(follows());
}

void tst_TextBoxItem::formatStepsUndo_data()
{
    QTest::addColumn<QString>("control"); // a button of the panel's font page, or "size" for the size box
    QTest::addColumn<bool>("grows");      // the box grows with the change
    // In the size row 48 pt makes the line too long for the box; in the other rows the rectangle
    // in the annotation has to stay exactly as it was.
    QTest::newRow("larger size (A+)") << "fsadd" << false;
    QTest::newRow("smaller size (A-)") << "fssub" << false;
    QTest::newRow("size box") << "size" << true;
    QTest::newRow("bold") << "bold" << false;
    QTest::newRow("italic") << "italic" << false;
    QTest::newRow("underline") << "underline" << false;
    QTest::newRow("strikeout") << "strike" << false;
}

// Every format step of selected text in another program's box is undone and redone whole: the characters' formats,
// and the box's rectangle, on screen and in the annotation.
void tst_TextBoxItem::formatStepsUndo()
{
    QFETCH(QString, control);
    QFETCH(bool, grows);
    Session s;
    QVERIFY(s.open(m_foreign));
    // As in boxGrowsWithItsLines(), the click creates the item and the position passed to
    // setEditMode() is replaced by an explicit range.
    QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(0, QPointF(150, 120)));
    QVERIFY(s.answered());
    auto *item = dynamic_cast<TextBoxItem *>(s.page(0)->outerFrameHash()->values().value(0).data());
    QVERIFY(item);
    item->setEditMode(QPointF(), true);
    // "free" of "Hello free text box": at 48 pt the line no longer fits the box.
    item->updateCaretIndex(6, 10);
    // Each character's format and the rectangle as the annotation has them.
    const auto state = [&] {
        // Each character becomes a string of its size and four flags, such as "12 1000" for bold
        // 12 pt, and the rectangle is added as the last entry. Whole states can then be compared
        // in one go, and a failure prints the entry that differs.
        QMutexLocker locker(&annottest::engineLock());
        IAnnotation *annot = s.find(0, item->getAnnotData()->handle);
        IParagraph *paragraph = annot ? annot->getParagraph() : nullptr;
        if (!paragraph)
            return QStringList();
        QStringList found;
        for (int i = 0; i < paragraph->charCount() - 1; ++i)
            found << QStringLiteral("%1 %2%3%4%5").arg(paragraph->getFontSize(i)).arg(paragraph->isBold(i))
                         .arg(paragraph->isItalic(i)).arg(paragraph->isUnderline(i)).arg(paragraph->isStrikeout(i));
        // Two decimals are enough to see a changed rectangle and hide rounding from the
        // conversion.
        const QRectF rect =
            PDFBase::transformBoxToApp(item->getAnnotData()->page, annot->getRect(), s.page(0)->boundingRect());
        found << QStringLiteral("%1 %2 %3 %4").arg(rect.x(), 0, 'f', 2).arg(rect.y(), 0, 'f', 2)
                     .arg(rect.width(), 0, 'f', 2).arg(rect.height(), 0, 'f', 2);
        return found;
    };
    // The same rectangle as the item on screen has it, to be compared with its own earlier value
    // after the undo.
    const auto box = [item] {
        const QRectF r(item->BBoxPos(), item->annotBBoxSize());
        return QStringLiteral("%1 %2 %3 %4").arg(r.x(), 0, 'f', 2).arg(r.y(), 0, 'f', 2).arg(r.width(), 0, 'f', 2)
            .arg(r.height(), 0, 'f', 2);
    };
    const QStringList before = state();
    QVERIFY(!before.isEmpty());
    const QString boxBefore = box();
    const int steps = s.stack()->count();
    TextStyleWidget *panel = item->styleWidget();
    if (control == QLatin1String("size")) {
        panel->findChild<QComboBox *>(QStringLiteral("fontsize"))->setEditText(QStringLiteral("48"));
    } else {
        auto *button = panel->findChild<QToolButton *>(control);
        QVERIFY(button);
        button->click();
    }
    // One use of a control is one step, even where both the format and the rectangle change.
    QCOMPARE(s.stack()->count(), steps + 1);
    const QStringList after = state();
    QVERIFY(after != before);
    // The last entry is the rectangle, so this checks both directions: it changes where growth is
    // expected and stays where it is not.
    QCOMPARE(after.last() != before.last(), grows);
    s.stack()->undo();
    QCOMPARE(state(), before);
    QCOMPARE(box(), boxBefore);
    s.stack()->redo();
    QCOMPARE(state(), after);
    // A second undo has to arrive at the same state, which shows that the redo did not overwrite
    // the formats the command keeps for going back.
    s.stack()->undo();
    QCOMPARE(state(), before);
}

void tst_TextBoxItem::emptyBoxKeepsItsFormat_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("clearFirst"); // all its text deleted (Ctrl+A, Delete) before typing
    QTest::newRow("emptied") << QByteArray("Hello free text box") << true;
    QTest::newRow("empty from another program") << QByteArray() << false;
}

// A blue 12 pt box without text keeps that default appearance: saved empty, its panel, and the text typed into it
// then, as text typed into a box with text takes the box's format.
void tst_TextBoxItem::emptyBoxKeepsItsFormat()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, clearFirst);
    // Opaque blue as alpha, red, green and blue; it matches "0 0 1 rg" in the default appearance.
    constexpr quint32 blue = 0xFF0000FFu;
    // Gives the two rows different file names, so neither reads what the other has saved.
    const QString tag = QString::number(clearFirst);
    // Unlike m_foreign, this box has no drawn appearance, and the default appearance is the one
    // place its font, size and colour are written.
    const QString source = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("empty-%1.pdf").arg(tag),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
         "<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> /Parent 2 0 R /Annots [4 0 R] >>",
         "<< /Type /Annot /Subtype /FreeText /Rect [100 652 320 692] /DA (/Helv 12 Tf 0 0 1 rg) /P 3 0 R /F 4 "
         "/Contents (" + contents + ") >>"},
        "/Root 1 0 R");
    QVERIFY(!source.isEmpty());
    const QString emptied = m_dir.filePath(QStringLiteral("empty-%1-saved.pdf").arg(tag));
    const QString typed = m_dir.filePath(QStringLiteral("empty-%1-typed.pdf").arg(tag));
    {
        Session s;
        QVERIFY(s.open(source));
        s.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.view.data()));
        TextBoxItem *item = doubleClickBox(s, s.at(0, QPointF(150, 120)), true);
        QVERIFY(item);
        QVERIFY(item->isEditMode());
        if (clearFirst) {
            // Empties the box through the view's keyboard as a user would; the other row starts
            // empty and skips this.
            QTest::keyClick(s.view.data(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(s.view.data(), Qt::Key_Delete);
        }
        QCOMPARE(text(s, item), QString());
        {
            // Saves the box while it has no text. The lock is confined to this block because the
            // panel and the keys are used next.
            QMutexLocker locker(&annottest::engineLock());
            QCOMPARE(s.controller->doc()->saveAs(emptied, 14), SaveResult::Saved);
        }
        // Read before the first key: with no characters to ask, the panel has to take the values
        // from the box's default format.
        const TextProperty shown = item->styleWidget()->getProperty();
        QCOMPARE(shown.fontSize, 12.0f);
        QCOMPARE(shown.color, blue);
        QTest::keyClicks(s.view.data(), QStringLiteral("Hi"));
        QCOMPARE(text(s, item), QStringLiteral("Hi"));
        // Held to the end of the block, through the reading of the formats and the second save. It
        // is declared after the Session and so is released before it is destroyed.
        QMutexLocker locker(&annottest::engineLock());
        IAnnotation *annot = s.find(0, item->getAnnotData()->handle);
        IParagraph *paragraph = annot ? annot->getParagraph() : nullptr;
        QVERIFY(paragraph);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(paragraph->getFontSize(i), 12.0f);
            QCOMPARE(paragraph->getFontColor(i), blue);
        }
        QCOMPARE(s.controller->doc()->saveAs(typed, 14), SaveResult::Saved);
    }
    // A file that cannot be opened gives empty data; the search for "/DA" then fails and its
    // message names the path.
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Both files are checked, since the default appearance has to survive saving the empty box as
    // well as typing into it. The entry is looked for as plain bytes, within 40 bytes of the first
    // "/DA".
    for (const QString &path : {emptied, typed}) {
        const QByteArray data = read(path);
        const int da = data.indexOf("/DA");
        QVERIFY2(da >= 0, qPrintable(path));
        QVERIFY2(data.mid(da, 40).contains("/Helv 12 Tf 0 0 1 rg"), data.mid(da, 40).constData());
    }
    const QByteArray data = read(typed);
    // The search for the styled text starts at the rich text entry, so a match elsewhere before it
    // does not count. Blue appears there as #0000FF, and the ">Hi<" shows that the two letters
    // share one run.
    const int rich = data.indexOf("/RC");
    QVERIFY(rich >= 0);
    QVERIFY2(data.indexOf("font-size:12pt;color:#0000FF\">Hi<", rich) >= 0, data.mid(rich, 400).constData());
}

void tst_TextBoxItem::placedBoxTypesItsTextFormat_data()
{
    QTest::addColumn<QColor>("textColor"); // invalid: the record's as the tool made it
    QTest::addColumn<qreal>("points");     // 0: the record's
    QTest::addColumn<quint32>("typedColor");
    QTest::addColumn<float>("typedSize");
    QTest::newRow("as the tool makes it") << QColor() << qreal(0) << 0xFF000000u << 16.0f;
    // Green 128 is 0x80, so the colour is expected from the engine as 0xFF008000.
    QTest::newRow("a record's own text format") << QColor(0, 128, 0) << qreal(20) << 0xFF008000u << 20.0f;
}

// A placed box's default appearance carries its border colour; the text typed into it is the record's text colour
// and size, shown so in the panel before the first key, and the border keeps its colour.
void tst_TextBoxItem::placedBoxTypesItsTextFormat()
{
    QFETCH(QColor, textColor);
    QFETCH(qreal, points);
    QFETCH(quint32, typedColor);
    QFETCH(float, typedSize);
    Session s;
    QVERIFY(s.open(m_pdf));
    s.controller->setMode(PDFModeAnnot, vyx::AnnotTextbox);
    QSharedPointer<vyx::AnnotData> annot = s.annot->getNextAnnot();
    QVERIFY(annot);
    // The mode set above is the text box tool, so the record is of the text box type and the
    // static cast holds.
    auto box = annot.staticCast<vyx::AnnotTextBoxData>();
    // Changed before createPageAnnotItem(), so that the annotation is created with these values
    // and no format step is involved.
    if (textColor.isValid())
        box->textColor = textColor;
    if (points > 0)
        box->font.setPointSizeF(points);
    // Noted before anything is typed, as the value the border must still have at the end.
    const QColor border = box->color;
    annot->rect.moveTopLeft(QPointF(100, 100));
    s.page(0)->createPageAnnotItem(annot, {});
    auto *item = dynamic_cast<TextBoxItem *>(s.page(0)->outerFrameHash()->value(annot->handle).data());
    QVERIFY(item);
    item->setEditMode(item->boundingRect().center(), true);
    {
        QMutexLocker locker(&annottest::engineLock());
        IAnnotation *engine = s.find(0, annot->handle);
        unsigned int bgr = 0;
        // Before the first key the default appearance still gives the border's colour. The engine
        // reports colours with blue and red exchanged, hence the conversion before comparing.
        QVERIFY(engine && engine->getTextColor(&bgr));
        QCOMPARE(PDFBase::colorFromBgr(bgr), border);
    }
    // The panel must already show the text's colour and size here, although the engine's default
    // appearance says otherwise.
    const TextProperty shown = item->styleWidget()->getProperty();
    QCOMPARE(shown.fontSize, typedSize);
    QCOMPARE(shown.color, typedColor);
    sendKeys(item, QStringLiteral("Hi"));
    QCOMPARE(text(s, item), QStringLiteral("Hi"));
    QMutexLocker locker(&annottest::engineLock());
    IAnnotation *engine = s.find(0, annot->handle);
    IParagraph *paragraph = engine ? engine->getParagraph() : nullptr;
    QVERIFY(paragraph);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(paragraph->getFontSize(i), typedSize);
        QCOMPARE(paragraph->getFontColor(i), typedColor);
    }
    // The text's colour in the default appearance leaves the border as it was.
    unsigned int bgr = 0;
    // Asks for the annotation's own colour, not the text colour read above, because typing may
    // change the latter.
    QVERIFY(engine->getColor(&bgr));
    QCOMPARE(PDFBase::colorFromBgr(bgr), border);
}

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included here,
// after the declaration, or its meta-object would be missing at link time. The members defined
// below belong to the class all the same.
VYX_TEST_MAIN(tst_TextBoxItem)
#include "tst_textboxitem.moc"

void tst_TextBoxItem::formatsAnotherProgramsBox_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("selectedFirst");
    QTest::newRow("bold, click then double click") << "bold" << true;
    // The first click of the double click makes the box's item, and the scene gives the item the second as a press.
    QTest::newRow("bold, double click") << "bold" << false;
    QTest::newRow("italic, double click") << "italic" << false;
}

// A box another program made is formatted as one of ours: opened, double-clicked, all selected, a style button of
// the panel clicked. One step, every character changed, and the change in the saved file's rich text.
void tst_TextBoxItem::formatsAnotherProgramsBox()
{
    QFETCH(QString, button);
    QFETCH(bool, selectedFirst);
    // Both the button and the way of clicking go into the name; two rows use "bold" and would
    // otherwise write the same file.
    const QString saved = m_dir.filePath(QStringLiteral("foreign-%1-%2.pdf").arg(button).arg(selectedFirst));
    // Hides the member function of the same name, which is why that one is called as this->text()
    // below.
    const QString text = QStringLiteral("Hello free text box");
    {
        Session s;
        QVERIFY(s.open(m_foreign));
        s.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.view.data()));
        TextBoxItem *item = doubleClickBox(s, s.at(0, QPointF(150, 120)), selectedFirst);
        QVERIFY(item);
        QVERIFY(item->isEditMode());
        QCOMPARE(this->text(s, item), text);
        // Selects the text through the keyboard, so it also shows that the double click left the
        // box with the focus.
        QTest::keyClick(s.view.data(), Qt::Key_A, Qt::ControlModifier);
        QVERIFY(item->hasSelection());
        const int steps = s.stack()->count();
        TextStyleWidget *panel = item->styleWidget();
        // Opens the font page, where the style buttons are; clickInPanel() refuses a button that
        // is not showing.
        QVERIFY(clickInPanel(s, item, panel->findChild<QPushButton *>(QStringLiteral("TbFontBtn"))));
        QVERIFY(clickInPanel(s, item, panel->findChild<QToolButton *>(button)));
        QCOMPARE(s.stack()->count(), steps + 1);
        {
            QMutexLocker locker(&annottest::engineLock());
            IAnnotation *annot = s.find(0, item->getAnnotData()->handle);
            IParagraph *paragraph = annot ? annot->getParagraph() : nullptr;
            QVERIFY(paragraph);
            // Goes by the known text's length and not by the engine's count, so a lost character
            // would not shorten the check.
            for (int i = 0; i < int(text.size()); ++i)
                QVERIFY2(button == QLatin1String("bold") ? paragraph->isBold(i) : paragraph->isItalic(i),
                         qPrintable(QString::number(i)));
            QCOMPARE(s.controller->doc()->saveAs(saved, 14), SaveResult::Saved);
        }
    }
    // Read after the Session has closed, as raw bytes. The style has to stand after the "/RC"
    // entry to be accepted as part of the rich text.
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    const int rich = data.indexOf("/RC");
    QVERIFY(rich >= 0);
    const QByteArray css = button == QLatin1String("bold") ? "font-weight:bold" : "font-style:italic";
    QVERIFY2(data.indexOf(css, rich) >= 0, data.mid(rich, 400).constData());
}

void tst_TextBoxItem::typingTakesTheFormatWhereClicked_data()
{
    // The page's rotation, the character index clicked, whether the click falls below the line, a
    // key pressed before typing (0 for none), and the final text.
    QTest::addColumn<int>("turn");
    QTest::addColumn<int>("clickAt");
    QTest::addColumn<bool>("belowText");
    QTest::addColumn<int>("firstKey");
    QTest::addColumn<QString>("expected");
    const int end = int(QStringLiteral("Red box").size());
    for (int turn : {0, 90, 180, 270}) {
        const QByteArray name = QByteArray::number(turn);
        QTest::newRow(name + ", at the start") << turn << 0 << false << 0 << QStringLiteral("<WRed box>");
        // Index 3 lies between "Red" and the space. W typed there gives "RedW box", and the marks
        // typed after Home and End make it "<RedW box>".
        QTest::newRow(name + ", in the middle") << turn << 3 << false << 0 << QStringLiteral("<RedW box>");
        QTest::newRow(name + ", at the end") << turn << end << false << 0 << QStringLiteral("<Red boxW>");
        // The box reaches below its only line: a click there puts the caret on the line.
        QTest::newRow(name + ", below the start") << turn << 0 << true << 0 << QStringLiteral("<WRed box>");
        QTest::newRow(name + ", below the middle") << turn << 3 << true << 0 << QStringLiteral("<RedW box>");
        QTest::newRow(name + ", below the end") << turn << end << true << 0 << QStringLiteral("<Red boxW>");
        // Home and End have to follow the line of text and not the page's axes, so they are
        // repeated for the four rotations.
        QTest::newRow(name + ", Home first") << turn << 3 << false << int(Qt::Key_Home) << QStringLiteral("<WRed box>");
        QTest::newRow(name + ", End first") << turn << 3 << false << int(Qt::Key_End) << QStringLiteral("<Red boxW>");
        QTest::newRow(name + ", below, Home first")
            << turn << 3 << true << int(Qt::Key_Home) << QStringLiteral("<WRed box>");
        QTest::newRow(name + ", below, End first")
            << turn << 3 << true << int(Qt::Key_End) << QStringLiteral("<Red boxW>");
    }
}

// Another program's red box on a page turned by /Rotate, double-clicked at a character or in the box below it: what
// is typed there, and after Home and End, is red as the text around it, lands where the caret is, and the box keeps
// its red default format in the saved file.
void tst_TextBoxItem::typingTakesTheFormatWhereClicked()
{
    QFETCH(int, turn);
    QFETCH(int, clickAt);
    QFETCH(bool, belowText);
    QFETCH(int, firstKey);
    QFETCH(QString, expected);
    // Opaque red, the "1 0 0 rg" of the default appearance.
    constexpr quint32 red = 0xFFFF0000u;
    const QString source = m_dir.filePath(QStringLiteral("turned-%1.pdf").arg(turn));
    // The rows of one rotation share a source file, written by the first of them. They save under
    // other names, so it stays unchanged.
    if (!QFile::exists(source)) {
        QVERIFY(!PdfFixtures::writeRaw(
                     m_dir.path(), QFileInfo(source).fileName(),
                     {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                      "<< /Type /Page /MediaBox [0 0 612 792] /Rotate " + QByteArray::number(turn) +
                          " /Resources << >> /Parent 2 0 R /Annots [4 0 R] >>",
                      "<< /Type /Annot /Subtype /FreeText /Rect [100 480 300 540] /DA (/Helv 12 Tf 1 0 0 rg) "
                      "/P 3 0 R /F 4 /Contents (Red box) >>"},
                     "/Root 1 0 R")
                     .isEmpty());
    }
    // Rotation, index, place and key together make the name unique to the row.
    const QString saved =
        m_dir.filePath(QStringLiteral("turned-%1-%2-%3-%4.pdf").arg(turn).arg(clickAt).arg(belowText).arg(firstKey));
    {
        Session s;
        QVERIFY(s.open(source));
        s.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.view.data()));
        // Where the caret before clickAt is drawn, a little into the character after it (before it at the end); or
        // a line's height below that.
        QPoint point;
        {
            // The click position is worked out from the engine's caret under the lock, and the
            // block ends before the clicks are sent.
            QMutexLocker locker(&annottest::engineLock());
            IPage *page = s.controller->getPageHandle(0);
            IAnnotation *annot = s.annotAt(0, 0);
            IParagraph *paragraph = annot ? annot->getParagraph() : nullptr;
            QVERIFY(paragraph);
            // Gives the middle of the caret in the page item's coordinates. Both ends go through
            // transformPoint(), which brings in the page's rotation.
            const auto caret = [&](int index) {
                PDSDK_FloatPoint top;
                PDSDK_FloatPoint bottom;
                paragraph->getCaretPoints(index, &top, &bottom);
                const QRectF pageRect = s.page(0)->boundingRect();
                PDFBase::transformPoint(page, top, false, pageRect);
                PDFBase::transformPoint(page, bottom, false, pageRect);
                // The direction from the caret's top to its bottom. On a page turned by 90 it
                // points sideways, so "below the line" follows the text and not the screen.
                const QPointF down = QPointF(bottom.x, bottom.y) - QPointF(top.x, top.y);
                // The middle is half a caret height from the top; 1.5 heights more reach 2.0, one
                // full height beyond the caret's lower end. That still has to fall inside the box,
                // which is 60 units deep.
                return (QPointF(top.x, top.y) + QPointF(bottom.x, bottom.y)) / 2 + (belowText ? down * 1.5 : QPointF());
            };
            // For "Red box" this is 7, the position behind the last character.
            const int last = paragraph->charCount() - 1;
            // Off the exact boundary, so the nearest caret is clear. For index 3 the point lies
            // 30% into the character after it; for index 7 there is none, so it lies 70% into the
            // last character, nearer to its far edge.
            const QPointF onPage = clickAt < last ? caret(clickAt) * 0.7 + caret(clickAt + 1) * 0.3
                                                  : caret(last - 1) * 0.3 + caret(last) * 0.7;
            point = s.at(0, onPage);
        }
        TextBoxItem *item = doubleClickBox(s, point, true);
        QVERIFY(item);
        QVERIFY(item->isEditMode());
        // Checked before any key is sent, so a wrong landing place is told apart from a key that
        // moved the caret wrongly.
        QCOMPARE(item->caretIndex(), clickAt);
        if (firstKey)
            QTest::keyClick(s.view.data(), Qt::Key(firstKey));
        QTest::keyClicks(s.view.data(), QStringLiteral("W"));
        // The marks come after the W and at both ends, so the format is tested at the start, at
        // the clicked place and at the end of one text.
        QTest::keyClick(s.view.data(), Qt::Key_Home);
        QTest::keyClicks(s.view.data(), QStringLiteral("<"));
        QTest::keyClick(s.view.data(), Qt::Key_End);
        QTest::keyClicks(s.view.data(), QStringLiteral(">"));
        QCOMPARE(this->text(s, item), expected);
        {
            QMutexLocker locker(&annottest::engineLock());
            IAnnotation *annot = s.find(0, item->getAnnotData()->handle);
            IParagraph *paragraph = annot ? annot->getParagraph() : nullptr;
            QVERIFY(paragraph);
            // Covers the typed W, "<" and ">" as well as the original characters; a failure prints
            // the index and the colour found in hexadecimal.
            for (int i = 0; i < int(expected.size()); ++i)
                QVERIFY2(paragraph->getFontColor(i) == red,
                         qPrintable(QStringLiteral("%1: %2").arg(i).arg(paragraph->getFontColor(i), 8, 16)));
            QCOMPARE(s.controller->doc()->saveAs(saved, 14), SaveResult::Saved);
        }
    }
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // Typing must not replace the box's default colour: the first "/DA" in the saved file still
    // has to name red within the 40 bytes that follow.
    const int da = data.indexOf("/DA");
    QVERIFY(da >= 0);
    QVERIFY2(data.mid(da, 40).contains("1 0 0 rg"), data.mid(da, 40).constData());
}
