#include "editsession.h"
#include "support/testenv.h"

#include "app/enginelocker.h"
#include "document/bus/signalcenter.h"
#include "editing/paragraphcommands.h"
#include "fixtures/pdffixtures.h"

#include <pdfengine/iparagraph.h>

#include <QKeyEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

using edittest::Session;

namespace {

QString textOf(IParagraph *paragraph)
{
    EngineLocker lock;
    const std::u32string t = paragraph->getText(-1, -1);
    return QString::fromUcs4(t.data(), qsizetype(t.size()));
}

// The box's upper-left corner in page space.
QPointF cornerOf(IParagraph *paragraph)
{
    EngineLocker lock;
    PDSDK_FloatBox box;
    paragraph->getBox(&box);
    return QPointF(box.points[3].x, box.points[3].y);
}

QRectF boxOf(IParagraph *paragraph)
{
    EngineLocker lock;
    PDSDK_FloatBox box;
    paragraph->getBox(&box);
    return QRectF(QPointF(box.points[0].x, box.points[0].y), QPointF(box.points[2].x, box.points[2].y)).normalized();
}

QString pdfText(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

void typeInto(EditCellItem *cell, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(cell->inputWidget(), &key);
    }
}

} // namespace

class tst_EditModeInput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_pdf = edittest::startWithTextPages(m_dir, 2);
        QVERIFY(!m_pdf.isEmpty());
    }

    // In add text a left click on the page makes a block in insert mode; a second one on the same page records
    // the page once; a right click makes none; leaving add text keeps the blocks as cells of the parsed page.
    void addTextBlocks()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditAddText);
        QVERIFY(s.settled());
        const int paragraphs = int(s.page(0)->editItems().size());
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(0, QPointF(100, 400)));
        QCOMPARE(s.page(0)->addItems().size(), 1);
        EditCellItem *block = EditCellItem::fromCell(s.page(0)->addItems().constFirst().data());
        QVERIFY(block->isEditCheck());
        QVERIFY(block->isInsertMode());
        QCOMPARE(s.edit()->addTextPages(), QList<int>{0});
        typeInto(block, QStringLiteral("Hi"));
        QCOMPARE(textOf(block->paragraph()), QStringLiteral("Hi"));
        QVERIFY(qAbs(block->boxToPageItem().left() - 100) < 2.0);

        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(0, QPointF(100, 500)));
        QCOMPARE(s.page(0)->addItems().size(), 2);
        QCOMPARE(s.edit()->addTextPages(), QList<int>{0});
        QTest::mouseClick(s.view->viewport(), Qt::RightButton, Qt::NoModifier, s.at(0, QPointF(100, 600)));
        QCOMPARE(s.page(0)->addItems().size(), 2);

        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.page(0)->addItems().isEmpty());
        QCOMPARE(s.page(0)->editItems().size(), paragraphs + 2);
    }

    // Three selected cells deleted with the Delete key: one repaint request of the page text, the cells hidden
    // without paragraphs; undo binds each cell to its own paragraph again; redo deletes again.
    void deleteSelectedCells()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        PageItem *page = s.page(0);
        QCOMPARE(page->editItems().size(), 3);
        QList<IParagraph *> paragraphs;
        for (const auto &c : page->editItems())
            paragraphs.append(EditCellItem::fromCell(c.data())->paragraph());
        // The press on a cell makes the page the active one.
        EditCellItem *first = s.cell(0, 0);
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          s.view->mapFromScene(first->mapToScene(first->contentRect().center())));
        QCOMPARE(s.view->getActivePageIndex(), 0);
        QSignalSpy enable(s.controller->signalCenter().data(), &SignalCenter::editDistributeEnableChange);
        Q_EMIT s.controller->signalCenter()->selectParagraphItems(page);
        QCOMPARE(page->getMoveCheckCellList().size(), 3);
        QCOMPARE(enable.count(), 1);
        QVERIFY(enable.at(0).at(0).toBool());
        int counted = 0;
        Q_EMIT s.controller->signalCenter()->moveCheckItemCount(&counted);
        QCOMPARE(counted, 3);

        QSignalSpy parse(s.controller->signalCenter().data(), &SignalCenter::needParsePages);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        del.ignore();
        s.edit()->keyPressInside(&del);
        QVERIFY(del.isAccepted());
        QCOMPARE(s.controller->undoStack()->count(), 1);
        QCOMPARE(parse.count(), 1);
        QCOMPARE(parse.at(0).at(0).value<QList<int>>(), QList<int>{0});
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!s.cell(0, i)->paragraph());
            QVERIFY(!s.cell(0, i)->isVisible());
        }
        s.controller->undoStack()->undo();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(s.cell(0, i)->paragraph(), paragraphs.at(i));
            QVERIFY(s.cell(0, i)->isVisible());
            QVERIFY(!textOf(paragraphs.at(i)).isEmpty());
        }
        s.controller->undoStack()->redo();
        QVERIFY(!s.cell(0, 1)->paragraph());

        // Nothing selected: the key is left to the view.
        s.controller->undoStack()->undo();
        page->cancelEditStatus();
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        again.ignore();
        s.edit()->keyPressInside(&again);
        QVERIFY(!again.isAccepted());
        QCOMPARE(s.controller->undoStack()->index(), 0);
    }

    // A move applies once at the push and goes back on undo; no move pushes nothing; a resize of the right edge
    // widens the box and undo restores it over repeated cycles.
    void moveAndResize()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        EditCellItem *cell = s.cell(0, 0);
        IParagraph *paragraph = cell->paragraph();
        const QPointF corner = cornerOf(paragraph);
        cell->setMoveCheck(true);
        QUndoStack *stack = s.controller->undoStack().data();
        Q_EMIT s.controller->signalCenter()->moveParagraphItems(s.page(0), 0.0f, 0.0f);
        QCOMPARE(stack->count(), 0);
        const QPointF cellBefore = cell->pos();
        Q_EMIT s.controller->signalCenter()->moveParagraphItems(s.page(0), 10.0f, -5.0f);
        QCOMPARE(stack->count(), 1);
        QCOMPARE(cornerOf(paragraph), corner + QPointF(10, -5));
        QCOMPARE(cell->pos(), cellBefore + QPointF(10, 5));
        stack->undo();
        QCOMPARE(cornerOf(paragraph), corner);
        QCOMPARE(cell->pos(), cellBefore);
        stack->redo();
        QCOMPARE(cornerOf(paragraph), corner + QPointF(10, -5));
        stack->undo();
        const QRectF unmoved = boxOf(paragraph);

        stack->push(new VYXEdit::ParagraphResizeCommand(1, 20.0f, 0.0, cell));
        const QRectF wider = boxOf(paragraph);
        QVERIFY(qAbs(wider.width() - unmoved.width() - 20) < 0.5);
        QCOMPARE(wider.left(), unmoved.left());
        for (int cycle = 0; cycle < 3; ++cycle) {
            stack->undo();
            QCOMPARE(boxOf(paragraph), unmoved);
            stack->redo();
            QCOMPARE(boxOf(paragraph), wider);
        }
    }

    // As a user would: type into a paragraph, add a block, delete another paragraph, save as, and read it back.
    void savedEditsReadBack()
    {
        const QString saved = m_dir.filePath(QStringLiteral("edited.pdf"));
        {
            Session s;
            QVERIFY(s.openDocument(m_pdf, 1.0));
            s.controller->setMode(PDFModeEdit, EditContent);
            QVERIFY(s.settled());
            EditCellItem *cell = s.cell(0, 0);
            cell->setInsertMode(cell->mapToParent(cell->contentRect().center()), true);
            cell->updateCaretIndex(5, -1);
            typeInto(cell, QStringLiteral("Q"));
            EditCellItem *gone = s.cell(0, 2);
            gone->setMoveCheck(true);
            Q_EMIT s.controller->signalCenter()->deleteParagraphItems(s.page(0));
            s.controller->setMode(PDFModeEdit, EditAddText);
            QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(0, QPointF(80, 300)));
            QCOMPARE(s.page(0)->addItems().size(), 1);
            typeInto(EditCellItem::fromCell(s.page(0)->addItems().constFirst().data()), QStringLiteral("Added"));
            QSignalSpy finished(s.controller.data(), &DocBusinessController::saveFileFinish);
            s.controller->onSaveAsFile(m_pdf, saved, SaveAsUser);
            QVERIFY(finished.wait(30000));
        }
        const QString text = pdfText(saved).split(QLatin1Char('\f')).value(0).simplified();
        QVERIFY2(text.contains(QStringLiteral("AlphaQ beta gamma P0")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Added")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("eta theta")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("delta epsilon")), qPrintable(text));
    }

private:
    QTemporaryDir m_dir;
    QString m_pdf;
};

QTEST_MAIN(tst_EditModeInput)
#include "tst_editmodeinput.moc"
