/*
 * Runs the note window of an annotation against a real document and checks where it is placed, how
 * its text and colour reach the record, the undo stack and the engine, and how it follows changes
 * made outside it. Each test opens its own Session on the two-page file written once in
 * initTestCase. Most tests get their window from openNote, which saves a highlight, opens its note
 * and leaves the record in m_record for the checks. The undo stack's count shows whether a step
 * saved anything, and direct reads of engine annotations are made under engineLock.
 */
#include "annotation/annotnotewidget.h"
#include "annotation/modemanagers.h"
#include "annotsession.h"
#include "app/pdfcommon.h"
#include "document/bus/signalcenter.h"
#include "document/pdfbase.h"
#include "support/testenv.h"

#include "document/docselecttask.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"
#include "widgets/windowwidthshadow.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

using annottest::Session;

class tst_AnnotNoteWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        installModeManagers();
        annottest::installTestItems();
        QVERIFY(m_dir.isValid());
        m_pdf = PdfFixtures::writePages(m_dir.path(), "text.pdf", PdfFixtures::knownTextPages(2));
        QVERIFY(!m_pdf.isEmpty());
    }
    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void sizeAndPlacement_data();
    void sizeAndPlacement();
    void openingSavesNothingTypingSavesOnce();
    void pasteTakesPlainText_data();
    void pasteTakesPlainText();
    void releaseWithoutChangePushesNothing();
    void otherPageHidesTheHost();
    void doubleClickOpensTheNote();
    void openingAgainBringsTheNoteToTheFront();
    void followsChangesMadeElsewhere_data();
    void followsChangesMadeElsewhere();
    void stickerKeepsThePickedColour();

private:
    // A highlight on page with its note window open.
    AnnotNoteWidget *openNote(Session &s, int page, QSizeF popupSize, QPointF popupAt = QPointF(0, 0));

    QTemporaryDir m_dir;
    QString m_pdf;
    // The record behind the note that openNote opened last. A second call replaces it, so a test
    // that works with two notes has to keep the first pointer itself. The test object is shared by
    // all tests, so the value also stays until the next call.
    QSharedPointer<vyx::AnnotData> m_record;
};

// Gives null when saving produced no handle or the page has no note window under that handle, so
// callers verify the result before they use it.
AnnotNoteWidget *tst_AnnotNoteWidget::openNote(Session &s, int page, QSizeF popupSize, QPointF popupAt)
{
    auto chars = QSharedPointer<vyx::AnnotChars>::create();
    chars->type = vyx::AnnotHighlight;
    chars->charRects = {QRectF(72, 62, 100, 14)};
    // The character box grown by 6 on each side: 72 - 6 = 66, 62 - 6 = 56, 100 + 12 = 112 and 14 +
    // 12 = 26.
    chars->rect = QRectF(66, 56, 112, 26);
    chars->pageIndex = page;
    chars->color = QColor(255, 0, 0);
    chars->contents = QStringLiteral("note");
    chars->author = QStringLiteral("Ann");
    chars->popup = QSharedPointer<vyx::AnnotPopup>::create();
    chars->popup->size = popupSize;
    // A position of (0, 0), the default, counts as no stored place: the window then opens at the
    // right edge of the page, level with the top of the annotation.
    chars->popup->position = popupAt;
    m_record = chars;
    // Has to come before the note is opened: saving fills in the handle, and the page keeps its
    // note windows under that handle. It also pushes one undo command, which tests that count
    // commands must allow for.
    s.annot->saveAnnot(m_record);
    if (!m_record->handle)
        return nullptr;
    s.page(page)->createPageAnnotNote(m_record);
    return qobject_cast<AnnotNoteWidget *>(s.page(page)->annotNoteHash().value(m_record->handle));
}

void tst_AnnotNoteWidget::sizeAndPlacement_data()
{
    QTest::addColumn<QSizeF>("popup");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("besidePage"); // else at the stored place
    QTest::newRow("too small: 200 x 180") << QSizeF(150, 100) << QPointF(0, 0) << QSize(200, 180) << true;
    // Both sides are above the 200 x 180 minimum, so only the rounding shows: 300.5 becomes 301
    // and 250.4 becomes 250.
    QTest::newRow("halves round up") << QSizeF(300.5, 250.4) << QPointF(0, 0) << QSize(301, 250) << true;
    QTest::newRow("stored place") << QSizeF(280, 200) << QPointF(100, 300) << QSize(280, 200) << false;
}

void tst_AnnotNoteWidget::sizeAndPlacement()
{
    QFETCH(QSizeF, popup);
    QFETCH(QPointF, at);
    QFETCH(QSize, size);
    QFETCH(bool, besidePage);
    Session s;
    QVERIFY(s.open(m_pdf));
    AnnotNoteWidget *note = openNote(s, 0, popup, at);
    QVERIFY(note);
    WindowWidthShadow *host = note->hostWindow();
    QCOMPARE(host->size(), size);
    // The size really used is written back to the record: one that asked for 150 x 100 holds 200 x
    // 180 once its note is open.
    QCOMPARE(m_record->popup->size, QSizeF(size));
    QVERIFY(m_record->popup->open);
    QVERIFY(host->isVisible());
    // Where the anchor lands in the view; a window past the right edge ends at it.
    const QPointF anchor = besidePage ? QPointF(s.page(0)->boundingRect().right(), m_record->rect.top()) : at;
    // mapFromScene answers in viewport coordinates, but the host is placed in those of the view
    // itself, so the point goes through global coordinates to get from one to the other.
    const QPoint inView =
        s.view->mapFromGlobal(s.view->viewport()->mapToGlobal(s.view->mapFromScene(s.page(0)->mapToScene(anchor))));
    // With a view 800 wide, for example, a window 200 wide anchored at x 750 would be expected at
    // 600. Only x is limited; y stays at the anchor.
    const int expectedX = qMin(inView.x(), s.view->width() - host->width());
    QCOMPARE(host->pos(), QPoint(expectedX, inView.y()));
    if (besidePage)
        QVERIFY(inView.x() + host->width() > s.view->width()); // the clamp was needed
    // Closing marks the note closed and the page forgets it.
    QPointer<AnnotNoteWidget> watch(note);
    note->OnClose();
    // The widget need not be gone when OnClose returns, so the event loop runs until the guarded
    // pointer clears. From here on the plain note pointer must not be used.
    QTRY_VERIFY(!watch);
    QVERIFY(!m_record->popup->open);
    QVERIFY(s.page(0)->annotNoteHash().isEmpty());
}

void tst_AnnotNoteWidget::openingSavesNothingTypingSavesOnce()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    // Read before openNote, so the highlight's own creation is the first command counted.
    const int before = s.stack()->count();
    AnnotNoteWidget *note = openNote(s, 0, QSizeF(280, 200));
    QVERIFY(note);
    QCOMPARE(s.stack()->count(), before + 1); // the creation only
    QCOMPARE(note->textEdit()->toPlainText(), QStringLiteral("note"));
    // Puts the new text after "note" wherever the window left the cursor.
    note->textEdit()->moveCursor(QTextCursor::End);
    note->textEdit()->insertPlainText(QStringLiteral("!"));
    // Filling the window with the record's text counted as no change, while the one insertion
    // gives exactly one command. No events are processed in between, so the record must be up to
    // date as soon as the insertion returns.
    QCOMPARE(s.stack()->count(), before + 2);
    QCOMPARE(m_record->contents, QStringLiteral("note!"));
}

void tst_AnnotNoteWidget::pasteTakesPlainText_data()
{
    QTest::addColumn<bool>("withText");
    QTest::addColumn<QString>("contents");
    QTest::newRow("text and html") << true << QStringLiteral("note one\n\ttwo");
    // With no plain text on offer the paste adds nothing, rather than text drawn from the HTML.
    QTest::newRow("html only") << false << QStringLiteral("note");
}

void tst_AnnotNoteWidget::pasteTakesPlainText()
{
    QFETCH(bool, withText);
    QFETCH(QString, contents);
    Session s;
    QVERIFY(s.open(m_pdf));
    AnnotNoteWidget *note = openNote(s, 0, QSizeF(280, 200));
    QVERIFY(note);
    // The clipboard takes ownership in setMimeData, so this is not deleted here.
    auto *mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b style=\"color:red;font-size:30pt\">BIG</b><img src=\"x.png\"><table><tr><td>c1</td>"
                                 "</tr></table>"));
    if (withText)
        mime->setText(QStringLiteral(" one\n\ttwo"));
    QApplication::clipboard()->setMimeData(mime);
    QTextEdit *edit = note->textEdit();
    edit->moveCursor(QTextCursor::End);
    edit->paste();
    // With text, "note" and " one\n\ttwo" join to "note one\n\ttwo": the line break and the tab
    // are kept.
    QCOMPARE(m_record->contents, contents);
    // What shows is what is saved: no picture, no bold, no table.
    QCOMPARE(edit->toPlainText(), contents);
    // The plain text could be right while formatting survived in the editor, so its HTML is
    // searched for the bold, the picture and the table that were on the clipboard.
    const QString shown = edit->toHtml();
    QVERIFY2(!shown.contains(QLatin1String("<img")) && !shown.contains(QLatin1String("font-weight:700")) &&
                 !shown.contains(QLatin1String("<table")),
             qPrintable(shown));
}

void tst_AnnotNoteWidget::releaseWithoutChangePushesNothing()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    AnnotNoteWidget *note = openNote(s, 0, QSizeF(280, 200), QPointF(100, 300));
    QVERIFY(note);
    // Read after openNote, so the creation is already included.
    const int before = s.stack()->count();
    // A press and release with the window where it was: the release has to notice that the place
    // is unchanged.
    QTest::mouseClick(note, Qt::LeftButton, Qt::NoModifier, QPoint(5, 40));
    QCOMPARE(s.stack()->count(), before);
    // The host is moved directly, not by a drag, so the click that follows is what saves the new
    // place.
    note->hostWindow()->move(note->hostWindow()->pos() + QPoint(-30, 20));
    QTest::mouseClick(note, Qt::LeftButton, Qt::NoModifier, QPoint(5, 40));
    QCOMPARE(s.stack()->count(), before + 1);
    // (100, 300) shifted by (-30, 20) is (70, 320). The expected value takes one view pixel as one
    // unit of the page.
    QCOMPARE(m_record->popup->position, QPointF(70, 320));
}

void tst_AnnotNoteWidget::otherPageHidesTheHost()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    s.view->setViewType(IDocumentView::SinglePage);
    // Lets the view act on the new view type before the note is opened.
    QCoreApplication::processEvents();
    AnnotNoteWidget *note = openNote(s, 1, QSizeF(280, 200));
    QVERIFY(note);
    // Pages count from 0, so the note belongs to the second page. If the view already stood there,
    // a hidden host would be wrong.
    QVERIFY(s.view->currentPage() != 1);
    QVERIFY(!note->hostWindow()->isVisible());
}

void tst_AnnotNoteWidget::doubleClickOpensTheNote()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    AnnotNoteWidget *note = openNote(s, 0, QSizeF(280, 200));
    QVERIFY(note);
    note->OnClose();
    // The page must have forgotten the note first, or the last check would hold without the double
    // click having opened anything.
    QTRY_VERIFY(s.page(0)->annotNoteHash().isEmpty());
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Nothing under the pointer: nothing opens.
    QVERIFY(!s.read->mouseDoubleClickChildInside(nullptr, false, s.page(0), &event));
    // The hover answer is handed over directly instead of moving a pointer. The same event at (10,
    // 10) now succeeds, so what opens is decided by the hovered annotation and not by the event's
    // position.
    DocSelectRspParam hovered;
    hovered.annotHandle = m_record->handle;
    hovered.selection.endPage = 0;
    s.read->onSelectFinished(hovered);
    QVERIFY(s.read->mouseDoubleClickChildInside(nullptr, false, s.page(0), &event));
    QVERIFY(s.page(0)->annotNoteHash().contains(m_record->handle));
}

void tst_AnnotNoteWidget::openingAgainBringsTheNoteToTheFront()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    AnnotNoteWidget *first = openNote(s, 0, QSizeF(280, 200), QPointF(100, 300));
    QVERIFY(first);
    // Kept because the next openNote puts the second record in m_record.
    const QSharedPointer<vyx::AnnotData> firstRecord = m_record;
    AnnotNoteWidget *second = openNote(s, 0, QSizeF(280, 200), QPointF(120, 320));
    QVERIFY(second && second != first);
    // The notes overlap; the later one is in front.
    const QPoint overlap = second->hostWindow()->geometry().topLeft() + QPoint(40, 40);
    QVERIFY(first->hostWindow()->geometry().contains(overlap));
    // Qt stacks sibling widgets in the order of their parent's child list, the last on top, and
    // raising a widget moves it to the end. The host with the higher index is therefore the one in
    // front.
    auto frontHost = [&] {
        const QObjectList children = s.view->children();
        return children.indexOf(first->hostWindow()) > children.indexOf(second->hostWindow()) ? first->hostWindow()
                                                                                              : second->hostWindow();
    };
    QCOMPARE(frontHost(), second->hostWindow());
    // childAt gives the deepest widget at the point, usually something inside the note, so the
    // check is for an ancestor and not for the host itself.
    QVERIFY(second->hostWindow()->isAncestorOf(s.view->childAt(overlap)));

    // Opening the first note again brings its window, host and all, in front.
    s.page(0)->createPageAnnotNote(firstRecord);
    // The existing window is used again; no second one replaces it in the page's hash.
    QCOMPARE(s.page(0)->annotNoteHash().value(firstRecord->handle), first);
    QCOMPARE(frontHost(), first->hostWindow());
    QVERIFY(first->hostWindow()->isAncestorOf(s.view->childAt(overlap)));
}

namespace {

// Goes through the test table as an int, which needs no registration of the type with Qt. The
// first value acts through the note's own editor, the others through a separate record of the same
// annotation.
enum Change { UndoOwnTyping, ListText, ListColour, ListColourUndone };

} // namespace

void tst_AnnotNoteWidget::followsChangesMadeElsewhere_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("oldDate"); // else dated now
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    // Only the last letter is taken back. The edits for a and b still stand, so the annotation
    // does not return to its old date.
    QTest::newRow("own typing undone") << int(UndoOwnTyping) << QStringLiteral("noteab") << red << false;
    QTest::newRow("text of another record") << int(ListText) << QStringLiteral("panel") << red << false;
    QTest::newRow("colour of another record") << int(ListColour) << QStringLiteral("note") << blue << false;
    // Undoing the only change brings back the modification date along with the colour.
    QTest::newRow("that colour undone") << int(ListColourUndone) << QStringLiteral("note") << red << true;
}

void tst_AnnotNoteWidget::followsChangesMadeElsewhere()
{
    QFETCH(int, change);
    QFETCH(QString, text);
    QFETCH(QColor, color);
    QFETCH(bool, oldDate);
    Session s;
    QVERIFY(s.open(m_pdf));
    AnnotNoteWidget *note = openNote(s, 0, QSizeF(280, 200));
    QVERIFY(note);
    // Written straight into the engine and far enough back that a date set during the test cannot
    // equal it.
    const QByteArray old = "D:20200102030405+01'00'";
    // Looks the annotation up by its handle on each use, so no engine pointer is kept across a
    // change or an undo. Callers hold engineLock.
    auto engineAnnot = [&] { return s.find(0, m_record->handle); };
    {
        QMutexLocker locker(&annottest::engineLock());
        QVERIFY(engineAnnot()->setDate(VYX_DATE_MODIFICATION, old.constData()));
    }
    // The comment list holds a record of its own for the same annotation.
    auto other = QSharedPointer<vyx::AnnotChars>::create(*m_record.staticCast<vyx::AnnotChars>());
    QTextEdit *edit = note->textEdit();
    switch (change) {
    case UndoOwnTyping:
        edit->moveCursor(QTextCursor::End);
        // Three insertions make three commands, so one undo turns "noteabc" into "noteab".
        for (const char *typed : {"a", "b", "c"})
            edit->insertPlainText(QLatin1String(typed));
        s.stack()->undo();
        break;
    case ListText:
        other->contents = QStringLiteral("panel");
        s.annot->changeAnnotWord(other, vyx::AnnotChangeContents);
        break;
    case ListColour:
    case ListColourUndone:
        // Only the copy's colour is set. The window's own record can get it only by way of
        // changeAnnotColor.
        other->color = QColor(0, 0, 255);
        s.annot->changeAnnotColor(other, true);
        if (change == ListColourUndone)
            s.stack()->undo();
        break;
    }
    // No events are processed between the change and this check, so the window has to follow at
    // once.
    QCOMPARE(edit->toPlainText(), text);
    QCOMPARE(note->getAnnotData()->color, color);
    QByteArray engineDate;
    {
        QMutexLocker locker(&annottest::engineLock());
        engineDate = engineAnnot()->getDate(VYX_DATE_MODIFICATION);
    }
    QCOMPARE(engineDate == old, oldDate);
    // Found by object name, so renaming the label in the window breaks this test.
    auto *date = note->findChild<QLabel *>(QStringLiteral("AnnotNoteDate"));
    QVERIFY(date);
    QCOMPARE(date->text(), PdfCommon::DateTimePdfToApp(engineDate).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    // Typing goes on from what the window shows, and that is what the document keeps.
    edit->moveCursor(QTextCursor::End);
    // Shows that the editor holds no stale text: after the undo the document must get "noteabd",
    // not "noteabcd", and after the list's edit "paneld".
    edit->insertPlainText(QStringLiteral("d"));
    QMutexLocker locker(&annottest::engineLock());
    QCOMPARE(QString::fromUtf8(engineAnnot()->getContents()), text + QLatin1Char('d'));
}

// The colour picked in a sticker's note window went from the record as soon as the window re-read the sticker, so
// the comment list's dot and the note line stayed black. The record read from the document has the colour written.
void tst_AnnotNoteWidget::stickerKeepsThePickedColour()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    auto sticker = QSharedPointer<vyx::AnnotSticker>::create();
    sticker->rect = QRectF(300, 300, 64, 64);
    sticker->contents = QStringLiteral("note");
    sticker->popup = QSharedPointer<vyx::AnnotPopup>::create();
    s.annot->saveAnnot(sticker);
    QVERIFY(sticker->handle);
    QSharedPointer<vyx::AnnotData> picked;
    unsigned int before = 0;
    {
        QMutexLocker locker(&annottest::engineLock());
        picked = PDFBase::AnnotationConvertToApp(sticker->handle, s.controller->getPageHandle(0),
                                                 s.page(0)->boundingRect(), 0, {});
        QVERIFY(s.find(0, sticker->handle)->getColor(&before));
    }
    QVERIFY(picked);
    // The converted record starts with the document's own colour, which is what the undo at the
    // end must bring back.
    QCOMPARE(picked->color, PDFBase::colorFromBgr(before));
    s.page(0)->createPageAnnotNote(picked);
    auto *note = qobject_cast<AnnotNoteWidget *>(s.page(0)->annotNoteHash().value(sticker->handle));
    QVERIFY(note);
    // The comment list keeps and paints the record announced last.
    QList<QSharedPointer<vyx::AnnotData>> announced;
    // Connected after the note is open, so only the colour pick and its undo are counted.
    connect(s.controller->signalCenter().data(), &SignalCenter::commentAdd, this,
            [&announced](QSharedPointer<vyx::AnnotData> annot) { announced.append(annot); });

    auto *button = note->findChild<QWidget *>(QStringLiteral("AnnotNoteColor3"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    const QColor red(QStringLiteral("#F76964"));
    QCOMPARE(announced.size(), 1);
    // The colour must arrive in four places: the announced record, the window's record, the pen of
    // the note line and the engine's annotation.
    QCOMPARE(announced.last()->color, red);
    QCOMPARE(note->getAnnotData()->color, red);
    QCOMPARE(s.page(0)->noteLine()->pen().color(), red);
    unsigned int bgr = 0;
    {
        QMutexLocker locker(&annottest::engineLock());
        QVERIFY(s.find(0, sticker->handle)->getColor(&bgr));
    }
    QCOMPARE(PDFBase::colorFromBgr(bgr), red);

    // Undone: the colour the document had.
    s.stack()->undo();
    // The undo announces the annotation once more, which makes two in all.
    QCOMPARE(announced.size(), 2);
    QCOMPARE(announced.last()->color, PDFBase::colorFromBgr(before));
    QCOMPARE(note->getAnnotData()->color, PDFBase::colorFromBgr(before));
}

VYX_TEST_MAIN(tst_AnnotNoteWidget)
#include "tst_annotnotewidget.moc"
