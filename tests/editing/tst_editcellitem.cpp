#include "editsession.h"
#include "support/testenv.h"

#include "app/enginelocker.h"
#include "document/bus/signalcenter.h"
#include "fixtures/pdffixtures.h"

#include <pdfengine/iparagraph.h>

#include <QSignalSpy>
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

} // namespace

class tst_EditCellItem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_pdf = edittest::startWithTextPages(m_dir, 2);
        QVERIFY(!m_pdf.isEmpty());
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
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        EditCellItem *cell = s.cell(0, 0);
        QVERIFY(cell);
        cell->setSize(6, 6);
        QCOMPARE(cell->handleAt(cell->contentRect().bottomRight() + offset), code);
    }

    // A press in the paragraph starts the text state with the caret at the character under the mouse, drawn once
    // the caret task answered; a press on a strip selects the cell as an object with the whole text as its range;
    // a drag of the strip asks for a move by the page-space change.
    void pressAndDrag()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        EditCellItem *cell = s.cell(0, 0);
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

    // Shift-free and extended caret moves, and the selection boxes following the range.
    void caretMovesAndSelection()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        EditCellItem *cell = s.cell(0, 0);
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

private:
    QTemporaryDir m_dir;
    QString m_pdf;
};

QTEST_MAIN(tst_EditCellItem)
#include "tst_editcellitem.moc"
