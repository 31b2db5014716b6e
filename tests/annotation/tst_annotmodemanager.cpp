/*
 * Drives the annotation mode of a document view from tool arming to saved annotation, and checks
 * the result in the engine, on the undo stack and in the selection. The interaction tests open a
 * Session of their own on a file written by initTestCase, arm a tool with setMode, send mouse or
 * key input, and wait for s.answered() where a step depends on the engine's reply. Preferences and
 * the annotation item factory outlive a single test, so a test that changes them puts them back.
 * Engine annotations are read with annottest::engineLock() held, while annotCount is called
 * outside it.
 */
#include "annotation/modemanagers.h"
#include "annotsession.h"
#include "support/testenv.h"

#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/bus/messagecenter.h"
#include "document/bus/signalcenter.h"
#include "document/pdfbase.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/vyxengine.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using annottest::Session;

namespace {

// Preference colours, one per tool, so that a template shows which entry it was filled from.
const QColor kHighlight(1, 10, 100);
const QColor kUnderline(2, 20, 200);
const QColor kStrikethrough(3, 30, 30);
const QColor kTilde(4, 40, 40);
const QColor kTextBox(5, 50, 50);

appConfig *config()
{
    return Singleton<PDFClientConfig>::instance()->appCfg();
}

// Works on a copy of the current preferences and writes it back whole, so fields not set here keep
// their values. Colour, opacity, subject and thickness differ from tool to tool: a template filled
// from the wrong entry cannot match by chance. Besides the initial setup,
// newDefaultsReachTheArmedTool calls this to undo its own changes.
void setPreferences()
{
    PreferencesParam prefs = config()->getPreferences();
    auto set = [](PreferencesParam::AnnotStyleParam &style, QColor color, double opacity, QString subject,
                  double thickness) {
        style.color = color;
        style.opacity = opacity;
        style.subject = std::move(subject);
        style.thickness = thickness;
    };
    set(prefs.comment.highlight, kHighlight, 0.9, QStringLiteral("H"), 9);
    set(prefs.comment.underLine, kUnderline, 0.8, QStringLiteral("U"), 2);
    set(prefs.comment.strikethrough, kStrikethrough, 0.7, QStringLiteral("S"), 3);
    set(prefs.comment.tilde, kTilde, 0.6, QStringLiteral("T"), 4);
    set(prefs.comment.textBox, kTextBox, 0.5, QStringLiteral("B"), 5);
    set(prefs.comment.sticker, QColor(6, 60, 60), 0.4, QStringLiteral("K"), 6);
    prefs.comment.author = QStringLiteral("Author");
    config()->setPreferences(prefs);
}

// Hands the key press straight to the mode manager, so neither keyboard focus nor the event queue
// plays a part. Ctrl is part of every key sent this way: passing Qt::Key_C means Ctrl+C.
void key(AnnotModeManager *mode, int code)
{
    QKeyEvent event(QEvent::KeyPress, code, Qt::ControlModifier);
    mode->keyPressInside(&event);
}

} // namespace

// The members hold only the temporary folder and paths into it, written once in initTestCase and
// read by the tests. Documents, selection and undo stack belong to the Session inside each test,
// so one test's annotations do not reach the next.
class tst_AnnotModeManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots and skips the test functions if it fails. The
    // engine, mode managers, item factory and preferences are set up here for the whole run, so a
    // Session opened later finds them in place.
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        installModeManagers();
        annottest::installTestItems();
        setPreferences();
        QVERIFY(m_dir.isValid());
        m_pdf = PdfFixtures::writePages(m_dir.path(), "text.pdf", PdfFixtures::knownTextPages(6));
        // A new QImage has undefined pixels, hence the fill before it is saved. The save itself
        // happens in the last check, and only if both PDF paths came back non-empty.
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        m_png = m_dir.filePath(QStringLiteral("sticker.png"));
        PdfFixtures::Security noComment;
        noComment.ownerPassword = QStringLiteral("owner");
        // -4 sets all bits but the lowest two; clearing the bit of value 32 leaves -36.
        noComment.permissions = -4 & ~32; // everything but annotating
        m_noComment =
            PdfFixtures::writeEncrypted(m_dir.path(), "nocomment.pdf", PdfFixtures::knownTextPages(1), noComment);
        QVERIFY(!m_pdf.isEmpty() && !m_noComment.isEmpty() && image.save(m_png));
    }

    // The controller releases its managers later (deleteLater); a marker rebuild due meanwhile finds no controller.
    void managerOutlivingItsController()
    {
        auto *controller = new DocBusinessController;
        // This reference keeps the manager alive past the deletion of the controller, which is the
        // state under test.
        QSharedPointer<AnnotModeManager> manager =
            qSharedPointerObjectCast<AnnotModeManager>(controller->getModePtr(PDFModeAnnot));
        QVERIFY(manager);
        delete controller;
        QVERIFY(!manager->getDocmentView());
        QVERIFY(!manager->signalCenter());
        // Nothing is left to compare after this call: it has to return without a controller, a
        // view or a signal centre to work with.
        manager->analyseVisibleAnnotationItem();
    }
    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void arming_data();
    void arming();
    void highlightByDragKeepsTheToolArmed();
    void quickDragHighlightsUpToTheRelease_data();
    void quickDragHighlightsUpToTheRelease();
    void quickDragAcrossAPageBreakMarksEachPage_data();
    void quickDragAcrossAPageBreakMarksEachPage();
    void textBoxLandsAtTheRelease();
    void releaseOutsidePagesCreatesNothing();
    void markupFromReadSelection();
    void menuEntriesPerKind_data();
    void menuEntriesPerKind();
    void copyCutPasteKeys();
    void noteIsNotCut();
    void propertiesAreOneUndoStep();
    void newDefaultsReachTheArmedTool_data();
    void newDefaultsReachTheArmedTool();
    void changesOnAProtectedDocumentPushNothing();
    void markersFollowScrollAndPageChange();
    void markersFollowAnnotationChanges_data();
    void markersFollowAnnotationChanges();
    void markersFollowACrop();
    void pageChangesDropTheSelection();

private:
    // Drags over text in the annotation mode from a point of one page to a point of another.
    bool drag(Session &s, int page, QPointF from, QPointF to)
    {
        // Both points are turned into viewport positions before any input is sent. The helper
        // waits for an answer twice, after the first move and again after the move to the end
        // point, so the release finds the selection already up to date. The quickDrag tests leave
        // out the second wait on purpose. A false return means an answer did not come, and the
        // remaining events are not sent.
        const QPoint a = s.at(page, from);
        const QPoint b = s.at(page, to);
        // The start page is the page under the pointer; placing the pointer moves the mouse over the view too.
        QCursor::setPos(s.view->viewport()->mapToGlobal(a));
        QCoreApplication::processEvents();
        // A move without a button comes first, and the press waits for its answer, so the press
        // starts from a known position in the text.
        testsupport::sendMouse(*s.view, s.annot, s.page(page), QEvent::MouseMove, a);
        if (!s.answered())
            return false;
        testsupport::sendMouse(*s.view, s.annot, s.page(page), QEvent::MouseButtonPress, a);
        testsupport::sendMouse(*s.view, s.annot, s.page(page), QEvent::MouseMove, b);
        if (!s.answered())
            return false;
        // By now the move to the end point is answered; the markup is made from a finished
        // selection.
        testsupport::sendMouse(*s.view, s.annot, s.page(page), QEvent::MouseButtonRelease, b);
        return s.answered();
    }

    // Arms the sticker tool, gives its template the test image and places it on page 0 with a move
    // and a release; no press is needed. The record returned is the armed template itself, which
    // becomes the placed annotation. The wait's result is not checked here, so callers learn of a
    // failed placement from the record's handle or from the selection.
    QSharedPointer<vyx::AnnotData> placeSticker(Session &s, QPointF at)
    {
        s.controller->setMode(PDFModeAnnot, vyx::AnnotStickerType);
        // getNextAnnot gives access to the armed template, so the path written here is in the
        // record fetched on the next line. It has to be there before the pointer moves and the
        // sticker is placed.
        s.annot->getNextAnnot().staticCast<vyx::AnnotSticker>()->imagePath = m_png;
        QSharedPointer<vyx::AnnotData> sticker = s.annot->getNextAnnot();
        testsupport::sendMouse(*s.view, s.annot, s.page(0), QEvent::MouseMove, s.at(0, at));
        s.answered();
        testsupport::sendMouse(*s.view, s.annot, s.page(0), QEvent::MouseButtonRelease, s.at(0, at));
        return sticker;
    }

    // The folder and the files in it are removed when this member is destroyed, so the paths below
    // are good only as long as the test object lives.
    QTemporaryDir m_dir;
    QString m_pdf;
    QString m_png;
    QString m_noComment;
};

// The tool column is what setMode receives, the type column what the manager should report
// afterwards. They differ only in the last row, where tool 7 has to end as type 0. Columns that do
// not apply to a row hold placeholders that arming() returns before reading.
void tst_AnnotModeManager::arming_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("type");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<double>("width");
    // The highlight preference has a thickness of 9, yet the expected line width is 0: that
    // entry's thickness must not reach the template.
    QTest::newRow("1 highlight") << 1 << 1 << kHighlight << 0.9 << "H" << 0.0;
    QTest::newRow("2 underline") << 2 << 2 << kUnderline << 0.8 << "U" << 2.0;
    QTest::newRow("3 strikethrough entry") << 3 << 3 << kStrikethrough << 0.7 << "S" << 3.0;
    QTest::newRow("4 Tilde entry") << 4 << 4 << kTilde << 0.6 << "T" << 4.0;
    QTest::newRow("5 text box: border colour and width") << 5 << 5 << kTextBox << 0.5 << "B" << 5.0;
    // The invalid colour and the width 0.0 are not compared for a sticker. Its 0.4 is expected
    // twice, as the image opacity and as the annotation's own.
    QTest::newRow("6 sticker: image and base opacity") << 6 << 6 << QColor() << 0.4 << "K" << 0.0;
    QTest::newRow("0 disarms") << 0 << 0 << QColor() << 0.0 << "" << 0.0;
    QTest::newRow("7 disarms") << 7 << 0 << QColor() << 0.0 << "" << 0.0;
}

void tst_AnnotModeManager::arming()
{
    QFETCH(int, tool);
    QFETCH(int, type);
    QFETCH(QColor, color);
    QFETCH(double, opacity);
    QFETCH(QString, subject);
    QFETCH(double, width);
    Session s;
    QVERIFY(s.open(m_pdf));
    // Starting from an armed highlight gives the two disarming rows something to clear; from a
    // fresh session a null template would prove nothing.
    s.controller->setMode(PDFModeAnnot, vyx::AnnotHighlight);
    QVERIFY(s.annot->getNextAnnot());
    s.controller->setMode(PDFModeAnnot, tool);
    QSharedPointer<vyx::AnnotData> next = s.annot->getNextAnnot();
    QCOMPARE(s.annot->getNextAnnotMode(), type);
    // With no tool armed the template must be null, so the test ends before the lines that
    // dereference it.
    if (!type) {
        QVERIFY(!next);
        return;
    }
    QCOMPARE(next->author, QStringLiteral("Author"));
    QCOMPARE(next->subject, subject);
    if (type == vyx::AnnotStickerType) {
        // Opacities are compared as whole percents, so 0.4 kept in another floating-point
        // precision still gives 40 on both sides.
        QCOMPARE(qRound(next.staticCast<vyx::AnnotSticker>()->imageOpacity * 100), qRound(opacity * 100));
        QCOMPARE(qRound(next->opacity * 100), qRound(opacity * 100));
        // A sticker template starts with a fixed size of 64 by 64, not with the size of an image,
        // as no image path is set yet.
        QCOMPARE(next->rect.size(), QSizeF(64, 64));
        return;
    }
    QCOMPARE(next->color, color);
    QCOMPARE(qRound(next->opacity * 100), qRound(opacity * 100));
    // The thickness preference ends up in a different field by kind: the border width for a text
    // box, the line width for text markup. The static casts depend on this split by type.
    if (type == vyx::AnnotTextbox) {
        QCOMPARE(next.staticCast<vyx::AnnotTextBoxData>()->borderWidth, width);
        QCOMPARE(next->rect.size(), QSizeF(220, 36));
    } else {
        QCOMPARE(next.staticCast<vyx::AnnotChars>()->lineWidth, width);
    }
}

void tst_AnnotModeManager::highlightByDragKeepsTheToolArmed()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    s.controller->setMode(PDFModeAnnot, vyx::AnnotHighlight);
    QSharedPointer<vyx::AnnotData> armed = s.annot->getNextAnnot();
    // New annotations go to the end of the page's list, so the count before the drag is also the
    // index of the highlight made by it.
    const int before = s.annotCount(1);
    const double y = PdfFixtures::knownTextLineY(0);
    QVERIFY(drag(s, 1, QPointF(73, y), QPointF(150, y)));
    // The highlight, and its note after it.
    QVERIFY(s.annotCount(1) > before);
    {
        // The block ends the lock before the session and the manager are used again.
        QMutexLocker locker(&annottest::engineLock());
        QCOMPARE(s.annotAt(1, before)->getSubtype(), int(VYX_ANNOT_HIGHLIGHT));
    }
    // The template armed before the drag has itself become the annotation: it now has an engine
    // handle and the page it was dropped on.
    QVERIFY(armed->handle);
    QCOMPARE(armed->pageIndex, 1);
    // The highlight and its note count as a single step, so one undo takes back both.
    QCOMPARE(s.stack()->count(), 1);
    // Still armed, with a fresh template from the preferences.
    QSharedPointer<vyx::AnnotData> next = s.annot->getNextAnnot();
    // The next template must be a different record without a handle; reusing the saved one would
    // make the next drag alter the existing highlight.
    QVERIFY(next && next != armed && !next->handle);
    QCOMPARE(s.annot->getNextAnnotMode(), int(vyx::AnnotHighlight));
    QCOMPARE(next->color, kHighlight);
    QCOMPARE(s.controller->currentMode(), int(PDFModeAnnot));
}

void tst_AnnotModeManager::quickDragHighlightsUpToTheRelease_data()
{
    QTest::addColumn<bool>("pauseHalfway");
    QTest::newRow("press, move and release at once") << false;
    QTest::newRow("a pause halfway, then move and release at once") << true;
}

// The pointer is let go before the answers to its moves are in: the highlight still reaches the release point.
void tst_AnnotModeManager::quickDragHighlightsUpToTheRelease()
{
    // The expected box comes from a slow drag on page 1, the tested one from a quick drag on page
    // 0, both over the same line of text. The tool stays armed after the first drag, so the second
    // needs no new setMode.
    QFETCH(bool, pauseHalfway);
    Session s;
    QVERIFY(s.open(m_pdf));
    s.controller->setMode(PDFModeAnnot, vyx::AnnotHighlight);
    const double y = PdfFixtures::knownTextLineY(0);
    const QPointF from(73, y);
    // With the end point past the text, the box must stop at the last character, and a pixel more
    // or less in the pointer position does not change it.
    const QPointF to(400, y); // beyond the line's end
    // Gives the highlight's box in the coordinates of its page item, so boxes from different pages
    // can be compared. A missing annotation or another subtype gives an empty rectangle, which the
    // callers' isEmpty checks turn into a failure.
    auto highlightBox = [&s](int page, int index) {
        QMutexLocker locker(&annottest::engineLock());
        IAnnotation *annot = s.annotAt(page, index);
        if (!annot || annot->getSubtype() != int(VYX_ANNOT_HIGHLIGHT))
            return QRectF();
        return PDFBase::transformRectToApp(s.controller->getPageHandle(page), annot->getRect(),
                                           s.page(page)->boundingRect());
    };
    // The same line of another page dragged slowly, each move answered, gives the box to reach.
    const int before = s.annotCount(1);
    QVERIFY(drag(s, 1, from, to));
    const QRectF expected = highlightBox(1, before);
    QVERIFY(!expected.isEmpty());

    const QPoint a = s.at(0, from);
    const QPoint b = s.at(0, to);
    QCursor::setPos(s.view->viewport()->mapToGlobal(a));
    // These events go to the viewport, as real input does, and not through sendMouse with a given
    // page: the view has to find the page under the pointer itself.
    QTest::mouseMove(s.view->viewport(), a);
    QVERIFY(s.answered());
    QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, a);
    // In this row the selection is known up to x = 110 when the last move and the release follow.
    // A highlight built from the last answered state would end there instead of at the line's end.
    if (pauseHalfway) {
        QTest::mouseMove(s.view->viewport(), s.at(0, QPointF(110, y)));
        QVERIFY(s.answered());
    }
    QTest::mouseMove(s.view->viewport(), b);
    QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, b);
    QVERIFY(s.answered());
    QVERIFY(s.annotCount(0) > 0);
    // Page 0 had no annotation before this drag, so the highlight is at index 0.
    const QRectF made = highlightBox(0, 0);
    QVERIFY(!made.isEmpty());
    // Only the horizontal ends are compared, as they show how far the drag reached; the half unit
    // allows for rounding between viewport, item and page coordinates.
    QVERIFY2(qAbs(made.left() - expected.left()) < 0.5 && qAbs(made.right() - expected.right()) < 0.5,
             qPrintable(QStringLiteral("%1..%2 for %3..%4")
                            .arg(made.left())
                            .arg(made.right())
                            .arg(expected.left())
                            .arg(expected.right())));
}

// The from column is where the button goes down and may be the higher page, as in the strike-out
// row, which is dragged from page 2 up to page 1. The squiggly row has a page in the middle that
// the pointer neither starts nor ends on.
void tst_AnnotModeManager::quickDragAcrossAPageBreakMarksEachPage_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("subtype");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("highlight, down to the next page") << int(vyx::AnnotHighlight) << int(VYX_ANNOT_HIGHLIGHT) << 0 << 1;
    QTest::newRow("underline, down to the next page") << int(vyx::AnnotUnderline) << int(VYX_ANNOT_UNDERLINE) << 0 << 1;
    QTest::newRow("strike-out, up to the page before")
        << int(vyx::AnnotStrikethrough) << int(VYX_ANNOT_STRIKEOUT) << 2 << 1;
    QTest::newRow("squiggly, over three pages") << int(vyx::AnnotTilde) << int(VYX_ANNOT_SQUIGGLY) << 1 << 3;
}

// Pressed on one page and let go on another before any answer to the moves is in: the release lands on a page
// other than the pressed one, and each page of the drag still gets its markup, one undo step each as when every
// move is answered.
void tst_AnnotModeManager::quickDragAcrossAPageBreakMarksEachPage()
{
    QFETCH(int, tool);
    QFETCH(int, subtype);
    QFETCH(int, from);
    QFETCH(int, to);
    Session s;
    // Small enough for the pages of the drag to lie in the view together, as the pointer reaches them.
    QVERIFY(s.open(m_pdf, 0.3));
    s.controller->setMode(PDFModeAnnot, tool);
    // The drag can run upwards, so the page range is put in order once: from 2 to 1 gives first =
    // 1 and last = 2.
    const int first = qMin(from, to);
    const int last = qMax(from, to);
    QScrollBar *bar = s.view->verticalScrollBar();
    // s.at for the page's origin gives its top left corner in the viewport; adding that y to the
    // scroll value brings the page to the top edge. If the corner lies at y = 200 with the bar at
    // 50, the bar goes to 250. Positions must be computed after this scroll, as they are below.
    bar->setValue(bar->value() + s.at(first, QPointF()).y());
    QCoreApplication::processEvents();
    // Page units to item units at this zoom.
    const double k = s.page(first)->boundingRect().width() / 612;
    const double y = PdfFixtures::knownTextLineY(0) * k;
    // Counts one subtype only, so notes that come with a markup do not spoil the expected count of
    // one per page. The total is read before the lock is taken.
    auto marks = [&s, subtype](int page) {
        const int all = s.annotCount(page);
        QMutexLocker locker(&annottest::engineLock());
        int count = 0;
        for (int i = 0; i < all; ++i)
            if (IAnnotation *annot = s.annotAt(page, i); annot && annot->getSubtype() == subtype)
                ++count;
        return count;
    };
    const QPoint a = s.at(from, QPointF(73 * k, y));
    const QPoint b = s.at(to, QPointF(150 * k, y));
    // Both ends must be visible, or the events would miss their pages and the test would fail
    // further down for an unrelated reason.
    QVERIFY(s.view->viewport()->rect().contains(a) && s.view->viewport()->rect().contains(b));
    QCursor::setPos(s.view->viewport()->mapToGlobal(a));
    QTest::mouseMove(s.view->viewport(), a);
    QVERIFY(s.answered());
    QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(s.view->viewport(), b);
    QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, b);
    QVERIFY(s.answered());
    // Pages outside the drag are checked too: they must have no markup at all.
    for (int page = 0; page < 6; ++page)
        QCOMPARE(marks(page), page >= first && page <= last ? 1 : 0);
    // One step per page: a drag from page 1 to page 3 gives 3 - 1 + 1 = 3.
    QCOMPARE(s.stack()->count(), last - first + 1);
    // Undone as it was made, page by page.
    for (int page = last; page >= first; --page)
        s.stack()->undo();
    for (int page = first; page <= last; ++page)
        QCOMPARE(marks(page), 0);
    // Still armed: a late answer to the moves neither marks again nor shows a selection.
    QCOMPARE(s.annot->getNextAnnotMode(), tool);
    QVERIFY(s.annot->charRectHash().isEmpty());
}

void tst_AnnotModeManager::textBoxLandsAtTheRelease()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    s.controller->setMode(PDFModeAnnot, vyx::AnnotTextbox);
    // Fetched before placing, because this same record is checked afterwards as the saved and
    // selected annotation.
    QSharedPointer<vyx::AnnotData> box = s.annot->getNextAnnot();
    const QPointF at(150, 300);
    testsupport::sendMouse(*s.view, s.annot, s.page(0), QEvent::MouseMove, s.at(0, at));
    QVERIFY(s.answered());
    testsupport::sendMouse(*s.view, s.annot, s.page(0), QEvent::MouseButtonRelease, s.at(0, at));
    // The release point becomes the top left corner of the box, which keeps the template's default
    // size.
    QCOMPARE(box->rect, QRectF(at, QSizeF(220, 36)));
    QVERIFY(box->handle);
    QCOMPARE(s.annot->getSelectAnnot(), box);
    // Placing returns to the read mode with the tool put down and the new item selected.
    QCOMPARE(s.controller->currentMode(), int(PDFModeRead));
    QCOMPARE(s.annot->getNextAnnotMode(), 0);
    // The page's frame items are keyed by the engine handle. An unknown handle yields a null
    // pointer, which the next check catches before isSelected is called.
    QSharedPointer<QGraphicsItem> item = s.page(0)->outerFrameHash()->value(box->handle);
    QVERIFY(item && item->isSelected());
}

void tst_AnnotModeManager::releaseOutsidePagesCreatesNothing()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    s.controller->setMode(PDFModeAnnot, vyx::AnnotTextbox);
    // Left of the page, in the view's margin.
    const QPoint outside = s.at(0, QPointF(-40, 300));
    QVERIFY(!s.view->itemAt(outside));
    // Sent to the viewport, since there is no page item to hand to sendMouse.
    QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, outside);
    QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, outside);
    QVERIFY(s.answered());
    QCOMPARE(s.stack()->count(), 0);
    QCOMPARE(s.annotCount(0), 0);
    // A click that misses the pages must not use up the tool: it stays armed for the next try.
    QCOMPARE(s.annot->getNextAnnotMode(), int(vyx::AnnotTextbox));
}

void tst_AnnotModeManager::markupFromReadSelection()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    // Without a selection only the tool is armed.
    s.annot->setNewAnnotFromRead(vyx::AnnotUnderline, false);
    QCOMPARE(s.controller->currentMode(), int(PDFModeAnnot));
    QCOMPARE(s.annot->getNextAnnotMode(), int(vyx::AnnotUnderline));

    // A read-mode selection over pages 2 to 4 becomes one markup per page; the mode stays.
    s.controller->setMode(PDFModeRead, ModeNoTool);
    const double y = PdfFixtures::knownTextLineY(0);
    QCursor::setPos(s.view->viewport()->mapToGlobal(s.at(2, QPointF(73, y))));
    QCoreApplication::processEvents();
    QVERIFY(s.send(s.read, QEvent::MouseMove, 2, QPointF(73, y)));
    QVERIFY(s.send(s.read, QEvent::MouseButtonPress, 2, QPointF(73, y)));
    QVERIFY(s.send(s.read, QEvent::MouseMove, 4, QPointF(150, y)));
    QVERIFY(s.send(s.read, QEvent::MouseButtonRelease, 4, QPointF(150, y)));
    // The middle page belongs to the selection although no event was sent to it.
    QCOMPARE(s.read->selectedPages(), QList<int>({2, 3, 4}));
    s.annot->setNewAnnotFromRead(vyx::AnnotStrikethrough, false);
    // At least one instead of exactly one, as a markup can bring its note along; the stack count
    // below gives the exact number of steps.
    for (int page : {2, 3, 4})
        QVERIFY(s.annotCount(page) >= 1);
    QCOMPARE(s.stack()->count(), 3);
    QCOMPARE(s.controller->currentMode(), int(PDFModeRead));
    // Held until the function returns, so it is taken only after the last calls to annotCount and
    // to the controller.
    QMutexLocker locker(&annottest::engineLock());
    QCOMPARE(s.annotAt(3, 0)->getSubtype(), int(VYX_ANNOT_STRIKEOUT));
}

void tst_AnnotModeManager::menuEntriesPerKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("entries");
    // The order counts: the test compares whole lists, so an entry that moves fails just as one
    // that goes missing.
    const QStringList all{"Delete",
                          "Copy",
                          "Cut",
                          "Paste",
                          "Open Pop-up note",
                          "Close Pop-up note",
                          "Reset Pop-up note Location",
                          "Open all Pop-ups",
                          "Close all Pop-ups",
                          "Properties",
                          "Set Current Properties as Default"};
    QStringList markup = all;
    markup.removeAll(QStringLiteral("Cut"));
    markup.removeAll(QStringLiteral("Paste"));
    QTest::newRow("highlight: no cut or paste") << 1 << markup;
    QTest::newRow("squiggly: no cut or paste") << 4 << markup;
    // An empty list stands for no menu entries at all, not for entries that are merely disabled.
    QTest::newRow("text box: no menu") << 5 << QStringList();
    QTest::newRow("sticker: all") << 6 << all;
    // Neither their text nor a paste can be taken from these: a cut would only delete them.
    QStringList kept = all;
    kept.removeAll(QStringLiteral("Copy"));
    kept.removeAll(QStringLiteral("Cut"));
    QTest::newRow("rectangle: no copy or cut") << 7 << kept;
    QTest::newRow("note: no copy or cut") << 9 << kept;
}

void tst_AnnotModeManager::menuEntriesPerKind()
{
    QFETCH(int, type);
    QFETCH(QStringList, entries);
    Session s;
    QVERIFY(s.open(m_pdf));
    // A markup menu first: every entry shows again for the next kind.
    s.annot->annotMenuEntries(vyx::AnnotHighlight);
    QCOMPARE(s.annot->annotMenuEntries(type), entries);
}

void tst_AnnotModeManager::copyCutPasteKeys()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    QSharedPointer<vyx::AnnotData> sticker = placeSticker(s, QPointF(200, 300));
    QVERIFY(sticker->handle);
    QCOMPARE(s.annot->getSelectAnnot(), sticker);
    // Counted with the sticker already placed, so the pastes take the indexes from base on.
    const int base = s.annotCount(0);
    key(s.annot, Qt::Key_C);
    for (int i = 0; i < 3; ++i)
        key(s.annot, Qt::Key_V);
    QCOMPARE(s.annotCount(0), base + 3);
    {
        QMutexLocker locker(&annottest::engineLock());
        for (int i = 1; i <= 3; ++i) {
            // For base = 1 the first paste (i = 1) is at index 1, the third at index 3, right
            // after the sticker.
            IAnnotation *pasted = s.annotAt(0, base - 1 + i);
            const QRectF r = PDFBase::transformRectToApp(s.controller->getPageHandle(0), pasted->getRect(),
                                                         s.page(0)->boundingRect());
            // Each paste moves 15 further right and down than the one before: 215,315, then
            // 230,330, then 245,345. The tolerance of 1 covers the conversion from engine to item
            // coordinates.
            QVERIFY2(qAbs(r.x() - (200 + 15 * i)) < 1 && qAbs(r.y() - (300 + 15 * i)) < 1,
                     qPrintable(QStringLiteral("%1,%2").arg(r.x()).arg(r.y())));
        }
    }
    // Undo takes the pastes back one by one.
    s.stack()->undo();
    QCOMPARE(s.annotCount(0), base + 2);

    // A highlight: Ctrl+X puts its text on the clipboard and deletes it.
    s.controller->setMode(PDFModeAnnot, vyx::AnnotHighlight);
    const double y = PdfFixtures::knownTextLineY(1);
    QVERIFY(drag(s, 0, QPointF(73, y), QPointF(168, y)));
    QSharedPointer<vyx::AnnotData> highlight = s.annot->getSelectAnnot();
    QVERIFY(highlight && highlight->type == vyx::AnnotHighlight);
    const int withHighlight = s.annotCount(0);
    // Text known to be different is put on the clipboard first, so a cut that copies nothing
    // cannot pass on leftover content.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    key(s.annot, Qt::Key_X);
    // Only the beginning is compared: the drag ends inside a word, and which character is the last
    // one depends on the hit test there.
    QVERIFY2(QApplication::clipboard()->text().startsWith(QStringLiteral("delta epsilon ze")),
             qPrintable(QApplication::clipboard()->text()));
    // Fewer, not exactly one less, because the highlight's note may go with it.
    QVERIFY(s.annotCount(0) < withHighlight);
    QVERIFY(!s.annot->getSelectAnnot());
    // Ctrl+V with a markup copy pastes nothing: only text boxes and stickers are pasted.
    s.annot->setSelectAnnot(sticker);
    const int stack = s.stack()->count();
    key(s.annot, Qt::Key_C);
    s.annot->setSelectAnnot(highlight);
    key(s.annot, Qt::Key_C);
    QCOMPARE(s.annot->clipboardAnnot()->type, vyx::AnnotHighlight);
    key(s.annot, Qt::Key_V);
    QCOMPARE(s.stack()->count(), stack);
}

void tst_AnnotModeManager::noteIsNotCut()
{
    const QString path = PdfFixtures::writeWithAnnotation(m_dir.path(), "note.pdf", PdfFixtures::knownTextPages(1),
                                                          "Text", QRectF(100, 600, 20, 20));
    Session s;
    QVERIFY(s.open(path));
    // The note comes from the file, so its application record is converted from the engine
    // annotation under the lock instead of being taken from a tool template.
    QSharedPointer<vyx::AnnotData> note;
    {
        QMutexLocker locker(&annottest::engineLock());
        note = PDFBase::AnnotationConvertToApp(s.annotAt(0, 0)->getHandle(), s.controller->getPageHandle(0),
                                               s.page(0)->boundingRect(), 0, {});
    }
    QVERIFY(note && note->type == vyx::AnnotTextType);
    const int count = s.annotCount(0);
    // Nothing of it could be pasted back: the cut leaves it, from the menu and by the key alike.
    s.annot->setSelectAnnot(note);
    s.annot->onAnnotCut();
    key(s.annot, Qt::Key_X);
    QCOMPARE(s.annotCount(0), count);
    QCOMPARE(s.stack()->count(), 0);
}

void tst_AnnotModeManager::propertiesAreOneUndoStep()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    QSharedPointer<vyx::AnnotData> sticker = placeSticker(s, QPointF(200, 300));
    // Captured by reference in the factory below, so flipping it changes the answer of the factory
    // already installed: first a dialog that was cancelled, later one that was accepted.
    bool apply = false;
    AnnotItemFactory factory = annotItemFactory();
    // Stands in for the properties dialog. It edits the record it is given, reports through the
    // mask which fields were changed, and returns true only if the changes are to be applied.
    factory.properties = [&apply](QSharedPointer<vyx::AnnotData> annot, unsigned int *mask) {
        if (!apply)
            return false;
        annot->opacity = 0.25;
        annot->author = QStringLiteral("Changed");
        *mask = vyx::AnnotChangeOpacity | vyx::AnnotChangeAuthor;
        return true;
    };
    setAnnotItemFactory(factory);
    // Builds a text such as "25 Changed" from the engine's annotation, not from the record. The
    // record is changed by the factory itself, so only the engine shows whether a change or its
    // undo was really applied. The annotation is looked up again on each call.
    auto engine = [&] {
        QMutexLocker locker(&annottest::engineLock());
        IAnnotation *a = s.find(0, sticker->handle);
        QString author;
        for (uint c : a->getAuthor())
            author += QChar(c);
        return QStringLiteral("%1 %2").arg(qRound(a->getOpacity() * 100)).arg(author);
    };
    const QString before = engine();
    const int steps = s.stack()->count();
    s.annot->onProperitiesChanged();
    QCOMPARE(s.stack()->count(), steps);
    apply = true;
    s.annot->onProperitiesChanged();
    // Opacity and author change together but give one step, so the single undo below has to
    // restore both.
    QCOMPARE(s.stack()->count(), steps + 1);
    QCOMPARE(engine(), QStringLiteral("25 Changed"));
    s.stack()->undo();
    QCOMPARE(engine(), before);
    annottest::installTestItems();
}

// Defaults set from a highlight while the Highlight tool stays armed: the next highlight takes them.
void tst_AnnotModeManager::newDefaultsReachTheArmedTool_data()
{
    QTest::addColumn<bool>("fromDialog");
    QTest::newRow("menu entry") << false;
    QTest::newRow("properties dialog") << true;
}

void tst_AnnotModeManager::newDefaultsReachTheArmedTool()
{
    QFETCH(bool, fromDialog);
    // Preferences and item factory are shared by the whole run. The guard restores them on each
    // way out, including the early return of a failed check.
    const auto restore = qScopeGuard([] {
        setPreferences();
        annottest::installTestItems();
    });
    const QColor cyan(0x00, 0xb0, 0xf0);
    Session s;
    QVERIFY(s.open(m_pdf));
    s.controller->setMode(PDFModeAnnot, vyx::AnnotHighlight);
    const double y = PdfFixtures::knownTextLineY(0);
    QVERIFY(drag(s, 1, QPointF(73, y), QPointF(150, y)));
    QSharedPointer<vyx::AnnotData> highlight = s.annot->getSelectAnnot();
    QVERIFY(highlight && highlight->type == vyx::AnnotHighlight);
    // Before the defaults change, the template made after the drag still has the old colour; this
    // rules out a pass by coincidence later.
    QCOMPARE(s.annot->getNextAnnot()->color, kHighlight);
    if (fromDialog) {
        // As the dialog does with its check box ticked: the record changed, its values written as the defaults.
        AnnotItemFactory factory = annotItemFactory();
        // The colour is captured by value, so the factory does not depend on this function's
        // locals.
        factory.properties = [cyan](QSharedPointer<vyx::AnnotData> annot, unsigned int *mask) {
            annot->color = cyan;
            annot->opacity = 0.5;
            PreferencesParam prefs = config()->getPreferences();
            prefs.comment.highlight.color = annot->color;
            prefs.comment.highlight.opacity = annot->opacity;
            config()->setPreferences(prefs);
            *mask = vyx::AnnotChangeColor | vyx::AnnotChangeOpacity;
            return true;
        };
        setAnnotItemFactory(factory);
        s.annot->onProperitiesChanged();
    } else {
        // The menu entry takes its values from the selected annotation, so the record is changed
        // before the action is triggered.
        highlight->color = cyan;
        highlight->opacity = 0.5;
        QAction *entry = nullptr;
        // Looked up by its text, so the position in the menu and the entries around it do not
        // matter.
        for (QAction *action : s.annot->annotMenu()->actions()) {
            if (action->text() == QStringLiteral("Set Current Properties as Default"))
                entry = action;
        }
        QVERIFY(entry);
        entry->trigger();
    }
    QCOMPARE(config()->getPreferences().comment.highlight.color, cyan);
    // The tool was not armed again in between: the waiting template itself has to show the new
    // colour and opacity.
    QCOMPARE(s.annot->getNextAnnotMode(), int(vyx::AnnotHighlight));
    QCOMPARE(s.annot->getNextAnnot()->color, cyan);
    QCOMPARE(s.annot->getNextAnnot()->opacity, 0.5);
}

void tst_AnnotModeManager::changesOnAProtectedDocumentPushNothing()
{
    Session s;
    // Opened without a password, so the file's permissions apply, and these lack the bit for
    // annotating.
    QVERIFY(s.open(m_noComment));
    auto annot = QSharedPointer<vyx::AnnotChars>::create();
    annot->handle = annot.data(); // names nothing: the gate must stop the command before it looks
    // Colour, text, size and grouped properties are four separate ways to change an annotation,
    // and each has to respect the permissions.
    s.annot->changeAnnotColor(annot, true);
    s.annot->changeAnnotWord(annot, vyx::AnnotChangeContents);
    s.annot->resizeAnnot(annot, false);
    s.annot->groupUndoCommand(annot, vyx::AnnotChangeOpacity);
    QCOMPARE(s.stack()->count(), 0);
}

void tst_AnnotModeManager::markersFollowScrollAndPageChange()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    // A noted highlight on every page.
    for (int page = 0; page < 6; ++page) {
        // The records are built in code and saved directly, without a tool or mouse. The contents
        // are what makes an annotation noted and so gives it a marker; saving assigns the handle.
        auto chars = QSharedPointer<vyx::AnnotChars>::create();
        chars->charRects = {QRectF(72, 62, 100, 14)};
        chars->rect = QRectF(66, 56, 112, 26);
        chars->pageIndex = page;
        chars->contents = QStringLiteral("note %1").arg(page);
        s.annot->saveAnnot(chars);
        QVERIFY(chars->handle);
    }
    auto markers = [&](int page) { return s.page(page)->annotBubbleItems().size(); };
    // Clears what saving may already have shown, so the markers counted below come from the
    // rebuild under test.
    for (int page = 0; page < 6; ++page)
        s.page(page)->clearAnnotBubbleItem();
    // A scroll rebuilds the visible pages' markers at once.
    s.view->verticalScrollBar()->setValue(s.view->verticalScrollBar()->maximum());
    const QPair<int, int> visible = s.view->visiblePageRange();
    QCOMPARE(visible.second, 5);
    QCOMPARE(markers(5), 1);
    // A marker sits at the left edge of the marked text, 12 above its top: 62 - 12 = 50.
    QCOMPARE(s.page(5)->annotBubbleItems().first()->pos(), QPointF(72, 62 - 12));
    QCOMPARE(markers(0), 0);
    // A page change: 400 ms later.
    s.page(5)->clearAnnotBubbleItem();
    Q_EMIT s.controller->signalCenter()->currentPageChanged(5);
    // Checked right after the signal, with no event processing in between, to show that this
    // rebuild is delayed. The next line then runs the event loop until the marker appears or 3
    // seconds have passed.
    QCOMPARE(markers(5), 0);
    QTRY_COMPARE_WITH_TIMEOUT(markers(5), 1, 3000);
}

// The change column is a small script: its beginning chooses the edit, its ending the undo or redo
// steps. Rows with a count of 0 leave colour and position blank, since the test returns before
// comparing them. The y of 50 is the text's top at 62 less the marker's 12.
void tst_AnnotModeManager::markersFollowAnnotationChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("count");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QPointF>("pos");
    const QColor red(255, 0, 0);
    QTest::newRow("none") << "none" << 1 << red << QPointF(72, 50);
    QTest::newRow("note emptied") << "empty" << 0 << QColor() << QPointF();
    QTest::newRow("note emptied, undone") << "empty undo" << 1 << red << QPointF(72, 50);
    QTest::newRow("recoloured") << "recolour" << 1 << QColor(0, 0, 255) << QPointF(72, 50);
    QTest::newRow("recoloured, undone, redone") << "recolour undo redo" << 1 << QColor(0, 0, 255) << QPointF(72, 50);
    QTest::newRow("deleted") << "delete" << 0 << QColor() << QPointF();
    QTest::newRow("a second noted one") << "second" << 2 << red << QPointF(72, 50);
    QTest::newRow("recoloured in the engine, page change on the bus")
        << "bus" << 1 << QColor(0, 128, 0) << QPointF(72, 50);
}

// The markers' records are kept between rebuilds: every change of the annotations shows at the next rebuild.
void tst_AnnotModeManager::markersFollowAnnotationChanges()
{
    QFETCH(QString, change);
    QFETCH(int, count);
    QFETCH(QColor, color);
    QFETCH(QPointF, pos);
    Session s;
    QVERIFY(s.open(m_pdf));
    // Saves a noted red highlight with its text box at the given point. The annotation's rectangle
    // is 6 wider on each side: text at 72,62 sized 100 by 14 gives 66,56 sized 112 by 26. The
    // record returned carries the handle by which markers are looked up.
    auto noted = [&](QPointF at) {
        auto chars = QSharedPointer<vyx::AnnotChars>::create();
        chars->charRects = {QRectF(at, QSizeF(100, 14))};
        chars->rect = chars->charRects.first().adjusted(-6, -6, 6, 6);
        chars->color = QColor(255, 0, 0);
        chars->contents = QStringLiteral("note");
        s.annot->saveAnnot(chars);
        return chars;
    };
    QSharedPointer<vyx::AnnotChars> chars = noted(QPointF(72, 62));
    QVERIFY(chars->handle);
    // This first rebuild matters: without it there would be no kept records that could go stale,
    // and the rows below would test nothing.
    s.annot->analyseVisibleAnnotationItem();
    QCOMPARE(s.page(0)->annotBubbleItems().size(), 1);

    if (change.startsWith(QLatin1String("empty"))) {
        chars->contents.clear();
        // The record is edited first; the call then applies the field named by the mask to the
        // document, which makes an undo step.
        s.annot->changeAnnotWord(chars, vyx::AnnotChangeContents);
    } else if (change.startsWith(QLatin1String("recolour"))) {
        chars->color = QColor(0, 0, 255);
        s.annot->changeAnnotColor(chars, true);
    } else if (change == QLatin1String("delete")) {
        s.annot->delAnnot(chars);
    } else if (change == QLatin1String("second")) {
        QVERIFY(noted(QPointF(72, 300))->handle);
    } else if (change == QLatin1String("bus")) {
        {
            QMutexLocker locker(&annottest::engineLock());
            IAnnotation *annot = s.find(0, chars->handle);
            QVERIFY(annot && annot->setColor(PDFBase::bgrFromColor(QColor(0, 128, 0))));
        }
        auto msg = QSharedPointer<vyx::NotifyMsg>::create();
        msg->type = vyx::MsgPageModify;
        msg->pages = {0};
        s.controller->messageCenter()->notifyMessage(vyx::MsgPageModify, msg);
    }
    if (change.endsWith(QLatin1String("undo")))
        s.stack()->undo();
    // "recolour undo redo" ends in redo, so the check above does not match it and both steps are
    // taken here.
    if (change.endsWith(QLatin1String("redo"))) {
        s.stack()->undo();
        s.stack()->redo();
    }
    // Called directly, so the result does not depend on the delayed rebuild.
    s.annot->analyseVisibleAnnotationItem();
    const QMap<void *, QSharedPointer<QGraphicsItem>> markers = s.page(0)->annotBubbleItems();
    QCOMPARE(markers.size(), count);
    if (count == 0)
        return;
    // Looked up by the first annotation's handle, so in the row with two markers this one is
    // compared and not the second.
    QSharedPointer<QGraphicsItem> marker = markers.value(chars->handle);
    QVERIFY(marker);
    // The cast relies on the markers being the test's own items, set up by installTestItems.
    QCOMPARE(static_cast<annottest::Bubble *>(marker.data())->color, color);
    QCOMPARE(marker->pos(), pos);
}

// A crop moves the page's origin: the marker is placed again over its annotation, not left where it was.
void tst_AnnotModeManager::markersFollowACrop()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    auto chars = QSharedPointer<vyx::AnnotChars>::create();
    // Placed well down the page, so it stays inside after the crop: about 32 from the left and 202
    // from the top once 40 and 60 are cut off.
    chars->charRects = {QRectF(72, 262, 100, 14)};
    chars->rect = chars->charRects.first().adjusted(-6, -6, 6, 6);
    chars->contents = QStringLiteral("note");
    s.annot->saveAnnot(chars);
    QVERIFY(chars->handle);
    s.annot->analyseVisibleAnnotationItem();
    QCOMPARE(s.page(0)->annotBubbleItems().size(), 1);
    const QPointF before = s.page(0)->annotBubbleItems().first()->pos();

    // What the crop command does: the engine page's crop box, the item's size, then the crop message.
    QSizeF size;
    {
        QMutexLocker locker(&annottest::engineLock());
        IPage *page = s.controller->getPageHandle(0);
        // The page has no crop box of its own: its media box, less 40 at the left and 60 at the top.
        PDSDK_FloatRect box;
        box.x1 = 40;
        // Engine coordinates grow upwards from the bottom of the page. Cutting at the top
        // therefore lowers y2, while y1 stays at 0.
        box.y1 = 0;
        box.x2 = float(page->width());
        box.y2 = float(page->height()) - 60;
        QVERIFY(page->setCropBox(box));
        // Width and height are read only after the reload, so they describe the cropped page: 612
        // across becomes 572.
        page->reload();
        size = QSizeF(page->width(), page->height());
    }
    s.page(0)->setSize(size.width(), size.height());
    auto msg = QSharedPointer<vyx::NotifyMsg>::create();
    msg->type = vyx::MsgPageCrop;
    msg->pages = {0};
    s.controller->messageCenter()->notifyMessage(vyx::MsgPageCrop, msg);
    // The rebuild comes later, so the condition is tried again until there is exactly one marker
    // and it has moved. Reading the count first also keeps first() from being called on an empty
    // map.
    QTRY_VERIFY_WITH_TIMEOUT(s.page(0)->annotBubbleItems().size() == 1 &&
                                 s.page(0)->annotBubbleItems().first()->pos() != before,
                             3000);
    const QPointF after = s.page(0)->annotBubbleItems().first()->pos();
    // The crop shifts the origin by 40 and 60; limits of 30 and 50 leave room for rounding but
    // still catch a marker that moved along one axis only.
    QVERIFY2(qAbs(before.x() - after.x()) > 30 && qAbs(before.y() - after.y()) > 50,
             qPrintable(QStringLiteral("%1,%2 -> %3,%4")
                            .arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
}

void tst_AnnotModeManager::pageChangesDropTheSelection()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    QSharedPointer<vyx::AnnotData> sticker = placeSticker(s, QPointF(200, 300));
    QCOMPARE(s.annot->getSelectAnnot(), sticker);
    // Only the message is sent and the page itself stays, so the manager has to drop the selection
    // on the message alone, before notifyMessage returns.
    auto msg = QSharedPointer<vyx::NotifyMsg>::create();
    msg->type = vyx::MsgPageRemove;
    msg->pages = {0};
    s.controller->messageCenter()->notifyMessage(vyx::MsgPageRemove, msg);
    QVERIFY(!s.annot->getSelectAnnot());
    // With nothing selected the delete must do nothing: the single step on the stack is the
    // placing of the sticker.
    s.annot->onAnnotDelete();
    QCOMPARE(s.stack()->count(), 1);
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
VYX_TEST_MAIN(tst_AnnotModeManager)
#include "tst_annotmodemanager.moc"
