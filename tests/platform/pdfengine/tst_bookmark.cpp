#include "enginetest.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/bookmark.h>
#include <pdfengine/documentsave.h>
#include <pdfengine/pageorganizer.h>

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTest;

namespace {

// The outline as text: "title(children...)" per entry, siblings joined by commas.
QString outlineText(IPDF_BookmarkTree *tree, IPDF_Bookmark *parent, int depth = 0)
{
    QStringList parts;
    IPDF_Bookmark *b = tree->firstChild(parent);
    int guard = 0;
    while (b && ++guard < 1000) {
        QString part = QString::fromUtf8(b->getTitle());
        if (depth < 50) {
            const QString children = outlineText(tree, b, depth + 1);
            if (!children.isEmpty())
                part += QLatin1Char('(') + children + QLatin1Char(')');
        }
        parts << part;
        IPDF_Bookmark *next = tree->nextSibling(b);
        b->release();
        b = next;
    }
    if (b)
        b->release();
    return parts.join(QLatin1Char(','));
}

// The entry with that title, searched depth first; released by the caller.
IPDF_Bookmark *find(IPDF_BookmarkTree *tree, IPDF_Bookmark *parent, const QString &title)
{
    IPDF_Bookmark *b = tree->firstChild(parent);
    while (b) {
        if (QString::fromUtf8(b->getTitle()) == title)
            return b;
        if (IPDF_Bookmark *inner = find(tree, b, title)) {
            b->release();
            return inner;
        }
        IPDF_Bookmark *next = tree->nextSibling(b);
        b->release();
        b = next;
    }
    return nullptr;
}

int save(IDocument *doc, const QString &path)
{
    IDocumentSave *saver = VYX_CreateDocumentSave();
    saver->init(doc, 14);
    const int result = saver->save(path.toUtf8().constData(), nullptr, nullptr);
    saver->release();
    return result;
}

} // namespace

class tst_Bookmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readOutline();
    void editsSurviveSave();
    void removedHandleOutlivesDocument();
    void removedPageLeavesAReadableOutline();
    void hostileOutlines();
    void editsOnWrongLinks_data();
    void editsOnWrongLinks();

private:
    DocumentPtr sample(const QString &name);
    QTemporaryDir m_dir;
};

void tst_Bookmark::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(VYX_Init());
}

void tst_Bookmark::cleanupTestCase()
{
    VYX_UnInit();
}

DocumentPtr tst_Bookmark::sample(const QString &name)
{
    using PdfFixtures::OutlineEntry;
    OutlineEntry a3{QStringLiteral("A3"), 3, 0, 0, {{QStringLiteral("A3a"), 4, 10, 20, {}}}};
    const QList<OutlineEntry> outline = {
        {QStringLiteral("A"), 0, 0, 792, {{QStringLiteral("A1"), 1, 0, 0, {}}, {QStringLiteral("A2"), 2, 0, 0, {}}, a3}},
        {QStringLiteral("B"), 4, 72, 500, {}}};
    int code = -1;
    DocumentPtr doc = openDocument(
        PdfFixtures::writeWithOutline(m_dir.path(), name, PdfFixtures::numberedPages(5), outline), {}, &code);
    return code == 0 ? std::move(doc) : DocumentPtr();
}

void tst_Bookmark::readOutline()
{
    DocumentPtr doc = sample(QStringLiteral("outline.pdf"));
    QVERIFY(doc);
    IPDF_BookmarkTree *tree = doc->getBookmarkTree();
    QCOMPARE(outlineText(tree, nullptr), QStringLiteral("A(A1,A2,A3(A3a)),B"));
    IPDF_Bookmark *b = find(tree, nullptr, QStringLiteral("B"));
    PDSDK_Dest dest;
    QVERIFY(b->getDest(&dest, doc.get()));
    QCOMPARE(dest.page, 4);
    QCOMPARE(dest.kind, int(PDSDK_DEST_XYZ));
    QCOMPARE(dest.x, 72.0f);
    QCOMPARE(dest.y, 500.0f);
    QCOMPARE(dest.reserved, 0);
    QCOMPARE(b->getColor(), 0xFF000000u);
    QCOMPARE(b->getStyle(), 0);
    b->release();

    DocumentPtr none = openDocument(PdfFixtures::writePages(m_dir.path(), QStringLiteral("plain.pdf"),
                                                            PdfFixtures::numberedPages(1)));
    IPDF_BookmarkTree *empty = none->getBookmarkTree();
    QVERIFY(!empty->firstChild(nullptr));
    // The first bookmark of a file without an outline makes one.
    IPDF_Bookmark *first = empty->createChild("First", nullptr, nullptr);
    QVERIFY(first);
    PDSDK_Dest top;
    top.kind = PDSDK_DEST_FITH;
    top.y = 700;
    QVERIFY(first->setDest(top, none.get()));
    first->release();
    const QString path = m_dir.filePath(QStringLiteral("new-outline.pdf"));
    QCOMPARE(save(none.get(), path), 1);
    DocumentPtr reopened = openDocument(path);
    QCOMPARE(outlineText(reopened->getBookmarkTree(), nullptr), QStringLiteral("First"));
    IPDF_Bookmark *again = reopened->getBookmarkTree()->firstChild(nullptr);
    QVERIFY(again->getDest(&dest, reopened.get()));
    QCOMPARE(dest.page, 0);
    QCOMPARE(dest.kind, int(PDSDK_DEST_FITH));
    QCOMPARE(dest.y, 700.0f);
    again->release();
}

void tst_Bookmark::editsSurviveSave()
{
    DocumentPtr doc = sample(QStringLiteral("edit.pdf"));
    IPDF_BookmarkTree *tree = doc->getBookmarkTree();
    IPDF_Bookmark *a = find(tree, nullptr, QStringLiteral("A"));
    IPDF_Bookmark *a2 = find(tree, nullptr, QStringLiteral("A2"));
    IPDF_Bookmark *b = find(tree, nullptr, QStringLiteral("B"));

    // Create first at the top, and as the fourth child of A (after its third).
    IPDF_Bookmark *top = tree->createChild("Top", nullptr, nullptr);
    IPDF_Bookmark *a3 = find(tree, a, QStringLiteral("A3"));
    IPDF_Bookmark *a4 = tree->createChild("A4 \xc3\xa9", a, a3);
    QVERIFY(top && a4);
    PDSDK_Dest dest;
    dest.page = 2;
    dest.kind = PDSDK_DEST_XYZ;
    dest.x = 12.5f;
    dest.y = 300.0f;
    dest.zoom = 1.5f;
    QVERIFY(a4->setDest(dest, doc.get()));
    QCOMPARE(outlineText(tree, nullptr), QStringLiteral("Top,A(A1,A2,A3(A3a),A4 \u00e9),B"));

    // Move B under A2, remove A3 (with its child) and put it back after Top.
    QCOMPARE(tree->moveChild(b, a2, nullptr), 0);
    QCOMPARE(tree->moveChild(a, a2, nullptr), 1); // not below itself
    QCOMPARE(tree->removeChild(a3), 0);
    QCOMPARE(tree->removeChild(a3), 1);
    QCOMPARE(outlineText(tree, nullptr), QStringLiteral("Top,A(A1,A2(B),A4 \u00e9)"));
    QCOMPARE(tree->insertChild(a3, nullptr, top), 0);
    QCOMPARE(outlineText(tree, nullptr), QStringLiteral("Top,A3(A3a),A(A1,A2(B),A4 \u00e9)"));

    QVERIFY(a2->setTitle("Second"));
    QVERIFY(a2->setColor(0xFF3080C0u));
    QVERIFY(a2->setStyle(3));
    QVERIFY(b->setStyle(2));
    PDSDK_Dest badPage;
    badPage.page = 9;
    QVERIFY(!b->setDest(badPage, doc.get()));

    const QString path = m_dir.filePath(QStringLiteral("edited-outline.pdf"));
    QCOMPARE(save(doc.get(), path), 1);
    for (IPDF_Bookmark *h : {a, a2, b, top, a3, a4})
        h->release();
    doc.reset();

    int code = -1;
    DocumentPtr reopened = openDocument(path, {}, &code);
    QCOMPARE(code, 0);
    IPDF_BookmarkTree *again = reopened->getBookmarkTree();
    QCOMPARE(outlineText(again, nullptr), QStringLiteral("Top,A3(A3a),A(A1,Second(B),A4 \u00e9)"));
    IPDF_Bookmark *second = find(again, nullptr, QStringLiteral("Second"));
    QCOMPARE(second->getColor(), 0xFF3080C0u);
    QCOMPARE(second->getStyle(), 3);
    second->release();
    IPDF_Bookmark *movedB = find(again, nullptr, QStringLiteral("B"));
    QCOMPARE(movedB->getStyle(), 2);
    QVERIFY(movedB->getDest(&dest, reopened.get()));
    QCOMPARE(dest.page, 4);
    movedB->release();
    IPDF_Bookmark *added = find(again, nullptr, QStringLiteral("A4 \u00e9"));
    QVERIFY(added->getDest(&dest, reopened.get()));
    QCOMPARE(dest.page, 2);
    QCOMPARE(dest.kind, int(PDSDK_DEST_XYZ));
    QCOMPARE(dest.x, 12.5f);
    QCOMPARE(dest.y, 300.0f);
    QCOMPARE(dest.zoom, 1.5f);
    added->release();
}

// A page taken out keeps its object for an undo, and the entry that led to it still names it. The saved file has
// that entry without a destination, so that readers that resolve every entry read the outline at all; the document
// keeps the destination, also over a second save, and the entry leads to the page again once it is put back.
void tst_Bookmark::removedPageLeavesAReadableOutline()
{
    const QString mutool = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    QVERIFY2(!mutool.isEmpty(), "mutool is not installed (Debian package mupdf-tools)");
    DocumentPtr doc = sample(QStringLiteral("removed.pdf"));
    QVERIFY(doc);
    void *kept = VYX_ClonePageHandler(doc->pageAt(3)->pageHandle());
    QVERIFY(kept);
    IPageOrganizer *organizer = doc->pageOrganizer();
    QVERIFY(organizer->removePages(3, 1));
    // What the saved file leads to, entry by entry; -1 for no destination.
    const auto saved = [&](const QString &name) {
        const QString path = m_dir.filePath(name);
        QList<int> pages;
        if (save(doc.get(), path) != 1)
            return pages;
        int code = -1;
        const QString shown = runTool(mutool, {QStringLiteral("show"), path, QStringLiteral("outline")}, &code);
        if (code != 0 || !shown.contains(QLatin1String("A3a")))
            qWarning().noquote() << "mutool show outline:" << code << shown;
        DocumentPtr reopened = openDocument(path);
        IPDF_BookmarkTree *tree = reopened->getBookmarkTree();
        for (const char *title : {"A", "A2", "A3", "A3a", "B"}) {
            IPDF_Bookmark *b = find(tree, nullptr, QLatin1String(title));
            PDSDK_Dest dest;
            pages << (b && b->getDest(&dest, reopened.get()) ? dest.page : -1);
            if (b)
                b->release();
        }
        pages << (code == 0 && outlineText(tree, nullptr) == QLatin1String("A(A1,A2,A3(A3a)),B") ? 0 : 1);
        return pages;
    };
    QCOMPARE(saved(QStringLiteral("removed-1.pdf")), (QList<int>{0, 2, -1, 3, 3, 0}));
    QCOMPARE(saved(QStringLiteral("removed-2.pdf")), (QList<int>{0, 2, -1, 3, 3, 0}));

    // Put back as an undo does: a blank page in its place takes the kept page, its own object again.
    DocumentPtr scratch(VYX_CreateDocument());
    QVERIFY(scratch->initBlank(1, 1.0f, 1.0f));
    const int zero[] = {0};
    QVERIFY(organizer->importPages(3, scratch.get(), zero, 1));
    QVERIFY(VYX_CopyPageHandler(doc->pageAt(3)->pageHandle(), kept));
    VYX_DestroyPageHandler(kept);
    organizer->release();
    QCOMPARE(saved(QStringLiteral("back.pdf")), (QList<int>{0, 2, 3, 4, 4, 0}));
}

void tst_Bookmark::removedHandleOutlivesDocument()
{
    DocumentPtr doc = sample(QStringLiteral("outlive.pdf"));
    IPDF_BookmarkTree *tree = doc->getBookmarkTree();
    IPDF_Bookmark *a = find(tree, nullptr, QStringLiteral("A"));
    QCOMPARE(tree->removeChild(a), 0);
    QCOMPARE(outlineText(tree, nullptr), QStringLiteral("B"));
    // Its children came along.
    QCOMPARE(outlineText(tree, a), QStringLiteral("A1,A2,A3(A3a)"));
    doc.reset();
    QCOMPARE(QString::fromUtf8(a->getTitle()), QStringLiteral("A"));
    a->release();
}

void tst_Bookmark::hostileOutlines()
{
    // Two entries whose Next links point at each other, and an entry that is its own child.
    const QString file = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("cyclic.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
         "<< /Type /Outlines /First 5 0 R /Last 6 0 R /Count 2 >>",
         "<< /Title (one) /Parent 4 0 R /Next 6 0 R /First 5 0 R /Dest [99 0 R /Fit] >>",
         "<< /Title (two) /Parent 4 0 R /Next 5 0 R /Dest /Nowhere >>"},
        "/Root 1 0 R");
    int code = -1;
    DocumentPtr doc = openDocument(file, {}, &code);
    QCOMPARE(code, 0);
    IPDF_BookmarkTree *tree = doc->getBookmarkTree();
    QCOMPARE(outlineText(tree, nullptr), QStringLiteral("one,two"));
    IPDF_Bookmark *one = tree->firstChild(nullptr);
    PDSDK_Dest dest;
    one->getDest(&dest, doc.get());
    QCOMPARE(dest.page, -1);
    QVERIFY(!tree->firstChild(one)); // its own child: the walk stops
    one->release();

    // Open entries whose links loop: the last entry's Next is the first, and a child of an open entry is its own
    // Next and has the outline itself as its First. An entry added there counts each entry once (the counts walked
    // round the loops up to the limits at every level, which never ended) and is written.
    const QString looping = PdfFixtures::writeRaw(
        m_dir.path(), QStringLiteral("looping.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
         "<< /Type /Outlines /First 5 0 R /Last 7 0 R /Count 3 >>",
         "<< /Title (one) /Parent 4 0 R /Next 6 0 R /Dest [3 0 R /Fit] >>",
         "<< /Title (two) /Parent 4 0 R /Prev 5 0 R /Next 7 0 R /First 8 0 R /Last 8 0 R /Count 1 >>",
         "<< /Title (three) /Parent 4 0 R /Prev 6 0 R /Next 5 0 R >>",
         "<< /Title (child) /Parent 6 0 R /First 4 0 R /Next 8 0 R /Count 1 >>"},
        "/Root 1 0 R");
    DocumentPtr loops = openDocument(looping, {}, &code);
    QCOMPARE(code, 0);
    IPDF_BookmarkTree *loopTree = loops->getBookmarkTree();
    IPDF_Bookmark *added = loopTree->createChild("added", nullptr, nullptr);
    QVERIFY(added);
    added->release();
    // Read back with the loops cut where the reading cuts them: the outline as a child of its own entry, too.
    QCOMPARE(outlineText(loopTree, nullptr), QStringLiteral("added,one,two(child),three"));
}

void tst_Bookmark::editsOnWrongLinks_data()
{
    QTest::addColumn<QList<QByteArray>>("entries"); // objects 4 (the outline) and on, after the page (3)
    QTest::addColumn<QString>("action");            // "remove" or "move"
    QTest::addColumn<QString>("title");             // the entry removed or moved
    QTest::addColumn<QString>("parent");            // move: the new parent (first place); empty for the top level
    QTest::addColumn<QString>("outline");           // the whole tree after save and reopen
    QTest::addColumn<int>("count");                 // the outline's /Count then
    QTest::addColumn<QString>("last");              // the title of the outline's /Last then
    QTest::addColumn<QString>("untouched");         // a title the save must not write again, if any

    // A(A1, A2), B; A1's /Parent is the outline, missing, or right.
    const auto nested = [](const QByteArray &a1Parent) {
        return QList<QByteArray>{
            "<< /Type /Outlines /First 5 0 R /Last 6 0 R /Count 4 >>",
            "<< /Title (A) /Parent 4 0 R /Next 6 0 R /First 7 0 R /Last 8 0 R /Count 2 /Dest [3 0 R /Fit] >>",
            "<< /Title (B) /Parent 4 0 R /Prev 5 0 R /Dest [3 0 R /Fit] >>",
            "<< /Title (A1) " + a1Parent + " /Next 8 0 R /Dest [3 0 R /Fit] >>",
            "<< /Title (A2) /Parent 5 0 R /Prev 7 0 R /Dest [3 0 R /Fit] >>"};
    };
    // A, B, C, with C's /Next back to A.
    const QList<QByteArray> looped = {"<< /Type /Outlines /First 5 0 R /Last 7 0 R /Count 3 >>",
                                      "<< /Title (A) /Parent 4 0 R /Next 6 0 R /Dest [3 0 R /Fit] >>",
                                      "<< /Title (B) /Parent 4 0 R /Prev 5 0 R /Next 7 0 R /Dest [3 0 R /Fit] >>",
                                      "<< /Title (C) /Parent 4 0 R /Prev 6 0 R /Next 5 0 R /Dest [3 0 R /Fit] >>"};
    const QString a1("A1"), b("B"), c("C"), none;
    QTest::newRow("parent names the outline, remove")
        << nested("/Parent 4 0 R") << "remove" << a1 << none << "A(A2),B" << 3 << "B"
        << "B";
    QTest::newRow("parent names the outline, move")
        << nested("/Parent 4 0 R") << "move" << a1 << b << "A(A2),B(A1)" << 4 << "B" << none;
    QTest::newRow("no parent, remove") << nested("") << "remove" << a1 << none << "A(A2),B" << 3 << "B"
                                       << "B";
    QTest::newRow("no parent, move to the top") << nested("") << "move" << a1 << none << "A1,A(A2),B" << 4 << "B"
                                                << "B";
    QTest::newRow("next loops back, remove the last") << looped << "remove" << c << none << "A,B" << 2 << "B"
                                                      << "A";
    QTest::newRow("next loops back, move the last")
        << looped << "move" << c << QString("A") << "A(C),B" << 3 << "B" << none;
    QTest::newRow("sound, remove") << nested("/Parent 5 0 R") << "remove" << b << none << "A(A1,A2)" << 3 << "A"
                                   << "A1";
}

// The panel shows the outline as read, with wrong links mended and loops cut; an edit acts on that tree, and the
// file then holds it with sound links, which readers that check them read without complaint.
void tst_Bookmark::editsOnWrongLinks()
{
    QFETCH(QList<QByteArray>, entries);
    QFETCH(QString, action);
    QFETCH(QString, title);
    QFETCH(QString, parent);
    QFETCH(QString, outline);
    QFETCH(int, count);
    QFETCH(QString, last);
    QFETCH(QString, untouched);
    const QString mutool = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    QVERIFY2(!mutool.isEmpty(), "mutool is not installed (Debian package mupdf-tools)");

    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString file =
        PdfFixtures::writeRaw(m_dir.path(), QStringLiteral("links-%1.pdf").arg(tag),
                              QList<QByteArray>{"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
                                                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"} +
                                  entries,
                              "/Root 1 0 R");
    const QString path = m_dir.filePath(QStringLiteral("links-%1-saved.pdf").arg(tag));
    qint64 originalSize = 0;
    {
        DocumentPtr doc = openDocument(file);
        IPDF_BookmarkTree *tree = doc->getBookmarkTree();
        IPDF_Bookmark *item = find(tree, nullptr, title);
        IPDF_Bookmark *target = parent.isEmpty() ? nullptr : find(tree, nullptr, parent);
        QVERIFY(item && (parent.isEmpty() || target));
        QCOMPARE(action == QLatin1String("move") ? tree->moveChild(item, target, nullptr) : tree->removeChild(item), 0);
        item->release();
        if (target)
            target->release();
        QCOMPARE(outlineText(tree, nullptr), outline);
        QCOMPARE(save(doc.get(), path), 1);
        originalSize = QFileInfo(file).size();
    }

    DocumentPtr reopened = openDocument(path);
    QCOMPARE(outlineText(reopened->getBookmarkTree(), nullptr), outline);
    QCOMPARE(PdfFixtures::qpdfProblems(path), QString());
    // mutool follows the links as they are and says where they disagree.
    QProcess show;
    show.setProcessChannelMode(QProcess::MergedChannels);
    show.start(mutool, {QStringLiteral("show"), path, QStringLiteral("outline")});
    QVERIFY(show.waitForFinished(60000));
    const QString shown = QString::fromUtf8(show.readAll());
    QVERIFY2(show.exitCode() == 0 && !shown.contains(QLatin1String("warning")) &&
                 !shown.contains(QLatin1String("error")),
             qPrintable(shown));
    QCOMPARE(runTool(mutool, {QStringLiteral("show"), path, QStringLiteral("trailer/Root/Outlines/Count")}).trimmed(),
             QString::number(count));
    QCOMPARE(
        runTool(mutool, {QStringLiteral("show"), path, QStringLiteral("trailer/Root/Outlines/Last/Title")}).trimmed(),
        QStringLiteral("(%1)").arg(last));
    // The update holds what the edit changed, not every entry.
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.size() > originalSize);
    saved.seek(originalSize);
    if (!untouched.isEmpty())
        QVERIFY(!saved.readAll().contains("(" + untouched.toLatin1() + ")"));
}

VYX_TEST_GUILESS_MAIN(tst_Bookmark)
#include "tst_bookmark.moc"
