#include "editsession.h"
#include "support/testenv.h"

#include "app/enginelocker.h"
#include "app/pdfcommon.h"
#include "document/bus/signalcenter.h"
#include "document/pdfdocument.h"
#include "editing/editpropview.h"
#include "editing/pagerange.h"
#include "editing/paragraphcommands.h"
#include "fixtures/pdffixtures.h"
#include "support/popupmenu.h"
#include "support/testmain.h"

#include <pdfengine/iparagraph.h>

#include <QApplication>
#include <QCursor>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QProcess>
#include <QResource>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <functional>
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

// Where a press on a cell's text lands: 30 units into its first line, clear of the handles.
QPoint textPoint(const Session &s, EditCellItem *cell)
{
    const QRectF content = cell->contentRect();
    return s.view->mapFromScene(cell->mapToScene(QPointF(content.left() + 30, content.center().y())));
}

void typeInto(EditCellItem *cell, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(cell->inputWidget(), &key);
    }
}

// Opens path in the edit mode and types text at index 5 of page 1's first paragraph: its cell, or null.
EditCellItem *openAndType(Session &s, const QString &path, const QString &text)
{
    if (!s.openDocument(path, 1.0))
        return nullptr;
    s.controller->setMode(PDFModeEdit, EditContent);
    if (!s.settled())
        return nullptr;
    EditCellItem *cell = s.cell(0, 0);
    cell->setInsertMode(cell->mapToParent(cell->contentRect().center()), true);
    cell->updateCaretIndex(5, -1);
    typeInto(cell, text);
    return cell;
}

} // namespace

class tst_EditModeInput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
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

    void newBlockTypesInThePanelsFormat_data()
    {
        QTest::addColumn<float>("panelSize"); // 0: no panel answers
        QTest::addColumn<float>("typedSize");
        QTest::newRow("panel naming no font yet") << 16.0f << 16.0f;
        QTest::newRow("no panel") << 0.0f << 12.0f;
    }

    // Text typed into a new block takes the size the panel shows (the block's frame is already that tall), also
    // while the panel names no font yet; with no panel, 12 points.
    void newBlockTypesInThePanelsFormat()
    {
        QFETCH(float, panelSize);
        QFETCH(float, typedSize);
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        if (panelSize > 0.0f)
            connect(s.controller->signalCenter().data(), &SignalCenter::textPropertyFromPanel, this,
                    [panelSize](TextProperty *p) {
                        p->fontSize = panelSize;
                        p->color = 0xFF000000u;
                    });
        s.controller->setMode(PDFModeEdit, EditAddText);
        QVERIFY(s.settled());
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(0, QPointF(100, 400)));
        QCOMPARE(s.page(0)->addItems().size(), 1);
        EditCellItem *block = EditCellItem::fromCell(s.page(0)->addItems().constFirst().data());
        typeInto(block, QStringLiteral("Hi"));
        QCOMPARE(textOf(block->paragraph()), QStringLiteral("Hi"));
        EngineLocker lock;
        QCOMPARE(block->paragraph()->getFontSize(0), typedSize);
        QVERIFY(block->paragraph()->getFont(0));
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
        QSignalSpy panel(s.controller->signalCenter().data(), &SignalCenter::editPropViewEnable);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        del.ignore();
        s.edit()->keyPressInside(&del);
        QVERIFY(del.isAccepted());
        // The edit panel lets go with the deleted blocks.
        QVERIFY(!panel.isEmpty());
        QVERIFY(!panel.constLast().at(0).toBool());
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
            QVERIFY(openAndType(s, m_pdf, QStringLiteral("Q")));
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

    // A page whose dictionary the engine cannot read (nested deeper than its parser goes, which other readers
    // take) beside a normal page: add text makes no block on it and leaves the document unchanged, while an edit
    // of the normal page saves, in place and as a copy, and the unreadable page stays in the file as it was.
    void anUnreadablePageTakesNoEdit()
    {
        const QByteArray text = "BT /F1 14 Tf 20 150 Td (Readable page) Tj ET";
        const QByteArray deep = QByteArray(300, '[') + QByteArray(300, ']');
        const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 6 0 R "
                                ">> >> /Contents 4 0 R";
        const QString path = PdfFixtures::writeRaw(
            m_dir.path(), QStringLiteral("unreadable.pdf"),
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>", page + " >>",
             "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
             page + " /Junk " + deep + " >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
            "/Root 1 0 R");
        QVERIFY(!path.isEmpty());
        QCOMPARE(PdfFixtures::qpdfProblems(path), QString());
        const QString written = PdfCommon::PrefixFilePath(path, PdfCommon::SavePrefix);
        const QString copy = m_dir.filePath(QStringLiteral("unreadable-copy.pdf"));

        Session s;
        QVERIFY(s.openDocument(path, 1.0));
        s.controller->setMode(PDFModeEdit, EditAddText);
        QVERIFY(s.settled());
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(1, QPointF(60, 100)));
        // Nor does a paste with the pointer over it.
        QGuiApplication::clipboard()->setText(QStringLiteral("Pasted"));
        QCursor::setPos(s.view->viewport()->mapToGlobal(s.at(1, QPointF(60, 100))));
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
        paste.ignore();
        s.edit()->keyPressInside(&paste);
        QVERIFY(!paste.isAccepted());
        QVERIFY(s.page(1)->addItems().isEmpty());
        QVERIFY(s.edit()->addTextPages().isEmpty());
        QVERIFY(!s.controller->isModify());

        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(0, QPointF(60, 100)));
        QCOMPARE(s.page(0)->addItems().size(), 1);
        typeInto(EditCellItem::fromCell(s.page(0)->addItems().constFirst().data()), QStringLiteral("Added"));
        for (const QString &target : {QString(), copy}) {
            QSignalSpy finished(s.controller.data(), &DocBusinessController::saveFileFinish);
            if (target.isEmpty())
                s.controller->onSaveFile(SaveActionNone);
            else
                s.controller->onSaveAsFile(path, target, SaveAsUser);
            QVERIFY(finished.wait(30000));
            QCOMPARE(finished.last().first().value<DocSaveRspParam>().result, SaveResult::Saved);
            const QString out = target.isEmpty() ? written : target;
            QCOMPARE(PdfFixtures::qpdfProblems(out), QString());
            const QStringList pages = pdfText(out).split(QLatin1Char('\f'));
            QVERIFY2(pages.value(0).contains(QStringLiteral("Added")), qPrintable(pages.value(0)));
            QVERIFY2(pages.value(0).contains(QStringLiteral("Readable page")), qPrintable(pages.value(0)));
            QCOMPARE(PDFDocument::getPageCount(out), 2);
            // The unreadable page is still the one the file had, dictionary and all.
            QFile file(out);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains(page + " /Junk " + deep + " >>"));
        }
    }

    void editsAfterACopyReachTheNextSave_data()
    {
        QTest::addColumn<QString>("first"); // auto-save, save as (to another file) or save
        QTest::addColumn<QString>("then");  // type, type during the save, undo (a second letter), delete or move
        QTest::newRow("auto-save, type again") << "auto-save" << "type";
        QTest::newRow("auto-save, delete a paragraph") << "auto-save" << "delete";
        QTest::newRow("auto-save, move the typed one") << "auto-save" << "move";
        QTest::newRow("save as, type again") << "save as" << "type";
        QTest::newRow("save, type again") << "save" << "type";
        QTest::newRow("save, type while it runs") << "save" << "type during the save";
        QTest::newRow("save, type two and undo one") << "save" << "undo";
        QTest::newRow("save, move the typed one") << "save" << "move";
    }

    // A save, an auto-save or a save as of a copy writes the open paragraphs without the view reading the page
    // again: the edit box stays open with its caret where it was, and what is typed next (even while the save still
    // runs), undone or changed in the same open cells reaches the next save.
    void editsAfterACopyReachTheNextSave()
    {
        QFETCH(QString, first);
        QFETCH(QString, then);
        const QString path = m_dir.filePath(QStringLiteral("copied-%1.pdf").arg(QTest::currentDataTag()));
        QFile::remove(path);
        QVERIFY(QFile::copy(m_pdf, path));
        const QString written = PdfCommon::PrefixFilePath(path, PdfCommon::SavePrefix);
        Session s;
        const QPointer<EditCellItem> cell = openAndType(s, path, QStringLiteral("Q"));
        QVERIFY(cell);
        const bool typedDuring = then == QLatin1String("type during the save");
        if (first == QLatin1String("auto-save")) {
            s.controller->onAutoSave();
            QTRY_VERIFY_WITH_TIMEOUT(s.controller->pendingTasks().isEmpty(), 20000);
            QVERIFY(pdfText(PdfCommon::PrefixFilePath(path, PdfCommon::AutoSavePrefix)).contains("AlphaQ beta"));
        } else {
            QSignalSpy finished(s.controller.data(), &DocBusinessController::saveFileFinish);
            if (first == QLatin1String("save as"))
                s.controller->onSaveAsFile(
                    path, m_dir.filePath(QStringLiteral("copy-%1.pdf").arg(QTest::currentDataTag())), SaveAsUser);
            else
                s.controller->onSaveFile(SaveActionNone);
            // Queued behind the save, or waiting for it to let go of the engine.
            if (typedDuring)
                typeInto(cell, QStringLiteral("Z"));
            QVERIFY(finished.wait(30000));
            if (first == QLatin1String("save"))
                QVERIFY(pdfText(written).contains("AlphaQ"));
        }
        // The edit box stays open, its caret where it was.
        QVERIFY(cell);
        QVERIFY(s.cell(0, 0) == cell);
        QVERIFY(cell->isEditCheck());
        QCOMPARE(cell->currentCaretIndex(), typedDuring ? 7 : 6);
        if (then == QLatin1String("type")) {
            typeInto(cell, QStringLiteral("Z"));
        } else if (then == QLatin1String("undo")) {
            typeInto(cell, QStringLiteral("ZW"));
            QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
            QCoreApplication::sendEvent(cell->inputWidget(), &undo);
            QVERIFY2(textOf(cell->paragraph()).startsWith(QStringLiteral("AlphaQZ beta")),
                     qPrintable(textOf(cell->paragraph())));
        } else if (then == QLatin1String("delete")) {
            s.cell(0, 2)->setMoveCheck(true);
            Q_EMIT s.controller->signalCenter()->deleteParagraphItems(s.page(0));
        } else if (then == QLatin1String("move")) {
            cell->setMoveCheck(true);
            Q_EMIT s.controller->signalCenter()->moveParagraphItems(s.page(0), 0.0f, -200.0f);
        }
        QVERIFY(s.controller->isModify());
        QSignalSpy saved(s.controller.data(), &DocBusinessController::saveFileFinish);
        s.controller->onSaveFile(SaveActionNone);
        QVERIFY(saved.wait(30000));
        QCOMPARE(saved.last().first().value<DocSaveRspParam>().result, SaveResult::Saved);
        QVERIFY(!s.controller->isModify());
        QCOMPARE(PdfFixtures::qpdfProblems(written), QString());
        const QString text = pdfText(written).split(QLatin1Char('\f')).value(0).simplified();
        const bool typedZ = then.startsWith(QLatin1String("type")) || then == QLatin1String("undo");
        QVERIFY2(text.contains(typedZ ? "AlphaQZ beta" : "AlphaQ beta"), qPrintable(text));
        // The line written at the first save gave way to the one written now.
        QCOMPARE(text.count(QStringLiteral("beta gamma")), 1);
        QVERIFY2(text.contains(QStringLiteral("delta epsilon")), qPrintable(text));
        QCOMPARE(text.contains(QStringLiteral("eta theta")), then != QLatin1String("delete"));
        if (then == QLatin1String("move")) {
            // Moved 200 units down the page: below the paragraph that came after it.
            QVERIFY2(text.indexOf(QStringLiteral("AlphaQ beta")) > text.indexOf(QStringLiteral("delta epsilon")),
                     qPrintable(text));
        }
    }

    void aMoveStopsAtThePageEdge_data()
    {
        QTest::addColumn<QPointF>("by");
        QTest::addColumn<bool>("two");
        QTest::newRow("down past the bottom") << QPointF(0, -5000) << false;
        QTest::newRow("left past the edge") << QPointF(-5000, 0) << false;
        QTest::newRow("two cells down together") << QPointF(0, -5000) << true;
    }
    // Paragraphs dragged past the page stop at its edge, together and keeping their places to each other: text
    // moved off the page would be written there and be lost.
    void aMoveStopsAtThePageEdge()
    {
        QFETCH(QPointF, by);
        QFETCH(bool, two);
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        EditCellItem *first = s.cell(0, 0);
        EditCellItem *second = s.cell(0, 1);
        first->setMoveCheck(true);
        if (two)
            second->setMoveCheck(true);
        const QRectF firstBefore = boxOf(first->paragraph());
        const QRectF secondBefore = boxOf(second->paragraph());
        Q_EMIT s.controller->signalCenter()->moveParagraphItems(s.page(0), float(by.x()), float(by.y()));
        QCOMPARE(s.controller->undoStack()->count(), 1);
        const QRectF firstAfter = boxOf(first->paragraph());
        const QRectF moved = two ? firstAfter | boxOf(second->paragraph()) : firstAfter;
        const double edge = by.y() < 0 ? moved.top() : moved.left();
        QVERIFY2(qAbs(edge) < 0.5, qPrintable(QString::number(edge)));
        if (two)
            QVERIFY(QLineF(boxOf(second->paragraph()).topLeft() - firstAfter.topLeft(),
                           secondBefore.topLeft() - firstBefore.topLeft())
                        .length() < 0.01);
        else
            QCOMPARE(boxOf(second->paragraph()), secondBefore);
    }

    void aResizeStopsAtThePageEdge_data()
    {
        QTest::addColumn<int>("handle"); // the middle handle of the left (1) or the right (4) edge
        QTest::newRow("left edge past the left") << 1;
        QTest::newRow("right edge past the right") << 4;
    }
    // A paragraph's edge dragged past the page stops at the page's edge, as a move does; undo restores the box.
    void aResizeStopsAtThePageEdge()
    {
        QFETCH(int, handle);
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        PageItem *page = s.page(0);
        EditCellItem *cell = s.cell(0, 0);
        cell->setMoveCheck(true);
        const QRectF before = boxOf(cell->paragraph());
        const QRectF area = shownPageArea(page);
        QVERIFY(!area.isNull());
        const QPoint from = s.view->mapFromScene(cell->mapToScene(cell->handleRects().value(handle).center()));
        const QRectF pageInView = s.view->mapFromScene(page->sceneBoundingRect()).boundingRect();
        const QPoint to(handle == 1 ? int(pageInView.left()) - 20 : int(pageInView.right()) + 20, from.y());
        QVERIFY(s.view->viewport()->rect().contains(to));
        QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(s.view->viewport(), (from + to) / 2);
        QTest::mouseMove(s.view->viewport(), to);
        QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(s.controller->undoStack()->count(), 1);
        const QRectF after = boxOf(cell->paragraph());
        const double edge = handle == 1 ? after.left() - area.left() : area.right() - after.right();
        QVERIFY2(qAbs(edge) < 0.5, qPrintable(QString::number(edge)));
        QVERIFY(after.width() > before.width() + 10);
        s.controller->undoStack()->undo();
        QCOMPARE(boxOf(cell->paragraph()), before);
    }

    // Control held while pressing cells of one page collects them as objects (three enable distribute); a plain
    // press on one of them leaves the others; the Delete key then removes every collected cell in one command.
    void controlClickCollectsCells()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        PageItem *page = s.page(0);
        QCOMPARE(page->editItems().size(), 3);
        QSignalSpy enable(s.controller->signalCenter().data(), &SignalCenter::editDistributeEnableChange);
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, textPoint(s, s.cell(0, 0)));
        QVERIFY(s.cell(0, 0)->isEditCheck());
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::ControlModifier, textPoint(s, s.cell(0, 1)));
        QTRY_COMPARE(page->getMoveCheckCellList().size(), 2);
        QVERIFY(s.cell(0, 0)->isMoveCheck());
        QVERIFY(enable.isEmpty());
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::ControlModifier, textPoint(s, s.cell(0, 2)));
        QTRY_COMPARE(page->getMoveCheckCellList().size(), 3);
        QVERIFY(!enable.isEmpty());
        QVERIFY(enable.last().at(0).toBool());

        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, textPoint(s, s.cell(0, 1)));
        QVERIFY(page->getMoveCheckCellList().isEmpty());
        QVERIFY(s.cell(0, 1)->isEditCheck());
        QVERIFY(!s.cell(0, 0)->isEditCheck());

        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::ControlModifier, textPoint(s, s.cell(0, 0)));
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::ControlModifier, textPoint(s, s.cell(0, 2)));
        QTRY_COMPARE(page->getMoveCheckCellList().size(), 3);
        // The key goes where the window sends it: the text of the last pressed cell had it before.
        QWidget *keys = QApplication::focusWidget();
        QVERIFY(keys);
        QTest::keyClick(keys, Qt::Key_Delete);
        QCOMPARE(s.controller->undoStack()->count(), 1);
        for (int i = 0; i < 3; ++i)
            QVERIFY(!s.cell(0, i)->paragraph());
    }

    void dragOnTheFrameOfASelection_data()
    {
        QTest::addColumn<bool>("wholePage"); // all three selected at once, else the first two by Control presses
        QTest::addColumn<int>("pressed");    // the cell whose frame is dragged
        QTest::addColumn<int>("moved");      // bit i: cell i moves
        QTest::newRow("Control pair, drag the first") << false << 0 << 0b011;
        QTest::newRow("page selected, drag the last") << true << 2 << 0b111;
    }

    // A press on the frame of a paragraph selected with others keeps them selected, and the drag moves them all
    // by one undo step; a press on a paragraph outside the selection takes it alone.
    void dragOnTheFrameOfASelection()
    {
        QFETCH(bool, wholePage);
        QFETCH(int, pressed);
        QFETCH(int, moved);
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        PageItem *page = s.page(0);
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, textPoint(s, s.cell(0, 0)));
        if (wholePage) {
            Q_EMIT s.controller->signalCenter()->selectParagraphItems(page);
        } else {
            QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::ControlModifier, textPoint(s, s.cell(0, 1)));
        }
        QTRY_COMPARE(page->getMoveCheckCellList().size(), wholePage ? 3 : 2);
        QList<QRectF> before;
        for (int i = 0; i < 3; ++i)
            before.append(boxOf(s.cell(0, i)->paragraph()));
        EditCellItem *cell = s.cell(0, pressed);
        // A point of the frame that no other cell covers.
        QPoint from;
        for (const QRectF &strip : cell->moveStrips()) {
            const QPoint p = s.view->mapFromScene(cell->mapToScene(strip.center()));
            if (s.view->itemAt(p) == cell) {
                from = p;
                break;
            }
        }
        QVERIFY(!from.isNull());
        const QPoint to = from + QPoint(30, 40);
        QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QCOMPARE(page->getMoveCheckCellList().size(), qPopulationCount(uint(moved)));
        QTest::mouseMove(s.view->viewport(), from + QPoint(15, 20));
        QTest::mouseMove(s.view->viewport(), to);
        QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(s.controller->undoStack()->count(), 1);
        // The selected paragraphs move as one, by the pressed one's move (kept on the page).
        const QPointF reference = boxOf(cell->paragraph()).topLeft() - before.at(pressed).topLeft();
        QVERIFY(reference.manhattanLength() > 10);
        for (int i = 0; i < 3; ++i) {
            const QPointF by = boxOf(s.cell(0, i)->paragraph()).topLeft() - before.at(i).topLeft();
            if (moved & (1 << i))
                QVERIFY2(QLineF(by, reference).length() < 0.01, qPrintable(QStringLiteral("cell %1").arg(i)));
            else
                QCOMPARE(boxOf(s.cell(0, i)->paragraph()), before.at(i));
        }
        s.controller->undoStack()->undo();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(boxOf(s.cell(0, i)->paragraph()), before.at(i));
    }

    // A double click in the cell being edited places the caret like a press: the cell stays in its text state and
    // takes the next keys.
    void doubleClickKeepsEditing()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        EditCellItem *cell = s.cell(0, 0);
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, textPoint(s, cell));
        QVERIFY(cell->isEditCheck());
        const QPoint other = textPoint(s, cell) + QPoint(20, 0);
        QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, other);
        QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, other);
        QTest::mouseDClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, other);
        QVERIFY(cell->isEditCheck());
        const QString before = textOf(cell->paragraph());
        typeInto(cell, QStringLiteral("Z"));
        QCOMPARE(textOf(cell->paragraph()).size(), before.size() + 1);
        QVERIFY(textOf(cell->paragraph()).contains(QLatin1Char('Z')));
    }

    void rubberBand_data()
    {
        QTest::addColumn<int>("operateType");
        QTest::addColumn<int>("reachingTwo");   // selected once the band reaches the middle cell
        QTest::addColumn<int>("reachingThree"); // selected once it reaches the first
        QTest::addColumn<int>("blocks");        // new text blocks after the release
        QTest::newRow("edit text") << int(EditContent) << 2 << 3 << 0;
        // The paragraphs' cells are hidden while adding text: the band reaches none, the release adds a block.
        QTest::newRow("add text") << int(EditAddText) << 0 << 0 << 1;
    }

    // A press on empty page space and a drag select the cells the band reaches as objects; cells stay selected
    // while it grows; distribute is enabled from three cells.
    void rubberBand()
    {
        QFETCH(int, operateType);
        QFETCH(int, reachingTwo);
        QFETCH(int, reachingThree);
        QFETCH(int, blocks);
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        PageItem *page = s.page(0);
        QList<QRectF> boxes;
        for (int i = 0; i < 3; ++i)
            boxes.append(s.cell(0, i)->mapRectToParent(s.cell(0, i)->contentRect()));
        s.controller->setMode(PDFModeEdit, operateType);
        QSignalSpy enable(s.controller->signalCenter().data(), &SignalCenter::editDistributeEnableChange);
        const QPoint start = s.at(0, boxes.at(2).bottomRight() + QPointF(20, 40));
        const QPoint second = s.at(0, QPointF(boxes.at(1).left() - 10, boxes.at(1).center().y()));
        const QPoint first = s.at(0, QPointF(boxes.at(0).left() - 10, boxes.at(0).center().y()));
        QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(s.view->viewport(), second);
        QCOMPARE(page->getMoveCheckCellList().size(), reachingTwo);
        QTest::mouseMove(s.view->viewport(), first);
        QCOMPARE(page->getMoveCheckCellList().size(), reachingThree);
        QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, first);
        QCOMPARE(page->addItems().size(), blocks);
        if (reachingThree == 0) {
            QVERIFY(enable.isEmpty());
            return;
        }
        QCOMPARE(enable.size(), 2);
        QVERIFY(!enable.at(0).at(0).toBool());
        QVERIFY(enable.at(1).at(0).toBool());
    }

    void pasteAddsBlock_data()
    {
        QTest::addColumn<int>("pointer"); // 0 empty page space, 1 off every page, 2 over a block added before
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QPointF>("corner"); // where the new block's box starts, in page-item units
        const int control = int(Qt::ControlModifier);
        QTest::newRow("on the page") << 0 << control << "Pasted" << true << QPointF(100, 400);
        QTest::newRow("off every page: the current page's corner") << 1 << control << "Pasted" << true
                                                                   << QPointF(0, 0);
        QTest::newRow("over a block") << 2 << control << "Pasted" << false << QPointF();
        QTest::newRow("Ctrl+Shift+V") << 0 << int(Qt::ControlModifier | Qt::ShiftModifier) << "Pasted" << false
                                      << QPointF();
        QTest::newRow("empty clipboard") << 0 << control << "" << false << QPointF();
    }

    // Ctrl+V while adding text makes a block where the pointer is and pastes the clipboard's text into it.
    void pasteAddsBlock()
    {
        QFETCH(int, pointer);
        QFETCH(int, modifiers);
        QFETCH(QString, clipboard);
        QFETCH(bool, added);
        QFETCH(QPointF, corner);
        Session s;
        QVERIFY(s.openDocument(m_pdf, 0.5));
        s.controller->setMode(PDFModeEdit, EditAddText);
        QVERIFY(s.settled());
        PageItem *page = s.page(0);
        const QPointF onPage(100, 400);
        int before = 0;
        QPoint at = s.at(0, onPage);
        if (pointer == 1) {
            at = QPoint(2, s.view->viewport()->height() / 2);
            QVERIFY(!s.view->itemAt(at));
        } else if (pointer == 2) {
            QSharedPointer<PageEditCell> block = s.edit()->createEditItem(page, at);
            typeInto(EditCellItem::fromCell(block.data()), QStringLiteral("Hi"));
            before = 1;
        }
        QGuiApplication::clipboard()->setText(clipboard);
        QCursor::setPos(s.view->viewport()->mapToGlobal(at));
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::KeyboardModifiers(modifiers), QStringLiteral("v"));
        paste.ignore();
        s.edit()->keyPressInside(&paste);
        QCOMPARE(paste.isAccepted(), added);
        QCOMPARE(int(page->addItems().size()), before + (added ? 1 : 0));
        if (!added)
            return;
        EditCellItem *block = EditCellItem::fromCell(page->addItems().constLast().data());
        QCOMPARE(textOf(block->paragraph()), clipboard);
        // One view pixel is two page-item units at half size.
        const QPointF start = block->boxToPageItem().topLeft();
        QVERIFY2(QLineF(start, corner).length() < 3.0,
                 qPrintable(QStringLiteral("%1,%2").arg(start.x()).arg(start.y())));
    }

    void contextMenu_data()
    {
        QTest::addColumn<int>("state"); // 0 a selection of "Alpha", 1 a caret after it, 2 selected as an object
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QString>("entry"); // chosen; "Menu/Entry" in a submenu
        QTest::addColumn<QString>("text");  // of the paragraph afterwards; empty when it is deleted
        QTest::addColumn<QString>("clipboardAfter");
        QTest::addColumn<int>("pushed");
        QTest::addColumn<int>("objects"); // the page's cells selected as objects afterwards
        const QString whole = QStringLiteral("Alpha beta gamma P0");
        const QString rest = QStringLiteral(" beta gamma P0");
        const QStringList text = {"Cut", "Copy", "Paste", "Delete", "Select All"};
        const QStringList object = {"Delete", "Select All", "Alignment", "Distribute", "Flip Horizontal",
                                    "Flip Vertical"};
        QTest::newRow("selection: cut") << 0 << "kept" << text << "Cut" << rest << "Alpha" << 1 << 0;
        QTest::newRow("selection: copy") << 0 << "kept" << text << "Copy" << whole << "Alpha" << 0 << 0;
        QTest::newRow("selection: delete") << 0 << "kept" << text << "Delete" << rest << "kept" << 1 << 0;
        QTest::newRow("caret: paste") << 1 << "XY" << QStringList{"Paste", "Select All"} << "Paste"
                                      << "AlphaXY beta gamma P0" << "XY" << 1 << 0;
        QTest::newRow("caret, empty clipboard: select all") << 1 << "" << QStringList{"Select All"} << "Select All"
                                                            << whole << "" << 0 << 0;
        QTest::newRow("object: delete") << 2 << "kept" << object << "Delete" << "" << "kept" << 1 << -1;
        QTest::newRow("object: select all") << 2 << "kept" << object << "Select All" << whole << "kept" << 0 << 3;
        QTest::newRow("object: centre on the page") << 2 << "kept" << object << "Alignment/Center Page Horizontally"
                                                    << whole << "kept" << 1 << 1;
        QTest::newRow("object: flip horizontally") << 2 << "kept" << object << "Flip Horizontal" << whole << "kept"
                                                   << 1 << 1;
        QTest::newRow("object: flip vertically") << 2 << "kept" << object << "Flip Vertical" << whole << "kept" << 1
                                                 << 1;
    }

    // The cell's menu: its entries enabled by state, and what each one chosen does.
    void contextMenu()
    {
        QFETCH(int, state);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, enabled);
        QFETCH(QString, entry);
        QFETCH(QString, text);
        QFETCH(QString, clipboardAfter);
        QFETCH(int, pushed);
        QFETCH(int, objects);
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        EditPropView panel(s.controller);
        EditCellItem *cell = s.cell(0, 0);
        IParagraph *paragraph = cell->paragraph();
        if (state == 2) {
            // Into the text first: the strips around it take presses only then.
            QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, textPoint(s, cell));
            const QPointF onStrip(20, cell->moveStrips().at(0).center().y());
            QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                              s.view->mapFromScene(cell->mapToScene(onStrip)));
            QVERIFY(cell->isMoveCheck());
        } else {
            QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, textPoint(s, cell));
            QVERIFY(cell->isEditCheck());
            cell->updateCaretIndex(state == 0 ? 0 : 5, state == 0 ? 5 : -1);
        }
        QGuiApplication::clipboard()->setText(clipboard);
        const QPoint at = textPoint(s, cell);
        const auto caretAt0 = [paragraph] {
            EngineLocker lock;
            PDSDK_FloatPoint top, bottom;
            paragraph->getCaretPoints(0, &top, &bottom);
            return QPointF(top.x, top.y);
        };
        const QPointF caret = caretAt0();
        QStringList shown;
        QStringList withoutIcon;
        const QStringList drawn = {QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
                                   QStringLiteral("Delete"), QStringLiteral("Select All")};
        const bool opened = withPopup(
            [&] {
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, s.view->viewport()->mapToGlobal(at));
                QApplication::sendEvent(s.view->viewport(), &event);
            },
            [&](QMenu *menu) {
                QAction *chosen = nullptr;
                for (QAction *action : menu->actions()) {
                    if (action->isSeparator())
                        continue;
                    if (action->isEnabled())
                        shown << action->text();
                    if (state != 2 && drawn.contains(action->text()) && action->icon().pixmap(20, 20).isNull())
                        withoutIcon << action->text();
                    if (action->text() == entry.section(QLatin1Char('/'), 0, 0))
                        chosen = action;
                }
                if (chosen && chosen->menu()) {
                    const QString name = entry.section(QLatin1Char('/'), 1);
                    const QList<QAction *> inner = chosen->menu()->actions();
                    auto it = std::find_if(inner.begin(), inner.end(), [&](QAction *a) { return a->text() == name; });
                    chosen = it != inner.end() ? *it : nullptr;
                }
                if (chosen)
                    chosen->trigger();
            });
        QVERIFY(opened);
        QCOMPARE(shown, enabled);
        QCOMPARE(withoutIcon, QStringList());
        QCOMPARE(s.controller->undoStack()->count(), pushed);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
        if (text.isEmpty())
            QVERIFY(!cell->paragraph());
        else
            QCOMPARE(textOf(paragraph), text);
        if (objects >= 0)
            QCOMPARE(int(s.page(0)->getMoveCheckCellList().size()), objects);
        if (entry == QLatin1String("Select All") && state != 2) {
            QCOMPARE(cell->anchorIndex(), 0);
            QCOMPARE(cell->movingIndex(), cell->caretMaxValue());
            QVERIFY(!cell->selectBoxes().isEmpty());
        }
        // A flip takes the first character to the far side of the box, across its axis only.
        if (entry == QLatin1String("Flip Horizontal")) {
            QVERIFY(caretAt0().x() - caret.x() > 20);
        } else if (entry == QLatin1String("Flip Vertical")) {
            QVERIFY(qAbs(caretAt0().y() - caret.y()) > 2);
            QVERIFY(qAbs(caretAt0().x() - caret.x()) < 0.5);
        }
        if (entry.startsWith(QLatin1String("Alignment/")))
            QVERIFY(qAbs(cell->boxToPageItem().center().x() - s.page(0)->boundingRect().center().x()) < 0.5);
    }

    void dragOutOfCell_data()
    {
        QTest::addColumn<int>("paragraph");
        QTest::addColumn<QPointF>("beyond"); // from the content's corner on that side: left and below, right and above
        QTest::addColumn<bool>("toEnd");
        QTest::newRow("left of it and below its last line: to the end") << 0 << QPointF(-15, 8) << true;
        QTest::newRow("right of it and above its first line: to the start") << 2 << QPointF(15, -8) << false;
    }

    // A drag that starts in a paragraph's text and leaves the cell over empty page space selects from the press to
    // the end or the start of the text, by where the pointer lies against the first and last lines.
    void dragOutOfCell()
    {
        QFETCH(int, paragraph);
        QFETCH(QPointF, beyond);
        QFETCH(bool, toEnd);
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        EditCellItem *cell = s.cell(0, paragraph);
        const QRectF content = cell->contentRect();
        const QPointF corner = toEnd ? content.bottomLeft() : content.topRight();
        const QPoint press = textPoint(s, cell);
        const QPoint out = s.view->mapFromScene(cell->mapToScene(corner + beyond));
        QVERIFY(dynamic_cast<PageItem *>(s.view->itemAt(out)));
        QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, press);
        QVERIFY(cell->isEditCheck());
        const int anchor = cell->anchorIndex();
        QVERIFY(anchor > 0);
        QTest::mouseMove(s.view->viewport(), out);
        QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, out);
        QCOMPARE(cell->anchorIndex(), anchor);
        QCOMPARE(cell->movingIndex(), toEnd ? cell->caretMaxValue() : 0);
        QVERIFY(!cell->selectBoxes().isEmpty());
    }

private:
    QTemporaryDir m_dir;
    QString m_pdf;
};

VYX_TEST_MAIN(tst_EditModeInput)
#include "tst_editmodeinput.moc"
