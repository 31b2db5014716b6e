// The page-text store over real engine pages, built with its own instrumented copy of the engine layer under
// AddressSanitizer (see CMakeLists.txt): a text released twice, read after its release or never released fails the
// run, whatever the counters say.
#include "document/pagetextstore.h"

#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>
#include <pdfengine/pageorganizer.h>
#include <pdfengine/vyxengine.h>

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct DocumentDeleter
{
    void operator()(IDocument *document) const { VYX_ReleaseDocument(document); }
};
using DocumentPtr = std::unique_ptr<IDocument, DocumentDeleter>;

QString firstLine(IPageText *text)
{
    int first = 0;
    int last = 0;
    text->getLineRange(0, &first, &last);
    return QString::fromUtf8(text->getText(first, last - 2));
}

void removePage(IDocument *doc, int index)
{
    IPageOrganizer *organizer = doc->pageOrganizer();
    QVERIFY(organizer->removePages(index, 1));
    organizer->release();
}

} // namespace

using Step = std::function<void(PageTextStore &, IDocument *)>;
Q_DECLARE_METATYPE(Step)

class tst_PageTextStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void textsLiveOnce_data();
    void textsLiveOnce();
    void changesWhileATaskReads();
    void storeOutlivesItsDocument();

private:
    DocumentPtr openSix();
    QTemporaryDir m_dir;
    QString m_path;
};

void tst_PageTextStore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(VYX_Init());
    m_path = PdfFixtures::writePages(m_dir.path(), QStringLiteral("six.pdf"), PdfFixtures::numberedPages(6));
    QVERIFY(!m_path.isEmpty());
}

void tst_PageTextStore::cleanupTestCase()
{
    VYX_UnInit();
}

DocumentPtr tst_PageTextStore::openSix()
{
    DocumentPtr doc(VYX_CreateDocument());
    if (doc->open(m_path.toUtf8().constData(), 0) != 0)
        return DocumentPtr();
    return doc;
}

void tst_PageTextStore::textsLiveOnce_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("made"); // after texts of pages 0..5 were made, then the step
    QTest::addColumn<int>("released");
    QTest::addColumn<int>("kept");

    QTest::newRow("asked again") << Step([](PageTextStore &s, IDocument *d) {
        IPageText *before = s.find(2);
        QCOMPARE(s.text(2, d->pageAt(2)), before);
    }) << 6 << 0 << 6;
    QTest::newRow("renewed") << Step([](PageTextStore &s, IDocument *d) {
        QVERIFY(s.renew(2, d->pageAt(2)));
        QVERIFY(s.renew(2, d->pageAt(2)));
    }) << 8 << 2 << 6;
    QTest::newRow("page removed, next page asked at its index") << Step([](PageTextStore &s, IDocument *d) {
        removePage(d, 3);
        IPageText *text = s.text(3, d->pageAt(3));
        QVERIFY(text);
        QCOMPARE(firstLine(text), QStringLiteral("Page 5"));
    }) << 7 << 1 << 6;
    QTest::newRow("removed") << Step([](PageTextStore &s, IDocument *) {
        s.remove(4);
        s.remove(4);
    }) << 6 << 1 << 5;
    QTest::newRow("cleared") << Step([](PageTextStore &s, IDocument *) { s.clear(); }) << 6 << 6 << 0;
    QTest::newRow("closed, then asked") << Step([](PageTextStore &s, IDocument *d) {
        s.close();
        QVERIFY(!s.text(1, d->pageAt(1)));
        QVERIFY(!s.renew(1, d->pageAt(1)));
    }) << 6 << 6 << 0;
    QTest::newRow("null page") << Step([](PageTextStore &s, IDocument *) { QVERIFY(!s.text(1, nullptr)); }) << 6 << 0
                               << 6;
}

void tst_PageTextStore::textsLiveOnce()
{
    QFETCH(Step, step);
    QFETCH(int, made);
    QFETCH(int, released);
    QFETCH(int, kept);
    DocumentPtr doc = openSix();
    QVERIFY(doc);
    PageTextStore store;
    for (int i = 0; i < 6; ++i)
        QVERIFY(store.text(i, doc->pageAt(i)));
    step(store, doc.get());
    QCOMPARE(store.textsMade(), made);
    QCOMPARE(store.textsReleased(), released);
    QCOMPARE(store.size(), kept);
    // The owner closes the store before the document goes: everything made is released exactly once.
    store.close();
    QCOMPARE(store.textsReleased(), store.textsMade());
}

// A reader (the task thread) and a changer (the GUI thread) take turns under one lock, as under the engine lock:
// a text the reader was handed is never released while it holds the lock.
void tst_PageTextStore::changesWhileATaskReads()
{
    DocumentPtr doc = openSix();
    QVERIFY(doc);
    PageTextStore store;
    std::mutex engineLock;
    std::atomic_bool stop{false};
    std::atomic_int reads{0};
    std::thread reader([&] {
        for (int i = 0; !stop.load(); ++i) {
            std::lock_guard<std::mutex> locker(engineLock);
            const int index = 1 + i % 3;
            IPageText *text = store.text(index, doc->pageAt(index));
            if (text && text->countChars() > 0 && !text->getText(0, text->countChars() - 1).isEmpty())
                ++reads;
        }
    });
    for (int round = 0; round < 300; ++round) {
        std::lock_guard<std::mutex> locker(engineLock);
        switch (round % 3) {
        case 0:
            store.renew(2, doc->pageAt(2));
            break;
        case 1:
            store.remove(1);
            break;
        default:
            // reParsePages: only what is kept is renewed.
            if (store.contains(3))
                store.renew(3, doc->pageAt(3));
            break;
        }
    }
    QTRY_VERIFY(reads.load() > 100);
    stop = true;
    reader.join();
    QCOMPARE(store.textsMade() - store.textsReleased(), store.size());
    store.close();
    QCOMPARE(store.textsReleased(), store.textsMade());
}

// A store never closed is dropped after its document was released: its texts go without reaching the pages.
void tst_PageTextStore::storeOutlivesItsDocument()
{
    auto store = std::make_unique<PageTextStore>();
    {
        DocumentPtr doc = openSix();
        QVERIFY(doc);
        for (int i = 0; i < 3; ++i)
            QVERIFY(store->text(i, doc->pageAt(i)));
    }
    store.reset();
}

VYX_TEST_GUILESS_MAIN(tst_PageTextStore)
#include "tst_pagetextstore.moc"
