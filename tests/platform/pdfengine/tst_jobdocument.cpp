#include <pdfengine/jobdocument.h>
#include <pdfengine/jobtext.h>
#include <pdfengine/vyxengine.h>

#include "enginetest.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

Q_DECLARE_METATYPE(PdfFixtures::JpegKind)

// Job documents: a text layer laid over pages as they are shown, whatever their rotation, and the job calls on
// damaged and locked input.
class tst_JobDocument : public QObject
{
    Q_OBJECT

private slots:
    void textLayerFollowsTheShownPage_data();
    void textLayerFollowsTheShownPage();
    void openResults_data();
    void openResults();
    void childrenInheritNoOpenFile();
    void zipEntriesDatedAndDeflated();
    void hostilePageTree();
    void lyingPageTrees_data();
    void lyingPageTrees();
    void pictureCover_data();
    void pictureCover();
    void imagePagesKeepWithinThePdfPageLimits_data();
    void imagePagesKeepWithinThePdfPageLimits();
    void imagePagesKeepTheJpegColours_data();
    void imagePagesKeepTheJpegColours();
    void imagesCutShortAreRefused_data();
    void imagesCutShortAreRefused();
    void endlessPageDoneAsFarAsItGot_data();
    void endlessPageDoneAsFarAsItGot();
};

void tst_JobDocument::textLayerFollowsTheShownPage_data()
{
    QTest::addColumn<int>("rotation");
    QTest::newRow("upright") << 0;
    QTest::newRow("turned 90") << 90;
    QTest::newRow("turned 180") << 180;
    QTest::newRow("turned 270") << 270;
}

void tst_JobDocument::textLayerFollowsTheShownPage()
{
    QFETCH(int, rotation);
    QTemporaryDir dir;
    PdfFixtures::PageSpec page;
    page.rotation = rotation;
    page.lines = {QStringLiteral("Original words")};
    const QString original = PdfFixtures::writePages(dir.path(), QStringLiteral("original.pdf"), {page, page});

    JobDocument doc;
    QCOMPARE(doc.open(original, QByteArray()), JobResult::Ok);
    const QSizeF shown = doc.pageSize(1);
    // The layer page has the shown size at half scale: it is stretched to the page.
    PdfFixtures::PageSpec layerPage;
    layerPage.size = shown / 2;
    layerPage.lines = {QStringLiteral("Layer")};
    const QString layer = PdfFixtures::writePages(dir.path(), QStringLiteral("layer.pdf"), {layerPage});
    const QString out = dir.filePath(QStringLiteral("out.pdf"));
    QCOMPARE(doc.writeWithTextLayer(out, layer, {1}, {}), JobResult::Ok);

    JobDocument result;
    QCOMPARE(result.open(out, QByteArray()), JobResult::Ok);
    QCOMPARE(result.pageCount(), 2);
    JobPageText text;
    QCOMPARE(result.pageText(1, &text), JobResult::Ok);
    const JobTextWord *found = nullptr;
    for (const JobTextLine &line : text.lines) {
        for (const JobTextWord &word : line.words) {
            if (word.text == QLatin1String("Layer"))
                found = &word;
        }
    }
    QVERIFY(found);
    // On the half-size layer the word starts 72 from the left and its baseline is 72 below the top: doubled here,
    // upright on the shown page.
    QVERIFY2(qAbs(found->box.left() - 144) < 2, qPrintable(QString::number(found->box.left())));
    QVERIFY2(qAbs(found->box.bottom() - 144) < 8, qPrintable(QString::number(found->box.bottom())));
    QVERIFY(found->box.width() > found->box.height());
    // The other page has no layer.
    QCOMPARE(result.pageText(0, &text), JobResult::Ok);
    QCOMPARE(text.lines.size(), 1);
}

void tst_JobDocument::openResults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<JobResult>("expected");
    QTest::addColumn<bool>("canCopy");

    QTest::newRow("locked, no password") << "locked" << QByteArray() << JobResult::NeedsPassword << false;
    QTest::newRow("locked, user password") << "locked" << QByteArray("user") << JobResult::Ok << false;
    QTest::newRow("locked, owner password") << "locked" << QByteArray("owner") << JobResult::Ok << true;
    QTest::newRow("cut in the header") << "truncated" << QByteArray() << JobResult::Damaged << false;
    QTest::newRow("garbage") << "garbage" << QByteArray() << JobResult::Damaged << false;
}

void tst_JobDocument::openResults()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, password);
    QFETCH(JobResult, expected);
    QFETCH(bool, canCopy);

    QTemporaryDir dir;
    QString path;
    if (kind == QLatin1String("locked")) {
        PdfFixtures::Security security{QStringLiteral("user"), QStringLiteral("owner"), -4 & ~(1 << 4)};
        path = PdfFixtures::writeEncrypted(dir.path(), QStringLiteral("l.pdf"), PdfFixtures::knownTextPages(1),
                                           security);
    } else if (kind == QLatin1String("truncated")) {
        const QString whole = PdfFixtures::writePages(dir.path(), QStringLiteral("w.pdf"),
                                                      PdfFixtures::knownTextPages(3));
        path = PdfFixtures::writeTruncated(whole, dir.path(), QStringLiteral("t.pdf"), 0.02);
    } else {
        path = PdfFixtures::writeGarbage(dir.path(), QStringLiteral("g.pdf"), 4000);
    }
    JobDocument doc;
    QCOMPARE(doc.open(path, password), expected);
    if (expected != JobResult::Ok)
        return;
    QCOMPARE(doc.canCopyText(), canCopy);
    QImage image;
    QCOMPARE(doc.renderPage(0, 36, &image), JobResult::Ok);
    QCOMPARE(image.size(), QSize(306, 396));
    QCOMPARE(doc.renderPage(5, 36, &image), JobResult::NoPages);
}

// A job's input stays out of the programs started while it is open.
void tst_JobDocument::childrenInheritNoOpenFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = PdfFixtures::writePages(dir.path(), QStringLiteral("open.pdf"), PdfFixtures::knownTextPages(2));
    JobDocument doc;
    QCOMPARE(doc.open(path, QByteArray()), JobResult::Ok);
    QImage shown;
    QCOMPARE(doc.renderPage(0, 36, &shown), JobResult::Ok);
    const QString seen = EngineTest::childDescriptors();
    QVERIFY(seen.contains(QLatin1String(" -> ")));
    QVERIFY2(!seen.contains(dir.path()), qPrintable(seen));
}

void tst_JobDocument::pictureCover_data()
{
    QTest::addColumn<QByteArray>("content"); // of a 612 x 792 page
    QTest::addColumn<double>("cover");
    QTest::newRow("text only") << QByteArray("BT /F1 12 Tf 72 700 Td (Words) Tj ET") << 0.0;
    QTest::newRow("whole page") << QByteArray("q 612 0 0 792 0 0 cm /Im1 Do Q BT /F1 12 Tf 72 700 Td (Label) Tj ET")
                                << 1.0;
    QTest::newRow("lower half") << QByteArray("q 612 0 0 396 0 0 cm /Im1 Do Q") << 0.5;
    // Overlapping pictures count once; what lies off the page, not at all.
    QTest::newRow("overlapping") << QByteArray("q 612 0 0 396 0 0 cm /Im1 Do Q q 612 0 0 396 0 198 cm /Im1 Do Q")
                                 << 0.75;
    QTest::newRow("half off the page") << QByteArray("q 612 0 0 792 0 -396 cm /Im1 Do Q") << 0.5;
}

// The share of the page its pictures cover, as the OCR library tells a scan with a label from a page of text.
void tst_JobDocument::pictureCover()
{
    QFETCH(QByteArray, content);
    QFETCH(double, cover);
    QTemporaryDir dir;
    const QString path = PdfFixtures::writeContents(dir.path(), QStringLiteral("cover.pdf"), {content});
    JobDocument doc;
    QCOMPARE(doc.open(path, QByteArray()), JobResult::Ok);
    QVERIFY2(qAbs(doc.pageImageCover(0) - cover) < 0.01, qPrintable(QString::number(doc.pageImageCover(0))));
}

void tst_JobDocument::imagePagesKeepWithinThePdfPageLimits_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QSizeF>("page");
    // Where the picture is drawn on the page, in points.
    QTest::addColumn<QRectF>("picture");

    QTest::newRow("1 x 1 px at 96 dpi, scaled up") << QSize(1, 1) << 96 << QSizeF(3, 3) << QRectF(0, 0, 3, 3);
    QTest::newRow("thin strip, widened and centred")
        << QSize(1, 40) << 96 << QSizeF(3, 30) << QRectF(1.125, 0, 0.75, 30);
    QTest::newRow("large enough, as it is") << QSize(10, 4) << 72 << QSizeF(10, 4) << QRectF(0, 0, 10, 4);
    QTest::newRow("too wide, scaled down") << QSize(16000, 400) << 72 << QSizeF(14400, 360)
                                           << QRectF(0, 0, 14400, 360);
    QTest::newRow("too tall, scaled down") << QSize(40, 16000) << 72 << QSizeF(36, 14400)
                                           << QRectF(0, 0, 36, 14400);
}

// A PDF page is at least 3 and at most 14,400 points each way: a picture of a few pixels, or of very many, may not
// make a page beyond that.
void tst_JobDocument::imagePagesKeepWithinThePdfPageLimits()
{
    QFETCH(QSize, pixels);
    QFETCH(int, dpi);
    QFETCH(QSizeF, page);
    QFETCH(QRectF, picture);

    QTemporaryDir dir;
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    const QString png = dir.filePath(QStringLiteral("i.png"));
    QVERIFY(image.save(png));
    const QString pdf = dir.filePath(QStringLiteral("i.pdf"));
    QCOMPARE(VYX_ImagesToPdf({png}, pdf, {}), JobResult::Ok);

    JobDocument doc;
    QCOMPARE(doc.open(pdf, QByteArray()), JobResult::Ok);
    QCOMPARE(doc.pageSize(0), page);
    // Ten pixels a point (a page at the limit: 1000 pixels long); the pixels along the picture's edges may be
    // blended and are not looked at.
    const double zoom = qMax(page.width(), page.height()) > 1000 ? 1000 / 14400.0 : 10;
    QImage shown;
    QCOMPARE(doc.renderPage(0, 72 * zoom, &shown), JobResult::Ok);
    const QRectF inPixels(picture.topLeft() * zoom, picture.size() * zoom);
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            const bool inside = inPixels.adjusted(1, 1, -1, -1).contains(centre);
            if (!inside && inPixels.adjusted(-1, -1, 1, 1).contains(centre))
                continue;
            const QRgb pixel = shown.pixel(x, y);
            const bool red = qRed(pixel) > 200 && qGreen(pixel) < 60;
            const bool white = qRed(pixel) > 200 && qGreen(pixel) > 200;
            QVERIFY2(inside ? red : white, qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    }
}

void tst_JobDocument::imagePagesKeepTheJpegColours_data()
{
    using PdfFixtures::JpegKind;
    QTest::addColumn<JpegKind>("kind");
    QTest::addColumn<QList<int>>("pixel");
    QTest::addColumn<QColor>("shown");

    QTest::newRow("rgb") << JpegKind::Rgb << QList<int>{30, 60, 200} << QColor(30, 60, 200);
    QTest::newRow("grey") << JpegKind::Gray << QList<int>{90} << QColor(90, 90, 90);
    // Magenta and yellow ink: red.
    QTest::newRow("cmyk, inverted behind the Adobe marker")
        << JpegKind::AdobeCmyk << QList<int>{0, 255, 255, 0} << QColor(255, 0, 0);
    QTest::newRow("cmyk, as it is") << JpegKind::PlainCmyk << QList<int>{0, 255, 255, 0} << QColor(255, 0, 0);
}

// A JPEG's page shows the picture's colours: a CMYK one stored inverted (as most programs write them) is not shown
// black.
void tst_JobDocument::imagePagesKeepTheJpegColours()
{
    QFETCH(PdfFixtures::JpegKind, kind);
    QFETCH(QList<int>, pixel);
    QFETCH(QColor, shown);

    QTemporaryDir dir;
    const QString jpeg = PdfFixtures::writeJpeg(dir.path(), QStringLiteral("i.jpg"), kind, pixel, QSize(16, 16));
    QVERIFY(!jpeg.isEmpty());
    const QString pdf = dir.filePath(QStringLiteral("i.pdf"));
    QCOMPARE(VYX_ImagesToPdf({jpeg}, pdf, {}), JobResult::Ok);
    QCOMPARE(PdfFixtures::qpdfProblems(pdf), QString());

    JobDocument doc;
    QCOMPARE(doc.open(pdf, QByteArray()), JobResult::Ok);
    QImage page;
    QCOMPARE(doc.renderPage(0, 72, &page), JobResult::Ok);
    const QRgb centre = page.pixel(page.width() / 2, page.height() / 2);
    const int diff = qMax(qAbs(qRed(centre) - shown.red()),
                          qMax(qAbs(qGreen(centre) - shown.green()), qAbs(qBlue(centre) - shown.blue())));
    QVERIFY2(diff <= 16, qPrintable(QStringLiteral("%1 instead of %2").arg(QColor(centre).name(), shown.name())));
}

// Where a PNG's chunk of the given type starts, the n-th of them; -1 when there is none.
static qsizetype pngChunkAt(const QByteArray &png, const char *type, int n)
{
    for (qsizetype pos = 8; pos + 8 <= png.size();) {
        if (png.mid(pos + 4, 4) == type && n-- == 0)
            return pos;
        pos += 12 + qFromBigEndian<quint32>(png.constData() + pos);
    }
    return -1;
}

void tst_JobDocument::imagesCutShortAreRefused_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("cut");
    QTest::addColumn<JobResult>("result");

    QTest::newRow("jpeg, whole") << QByteArray("jpg") << "" << JobResult::Ok;
    QTest::newRow("jpeg, bytes after its end") << QByteArray("jpg") << "append" << JobResult::Ok;
    QTest::newRow("jpeg, cut in its scan") << QByteArray("jpg") << "half" << JobResult::Damaged;
    QTest::newRow("jpeg, without its end marker") << QByteArray("jpg") << "end marker" << JobResult::Damaged;
    QTest::newRow("png, cut in its pixel data") << QByteArray("png") << "half" << JobResult::Damaged;
    QTest::newRow("png, cut between its pixel chunks") << QByteArray("png") << "chunk" << JobResult::Damaged;
    QTest::newRow("png, without its end chunk") << QByteArray("png") << "end chunk" << JobResult::Ok;
    QTest::newRow("bmp, cut in its pixels") << QByteArray("bmp") << "half" << JobResult::Damaged;
    QTest::newRow("tiff, cut") << QByteArray("tiff") << "half" << JobResult::Damaged;
}

// A picture file that ends early is refused as damaged rather than made into a page whose lower part is blank: MuPDF
// passes JPEG data into the PDF as it is, and decodes the others as far as they go with no more than a warning.
void tst_JobDocument::imagesCutShortAreRefused()
{
    QFETCH(QByteArray, format);
    QFETCH(QString, cut);
    QFETCH(JobResult, result);

    // Noise: the pixel data is large, and a PNG's is split over several chunks.
    QImage image(160, 120, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, 0xFF000000 | random.bounded(0x1000000));
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.") + QString::fromLatin1(format));
    QVERIFY(image.save(whole, format.constData()));
    QFile file(whole);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray data = file.readAll();
    file.close();
    if (cut == QLatin1String("append")) {
        data.append(64, '\0');
    } else if (cut == QLatin1String("half")) {
        data.truncate(data.size() / 2);
    } else if (cut == QLatin1String("end marker")) {
        QVERIFY(data.endsWith("\xFF\xD9"));
        data.chop(2);
    } else if (cut == QLatin1String("chunk")) {
        QVERIFY(pngChunkAt(data, "IDAT", 2) > 0);
        data.truncate(pngChunkAt(data, "IDAT", 2));
    } else if (cut == QLatin1String("end chunk")) {
        QVERIFY(pngChunkAt(data, "IEND", 0) > 0);
        data.truncate(pngChunkAt(data, "IEND", 0));
    }
    const QString input = dir.filePath(QStringLiteral("input.") + QString::fromLatin1(format));
    QFile out(input);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(data), data.size());
    out.close();

    const QString pdf = dir.filePath(QStringLiteral("i.pdf"));
    QCOMPARE(VYX_ImagesToPdf({input}, pdf, {}), result);
    if (result == JobResult::Ok)
        QCOMPARE(PdfFixtures::qpdfProblems(pdf), QString());
}

void tst_JobDocument::endlessPageDoneAsFarAsItGot_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("render") << QStringLiteral("render");
    QTest::newRow("page text") << QStringLiteral("text");
    QTest::newRow("xhtml") << QStringLiteral("xhtml");
    QTest::newRow("word") << QStringLiteral("docx");
    QTest::newRow("text file") << QStringLiteral("txt");
}

// A page whose content never ends (forms drawing forms, 2^40 fills) is stopped after the longest a page's work may
// run, done as far as it got, and the job goes on with the other pages.
void tst_JobDocument::endlessPageDoneAsFarAsItGot()
{
    QFETCH(QString, call);
    QTemporaryDir dir;
    const QString input = PdfFixtures::writeFanOutBetweenText(dir.path(), QStringLiteral("endless.pdf"), 40, "searchword");
    JobDocument doc;
    QCOMPARE(doc.open(input, QByteArray()), JobResult::Ok);
    const QString output = dir.filePath(QStringLiteral("out.") + call);
    VYX_SetLongWorkGraceScale(600);
    QList<JobResult> results;
    QByteArray written;
    if (call == QLatin1String("render")) {
        for (int page = 0; page < 3; ++page) {
            QImage image;
            bool cut = true;
            results << doc.renderPage(page, 72, &image, &cut);
            QVERIFY(!image.isNull());
            QCOMPARE(cut, page == 1);
        }
    } else if (call == QLatin1String("text")) {
        for (int page = 0; page < 3; ++page) {
            JobPageText text;
            results << doc.pageText(page, &text);
            for (const JobTextLine &line : std::as_const(text.lines))
                for (const JobTextWord &word : line.words)
                    written += word.text.toUtf8() + ' ';
        }
    } else if (call == QLatin1String("xhtml")) {
        for (int page = 0; page < 3; ++page) {
            QByteArray xhtml;
            results << doc.pageXhtml(page, &xhtml);
            written += xhtml;
        }
    } else if (call == QLatin1String("docx")) {
        results << doc.writePages(output, "docx", 0, 2, {});
        QVERIFY(QFileInfo(output).size() > 0);
    } else {
        results << VYX_WriteJobText(input, QByteArray(), output, 0, 2, 2, {});
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        written = file.readAll();
    }
    VYX_SetLongWorkGraceScale(1);
    for (const JobResult result : std::as_const(results))
        QCOMPARE(result, JobResult::Ok);
    if (call == QLatin1String("text") || call == QLatin1String("xhtml") || call == QLatin1String("txt"))
        QCOMPARE(written.count("searchword"), 2);
}

VYX_TEST_GUILESS_MAIN(tst_JobDocument)
namespace {

QDateTime dosDateTime(const char *fields)
{
    const quint16 time = qFromLittleEndian<quint16>(fields);
    const quint16 date = qFromLittleEndian<quint16>(fields + 2);
    return QDateTime(QDate(1980 + (date >> 9), (date >> 5) & 15, date & 31),
                     QTime(time >> 11, (time >> 5) & 63, (time & 31) * 2));
}

} // namespace

// Every entry carries the time it was written, in its local and its central header alike (MuPDF's zip writer leaves
// 0 there, which readers show as "1980-00-00"), and is deflated where that makes it smaller (MuPDF's stores all),
// unless it must stay stored.
void tst_JobDocument::zipEntriesDatedAndDeflated()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.epub"));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    const QList<JobZipEntry> entries{{QStringLiteral("mimetype"), QByteArrayLiteral("application/epub+zip"), false},
                                     {QStringLiteral("OEBPS/a.xhtml"), QByteArray(5000, 'a'), true},
                                     {QStringLiteral("OEBPS/b.xhtml"), QByteArrayLiteral("<p/>"), true},
                                     {QStringLiteral("OEBPS/\u00e9t\u00e9.xhtml"), QByteArray(300, 'b'), true}};
    const QList<int> methods{0, 8, 0, 8}; // stored, deflated
    QCOMPARE(VYX_WriteZip(path, entries), JobResult::Ok);
    const QDateTime after = QDateTime::currentDateTime();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray zip = file.readAll();
    const qsizetype endAt = zip.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    QVERIFY(endAt >= 0 && endAt + 22 <= zip.size());
    const char *end = zip.constData() + endAt;
    const int count = qFromLittleEndian<quint16>(end + 10);
    QCOMPARE(count, entries.size());
    qint64 at = qFromLittleEndian<quint32>(end + 16);
    for (int i = 0; i < count; ++i) {
        const char *central = zip.constData() + at;
        QCOMPARE(qFromLittleEndian<quint32>(central), 0x02014b50u);
        const QDateTime stamped = dosDateTime(central + 12);
        QVERIFY2(stamped.isValid() && stamped >= before && stamped <= after,
                 qPrintable(stamped.toString(Qt::ISODate)));
        const char *local = zip.constData() + qFromLittleEndian<quint32>(central + 42);
        QCOMPARE(qFromLittleEndian<quint32>(local), 0x04034b50u);
        QCOMPARE(dosDateTime(local + 10), stamped);
        QCOMPARE(int(qFromLittleEndian<quint16>(central + 10)), methods.at(i));
        QCOMPARE(qFromLittleEndian<quint16>(local + 8), qFromLittleEndian<quint16>(central + 10));
        at += 46 + qFromLittleEndian<quint16>(central + 28) + qFromLittleEndian<quint16>(central + 30)
              + qFromLittleEndian<quint16>(central + 32);
    }
    file.close();
    // Another reader finds every entry intact, by its name.
    QProcess sevenZip;
    sevenZip.start(QStringLiteral("7zz"), {QStringLiteral("t"), path});
    QVERIFY(sevenZip.waitForFinished(30000));
    QCOMPARE(sevenZip.exitCode(), 0);
    for (const JobZipEntry &entry : entries) {
        QProcess unzip;
        unzip.start(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-so"), path, entry.name});
        QVERIFY(unzip.waitForFinished(30000));
        QCOMPARE(unzip.readAllStandardOutput(), entry.data);
    }
}

#include "tst_jobdocument.moc"

// A page tree on which MuPDF's own look-up by index never ends (a null entry in a node that is no object of its
// own, after the first page): the job ends, with the one page there is, as a document tab shows it.
void tst_JobDocument::hostilePageTree()
{
    const QString path =
        QFINDTESTDATA(QStringLiteral("../../fuzz/regressions/pageorg/null-entry-in-direct-node-at-open.pdf"));
    QVERIFY(!path.isEmpty());
    JobDocument doc;
    QCOMPARE(doc.open(path, QByteArray()), JobResult::Ok);
    QCOMPARE(doc.pageCount(), 1);
    QImage image;
    QCOMPARE(doc.renderPage(0, 72, &image), JobResult::Ok);
    QCOMPARE(image.size(), QSize(100, 400));
}

void tst_JobDocument::lyingPageTrees_data()
{
    QTest::addColumn<QList<QByteArray>>("objects");
    QTest::addColumn<int>("pages");
    for (const PdfFixtures::PageTreeCase &tree : PdfFixtures::lyingPageTrees())
        QTest::newRow(tree.name) << tree.objects << tree.pages;
}

// A job reopens the file a tab shows: a tree whose /Count disagrees with its /Kids gives it the pages the tab
// shows, in the same order, for drawing, for printing, for text and for the copies handed to other tools.
void tst_JobDocument::lyingPageTrees()
{
    QFETCH(QList<QByteArray>, objects);
    QFETCH(int, pages);
    QTemporaryDir dir;
    const QString path = PdfFixtures::writePageTree(dir.path(), QStringLiteral("tree.pdf"), objects);
    JobDocument doc;
    QCOMPARE(doc.open(path, QByteArray()), JobResult::Ok);
    QCOMPARE(doc.pageCount(), pages);
    QList<int> all;
    for (int i = 0; i < pages; ++i) {
        QImage image;
        QCOMPARE(doc.renderPage(i, 72, &image), JobResult::Ok);
        QCOMPARE(image.size(), QSize(PdfFixtures::pageTreeWidth(i), 200));
        all << i;
    }

    JobPrintLayout layout;
    layout.pages = all;
    layout.paper = QSizeF(612, 792);
    layout.printable = QRectF(0, 0, 612, 792);
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    QCOMPARE(doc.writeForPrint(printed, layout, {}), JobResult::Ok);
    QCOMPARE(PdfFixtures::mutoolPageCount(printed), QByteArray::number(pages));

    const QString copy = dir.filePath(QStringLiteral("copy.pdf"));
    QCOMPARE(doc.writeDecryptedCopy(copy, 0, pages - 1), JobResult::Ok);
    QCOMPARE(PdfFixtures::mutoolPageCount(copy), QByteArray::number(pages));
    QCOMPARE(PdfFixtures::qpdfProblems(copy), QString());
    JobDocument copied;
    QCOMPARE(copied.open(copy, QByteArray()), JobResult::Ok);
    for (int i = 0; i < pages; ++i)
        QCOMPARE(copied.pageSize(i), QSizeF(PdfFixtures::pageTreeWidth(i), 200));

    const QString text = dir.filePath(QStringLiteral("text.txt"));
    QCOMPARE(VYX_WriteJobText(path, QByteArray(), text, 0, pages - 1, 2, {}), JobResult::Ok);
}
