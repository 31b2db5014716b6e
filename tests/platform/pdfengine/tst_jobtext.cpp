/*
 * Checks VYX_WriteJobText by running it on PDFs built in a temporary directory and comparing its
 * output with a reference made one page at a time through JobDocument::writePages. variedPages
 * supplies the input, oneWriterPages the reference bytes, and a progress callback records the
 * order in which pages are reported done. The callback's return value also steers the job: false
 * ends it as cancelled. Page numbers passed to the job are zero-based and the range includes its
 * last page, while progress counts from 1.
 */
#include <pdfengine/jobdocument.h>
#include <pdfengine/jobtext.h>

#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Plain text of a document's pages read on several threads: the same bytes as one text writer over the pages, in
// page order, and the job's answers on locked, damaged and cancelled input.
class tst_JobText : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its _data slot by name and runs the test once per row, so the two
    // must be renamed together.
    void sameBytesAsOneWriter_data();
    void sameBytesAsOneWriter();
    void failures_data();
    void failures();
    void cancelStopsInOrder();
};

namespace {

// Pages whose texts differ in length and content, some of them turned.
QList<PdfFixtures::PageSpec> variedPages(int count)
{
    QList<PdfFixtures::PageSpec> pages = PdfFixtures::knownTextPages(count);
    for (int p = 0; p < count; ++p) {
        // The extra lines go from none to six and start over: page index 6 gets six, index 7 none.
        // Indexes 3, 8, 13 and so on are turned.
        for (int extra = 0; extra < p % 7; ++extra)
            pages[p].lines.append(QStringLiteral("line %1 of page %2").arg(extra).arg(p + 1));
        pages[p].rotation = (p % 5 == 3) ? 90 : 0;
    }
    return pages;
}

// A file that cannot be opened reads as empty, so callers need their own check that text was
// expected.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// MuPDF's own text writer over pages first..last, one page at a time, the pages parted by form feeds.
QByteArray oneWriterPages(JobDocument &doc, const QString &dir, int first, int last)
{
    // Any page that fails makes the whole result empty rather than shorter.
    QByteArray out;
    for (int page = first; page <= last; ++page) {
        const QString path = dir + QStringLiteral("/page-%1.txt").arg(page);
        if (doc.writePages(path, "text", page, page, JobProgress()) != JobResult::Ok)
            return QByteArray();
        // Compared with first, not 0: a range 5 to 41 gets no leading form feed, and its 37 pages
        // have 36 between them.
        if (page > first)
            out += '\f';
        out += readAll(path);
    }
    return out;
}

} // namespace

void tst_JobText::sameBytesAsOneWriter_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("threads");
    QTest::newRow("every page, 4 threads") << false << 0 << 59 << 4;
    QTest::newRow("every page, 1 thread") << false << 0 << 59 << 1;
    QTest::newRow("a range, 3 threads") << false << 5 << 41 << 3;
    // More threads than pages.
    QTest::newRow("one page, 4 threads") << false << 17 << 17 << 4;
    QTest::newRow("encrypted, 4 threads") << true << 0 << 59 << 4;
}

void tst_JobText::sameBytesAsOneWriter()
{
    QFETCH(bool, encrypted);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, threads);
    QTemporaryDir dir;
    const QList<PdfFixtures::PageSpec> pages = variedPages(60);
    PdfFixtures::Security security;
    security.userPassword = QStringLiteral("user pass");
    security.ownerPassword = QStringLiteral("owner pass");
    const QString input = encrypted ? PdfFixtures::writeEncrypted(dir.path(), QStringLiteral("in.pdf"), pages, security)
                                    : PdfFixtures::writePages(dir.path(), QStringLiteral("in.pdf"), pages);
    QVERIFY(!input.isEmpty());
    const QByteArray password = encrypted ? QByteArray("user pass") : QByteArray();

    JobDocument doc;
    QCOMPARE(doc.open(input, password), JobResult::Ok);

    const QString many = dir.filePath(QStringLiteral("many.txt"));
    QList<int> reported;
    const JobProgress progress = [&](int done, int total) {
        reported.append(done);
        // A wrong total returns false, which cancels the job and fails the comparison with Ok
        // below. For pages 5 to 41 the total must be 37.
        return total == last - first + 1;
    };
    QCOMPARE(VYX_WriteJobText(input, password, many, first, last, threads, progress), JobResult::Ok);
    const QByteArray expected = oneWriterPages(doc, dir.path(), first, last);
    // Without this, a failed reference and an unreadable output would both be empty and compare
    // equal.
    QVERIFY(expected.contains(QStringLiteral("P%1").arg(last).toLatin1()));
    QCOMPARE(readAll(many), expected);
    QList<int> inOrder;
    for (int i = 1; i <= last - first + 1; ++i)
        inOrder.append(i);
    // Progress must arrive as 1, 2, 3 up to the page count, with no gap or repeat, however many
    // threads share the work.
    QCOMPARE(reported, inOrder);
}

void tst_JobText::failures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("expected");
    QTest::newRow("wrong password") << QStringLiteral("encrypted") << 9 << int(JobResult::NeedsPassword);
    QTest::newRow("not a document") << QStringLiteral("garbage") << 0 << int(JobResult::Damaged);
    // The document has ten pages, so index 9 is the last and 10 is one past it.
    QTest::newRow("range past the end") << QStringLiteral("plain") << 10 << int(JobResult::NoPages);
}

void tst_JobText::failures()
{
    QFETCH(QString, kind);
    QFETCH(int, last);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QList<PdfFixtures::PageSpec> pages = variedPages(10);
    PdfFixtures::Security security;
    security.userPassword = QStringLiteral("right");
    QString input;
    if (kind == QLatin1String("encrypted"))
        input = PdfFixtures::writeEncrypted(dir.path(), QStringLiteral("in.pdf"), pages, security);
    else if (kind == QLatin1String("garbage"))
        input = PdfFixtures::writeGarbage(dir.path(), QStringLiteral("in.pdf"), 4096);
    else
        input = PdfFixtures::writePages(dir.path(), QStringLiteral("in.pdf"), pages);
    QVERIFY(!input.isEmpty());
    const QString output = dir.filePath(QStringLiteral("out.txt"));
    // The wrong password goes to the unencrypted inputs too, where it must not change the answer:
    // the plain file still gives NoPages.
    QCOMPARE(int(VYX_WriteJobText(input, QByteArray("wrong"), output, 0, last, 4, JobProgress())), expected);
}

void tst_JobText::cancelStopsInOrder()
{
    QTemporaryDir dir;
    const QString input = PdfFixtures::writePages(dir.path(), QStringLiteral("in.pdf"), variedPages(40));
    QVERIFY(!input.isEmpty());
    JobDocument doc;
    QCOMPARE(doc.open(input, QByteArray()), JobResult::Ok);
    const QByteArray first12 = oneWriterPages(doc, dir.path(), 0, 11);
    QVERIFY(!first12.isEmpty());

    const QString output = dir.filePath(QStringLiteral("out.txt"));
    QList<int> reported;
    const JobProgress progress = [&](int done, int) {
        reported.append(done);
        // False is first returned at 12, after page indexes 0 to 11.
        return done < 12;
    };
    QCOMPARE(VYX_WriteJobText(input, QByteArray(), output, 0, 39, 4, progress), JobResult::Cancelled);
    // No further report may follow the one that cancelled, though 28 pages remain.
    QCOMPARE(reported.size(), 12);
    QCOMPARE(reported.last(), 12);
    // What was written before the cancel is the pages up to it, in order.
    QCOMPARE(readAll(output), first12);
}

// The test class is declared in a source file, so its moc output has to be included here, after
// the class.
VYX_TEST_GUILESS_MAIN(tst_JobText)
#include "tst_jobtext.moc"
