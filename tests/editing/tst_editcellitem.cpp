#include "editsession.h"
#include "support/testenv.h"

#include "app/enginelocker.h"
#include "document/bus/signalcenter.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/iparagraph.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QResource>
#include <QStyleOptionGraphicsItem>
#include <QSignalSpy>
#include <QUndoStack>
#include <QTemporaryDir>
#include <QtTest>

using edittest::Session;

namespace {

QString text(EditCellItem *cell)
{
    EngineLocker lock;
    const std::u32string t = cell->paragraph()->getText(-1, -1);
    return QString::fromUcs4(t.data(), qsizetype(t.size()));
}

// The paragraph's box in page space (y upwards).
QRectF boxOf(EditCellItem *cell)
{
    EngineLocker lock;
    PDSDK_FloatBox box;
    cell->paragraph()->getBox(&box);
    QPolygonF quad;
    for (const PDSDK_FloatPoint &p : box.points)
        quad << QPointF(p.x, p.y);
    return quad.boundingRect();
}

} // namespace

class tst_EditCellItem : public QObject
{
    Q_OBJECT
    // The fixture open in content editing, and its first cell; null when that fails.
    EditCellItem *editFirstCell(Session &s)
    {
        if (!s.openDocument(m_pdf, 1.0))
            return nullptr;
        s.controller->setMode(PDFModeEdit, EditContent);
        return s.settled() ? s.cell(0, 0) : nullptr;
    }

private slots:
    void initTestCase()
    {
        m_pdf = edittest::startWithTextPages(m_dir, 2);
        QVERIFY(!m_pdf.isEmpty());
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
    }

    void geometry_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSizeF>("item");
        QTest::addColumn<QRectF>("content");
        QTest::addColumn<double>("handle");
        QTest::addColumn<QRectF>("rotate");
        QTest::newRow("100 %") << 1.0 << QSizeF(200, 100) << QRectF(5, 29, 190, 66) << 10.0 << QRectF(92, 0, 16, 16);
        QTest::newRow("200 %") << 2.0 << QSizeF(195, 83) << QRectF(2.5, 14.5, 190, 66) << 5.0
                               << QRectF(93.5, 0, 8, 8);
    }

    // Handles, strips and the stem keep their size on screen; the content is the paragraph's box.
    void geometry()
    {
        QFETCH(double, scale);
        QFETCH(QSizeF, item);
        QFETCH(QRectF, content);
        QFETCH(double, handle);
        QFETCH(QRectF, rotate);
        Session s;
        QVERIFY(s.openDocument(m_pdf, scale));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        EditCellItem *cell = s.cell(0, 0);
        QVERIFY(cell);
        cell->setSize(190, 66);
        QCOMPARE(cell->boundingRect(), QRectF(QPointF(0, 0), item));
        QCOMPARE(cell->contentRect(), content);
        QCOMPARE(cell->rotateRect(), rotate);
        const QMap<int, QRectF> handles = cell->handleRects();
        QCOMPARE(handles.keys(), QList<int>({1, 2, 3, 4, 6, 8, 9, 12}));
        const QRectF side(0, 0, handle, handle);
        QCOMPARE(handles.value(3), side.translated(content.topLeft() - side.center()));
        QCOMPARE(handles.value(12), side.translated(content.bottomRight() - side.center()));
        QCOMPARE(handles.value(2), side.translated(QPointF(content.center().x(), content.top()) - side.center()));
        QCOMPARE(handles.value(4), side.translated(QPointF(content.right(), content.center().y()) - side.center()));
        const QList<QRectF> strips = cell->moveStrips();
        QCOMPARE(strips.size(), 4);
        QCOMPARE(strips.at(0), QRectF(0, content.top() - handle / 2, item.width(), handle / 2));
        QCOMPARE(strips.at(1).width(), handle / 2);
    }

    void handlePriority_data()
    {
        QTest::addColumn<QPointF>("offset"); // from the content's bottom-right corner
        QTest::addColumn<int>("code");
        QTest::newRow("corner over both edges") << QPointF(-1, -1) << 12;
        QTest::newRow("bottom-left corner") << QPointF(-6, 1) << 9;
        QTest::newRow("below, right strip") << QPointF(4, -7) << 6;
    }

    // Handles of a small box overlap: the highest code under the point wins.
    void handlePriority()
    {
        QFETCH(QPointF, offset);
        QFETCH(int, code);
        Session s;
        EditCellItem *cell = editFirstCell(s);
        QVERIFY(cell);
        cell->setSize(6, 6);
        QCOMPARE(cell->handleAt(cell->contentRect().bottomRight() + offset), code);
    }

    // A one-line paragraph at a small zoom lies wholly under its edge handles: a press on its text places the
    // caret, the first as well as the next, while the handles still take presses outside the text.
    void pressOnSmallParagraphText()
    {
        Session s;
        EditCellItem *cell = editFirstCell(s);
        QVERIFY(cell);
        cell->setSize(190, 10);
        const QPointF middle = cell->contentRect().center();
        QVERIFY(cell->handleAt(middle) != 0);
        const QPoint at = s.view->mapFromScene(cell->mapToScene(middle));
        for (int press = 0; press < 2; ++press) {
            QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QVERIFY(cell->isEditCheck());
            QVERIFY(!cell->isMoveCheck());
        }
        // The part of a handle outside the text still takes the press.
        const QRectF top = cell->handleRects().value(2);
        const QPoint above = s.view->mapFromScene(cell->mapToScene(QPointF(top.center().x(), top.top() + 1)));
        QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, above);
        QCOMPARE(cell->activeHandle(), 2);
        QVERIFY(cell->isMoveCheck());
        QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, above);
    }

    void frameFollowsBox_data()
    {
        QTest::addColumn<bool>("newBlock");
        QTest::newRow("paragraph of the page") << false;
        QTest::newRow("new empty block") << true;
    }

    // A paragraph's cell covers its box whatever the panel's font size, so a click on its text reaches it and no
    // frame reaches over the line above; an empty new block is as tall as the panel's font, from the box's bottom.
    void frameFollowsBox()
    {
        QFETCH(bool, newBlock);
        Session s;
        QVERIFY(s.openDocument(m_pdf, 2.0));
        // Larger than the page's 12-point lines.
        const float panelSize = 24.0f;
        connect(s.controller->signalCenter().data(), &SignalCenter::textPropertyFromPanel, this,
                [panelSize](TextProperty *p) { p->fontSize = panelSize; });
        s.controller->setMode(PDFModeEdit, newBlock ? EditAddText : EditContent);
        QVERIFY(s.settled());
        EditCellItem *cell = s.cell(0, 0);
        QVERIFY(cell);
        if (newBlock) {
            const QSharedPointer<PageEditCell> block = s.edit()->createEditItem(s.page(0), s.at(0, QPointF(100, 400)));
            QVERIFY(block);
            cell = EditCellItem::fromCell(block.data());
        } else {
            cell->updatePosSize();
        }
        const QRectF box = cell->boxToPageItem();
        const QRectF frame = cell->mapRectToParent(cell->contentRect());
        QString got;
        QDebug(&got) << "frame" << frame << "box" << box;
        QVERIFY2(qAbs(frame.left() - box.left()) < 0.01 && qAbs(frame.width() - box.width()) < 0.01, qPrintable(got));
        QVERIFY2(qAbs(frame.bottom() - box.bottom()) < 0.01, qPrintable(got));
        QVERIFY2(qAbs(frame.height() - (newBlock ? double(panelSize) : box.height())) < 0.01, qPrintable(got));
        if (newBlock)
            return;
        QVERIFY(box.height() < double(panelSize));
        // Just above the text: not this cell.
        const QPoint above = s.view->mapFromScene(s.page(0)->mapToScene(QPointF(box.center().x(), box.top() - 2)));
        QVERIFY(s.view->itemAt(above) != cell);
        const QPoint inside = s.view->mapFromScene(s.page(0)->mapToScene(box.center()));
        QCOMPARE(s.view->itemAt(inside), static_cast<QGraphicsItem *>(cell));
    }

    // A press in the paragraph starts the text state with the caret at the character under the mouse, drawn once
    // the caret task answered; a press on a strip selects the cell as an object with the whole text as its range;
    // a drag of the strip asks for a move by the page-space change.
    void pressAndDrag()
    {
        Session s;
        EditCellItem *cell = editFirstCell(s);
        QVERIFY(cell && cell->isVisible());
        QVERIFY(text(cell).startsWith(QStringLiteral("Alpha")));
        QSignalSpy enable(s.controller->signalCenter().data(), &SignalCenter::editPropViewEnable);
        QSignalSpy format(s.controller->signalCenter().data(), &SignalCenter::textPropertyFromItem);
        const QRectF content = cell->contentRect();
        // Clear of the handles: 30 units into the first line.
        const QPointF click(content.left() + 30, content.center().y());
        const QPoint inside = s.view->mapFromScene(cell->mapToScene(click));
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, inside);
        QVERIFY(cell->isEditCheck());
        QVERIFY(cell->anchorIndex() > 0);
        QCOMPARE(enable.count(), 1);
        QVERIFY(enable.at(0).at(0).toBool());
        QVERIFY(cell->inputWidget());
        QTRY_VERIFY(!cell->caretTop().isNull());
        QVERIFY(qAbs(cell->caretTop().x() - click.x()) < 6.0);
        QTRY_COMPARE(format.count(), 1);
        QCOMPARE(format.at(0).at(0).value<TextProperty>().fontSize, 12.0f);

        // The top strip away from the corner and edge handles.
        const QPointF onStrip(20, cell->moveStrips().at(0).center().y());
        QCOMPARE(cell->handleAt(onStrip), int(EditCellItem::MoveStrip));
        const QPoint strip = s.view->mapFromScene(cell->mapToScene(onStrip));
        QSignalSpy move(s.controller->signalCenter().data(), &SignalCenter::moveParagraphItems);
        QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, strip);
        QVERIFY(cell->isMoveCheck());
        QVERIFY(!cell->isEditCheck());
        QVERIFY(!cell->inputWidget());
        QCOMPARE(cell->anchorIndex(), 0);
        QCOMPARE(cell->movingIndex(), cell->caretMaxValue());
        QTest::mouseMove(s.view->viewport(), strip + QPoint(30, 10));
        QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, strip + QPoint(30, 10));
        QCOMPARE(move.count(), 1);
        QCOMPARE(move.at(0).at(1).toFloat(), 30.0f);
        QCOMPARE(move.at(0).at(2).toFloat(), -10.0f);

        // A press on the page leaves every state.
        s.page(0)->cancelEditStatus();
        QVERIFY(!cell->isMoveCheck());
        QVERIFY(!cell->isSelected());
    }

    // A click into the text after a field of the panel took the keys places the caret and takes the keys back: the
    // next Return breaks the line at the click and replaces nothing that was selected before.
    void clickTakesKeysFromPanel()
    {
        Session s;
        EditCellItem *cell = editFirstCell(s);
        QVERIFY(cell);
        // A field in the same window, as the panel's size field is.
        s.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.view->window()));
        QLineEdit field(s.view->window());
        field.show();
        const QRectF content = cell->contentRect();
        const auto toView = [&](const QPointF &item) { return s.view->mapFromScene(cell->mapToScene(item)); };
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          toView(QPointF(content.left() + 30, content.center().y())));
        cell->updateCaretIndex(0, 5);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(cell->inputWidget()));
        field.setFocus();
        QTRY_VERIFY(field.hasFocus());
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          toView(QPointF(content.left() + 60, content.center().y())));
        QVERIFY(!cell->hasSelection());
        const int caret = cell->anchorIndex();
        QVERIFY(caret > 5);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(cell->inputWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(field.text(), QString());
        QVERIFY(text(cell).startsWith(QStringLiteral("Alpha")));
        QCOMPARE(text(cell).indexOf(QLatin1Char('\n')), caret);
    }

    // A click on a zoom button of the window's bars while the text is edited leaves the keys with the text: the
    // button takes no focus, so the click hands it to the page around the view, as a tab page does.
    void zoomButtonKeepsTheKeys_data()
    {
        QTest::addColumn<bool>("in");
        QTest::newRow("zoom in") << true;
        QTest::newRow("zoom out") << false;
    }

    void zoomButtonKeepsTheKeys()
    {
        QFETCH(bool, in);
        Session s;
        EditCellItem *cell = editFirstCell(s);
        QVERIFY(cell);
        QWidget page;
        page.setFocusPolicy(Qt::ClickFocus);
        auto *layout = new QVBoxLayout(&page);
        auto *zoom = new QPushButton(QStringLiteral("zoom"), &page);
        zoom->setFocusPolicy(Qt::NoFocus);
        connect(zoom, &QPushButton::clicked, s.view.data(), in ? &DocumentView::zoomIn : &DocumentView::zoomOut);
        layout->addWidget(s.view.data());
        layout->addWidget(zoom);
        // The session owns the view.
        const auto release = qScopeGuard([&] { s.view->setParent(nullptr); });
        page.resize(800, 700);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QVERIFY(s.settled());
        const QRectF content = cell->contentRect();
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          s.view->mapFromScene(cell->mapToScene(QPointF(content.left() + 30, content.center().y()))));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(cell->inputWidget()));
        const int caret = cell->anchorIndex();
        const double before = s.view->getScale();
        QTest::mouseClick(zoom, Qt::LeftButton);
        QVERIFY(s.view->getScale() != before);
        QVERIFY(s.settled());
        QVERIFY(cell->inputWidget());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(cell->inputWidget()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Z"));
        QCOMPARE(text(cell).mid(caret, 1), QStringLiteral("Z"));
    }

    // Home and End move the caret to its line's start and end, Shift with them selects; the window's Home and End
    // (the first and last page) do not take them while the text is edited.
    void lineKeysMoveTheCaret()
    {
        Session s;
        EditCellItem *cell = editFirstCell(s);
        QVERIFY(cell);
        s.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.view->window()));
        int pageKeys = 0;
        for (const QKeySequence &key : {QKeySequence(Qt::Key_Home), QKeySequence(Qt::Key_End)}) {
            auto *shortcut = new QShortcut(key, s.view->window());
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, [&pageKeys] { ++pageKeys; });
        }
        const QRectF content = cell->contentRect();
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          s.view->mapFromScene(cell->mapToScene(QPointF(content.left() + 30, content.center().y()))));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(cell->inputWidget()));
        const int inside = cell->anchorIndex();
        QVERIFY(inside > 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        const int end = cell->anchorIndex();
        QVERIFY(end > inside);
        const QString all = text(cell);
        QVERIFY2(end >= all.size() || all.at(end) == QLatin1Char('\n') || all.at(end) == QLatin1Char(' '),
                 qPrintable(all.mid(end, 5)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ShiftModifier);
        QCOMPARE(cell->anchorIndex(), end);
        QCOMPARE(cell->movingIndex(), 0);
        QVERIFY(cell->hasSelection());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(cell->anchorIndex(), end);
        QVERIFY(!cell->hasSelection());
        QCOMPARE(pageKeys, 0);
        // A character beyond the first 65536 comes as one key with two UTF-16 units.
        const QString face = QString::fromUcs4(U"\U0001F600", 1);
        QKeyEvent wide(QEvent::KeyPress, 0, Qt::NoModifier, face);
        QApplication::sendEvent(QApplication::focusWidget(), &wide);
        QCOMPARE(text(cell).mid(end, 2), face);
    }

    // Shift-free and extended caret moves, and the selection boxes following the range.
    void caretMovesAndSelection()
    {
        Session s;
        EditCellItem *cell = editFirstCell(s);
        QVERIFY(cell);
        cell->setInsertMode(cell->mapToParent(cell->contentRect().topLeft() + QPointF(1, 5)), true);
        QVERIFY(cell->isEditCheck());
        QCOMPARE(cell->anchorIndex(), 0);
        cell->moveCaret(1, true);
        cell->moveCaret(1, true);
        QCOMPARE(cell->anchorIndex(), 0);
        QCOMPARE(cell->movingIndex(), 2);
        QCOMPARE(cell->selectBoxes().size(), 1);
        QVERIFY(cell->selectBoxes().at(0).width() > 5);
        cell->moveCaret(1, false);
        QCOMPARE(cell->anchorIndex(), 3);
        QCOMPARE(cell->movingIndex(), 3);
        QVERIFY(cell->selectBoxes().isEmpty());
        cell->selectAllText();
        QCOMPARE(cell->movingIndex(), cell->caretMaxValue());
    }

    void dragHandles_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QPoint>("drag"); // view pixels, y down
        // How far the box's left, top, right and bottom sides move in page space (y up), as x, y, width, height.
        QTest::addColumn<QRectF>("change");
        QTest::newRow("left edge") << 1 << QPoint(-20, 7) << QRectF(-20, 0, 0, 0);
        QTest::newRow("right edge") << 4 << QPoint(20, -7) << QRectF(0, 0, 20, 0);
        QTest::newRow("top edge") << 2 << QPoint(9, -10) << QRectF(0, 10, 0, 10);
        QTest::newRow("top-left corner") << 3 << QPoint(-20, -10) << QRectF(-20, 10, 0, 10);
        QTest::newRow("bottom-right corner") << 12 << QPoint(20, 15) << QRectF(0, 0, 20, 0);
        QTest::newRow("bottom-left corner") << 9 << QPoint(-20, 15) << QRectF(-20, 0, 0, 0);
    }

    // A drag of an edge or corner handle is one step at the release: the left and right sides follow the pointer
    // (the text is laid out again), the top edge moves the paragraph; the height is the text's own. Undo puts the
    // box back.
    void dragHandles()
    {
        QFETCH(int, handle);
        QFETCH(QPoint, drag);
        QFETCH(QRectF, change);
        Session s;
        EditCellItem *cell = editFirstCell(s);
        QVERIFY(cell);
        const auto toView = [&](const QPointF &item) { return s.view->mapFromScene(cell->mapToScene(item)); };
        const QRectF content = cell->contentRect();
        // Into the text first: the handles take presses only then.
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          toView(QPointF(content.left() + 30, content.center().y())));
        QVERIFY(cell->isEditCheck());
        const QRectF before = boxOf(cell);
        const QPoint press = toView(cell->handleRects().value(handle).center());
        QUndoStack *stack = s.controller->undoStack().data();
        QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, press);
        QCOMPARE(cell->activeHandle(), handle);
        QVERIFY(cell->isMoveCheck());
        QTest::mouseMove(s.view->viewport(), press + drag / 2);
        QTest::mouseMove(s.view->viewport(), press + drag);
        QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, press + drag);
        QCOMPARE(stack->count(), 1);
        const QRectF after = boxOf(cell);
        const auto near = [](double a, double b) { return qAbs(a - b) < 0.75; };
        const QString got = QStringLiteral("%1 %2 %3 %4")
                                .arg(after.left() - before.left())
                                .arg(after.bottom() - before.bottom())
                                .arg(after.right() - before.right())
                                .arg(after.top() - before.top());
        // In page space (y up) a QRectF's bottom is the box's top side.
        QVERIFY2(near(after.left() - before.left(), change.x()), qPrintable(got));
        QVERIFY2(near(after.bottom() - before.bottom(), change.y()), qPrintable(got));
        QVERIFY2(near(after.right() - before.right(), change.width()), qPrintable(got));
        QVERIFY2(near(after.top() - before.top(), change.height()), qPrintable(got));
        // The cell follows the box.
        QVERIFY(qAbs(cell->contentRect().width() - after.width()) < 0.01);
        stack->undo();
        const QRectF undone = boxOf(cell);
        QVERIFY(near(undone.left(), before.left()) && near(undone.right(), before.right()));
        QVERIFY(near(undone.top(), before.top()) && near(undone.bottom(), before.bottom()));
    }

    // Once the cell is being worked on, its rotate handle is drawn: an outlined disc with the rotate picture.
    void rotateHandleDrawn()
    {
        Session s;
        EditCellItem *cell = editFirstCell(s);
        QVERIFY(cell);
        const auto inHandle = [cell] {
            QImage image(cell->boundingRect().size().toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            QStyleOptionGraphicsItem option;
            static_cast<QGraphicsItem *>(cell)->paint(&painter, &option, nullptr);
            painter.end();
            int drawn = 0;
            const QRect handle = cell->rotateRect().toAlignedRect().intersected(image.rect());
            for (int y = handle.top(); y <= handle.bottom(); ++y) {
                for (int x = handle.left(); x <= handle.right(); ++x)
                    drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            }
            return drawn;
        };
        QCOMPARE(inHandle(), 0);
        cell->setMoveCheck(true);
        // Most of the disc is covered.
        QVERIFY2(inHandle() > cell->rotateRect().width() * cell->rotateRect().height() / 2,
                 qPrintable(QString::number(inHandle())));
    }

    void rotateHandle_data()
    {
        QTest::addColumn<double>("turn"); // clockwise on screen, from the handle straight above the centre
        QTest::addColumn<bool>("turned");
        QTest::newRow("quarter clockwise") << 90.0 << true;
        QTest::newRow("quarter anticlockwise") << -90.0 << true;
        QTest::newRow("eighth clockwise") << 45.0 << true;
        QTest::newRow("released where pressed") << 0.0 << false;
    }

    // Over the rotate handle the cursor is the drawn rotate image; a drag on it turns the paragraph about its
    // centre by the angle the pointer swept, as one command at the release; the cell then covers the turned box;
    // undo turns it back and redo again.
    void rotateHandle()
    {
        QFETCH(double, turn);
        QFETCH(bool, turned);
        Session s;
        EditCellItem *cell = editFirstCell(s);
        QVERIFY(cell);
        IParagraph *paragraph = cell->paragraph();
        const auto toView = [&](const QPointF &item) { return s.view->mapFromScene(cell->mapToScene(item)); };
        const auto toItem = [&](const QPoint &view) { return cell->mapFromScene(s.view->mapToScene(view)); };
        const auto caretAt0 = [paragraph] {
            EngineLocker lock;
            PDSDK_FloatPoint top, bottom;
            paragraph->getCaretPoints(0, &top, &bottom);
            return QPointF(top.x, top.y);
        };
        const QRectF content = cell->contentRect();
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          toView(QPointF(content.left() + 30, content.center().y())));
        QVERIFY(cell->isEditCheck());

        const QPointF handle = cell->rotateRect().center();
        // From inside the text first: a move to where the pointer already is sends nothing.
        QTest::mouseMove(s.view->viewport(), toView(content.center()));
        QTest::mouseMove(s.view->viewport(), toView(handle));
        QTRY_COMPARE(cell->cursor().shape(), Qt::BitmapCursor);
        QVERIFY(!cell->cursor().pixmap().isNull());

        const QPointF centre = content.center();
        const double reach = centre.y() - handle.y();
        const double radians = qDegreesToRadians(turn);
        const QPointF target = turned ? centre + reach * QPointF(std::sin(radians), -std::cos(radians)) : handle;
        const QPoint press = toView(handle);
        const QPoint drag = toView(target);
        // The angle the pointer swept at whole view pixels, clockwise on screen (y downwards).
        const QPointF u = toItem(press) - centre;
        const QPointF v = toItem(drag) - centre;
        const double swept = std::atan2(u.x() * v.y() - u.y() * v.x(), u.x() * v.x() + u.y() * v.y());
        const auto bounds = [paragraph] {
            EngineLocker lock;
            PDSDK_FloatBox box;
            paragraph->getBox(&box);
            QPolygonF quad;
            for (const PDSDK_FloatPoint &p : box.points)
                quad << QPointF(p.x, p.y);
            return quad.boundingRect();
        };
        const QPointF boxCentre = bounds().center();
        // Page-item units per page-space unit.
        const double units = content.width() / bounds().width();
        const QPointF caret = caretAt0();
        QUndoStack *stack = s.controller->undoStack().data();

        QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, press);
        QCOMPARE(cell->activeHandle(), int(EditCellItem::RotateHandle));
        QVERIFY(cell->isMoveCheck());
        QTest::mouseMove(s.view->viewport(), drag);
        QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, drag);
        if (!turned) {
            QCOMPARE(stack->count(), 0);
            QCOMPARE(caretAt0(), caret);
            return;
        }
        QCOMPARE(stack->count(), 1);
        // Page space has y upwards: a clockwise turn takes (x, y) to (x cos + y sin, y cos - x sin).
        const QPointF r = caret - boxCentre;
        const QPointF expected = boxCentre
            + QPointF(r.x() * std::cos(swept) + r.y() * std::sin(swept),
                      r.y() * std::cos(swept) - r.x() * std::sin(swept));
        QVERIFY2(QLineF(caretAt0(), expected).length() < 0.05,
                 qPrintable(QStringLiteral("%1,%2").arg(caretAt0().x()).arg(caretAt0().y())));
        // The cell covers the turned box (laid out again, so measured, not derived from the old one).
        const QRectF turnedBox = bounds();
        QVERIFY(qAbs(cell->contentRect().width() - turnedBox.width() * units) < 0.01);
        QVERIFY(qAbs(cell->contentRect().height() - turnedBox.height() * units) < 0.01);

        stack->undo();
        QVERIFY(QLineF(caretAt0(), caret).length() < 0.01);
        QVERIFY(qAbs(cell->contentRect().width() - content.width()) < 0.01);
        stack->redo();
        QVERIFY(QLineF(caretAt0(), expected).length() < 0.05);
    }

private:
    QTemporaryDir m_dir;
    QString m_pdf;
};

VYX_TEST_MAIN(tst_EditCellItem)
#include "tst_editcellitem.moc"
