/*
 * Drives image editing on a PDF page through simulated mouse and key input and checks the result
 * in three places: the engine's own image list, the frame items on the page, and the undo stack.
 * One PDF with a line of text and two images is written at the start, and each test opens it in a
 * fresh session, enters the content edit mode and waits for the page to settle before touching an
 * item. Image bounds read before an edit serve as the reference for the state after it, after undo
 * and after redo. The decoration test also saves the document and reads the page's drawing
 * operators back with an outside tool.
 */
#include "editsession.h"
#include "support/testenv.h"

#include "app/enginelocker.h"
#include "document/docbusinesscontroller.h"
#include "editing/editimageitem.h"
#include "editing/vyxeditcommands.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/ipage.h>
#include <pdfengine/pageimages.h>

#include <QProcess>
#include <QRegularExpression>
#include <QResource>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

using edittest::Session;

namespace {

// The page's images in page space, as the engine lists them now.
QList<QRectF> boundsOf(Session &s)
{
    // The lock is held for the whole read, page handle included. If the engine cannot list the
    // images the result is empty, so a caller's size check fails instead of comparing stale
    // bounds.
    EngineLocker lock;
    QList<VYX_PageImage> images;
    if (!VYX_GetPageImages(s.page(0)->page()->handle(), &images))
        return {};
    QList<QRectF> bounds;
    for (const VYX_PageImage &image : images)
        bounds.append(image.bounds);
    return bounds;
}

bool near(const QRectF &a, const QRectF &b)
{
    // Compares position and size separately with a tolerance of 0.05, because the bounds come back
    // from the engine after matrix arithmetic: a left edge of 330.04 matches 330, one of 330.06
    // does not.
    return std::abs(a.left() - b.left()) < 0.05 && std::abs(a.top() - b.top()) < 0.05 &&
           std::abs(a.width() - b.width()) < 0.05 && std::abs(a.height() - b.height()) < 0.05;
}

// The rectangles (page space) of the underline and strike-out bars a saved file's first page draws.
QList<QRectF> barsIn(const QString &file)
{
    QProcess p;
    // The arguments go as a list, without a shell, so file names with spaces and commas, as the
    // data tags produce, need no quoting. If the tool does not run, the output is empty and no bar
    // is found.
    p.start(QStringLiteral("mutool"),
            {QStringLiteral("show"), QStringLiteral("-b"), file, QStringLiteral("pages/1/Contents")});
    p.waitForFinished(30000);
    const QString content = QString::fromLatin1(p.readAllStandardOutput());
    // Matches an unrotated matrix "width 0 0 height x y cm" directly before the bar is drawn. For
    // example "30 0 0 1 72 698 cm /VyxBar Do" becomes QRectF(72, 698, 30, 1), whose top() is the
    // bar's lower edge, since page space has y upwards.
    static const QRegularExpression bar(QStringLiteral("(\\S+) 0 0 (\\S+) (\\S+) (\\S+) cm /VyxBar Do"));
    QList<QRectF> bars;
    for (auto it = bar.globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bars.append(QRectF(m.captured(3).toDouble(), m.captured(4).toDouble(), m.captured(1).toDouble(),
                           m.captured(2).toDouble()));
    }
    return bars;
}

} // namespace

// Qt Test runs initTestCase before the other slots, and the later tests rely on the engine and the
// PDF it sets up.
class tst_EditImageItem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        edittest::installMakers();
        QVERIFY(m_dir.isValid());
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
        // Each cm matrix scales the unit square of the image: the first is 100 x 50 at (72, 500),
        // the second 40 x 40 at (300, 300). The tests rely on this order for indexes 0 and 1, and
        // on the first not being square, so that a quarter turn shows in its bounds.
        m_pdf = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("images.pdf"),
                                           {"BT /F1 12 Tf 72 700 Td (Hello images) Tj ET\n"
                                            "q 100 0 0 50 72 500 cm /Im1 Do Q\n"
                                            "q 40 0 0 40 300 300 cm /Im1 Do Q\n"});
        QVERIFY(!m_pdf.isEmpty());
    }

    // A click selects the image under it alone; a drag moves it by the pointer's way in one undo step, which undo
    // takes back and redo repeats.
    void clickSelectsDragMoves()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        QList<EditImageItem *> items = EditImageItem::itemsOf(s.page(0));
        QCOMPARE(items.size(), 2);
        const QList<QRectF> before = boundsOf(s);
        QCOMPARE(before.size(), 2);

        const QPoint centre = s.at(0, items[1]->frame().boundingRect().center());
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QVERIFY(items[1]->isImageSelected());
        QVERIFY(!items[0]->isImageSelected());

        QSharedPointer<QUndoStack> stack = s.page(0)->undoStack();
        // Counted after the selecting click, so the difference measured below belongs to the drag
        // alone.
        const int steps = stack->count();
        QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        // Two moves before the release: if each move pushed its own command, the count would grow
        // by more than one.
        QTest::mouseMove(s.view->viewport(), centre + QPoint(15, 5));
        QTest::mouseMove(s.view->viewport(), centre + QPoint(30, 10));
        QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, centre + QPoint(30, 10));
        QCOMPARE(stack->count(), steps + 1);
        QList<QRectF> after = boundsOf(s);
        QCOMPARE(after.size(), 2);
        // Page space has y upwards: down on screen is down the page.
        QVERIFY(near(after[1], before[1].translated(30, -10)));
        QVERIFY(near(after[0], before[0]));
        // The items are fetched again, as the edit may have replaced them. The selection must
        // survive the move, and the drag's offset must not remain in the item's transform, on top
        // of the new position.
        items = EditImageItem::itemsOf(s.page(0));
        QVERIFY(items[1]->isImageSelected());
        QVERIFY(items[1]->transform().isIdentity());

        stack->undo();
        QVERIFY(near(boundsOf(s)[1], before[1]));
        stack->redo();
        QVERIFY(near(boundsOf(s)[1], before[1].translated(30, -10)));
    }

    // The rotate handle dragged a quarter round the centre turns the image by a quarter (with Shift, by steps).
    void rotateHandleTurns()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        QList<EditImageItem *> items = EditImageItem::itemsOf(s.page(0));
        QCOMPARE(items.size(), 2);
        const QRectF was = boundsOf(s)[0];
        const QPointF c = items[0]->frame().boundingRect().center();
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(0, c));
        QVERIFY(items[0]->isImageSelected());
        const QPointF handle = items[0]->rotateHandleRect().center();
        const double radius = QLineF(c, handle).length();
        QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(0, handle));
        QTest::mouseMove(s.view->viewport(), s.at(0, c + QPointF(radius * 0.7, -radius * 0.7)));
        // The path goes by the upper right to the right of the centre and ends 1 unit lower, so
        // the angle is slightly off a quarter turn. With a radius of 50 that is about 1.1 degrees,
        // which would widen the turned 100 x 50 image by about 2 units and fail the 0.5 tolerance.
        // Shift on the release is what brings it to the exact quarter.
        QTest::mouseMove(s.view->viewport(), s.at(0, c + QPointF(radius, 1)));
        QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::ShiftModifier, s.at(0, c + QPointF(radius, 1)));
        const QRectF now = boundsOf(s)[0];
        // The bounds swap sides, from 100 x 50 to 50 x 100, while the centre stays at (122, 525).
        QVERIFY2(std::abs(now.width() - was.height()) < 0.5 && std::abs(now.height() - was.width()) < 0.5,
                 qPrintable(QStringLiteral("%1 x %2").arg(now.width()).arg(now.height())));
        QVERIFY(std::abs(now.center().x() - was.center().x()) < 0.5);
        QVERIFY(std::abs(now.center().y() - was.center().y()) < 0.5);
    }

    // Delete removes the selected image in one step; undo brings it back where it was.
    void deleteKey()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        QList<EditImageItem *> items = EditImageItem::itemsOf(s.page(0));
        QCOMPARE(items.size(), 2);
        const QList<QRectF> before = boundsOf(s);
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          s.at(0, items[0]->frame().boundingRect().center()));
        QVERIFY(items[0]->isImageSelected());
        QTest::keyClick(s.view->viewport(), Qt::Key_Delete);
        QCOMPARE(boundsOf(s).size(), 1);
        QVERIFY(near(boundsOf(s)[0], before[1]));
        // The engine's list is checked at once, but the frame items are polled, since they may
        // follow only after events are processed.
        QTRY_COMPARE(EditImageItem::itemsOf(s.page(0)).size(), 1);
        s.page(0)->undoStack()->undo();
        QCOMPARE(boundsOf(s).size(), 2);
        // The image must return at index 0, not at the end of the list, so its place in the
        // drawing order is restored too.
        QVERIFY(near(boundsOf(s)[0], before[0]));
        QCOMPARE(EditImageItem::itemsOf(s.page(0)).size(), 2);
    }

    void editAfterDecoration_data()
    {
        QTest::addColumn<bool>("strikeout");
        QTest::addColumn<bool>("remove"); // Delete, else a drag
        QTest::newRow("underline, then the image moved") << false << false;
        QTest::newRow("strike-out, then the image deleted") << true << true;
    }

    // The bar that an underline or strike-out adds to the page's drawing is no image: a move or Delete of the
    // image after it acts on that image alone, its undo puts the image back, and the bar stays under its words.
    void editAfterDecoration()
    {
        QFETCH(bool, strikeout);
        QFETCH(bool, remove);
        const QString saved = m_dir.filePath(QStringLiteral("decorated-%1.pdf").arg(QTest::currentDataTag()));
        {
            // The session is confined to this block, so it is closed before the saved file is read
            // back.
            Session s;
            QVERIFY(s.openDocument(m_pdf, 1.0));
            s.controller->setMode(PDFModeEdit, EditContent);
            QVERIFY(s.settled());
            EditCellItem *cell = s.cell(0, 0);
            QVERIFY(cell);
            QSharedPointer<QUndoStack> stack = s.page(0)->undoStack();
            // The range 0 to 5 covers "Hello". Pushing runs the command at once and hands its
            // ownership to the stack.
            if (strikeout)
                stack->push(new VYXEdit::SetTextStrikeoutCommand(0, 5, cell));
            else
                stack->push(new VYXEdit::SetTextUnderlineCommand(0, 5, cell));
            QVERIFY(s.settled());
            const QList<QRectF> before = boundsOf(s);
            // The bar is drawn with a Do operator just as an image is, yet the list must still
            // hold two entries. The items are fetched only after this, so that they belong to the
            // decorated page.
            QCOMPARE(before.size(), 2);
            const QList<EditImageItem *> items = EditImageItem::itemsOf(s.page(0));
            QCOMPARE(items.size(), 2);

            const QPoint centre = s.at(0, items[0]->frame().boundingRect().center());
            QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
            QVERIFY(items[0]->isImageSelected());
            const int steps = stack->count();
            if (remove) {
                QTest::keyClick(s.view->viewport(), Qt::Key_Delete);
            } else {
                QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
                QTest::mouseMove(s.view->viewport(), centre + QPoint(30, 10));
                QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, centre + QPoint(30, 10));
            }
            QCOMPARE(stack->count(), steps + 1);
            // After Delete the second image is the only one left, now at index 0; after the drag
            // the first has gone from (72, 500) to (102, 490).
            const QList<QRectF> edited =
                remove ? QList<QRectF>{before[1]} : QList<QRectF>{before[0].translated(30, -10), before[1]};
            const auto imagesAre = [&](const QList<QRectF> &expected) {
                const QList<QRectF> now = boundsOf(s);
                // The size check comes first: it catches an extra or missing image and keeps the
                // index below within both lists.
                if (now.size() != expected.size())
                    return false;
                for (int i = 0; i < now.size(); ++i) {
                    if (!near(now[i], expected[i]))
                        return false;
                }
                return true;
            };
            QVERIFY(imagesAre(edited));
            // A single undo takes back the image edit and leaves the decoration below it on the
            // stack. The redo puts the edit back, so the file saved next holds both.
            stack->undo();
            QVERIFY(imagesAre(before));
            stack->redo();
            QVERIFY(imagesAre(edited));
            // The spy is connected before the save starts, and wait() counts only signals that
            // arrive while it runs, so the save has to report its end through the event loop.
            QSignalSpy finished(s.controller.data(), &DocBusinessController::saveFileFinish);
            s.controller->onSaveAsFile(m_pdf, saved, SaveAsUser);
            QVERIFY(finished.wait(30000));
        }
        // One thin bar under or through "Hello" at the text's height, far from both images.
        const QList<QRectF> bars = barsIn(saved);
        QCOMPARE(bars.size(), 1);
        QVERIFY2(bars[0].height() < 3 && bars[0].width() > 10 && bars[0].width() < 60,
                 qPrintable(QStringLiteral("%1 x %2").arg(bars[0].width()).arg(bars[0].height())));
        // A range of 690 to 710 fits both an underline and a strike-out on the baseline at 700. A
        // bar dragged along with the image would start near 102 and fail the check on the left
        // edge.
        QVERIFY2(std::abs(bars[0].left() - 72) < 2 && std::abs(bars[0].top() - 700) < 10,
                 qPrintable(QStringLiteral("%1, %2").arg(bars[0].left()).arg(bars[0].top())));
    }

    // Leaving the edit mode takes the frames away.
    void leaveMode()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        QCOMPARE(EditImageItem::itemsOf(s.page(0)).size(), 2);
        s.controller->setMode(PDFModeRead, ModeNoTool);
        QCoreApplication::processEvents();
        // Polled, because the frames may be removed some time after the mode change.
        QTRY_COMPARE(EditImageItem::itemsOf(s.page(0)).size(), 0);
    }

private:
    QTemporaryDir m_dir;
    // Written once and opened by each test. The one test that saves writes to another name, so
    // both images start from the same places each time.
    QString m_pdf;
};

VYX_TEST_MAIN(tst_EditImageItem)
#include "tst_editimageitem.moc"
