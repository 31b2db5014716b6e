/*
 * Checks how pages are removed, inserted, moved, copied to another document and put back after a
 * deletion, along with page boxes, page objects and page labels. Page widths serve as identities,
 * so an order of pages can be compared with a list of numbers. Tests that need a damaged or
 * unusual file write it as raw PDF objects. Saved results are read back by the engine or by qpdf
 * as JSON, which judges the file independently. The undo of a deletion has a fixed order: clone
 * the page, remove it, import a blank page in its place, copy the clone into that.
 */
#include "enginetest.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/bookmark.h>
#include <pdfengine/documentsave.h>
#include <pdfengine/iannot.h>
#include <pdfengine/ipage.h>
#include <pdfengine/ipagetext.h>
#include <pdfengine/pageorganizer.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTest;

namespace {

// Page i of the fixtures is 100 + 10 * i points wide, so widths name the pages.
QList<int> pageOrder(IDocument *doc)
{
    // Rounding takes out float noise in the width: 130 gives (130 - 100) / 10 = 3. An imported
    // page keeps its width and thus its number from the source document.
    QList<int> order;
    for (int i = 0; i < doc->getPageCount(); ++i)
        order.append(qRound((doc->pageAt(i)->width() - 100) / 10));
    return order;
}

// The same from every page's geometry at once, which comes from one walk of the page tree.
QList<int> infoOrder(IDocument *doc)
{
    // It does not ask for the page objects, so where the two orders agree, the list of pages and
    // the tree in the document have stayed in step.
    QList<int> order;
    const QList<PDSDK_PageInfo> infos = doc->getPageInfos();
    for (const PDSDK_PageInfo &info : infos)
        order.append(qRound((info.width - 100) / 10));
    return order;
}

QString firstLine(IPage *page)
{
    // The text object belongs to the caller and is parsed before it is asked for lines. A page
    // with no line gives an empty string. The end of the range lies two characters past the text
    // the tests expect, hence last - 2.
    IPageText *text = page->getPageText();
    text->parse();
    int first = 0;
    int last = 0;
    QString line;
    if (text->getLineRange(0, &first, &last))
        line = QString::fromUtf8(text->getText(first, last - 2));
    text->release();
    return line;
}

// Returns the saver's own result instead of checking it here, so that a failed save is reported in
// the test that made it; success is 1.
int save(IDocument *doc, const QString &path)
{
    IDocumentSave *saver = VYX_CreateDocumentSave();
    saver->init(doc, 14);
    const int result = saver->save(path.toUtf8().constData(), nullptr, nullptr);
    saver->release();
    return result;
}

// Each page's label in a saved file as qpdf reads it: style, prefix and number ("r2", "DA-5"), "-" for none.
QStringList savedLabels(const QString &path)
{
    // qpdf works out the label of each page, so /St is that page's own number and not the start of
    // its range. For the fourth page of the labels fixture, /S /D, /P u:A- and /St 6 come out as
    // DA-6.
    const QJsonObject json = QJsonDocument::fromJson(runTool(QStringLiteral("qpdf"), {QStringLiteral("--json"),
                                                                                      QStringLiteral("--json-key=pages"),
                                                                                      path})
                                                         .toUtf8())
                                 .object();
    QStringList labels;
    for (const QJsonValue &page : json.value(QStringLiteral("pages")).toArray()) {
        const QJsonObject label = page.toObject().value(QStringLiteral("label")).toObject();
        if (label.isEmpty()) {
            labels.append(QStringLiteral("-"));
            continue;
        }
        labels.append(label.value(QStringLiteral("/S")).toString().mid(1)
                      + label.value(QStringLiteral("/P")).toString().remove(QStringLiteral("u:"))
                      + QString::number(label.value(QStringLiteral("/St")).toInt()));
    }
    return labels;
}

// The objects of a saved file as qpdf reads them, by reference ("3 0 R"), a stream by its dictionary.
QHash<QString, QJsonObject> savedObjects(const QString &path)
{
    // In version 2 of its JSON, qpdf gives an array whose second element maps keys such as "obj:3
    // 0 R" to objects. The prefix is cut off so that a reference found in a value can be used as
    // the key.
    const QJsonObject json =
        QJsonDocument::fromJson(
            runTool(QStringLiteral("qpdf"), {QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"), path})
                .toUtf8())
            .object();
    QHash<QString, QJsonObject> objects;
    const QJsonObject all = json.value(QStringLiteral("qpdf")).toArray().at(1).toObject();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!it.key().startsWith(QLatin1String("obj:")))
            continue;
        const QJsonObject entry = it.value().toObject();
        // An array or a number standing as an object of its own turns into an empty dictionary
        // here, but its key is entered all the same, so a search for references to missing objects
        // still finds it.
        objects.insert(it.key().mid(4),
                       entry.contains(QStringLiteral("stream"))
                           ? entry.value(QStringLiteral("stream")).toObject().value(QStringLiteral("dict")).toObject()
                           : entry.value(QStringLiteral("value")).toObject());
    }
    // The trailer has no reference of its own, so it gets a plain word as key; callers start from
    // its /Root to reach the catalog.
    objects.insert(QStringLiteral("trailer"),
                   all.value(QStringLiteral("trailer")).toObject().value(QStringLiteral("value")).toObject());
    return objects;
}

// The length is taken from the data, without the line break before endstream, so a fixture's text
// can be changed without counting bytes.
QByteArray rawStream(const QByteArray &data)
{
    return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Lets unique_ptr give an organizer back through release() instead of delete. A null organizer
// never reaches this call, since unique_ptr skips its deleter then.
struct OrganizerDeleter
{
    void operator()(IPageOrganizer *o) const { o->release(); }
};
using OrganizerPtr = std::unique_ptr<IPageOrganizer, OrganizerDeleter>;

} // namespace

// QtTest runs the slots in the order declared here, with initTestCase first and cleanupTestCase
// last, and calls a _data slot ahead of the test it feeds. The files go to one temporary directory
// that is deleted with the object.
class tst_PageOrganizer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void removeAndInsert();
    void moveAndMoveBack();
    void failedMoveInAHostileTree_data();
    void failedMoveInAHostileTree();
    void parentsThatLoop_data();
    void parentsThatLoop();
    void importKeepsOnlyAnnotations();
    void copyIntoNewDocument();
    void copyKeepsFormAndLayersButNoOtherPage_data();
    void copyKeepsFormAndLayersButNoOtherPage();
    void copyTurnsNamedLinksIntoPages_data();
    void copyTurnsNamedLinksIntoPages();
    void keepAndRestorePage();
    void restoredPageIsTheOutlineTarget_data();
    void restoredPageIsTheOutlineTarget();
    void nothingLeadsToARemovedPage_data();
    void nothingLeadsToARemovedPage();
    void blankDocuments();
    void rotationAndBoxes();
    void pageObjects();
    void pageObjectsOfFormFanOut_data();
    void pageObjectsOfFormFanOut();
    void pagesKeepTheirLabels_data();
    void pagesKeepTheirLabels();

private:
    DocumentPtr sample(int count, const QString &name);
    QTemporaryDir m_dir;
};

void tst_PageOrganizer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(VYX_Init());
}

void tst_PageOrganizer::cleanupTestCase()
{
    VYX_UnInit();
}

// Makes page i 100 + 10 * i wide and 400 high, so five pages are 100, 110, 120, 130 and 140 wide.
// Returns null unless the engine reported code 0; the code starts at -1 so that an untouched value
// counts as a failure too.
DocumentPtr tst_PageOrganizer::sample(int count, const QString &name)
{
    QList<PdfFixtures::PageSpec> pages = PdfFixtures::numberedPages(count);
    for (int i = 0; i < count; ++i)
        pages[i].size = QSizeF(100 + 10 * i, 400);
    int code = -1;
    DocumentPtr doc = openDocument(PdfFixtures::writePages(m_dir.path(), name, pages), {}, &code);
    return code == 0 ? std::move(doc) : DocumentPtr();
}

void tst_PageOrganizer::removeAndInsert()
{
    DocumentPtr doc = sample(5, QStringLiteral("five.pdf"));
    DocumentPtr other = sample(3, QStringLiteral("three.pdf"));
    QVERIFY(doc && other);
    IPage *removed = doc->pageAt(1);
    IPage *third = doc->pageAt(2);
    QVERIFY(removed->parse());
    QVERIFY(removed->isValid());
    OrganizerPtr organizer(doc->pageOrganizer());
    QCOMPARE(infoOrder(doc.get()), QList<int>({0, 1, 2, 3, 4}));
    QVERIFY(organizer->removePages(1, 1));
    QCOMPARE(infoOrder(doc.get()), QList<int>({0, 2, 3, 4}));
    QCOMPARE(pageOrder(doc.get()), QList<int>({0, 2, 3, 4}));
    // Pages keep their objects; a removed page is still a valid object that can be released.
    QCOMPARE(doc->pageAt(1), third);
    QCOMPARE(firstLine(third), QStringLiteral("Page 3"));
    // Removed, the page no longer belongs to the document; the validity query does not parse the pages it keeps.
    QVERIFY(!removed->isValid());
    QVERIFY(doc->pageAt(3)->isValid());
    QVERIFY(!doc->pageAt(3)->isParsed());
    removed->release();
    // The arguments are a first page and a count: 3 + 2 runs past the four pages left. A refused
    // call must not remove the part that would fit, which the page count confirms.
    QVERIFY(!organizer->removePages(3, 2));
    QVERIFY(!organizer->removePages(-1, 1));
    QCOMPARE(doc->getPageCount(), 4);

    // The array gives both the choice and the order: pages 2 and 0 of the other document go in at
    // position 1, between the old 0 and 2. Both documents number widths alike, so the numbers
    // repeat in the result.
    const int picks[] = {2, 0};
    QVERIFY(organizer->importPages(1, other.get(), picks, 2));
    QCOMPARE(infoOrder(doc.get()), QList<int>({0, 2, 0, 2, 3, 4}));
    QCOMPARE(pageOrder(doc.get()), QList<int>({0, 2, 0, 2, 3, 4}));
    QCOMPARE(firstLine(doc->pageAt(1)), QStringLiteral("Page 3"));
    QCOMPARE(firstLine(doc->pageAt(2)), QStringLiteral("Page 1"));
    // Page 7 does not exist in the three-page source, and position 9 lies past the end of the six
    // pages here.
    const int bad[] = {7};
    QVERIFY(!organizer->importPages(0, other.get(), bad, 1));
    QVERIFY(!organizer->importPages(9, other.get(), picks, 1));
    QCOMPARE(doc->getPageCount(), 6);

    const QString path = m_dir.filePath(QStringLiteral("edited.pdf"));
    QCOMPARE(save(doc.get(), path), 1);
    int code = -1;
    DocumentPtr reopened = openDocument(path, {}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(pageOrder(reopened.get()), QList<int>({0, 2, 0, 2, 3, 4}));
    QCOMPARE(firstLine(reopened->pageAt(2)), QStringLiteral("Page 1"));
}

void tst_PageOrganizer::moveAndMoveBack()
{
    DocumentPtr doc = sample(9, QStringLiteral("nine.pdf"));
    QVERIFY(doc);
    IPage *fifth = doc->pageAt(5);
    OrganizerPtr organizer(doc->pageOrganizer());
    const int pages[] = {5, 2, 7};
    QCOMPARE(infoOrder(doc.get()), QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // The pages land in the order of the array, not in page order, and the six others close up
    // behind them with their own order kept.
    QVERIFY(organizer->movePages(0, pages, 3));
    QCOMPARE(infoOrder(doc.get()), QList<int>({5, 2, 7, 0, 1, 3, 4, 6, 8}));
    QCOMPARE(pageOrder(doc.get()), QList<int>({5, 2, 7, 0, 1, 3, 4, 6, 8}));
    QCOMPARE(doc->pageAt(0), fifth);

    // The undo of that move: page j goes from 0 + j back to where it came from.
    const int to[] = {4, 2, 7};
    const int from[] = {0, 1, 2};
    // The positions count as if the three were first taken out, leaving 0 1 3 4 6 8, and then put
    // in one after another. Page 5 goes to 4 because 2 is not back yet, then 2 goes to 2 and 7 to
    // 7.
    QVERIFY(organizer->moveBackPages(to, from, 3));
    QCOMPARE(pageOrder(doc.get()), QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(doc->pageAt(5), fifth);

    const int later[] = {0, 1};
    // The target counts the pages left once the moved ones are out: seven remain, so 7 is the end
    // of the document.
    QVERIFY(organizer->movePages(7, later, 2));
    QCOMPARE(pageOrder(doc.get()), QList<int>({2, 3, 4, 5, 6, 7, 8, 0, 1}));
    // Naming a page twice is refused, as is position 9, since only eight pages remain once one is
    // taken out. Neither call may change the order.
    const int dup[] = {1, 1};
    QVERIFY(!organizer->movePages(0, dup, 2));
    const int one[] = {1};
    QVERIFY(!organizer->movePages(9, one, 1));
    QCOMPARE(pageOrder(doc.get()), QList<int>({2, 3, 4, 5, 6, 7, 8, 0, 1}));
    QCOMPARE(firstLine(doc->pageAt(0)), QStringLiteral("Page 3"));
}

// The test puts the catalog in front as object 1, so the entries of a row are numbered from 2 on,
// which is what 3 0 R and 4 0 R in the trees count on. A row gives one expected outcome in moved
// for each pair in moves.
void tst_PageOrganizer::failedMoveInAHostileTree_data()
{
    QTest::addColumn<QList<QByteArray>>("tree"); // objects 2 and on: the root node, then the rest
    QTest::addColumn<QList<int>>("moves");       // pairs: the page moved, where it goes
    QTest::addColumn<QList<bool>>("moved");
    const QByteArray first = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 400] >>";
    const QByteArray second = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 110 400] >>";
    // The root's claim is mended at open to the two pages there: the move the look-up could not place before
    // (after the first page was taken out, the tree claimed far more pages than the one left) goes through.
    QTest::newRow("root that claims ten million pages")
        << QList<QByteArray>{"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 10000000 >>", first, second}
        << QList<int>{0, 1} << QList<bool>{true};
    // The first move leaves the root claiming three pages; putting a page back after the first of the two then looks
    // up the null entry, which MuPDF's look-up goes through its node for again and again, without end in a node
    // that is no object of its own.
    QTest::newRow("null entry in a node that is no object")
        << QList<QByteArray>{"<< /Type /Pages /Kids [3 0 R << /Type /Pages /Count 5 /Kids [4 0 R null] >>] /Count 2 >>",
                             first, second}
        << QList<int>{1, 0, 0, 1} << QList<bool>{true, false};
    // Put back into a node written inside the root, a page written inside that node would hold the node as its
    // /Parent, and each would be written inside the other without end: such a page is not moved.
    QTest::newRow("pages that are no objects in a node that is none")
        << QList<QByteArray>{"<< /Type /Pages /Kids [<< /Type /Pages /Count 2 /Kids [<< /Type /Page /MediaBox [0 0 100 "
                             "400] >> << /Type /Page /MediaBox [0 0 110 400] >>] >>] /Count 2 >>"}
        << QList<int>{1, 0} << QList<bool>{false};
}

// A move that MuPDF gives up half-way: the page list is counted again as open counts it, never taken from the tree's
// claim, and the pages left still show.
void tst_PageOrganizer::failedMoveInAHostileTree()
{
    QFETCH(QList<QByteArray>, tree);
    QFETCH(QList<int>, moves);
    QFETCH(QList<bool>, moved);
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(),
        QStringLiteral("hostile-%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')),
        QList<QByteArray>{"<< /Type /Catalog /Pages 2 0 R >>"} + tree, "/Root 1 0 R");
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    // Opening must find the two real pages whatever the tree claims, ten million in one row.
    QCOMPARE(pageOrder(doc.get()), QList<int>({0, 1}));
    OrganizerPtr organizer(doc->pageOrganizer());
    // Entries 2 * i and 2 * i + 1 of moves form one step: 1, 0, 0, 1 first moves page 1 to
    // position 0, which must work, and then page 0 to position 1, which must fail.
    for (int i = 0; i < moved.size(); ++i) {
        const int page = moves[2 * i];
        QCOMPARE(organizer->movePages(moves[2 * i + 1], &page, 1), moved[i]);
    }
    // A move that fails after taking the page out may leave that page lost, so one page is
    // accepted as well as two; what matters is that list and tree agree and the document can still
    // be saved.
    QVERIFY(doc->getPageCount() >= 1 && doc->getPageCount() <= 2);
    QCOMPARE(infoOrder(doc.get()), pageOrder(doc.get()));
    QCOMPARE(save(doc.get(), m_dir.filePath(QStringLiteral("saved-%1.pdf").arg(QTest::currentDataTag()))), 1);
}

void tst_PageOrganizer::parentsThatLoop_data()
{
    QTest::addColumn<QList<QByteArray>>("tree"); // objects 2 and on: the root node, then the rest
    // Pages that inherit nothing: MuPDF refuses to look up through a loop, and they still show their size.
    auto page = [](int parent, int width) {
        const QByteArray box = "[0 0 " + QByteArray::number(width) + " 400]";
        return "<< /Type /Page /Parent " + QByteArray::number(parent) + " 0 R /MediaBox " + box + " /CropBox " + box +
               " /Rotate 0 >>";
    };
    // Object 5 names itself as parent, so a walk up from either page never reaches the root,
    // object 2.
    QTest::newRow("node that is its own parent")
        << QList<QByteArray>{"<< /Type /Pages /Kids [5 0 R] /Count 2 >>", page(5, 100), page(5, 110),
                             "<< /Type /Pages /Parent 5 0 R /Kids [3 0 R 4 0 R] /Count 2 >>"};
    // Here the walk goes from 5 to 6 and back to 5, so a check for a node naming itself would not
    // be enough.
    QTest::newRow("nodes that are each other's parent")
        << QList<QByteArray>{"<< /Type /Pages /Kids [5 0 R] /Count 2 >>", page(5, 100), page(5, 110),
                             "<< /Type /Pages /Parent 6 0 R /Kids [3 0 R 4 0 R] /Count 2 >>",
                             "<< /Type /Pages /Parent 5 0 R /Kids [] /Count 0 >>"};
    // The loop sits at the root itself, which by the standard has no /Parent.
    QTest::newRow("root that is its own parent") << QList<QByteArray>{
        "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count 2 >>", page(2, 100), page(2, 110)};
    // Object 6 is the first one an edit adds: the inserted page, which would get node 5 as its /Parent.
    QTest::newRow("node whose parent is the next new object")
        << QList<QByteArray>{"<< /Type /Pages /Kids [5 0 R] /Count 2 >>", page(5, 100), page(5, 110),
                             "<< /Type /Pages /Parent 6 0 R /Kids [3 0 R 4 0 R] /Count 2 >>"};
    // This file ends at object 4, so the next new object is 5. The node lies inside the root and
    // has no number, so it is reached only through the root's /Kids.
    QTest::newRow("node inside the root whose parent is the next new object")
        << QList<QByteArray>{"<< /Type /Pages /Kids [<< /Type /Pages /Parent 5 0 R /Kids [3 0 R 4 0 R] /Count 2 >>] "
                             "/Count 2 >>",
                             page(2, 100), page(2, 110)};
    // The 7 is a plain number and not a reference, so the chain ends at something that is no node.
    QTest::newRow("node whose parent is no dictionary")
        << QList<QByteArray>{"<< /Type /Pages /Kids [5 0 R] /Count 2 >>", page(5, 100), page(5, 110),
                             "<< /Type /Pages /Parent 7 /Kids [3 0 R 4 0 R] /Count 2 >>"};
}

// After inserting or deleting a page MuPDF follows /Parent up from the page's node to fix the counts, never stops on a
// chain that comes back on itself and fails half-way on one that leads to no node: such a tree is refused for edits,
// and keeps its pages.
void tst_PageOrganizer::parentsThatLoop()
{
    QFETCH(QList<QByteArray>, tree);
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("loop-%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')),
        QList<QByteArray>{"<< /Type /Catalog /Pages 2 0 R >>"} + tree, "/Root 1 0 R");
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(pageOrder(doc.get()), QList<int>({0, 1}));
    // The source is in good order, so a refusal of the import has to come from the tree of the
    // target.
    DocumentPtr other = sample(1, QStringLiteral("loop-source.pdf"));
    QVERIFY(other);
    OrganizerPtr organizer(doc->pageOrganizer());
    const int first = 0;
    // Import, removal and move are tried in turn on the same document. A refusal has to come
    // before the first change, since the two checks after them expect both pages in place.
    QVERIFY(!organizer->importPages(1, other.get(), &first, 1));
    QVERIFY(!organizer->removePages(0, 1));
    QVERIFY(!organizer->movePages(1, &first, 1));
    QCOMPARE(pageOrder(doc.get()), QList<int>({0, 1}));
    QCOMPARE(infoOrder(doc.get()), QList<int>({0, 1}));
}

// A page whose annotation list holds entries that are no annotations (numbers, a string, null, a reference to
// nothing, an array) is copied with its annotations alone, the pop-up still linked to its parent.
void tst_PageOrganizer::importKeepsOnlyAnnotations()
{
    // Objects count from 1 in list order, so 4 is the square and 5 its pop-up, and 40 does not
    // exist. Only the last two of the seven entries in /Annots are annotations.
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("junk-annots.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Annots [1 (x) null 40 0 R [3] 4 0 R 5 0 R] >>",
         "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /Popup 5 0 R /P 3 0 R >>",
         "<< /Type /Annot /Subtype /Popup /Rect [60 10 160 60] /Parent 4 0 R /P 3 0 R >>"},
        "/Root 1 0 R");
    int code = -1;
    DocumentPtr source = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(source->pageAt(0)->getAnnotList()->count(), 2);
    DocumentPtr doc = sample(2, QStringLiteral("junk-target.pdf"));
    QVERIFY(doc);
    OrganizerPtr organizer(doc->pageOrganizer());
    const int first = 0;
    QVERIFY(organizer->importPages(1, source.get(), &first, 1));
    IAnnotList *list = doc->pageAt(1)->getAnnotList();
    QVERIFY(list);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->getAt(0)->getSubtype(), int(VYX_ANNOT_SQUARE));
    // The pop-up must be the very object in the copied list, which holds only if the copied square
    // refers to the copied pop-up and not to a second copy of it.
    QCOMPARE(list->getAt(0)->getPopup(), list->getAt(1));
}

void tst_PageOrganizer::copyIntoNewDocument()
{
    DocumentPtr doc = sample(5, QStringLiteral("source.pdf"));
    DocumentPtr target(VYX_CreateDocument());
    QVERIFY(target->initBlank(0, 1.0f, 1.0f));
    QCOMPARE(target->getPageCount(), 0);
    OrganizerPtr organizer(doc->pageOrganizer());
    const int pages[] = {4, 1};
    // Called on the organizer of the source, while importPages() is called on that of the
    // receiving document. The picks set the order, so page 4 comes first in the copy.
    QVERIFY(organizer->copyPages(pages, 2, target.get()));
    QCOMPARE(pageOrder(target.get()), QList<int>({4, 1}));
    const QString path = m_dir.filePath(QStringLiteral("extract.pdf"));
    QCOMPARE(save(target.get(), path), 1);
    int code = -1;
    DocumentPtr reopened = openDocument(path, {}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(pageOrder(reopened.get()), QList<int>({4, 1}));
    QCOMPARE(firstLine(reopened->pageAt(0)), QStringLiteral("Page 5"));
    // The source is unchanged.
    QCOMPARE(pageOrder(doc.get()), QList<int>({0, 1, 2, 3, 4}));
}

void tst_PageOrganizer::copyKeepsFormAndLayersButNoOtherPage_data()
{
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("first page only") << QList<int>{0};
    QTest::newRow("both pages") << QList<int>{0, 1};
}

// Page 1 links to page 2; the field "shared" has its value in the parent and a widget on each page; a radio group and
// text on a layer that is off are on page 1.
void tst_PageOrganizer::copyKeepsFormAndLayersButNoOtherPage()
{
    QFETCH(QList<int>, pages);
    // Objects 3 and 4 are the pages, 7 the shared field with widgets 8 and 9, 10 the radio group
    // with widgets 11 and 12. Widget 11 stands in the first page's /Annots while its /P names the
    // second page, so a copy that follows /P as it is would bring page 2 along.
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("form-source.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R 10 0 R] /DA (/Helv 0 Tf 0 g) /NeedAppearances "
         "true /DR << /Font << /Helv 14 0 R >> >> >> /OCProperties << /OCGs [13 0 R] /D << /Order [13 0 R] /OFF [13 0 "
         "R] >> >> >>",
         "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 5 0 R /Resources << /Font << /F1 14 0 R >> "
         "/Properties << /L 13 0 R >> >> /Annots [6 0 R 8 0 R 11 0 R 12 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 15 0 R /Resources << /Font << /F1 14 0 R >> "
         ">> /Annots [9 0 R] >>",
         rawStream("BT /F1 12 Tf 20 350 Td (Page one) Tj ET /OC /L BDC BT /F1 12 Tf 20 300 Td (Layer off) Tj ET EMC"),
         "<< /Type /Annot /Subtype /Link /Rect [20 20 120 40] /Dest [4 0 R /XYZ 0 400 0] /P 3 0 R >>",
         "<< /FT /Tx /T (shared) /V (Same on both) /DA (/Helv 10 Tf 0 g) /Kids [8 0 R 9 0 R] >>",
         "<< /Type /Annot /Subtype /Widget /Rect [20 60 200 80] /Parent 7 0 R /P 3 0 R >>",
         "<< /Type /Annot /Subtype /Widget /Rect [20 60 200 80] /Parent 7 0 R /P 4 0 R >>",
         "<< /FT /Btn /Ff 49152 /T (choice) /V /A /Kids [11 0 R 12 0 R] >>",
         "<< /Type /Annot /Subtype /Widget /Rect [20 100 40 120] /Parent 10 0 R /P 4 0 R /AS /A >>",
         "<< /Type /Annot /Subtype /Widget /Rect [50 100 70 120] /Parent 10 0 R /P 3 0 R /AS /Off >>",
         "<< /Type /OCG /Name (Off layer) >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         rawStream("BT /F1 12 Tf 20 350 Td (Page two only) Tj ET")},
        "/Root 1 0 R");
    int code = -1;
    DocumentPtr source = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    DocumentPtr target(VYX_CreateDocument());
    QVERIFY(target->initBlank(0, 1.0f, 1.0f));
    OrganizerPtr organizer(source->pageOrganizer());
    const std::vector<int> picks(pages.cbegin(), pages.cend());
    QVERIFY(organizer->copyPages(picks.data(), int(picks.size()), target.get()));
    const QString path = m_dir.filePath(QStringLiteral("form-extract.pdf"));
    // Both rows write to the same path; removing the file first keeps a failed save from passing
    // on the other row's result.
    QFile::remove(path);
    QCOMPARE(save(target.get(), path), 1);
    QCOMPARE(PdfFixtures::qpdfProblems(path), QString());

    const QHash<QString, QJsonObject> objects = savedObjects(path);
    const QJsonObject root =
        objects.value(objects.value(QStringLiteral("trailer")).value(QStringLiteral("/Root")).toString());
    const QJsonArray kids =
        objects.value(root.value(QStringLiteral("/Pages")).toString()).value(QStringLiteral("/Kids")).toArray();
    QCOMPARE(kids.size(), pages.size());
    // No page, page tree or annotation of the source rides along outside the document's own page tree.
    int annotations = 0;
    // Goes through the objects of the file and not through the page tree, since a stray page would
    // not show in the tree.
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QString type = it.value().value(QStringLiteral("/Type")).toString();
        if (type == QLatin1String("/Page"))
            QVERIFY2(kids.contains(it.key()), qPrintable(it.key()));
        if (type == QLatin1String("/Pages"))
            QCOMPARE(it.key(), root.value(QStringLiteral("/Pages")).toString());
        if (type == QLatin1String("/Annot")) {
            ++annotations;
            // This also holds for the radio widget whose /P named page 2 in the source: the copy
            // has to point it at the page that lists it.
            QVERIFY(kids.contains(it.value().value(QStringLiteral("/P")).toString()));
        }
    }
    // Page 1 lists the link, one shared widget and two radio widgets, which makes 4; page 2 adds
    // the other shared widget.
    QCOMPARE(annotations, pages.size() == 1 ? 4 : 5);

    const QJsonObject first = objects.value(kids.at(0).toString());
    QJsonObject link;
    for (const QJsonValue &annot : first.value(QStringLiteral("/Annots")).toArray()) {
        if (objects.value(annot.toString()).value(QStringLiteral("/Subtype")).toString() == QLatin1String("/Link"))
            link = objects.value(annot.toString());
    }
    QVERIFY(!link.isEmpty());
    // The link leads to the copy of page 2, or nowhere when page 2 stayed behind.
    if (pages.size() == 1)
        QVERIFY(!link.contains(QStringLiteral("/Dest")) && !link.contains(QStringLiteral("/A")));
    else
        QCOMPARE(link.value(QStringLiteral("/Dest")).toArray().at(0).toString(), kids.at(1).toString());

    const QJsonObject form = root.value(QStringLiteral("/AcroForm")).toObject();
    QCOMPARE(form.value(QStringLiteral("/NeedAppearances")).toBool(), true);
    // qpdf marks a text string with u: and leaves names with their slash, so the expected values
    // carry the same marks.
    QCOMPARE(form.value(QStringLiteral("/DA")).toString(), QStringLiteral("u:/Helv 0 Tf 0 g"));
    QVERIFY(form.value(QStringLiteral("/DR")).toObject().contains(QStringLiteral("/Font")));
    QHash<QString, QString> fields; // name -> reference
    for (const QJsonValue &ref : form.value(QStringLiteral("/Fields")).toArray())
        fields.insert(objects.value(ref.toString()).value(QStringLiteral("/T")).toString(), ref.toString());
    QCOMPARE(fields.size(), 2);
    // The value and type stand in the parent field, which no page lists; the copy has to climb
    // from the widget to reach it.
    const QJsonObject shared = objects.value(fields.value(QStringLiteral("u:shared")));
    QCOMPARE(shared.value(QStringLiteral("/V")).toString(), QStringLiteral("u:Same on both"));
    QCOMPARE(shared.value(QStringLiteral("/FT")).toString(), QStringLiteral("/Tx"));
    // The field's /Kids must name only widgets that were copied: 1 for the first page alone, 2 for
    // both. The radio group keeps 2 in both rows, as page 1 lists both its widgets.
    QCOMPARE(shared.value(QStringLiteral("/Kids")).toArray().size(), pages.size());
    for (const QJsonValue &kid : shared.value(QStringLiteral("/Kids")).toArray())
        QCOMPARE(objects.value(kid.toString()).value(QStringLiteral("/Parent")).toString(), fields.value(QStringLiteral("u:shared")));
    const QJsonObject choice = objects.value(fields.value(QStringLiteral("u:choice")));
    QCOMPARE(choice.value(QStringLiteral("/V")).toString(), QStringLiteral("/A"));
    QCOMPARE(choice.value(QStringLiteral("/Kids")).toArray().size(), 2);

    const QJsonObject layers = root.value(QStringLiteral("/OCProperties")).toObject();
    // The copied settings must still list the layer under /OFF, or its text would show once the
    // copy is opened.
    QCOMPARE(layers.value(QStringLiteral("/D")).toObject().value(QStringLiteral("/OFF")).toArray().size(), 1);
    // The layer that was off stays hidden.
    int reopenCode = -1;
    DocumentPtr reopened = openDocument(path, {}, &reopenCode);
    QCOMPARE(reopenCode, 0);
    IPageText *text = reopened->pageAt(0)->getPageText();
    text->parse();
    const QByteArray shown = text->getText(0, text->countChars() - 1);
    text->release();
    QVERIFY2(shown.contains("Page one") && !shown.contains("Layer off"), shown.constData());
}

void tst_PageOrganizer::copyTurnsNamedLinksIntoPages_data()
{
    QTest::addColumn<QByteArray>("names"); // the catalog's named destinations
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QStringList>("expected"); // per link of page 1 (by /NM): where it leads in the copy
    // The two forms hold the same destinations: one leads to page 1 as a direct array, two to page
    // 2 through object 9, a dictionary with the array under /D.
    const QByteArray tree("/Names << /Dests << /Names [(one) [3 0 R /Fit] (two) 9 0 R] >> >>");
    const QByteArray dictionary("/Dests << /one [3 0 R /Fit] /two 9 0 R >>");
    // A name (not a string) names an entry of the dictionary of names only.
    QTest::newRow("name tree, first page only")
        << tree << QList<int>{0} << QStringList{"string:none", "action:none", "self:page 1", "name:name", "unknown:name"};
    QTest::newRow("name tree, both pages")
        << tree << QList<int>{0, 1}
        << QStringList{"string:page 2", "action:page 2", "self:page 1", "name:name", "unknown:name"};
    // Strings are found in the dictionary too, so string and action behave as with the name tree,
    // while the link with /two is now resolved as well and loses its target with page 2.
    QTest::newRow("dictionary of names, first page only")
        << dictionary << QList<int>{0}
        << QStringList{"string:none", "action:none", "self:page 1", "name:none", "unknown:name"};
    QTest::newRow("dictionary of names, both pages")
        << dictionary << QList<int>{0, 1}
        << QStringList{"string:page 2", "action:page 2", "self:page 1", "name:page 2", "unknown:name"};
}

// A copy has none of the source's named destinations: links of page 1 that name one (in the name tree, in the older
// dictionary of names, through a go-to action) lead to the copy of the page they name, or nowhere when it stayed
// behind. A name the source does not define either stays as it was.
void tst_PageOrganizer::copyTurnsNamedLinksIntoPages()
{
    QFETCH(QByteArray, names);
    QFETCH(QList<int>, pages);
    QFETCH(QStringList, expected);
    // The /NM entry tells the links apart in the saved file, where their object numbers may be
    // new. The y values only keep the rectangles from overlapping.
    const auto link = [](const char *id, int y, const QByteArray &target) {
        return "<< /Type /Annot /Subtype /Link /NM (" + QByteArray(id) + ") /Rect [10 " + QByteArray::number(y)
               + " 100 " + QByteArray::number(y + 20) + "] " + target + " /P 3 0 R >>";
    };
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("named-links.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R " + names + " >>",
         "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Annots [5 0 R 6 0 R 7 0 R 8 0 R 10 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>", link("string", 10, "/Dest (two)"),
         link("action", 40, "/A << /S /GoTo /D (two) >>"), link("self", 70, "/Dest (one)"),
         link("name", 100, "/Dest /two"), "<< /D [4 0 R /XYZ 0 400 0] >>", link("unknown", 130, "/Dest (nowhere)")},
        "/Root 1 0 R");
    int code = -1;
    DocumentPtr source = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    DocumentPtr target(VYX_CreateDocument());
    QVERIFY(target->initBlank(0, 1.0f, 1.0f));
    OrganizerPtr organizer(source->pageOrganizer());
    const std::vector<int> picks(pages.cbegin(), pages.cend());
    QVERIFY(organizer->copyPages(picks.data(), int(picks.size()), target.get()));
    const QString path = m_dir.filePath(QStringLiteral("named-links-copy.pdf"));
    QFile::remove(path);
    QCOMPARE(save(target.get(), path), 1);
    QCOMPARE(PdfFixtures::qpdfProblems(path), QString());

    const QHash<QString, QJsonObject> objects = savedObjects(path);
    const QJsonObject root =
        objects.value(objects.value(QStringLiteral("trailer")).value(QStringLiteral("/Root")).toString());
    const QJsonArray kids =
        objects.value(root.value(QStringLiteral("/Pages")).toString()).value(QStringLiteral("/Kids")).toArray();
    QCOMPARE(kids.size(), pages.size());
    // qpdf shows a reference as a string and a direct dictionary as an object, so this works for
    // an entry written either way.
    const auto deref = [&objects](const QJsonValue &value) {
        return value.isString() ? objects.value(value.toString()) : value.toObject();
    };
    QStringList found;
    for (const QJsonValue &ref : objects.value(kids.at(0).toString()).value(QStringLiteral("/Annots")).toArray()) {
        const QJsonObject annot = objects.value(ref.toString());
        // A go-to action keeps its destination under /D, and that takes the place of /Dest here. A
        // link with neither stays undefined and ends up as none.
        QJsonValue dest = annot.value(QStringLiteral("/Dest"));
        if (annot.contains(QStringLiteral("/A")))
            dest = deref(annot.value(QStringLiteral("/A"))).value(QStringLiteral("/D"));
        // An array names its page first, which is looked up among the pages of the copy; an array
        // that leads elsewhere also reads as none. A string is a destination still given by name.
        QString where = QStringLiteral("none");
        for (int k = 0; dest.isArray() && k < kids.size(); ++k)
            if (kids.at(k) == dest.toArray().at(0))
                where = QStringLiteral("page %1").arg(k + 1);
        if (dest.isString())
            where = QStringLiteral("name");
        found.append(annot.value(QStringLiteral("/NM")).toString().mid(2) + QLatin1Char(':') + where);
    }
    QCOMPARE(found, expected);
}

void tst_PageOrganizer::keepAndRestorePage()
{
    QList<PdfFixtures::PageSpec> pages = PdfFixtures::numberedPages(3, QSizeF(300, 400));
    int code = -1;
    DocumentPtr doc = openDocument(PdfFixtures::writeWithAnnotation(m_dir.path(), QStringLiteral("keep.pdf"), pages,
                                                                    "Square", QRectF(10, 10, 50, 50)),
                                   {}, &code);
    QCOMPARE(code, 0);
    // The clone has to be made while the page is still in the document, and the caller owns it
    // until VYX_DestroyPageHandler().
    void *copy = VYX_ClonePageHandler(doc->pageAt(0)->pageHandle());
    QVERIFY(copy);
    QVERIFY(!VYX_ClonePageHandler(nullptr));
    OrganizerPtr organizer(doc->pageOrganizer());
    QVERIFY(organizer->removePages(0, 1));

    // The undo of a page deletion: a blank page from a scratch document, then the kept contents.
    DocumentPtr scratch(VYX_CreateDocument());
    QVERIFY(scratch->initBlank(1, 1.0f, 1.0f));
    const int zero[] = {0};
    QVERIFY(organizer->importPages(0, scratch.get(), zero, 1));
    // Closing the source right after the import shows that the blank page does not lean on the
    // document it came from.
    scratch.reset();
    IPage *page = doc->pageAt(0);
    QCOMPARE(page->width(), 612.0f);
    QVERIFY(VYX_CopyPageHandler(page->pageHandle(), copy));
    // The page object stays the same while its contents are exchanged underneath, so reload()
    // comes before size, text and annotations are read. The width goes from 612 to 300.
    QVERIFY(page->reload());
    QCOMPARE(page->width(), 300.0f);
    QCOMPARE(firstLine(page), QStringLiteral("Page 1"));
    QCOMPARE(page->getAnnotList()->count(), 1);
    QCOMPARE(firstLine(doc->pageAt(1)), QStringLiteral("Page 2"));

    const QString path = m_dir.filePath(QStringLiteral("restored.pdf"));
    QCOMPARE(save(doc.get(), path), 1);
    doc.reset();
    // The kept contents outlive their document.
    VYX_DestroyPageHandler(copy);
    VYX_DestroyPageHandler(nullptr);
    DocumentPtr reopened = openDocument(path, {}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(reopened->getPageCount(), 3);
    QCOMPARE(firstLine(reopened->pageAt(0)), QStringLiteral("Page 1"));
    QCOMPARE(reopened->pageAt(0)->getAnnotList()->count(), 1);
}

void tst_PageOrganizer::restoredPageIsTheOutlineTarget_data()
{
    QTest::addColumn<bool>("sameDocument");
    // Put back into its own document the page object itself returns: the outline names it again.
    QTest::newRow("own document") << true;
    // Into another document only the contents go: the other document's outline is not touched.
    QTest::newRow("other document") << false;
}

void tst_PageOrganizer::restoredPageIsTheOutlineTarget()
{
    QFETCH(bool, sameDocument);
    // The outline has one entry, Second, leading to page index 1, the page removed and put back
    // below.
    const QString path = PdfFixtures::writeWithOutline(m_dir.path(), QStringLiteral("outlined.pdf"),
                                                       PdfFixtures::numberedPages(3, QSizeF(300, 400)),
                                                       {{QStringLiteral("Second"), 1, 72, 300, {}}});
    int code = -1;
    DocumentPtr doc = openDocument(path, {}, &code);
    QCOMPARE(code, 0);
    // Gives the page the first bookmark leads to. The start value -2 tells a missing bookmark or a
    // failed getDest() apart from a page number; a bookmark that was found is released either way.
    auto outlinePage = [](IDocument *d) {
        IPDF_Bookmark *b = d->getBookmarkTree()->firstChild(nullptr);
        PDSDK_Dest dest;
        dest.page = -2;
        const bool found = b && b->getDest(&dest, d);
        if (b)
            b->release();
        return found ? dest.page : -2;
    };
    QCOMPARE(outlinePage(doc.get()), 1);
    void *copy = VYX_ClonePageHandler(doc->pageAt(1)->pageHandle());
    QVERIFY(copy);
    OrganizerPtr organizer(doc->pageOrganizer());
    QVERIFY(organizer->removePages(1, 1));
    QVERIFY(outlinePage(doc.get()) < 0);

    DocumentPtr other;
    // The rows share the code below through these two pointers. The organizer for the other
    // document has its own owner, declared outside the if so that it lives as long as the pointer
    // is used.
    IDocument *target = doc.get();
    IPageOrganizer *targetOrganizer = organizer.get();
    OrganizerPtr otherOrganizer;
    if (!sameDocument) {
        other = openDocument(PdfFixtures::writePages(m_dir.path(), QStringLiteral("other.pdf"),
                                                     PdfFixtures::numberedPages(2)),
                             {}, &code);
        QVERIFY(other);
        otherOrganizer.reset(other->pageOrganizer());
        target = other.get();
        targetOrganizer = otherOrganizer.get();
    }
    DocumentPtr scratch(VYX_CreateDocument());
    QVERIFY(scratch->initBlank(1, 1.0f, 1.0f));
    const int zero[] = {0};
    QVERIFY(targetOrganizer->importPages(1, scratch.get(), zero, 1));
    IPage *page = target->pageAt(1);
    QVERIFY(VYX_CopyPageHandler(page->pageHandle(), copy));
    QVERIFY(page->reload());
    QCOMPARE(page->width(), 300.0f);
    QCOMPARE(firstLine(page), QStringLiteral("Page 2"));
    // Negative results are levelled to -1 before comparing. In the row with the other document,
    // the outline of the first one must stay without its target.
    QCOMPARE(outlinePage(doc.get()) >= 0 ? outlinePage(doc.get()) : -1, sameDocument ? 1 : -1);

    const QString saved = m_dir.filePath(QStringLiteral("back.pdf"));
    QCOMPARE(save(doc.get(), saved), 1);
    VYX_DestroyPageHandler(copy);
    DocumentPtr reopened = openDocument(saved, {}, &code);
    QCOMPARE(code, 0);
    // The first document is saved in both rows. It has three pages again only if the page went
    // back into it; otherwise it keeps the two left after the removal.
    QCOMPARE(reopened->getPageCount(), sameDocument ? 3 : 2);
    QCOMPARE(outlinePage(reopened.get()) >= 0 ? outlinePage(reopened.get()) : -1, sameDocument ? 1 : -1);
}

void tst_PageOrganizer::nothingLeadsToARemovedPage_data()
{
    // How the catalog names destinations, and how a link names one.
    QTest::addColumn<QByteArray>("names");
    QTest::addColumn<QByteArray>("linkName");
    // How qpdf shows such a name.
    QTest::addColumn<QString>("shown");
    // A string is looked up in the name tree and a PDF name in the older dictionary, so each row
    // pairs a catalog entry with a link of the fitting kind. The results then show u:two or /two.
    QTest::newRow("name tree") << QByteArray("/Names << /Dests 18 0 R >>") << QByteArray("(two)") << "u:";
    QTest::newRow("dictionary of names") << QByteArray("/Dests 19 0 R") << QByteArray("/two") << "/";
}

// Page 2 of three holds a note, a field's widget and one of the two widgets of another field; page 1 links to it
// directly and through a named destination, and the open action and a named destination lead there. Saved after
// page 2 went, nothing in the file leads to it (its object stays in the opened bytes the update keeps, out of every
// reader's reach: a rewrite by qpdf holds none of its text); put back as an undo does, it is all there again.
void tst_PageOrganizer::nothingLeadsToARemovedPage()
{
    QFETCH(QByteArray, names);
    QFETCH(QByteArray, linkName);
    QFETCH(QString, shown);
    // The pages are objects 3 to 5. Page 2 lists the note 16, the widget 12 that is a field by
    // itself, and 14, one widget of field 13; the other widget, 15, is on page 1. Objects 18 and
    // 19 hold the same destinations, and the row chooses which one the catalog names.
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("refs-source.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R " + names + " /OpenAction [4 0 R /Fit] "
         "/AcroForm << /Fields [12 0 R 13 0 R] /CO [12 0 R] >> >>",
         "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 6 0 R /Resources << /Font << /F1 9 0 R >> "
         ">> /Annots [10 0 R 11 0 R 15 0 R 17 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 7 0 R /Resources << /Font << /F1 9 0 R >> "
         ">> /Annots [16 0 R 12 0 R 14 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 8 0 R /Resources << /Font << /F1 9 0 R >> "
         ">> >>",
         rawStream("BT /F1 12 Tf 20 350 Td (Page one) Tj ET"), rawStream("BT /F1 12 Tf 20 350 Td (Secret two) Tj ET"),
         rawStream("BT /F1 12 Tf 20 350 Td (Page three) Tj ET"),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /Annot /Subtype /Link /Rect [10 10 100 40] /Border [0 0 2] /Dest [4 0 R /Fit] /P 3 0 R >>",
         "<< /Type /Annot /Subtype /Link /Rect [10 50 100 80] /A << /S /GoTo /D " + linkName + " >> /P 3 0 R >>",
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (gone) /V (Secret value) /Rect [10 10 100 30] /P 4 0 R >>",
         "<< /FT /Tx /T (both) /V (Kept value) /Kids [14 0 R 15 0 R] >>",
         "<< /Type /Annot /Subtype /Widget /Parent 13 0 R /Rect [10 40 100 60] /P 4 0 R >>",
         "<< /Type /Annot /Subtype /Widget /Parent 13 0 R /Rect [10 90 100 110] /P 3 0 R >>",
         "<< /Type /Annot /Subtype /Text /Rect [200 200 220 220] /Contents (Secret note) /P 4 0 R >>",
         "<< /Type /Annot /Subtype /Link /Rect [10 120 100 150] /Dest [5 0 R /XYZ 0 400 0] /P 3 0 R >>",
         "<< /Names [(one) [3 0 R /Fit] (three) 20 0 R (two) [4 0 R /Fit]] >>",
         "<< /one [3 0 R /Fit] /three 20 0 R /two [4 0 R /Fit] >>", "<< /D [5 0 R /Fit] >>"},
        "/Root 1 0 R");
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);

    // What a saved file holds, read by qpdf.
    const auto describe = [](const QString &path) {
        // Turns a file into short lines of facts, so a failed comparison shows at once which kind
        // of reference went wrong, and the states after the removal and after the undo can be set
        // side by side.
        QStringList facts;
        const QHash<QString, QJsonObject> objects = savedObjects(path);
        const auto deref = [&](const QJsonValue &value) {
            return value.isString() ? objects.value(value.toString()) : value.toObject();
        };
        const QJsonObject root = deref(objects.value(QStringLiteral("trailer")).value(QStringLiteral("/Root")));
        const QJsonArray kids = deref(root.value(QStringLiteral("/Pages"))).value(QStringLiteral("/Kids")).toArray();
        const auto pageNumber = [&](const QJsonValue &page) {
            // Numbers count from 1; 0 means that the value is not a page of the tree.
            int number = 0;
            for (int i = 0; i < kids.size() && !number; ++i)
                number = kids.at(i) == page ? i + 1 : 0;
            return QString::number(number);
        };
        // A destination is an array, or a dictionary with the array under /D as in object 20. An
        // empty array gives an undefined value, which matches no page and so yields 0.
        const auto pageOf = [&](const QJsonValue &dest) {
            return pageNumber((dest.isArray() ? dest.toArray() : deref(dest).value(QStringLiteral("/D")).toArray()).at(0));
        };
        int pageObjects = 0;
        int dangling = 0;
        // A std::function is needed because the lambda calls itself. It goes down through arrays
        // and dictionaries and counts strings that look like a reference, ending in R after a
        // blank, for which the file has no object.
        std::function<void(const QJsonValue &)> scan = [&](const QJsonValue &value) {
            if (value.isString() && value.toString().endsWith(QLatin1String(" R"))
                && !objects.contains(value.toString()))
                ++dangling;
            for (const QJsonValue &v : value.isArray() ? value.toArray() : QJsonArray())
                scan(v);
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                scan(it.value());
        };
        for (auto it = objects.begin(); it != objects.end(); ++it) {
            // Counts page objects wherever they are in the file, so one that the page tree no
            // longer names still shows in the second number.
            pageObjects += it.value().value(QStringLiteral("/Type")).toString() == QLatin1String("/Page");
            scan(it.value());
        }
        facts << QStringLiteral("pages %1 of %2 objects").arg(kids.size()).arg(pageObjects)
              << QStringLiteral("dangling %1").arg(dangling);
        QStringList links;
        for (const QJsonValue &ref : objects.value(kids.at(0).toString()).value(QStringLiteral("/Annots")).toArray()) {
            const QJsonObject annot = deref(ref);
            if (annot.value(QStringLiteral("/Subtype")).toString() != QLatin1String("/Link"))
                continue;
            // The lower edge of the rectangle names the link: 10 leads directly to page 2, 50 goes
            // through the name, 120 leads to page 3.
            QString link = QString::number(annot.value(QStringLiteral("/Rect")).toArray().at(1).toInt()) + ':';
            if (annot.contains(QStringLiteral("/Dest")))
                link += QStringLiteral("page ") + pageOf(annot.value(QStringLiteral("/Dest")));
            else if (annot.contains(QStringLiteral("/A")))
                link += deref(annot.value(QStringLiteral("/A"))).value(QStringLiteral("/D")).toString();
            else
                link += QStringLiteral("none");
            // The border is noted because the link must keep its other entries when it loses its
            // destination.
            links << link + (annot.contains(QStringLiteral("/Border")) ? QStringLiteral(" bordered") : QString());
        }
        facts << QStringLiteral("links ") + links.join(QStringLiteral(", "));
        QStringList names;
        const QJsonArray tree =
            deref(deref(root.value(QStringLiteral("/Names"))).value(QStringLiteral("/Dests")))
                .value(QStringLiteral("/Names"))
                .toArray();
        // A name tree lists names and destinations in turn, so the step is two; i + 1 guards
        // against a name with nothing after it.
        for (int i = 0; i + 1 < tree.size(); i += 2)
            names << tree.at(i).toString() + QStringLiteral(" page ") + pageOf(tree.at(i + 1));
        const QJsonObject dests = deref(root.value(QStringLiteral("/Dests")));
        // QJsonObject goes through its keys in sorted order, giving one, three, two as the name
        // tree does, so both rows share the expected text.
        for (auto it = dests.begin(); it != dests.end(); ++it)
            names << it.key() + QStringLiteral(" page ") + pageOf(it.value());
        facts << QStringLiteral("names ") + names.join(QStringLiteral(", "));
        facts << QStringLiteral("opens at page ")
                     + (root.contains(QStringLiteral("/OpenAction")) ? pageOf(root.value(QStringLiteral("/OpenAction")))
                                                                       : QStringLiteral("none"));
        const QJsonObject form = deref(root.value(QStringLiteral("/AcroForm")));
        QStringList fields;
        for (const QJsonValue &ref : form.value(QStringLiteral("/Fields")).toArray()) {
            const QJsonObject field = deref(ref);
            // A field that is its own widget has no /Kids and shows as empty brackets, like
            // u:gone(); u:both(2 1) has a widget on page 2 and then one on page 1.
            QStringList widgetPages;
            for (const QJsonValue &kid : field.value(QStringLiteral("/Kids")).toArray())
                widgetPages << pageNumber(deref(kid).value(QStringLiteral("/P")));
            fields << field.value(QStringLiteral("/T")).toString() + QLatin1Char('(') + widgetPages.join(QLatin1Char(' '))
                          + QLatin1Char(')');
        }
        facts << QStringLiteral("fields ") + fields.join(QStringLiteral(", "))
              << QStringLiteral("calculated %1").arg(form.value(QStringLiteral("/CO")).toArray().size());
        // Streams and strings as written, uncompressed.
        const QString written = runTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"),
                                                                 QStringLiteral("--object-streams=disable"), path,
                                                                 QStringLiteral("-")});
        facts << QStringLiteral("secret %1").arg(written.count(QStringLiteral("Secret")));
        return facts;
    };

    // Kept as the undo keeps a deleted page.
    void *copy = VYX_ClonePageHandler(doc->pageAt(1)->pageHandle());
    QVERIFY(copy);
    OrganizerPtr organizer(doc->pageOrganizer());
    QVERIFY(organizer->removePages(1, 1));
    const QString removed = m_dir.filePath(QStringLiteral("refs-removed.pdf"));
    QCOMPARE(save(doc.get(), removed), 1);
    QCOMPARE(PdfFixtures::qpdfProblems(removed), QString());
    // Page 3 has moved up, so the link at 120 and the name three now say page 2. The third page
    // object is the removed one in the opened bytes. Field both keeps the widget on page 1, while
    // gone leaves the form and the calculation order with its only widget.
    QCOMPARE(describe(removed),
             (QStringList{QStringLiteral("pages 2 of 3 objects"), QStringLiteral("dangling 0"),
                          QStringLiteral("links 10:none bordered, 50:none, 120:page 2"),
                          QStringLiteral("names %1one page 1, %1three page 2").arg(shown),
                          QStringLiteral("opens at page none"), QStringLiteral("fields u:both(1)"),
                          QStringLiteral("calculated 0"), QStringLiteral("secret 0")}));
    // The pages left read as before.
    DocumentPtr reopened = openDocument(removed, {}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(reopened->getPageCount(), 2);
    QCOMPARE(firstLine(reopened->pageAt(1)), QStringLiteral("Page three"));
    reopened.reset();

    // The undo: a blank page in its place takes the kept page, its own object again.
    DocumentPtr scratch(VYX_CreateDocument());
    QVERIFY(scratch->initBlank(1, 1.0f, 1.0f));
    const int zero[] = {0};
    QVERIFY(organizer->importPages(1, scratch.get(), zero, 1));
    QVERIFY(VYX_CopyPageHandler(doc->pageAt(1)->pageHandle(), copy));
    VYX_DestroyPageHandler(copy);
    const QString back = m_dir.filePath(QStringLiteral("refs-back.pdf"));
    QCOMPARE(save(doc.get(), back), 1);
    QCOMPARE(PdfFixtures::qpdfProblems(back), QString());
    // The three finds are the page text, the field value and the note. The fourth page object is
    // the blank one, which gave its place to the original. The widget order 2 1 is that of the
    // source's /Kids, so the widget went back to its old position.
    QCOMPARE(describe(back),
             (QStringList{QStringLiteral("pages 3 of 4 objects"), QStringLiteral("dangling 0"),
                          QStringLiteral("links 10:page 2 bordered, 50:%1two, 120:page 3").arg(shown),
                          QStringLiteral("names %1one page 1, %1three page 3, %1two page 2").arg(shown),
                          QStringLiteral("opens at page 2"), QStringLiteral("fields u:gone(), u:both(2 1)"),
                          QStringLiteral("calculated 1"), QStringLiteral("secret 3")}));
}

void tst_PageOrganizer::blankDocuments()
{
    DocumentPtr doc(VYX_CreateDocument());
    // The factors scale a page of 612 by 792, so 0.5 gives a height of 396.
    QVERIFY(doc->initBlank(2, 1.0f, 0.5f));
    QCOMPARE(doc->getPageCount(), 2);
    QCOMPARE(doc->pageAt(1)->height(), 396.0f);
    QVERIFY(doc->hasFullAccess());
    // A document that already has content refuses a second start, and a negative page count is
    // refused as well; what never started has no organizer and no bookmark tree to hand out.
    QVERIFY(!doc->initBlank(1, 1.0f, 1.0f));
    DocumentPtr bad(VYX_CreateDocument());
    QVERIFY(!bad->initBlank(-1, 1.0f, 1.0f));
    QVERIFY(!bad->pageOrganizer());
    QVERIFY(!bad->getBookmarkTree());
}

void tst_PageOrganizer::rotationAndBoxes()
{
    DocumentPtr doc = sample(2, QStringLiteral("boxes.pdf"));
    IPage *page = doc->pageAt(1);
    QCOMPARE(page->getRotation(), 0);
    // Rotation counts quarter turns, so 3 is 270 degrees and an odd count swaps the sides of the
    // 110 by 400 page. The size follows at once, without reload().
    QVERIFY(page->setRotation(3));
    QCOMPARE(page->getRotation(), 3);
    QCOMPARE(page->width(), 400.0f);
    QCOMPARE(page->height(), 110.0f);
    // A full turn of 4 is accepted and wraps to 0, which also sets the sides back for the crop box
    // below.
    QVERIFY(page->setRotation(4));
    QCOMPARE(page->getRotation(), 0);

    // A page without a crop box gives zeros, and not the media box in its place.
    const PDSDK_FloatRect none = page->getCropBox();
    QCOMPARE(none.x2, 0.0f);
    QCOMPARE(none.y2, 0.0f);
    const PDSDK_FloatRect media = page->getMediaBox();
    QCOMPARE(media.x2, 110.0f);
    QCOMPARE(media.y2, 400.0f);
    QVERIFY(page->setCropBox(PDSDK_FloatRect{10, 20, 60, 220}));
    // The new crop box is read back after reload(), and the page takes its size from it: 60 - 10
    // is 50 wide and 220 - 20 is 200 high.
    QVERIFY(page->reload());
    const PDSDK_FloatRect crop = page->getCropBox();
    QCOMPARE(crop.x1, 10.0f);
    QCOMPARE(crop.y2, 220.0f);
    QCOMPARE(page->width(), 50.0f);
    QCOMPARE(page->height(), 200.0f);
}

void tst_PageOrganizer::pageObjects()
{
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("objects.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >> >>",
         "<< /Length 48 >>\nstream\nq 100 0 0 100 0 0 cm /Im Do Q q 20 0 0 20 0 0 cm /Im Do Q\nendstream",
         "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream"},
        "/Root 1 0 R");
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    IPage *page = doc->pageAt(0);
    // The one image resource is drawn twice at different scales, and each drawing is an object of
    // its own.
    QCOMPARE(page->countPageObjects(), 2);
    for (int i = 0; i < 2; ++i) {
        IPageObject *object = page->getPageObject(i);
        QCOMPARE(object->getKind(), int(VYX_PAGEOBJ_IMAGE));
        object->release();
    }
    // An index equal to the count is past the end and gives null.
    QVERIFY(!page->getPageObject(2));

    DocumentPtr text = sample(1, QStringLiteral("textobjects.pdf"));
    QCOMPARE(text->pageAt(0)->countPageObjects(), 1);
    IPageObject *object = text->pageAt(0)->getPageObject(0);
    QCOMPARE(object->getKind(), int(VYX_PAGEOBJ_TEXT));
    object->release();
}

void tst_PageOrganizer::pageObjectsOfFormFanOut_data()
{
    // Forms drawing the next form twice, depth deep: 2^(depth - 1) leaves. At 40 the count cannot run through, and is
    // cut short with an object of no known kind for the rest.
    QTest::addColumn<int>("depth");
    QTest::addColumn<PdfFixtures::FanOutLeaf>("leaf");
    QTest::addColumn<int>("kind");
    // A count of -1 marks the rows whose counting is cut short, where the exact number is left
    // open.
    QTest::addColumn<int>("count");
    QTest::newRow("8 squares") << 4 << PdfFixtures::FanOutLeaf::Square << int(VYX_PAGEOBJ_PATH) << 8;
    QTest::newRow("8 pictures") << 4 << PdfFixtures::FanOutLeaf::Image << int(VYX_PAGEOBJ_IMAGE) << 8;
    // The eight leaves are reached here too, but empty forms draw nothing, so the count is 0 and
    // the kind does not come into play.
    QTest::newRow("8 empty forms") << 4 << PdfFixtures::FanOutLeaf::Nothing << int(VYX_PAGEOBJ_UNKNOWN) << 0;
    // At this depth there would be 2^39 leaves, about 550 billion.
    QTest::newRow("squares 40 forms deep") << 40 << PdfFixtures::FanOutLeaf::Square << int(VYX_PAGEOBJ_PATH) << -1;
    QTest::newRow("pictures 40 forms deep") << 40 << PdfFixtures::FanOutLeaf::Image << int(VYX_PAGEOBJ_IMAGE) << -1;
    QTest::newRow("empty forms 40 deep") << 40 << PdfFixtures::FanOutLeaf::Nothing << int(VYX_PAGEOBJ_UNKNOWN) << -1;
}

void tst_PageOrganizer::pageObjectsOfFormFanOut()
{
    QFETCH(int, depth);
    QFETCH(PdfFixtures::FanOutLeaf, leaf);
    QFETCH(int, kind);
    QFETCH(int, count);
    const QString file = PdfFixtures::writeFormFanOut(
        m_dir.path(), QStringLiteral("fanout-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '-'), depth, leaf);
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    IPage *page = doc->pageAt(0);
    const int counted = page->countPageObjects();
    QList<int> kinds;
    for (int i = 0; i < counted; ++i) {
        IPageObject *object = page->getPageObject(i);
        QVERIFY(object);
        kinds.append(object->getKind());
        object->release();
    }
    if (count >= 0) {
        QCOMPARE(kinds, QList<int>(count, kind));
    } else {
        // What was counted by then, then the rest.
        QVERIFY(counted >= 1);
        // takeLast() removes the closing unknown object, so the next line checks only those
        // counted before the cut. If there were none, the list is empty and the check holds.
        QCOMPARE(kinds.takeLast(), int(VYX_PAGEOBJ_UNKNOWN));
        QCOMPARE(kinds, QList<int>(kinds.size(), kind));
    }
    // Asked again, the page answers the same without counting again.
    QCOMPARE(page->countPageObjects(), counted);
}

// The label tests below stand after the main function, which is allowed as the class declares them
// above.
VYX_TEST_GUILESS_MAIN(tst_PageOrganizer)
void tst_PageOrganizer::pagesKeepTheirLabels_data()
{
    // Five pages labelled r1, r2, DA-5, DA-6, DA-7; each step is an operation and its two page numbers.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("first");
    // What the two numbers mean depends on the operation: first page and count for remove, target
    // position and page for move and moveBack. For import and restore the first is the position
    // and the second is not used.
    QTest::addColumn<int>("second");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("first page removed") << "remove" << 0 << 1 << QStringList{"r2", "DA-5", "DA-6", "DA-7"};
    // DA-5 opens its range; with it gone, the next page must still be DA-6 and not start the range
    // again at 5.
    QTest::newRow("first page of a range removed")
        << "remove" << 2 << 1 << QStringList{"r1", "r2", "DA-6", "DA-7"};
    // Pages 1 and 2 are r2 and DA-5, the end of one range and the start of the next, so both
    // ranges have to be cut.
    QTest::newRow("pages of two ranges removed") << "remove" << 1 << 2 << QStringList{"r1", "DA-6", "DA-7"};
    QTest::newRow("last page moved first") << "move" << 0 << 4 << QStringList{"DA-7", "r1", "r2", "DA-5", "DA-6"};
    QTest::newRow("moved and moved back") << "moveBack" << 0 << 4 << QStringList{"r1", "r2", "DA-5", "DA-6", "DA-7"};
    // The new page takes the label of the page it pushes back, DA-6, and that one and the rest
    // keep theirs, so a label can occur twice.
    QTest::newRow("page inserted") << "import" << 3 << 1
                                   << QStringList{"r1", "r2", "DA-5", "DA-6", "DA-6", "DA-7"};
    QTest::newRow("removed page put back") << "restore" << 0 << 1
                                           << QStringList{"r1", "r2", "DA-5", "DA-6", "DA-7"};
    QTest::newRow("removed range start put back")
        << "restore" << 2 << 1 << QStringList{"r1", "r2", "DA-5", "DA-6", "DA-7"};
}

void tst_PageOrganizer::pagesKeepTheirLabels()
{
    QFETCH(QString, operation);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QStringList, labels);
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R /PageLabels 8 0 R >>",
                              "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >>"};
    for (int i = 0; i < 5; ++i)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(100 + 10 * i) + " 200] >>");
    // Page indexes count from 0: small Roman numerals from index 0, and from index 2 decimal
    // numbers with the prefix A- starting at 5.
    objects.append("<< /Nums [0 << /S /r >> 2 << /S /D /P (A-) /St 5 >>] >>");
    const QString source = PdfFixtures::writeRaw(m_dir.path(), QStringLiteral("labels.pdf"), objects, "/Root 1 0 R");
    // Checks savedLabels() and the fixture themselves before any edit, so that a later difference
    // is due to the operation.
    QCOMPARE(savedLabels(source), QStringList({"r1", "r2", "DA-5", "DA-6", "DA-7"}));
    int code = -1;
    DocumentPtr doc = openDocument(source, {}, &code);
    QCOMPARE(code, 0);
    OrganizerPtr organizer(doc->pageOrganizer());
    const int one[] = {0};
    if (operation == QLatin1String("remove")) {
        QVERIFY(organizer->removePages(first, second));
    } else if (operation == QLatin1String("move") || operation == QLatin1String("moveBack")) {
        const int page[] = {second};
        QVERIFY(organizer->movePages(first, page, 1));
        if (operation == QLatin1String("moveBack")) {
            // The move went from second to first, so the way back swaps them.
            const int to[] = {second};
            const int from[] = {first};
            QVERIFY(organizer->moveBackPages(to, from, 1));
        }
    } else {
        // Only restore keeps a clone; with null, the same steps amount to a plain insert.
        void *copy = operation == QLatin1String("restore") ? VYX_ClonePageHandler(doc->pageAt(first)->pageHandle())
                                                           : nullptr;
        if (copy)
            QVERIFY(organizer->removePages(first, 1));
        // An insert, and the undo of a removal: a blank page, then the kept page in its place.
        DocumentPtr scratch(VYX_CreateDocument());
        QVERIFY(scratch->initBlank(1, 1.0f, 1.0f));
        QVERIFY(organizer->importPages(first, scratch.get(), one, 1));
        if (copy) {
            QVERIFY(VYX_CopyPageHandler(doc->pageAt(first)->pageHandle(), copy));
            VYX_DestroyPageHandler(copy);
        }
    }
    const QString path = m_dir.filePath(QStringLiteral("labelled.pdf"));
    QCOMPARE(save(doc.get(), path), 1);
    QCOMPARE(savedLabels(path), labels);
    QVERIFY2(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}).contains("No syntax or stream"),
             qPrintable(path));
}

#include "tst_pageorganizer.moc"
