#include "app/framework.h"
#include "app/singleton.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "support/testmain.h"
#include "view/documentview.h"
#include "view/springbar.h"

#include "fixtures/pdffixtures.h"
#include "support/heldlock.h"
#include "support/testenv.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The notice bar: what each kind shows, the "do not show again" preference, the buttons, and the kind the view
// picks for restricted, scanned and plain documents.
class tst_SpringBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void kinds_data();
    void kinds();
    void buttons();
    void viewPicksTheKind_data();
    void viewPicksTheKind();
    void scanJudgedBesideARender();
    void quickConvertStripClearsTheBar();

private:
    void setNotRemind(bool notRemind);
    // Opens path into a shown view made before the open, as in a tab; the page is not laid out yet.
    static bool openInView(const QString &path, QSharedPointer<DocBusinessController> &controller,
                           QSharedPointer<DocumentView> &view);
    QTemporaryDir m_dir;
};

void tst_SpringBar::initTestCase()
{
    QVERIFY(testenv::startEngine());
}

void tst_SpringBar::cleanupTestCase()
{
    QVERIFY(testenv::stopEngine());
}

void tst_SpringBar::init()
{
    setNotRemind(false);
}

void tst_SpringBar::setNotRemind(bool notRemind)
{
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    PreferencesParam preferences = config->getPreferences();
    preferences.general.springBarIsNotRemind = notRemind;
    config->setPreferences(preferences);
}

void tst_SpringBar::kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("notRemind");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("actionShown");
    QTest::addColumn<bool>("remindShown");
    QTest::newRow("PDF/A") << 0 << false << true << "This is a standard PDF/A file, and we do not recommend editing it."
                           << "Enable edit" << false << false;
    QTest::newRow("restricted")
        << 1 << true << true << "Document Restrictions: This document is protected, enter a password to enable editing."
        << "Enable edit" << true << false;
    QTest::newRow("scanned") << 2 << false << true
                             << "This is a scanned PDF, Perform OCR to make it editable and searchable."
                             << "Perform OCR" << true << true;
    QTest::newRow("scanned, not to be reminded")
        << 2 << true << false << "This is a scanned PDF, Perform OCR to make it editable and searchable."
        << "Perform OCR" << true << true;
}

void tst_SpringBar::kinds()
{
    QFETCH(int, kind);
    QFETCH(bool, notRemind);
    QFETCH(bool, shown);
    QFETCH(QString, message);
    QFETCH(QString, action);
    QFETCH(bool, actionShown);
    QFETCH(bool, remindShown);
    setNotRemind(notRemind);
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    SpringBar bar(QSharedPointer<DocBusinessController>(), &parent);
    bar.setGeometry(0, 0, 600, 36);
    bar.showSpringBar(SpringType(kind));
    QCOMPARE(bar.isVisible(), shown);
    QCOMPARE(bar.kind(), kind);
    QCOMPARE(bar.messageLabel()->text(), message);
    QCOMPARE(bar.actionButton()->text(), action);
    QCOMPARE(bar.actionButton()->isVisibleTo(&bar), actionShown);
    QCOMPARE(bar.remindButton()->isVisibleTo(&bar), remindShown);
    QCOMPARE(bar.actionButton()->width(), kind == 2 ? 104 : 88);
}

void tst_SpringBar::buttons()
{
    QSharedPointer<DocBusinessController> controller(new DocBusinessController);
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    SpringBar bar(controller, &parent);
    bar.setGeometry(0, 0, 600, 36);

    // Perform OCR asks the ribbon and leaves the bar.
    bar.showSpringBar(SpringScanned);
    QSignalSpy ocr(controller->signalCenter().data(), &SignalCenter::startOcr);
    bar.actionButton()->click();
    QCOMPARE(ocr.size(), 1);
    QVERIFY(bar.isVisible());
    // A granted edit permission leaves a scanned-document notice alone.
    Q_EMIT controller->signalCenter()->passEditPermission();
    QCOMPARE(bar.animation()->state(), QAbstractAnimation::Stopped);
    QVERIFY(bar.isVisible());

    // Do not show again: stored, and the bar slides up out of sight.
    bar.remindButton()->click();
    QTRY_VERIFY(!bar.isVisible());
    QCOMPARE(bar.geometry().y(), -36);
    QVERIFY(Singleton<PDFClientConfig>::instance()->appCfg()->getPreferences().general.springBarIsNotRemind);
    bar.showSpringBar(SpringScanned);
    QVERIFY(!bar.isVisible());

    // Shown again, it is back in its place; the granted permission slides a restricted-document notice away.
    bar.showSpringBar(SpringRestricted);
    QVERIFY(bar.isVisible());
    QCOMPARE(bar.geometry(), QRect(0, 0, 600, 36));
    Q_EMIT controller->signalCenter()->passEditPermission();
    QTRY_VERIFY(!bar.isVisible());

    bar.showSpringBar(SpringRestricted);
    bar.closeButton()->click();
    QTRY_VERIFY(!bar.isVisible());
}

bool tst_SpringBar::openInView(const QString &path, QSharedPointer<DocBusinessController> &controller,
                               QSharedPointer<DocumentView> &view)
{
    controller.reset(new DocBusinessController);
    view = QSharedPointer<DocumentView>::create(controller);
    view->resize(800, 600);
    view->show();
    controller->setDocPage(nullptr, view);
    QSignalSpy finished(controller.data(), &DocBusinessController::openFileFinish);
    controller->onOpenFile(path, QString());
    return finished.wait(30000);
}

void tst_SpringBar::viewPicksTheKind_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("kind");
    QTest::newRow("plain text") << "plain" << -1;
    QTest::newRow("no modify permission") << "restricted" << 1;
    QTest::newRow("scanned") << "scanned" << 2;
}

void tst_SpringBar::viewPicksTheKind()
{
    QFETCH(QString, document);
    QFETCH(int, kind);
    const QList<PdfFixtures::PageSpec> pages = PdfFixtures::numberedPages(2);
    QString path;
    if (document == QLatin1String("restricted")) {
        PdfFixtures::Security security;
        security.ownerPassword = QStringLiteral("owner");
        security.permissions = -4 & ~0x8; // everything but modifying
        path = PdfFixtures::writeEncrypted(m_dir.path(), QStringLiteral("restricted.pdf"), pages, security);
    } else if (document == QLatin1String("scanned")) {
        path = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("scanned.pdf"),
                                          {"q 200 0 0 200 100 100 cm /Im1 Do Q"});
    } else {
        path = PdfFixtures::writePages(m_dir.path(), QStringLiteral("plain.pdf"), pages);
    }
    QSharedPointer<DocBusinessController> controller;
    QSharedPointer<DocumentView> view;
    QVERIFY(openInView(path, controller, view));
    QSignalSpy painted(view.data(), &DocumentView::firstPageImagePainted);
    // Judged after the first page is on screen.
    QVERIFY(!view->springBar()->isVisible());
    view->loadDocPage(controller->doc());
    view->setViewType(IDocumentView::SinglePageScroll);
    QVERIFY(painted.count() > 0 || painted.wait(30000));
    if (kind >= 0)
        QTRY_VERIFY_WITH_TIMEOUT(view->springBar()->isVisible(), 30000);
    QCoreApplication::processEvents();
    QCOMPARE(view->springBar()->isVisible(), kind >= 0);
    if (kind >= 0) {
        QCOMPARE(view->springBar()->kind(), kind);
        // In a strip of its own above the pages: the top of the first page is not under it.
        QCOMPARE(view->springBar()->geometry().bottom() + 1, view->viewport()->geometry().top());
        QCOMPARE(view->springBar()->height(), 36);
    }
    controller->release();
}

// The scan judgement parses pages on the task thread: asked while a render holds the engine lock, the GUI thread
// goes on, and the bar comes once the judgement has run.
void tst_SpringBar::scanJudgedBesideARender()
{
    const QString path = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("scan-beside.pdf"),
                                                    {"q 200 0 0 200 100 100 cm /Im1 Do Q"});
    QSharedPointer<DocBusinessController> controller;
    QSharedPointer<DocumentView> view;
    QVERIFY(openInView(path, controller, view));
    {
        HeldLock render(Singleton<Framework>::instance()->engineMutex);
        view->onCheckSpringbar();
        QVERIFY(render.held());
        QCoreApplication::processEvents();
        QVERIFY(!view->springBar()->isVisible());
    }
    QTRY_VERIFY_WITH_TIMEOUT(view->springBar()->isVisible(), 30000);
    QCOMPARE(view->springBar()->kind(), int(SpringScanned));
    controller->release();
}

// The quick-convert strip sits in the view's top right corner, where the bar has its close button: while the bar
// shows, the strip moves below it, and back when the bar goes.
void tst_SpringBar::quickConvertStripClearsTheBar()
{
    DocumentView::setConvertToolMaker([](DocumentView *view, const QSharedPointer<DocBusinessController> &) {
        auto *strip = new QWidget(view);
        strip->resize(120, 40);
        return strip;
    });
    QSharedPointer<DocBusinessController> controller(new DocBusinessController);
    DocumentView view(controller);
    DocumentView::setConvertToolMaker({});
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QWidget *strip = view.convertTool();
    QVERIFY(strip);
    const int top = strip->y();
    view.springBar()->showSpringBar(SpringScanned);
    QVERIFY(view.springBar()->isVisible());
    const QRect close(view.springBar()->closeButton()->mapTo(&view, QPoint()),
                      view.springBar()->closeButton()->size());
    QVERIFY(!strip->geometry().intersects(close));
    QVERIFY(strip->y() >= view.springBar()->geometry().bottom());
    view.springBar()->hide();
    QCOMPARE(strip->y(), top);
    QCOMPARE(view.viewport()->geometry().top(), view.frameWidth());
}

VYX_TEST_MAIN(tst_SpringBar)
#include "tst_springbar.moc"
