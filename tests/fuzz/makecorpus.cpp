// Writes the seed files of the engine fuzz targets: makecorpus FOLDER writes FOLDER/<target>/*.pdf. The files kept in
// tests/fuzz/corpus/ were made by it; run it again after changing it and commit what changed.

#include "fixtures/pdffixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace PdfFixtures;

namespace {

// It goes first in a writeRaw list, because "/Root 1 0 R" names it as object 1, and it expects the
// page tree to follow as object 2.
const QByteArray kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const QByteArray kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// /Length counts the content alone, not the line break put before endstream: five bytes of content
// give "/Length 5".
QByteArray stream(const QByteArray &content)
{
    return "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// One page of text (content as given) over the usual catalog and font.
QList<QByteArray> onePage(const QByteArray &pageEntries, const QByteArray &content)
{
    // The place in the list decides the object number that the references use: catalog 1, page
    // tree 2, page 3, content 4, font 5. An object appended by the caller becomes 6, which is how
    // annots-odd-entries.pdf can name "6 0 R" in its /Annots.
    return {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F 5 0 R >> >> "
                + pageEntries + " >>",
            stream(content), kFont};
}

// A file that cannot be opened gives an empty array. Nothing is reported here; main stops at an
// empty seed and names it.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The seeds every target shares: sound files made by MuPDF and hand-made hostile ones.
QMap<QString, QByteArray> common(const QString &tmp)
{
    QMap<QString, QByteArray> files;
    QList<PageSpec> pages = knownTextPages(2);
    pages[1].rotation = 90;
    // text.pdf also has to stay on disk in tmp, since the truncated seed below is made from that
    // file.
    files["text.pdf"] = read(writePages(tmp, "text.pdf", pages));
    files["highlight.pdf"] = read(writeWithAnnotation(tmp, "highlight.pdf", numberedPages(1), "Highlight",
                                                       QRectF(70, 700, 100, 20)));
    // The first page content scales the unit square of /Im1 to 100 x 100 at (50, 500), then draws
    // text and the form /Fm1. The last argument is what the form itself draws: a line of text and
    // a diagonal stroke.
    files["contents.pdf"] = read(writeContents(
        tmp, "contents.pdf",
        {"q 100 0 0 100 50 500 cm /Im1 Do Q BT /F1 12 Tf 72 720 Td (image and form) Tj ET /Fm1 Do"},
        "BT /F1 10 Tf 72 300 Td (inside the form) Tj ET 0 0 m 300 300 l S"));
    files["truncated.pdf"] = read(writeTruncated(tmp + "/text.pdf", tmp, "truncated.pdf", 0.6));
    // /Annots is a plain number where a reader expects an array.
    files["annots-not-array.pdf"] =
        read(writeRaw(tmp, "annots.pdf", onePage("/Annots 7", "BT /F 12 Tf 20 100 Td (some text) Tj ET"),
                      "/Root 1 0 R"));
    // The array mixes a real annotation, null, a number, an inline dictionary with too few
    // coordinates, and the page itself. The appended object 6 names itself as both /Popup and
    // /IRT, so code that follows either link without a guard would go round forever.
    files["annots-odd-entries.pdf"] = read(writeRaw(
        tmp, "annots2.pdf",
        onePage("/Annots [6 0 R null 42 << /Subtype /Highlight /Rect [1 2] /QuadPoints [1 2 3] >> 3 0 R]",
                "BT /F 12 Tf 20 100 Td (some text) Tj ET")
            << "<< /Type /Annot /Subtype /FreeText /Rect [10 10 -5 1e9] /DA (/Nope -3 Tf) /Popup 6 0 R /IRT 6 0 R >>",
        "/Root 1 0 R"));
    // 2147483647 is the largest signed 32-bit value, so adding one to the claimed page count
    // overflows an int, while /Kids holds a single page. The page's box is also reversed in
    // height, from 0 down to -5.
    files["huge-count.pdf"] = read(writeRaw(
        tmp, "count.pdf",
        {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1e30 -5] >>"},
        "/Root 1 0 R"));
    // Nodes that share their subtrees: each level doubles what the count claims.
    files["shared-subtrees.pdf"] = read(writeRaw(
        tmp, "shared.pdf",
        {kCatalog, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 8 >>",
         "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 4 0 R] /Count 4 >>",
         "<< /Type /Pages /Parent 3 0 R /Kids [5 0 R 5 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 200 200] >>"},
        "/Root 1 0 R"));
    // The page box runs from -300 to 300, so text left of and below the origin is still on the
    // page. "3 Tr" makes text invisible and outlasts its ET, so the last word is hidden too. That
    // word's matrix scales by 1000000, which turns the move of -3 -3 into -3000000 on both axes.
    files["negative-text.pdf"] = read(writeRaw(
        tmp, "negative.pdf",
        {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [-300 -300 300 300] /Contents 4 0 R /Resources << /Font << /F 5 0 R >> >> >>",
         stream("BT /F 12 Tf -250 -120 Td (left below) Tj ET BT 3 Tr /F 12 Tf -200.5 -0.5 Td (hidden words) Tj ET "
                "BT /F 12 Tf 1000000 0 0 1000000 0 0 Tm -3 -3 Td (far) Tj ET"),
         kFont},
        "/Root 1 0 R"));
    // Text the layout has to measure: no size, negative and huge sizes, squeezed, turned and mirrored, spaced apart.
    files["odd-text.pdf"] = read(writeRaw(
        tmp, "oddtext.pdf",
        onePage("", "BT /F 0 Tf 20 280 Td (zero) Tj /F -12 Tf 0 -20 Td (negative) Tj /F 12 Tf 0 Tz 0 -20 Td (squeezed) Tj "
                    "100 Tz 50 Tc 0 -20 Td (spaced) Tj 0 Tc 100 Tw 0 -20 Td (word spaced out) Tj 0 Tw "
                    "[(kern) -30000 (ed) 1e9 (far)] TJ 0 1 -1 0 150 150 Tm (turned) Tj -1 0 0 1 250 50 Tm (mirror) Tj "
                    "0 0 0 0 100 100 Tm (flat) Tj 2 Tr 1 0 0 1 20 20 Tm /F 1e6 Tf (big) Tj ET"),
        "/Root 1 0 R"));
    // Annotations whose arrays have the wrong lengths or kinds.
    files["odd-annots.pdf"] = read(writeRaw(
        tmp, "oddannots.pdf",
        {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] >>",
         "<< /Type /Annot /Subtype /Highlight /Rect [10 10 50 50] /QuadPoints [1 2 3 4 5 6 7 8 9] /C [1] >>",
         "<< /Type /Annot /Subtype /Polygon /Rect [0 0 100 100] /Vertices [1 2 3] /IC [0 0 0 0 0] >>",
         "<< /Type /Annot /Subtype /Line /Rect [0 0 100 100] /L [1 2] /LE [/Nope] >>",
         "<< /Type /Annot /Subtype /Ink /Rect [0 0 100 100] /InkList [[1 2 3] 5 []] /BS << /W -4 /S /D /D [] >> >>",
         "<< /Type /Annot /Subtype /FreeText /Rect [100 100 50 50] /DA (1 0 0 rg /Helv -1e9 Tf) "
         "/RC (<body><p style=\"font-size:-3pt;color:#zz\">rich <b>text</p></body>) /Q 7 /Popup 10 0 R >>",
         "<< /Type /Annot /Subtype /Text /Rect [1e38 1e38 -1e38 -1e38] /CA 5 /F -1 /M (D:9999) /Popup 4 0 R /IRT 8 0 R >>",
         "<< /Type /Annot /Subtype /Popup /Rect [0 0 0 0] /Parent 3 0 R /Open 7 >>"},
        "/Root 1 0 R"));
    // Every offset of the cross-reference table points a few bytes off, so MuPDF has to rebuild it.
    QByteArray broken = read(writeRaw(tmp, "xref.pdf", onePage("", "BT /F 12 Tf 20 100 Td (repaired) Tj ET"),
                                      "/Root 1 0 R"));
    // The entries in use now claim generation 3, while the references in the file ask for
    // generation 0. The replacement is as long as the original, so no byte behind it moves.
    broken.replace(" 00000 n ", " 00003 n ");
    const int table = broken.indexOf("xref\n");
    // One digit is overwritten in place: a run of "0000000" becomes "0000007", and the file keeps
    // its length. A table entry takes 20 bytes, so i + 20 lands in the next one. The loop ends
    // when indexOf finds no further run and returns -1.
    for (int i = broken.indexOf("0000000", table + 30); i > 0; i = broken.indexOf("0000000", i + 20))
        broken[i + 6] = '7';
    files["broken-xref.pdf"] = broken;
    return files;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makecorpus FOLDER\n");
        return 2;
    }
    // The folder is deleted when main returns. By then the seeds have been read into memory, so
    // what is written to the output does not depend on it.
    QTemporaryDir tmpDir;
    const QString tmp = tmpDir.path();
    const QMap<QString, QByteArray> shared = common(tmp);
    QMap<QString, QMap<QString, QByteArray>> targets;
    // Each target gets its own copy of the map, so a seed added to one target below does not
    // appear in the others.
    for (const char *name : {"render", "search", "annot", "paragraph", "pageorg"})
        targets[name] = shared;

    // The added lines give a search something to struggle with: a hyphen with a space inside a
    // word, a line that starts with the word's second half, and one letter repeated six times.
    QList<PageSpec> words = numberedPages(1);
    words[0].lines << "hyphen- ated words across a line" << "ated AND the end of a line" << "e e e e e e";
    targets["search"]["words.pdf"] = read(writePages(tmp, "words.pdf", words));
    // Right-to-left letters as the engine meets them: codes drawn left to right that the font's /ToUnicode maps to
    // Hebrew and Arabic (a lam-alef ligature, a mark), mixed on one line with digits and Latin, split by TJ gaps.
    auto code = [](int value, int digits) { return QByteArray::number(value, 16).rightJustified(digits, '0'); };
    // The codes of the ToUnicode map are written as padded hexadecimal: code(0x41, 2) gives "41"
    // and code(0x5d0, 4) gives "05d0".
    QByteArray bidi;
    // Each pass adds two pairs: A to J become U+05D0 to U+05D9, and a to j become U+0627 to
    // U+0630. The first pass writes "<41> <05d0>" and "<61> <0627>".
    for (int i = 0; i < 10; ++i)
        bidi += "<" + code(0x41 + i, 2) + "> <" + code(0x5d0 + i, 4) + ">\n<" + code(0x61 + i, 2) + "> <"
                + code(0x627 + i, 4) + ">\n";
    bidi += "<5b> <0644>\n<5c> <fefb>\n<5d> <200f>\n";
    // The number before beginbfchar must equal the pairs in bidi: 10 passes of 2 plus the 3 single
    // ones make 23. Change it together with the loop.
    const QByteArray toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Bidi def\n"
                                 "1 begincodespacerange <00> <ff> endcodespacerange\n23 beginbfchar\n"
                                 + bidi + "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    // The font is object 5 and its map object 6. Letters outside the mapped ranges have no entry,
    // so in "Hello" only H and e are remapped. The four backslashes reach the PDF as two, which
    // its string syntax reads as one: code 5c, the ligature. In the TJ array, -300 widens the gap
    // by 3.6 units at size 12 and 120 narrows it by 1.44.
    targets["search"]["bidi.pdf"] = read(writeRaw(
        tmp, "bidi.pdf",
        {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F 5 0 R >> >> >>",
         stream("BT /F 12 Tf 20 150 Td (JIH GFE 12 DCBA) Tj 0 -20 Td (Hello 12 ) Tj (EDCBA) Tj ( world) Tj "
                "0 -20 Td (edcba \\\\[ 3.5) Tj 0 -20 Td [(A) -300 (B) 120 (C)] TJ ET"),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>", stream(toUnicode)},
        "/Root 1 0 R"));

    AnnotationEntry square{0, "Square", QRectF(50, 50, 80, 40), {0, 0, 1}, "someone", "a note",
                           "D:20240102030405+00'00'", "D:20240101000000Z"};
    AnnotationEntry ink{0, "Ink", QRectF(100, 300, 50, 50), {}, {}, {}, {}, {}};
    // The note holds parentheses and a backslash, the characters that delimit and escape a PDF
    // string.
    AnnotationEntry text{1, "Text", QRectF(200, 200, 20, 20), {1, 0, 0}, "other", "(parenthesised) \\", {}, {}};
    AnnotationEntry free{0, "FreeText", QRectF(300, 500, 120, 40), {}, {}, "free text", {}, {}};
    targets["annot"]["several.pdf"] =
        read(writeWithAnnotations(tmp, "several.pdf", numberedPages(2), {square, ink, text, free}));

    QList<PageSpec> paragraphs = knownTextPages(1);
    paragraphs[0].lines << "" << "A second paragraph further down" << "that runs over two lines.";
    targets["paragraph"]["paragraphs.pdf"] = read(writePages(tmp, "paragraphs.pdf", paragraphs));

    // Turned and odd-sized pages sit among plain ones, so an operation that mixes up pages or
    // their sizes has a visible effect.
    QList<PageSpec> many = numberedPages(6, QSizeF(200, 300));
    many[2].rotation = 270;
    many[4].size = QSizeF(400, 100);
    targets["pageorg"]["six.pdf"] = read(writePages(tmp, "six.pdf", many));

    // The operation bytes come from the file's last bytes: a few endings that choose other operations.
    for (auto &files : targets) {
        const QByteArray base = files["text.pdf"];
        // The file name takes the tail's second byte, giving text-ops1.pdf and text-ops255.pdf.
        // Without the uchar cast, 0xff would become -1 where char is signed.
        for (const QByteArray &tail : {QByteArray("\n\x01\x7f\xe3\x10\x42\x99\x05"), QByteArray(8, '\xff')})
            files["text-ops" + QByteArray::number(int(uchar(tail[1]))) + ".pdf"] = base + tail;
    }

    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (auto target = targets.cbegin(); target != targets.cend(); ++target) {
        // mkpath also creates missing parent folders. Nothing is removed, so a seed renamed or
        // dropped here stays in the folder from an earlier run.
        out.mkpath(target.key());
        for (auto file = target->cbegin(); file != target->cend(); ++file) {
            // An empty seed means that read could not open its file or found nothing in it.
            // Stopping keeps a useless seed out of the corpus, though files written before it
            // remain.
            if (file->isEmpty()) {
                std::fprintf(stderr, "%s: %s was not written\n", qPrintable(target.key()), qPrintable(file.key()));
                return 1;
            }
            QFile f(out.filePath(target.key() + "/" + file.key()));
            // Truncate drops the old content, so a shorter seed leaves no tail of the longer one.
            // write gives the number of bytes taken, or -1, and a count other than the size ends
            // the run with 1.
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(*file) != file->size())
                return 1;
        }
    }
    return 0;
}
