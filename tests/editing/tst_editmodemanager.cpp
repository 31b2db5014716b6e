#include "editsession.h"
#include "support/testenv.h"

#include "document/bus/signalcenter.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using edittest::Session;

class tst_EditModeManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_pdf = edittest::startWithTextPages(m_dir, 6);
        QVERIFY(!m_pdf.isEmpty());
    }

    // Two pages on screen: one request each, none more while they are outstanding or once they are answered; each
    // answer makes one shown cell per paragraph.
    void visiblePagesParsedOnce()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 0.5));
        const QPair<int, int> range = s.view->visiblePageRange();
        QCOMPARE(range, qMakePair(0, 1));
        QSignalSpy requests(s.edit(), &EditModeManager::parseParagraph);
        s.controller->setMode(PDFModeEdit, EditContent);
        s.edit()->analyseVisibleItem();
        Q_EMIT s.controller->signalCenter()->ScrollBarValueChanged();
        QCOMPARE(requests.count(), 2);
        QCOMPARE(s.edit()->parsingPages(), QList<int>({0, 1}));
        QVERIFY(s.settled());
        QCOMPARE(s.edit()->parsedPages(), QList<int>({0, 1}));
        for (int p : {0, 1}) {
            const int paragraphs = int(s.page(p)->page()->getParagraphs().size());
            QVERIFY(paragraphs > 0);
            QCOMPARE(s.page(p)->editItems().size(), paragraphs);
            QCOMPARE(s.visibleCells(p), paragraphs);
        }
        s.edit()->analyseVisibleItem();
        QCOMPARE(requests.count(), 2);
    }

    // Add text hides the parsed pages' cells; edit text shows them again; leaving the mode hides them.
    void operateTypesShowAndHideCells()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 0.5));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        const int paragraphs = int(s.page(0)->editItems().size());
        QVERIFY(paragraphs > 0);
        s.controller->setMode(PDFModeEdit, EditAddText);
        QCOMPARE(s.visibleCells(0), 0);
        s.controller->setMode(PDFModeEdit, EditContent);
        QCOMPARE(s.visibleCells(0), paragraphs);
        QSignalSpy requests(s.edit(), &EditModeManager::parseParagraph);
        s.controller->setMode(PDFModeEdit, 2);
        QCOMPARE(s.visibleCells(0), 0);
        QCOMPARE(requests.count(), 0);
        s.controller->setMode(PDFModeEdit, EditContent);
        s.controller->exitCurrentMode();
        QCOMPARE(s.visibleCells(0), 0);
        QVERIFY(!s.edit()->inMode());
    }

    // A modified parsed page drops its cells and is parsed again; a page whose request is outstanding only leaves
    // the request list, and its answer, arriving late, makes no cells twice.
    void pageModifiedReparses()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 0.5));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        const int paragraphs = int(s.page(0)->editItems().size());
        QPointer<QGraphicsObject> old = EditCellItem::fromCell(s.page(0)->editItems().constFirst().data());
        QSignalSpy requests(s.edit(), &EditModeManager::parseParagraph);
        s.post(vyx::MsgPageModify, {0});
        QVERIFY(old.isNull());
        QTRY_COMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).toInt(), 0);
        QVERIFY(s.settled());
        QCOMPARE(s.page(0)->editItems().size(), paragraphs);
        QCOMPARE(s.visibleCells(0), paragraphs);

        // Stale: the page is modified while its request is outstanding, then asked for again.
        requests.clear();
        s.post(vyx::MsgPageModify, {1});
        QTRY_COMPARE(requests.count(), 1);
        s.post(vyx::MsgPageModify, {1});
        QVERIFY(s.edit()->parsingPages().isEmpty());
        s.edit()->analyseVisibleItem();
        QCOMPARE(requests.count(), 2);
        QVERIFY(s.settled());
        QCOMPARE(s.page(1)->editItems().size(), int(s.page(1)->page()->getParagraphs().size()));
        QCOMPARE(s.edit()->parsedPages().count(1), 1);
    }

    void addReParsePages_data()
    {
        QTest::addColumn<QList<QList<int>>>("calls");
        QTest::addColumn<QList<int>>("pending");
        QTest::newRow("duplicates of the first call stay") << QList<QList<int>>{{3, 3}} << QList<int>{3, 3};
        QTest::newRow("later calls append new pages") << QList<QList<int>>{{3, 3}, {3, 5}} << QList<int>{3, 3, 5};
        QTest::newRow("order of arrival") << QList<QList<int>>{{5}, {1, 5, 2}} << QList<int>{5, 1, 2};
    }

    // Edit commands' pages wait for the end of the mode, and are rebuilt then once.
    void addReParsePages()
    {
        QFETCH(QList<QList<int>>, calls);
        QFETCH(QList<int>, pending);
        Session s;
        QVERIFY(s.openDocument(m_pdf, 0.5));
        s.controller->setMode(PDFModeEdit, EditContent);
        for (const QList<int> &pages : calls)
            s.controller->onNeedParsePages(pages);
        QCOMPARE(s.edit()->pendingReParsePages(), pending);
        s.controller->exitCurrentMode();
        QVERIFY(s.edit()->pendingReParsePages().isEmpty());
        // Outside the mode nothing waits.
        s.controller->onNeedParsePages({1});
        QVERIFY(s.edit()->pendingReParsePages().isEmpty());
    }

    // Pages inserted, removed or moved renumber every page: all cells and lists go and the visible pages are
    // parsed again.
    void pageSetChangesStartOver_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("insert") << int(vyx::MsgPageInsert);
        QTest::newRow("remove") << int(vyx::MsgPageRemove);
        QTest::newRow("move") << int(vyx::MsgPageMove);
    }

    void pageSetChangesStartOver()
    {
        QFETCH(int, type);
        Session s;
        QVERIFY(s.openDocument(m_pdf, 0.5));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        s.view->setCurrentPage(3, true);
        QCoreApplication::processEvents();
        s.edit()->onCurrentPageChanged(3);
        QVERIFY(s.settled());
        QVERIFY(s.edit()->parsedPages().contains(3));
        QVERIFY(!s.page(3)->editItems().isEmpty());
        QPointer<QGraphicsObject> far = EditCellItem::fromCell(s.page(3)->editItems().constFirst().data());
        s.view->setCurrentPage(0, true);
        QCoreApplication::processEvents();
        QSignalSpy requests(s.edit(), &EditModeManager::parseParagraph);
        s.post(vyx::MessageType(type), {5});
        QVERIFY(far.isNull());
        QVERIFY(s.page(3)->editItems().isEmpty());
        const QPair<int, int> range = s.view->visiblePageRange();
        QTRY_COMPARE(requests.count(), range.second - range.first + 1);
        QVERIFY(s.settled());
        QCOMPARE(s.edit()->parsedPages().size(), range.second - range.first + 1);
        QVERIFY(!s.edit()->parsedPages().contains(3));
    }

    // A relayout keeps the cells of a rotated page hidden, and in add text hides both lists.
    void relayoutShowsUprightPagesOnly()
    {
        const QString rotated = PdfFixtures::writePages(m_dir.path(), "rotated.pdf", [] {
            auto pages = PdfFixtures::knownTextPages(2);
            pages[1].rotation = 90;
            return pages;
        }());
        Session s;
        QVERIFY(s.openDocument(rotated, 0.4));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        QVERIFY(!s.page(1)->editItems().isEmpty());
        s.post(vyx::MsgPageSizeChange, {0, 1});
        QTRY_VERIFY(s.visibleCells(0) > 0);
        QCOMPARE(s.visibleCells(1), 0);
        s.controller->setMode(PDFModeEdit, EditAddText);
        s.post(vyx::MsgPageSizeChange, {0});
        QTRY_COMPARE(s.visibleCells(0), 0);
    }

private:
    QTemporaryDir m_dir;
    QString m_pdf;
};

VYX_TEST_MAIN(tst_EditModeManager)
#include "tst_editmodemanager.moc"
