/*
 * Tests the status bar below an open document: page and zoom entry, navigation buttons, zoom list,
 * and the layout and fit menus. Engine and sample files are set up once, while init() gives each
 * test function and data row a fresh DocTabPage with the ten-page document open. Input goes in
 * through the bar's widgets or slots, and the outcome is read from the DocumentView, from signals
 * of the document's SignalCenter and from the text the bar shows afterwards. Where the bar follows
 * the view with a delay, the checks wait with QTRY_COMPARE or QTRY_VERIFY.
 */
#include "app/constants.h"
#include "mainwindow/bottomstatusbar.h"
#include "support/testmain.h"
#include "support/typedtext.h"
#include "view/documentview.h"
#include "view/menustyle.h"
#include "ribbon/docpageribbontabbar.h"
#include "mainwindow/doctabpage.h"
#include "document/bus/signalcenter.h"
#include "widgets/vyxcomboboxcheck.h"
#include "doctestenv.h"

#include "fixtures/pdffixtures.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>

class tst_BottomStatusBar : public QObject
{
    Q_OBJECT
private:
    // Holds both sample files for the whole run and removes them with the test object.
    QTemporaryDir m_dir;
    QString m_tenPages;
    QString m_onePage;
    // Owned here and valid from init() to cleanup(). bar() and view() dereference it without a
    // check, so they may be called only in between.
    DocTabPage *m_page = nullptr;

    BottomStatusBar *bar() const { return m_page->getBottomStatusBar(); }
    QSharedPointer<DocumentView> view() const { return m_page->getDocView(); }
    // Types a page as a user would and commits it with Return. Ctrl+A selects what the field holds
    // after the click, so the new text replaces it. The text may hold Arabic digits, as the locale
    // rows pass them.
    void enterPage(const QString &text)
    {
        QLineEdit *edit = bar()->pageEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        typeText(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Replaces the whole zoom text, percent sign included, and commits it with Return. Focus and
    // selection are set directly, without a click.
    void enterZoom(const QString &text)
    {
        QLineEdit *edit = bar()->zoomEdit();
        edit->setFocus();
        edit->selectAll();
        typeText(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(doctestenv::start());
        m_tenPages = PdfFixtures::writePages(m_dir.path(), "ten.pdf", PdfFixtures::numberedPages(10));
        // A single page is needed to see the two-page layouts disabled.
        m_onePage = PdfFixtures::writePages(m_dir.path(), "one.pdf", PdfFixtures::numberedPages(1));
    }
    void cleanupTestCase() { doctestenv::stop(); }

    void init()
    {
        m_page = new DocTabPage;
        m_page->resize(1200, 800);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page));
        // QApplication::focusWidget(), used by the Escape test, needs an active window.
        m_page->activateWindow();
        // openAndWait() gives kNoOpenAnswer when no result comes in time, so a timeout fails here
        // too.
        QCOMPARE(doctestenv::openAndWait(*m_page, m_tenPages), OpenResult::Opened);
    }
    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void pageEntry()
    {
        // The view counts pages from 0 and the field from 1: index 2 shows as "3/10".
        view()->setCurrentPage(2, true);
        QTRY_COMPARE(bar()->pageEdit()->text(), QStringLiteral("3/10"));
        // A click drops the "/10" and selects the number, so that typing replaces it.
        QTest::mouseClick(bar()->pageEdit(), Qt::LeftButton);
        QCOMPARE(bar()->pageEdit()->text(), QStringLiteral("3"));
        QCOMPARE(bar()->pageEdit()->selectedText(), QStringLiteral("3"));

        // Past the last page: the entry is refused and the field goes back to the current page.
        enterPage(QStringLiteral("12"));
        QCOMPARE(view()->currentPage(), 2);
        QCOMPARE(bar()->pageEdit()->text(), QStringLiteral("3/10"));
        // Refused as well, although the field itself shows pages in this form.
        enterPage(QStringLiteral("7/10"));
        QCOMPARE(view()->currentPage(), 2);
        enterPage(QStringLiteral("0"));
        QCOMPARE(view()->currentPage(), 2);
        enterPage(QStringLiteral("7"));
        QCOMPARE(view()->currentPage(), 6);
        QTRY_COMPARE(bar()->pageEdit()->text(), QStringLiteral("7/10"));
        // The last page is the highest number accepted: 10 becomes index 9.
        enterPage(QStringLiteral("10"));
        QCOMPARE(view()->currentPage(), 9);
        QTRY_COMPARE(bar()->pageEdit()->text(), QStringLiteral("10/10"));
    }

    // A page is read in the digits the locale shows as well as in ASCII ones.
    void typedPageInLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("page"); // index after Return; 2 when refused
        QTest::newRow("ASCII") << "C" << "5" << 4;
        QTest::newRow("Arabic digit") << "ar_EG" << "٥" << 4;
        // The digits read 10, the last page. The row "past the end" reads 11 and is refused, so
        // index 2 stays.
        QTest::newRow("Arabic digits") << "ar_EG" << "١٠" << 9;
        QTest::newRow("Arabic locale, ASCII digit") << "ar_EG" << "5" << 4;
        QTest::newRow("Arabic, past the end") << "ar_EG" << "١١" << 2;
        // Outside an Arabic locale this digit is not accepted, so the page stays at index 2.
        QTest::newRow("Arabic digits elsewhere") << "C" << "٥" << 2;
    }
    void typedPageInLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(int, page);
        // A default-constructed QLocale is a copy of the current default, so it has to be taken
        // before setDefault(). The guard puts it back even when a failed check leaves the function
        // early.
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
        view()->setCurrentPage(2, true);
        QTRY_COMPARE(bar()->pageEdit()->text(), QStringLiteral("3/10"));
        enterPage(typed);
        QCOMPARE(view()->currentPage(), page);
        // The field shows ASCII digits whatever the locale: the Arabic 10 ends as "10/10".
        QTRY_COMPARE(bar()->pageEdit()->text(), QStringLiteral("%1/10").arg(page + 1));
    }

    // Escape drops a typed page or zoom: the field shows the view's value again and the view stays.
    void escapeDropsTypedValue_data()
    {
        QTest::addColumn<bool>("zoom");
        QTest::newRow("page") << false;
        QTest::newRow("zoom") << true;
    }
    void escapeDropsTypedValue()
    {
        QFETCH(bool, zoom);
        view()->setCurrentPage(2, false);
        QTRY_COMPARE(bar()->pageEdit()->text(), QStringLiteral("3/10"));
        const double scale = view()->getScale();
        QLineEdit *edit = zoom ? bar()->zoomEdit() : bar()->pageEdit();
        // Taken before the click, because a click on the page field cuts "3/10" down to "3".
        const QString shown = edit->text();
        QTest::mouseClick(edit, Qt::LeftButton);
        // Keys go where the window sends them: the zoom box holds the focus for its field.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focus, zoom ? QStringLiteral("300") : QStringLiteral("7"));
        // Proves that the keys reached the field; otherwise the check after Escape would pass with
        // nothing typed.
        QCOMPARE(edit->text(), zoom ? QStringLiteral("300") : QStringLiteral("7"));
        QTest::keyClick(focus, Qt::Key_Escape);
        QCOMPARE(edit->text(), shown);
        // Leaving the field afterwards carries nothing out either.
        view()->setFocus();
        // A typed 7 carried out would give index 6, and a typed 300 a scale of 3.
        QCOMPARE(view()->currentPage(), 2);
        QVERIFY(qFuzzyCompare(view()->getScale(), scale));
        QCOMPARE(edit->text(), shown);
    }

    // Goes to both ends and checks that the buttons leading further out are disabled while those
    // leading back stay enabled. The states are read right after each slot, without waiting, so
    // the bar has to update them before the slot returns.
    void navigationButtonsFollowTheEnds()
    {
        bar()->slotHomeClicked();
        QVERIFY(!bar()->button(QStringLiteral("bottomhome"))->isEnabled());
        QVERIFY(!bar()->button(QStringLiteral("bottomprevious"))->isEnabled());
        QVERIFY(bar()->button(QStringLiteral("bottomnext"))->isEnabled());
        bar()->slotLastClicked();
        QCOMPARE(view()->currentPage(), 9);
        QVERIFY(!bar()->button(QStringLiteral("bottomnext"))->isEnabled());
        QVERIFY(!bar()->button(QStringLiteral("bottomlast"))->isEnabled());
        QVERIFY(bar()->button(QStringLiteral("bottomhome"))->isEnabled());
        bar()->slotPreviousClicked();
        QCOMPARE(view()->currentPage(), 8);
    }

    // Builds eight rows: Home and End, each with and without Ctrl, in the window and in full
    // screen. Keys and modifiers travel as int and are cast back in the test.
    void firstAndLastPageKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<int>("page");
        for (bool fullScreen : {false, true}) {
            const char *const mode = fullScreen ? " full screen" : "";
            QTest::addRow("Home%s", mode) << int(Qt::Key_Home) << int(Qt::NoModifier) << fullScreen << 0;
            QTest::addRow("End%s", mode) << int(Qt::Key_End) << int(Qt::NoModifier) << fullScreen << 9;
            QTest::addRow("Ctrl+Home%s", mode) << int(Qt::Key_Home) << int(Qt::ControlModifier) << fullScreen << 0;
            QTest::addRow("Ctrl+End%s", mode) << int(Qt::Key_End) << int(Qt::ControlModifier) << fullScreen << 9;
        }
    }
    void firstAndLastPageKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, fullScreen);
        QFETCH(int, page);
        // Starts away from both ends, so that a jump to index 0 or 9 shows as a change.
        view()->setCurrentPage(4, false);
        if (fullScreen)
            m_page->slotFullScreen(true);
        // Entering full screen must not move the page by itself.
        QCOMPARE(view()->currentPage(), 4);
        // Full screen hides the bar with its shortcuts and gives the tab the focus.
        QWidget *target = fullScreen ? static_cast<QWidget *>(m_page) : view().data();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(view()->currentPage(), page);
        QTRY_COMPARE(bar()->pageEdit()->text(), QStringLiteral("%1/10").arg(page + 1));
    }

    // Typed text is a percentage while the view's scale is a factor, so "250" gives 2.5 and "12.5"
    // gives 0.125. Rows with a negative scale expect the entry to be refused.
    void typedZoom_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("scale"); // negative: unchanged
        QTest::addColumn<QString>("locale");
        QTest::newRow("whole percent") << "250" << 2.5 << "C";
        QTest::newRow("with sign") << "250%" << 2.5 << "C";
        QTest::newRow("decimal") << "12.5" << 0.125 << "C";
        QTest::newRow("decimal with sign") << "37.5%" << 0.375 << "C";
        // Values out of range are clamped, not refused: 7000 % would be 70 and becomes 64, 0.5 %
        // would be 0.005 and becomes 0.01.
        QTest::newRow("above the top") << "7000" << 64.0 << "C";
        QTest::newRow("below the bottom") << "0.5" << 0.01 << "C";
        QTest::newRow("empty") << "" << -1.0 << "C";
        QTest::newRow("sign only") << "%" << -1.0 << "C";
        QTest::newRow("not a number") << "abc" << -1.0 << "C";
        // In English a comma before exactly three digits reads as grouping and is refused. In
        // "150,5" it cannot be grouping, so it counts as the decimal sign and gives 1.505.
        QTest::newRow("grouping comma in English") << "1,505" << -1.0 << "en_US";
        QTest::newRow("decimal comma in English") << "150,5" << 1.505 << "en_US";
        QTest::newRow("German comma") << "150,5" << 1.505 << "de_DE";
        QTest::newRow("German comma with sign") << "150,5%" << 1.505 << "de_DE";
        // The dot groups digits in German, yet alone before one digit it is taken as the decimal
        // sign. With both signs, as in the next row, the entry is refused.
        QTest::newRow("German dot") << "150.5" << 1.505 << "de_DE";
        QTest::newRow("German grouped") << "1.505,5" << -1.0 << "de_DE";
        QTest::newRow("French comma") << "37,5" << 0.375 << "fr_FR";
        // Arabic digits with the Arabic decimal separator, read as 150.5.
        QTest::newRow("Arabic digits") << "١٥٠٫٥" << 1.505 << "ar_EG";
        QTest::newRow("Arabic locale, ASCII digits") << "250" << 2.5 << "ar_EG";
    }
    void typedZoom()
    {
        QFETCH(QString, typed);
        QFETCH(double, scale);
        QFETCH(QString, locale);
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
        const double before = view()->getScale();
        QSignalSpy fit(m_page->getDocBC()->signalCenter().data(), &SignalCenter::sigChangeFitViewType);
        enterZoom(typed);
        // A refused entry must leave the scale alone and send no sigChangeFitViewType; an accepted
        // one sends it, with 4 as its last value.
        if (scale < 0) {
            QVERIFY2(qFuzzyCompare(view()->getScale(), before),
                     qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(view()->getScale())));
            QCOMPARE(fit.count(), 0);
        } else {
            QVERIFY2(qFuzzyCompare(view()->getScale(), scale), qPrintable(QString::number(view()->getScale())));
            QCOMPARE(fit.last().at(0).toInt(), 4);
        }
        // The field always ends showing the view's zoom.
        const double percent = view()->getScale() * 100;
        QVERIFY(bar()->zoomEdit()->text().endsWith(QLatin1Char('%')));
        QVERIFY(qAbs(bar()->zoomEdit()->text().chopped(1).toDouble() - percent) < 0.01);
    }

    void zoomListAndButtons()
    {
        QSignalSpy scale(m_page->getDocBC()->signalCenter().data(), &SignalCenter::scaleChanged);
        // zoomValueList holds percentages in the order of the box's entries, so indexOf() gives
        // the entry to choose.
        bar()->zoomBox()->setCurrentIndex(zoomValueList.indexOf(200));
        QVERIFY(qFuzzyCompare(view()->getScale(), 2.0));
        QCOMPARE(bar()->zoomEdit()->text(), QStringLiteral("200%"));
        QVERIFY(bar()->zoomBox()->isItemChecked(zoomValueList.indexOf(200)));

        // Now the change comes from the view, and the bar has to follow with both text and tick. A
        // fractional percentage shows two decimals, a whole one none.
        view()->setScale(0.125, false);
        QTRY_COMPARE(bar()->zoomEdit()->text(), QStringLiteral("12.50%"));
        QVERIFY(bar()->zoomBox()->isItemChecked(zoomValueList.indexOf(12.5)));

        // 0.01 and 64 are the ends of the zoom range: at each end the button leading beyond it is
        // disabled.
        view()->setScale(0.01, false);
        QTRY_VERIFY(!bar()->button(QStringLiteral("bottomzoomout"))->isEnabled());
        view()->setScale(64, false);
        QTRY_VERIFY(!bar()->button(QStringLiteral("bottomzoomin"))->isEnabled());
        QVERIFY(bar()->button(QStringLiteral("bottomzoomout"))->isEnabled());
    }

    // Picking an entry of the list applies it, also the one that was current before a typed zoom.
    void zoomListPickAfterTypedZoom()
    {
        VyxComboBoxCheck *box = bar()->zoomBox();
        // Picks an entry with a real click in the opened list. The lambda returns nothing because
        // QTRY_VERIFY leaves it with a plain return when it fails.
        auto pick = [box](double percent) {
            box->showPopup();
            QListView *list = box->listView();
            QTRY_VERIFY(list->isVisible());
            const QModelIndex item = box->model()->index(zoomValueList.indexOf(percent), 0);
            // Scrolled into view first, since a click outside the viewport would miss the entry.
            list->scrollTo(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
        };
        pick(50);
        QVERIFY(qFuzzyCompare(view()->getScale(), 0.5));
        enterZoom(QStringLiteral("250"));
        QVERIFY(qFuzzyCompare(view()->getScale(), 2.5));
        // The box may still have 50 as its current index, and picking the same index again sends
        // no currentIndexChanged(); the zoom must be applied all the same.
        pick(50);
        QVERIFY2(qFuzzyCompare(view()->getScale(), 0.5), qPrintable(QString::number(view()->getScale())));
        QCOMPARE(bar()->zoomEdit()->text(), QStringLiteral("50%"));
    }

    void layoutAndFitMenus()
    {
        QSignalSpy layout(m_page->getDocBC()->signalCenter().data(), &SignalCenter::sigChangeViewType);
        // The action's position in the menu is also the value the signal carries: 2 here, and 1
        // for the fit menu below.
        bar()->layoutMenu()->actions().at(2)->trigger();
        QCOMPARE(layout.last().at(0).toInt(), 2);
        QCOMPARE(bar()->layoutButton()->toolTip(), QStringLiteral("Two Page"));
        QSignalSpy fit(m_page->getDocBC()->signalCenter().data(), &SignalCenter::sigChangeFitViewType);
        bar()->fitMenu()->actions().at(1)->trigger();
        QCOMPARE(fit.last().at(0).toInt(), 1);
        QCOMPARE(view()->fitViewType(), IDocumentView::FitViewType(1));

        DocTabPage one;
        QCOMPARE(doctestenv::openAndWait(one, m_onePage), OpenResult::Opened);
        QMenu *menu = one.getBottomStatusBar()->layoutMenu();
        // Sent by hand, so that the menu brings its actions up to date without being opened. With
        // one page, actions 2 and 3 must be disabled and action 1 must stay enabled.
        Q_EMIT menu->aboutToShow();
        QVERIFY(!menu->actions().at(2)->isEnabled());
        QVERIFY(!menu->actions().at(3)->isEnabled());
        QVERIFY(menu->actions().at(1)->isEnabled());
    }

    // A menu given a style of its own owns it, so that the style goes with the tab; under the program's style sheet
    // the menu's style() is the sheet's wrapper, not that style.
    void menusOwnTheirStyles()
    {
        QFile qss(QStringLiteral(":/qss/zozazirov.qss"));
        QVERIFY(qss.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString before = qApp->styleSheet();
        qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
        // Declared before the page, so the page is destroyed first and the old style sheet comes
        // back afterwards, also when a check fails.
        const auto restore = qScopeGuard([before] { qApp->setStyleSheet(before); });
        DocTabPage page;
        QCOMPARE(doctestenv::openAndWait(page, m_onePage), OpenResult::Opened);
        const QList<QPair<const char *, QMenu *>> menus = {
            {"status bar layout", page.getBottomStatusBar()->layoutMenu()},
            {"status bar fit", page.getBottomStatusBar()->fitMenu()},
            {"ribbon file", page.getRibbon()->fileMenu()},
            {"ribbon export", page.getRibbon()->exportMenu()},
        };
        for (const auto &[name, menu] : menus) {
            QVERIFY2(menu, name);
            // QWidget::setStyle() does not take ownership, so the style goes with the menu only as
            // its child. The search covers direct children alone, and the name tells which menu
            // failed.
            QVERIFY2(menu->findChild<MenuStyle *>(QString(), Qt::FindDirectChildrenOnly), name);
        }
    }
};

VYX_TEST_MAIN(tst_BottomStatusBar)
#include "tst_bottomstatusbar.moc"
