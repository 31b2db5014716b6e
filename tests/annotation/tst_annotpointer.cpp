#include "annotsession.h"
#include "document/pdfbase.h"
#include "support/testenv.h"

#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QPolygonF>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using annottest::Session;

namespace {

// The first text line of the fixture pages, in page-item coordinates: from x 72, around y 68.
const QRectF kLine(72, 60, 100, 14);
const QPointF kOnLine(100, 67);
// Far from any text and annotation.
const QPointF kBlank(400, 500);

QSharedPointer<vyx::AnnotData> makeMarkup(Session &s, int type, const QRectF &line = kLine)
{
    auto chars = QSharedPointer<vyx::AnnotChars>::create();
    chars->type = vyx::AnnotationType(type);
    chars->charRects = {line};
    chars->rect = line.adjusted(-6, -6, 6, 6);
    chars->color = QColor(240, 150, 40);
    chars->popup = QSharedPointer<vyx::AnnotPopup>::create();
    s.annot->saveAnnot(chars);
    return chars;
}

QSharedPointer<vyx::AnnotData> makeSticker(Session &s, const QString &png, const QRectF &rect)
{
    auto sticker = QSharedPointer<vyx::AnnotSticker>::create();
    sticker->imagePath = png;
    sticker->rect = rect;
    sticker->popup = QSharedPointer<vyx::AnnotPopup>::create();
    s.annot->saveAnnot(sticker);
    return sticker;
}

bool contains(const Session &s, void *handle)
{
    QMutexLocker locker(&annottest::engineLock());
    return s.find(0, handle) != nullptr;
}

// A pointer move over page 0 through the view, waited for until the hover answer is in.
bool rest(Session &s, QPointF itemPoint)
{
    QCursor::setPos(s.view->viewport()->mapToGlobal(s.at(0, itemPoint)));
    QTest::mouseMove(s.view->viewport(), s.at(0, itemPoint));
    return s.answered();
}

// The press as a user's: the pointer is there first (what the window system reports at once), the hover answer for
// it may not be in yet.
void press(Session &s, QPointF itemPoint)
{
    QCursor::setPos(s.view->viewport()->mapToGlobal(s.at(0, itemPoint)));
    QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(0, itemPoint));
}

void release(Session &s, QPointF itemPoint)
{
    QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(0, itemPoint));
}

// Sends a right click's menu event at a point of page 0; what acts on the popped-up menu runs while it is open.
// The text of every menu that opened is returned.
QStringList contextMenu(Session &s, QPointF itemPoint, const QString &choose)
{
    QStringList shown;
    const QPoint at = s.at(0, itemPoint);
    QCursor::setPos(s.view->viewport()->mapToGlobal(at));
    auto closer = std::make_shared<std::function<void()>>();
    *closer = [&shown, choose, closer] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            QTimer::singleShot(10, *closer);
            return;
        }
        QStringList entries;
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            if (!action->isVisible() || action->isSeparator())
                continue;
            entries << action->text();
            if (action->text() == choose)
                chosen = action;
        }
        shown << entries.join(QLatin1Char('|'));
        menu->close();
        if (chosen)
            chosen->trigger();
    };
    QTimer::singleShot(0, *closer);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, s.view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(s.view->viewport(), &event);
    QCoreApplication::processEvents();
    return shown;
}

} // namespace

// What the pointer does on annotations through the page view: a press picks the annotation or starts a text
// selection by what lies under the press itself, and the right-click menu acts on the annotation under it.
class tst_AnnotPointer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_pdf = annottest::startWithTextPages(m_dir, 1);
        QVERIFY(!m_pdf.isEmpty());
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        m_png = m_dir.filePath(QStringLiteral("sticker.png"));
        QVERIFY(image.save(m_png));
    }
    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void pressPicksMarkup_data();
    void pressPicksMarkup();
    void menuActsOnTheAnnotationUnderThePointer_data();
    void menuActsOnTheAnnotationUnderThePointer();
    void otherProgramsBoxAndNote();
    void quickDragSelectsText();
    void boxOnTurnedPage_data();
    void boxOnTurnedPage();
    void dragOnAMarkupJustMade_data();
    void dragOnAMarkupJustMade();
    void stickerHandleKeepsItsCursor();

private:
    QTemporaryDir m_dir;
    QString m_pdf;
    QString m_png;
};

void tst_AnnotPointer::pressPicksMarkup_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("tool");
    QTest::addColumn<bool>("rested"); // the pointer's hover answer came in before the press
    QTest::addColumn<bool>("held");   // no release before the checks
    const QList<QPair<const char *, int>> kinds = {{"highlight", vyx::AnnotHighlight},
                                                   {"underline", vyx::AnnotUnderline},
                                                   {"strike-out", vyx::AnnotStrikethrough},
                                                   {"squiggly", vyx::AnnotTilde}};
    for (const auto &kind : kinds) {
        QTest::addRow("%s, read mode, click", kind.first) << kind.second << int(PDFModeRead) << 0 << true << false;
        QTest::addRow("%s, read mode, pressed at once", kind.first)
            << kind.second << int(PDFModeRead) << 0 << false << false;
        QTest::addRow("%s, read mode, press and hold", kind.first)
            << kind.second << int(PDFModeRead) << 0 << true << true;
        QTest::addRow("%s, select tool, click", kind.first)
            << kind.second << int(PDFModeAnnot) << int(vyx::AnnotNone) << true << false;
        QTest::addRow("%s, select tool, press and hold", kind.first)
            << kind.second << int(PDFModeAnnot) << int(vyx::AnnotNone) << false << true;
        QTest::addRow("%s, its own tool, click", kind.first)
            << kind.second << int(PDFModeAnnot) << kind.second << true << false;
    }
}

// A press on an existing markup selects it and shows its float bar, and Delete then removes it.
void tst_AnnotPointer::pressPicksMarkup()
{
    QFETCH(int, type);
    QFETCH(int, mode);
    QFETCH(int, tool);
    QFETCH(bool, rested);
    QFETCH(bool, held);
    Session s;
    QVERIFY(s.open(m_pdf));
    s.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.view.data()));
    QSharedPointer<vyx::AnnotData> made = makeMarkup(s, type);
    QVERIFY(made->handle);
    if (mode == PDFModeAnnot)
        s.controller->setMode(PDFModeAnnot, tool);
    QCOMPARE(s.controller->currentMode(), mode);
    QVERIFY(rest(s, kBlank));
    if (rested) {
        QVERIFY(rest(s, kOnLine));
        // Resting on a markup in the read mode previews it with an item over it.
        if (mode == PDFModeRead)
            QVERIFY(s.read->previewItem(0) && s.read->previewItem(0)->isVisible());
    }
    press(s, kOnLine);
    if (!held)
        release(s, kOnLine);
    QVERIFY(s.answered());

    QSharedPointer<vyx::AnnotData> selected = s.annot->getSelectAnnot();
    QVERIFY(selected);
    QCOMPARE(selected->handle, made->handle);
    QVERIFY(s.annot->annotFloatBarIsShow());
    if (held)
        release(s, kOnLine);
    QTest::keyClick(s.view.data(), Qt::Key_Delete);
    QTRY_VERIFY(!contains(s, made->handle));
}

void tst_AnnotPointer::menuActsOnTheAnnotationUnderThePointer_data()
{
    QTest::addColumn<bool>("stickerFirst"); // a sticker selected before the right click
    QTest::addColumn<QString>("choose");
    QTest::newRow("markup just made, pointer still") << false << QStringLiteral("Delete");
    QTest::newRow("sticker selected before: delete") << true << QStringLiteral("Delete");
    QTest::newRow("sticker selected before: open pop-up") << true << QStringLiteral("Open Pop-up note");
}

// The right-click menu is the annotation menu of the annotation under the pointer and acts on it, however the
// selection and the last hover answer stood.
void tst_AnnotPointer::menuActsOnTheAnnotationUnderThePointer()
{
    QFETCH(bool, stickerFirst);
    QFETCH(QString, choose);
    Session s;
    QVERIFY(s.open(m_pdf));
    QSharedPointer<vyx::AnnotData> sticker;
    if (stickerFirst) {
        sticker = makeSticker(s, m_png, QRectF(300, 300, 80, 40));
        QVERIFY(sticker->handle);
        s.annot->setSelectAnnot(sticker);
    }
    // The pointer rests where the markup will be; the markup is made after the hover answer came in.
    QVERIFY(rest(s, kOnLine));
    QSharedPointer<vyx::AnnotData> made = makeMarkup(s, vyx::AnnotHighlight);
    QVERIFY(made->handle);
    const int before = s.annotCount(0);

    const QStringList menus = contextMenu(s, kOnLine, choose);
    QCOMPARE(menus.size(), 1);
    QVERIFY2(menus.first().contains(QStringLiteral("Open Pop-up note")), qPrintable(menus.first()));
    if (choose == QStringLiteral("Delete")) {
        // Deleting ends the selection.
        QVERIFY(s.annotCount(0) < before);
        QVERIFY(!contains(s, made->handle));
        if (sticker)
            QVERIFY(contains(s, sticker->handle));
    } else {
        QVERIFY(s.annot->getSelectAnnot());
        QCOMPARE(s.annot->getSelectAnnot()->handle, made->handle);
        const QHash<void *, QWidget *> notes = s.page(0)->annotNoteHash();
        QVERIFY(notes.contains(made->handle));
        QVERIFY(!sticker || !notes.contains(sticker->handle));
    }
}

// A text box and a sticky note that another program wrote are picked by a press: the text box shows its selected
// item, the note is selected with its float bar and opens its note window on a double click.
void tst_AnnotPointer::otherProgramsBoxAndNote()
{
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("others.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >>",
         "<< /Type /Annot /Subtype /FreeText /Rect [100 600 300 650] /Contents (Typed elsewhere) "
         "/DA (0 0 1 rg /Helv 12 Tf) >>",
         "<< /Type /Annot /Subtype /Text /Rect [400 600 420 620] /Contents (A note) /Name /Comment /C [1 1 0] >>"},
        "/Root 1 0 R");
    Session s;
    QVERIFY(s.open(file));
    // Page points: y grows upwards from the bottom of the 792-point page.
    const QPointF inBox(200, 792 - 625);
    const QPointF onNote(410, 792 - 610);

    press(s, inBox);
    release(s, inBox);
    QVERIFY(s.answered());
    QSharedPointer<vyx::AnnotData> box = s.annot->getSelectAnnot();
    QVERIFY(box);
    QCOMPARE(int(box->type), int(vyx::AnnotTextbox));
    QSharedPointer<QGraphicsItem> item = s.page(0)->outerFrameHash()->value(box->handle);
    QVERIFY(item && item->isVisible() && item->isSelected());

    press(s, onNote);
    release(s, onNote);
    QVERIFY(s.answered());
    QSharedPointer<vyx::AnnotData> note = s.annot->getSelectAnnot();
    QVERIFY(note);
    QCOMPARE(int(note->type), int(vyx::AnnotTextType));
    QCOMPARE(note->contents, QStringLiteral("A note"));
    QVERIFY(s.annot->annotFloatBarIsShow());

    QTest::mouseDClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(0, onNote));
    QVERIFY(s.answered());
    QVERIFY(s.page(0)->annotNoteHash().contains(note->handle));
}

// A drag that starts on text selects it, whatever the last hover answer said: the press finds the character under
// itself.
void tst_AnnotPointer::quickDragSelectsText()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    const double y = PdfFixtures::knownTextLineY(0);
    QVERIFY(rest(s, kBlank));
    QCOMPARE(s.read->charRectHash().value(0).size(), 0);
    press(s, QPointF(74, y));
    QTest::mouseMove(s.view->viewport(), s.at(0, QPointF(150, y)));
    QVERIFY(s.answered());
    release(s, QPointF(150, y));
    QVERIFY(s.answered());
    QCOMPARE(s.read->selectedPages(), QList<int>{0});
    QVERIFY(!s.read->charRectHash().value(0).isEmpty());
}

void tst_AnnotPointer::boxOnTurnedPage_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QByteArray>("annot");
    const QByteArray stamp = "<< /Type /Annot /Subtype /Stamp /Name /Approved /Rect [100 500 300 600] >>";
    const QByteArray freeText =
        "<< /Type /Annot /Subtype /FreeText /Rect [100 500 300 600] /Contents (Typed) /DA (0 0 1 rg /Helv 12 Tf) >>";
    for (int rotation : {0, 90, 180, 270}) {
        QTest::addRow("sticker, turned %d", rotation) << rotation << stamp;
        QTest::addRow("text box, turned %d", rotation) << rotation << freeText;
    }
}

// On a page turned by any quarter, the selected sticker's or text box's frame and handles stand on the annotation
// as the page shows it, a press inside finds it, and a move is written to the file as it was seen.
void tst_AnnotPointer::boxOnTurnedPage()
{
    QFETCH(int, rotation);
    QFETCH(QByteArray, annot);
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("turned-%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag()).remove(' ')),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " + QByteArray::number(rotation) +
             " /Annots [4 0 R] >>",
         annot},
        "/Root 1 0 R");
    Session s;
    QVERIFY(s.open(file));
    PageItem *page = s.page(0);
    // The engine annotation's rectangle as the page item shows it: the bounding box of its corners.
    auto shown = [&s, page]() {
        QMutexLocker locker(&annottest::engineLock());
        IPage *engine = s.controller->getPageHandle(0);
        IAnnotation *a = s.annotAt(0, 0);
        const PDSDK_FloatRect r = a ? a->getRect() : PDSDK_FloatRect{};
        QPolygonF corners;
        for (PDSDK_FloatPoint c : {PDSDK_FloatPoint{r.x1, r.y1}, PDSDK_FloatPoint{r.x2, r.y1},
                                   PDSDK_FloatPoint{r.x2, r.y2}, PDSDK_FloatPoint{r.x1, r.y2}}) {
            PDFBase::transformPoint(engine, c, false, page->boundingRect());
            corners << QPointF(c.x, c.y);
        }
        return corners.boundingRect();
    };
    auto describe = [](const QRectF &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    auto near = [](QPointF a, QPointF b) { return QLineF(a, b).length() < 1.0; };
    const QRectF before = shown();
    QVERIFY(!before.isEmpty());
    press(s, before.center());
    release(s, before.center());
    QVERIFY(s.answered());
    QSharedPointer<vyx::AnnotData> selected = s.annot->getSelectAnnot();
    QVERIFY(selected);
    auto *box = dynamic_cast<AnnotBoxItem *>(s.page(0)->outerFrameHash()->value(selected->handle).data());
    QVERIFY(box && box->isVisible() && box->isSelected());
    const QRectF frame(box->BBoxPos(), box->annotBBoxSize());
    QVERIFY2(near(frame.topLeft(), before.topLeft()) && near(frame.bottomRight(), before.bottomRight()),
             qPrintable(describe(frame) + " over " + describe(before)));
    // The handles sit on the frame's corners, the top-left one at the top left.
    const double inset = box->margin() / 2;
    const QPointF topLeft = box->mapToParent(box->handleRect(AnnotBoxItem::HandleTopLeft).center());
    const QPointF bottomRight = box->mapToParent(box->handleRect(AnnotBoxItem::HandleBottomRight).center());
    QVERIFY(near(topLeft, before.topLeft() - QPointF(inset, inset)));
    QVERIFY(near(bottomRight, before.bottomRight() + QPointF(inset, inset)));
    QVERIFY(s.view->items(s.at(0, before.topLeft() + QPointF(4, 4))).contains(box));

    // Moved by the body: the file's rectangle follows what was seen.
    const QPointF step(30, 20);
    const QPointF grip = before.center() + QPointF(before.width() / 4, 0);
    press(s, grip);
    QTest::mouseMove(s.view->viewport(), s.at(0, grip + step / 2));
    QTest::mouseMove(s.view->viewport(), s.at(0, grip + step));
    release(s, grip + step);
    QVERIFY(s.answered());
    const QRectF after = shown();
    const QRectF moved(box->BBoxPos(), box->annotBBoxSize());
    QVERIFY2(near(after.topLeft(), before.topLeft() + step) && near(after.bottomRight(), before.bottomRight() + step),
             qPrintable(describe(after) + " after a move from " + describe(before)));
    QVERIFY2(near(moved.topLeft(), after.topLeft()) && near(moved.bottomRight(), after.bottomRight()),
             qPrintable(describe(moved) + " over " + describe(after)));
    // Undone, the record holds the box first seen again.
    s.stack()->undo();
    QVERIFY(near(shown().topLeft(), before.topLeft()));
    QVERIFY2(near(selected->rect.topLeft(), before.topLeft()) &&
                 near(selected->rect.bottomRight(), before.bottomRight()),
             qPrintable(describe(selected->rect) + " instead of " + describe(before)));
}

void tst_AnnotPointer::dragOnAMarkupJustMade_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("clickedAway"); // a click away from the markup before the drag
    QTest::newRow("highlight tool, at once") << int(PDFModeAnnot) << false;
    QTest::newRow("highlight tool, after a click away") << int(PDFModeAnnot) << true;
    QTest::newRow("read mode, at once") << int(PDFModeRead) << false;
    QTest::newRow("read mode, after a click away") << int(PDFModeRead) << true;
}

// A drag that starts on a markup just made, while its item stands over it, does what a drag on that markup does
// later: with the tool armed it marks the dragged text as well, in the read mode it selects the text.
void tst_AnnotPointer::dragOnAMarkupJustMade()
{
    QFETCH(int, mode);
    QFETCH(bool, clickedAway);
    Session s;
    QVERIFY(s.open(m_pdf));
    s.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.view.data()));
    const double y = PdfFixtures::knownTextLineY(0);
    auto drag = [&s, y](double from, double to) {
        press(s, QPointF(from, y));
        QTest::mouseMove(s.view->viewport(), s.at(0, QPointF((from + to) / 2, y)));
        QVERIFY(s.answered());
        QTest::mouseMove(s.view->viewport(), s.at(0, QPointF(to, y)));
        QVERIFY(s.answered());
        release(s, QPointF(to, y));
        QVERIFY(s.answered());
    };
    if (mode == PDFModeAnnot) {
        s.controller->setMode(PDFModeAnnot, vyx::AnnotHighlight);
        drag(74, 120);
    } else {
        drag(74, 120);
        s.annot->setNewAnnotFromRead(vyx::AnnotHighlight, false);
    }
    QCOMPARE(s.stack()->count(), 1);
    QVERIFY(s.annot->charsItemIsExit());
    if (clickedAway) {
        press(s, kBlank);
        release(s, kBlank);
        QVERIFY(s.answered());
    }
    QCOMPARE(s.controller->currentMode(), mode);

    drag(100, 170);
    if (mode == PDFModeAnnot) {
        QCOMPARE(s.stack()->count(), 2);
    } else {
        QCOMPARE(s.read->selectedPages(), QList<int>{0});
        QRectF selected;
        for (const QRectF &r : s.read->charRectHash().value(0))
            selected |= r.normalized();
        QVERIFY2(selected.left() < 105 && selected.right() > 160,
                 qPrintable(QStringLiteral("%1 to %2").arg(selected.left()).arg(selected.right())));
    }
}

// Over a selected sticker's handle the pointer keeps the handle's cursor once the hover answer for it is in.
void tst_AnnotPointer::stickerHandleKeepsItsCursor()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    QSharedPointer<vyx::AnnotData> sticker = makeSticker(s, m_png, QRectF(300, 300, 80, 40));
    press(s, QPointF(340, 320));
    release(s, QPointF(340, 320));
    QVERIFY(s.answered());
    auto *box = dynamic_cast<AnnotBoxItem *>(s.page(0)->outerFrameHash()->value(sticker->handle).data());
    QVERIFY(box && box->isVisible());
    const QPointF handle = box->mapToParent(box->handleRect(AnnotBoxItem::HandleTopLeft).center());
    QVERIFY(rest(s, handle));
    QCOMPARE(s.view->viewport()->cursor().shape(), Qt::SizeFDiagCursor);
}

VYX_TEST_MAIN(tst_AnnotPointer)
#include "tst_annotpointer.moc"
