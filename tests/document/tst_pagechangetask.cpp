/*
 * Sends page removals, insertions, moves and rotations through a DocBusinessController and checks
 * the reported result, the engine's page order and the wrapper list against one another. A case
 * opens the shared eight-page file with its own controller, passes a PageChangeParam to runChange
 * and releases the controller at the end. The type field picks the change: 0 removes, 1 inserts, 2
 * moves, 3 moves back, 4 turns anticlockwise and 5 clockwise. Page indices are zero-based while
 * the labels printed on the pages start at 1, so index 5 is "Page 6". Engine pages are read under
 * the Framework's engineMutex, which is let go before a change is waited for.
 */
#include "document/pagechangetask.h"
#include "support/testenv.h"

#include "app/framework.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"

#include "fixtures/pdffixtures.h"
#include "savetestsupport.h"
#include "support/testmain.h"

#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>
#include <pdfengine/pageorganizer.h>
#include <pdfengine/vyxengine.h>

#include <QDir>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace savetest;

using MovePairs = QList<std::pair<int, int>>;

namespace {

// Starts one change and spins the event loop until its finish signal arrives, up to ten seconds. A
// timeout gives a default-constructed result, so the caller's own checks have to notice it.
PageChangeRsqParam runChange(DocBusinessController &controller, PageChangeParam param)
{
    // The spy must exist before the task starts, or a signal sent at once would be missed.
    QSignalSpy finished(&controller, &DocBusinessController::toPageChangeFinish);
    controller.onPageChangeTask(param);
    if (!QTest::qWaitFor([&] { return finished.count() == 1; }, 10000))
        return PageChangeRsqParam();
    return finished.first().first().value<PageChangeRsqParam>();
}

// The "Page n" labels of the engine's pages in order.
QStringList labels(DocBusinessController &controller)
{
    QStringList result;
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    IDocument *doc = controller.doc()->handle();
    for (int i = 0; i < doc->getPageCount(); ++i) {
        IPageText *text = doc->pageAt(i)->getPageText();
        if (!text)
            return {};
        text->parse();
        // "Page 3" becomes "3". The text is copied into a QString before release() gives up the
        // object it came from.
        result.append(QString::fromUtf8(text->getText(0, text->countChars())).trimmed().remove(QStringLiteral("Page ")));
        text->release();
    }
    return result;
}

// The "Page n" label of the engine page a wrapper takes (made now when it was not yet).
QString wrapperLabel(PDFPage *page)
{
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    IPage *engine = page ? page->handle() : nullptr;
    IPageText *text = engine ? engine->getPageText() : nullptr;
    if (!text)
        return QString();
    text->parse();
    const QString label =
        QString::fromUtf8(text->getText(0, text->countChars())).trimmed().remove(QStringLiteral("Page "));
    text->release();
    return label;
}

} // namespace

// The cases share only the file at m_path. None of them saves, so each open starts again from
// eight pages in their first order.
class tst_DocPageChangeTask : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void initTestCase()
    {
        // Comes before the engine and the Framework, so that paths looked up later lie in Qt's
        // test locations and not among the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(VYX_Init());
        Singleton<Framework>::instance();
        m_path = PdfFixtures::writePages(m_dir.path(), "pages.pdf", PdfFixtures::numberedPages(8));
        QVERIFY(!m_path.isEmpty());
    }

    void cleanupTestCase()
    {
        QVERIFY(testenv::stopEngine());
    }

    // Index 2 is still valid after 5 is removed, whereas removing 2 first would shift page 5 down
    // to 4. The pages are therefore given as {2, 5} and reported as {5, 2}, the order a receiver
    // has to follow.
    void deleteHighestFirstKeepsTheListInStep()
    {
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_path), OpenResult::Opened);
        PageChangeParam param;
        param.type = 0;
        param.pages = {2, 5};
        const PageChangeRsqParam rsp = runChange(controller, param);
        QCOMPARE(rsp.type, 0);
        QCOMPARE(rsp.pages, QList<int>({5, 2}));
        QVERIFY(rsp.result);
        // Three separate counts have to agree at 8 - 2 = 6: the document's, the wrapper list's and
        // the one in docInfo.
        QCOMPARE(controller.doc()->pageCount(), 6);
        QCOMPARE(controller.doc()->pageListSize(), 6);
        QCOMPARE(controller.docInfo().pageCount, 6);
        // The wrappers behind a removed page must be renumbered, so each one's own index has to
        // equal its place in the list.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(controller.doc()->getPage(i)->pageIndex(), i);
        controller.release();
    }

    void moveIndices_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("minIndex");
        QTest::addColumn<int>("maxIndex");
        QTest::addColumn<MovePairs>("movedBack");
        // The reported span covers the moved pages and the second index: 4, 6 and 1 give 1 to 6.
        // The target 0 is lower still and does not widen it.
        QTest::newRow("move, second inside") << 2 << QList<int>{4, 6} << 0 << 1 << 1 << 6 << MovePairs();
        // Second index 9 lies past the last page, 7, and is still reported unclipped as the
        // maximum. The minimum is the lowest moved page, 4, although the target is 2.
        QTest::newRow("move, second above") << 2 << QList<int>{4, 6} << 2 << 9 << 4 << 9 << MovePairs();
        // One pair is expected for each page, in the order of the pages list, and the first
        // numbers count up from the target: 0, 1, 2. Target 0 and page 7 give the span 0 to 7.
        QTest::newRow("move back") << 3 << QList<int>{5, 2, 7} << 0 << 0 << 0 << 7
                                   << MovePairs{{0, 4}, {1, 2}, {2, 7}};
    }

    // Checks the indices a move reports, not the page order. The "move back" row runs on a
    // document where nothing was moved before; moveThenMoveBackRestoresTheOrder covers the order.
    void moveIndices()
    {
        QFETCH(int, type);
        QFETCH(QList<int>, pages);
        QFETCH(int, target);
        QFETCH(int, second);
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_path), OpenResult::Opened);
        PageChangeParam param;
        param.type = type;
        param.pages = pages;
        param.targetIndex = target;
        param.secondIndex = second;
        const PageChangeRsqParam rsp = runChange(controller, param);
        QCOMPARE(rsp.type, type);
        // QTEST takes the expected value from the data column of that name, which is why these
        // three columns are not fetched above.
        QTEST(rsp.minIndex, "minIndex");
        QTEST(rsp.maxIndex, "maxIndex");
        QTEST(rsp.movedBack, "movedBack");
        // The result names its own move, for a receiver that made a newer one meanwhile.
        QCOMPARE(rsp.targetIndex, target);
        QCOMPARE(rsp.dropPage, second);
        // Only the forward move hands the page list back; a move back describes itself by
        // movedBack and leaves pages empty.
        QCOMPARE(rsp.pages, type == 2 ? pages : QList<int>());
        QCOMPARE(controller.doc()->pageCount(), 8);
        controller.release();
    }

    // The moved pages land in the order they were listed, not sorted: indices 5, 2, 7 put labels
    // 6, 3, 8 in front, and the others keep their order behind them. Moving back takes the same
    // pages and target, with only the type changed.
    void moveThenMoveBackRestoresTheOrder()
    {
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_path), OpenResult::Opened);
        PageChangeParam move;
        move.type = 2;
        move.pages = {5, 2, 7};
        move.targetIndex = 0;
        QVERIFY(runChange(controller, move).result);
        QCOMPARE(labels(controller), QString("6 3 8 1 2 4 5 7").split(' '));
        PageChangeParam back = move;
        back.type = 3;
        QVERIFY(runChange(controller, back).result);
        QCOMPARE(labels(controller), QString("1 2 3 4 5 6 7 8").split(' '));
        QCOMPARE(controller.doc()->pageCount(), 8);
        controller.release();
    }

    void rotation_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        // Rotation counts quarter turns from 0 to 3 and wraps at both ends: one step down from 0
        // gives 3, and one step up from 3 gives 0.
        QTest::newRow("anticlockwise from 0") << 4 << 0 << 3;
        QTest::newRow("anticlockwise from 1") << 4 << 1 << 0;
        QTest::newRow("clockwise from 3") << 5 << 3 << 0;
    }

    void rotation()
    {
        QFETCH(int, type);
        QFETCH(int, start);
        QFETCH(int, expected);
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_path), OpenResult::Opened);
        {
            // The block ends the lock before runChange waits; a task that needs this mutex could
            // not finish while the test held it.
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            QVERIFY(controller.doc()->getPage(1)->handle()->setRotation(start));
        }
        PageChangeParam param;
        param.type = type;
        param.pages = {1, 0};
        const PageChangeRsqParam rsp = runChange(controller, param);
        QCOMPARE(rsp.pages, QList<int>({1, 0}));
        // Both bounds stay 0 although page 1 is turned too, as a rotation reports its pages
        // through the list alone.
        QCOMPARE(rsp.minIndex, 0);
        QCOMPARE(rsp.maxIndex, 0);
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        IPage *page = controller.doc()->getPage(1)->handle();
        QCOMPARE(page->getRotation(), expected);
        // A page on its side is wider than high.
        PDFPage *wrapper = controller.doc()->getPage(1);
        // An odd number of quarter turns swaps the sides, so the wrapper has to report the turned
        // size and not the one from before the change.
        QCOMPARE(wrapper->width() > wrapper->height(), expected % 2 == 1);
        // Unlocked by hand so that release() does not run with the engine mutex held.
        locker.unlock();
        controller.release();
    }

    // Follows what undoing a removal needs: clone the page, remove it, then insert the clone at
    // the old index.
    void reinsertSavedPage()
    {
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_path), OpenResult::Opened);
        void *saved = nullptr;
        {
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            // The clone has to be taken before the removal, while index 3 still is the page
            // labelled "Page 4".
            saved = VYX_ClonePageHandler(controller.doc()->getPage(3)->handle()->pageHandle());
        }
        QVERIFY(saved);
        PageChangeParam del;
        del.type = 0;
        del.pages = {3};
        QVERIFY(runChange(controller, del).result);
        QCOMPARE(controller.doc()->pageListSize(), 7);

        PageChangeParam insert;
        insert.type = 1;
        insert.insertList = {{3, saved}};
        const PageChangeRsqParam rsp = runChange(controller, insert);
        QVERIFY(rsp.result);
        QCOMPARE(rsp.pages, QList<int>({3}));
        QCOMPARE(controller.doc()->pageCount(), 8);
        QCOMPARE(controller.doc()->pageListSize(), 8);
        QCOMPARE(controller.doc()->getPage(3)->pageIndex(), 3);
        {
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            IPageText *text = controller.doc()->getPage(3)->handle()->getPageText();
            QVERIFY(text);
            text->parse();
            QVERIFY(QString::fromUtf8(text->getText(0, text->countChars())).contains(QStringLiteral("Page 4")));
            text->release();
            // The clone still belongs to the test after the insert, so it is destroyed here, once
            // the inserted page has been read.
            VYX_DestroyPageHandler(saved);
        }
        controller.release();
    }

    // The open makes no engine page; a wrapper that takes its engine page only after pages were removed, inserted,
    // moved or turned gets the page it stands for.
    void lazyEnginePagesFollowPageChanges_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<int>("insertFrom");
        QTest::addColumn<QStringList>("wrappers");
        QTest::addColumn<int>("loadedAfterChange");
        // Indices 5 and 1 carry the labels 6 and 2, which are the ones missing afterwards. No
        // wrapper needs its engine page for a removal.
        QTest::newRow("remove") << 0 << QList<int>{5, 1} << -1 << QString("1 3 4 5 7 8").split(' ') << 0;
        // The clone of index 6, "Page 7", goes in at index 2, so label 7 appears twice among nine
        // pages. Only one wrapper has an engine page afterwards.
        QTest::newRow("insert") << 1 << QList<int>{2} << 6 << QString("1 2 7 3 4 5 6 7 8").split(' ') << 1;
        // A move changes the engine's list at once and the wrapper list when the view takes the result.
        QTest::newRow("move") << 2 << QList<int>{6, 0} << -1 << QString("1 2 3 4 5 6 7 8").split(' ') << 8;
        QTest::newRow("rotate") << 5 << QList<int>{3} << -1 << QString("1 2 3 4 5 6 7 8").split(' ') << 1;
    }

    void lazyEnginePagesFollowPageChanges()
    {
        QFETCH(int, type);
        QFETCH(QList<int>, pages);
        QFETCH(int, insertFrom);
        QFETCH(QStringList, wrappers);
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_path), OpenResult::Opened);
        // Without this starting point of zero, the count after the change would say nothing about
        // what the change loaded.
        QCOMPARE(controller.doc()->loadedPageCount(), 0);
        PageChangeParam param;
        param.type = type;
        param.pages = pages;
        void *saved = nullptr;
        if (insertFrom >= 0) {
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            // Straight from the engine: the wrappers stay without engine pages.
            saved = VYX_ClonePageHandler(controller.doc()->handle()->pageAt(insertFrom)->pageHandle());
            QVERIFY(saved);
            param.insertList = {{pages.first(), saved}};
        }
        QVERIFY(runChange(controller, param).result);
        // Has to be read before the loop below, because wrapperLabel makes engine pages and would
        // raise the count.
        QTEST(controller.doc()->loadedPageCount(), "loadedAfterChange");
        QCOMPARE(controller.doc()->pageListSize(), wrappers.size());
        for (int i = 0; i < wrappers.size(); ++i)
            QCOMPARE(wrapperLabel(controller.doc()->getPage(i)), wrappers.at(i));
        {
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            VYX_DestroyPageHandler(saved);
        }
        controller.release();
    }

    // A type outside the handled ones still answers through the finish signal, with its type
    // echoed and result false, so a waiting caller is not left hanging.
    void unknownTypeIsRefused()
    {
        DocBusinessController controller;
        QCOMPARE(openAndWait(controller, m_path), OpenResult::Opened);
        PageChangeParam param;
        param.type = 9;
        const PageChangeRsqParam rsp = runChange(controller, param);
        QCOMPARE(rsp.type, 9);
        QVERIFY(!rsp.result);
        QCOMPARE(controller.doc()->pageCount(), 8);
        controller.release();
    }
};

VYX_TEST_MAIN(tst_DocPageChangeTask)
#include "tst_pagechangetask.moc"
