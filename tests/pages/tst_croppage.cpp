/*
 * Checks the cropping of PDF pages, from the geometry of one page's crop rectangle to the buttons
 * and size label shown with it. One three-page PDF is written once, and each test that needs a
 * document opens it in its own session through open(), which also switches the view into crop
 * mode. From there a test either sets a rectangle and calls the frame's steps directly, or sends
 * mouse events through the mode manager. Label placement is judged by painting the frame into an
 * image and searching the pixels.
 */
#include "annotation/modemanagers.h"
#include "document/docbusinesscontroller.h"
#include "pages/cropbtnwidget.h"
#include "pages/cropmodemanager.h"
#include "pages/croppage.h"
#include "support/testmain.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include "fixtures/pdffixtures.h"
#include "support/docsession.h"
#include "support/testenv.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::DocSession;

class tst_CropPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The engine has to run and both sets of mode managers have to be installed before a test
        // opens a session, because open() asks the session's controller for the crop mode.
        QVERIFY(testenv::startEngine());
        installModeManagers();
        installPageModeManagers();
        QVERIFY(m_dir.isValid());
        // Three pages: 400 x 600, 300 x 300 and 400 x 600 points.
        QList<PdfFixtures::PageSpec> pages(3);
        pages[0].size = QSizeF(400, 600);
        pages[1].size = QSizeF(300, 300);
        pages[2].size = QSizeF(400, 600);
        m_path = PdfFixtures::writePages(m_dir.path(), QStringLiteral("pages.pdf"), pages);
        QVERIFY(!m_path.isEmpty());
    }
    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void hitTest_data();
    void hitTest();
    void dragSteps_data();
    void dragSteps();
    void listedPagesFollow();
    void sizeLabel_data();
    void sizeLabel();
    void pressAndDrawByMouse_data();
    void pressAndDrawByMouse();
    void buttonsStayInTheView();
    void sizeLabelKeepsItsSizeAtEveryZoom();
    void sizeLabelSitsAtTheFrameOnScaledScreens_data();
    void sizeLabelSitsAtTheFrameOnScaledScreens();

private:
    // Paints the frame as the view would, moved by `offset` and zoomed by `scale`, on a white device of
    // `ratio` device pixels to a pixel, and gives the label's box over the dimmed surround, in device pixels.
    static QRect paintedLabel(CropPage *frame, double scale, qreal ratio = 1.0, QPointF offset = QPointF())
    {
        QImage image(QSize(800, 800) * ratio, QImage::Format_ARGB32);
        // With the ratio set, the painter works in screen pixels while pixelColor() below reads
        // device pixels. At ratio 2 the image is 1600 x 1600, yet still 800 x 800 to the painter.
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Translating before scaling keeps the offset free of the zoom: page x 100 at zoom 1.5
        // with offset 40 lands at 40 + 150 = 190.
        painter.translate(offset);
        painter.scale(scale, scale);
        frame->PaintCrop(&painter);
        painter.end();
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The box is the union of the pixels close to one grey. Blended edge pixels may
                // miss the tolerance of 4, so callers allow a pixel or two. If nothing matches,
                // the box stays null with width 0.
                if (std::abs(c.red() - 88) <= 4 && std::abs(c.green() - 90) <= 4 && std::abs(c.blue() - 92) <= 4)
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

    // Returns false as soon as a step fails, so callers wrap it in QVERIFY. Each successful call
    // points m_crop at the manager of the session just opened.
    bool open(DocSession &session)
    {
        if (!session.openDocument(m_path))
            return false;
        // The cast gives null if the controller's crop mode is missing or is not a
        // CropModeManager.
        m_crop = qSharedPointerObjectCast<CropModeManager>(session.controller->getModePtr(PDFModeCrop));
        if (!m_crop)
            return false;
        session.controller->setMode(PDFModeCrop, ModeNoTool);
        m_crop->setCropEnabled(true);
        return true;
    }

    // The directory is removed together with the test object, so the PDF at m_path lasts for all
    // the tests.
    QTemporaryDir m_dir;
    QString m_path;
    QSharedPointer<CropModeManager> m_crop;
};

// The usual rectangle spans x 100 to 300 and y 100 to 200. An edge is hit from less than 8 away on
// either side, so 7.9 counts and 8.0 does not.
void tst_CropPage::hitTest_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("edge");
    const QRectF r(100, 100, 200, 100);
    QTest::newRow("7.9 left of the left edge") << r << QPointF(92.1, 150) << int(CropPage::Left);
    QTest::newRow("8.0 left of the left edge") << r << QPointF(92.0, 150) << int(CropPage::None);
    QTest::newRow("7.9 inside the right edge") << r << QPointF(292.1, 150) << int(CropPage::Right);
    QTest::newRow("near the top edge") << r << QPointF(150, 107.9) << int(CropPage::Top);
    QTest::newRow("8.0 below the bottom edge") << r << QPointF(150, 208) << int(CropPage::None);
    QTest::newRow("near left and top is the corner") << r << QPointF(95, 95) << int(CropPage::TopLeft);
    QTest::newRow("bottom right corner") << r << QPointF(303, 204) << int(CropPage::BottomRight);
    // The rectangle spans only x 100 to 110, so x 106 is within reach of both sides. The left one
    // wins although the right one is nearer (4 against 6).
    QTest::newRow("narrow: the left corners win") << QRectF(100, 100, 10, 100) << QPointF(106, 95)
                                                  << int(CropPage::TopLeft);
    QTest::newRow("inside, off every edge") << r << QPointF(200, 150) << int(CropPage::None);
    // An edge reaches only along its own length: x 95 is 5 from the left side, but y 50 is 50
    // above its upper end.
    QTest::newRow("beside the left edge but above it") << r << QPointF(95, 50) << int(CropPage::None);
}

void tst_CropPage::hitTest()
{
    QFETCH(QRectF, rect);
    QFETCH(QPointF, point);
    QFETCH(int, edge);
    DocSession session;
    QVERIFY(open(session));
    CropPage *frame = CropPage::of(session.page(0));
    QVERIFY(frame);
    frame->restoreCropRectF(rect);
    // The edge is compared as int because the data table carries it in an int column.
    QCOMPARE(int(frame->GetOnEdgeType(point)), edge);
}

// Rows with move set shift the whole rectangle and ignore the edge. The others pull the named edge
// or corner to the point, keeping each side at least 8 long and inside the page.
void tst_CropPage::dragSteps_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<int>("edge");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QRectF>("expected");
    // The frame is the 400 x 600 page; the rectangle starts at (100, 100, 200, 100).
    QTest::newRow("left past the right edge stops 8 short") << false << int(CropPage::Left) << QPointF(350, 150)
                                                            << QRectF(292, 100, 8, 100);
    QTest::newRow("left past 0 stops at 0") << false << int(CropPage::Left) << QPointF(-50, 150)
                                            << QRectF(0, 100, 300, 100);
    QTest::newRow("right before the left edge keeps 8") << false << int(CropPage::Right) << QPointF(50, 150)
                                                        << QRectF(100, 100, 8, 100);
    // The bottom edge stays at 200, so the top stops at 200 - 8 = 192.
    QTest::newRow("top past the bottom stops 8 short") << false << int(CropPage::Top) << QPointF(150, 250)
                                                       << QRectF(100, 192, 200, 8);
    QTest::newRow("corner beyond the frame stops at it") << false << int(CropPage::BottomRight) << QPointF(500, 700)
                                                         << QRectF(100, 100, 300, 500);
    // The press is at x 150, so the shift of 350 would put the left edge at 450. The rectangle
    // keeps its width of 200 and stops at 400 - 200 = 200.
    QTest::newRow("move past the right edge aligns with it") << true << int(CropPage::None) << QPointF(500, 150)
                                                             << QRectF(200, 100, 200, 100);
    QTest::newRow("move past the top stops at it") << true << int(CropPage::None) << QPointF(150, -300)
                                                   << QRectF(100, 0, 200, 100);
}

void tst_CropPage::dragSteps()
{
    QFETCH(bool, move);
    QFETCH(int, edge);
    QFETCH(QPointF, point);
    QFETCH(QRectF, expected);
    DocSession session;
    QVERIFY(open(session));
    CropPage *frame = CropPage::of(session.page(0));
    // The expected limits in the table hold only if the frame covers the whole 400 x 600 page.
    QCOMPARE(frame->pageImageRectF(), QRectF(0, 0, 400, 600));
    frame->restoreCropRectF(QRectF(100, 100, 200, 100));
    if (move) {
        // A move is measured from the press point, so that has to be set first.
        frame->SetPressPtF(QPointF(150, 150));
        frame->MoveCropRectF(point);
    } else {
        // ResizeCropRectF() pulls whichever edge was set last, so the edge has to be chosen before
        // the call.
        frame->SetEdgeType(CropPage::EdgeType(edge));
        frame->ResizeCropRectF(point);
    }
    QCOMPARE(frame->cropRectF(), expected);
}

void tst_CropPage::listedPagesFollow()
{
    DocSession session;
    QVERIFY(open(session));
    // Pages in the view's crop list take over changes made to one of them, so all three are listed
    // before the first change.
    session.view->cropPageItemInsert({0, 1, 2});
    CropPage *first = CropPage::of(session.page(0));
    CropPage *small = CropPage::of(session.page(1));
    CropPage *third = CropPage::of(session.page(2));
    first->restoreCropRectF(QRectF(100, 100, 200, 100));
    first->SetEdgeType(CropPage::BottomRight);
    first->ResizeCropRectF(QPointF(350, 250));
    // The others take the rectangle cut to their own frames.
    QCOMPARE(third->cropRectF(), QRectF(100, 100, 250, 150));
    // The right edge at 350 is cut to the small page's 300, leaving a width of 200. The bottom at
    // 250 still fits.
    QCOMPARE(small->cropRectF(), QRectF(100, 100, 200, 150));

    // A move that does not fit the small page leaves its rectangle.
    first->SetPressPtF(QPointF(200, 200));
    // The shift is 100 down. The bottom goes from 250 to 350, which fits a height of 600 but not
    // one of 300.
    first->MoveCropRectF(QPointF(200, 300));
    QCOMPARE(first->cropRectF(), QRectF(100, 200, 250, 150));
    QCOMPARE(third->cropRectF(), QRectF(100, 200, 250, 150));
    QCOMPARE(small->cropRectF(), QRectF(100, 100, 200, 150));

    // An edge pulled in alone gives the others the same rectangle from their top-left corners, cut to their frames:
    // a smaller page keeps all of itself that the rectangle covers.
    first->restoreCropRectF(QRectF(0, 0, 350, 600));
    first->UpdateCropRectF();
    QCOMPARE(small->cropRectF(), QRectF(0, 0, 300, 300));
    QCOMPARE(third->cropRectF(), QRectF(0, 0, 350, 600));
    first->restoreCropRectF(QRectF(0, 0, 400, 100));
    first->UpdateCropRectF();
    QCOMPARE(small->cropRectF(), QRectF(0, 0, 300, 100));
    QCOMPARE(third->cropRectF(), QRectF(0, 0, 400, 100));

    // A rectangle outside a frame leaves it empty there; a clear leaves the list.
    first->restoreCropRectF(QRectF(320, 400, 50, 50));
    first->UpdateCropRectF();
    QVERIFY(small->isCropRectEmpty());
    QCOMPARE(third->cropRectF(), QRectF(320, 400, 50, 50));
    // This rectangle overlaps the 300 x 300 page by 50 x 50, yet with false as the second argument
    // it is not cut to fit, and the page stays empty.
    small->SetCropRectF(QRectF(250, 250, 100, 100), false);
    QVERIFY(small->isCropRectEmpty());
    session.page(1)->ClearCropPage();
    QCOMPARE(session.view->cropPageItemList().size(), 2);
}

void tst_CropPage::sizeLabel_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");
    // 283.46 x 141.73 points are 10 x 5 cm.
    QTest::newRow("cm") << QStringLiteral("cm") << QStringLiteral("10.00cm*5.00cm");
    QTest::newRow("mm, one decimal") << QStringLiteral("mm") << QStringLiteral("100.0mm*50.0mm");
    QTest::newRow("points, none") << QStringLiteral("Point") << QStringLiteral("283Point*142Point");
    QTest::newRow("inches") << QStringLiteral("Inches") << QStringLiteral("3.94Inches*1.97Inches");
}

void tst_CropPage::sizeLabel()
{
    QFETCH(QString, unit);
    QFETCH(QString, text);
    // The height is passed negative, and the text is expected without the sign. The function is
    // static, so no document is opened.
    QCOMPARE(CropPage::sizeText(283.4646, -141.7323, unit), text);
}

// The threshold is the sum of both distances: 4 + 3 = 7 draws nothing, 4 + 4 = 8 does. An empty
// size marks the row that expects the whole page.
void tst_CropPage::pressAndDrawByMouse_data()
{
    QTest::addColumn<QPointF>("by");
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("7 in all draws nothing: the selected page takes the whole page") << QPointF(4, 3) << QSizeF();
    // The drag covers only 4 each way, but a side is never shorter than 8, hence 8 x 8.
    QTest::newRow("8 in all draws from the anchor") << QPointF(4, 4) << QSizeF(8, 8);
    QTest::newRow("a long drag") << QPointF(200, 100) << QSizeF(200, 100);
}

void tst_CropPage::pressAndDrawByMouse()
{
    QFETCH(QPointF, by);
    QFETCH(QSizeF, size);
    DocSession session;
    QVERIFY(open(session));
    PageItem *page = session.page(0);
    PageItem *other = session.page(2);
    CropPage::of(other)->restoreCropRectF(QRectF(10, 10, 100, 100));
    session.send(m_crop.data(), QEvent::MouseButtonPress, 0, QPointF(50, 50));
    // A press on a page without a rectangle clears every other page's.
    QVERIFY(CropPage::of(other)->isCropRectEmpty());
    CropPage *frame = CropPage::of(page);
    QVERIFY(frame->isSelected());
    // The anchor is read back from the frame because it may differ slightly from the point sent.
    // The expected rectangle is built from it rather than from (50, 50).
    const QPointF anchor = frame->pressResizePtF();
    QVERIFY((anchor - QPointF(50, 50)).manhattanLength() < 2);
    session.send(m_crop.data(), QEvent::MouseMove, 0, QPointF(50, 50) + by);
    // The release may come outside every page.
    QMouseEvent release = session.mouseEvent(QEvent::MouseButtonRelease, QPoint(-5, -5));
    QVERIFY(m_crop->mouseReleaseOutsideNoneItem(&release));
    QCOMPARE(frame->cropRectF(), size.isEmpty() ? frame->pageImageRectF() : QRectF(anchor, size));
    QVERIFY(!frame->isDrawing());
    // A finished drawing resets the anchor to the origin. The whole-page row makes no claim about
    // it.
    if (!size.isEmpty())
        QCOMPARE(frame->pressResizePtF(), QPointF(0, 0));
}

void tst_CropPage::buttonsStayInTheView()
{
    DocSession session;
    QVERIFY(open(session));
    PageItem *page = session.page(0);
    CropPage *frame = CropPage::of(page);
    frame->restoreCropRectF(QRectF(100, 100, 200, 100));
    page->SetSelected(true);
    CropBtnWidget *buttons = m_crop->GetCropBtnWidget();
    QVERIFY(buttons->isVisible());
    QCOMPARE(buttons->pageItemOf(), page);
    // Beside the top-right corner, 10 right and 15 down.
    const QPoint corner = session.view->mapFromScene(page->mapToScene(QPointF(300, 100))) +
                          session.view->viewport()->pos();
    // mapFromScene() gives viewport coordinates, and adding the viewport's position turns them
    // into the view's, in which the buttons are placed. One pixel is allowed for rounding.
    QVERIFY((buttons->pos() - (corner + QPoint(10, 15))).manhattanLength() <= 1);

    // Scrolled out of view: hidden; dragging hides them too.
    frame->SetResizing(true);
    // The flag is set by itself here, so the update is called by hand to make the buttons react to
    // it.
    frame->UpdateBtnWidgetPos();
    QVERIFY(!buttons->isVisible());
    frame->SetResizing(false);
    session.view->verticalScrollBar()->setValue(session.view->verticalScrollBar()->maximum());
    // The signal is emitted by hand so that the buttons are placed again for the new scroll
    // position.
    emit session.view->sigUpdateCropBtnPos();
    QVERIFY(!buttons->isVisible());

    // Leaving the mode hides them.
    session.view->verticalScrollBar()->setValue(0);
    emit session.view->sigUpdateCropBtnPos();
    QVERIFY(buttons->isVisible());
    // The spy has to exist before the mode is left, or it would miss the signal.
    QSignalSpy ended(m_crop.data(), &CropModeManager::endCropMode);
    session.controller->exitCurrentMode();
    QVERIFY(!buttons->isVisible());
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(0).toBool(), false);
}

// The size label is read on the screen: drawn at 250 % it has the pixel size it has at 100 %, and still sits just
// above the frame's top-left corner.
void tst_CropPage::sizeLabelKeepsItsSizeAtEveryZoom()
{
    DocSession session;
    QVERIFY(open(session));
    PageItem *page = session.page(0);
    CropPage *frame = CropPage::of(page);
    frame->restoreCropRectF(QRectF(100, 100, 200, 200));
    frame->SetPageImageRectF(page->boundingRect());
    page->SetSelected(true);
    const QRect plain = paintedLabel(frame, 1.0);
    const QRect zoomed = paintedLabel(frame, 2.5);
    // Without this check a label that was never found would give two null boxes, and the size
    // comparisons would pass on them.
    QVERIFY(plain.width() > 40 && plain.height() > 10);
    QVERIFY(std::abs(zoomed.width() - plain.width()) <= 1);
    QVERIFY(std::abs(zoomed.height() - plain.height()) <= 1);
    // The frame's left edge is at 100 * 2.5 = 250, and the label starts one pixel further right.
    QVERIFY(std::abs(zoomed.left() - 251) <= 1);
    // The label ends 5 pixels above the frame's top at 250. The further 1 is there because
    // QRect::bottom() is the last row inside the box, so 244 is expected.
    QVERIFY(std::abs(zoomed.bottom() - (250 - 5 - 1)) <= 1);
}

void tst_CropPage::sizeLabelSitsAtTheFrameOnScaledScreens_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1") << qreal(1.0);
    QTest::newRow("1.5") << qreal(1.5);
    QTest::newRow("2") << qreal(2.0);
}

// On a scaled screen the label keeps its place just above the frame's top-left corner, scaled with the rest of the
// screen, and its size in screen pixels.
void tst_CropPage::sizeLabelSitsAtTheFrameOnScaledScreens()
{
    QFETCH(qreal, ratio);
    DocSession session;
    QVERIFY(open(session));
    PageItem *page = session.page(0);
    CropPage *frame = CropPage::of(page);
    frame->restoreCropRectF(QRectF(100, 100, 200, 200));
    frame->SetPageImageRectF(page->boundingRect());
    page->SetSelected(true);
    const QRect plain = paintedLabel(frame, 1.0);
    // The page 40 right and 30 down in the view, at 150 %: the frame's corner at (190, 180) screen pixels.
    const QRect scaled = paintedLabel(frame, 1.5, ratio, QPointF(40, 30));
    QVERIFY(plain.width() > 40 && plain.height() > 10);
    // At ratio 2 the left side is expected at (190 + 1) * 2 = 382 device pixels. The measured
    // value is printed on failure.
    QVERIFY2(std::abs(scaled.left() - (190 + 1) * ratio) <= 2, qPrintable(QString::number(scaled.left())));
    // Adding 1 to bottom() gives the row just below the label, a true edge that can be compared
    // with a scaled position: (180 - 5) * 2 = 350 at ratio 2.
    QVERIFY2(std::abs(scaled.bottom() + 1 - (180 - 5) * ratio) <= 2, qPrintable(QString::number(scaled.bottom())));
    // The size follows the screen's ratio alone; the 150 % zoom must not show in it.
    QVERIFY(std::abs(scaled.width() - plain.width() * ratio) <= 2);
    QVERIFY(std::abs(scaled.height() - plain.height() * ratio) <= 2);
}

// The Q_OBJECT class is defined in a source file rather than a header, so its moc output is
// included after it.
VYX_TEST_MAIN(tst_CropPage)
#include "tst_croppage.moc"
