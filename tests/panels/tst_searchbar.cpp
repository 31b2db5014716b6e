#include "panels/search/pdfsearcher.h"
#include "panels/search/searchbar.h"
#include "panels/search/searchmodemanager.h"
#include "panels/search/searchresultmodel.h"
#include "support/docsession.h"
#include "support/testenv.h"

#include "annotation/modemanagers.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/bus/messagecenter.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"
#include "view/documentview.h"
#include "widgets/dialogdef.h"

#include <pdfengine/idocument.h>
#include <pdfengine/pageorganizer.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

namespace {

// A document open in a shown page view, with its find panel.
struct Session : testsupport::DocSession
{
    std::unique_ptr<SearchBar> bar;

    bool open(const QString &path)
    {
        if (!openDocument(path))
            return false;
        bar = std::make_unique<SearchBar>(controller, nullptr);
        bar->show();
        return true;
    }

    ~Session()
    {
        close();
        bar.reset();
    }

    // Types the text and waits for its search to end.
    bool search(const QString &text)
    {
        QSignalSpy finished(bar.get(), &SearchBar::searchFinished);
        bar->lineEdit()->setText(text);
        return finished.wait(60000);
    }

    // Types the text and waits for its first hits, the search still running. One pass of the event loop at a time:
    // each slice of pages is queued from this thread when the one before reports, and a fast machine reads them all
    // within one longer wait.
    bool startAndWaitForHits(const QString &text)
    {
        bar->lineEdit()->setText(text);
        QTimer wake;
        wake.start(100);
        const QDeadlineTimer deadline(60000);
        while (bar->hitCount() == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return bar->hitCount() > 0 && bar->searching();
    }

    QStringList contexts() const
    {
        QStringList out;
        for (int row = 0; row < bar->resultModel()->rowCount(); ++row)
            out << bar->resultModel()->index(row, 0).data().toString();
        return out;
    }

    QList<int> hitPages() const
    {
        QList<int> out;
        for (int row = 0; row < bar->resultModel()->rowCount(); ++row)
            out << bar->resultModel()->index(row, 0).data(SearchResultModel::PageRole).toInt();
        return out;
    }

    SearchModeManager *mode() const
    {
        return qobject_cast<SearchModeManager *>(controller->getModePtr(PDFModeSearch).data());
    }

    // Takes the page out of the document and tells the page view, as the organiser's delete does.
    void removePage(int index)
    {
        {
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            PDFDocument *doc = controller->doc();
            IPageOrganizer *organizer = doc->handle()->pageOrganizer();
            QVERIFY(organizer && organizer->removePages(index, 1));
            organizer->release();
            bool modified = false;
            doc->removePage(index, &modified);
            doc->reindexPages();
        }
        change();
        view->pageModify({index}, vyx::MsgPageRemove, {});
    }

    // One step of the document's history, as any edit makes.
    void change() { controller->undoStack()->push(new QUndoCommand(QStringLiteral("edit"))); }

    // Clicks the hit in row, answering the reminder with answer should it ask; returns how often it asked.
    int clickHit(int row, int answer, bool hideAfter = false)
    {
        int prompts = 0;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            ReSearchRemind *remind = bar->reminder().data();
            if (!remind->isVisible())
                return;
            ++prompts;
            remind->hideCheck()->setChecked(hideAfter);
            remind->DialogBtnSlot(answer);
        });
        driver.start(5);
        bar->onSearchResultItemClicked(bar->resultModel()->index(row, 0));
        return prompts;
    }
};

void setReminder(bool show, bool searchAgain)
{
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    SaveParamStruct param = config->getSaveParam();
    param.researchWidgetShow = show;
    param.researchAfterMod = searchAgain;
    config->setSaveParam(param);
}

// The one page of a hand-made file shows "xAy", whose A the font maps to U+1F600.
QString writeNonBmp(const QString &folder)
{
    const QByteArray content = "BT /F1 24 Tf 72 700 Td (xAy) Tj ET";
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                            "/CMapName /Test def 1 begincodespacerange <00> <FF> endcodespacerange "
                            "3 beginbfchar <41> <D83DDE00> <78> <0078> <79> <0079> endbfchar "
                            "endcmap CMapName currentdict /CMap defineresource pop end end";
    return PdfFixtures::writeRaw(
        folder, "nonbmp.pdf",
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
         "/Contents 5 0 R >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
         "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Length " + QByteArray::number(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream"},
        "/Root 1 0 R");
}

} // namespace

class tst_SearchBar : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_round = 0;

    QString pages(const QList<QStringList> &lines)
    {
        QList<PdfFixtures::PageSpec> specs;
        for (const QStringList &page : lines) {
            PdfFixtures::PageSpec spec;
            spec.lines = page;
            specs << spec;
        }
        return PdfFixtures::writePages(m_dir.path(), QStringLiteral("search-%1.pdf").arg(++m_round), specs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(testenv::startEngine());
        installModeManagers();
        installPanelModeManagers();
    }

    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void hits_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("firstContext");
        // Page 0: "The cat sat" / "concat Cat"; page 1: nothing; page 2: "alpha beta" / "gamma delta".
        QTest::newRow("any case") << "cat" << 0 << QList<int>{0, 0, 0} << "The cat sat";
        QTest::newRow("match case") << "Cat" << 1 << QList<int>{0} << "";
        QTest::newRow("whole words") << "cat" << 2 << QList<int>{0, 0} << "The cat sat";
        QTest::newRow("across a line break, read as a space") << "beta gamma" << 0 << QList<int>{2} << "";
        QTest::newRow("no hit anywhere") << "zebra" << 0 << QList<int>{} << "";
    }

    void hits()
    {
        QFETCH(QString, keyword);
        QFETCH(int, flags);
        QFETCH(QList<int>, pages);
        QFETCH(QString, firstContext);
        Session s;
        QVERIFY(s.open(this->pages({{"The cat sat", "concat Cat"}, {"nothing here"}, {"alpha beta", "gamma delta"}})));
        s.bar->caseSensitiveBox()->setChecked(flags & 1);
        s.bar->matchWordBox()->setChecked(flags & 2);
        QVERIFY(s.search(keyword));
        QCOMPARE(s.hitPages(), pages);
        for (const QString &context : s.contexts()) {
            QVERIFY(!context.contains(QLatin1Char('\r')) && !context.contains(QLatin1Char('\n')));
            if (keyword.contains(QLatin1Char(' ')))
                QVERIFY2(context.contains(QStringLiteral("beta gamma")), qPrintable(context));
        }
        if (!firstContext.isEmpty())
            QVERIFY2(s.contexts().first().contains(firstContext), qPrintable(s.contexts().first()));
        // Pages without hits finish too, with no marks; pages with hits are marked.
        QCOMPARE(s.mode()->pageRects().keys(), QSet<int>(pages.cbegin(), pages.cend()).values());
        if (pages.isEmpty()) {
            QCOMPARE(s.bar->resultPages()->currentIndex(), 1);
            QVERIFY(s.bar->resultLabel()->isHidden());
        } else {
            QCOMPARE(s.bar->resultPages()->currentIndex(), 0);
            QCOMPARE(s.bar->resultLabel()->text(), QStringLiteral("Result 1 of %1 results").arg(pages.size()));
            QCOMPARE(s.mode()->selectPage(), pages.first());
            QVERIFY(!s.mode()->selectRects().isEmpty());
        }
    }

    void nonBmpKeyword()
    {
        Session s;
        QVERIFY(s.open(writeNonBmp(m_dir.path())));
        const QString face = QString::fromUcs4(U"\U0001F600", 1);
        QVERIFY(s.search(face));
        QCOMPARE(s.contexts().size(), 1);
        QCOMPARE(s.contexts().first(), QStringLiteral("x") + face + QStringLiteral("y"));
    }

    // Each keystroke starts a new search, also while the one before is running: only the last one's hits and marks
    // remain.
    void typingSupersedes()
    {
        QList<QStringList> lines;
        for (int p = 0; p < 800; ++p)
            lines << QStringList{"a b c a b c abc a b c a b c", p % 2 ? "none" : "xabcx"};
        Session s;
        QVERIFY(s.open(pages(lines)));
        for (const QString &text : {QStringLiteral("a"), QStringLiteral("ab")}) {
            s.bar->lineEdit()->setText(text);
            QTRY_VERIFY_WITH_TIMEOUT(s.bar->hitCount() > 0, 30000);
        }
        s.bar->lineEdit()->setText("abc");
        QSignalSpy finished(s.bar.get(), &SearchBar::searchFinished);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(s.bar->resultModel()->rowCount(), 1200);
        for (int row = 0; row < 1200; ++row)
            QCOMPARE(s.bar->resultModel()->index(row, 0).data(SearchResultModel::KeywordRole).toString(), "abc");
        QCOMPARE(s.mode()->pageRects().size(), 800);
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(s.bar->resultModel()->rowCount(), 1200);
    }

    void stepping()
    {
        Session s;
        QVERIFY(s.open(pages({{"one hit"}, {"hit two"}, {"and hit"}})));
        QVERIFY(s.search("hit"));
        QItemSelectionModel *selection = s.bar->selectionModel();
        QCOMPARE(selection->currentIndex().row(), 0);
        s.bar->onSearchPrev();
        QCOMPARE(selection->currentIndex().row(), 2);
        QCOMPARE(s.view->currentPage(), 2);
        QCOMPARE(s.bar->resultLabel()->text(), QStringLiteral("Result 3 of 3 results"));
        s.bar->onSearchNext();
        QCOMPARE(selection->currentIndex().row(), 0);
        QCOMPARE(s.view->currentPage(), 0);
        QCOMPARE(selection->selectedRows().size(), 1);

        // Closing forgets hits and marks and keeps the keyword.
        QSignalSpy hidden(s.controller->signalCenter().data(), &SignalCenter::searchBarHide);
        s.bar->onClose();
        QCOMPARE(hidden.count(), 1);
        QCOMPARE(s.bar->resultModel()->rowCount(), 0);
        QVERIFY(!s.mode()->isSearchMode());
        QCOMPARE(s.bar->lineEdit()->text(), QStringLiteral("hit"));
    }

    // A click on a hit asks whether to search again when the document changed after the search, also when that
    // change was saved (which clears the history) or undone, since the pages may differ from those searched; a
    // change made before the search does not ask.
    void reminderAfterChange_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("asks");
        QTest::newRow("no change") << QStringList{} << QStringList{} << false;
        QTest::newRow("change before the search") << QStringList{"change"} << QStringList{} << false;
        QTest::newRow("change") << QStringList{} << QStringList{"change"} << true;
        QTest::newRow("change, saved") << QStringList{} << QStringList{"change", "save"} << true;
        QTest::newRow("change, undone") << QStringList{} << QStringList{"change", "undo"} << true;
        QTest::newRow("change before the search, undone") << QStringList{"change"} << QStringList{"undo"} << true;
        QTest::newRow("change outside the history") << QStringList{} << QStringList{"unrecorded"} << true;
    }

    void reminderAfterChange()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, asks);
        setReminder(true, false);
        Session s;
        QVERIFY(s.open(pages({{"hit"}, {"nothing"}, {"hit"}})));
        const auto apply = [&s](const QStringList &steps) {
            for (const QString &step : steps) {
                if (step == "change")
                    s.change();
                else if (step == "undo")
                    s.controller->undoStack()->undo();
                else if (step == "save")
                    s.controller->undoStack()->clear(); // what a save that reached the disk does
                else
                    s.controller->setNoUndoModify(true);
            }
        };
        apply(before);
        QVERIFY(s.search("hit"));
        apply(after);
        QCOMPARE(s.clickHit(1, DialogDef::DIALOG_BTN_NO), asks ? 1 : 0);
        QCOMPARE(s.view->currentPage(), 2); // No opens the clicked hit
        // Yes searches again; the new hits are current, and the next click opens its hit without asking.
        if (asks) {
            QSignalSpy finished(s.bar.get(), &SearchBar::searchFinished);
            QCOMPARE(s.clickHit(0, DialogDef::DIALOG_BTN_YES), 1);
            QVERIFY(finished.wait(60000));
        }
        QCOMPARE(s.clickHit(1, DialogDef::DIALOG_BTN_NO), 0);
        QCOMPARE(s.view->currentPage(), 2);
    }

    // With "Hide this message" ticked the answer is kept in the preferences file and later clicks follow it without
    // asking.
    void reminderRemembered()
    {
        setReminder(true, false);
        Session s;
        QVERIFY(s.open(pages({{"hit"}, {"nothing"}, {"hit"}})));
        QVERIFY(s.search("hit"));
        s.change();
        QCOMPARE(s.clickHit(1, DialogDef::DIALOG_BTN_NO, true), 1);
        QCOMPARE(s.view->currentPage(), 2); // No opens the clicked hit
        // What a restart reads back.
        appConfig reread;
        reread.init();
        QCOMPARE(reread.getSaveParam().researchWidgetShow, false);
        QCOMPARE(reread.getSaveParam().researchAfterMod, false);

        QCOMPARE(s.clickHit(0, DialogDef::DIALOG_BTN_NO), 0);
        QCOMPARE(s.view->currentPage(), 0);
        QCOMPARE(s.bar->resultModel()->rowCount(), 2); // no new search
    }

    // Pages that changed under the hits: a page resized otherwise than by a turn, or cropped, drops its own marks
    // (and the current hit when it lies there), an insert, removal or move renumbers pages and drops them all, a
    // change of contents alone keeps them. The list stays, to be searched again on the next click. (A turned page
    // keeps its marks turned: the page organiser's tests turn pages.)
    void changedPagesDropTheirMarks_data()
    {
        QTest::addColumn<int>("message");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QList<int>>("marked");
        QTest::addColumn<int>("current");
        QTest::newRow("resized") << int(vyx::MsgPageSizeChange) << QList<int>{1} << QList<int>{0, 2} << 0;
        QTest::newRow("the current hit's page resized")
            << int(vyx::MsgPageSizeChange) << QList<int>{0} << QList<int>{1, 2} << -1;
        QTest::newRow("cropped") << int(vyx::MsgPageCrop) << QList<int>{2} << QList<int>{0, 1} << 0;
        QTest::newRow("removed") << int(vyx::MsgPageRemove) << QList<int>{2} << QList<int>{} << -1;
        QTest::newRow("inserted") << int(vyx::MsgPageInsert) << QList<int>{1} << QList<int>{} << -1;
        QTest::newRow("moved") << int(vyx::MsgPageMove) << QList<int>{2} << QList<int>{} << -1;
        QTest::newRow("contents changed") << int(vyx::MsgPageModify) << QList<int>{0} << QList<int>{0, 1, 2} << 0;
    }

    void changedPagesDropTheirMarks()
    {
        QFETCH(int, message);
        QFETCH(QList<int>, pages);
        QFETCH(QList<int>, marked);
        QFETCH(int, current);
        Session s;
        QVERIFY(s.open(this->pages({{"one hit"}, {"hit two"}, {"and hit"}})));
        QVERIFY(s.search("hit"));
        QCOMPARE(s.mode()->pageRects().keys(), (QList<int>{0, 1, 2}));
        QCOMPARE(s.mode()->selectPage(), 0);
        auto msg = QSharedPointer<vyx::NotifyMsg>::create();
        msg->type = message;
        msg->pages = pages;
        if (message == vyx::MsgPageMove)
            msg->targets = {0};
        s.controller->messageCenter()->notifyMessage(message, msg);
        QCOMPARE(s.mode()->pageRects().keys(), marked);
        QCOMPARE(s.mode()->selectPage(), current);
        QCOMPARE(s.mode()->selectRects().isEmpty(), current < 0);
        QCOMPARE(s.bar->resultModel()->rowCount(), 3);
    }

    void pageRemovedMidSearch_data()
    {
        QTest::addColumn<int>("removed");
        QTest::newRow("the first page, searched by then") << 0;
        QTest::newRow("a page in the middle") << 600;
    }

    // A page deleted while a search runs: once the search ends, its list is what a search of the changed document
    // finds, neither the removed page's hits nor hits missing from pages that moved up under the running search.
    void pageRemovedMidSearch()
    {
        QFETCH(int, removed);
        QList<QStringList> lines;
        for (int p = 0; p < 1200; ++p)
            lines << QStringList{QStringLiteral("word %1 word word").arg(p), "word word word"};
        Session s;
        QVERIFY(s.open(pages(lines)));
        QSignalSpy finished(s.bar.get(), &SearchBar::searchFinished);
        QVERIFY(s.startAndWaitForHits(QStringLiteral("word")));
        s.removePage(removed);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        const QStringList contexts = s.contexts();
        const QList<int> hitPages = s.hitPages();
        QCOMPARE(s.bar->hitCount(), qint64(hitPages.size()));

        s.bar->ontextChanged(QStringLiteral("word"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 60000);
        QCOMPARE(hitPages.size(), 1199 * 6);
        QCOMPARE(hitPages, s.hitPages());
        QCOMPARE(contexts, s.contexts());
        QVERIFY(!contexts.join(QLatin1Char('|')).contains(QStringLiteral("word %1 word").arg(removed)));
        QCOMPARE(s.mode()->pageRects().size(), 1199);
    }

    // Closing the document while a long search runs: the search stops, nothing more arrives, nothing is left queued.
    void closingMidSearch()
    {
        QList<QStringList> lines;
        for (int p = 0; p < 1200; ++p)
            lines << QStringList{"word word word word word", "word word word"};
        Session s;
        QVERIFY(s.open(pages(lines)));
        QSignalSpy finished(s.bar.get(), &SearchBar::searchFinished);
        // The first rows show while it runs.
        QVERIFY(s.startAndWaitForHits(QStringLiteral("word")));
        s.controller->release();
        QVERIFY(s.controller->pendingTasks().isEmpty());
        QCoreApplication::processEvents();
        const qint64 rows = s.bar->hitCount();
        QCoreApplication::processEvents();
        QCOMPARE(s.bar->hitCount(), rows);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!s.bar->searching());
        s.bar.reset();
        s.controller.reset();
    }
};

VYX_TEST_MAIN(tst_SearchBar)
#include "tst_searchbar.moc"
