#include "editsession.h"
#include "support/testenv.h"

#include "app/enginelocker.h"
#include "document/bus/signalcenter.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/iparagraph.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

using edittest::Session;

namespace {

PDSDK_FloatBox boxOf(IParagraph *paragraph)
{
    EngineLocker lock;
    PDSDK_FloatBox box;
    paragraph->getBox(&box);
    return box;
}

float leftOf(IParagraph *p)
{
    const PDSDK_FloatBox b = boxOf(p);
    return std::min(b.points[0].x, b.points[3].x);
}

float centreXOf(IParagraph *p)
{
    const PDSDK_FloatBox b = boxOf(p);
    return (b.points[1].x + b.points[3].x) / 2;
}

// The top edge: a moved paragraph's box is laid out again and its bottom may differ, its top follows the move.
float topOf(IParagraph *p)
{
    const PDSDK_FloatBox b = boxOf(p);
    return b.points[3].y;
}

// One word per paragraph at each text origin, far enough apart to stay separate paragraphs.
QByteArray words(const QList<QPointF> &origins)
{
    QByteArray content;
    for (const QPointF &o : origins)
        content += "BT /F1 12 Tf " + QByteArray::number(o.x(), 'f', 5) + ' ' + QByteArray::number(o.y(), 'f', 5)
                 + " Td (Ab) Tj ET\n";
    return content;
}

} // namespace

class tst_CellArrangeCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        edittest::installMakers();
        QVERIFY(m_dir.isValid());
    }

    // Cells selected on a page: the panel's signals reach only that page; align left leaves the cells already
    // within tolerance alone; undo moves back only what moved.
    void alignLeft()
    {
        const QString pdf = PdfFixtures::writeContents(m_dir.path(), "left.pdf",
                                                       {words({{10, 700}, {10.00001, 600}, {40, 500}})});
        Session s;
        QVERIFY(s.openDocument(pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        QCOMPARE(s.page(0)->editItems().size(), 3);
        QList<IParagraph *> p;
        QList<PDSDK_FloatBox> before;
        for (int i = 0; i < 3; ++i) {
            p.append(s.cell(0, i)->paragraph());
            before.append(boxOf(p.last()));
        }
        QVERIFY(qAbs(leftOf(p[2]) - leftOf(p[0]) - 30) < 0.01);
        // Nothing selected yet: nothing pushed.
        Q_EMIT s.edit()->onSelectItems(s.page(0));
        s.page(0)->cancelEditStatus();
        Q_EMIT s.controller->signalCenter()->editObjAlignChange(0);
        QCOMPARE(s.controller->undoStack()->count(), 0);

        s.edit()->onSelectItems(s.page(0));
        Q_EMIT s.controller->signalCenter()->editObjAlignChange(0);
        QCOMPARE(s.controller->undoStack()->count(), 1);
        QCOMPARE(boxOf(p[0]).points[0].x, before[0].points[0].x);
        QCOMPARE(boxOf(p[1]).points[0].x, before[1].points[0].x);
        QVERIFY(qAbs(leftOf(p[2]) - leftOf(p[0])) < 0.01);
        QCOMPARE(boxOf(p[2]).points[3].y, before[2].points[3].y);
        s.controller->undoStack()->undo();
        QVERIFY(qAbs(leftOf(p[2]) - before[2].points[0].x) < 0.01);
        QCOMPARE(boxOf(p[1]).points[0].x, before[1].points[0].x);
    }

    void distribute_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<QPointF>>("origins");
        QTest::addColumn<int>("middle"); // the paragraph that moves
        QTest::addColumn<double>("shift");
        // Centres 10, 70, 30 (as origins of equal words): sorted 10, 30, 70, the middle goes from 30 to 40.
        QTest::newRow("horizontally") << 0 << QList<QPointF>{{100, 700}, {160, 600}, {120, 500}} << 2 << 10.0;
        // Centres 700, 650, 500: the middle goes to 600.
        QTest::newRow("vertically") << 1 << QList<QPointF>{{100, 700}, {100, 650}, {100, 500}} << 1 << -50.0;
    }

    // The outer cells stay; the inner one is centred between them; undo puts it back.
    void distribute()
    {
        QFETCH(int, mode);
        QFETCH(QList<QPointF>, origins);
        QFETCH(int, middle);
        QFETCH(double, shift);
        const QString pdf = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("spread%1.pdf").arg(mode),
                                                       {words(origins)});
        Session s;
        QVERIFY(s.openDocument(pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        QCOMPARE(s.page(0)->editItems().size(), 3);
        IParagraph *moved = nullptr;
        QList<float> centres;
        for (int i = 0; i < 3; ++i) {
            IParagraph *paragraph = s.cell(0, i)->paragraph();
            const float c = mode == 0 ? centreXOf(paragraph) : topOf(paragraph);
            if (qAbs(c - float(mode == 0 ? origins.at(middle).x() : origins.at(middle).y()))
                < qAbs(c - float(mode == 0 ? origins.at(0).x() : origins.at(0).y())) + 100 && i == middle)
                moved = paragraph;
            centres.append(c);
        }
        QVERIFY(moved);
        const float start = mode == 0 ? centreXOf(moved) : topOf(moved);
        s.edit()->onSelectItems(s.page(0));
        Q_EMIT s.controller->signalCenter()->editObjDistributeChange(mode);
        QCOMPARE(s.controller->undoStack()->count(), 1);
        const float now = mode == 0 ? centreXOf(moved) : topOf(moved);
        QVERIFY2(qAbs(now - start - float(shift)) < 0.01, qPrintable(QString::number(now - start)));
        s.controller->undoStack()->undo();
        QVERIFY(qAbs((mode == 0 ? centreXOf(moved) : topOf(moved)) - start) < 0.01);
    }

    // A tall paragraph whose top is below a short one's but whose centre is above it: sorted by the centres that
    // are spaced, the short ones are the outer two and stay, and the tall one moves to the middle (sorted by top
    // edges, the tall one would stay and the short one would move past it).
    void distributeShortAndTall()
    {
        const QByteArray content = "BT /F1 72 Tf 100 600 Td (Ab) Tj ET\n"
                                   "BT /F1 12 Tf 300 630 Td (Cd) Tj ET\n"
                                   "BT /F1 12 Tf 100 300 Td (Ef) Tj ET\n";
        const QString pdf = PdfFixtures::writeContents(m_dir.path(), "tall.pdf", {content});
        Session s;
        QVERIFY(s.openDocument(pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        QCOMPARE(s.page(0)->editItems().size(), 3);
        IParagraph *tall = nullptr;
        QList<IParagraph *> shorts;
        for (int i = 0; i < 3; ++i) {
            IParagraph *p = s.cell(0, i)->paragraph();
            const PDSDK_FloatBox b = boxOf(p);
            if (b.points[3].y - b.points[0].y > 40)
                tall = p;
            else
                shorts.append(p);
        }
        QVERIFY(tall);
        QCOMPARE(shorts.size(), 2);
        const auto centre = [](IParagraph *p) {
            const PDSDK_FloatBox b = boxOf(p);
            return (b.points[0].y + b.points[3].y) / 2;
        };
        // The order differs by edge and by centre.
        QVERIFY(topOf(tall) > topOf(shorts.at(0)) && topOf(tall) > topOf(shorts.at(1)));
        QVERIFY(centre(tall) < std::max(centre(shorts.at(0)), centre(shorts.at(1))));
        const float tallTop = topOf(tall);
        const float target = (centre(shorts.at(0)) + centre(shorts.at(1))) / 2;
        const float shift = target - centre(tall);
        const QList<float> shortTops = {topOf(shorts.at(0)), topOf(shorts.at(1))};

        s.edit()->onSelectItems(s.page(0));
        Q_EMIT s.controller->signalCenter()->editObjDistributeChange(1);
        QCOMPARE(s.controller->undoStack()->count(), 1);
        QCOMPARE(topOf(shorts.at(0)), shortTops.at(0));
        QCOMPARE(topOf(shorts.at(1)), shortTops.at(1));
        QVERIFY2(qAbs(topOf(tall) - tallTop - shift) < 0.01, qPrintable(QString::number(topOf(tall) - tallTop)));
        s.controller->undoStack()->undo();
        QVERIFY(qAbs(topOf(tall) - tallTop) < 0.01);
    }

    // Flips and quarter turns apply at the push and turn back on undo; a turn swaps the box's sides. The text's
    // first caret (upper left) ends on the side of the box centre that the turn seen on screen brings it to.
    void flipAndRotate_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("side"); // -1 left of the centre, 1 right of it
        QTest::newRow("horizontal flip") << 0 << 1;
        QTest::newRow("vertical flip") << 1 << -1;
        QTest::newRow("clockwise") << 2 << 1;
        QTest::newRow("anticlockwise") << 3 << -1;
    }

    void flipAndRotate()
    {
        QFETCH(int, which);
        QFETCH(int, side);
        const QString pdf = PdfFixtures::writePages(m_dir.path(), "turn.pdf", PdfFixtures::knownTextPages(1));
        Session s;
        QVERIFY(s.openDocument(pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        EditCellItem *cell = s.cell(0, 0);
        IParagraph *paragraph = cell->paragraph();
        const auto caretAt0 = [paragraph] {
            EngineLocker lock;
            PDSDK_FloatPoint top, bottom;
            paragraph->getCaretPoints(0, &top, &bottom);
            return QPointF(top.x, top.y);
        };
        const QPointF caret = caretAt0();
        const PDSDK_FloatBox box = boxOf(paragraph);
        const double width = box.points[1].x - box.points[0].x;
        cell->setMoveCheck(true);
        s.edit()->connectPageItemSignals(s.page(0), true);
        SignalCenter *hub = s.controller->signalCenter().data();
        switch (which) {
        case 0: Q_EMIT hub->editObjHFlip(); break;
        case 1: Q_EMIT hub->editObjVFlip(); break;
        case 2: Q_EMIT hub->editObjClockwiseRotate(); break;
        default: Q_EMIT hub->editObjAntiClockwiseRotate(); break;
        }
        QCOMPARE(s.controller->undoStack()->count(), 1);
        QVERIFY(caretAt0() != caret);
        const PDSDK_FloatBox now = boxOf(paragraph);
        const double centreX = (now.points[0].x + now.points[1].x + now.points[2].x + now.points[3].x) / 4;
        QCOMPARE(caretAt0().x() > centreX ? 1 : -1, side);
        if (which >= 2) {
            const PDSDK_FloatBox turned = boxOf(paragraph);
            const double height = std::max({turned.points[0].y, turned.points[1].y, turned.points[2].y,
                                            turned.points[3].y})
                                - std::min({turned.points[0].y, turned.points[1].y, turned.points[2].y,
                                            turned.points[3].y});
            QVERIFY(qAbs(height - width) < 0.5);
        }
        s.controller->undoStack()->undo();
        QVERIFY(QLineF(caretAt0(), caret).length() < 0.01);
        s.controller->undoStack()->redo();
        QVERIFY(caretAt0() != caret);
    }

private:
    QTemporaryDir m_dir;
};

VYX_TEST_MAIN(tst_CellArrangeCommands)
#include "tst_cellarrangecommands.moc"
