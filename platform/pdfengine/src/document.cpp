#include "document_p.h"

#include "bookmark_p.h"
#include "filestream_p.h"
#include "page_p.h"
#include "pageorganizer_p.h"
#include "paragraph_p.h"
#include "pagetexts_p.h"
#include "snapshot_p.h"
#include "pdfengine/documentmemory.h"
#include "pdfengine/vyxengine.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include <fcntl.h>
#include <unistd.h>

namespace vyxengine {

namespace {

QString xmlEscaped(const QString &text)
{
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return out;
}

// D:YYYYMMDDHHmmSS followed by Z or +HH'mm' as an XMP date (YYYY-MM-DDThh:mm:ss+hh:mm); empty when it is not one.
QString xmpDate(const char *pdfDate)
{
    static const QRegularExpression pattern(
        QStringLiteral("^D:(\\d{4})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(?:(Z)|([+-])(\\d{2})'?(\\d{2})'?)?"));
    const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(pdfDate ? pdfDate : ""));
    if (!m.hasMatch())
        return {};
    QString zone;
    if (!m.captured(8).isEmpty() && (m.captured(9) != QLatin1String("00") || m.captured(10) != QLatin1String("00")))
        zone = m.captured(8) + m.captured(9) + QLatin1Char(':') + m.captured(10);
    else if (!m.captured(7).isEmpty() || !m.captured(8).isEmpty())
        zone = QStringLiteral("Z");
    return QStringLiteral("%1-%2-%3T%4:%5:%6%7")
        .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5), m.captured(6), zone);
}

// Gives an XMP property the packet already has the value: an element, a list (rdf:Alt takes it as its first item,
// rdf:Seq and rdf:Bag as their only one) or an attribute of its description. A property the packet lacks stays out.
bool replaceXmpValue(QString *xmp, const QString &property, const QString &value)
{
    const QString name = QRegularExpression::escape(property);
    const QString escaped = xmlEscaped(value);
    const QRegularExpression list(
        QStringLiteral("<%1(?:\\s[^>]*)?>\\s*<rdf:(Alt|Seq|Bag)(?:\\s[^>]*)?>(.*?)</rdf:\\1>").arg(name),
        QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatch m = list.match(*xmp);
    if (m.hasMatch()) {
        if (m.captured(1) == QLatin1String("Alt")) {
            static const QRegularExpression item(QStringLiteral("(<rdf:li[^>]*>)(.*?)</rdf:li>"),
                                                 QRegularExpression::DotMatchesEverythingOption);
            const QRegularExpressionMatch first = item.match(m.captured(2));
            if (first.hasMatch()) {
                xmp->replace(m.capturedStart(2) + first.capturedStart(2), first.capturedLength(2), escaped);
                return true;
            }
        }
        xmp->replace(m.capturedStart(2), m.capturedLength(2), QStringLiteral("<rdf:li>%1</rdf:li>").arg(escaped));
        return true;
    }
    const QRegularExpression element(QStringLiteral("<%1(?:\\s[^>]*)?(?:/>|>([^<]*)</%1>)").arg(name));
    m = element.match(*xmp);
    if (m.hasMatch()) {
        xmp->replace(m.capturedStart(), m.capturedLength(), QStringLiteral("<%1>%2</%1>").arg(property, escaped));
        return true;
    }
    const QRegularExpression attribute(QStringLiteral("(\\s%1\\s*=\\s*)(\"[^\"]*\"|'[^']*')").arg(name));
    m = attribute.match(*xmp);
    if (m.hasMatch()) {
        xmp->replace(m.capturedStart(2), m.capturedLength(2), QLatin1Char('"') + escaped + QLatin1Char('"'));
        return true;
    }
    return false;
}

// Gives a list property the packet already has (rdf:Seq or rdf:Bag) these items; false when it has none.
bool replaceXmpItems(QString *xmp, const QString &property, const QStringList &items)
{
    const QRegularExpression list(
        QStringLiteral("<%1(?:\\s[^>]*)?>\\s*<rdf:(Seq|Bag)(?:\\s[^>]*)?>(.*?)</rdf:\\1>")
            .arg(QRegularExpression::escape(property)),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = list.match(*xmp);
    if (!m.hasMatch())
        return false;
    QString inner;
    for (const QString &item : items)
        inner += QStringLiteral("<rdf:li>%1</rdf:li>").arg(xmlEscaped(item));
    xmp->replace(m.capturedStart(2), m.capturedLength(2), inner);
    return true;
}

// Readers that prefer the XMP packet to the information dictionary must find the same values there.
void syncXmp(fz_context *ctx, pdf_document *doc, const char *key, const char *utf8)
{
    pdf_obj *metadata = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Metadata");
    if (!pdf_is_stream(ctx, metadata))
        return;
    QStringList properties;
    QString value = QString::fromUtf8(utf8 ? utf8 : "");
    if (!strcmp(key, "Title"))
        properties = {QStringLiteral("dc:title")};
    else if (!strcmp(key, "Subject"))
        properties = {QStringLiteral("dc:description")};
    else if (!strcmp(key, "Author"))
        properties = {QStringLiteral("dc:creator")};
    else if (!strcmp(key, "Keywords"))
        properties = {QStringLiteral("pdf:Keywords")};
    else if (!strcmp(key, "ModDate")) {
        properties = {QStringLiteral("xmp:ModifyDate"), QStringLiteral("xmp:MetadataDate")};
        value = xmpDate(utf8);
        if (value.isEmpty())
            return;
    }
    if (properties.isEmpty())
        return;
    fz_buffer *buffer = pdf_load_stream(ctx, metadata);
    QString xmp;
    fz_try(ctx)
    {
        unsigned char *data = nullptr;
        const size_t size = fz_buffer_storage(ctx, buffer, &data);
        xmp = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    fz_always(ctx)
        fz_drop_buffer(ctx, buffer);
    fz_catch(ctx)
        fz_rethrow(ctx);
    bool changed = false;
    for (const QString &property : properties)
        changed = replaceXmpValue(&xmp, property, value) || changed;
    if (!strcmp(key, "Keywords")) {
        // The packet's keyword list holds the same words one by one.
        QStringList words;
        static const QRegularExpression separators(QStringLiteral("[,;]"));
        for (const QString &word : value.split(separators)) {
            if (!word.trimmed().isEmpty())
                words.append(word.trimmed());
        }
        changed = replaceXmpItems(&xmp, QStringLiteral("dc:subject"), words) || changed;
    }
    if (!changed)
        return;
    const QByteArray bytes = xmp.toUtf8();
    fz_buffer *written = fz_new_buffer_from_copied_data(
        ctx, reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
    fz_try(ctx)
        pdf_update_stream(ctx, doc, metadata, written, 0);
    fz_always(ctx)
        fz_drop_buffer(ctx, written);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

// Page counts above this are refused for new documents.
constexpr int kTrustedPageCount = 100000;

bool pageExists(fz_context *ctx, pdf_document *doc, int index)
{
    return findPageObj(ctx, doc, index) != nullptr;
}

// The page tree's /Count may lie (damaged or hostile files): the count believed is that of the pages that can be
// found, so that every index below it has a page and no memory is reserved for pages that do not exist; and never
// more than most, as a tree whose nodes share their subtrees lets the look-up find a page at every index of a count
// in the billions.
int findablePages(fz_context *ctx, pdf_document *doc, int claimed, qint64 most)
{
    if (claimed > most)
        claimed = int(qMax<qint64>(0, most));
    if (claimed <= 0 || pageExists(ctx, doc, claimed - 1))
        return qMax(0, claimed);
    int low = 0; // pages [0, low) exist
    int high = claimed - 1; // page high does not
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (pageExists(ctx, doc, mid))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

} // namespace

namespace {

// A kid of a page tree node that is a node itself, as MuPDF's look-up by index (and findPageObj) tells them.
bool isPagesNode(fz_context *ctx, pdf_obj *kid)
{
    pdf_obj *type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
    return type ? pdf_name_eq(ctx, type, PDF_NAME(Pages))
                : pdf_dict_get(ctx, kid, PDF_NAME(Kids)) && !pdf_dict_get(ctx, kid, PDF_NAME(MediaBox));
}

// Whether the root's /Count can be believed without reading the tree: its last page is found by look-up and none
// past it, and it is no more than the file has bytes (every page is an object of its own, which takes at least a
// byte of the file even compressed in an object stream; a tree whose nodes share their subtrees lets the look-up
// find a page at every index of a count in the billions). Both look-ups read only the nodes on the path to the
// last page and the kids beside it.
bool rootCountBelieved(fz_context *ctx, pdf_document *doc, int claimed)
{
    if (claimed < 0 || (doc->file_size > 0 && claimed > doc->file_size))
        return false;
    return (claimed == 0 || pageExists(ctx, doc, claimed - 1)) && !pageExists(ctx, doc, claimed);
}

struct MendFrame
{
    pdf_obj *node;
    pdf_obj *kids;
    int next;
    int pages;
};

// Gives every node of the page tree the /Count of the pages below it, walking /Kids depth first, and takes out of
// /Kids what no reader can count: an object met before (a loop, or a subtree or page listed twice), an entry that
// is no dictionary, a /Kids array another node holds too. Returns the pages found, -1 when the tree cannot be
// read (what was mended so far stays). Only what is wrong is changed.
int mendPageTree(fz_context *ctx, pdf_document *doc)
{
    // Outside the fz_try, so that a throw does not jump over their destructors.
    std::unordered_set<pdf_obj *> seen;
    std::vector<MendFrame> stack;
    int count = -1;
    fz_var(count);
    fz_try(ctx)
    {
        auto enter = [&](pdf_obj *node) {
            pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            if (kids && (!pdf_is_array(ctx, kids) || !seen.insert(pdf_resolve_indirect(ctx, kids)).second)) {
                pdf_dict_put_array(ctx, node, PDF_NAME(Kids), 0);
                kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            }
            stack.push_back({node, kids, 0, 0});
        };
        pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
        seen.insert(pdf_resolve_indirect(ctx, root));
        enter(root);
        while (!stack.empty()) {
            MendFrame &top = stack.back();
            if (top.next == pdf_array_len(ctx, top.kids)) {
                const int pages = top.pages;
                if (pdf_dict_get_int(ctx, top.node, PDF_NAME(Count)) != pages)
                    pdf_dict_put_int(ctx, top.node, PDF_NAME(Count), pages);
                stack.pop_back();
                if (!stack.empty())
                    stack.back().pages += pages;
                continue;
            }
            pdf_obj *kid = pdf_array_get(ctx, top.kids, top.next);
            if (!pdf_is_dict(ctx, kid) || !seen.insert(pdf_resolve_indirect(ctx, kid)).second) {
                pdf_array_delete(ctx, top.kids, top.next);
                continue;
            }
            ++top.next;
            if (isPagesNode(ctx, kid))
                enter(kid); // top is not used after this
            else
                ++top.pages;
        }
        count = pdf_count_pages(ctx, doc);
    }
    fz_catch(ctx)
    {
        logCaughtIn(ctx, "mend page tree");
        count = -1;
    }
    return count;
}

} // namespace

int settlePageCount(fz_context *ctx, pdf_document *doc, bool *mendedOut)
{
    int claimed = -1;
    int count = -1;
    bool mended = false;
    fz_var(claimed);
    fz_var(count);
    fz_var(mended);
    fz_try(ctx)
    {
        if (!pdf_is_dict(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages")))
            fz_throw(ctx, FZ_ERROR_GENERIC, "no page tree");
        // MuPDF throws on a negative count, which the walk mends as any other.
        fz_try(ctx)
            claimed = pdf_count_pages(ctx, doc);
        fz_catch(ctx)
            claimed = -1;
        mended = !rootCountBelieved(ctx, doc, claimed);
        count = mended ? mendPageTree(ctx, doc) : claimed;
    }
    fz_catch(ctx)
    {
        logCaughtIn(ctx, "page tree count");
        count = -1;
    }
    if (count >= 0 && count != claimed)
        VYX_LogPrint(QStringLiteral("page tree: it claims %1 pages, %2 found").arg(claimed).arg(count));
    if (mendedOut)
        *mendedOut = mended;
    return count;
}

namespace {

// One node of the page tree on the walk's path.
struct TreeFrame
{
    pdf_obj *node;
    pdf_obj *kids;
    int next;
    int length;
    int firstPage;
    int stated; // the node's /Count (the root's: the document's page count)
};

// Walks the page tree depth first and puts the page objects of pages [first, first + want) in order into *pages
// (borrowed, fz_malloc'd, freed by the caller with fz_free, also on failure) and their number into *count. Subtrees
// wholly before first are skipped by their /Count, as MuPDF's look-up by index skips them, so a range late in the
// document reads no page dictionary before it but those beside its path. Returns true when every entry i is the page
// pdf_lookup_page_obj finds for first + i: every kid on the way typed /Pages or /Page, every node passed through
// holding as many pages as its /Count says, every page below its ancestors' counts, no node inside itself. Nothing
// is interpreted. A tree claiming other than the expected count of pages (that of the page list, which the file's
// size bounds) is not walked: it could never stand in for the look-up, and walking or reserving for what it claims
// (billions of pages from nodes that share their subtrees) would take memory and time the file does not hold.
bool walkPageTree(fz_context *ctx, pdf_document *doc, int expected, int first, int want, pdf_obj ***pages,
                  int *count)
{
    TreeFrame *stack = nullptr;
    int depth = 0;
    int capacity = 0;
    int found = 0;
    bool sound = false;
    fz_var(stack);
    fz_var(depth);
    fz_var(capacity);
    fz_var(found);
    fz_var(sound);
    *pages = nullptr;
    *count = 0;
    fz_try(ctx)
    {
        pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
        const int claimed = pdf_count_pages(ctx, doc);
        bool ok = pdf_name_eq(ctx, pdf_dict_get(ctx, root, PDF_NAME(Type)), PDF_NAME(Pages)) && claimed >= 0 &&
                  claimed == expected && first >= 0 && want > 0 && first < claimed && want <= claimed - first;
        int index = 0; // the index the next page met has
        if (ok) {
            capacity = 16;
            stack = (TreeFrame *)fz_malloc(ctx, size_t(capacity) * sizeof(TreeFrame));
            pdf_mark_obj(ctx, root);
            pdf_obj *kids = pdf_dict_get(ctx, root, PDF_NAME(Kids));
            stack[depth++] = {root, kids, 0, pdf_array_len(ctx, kids), 0, claimed};
            *pages = (pdf_obj **)fz_malloc(ctx, size_t(want) * sizeof(pdf_obj *));
        }
        while (ok && depth > 0 && found < want) {
            TreeFrame &top = stack[depth - 1];
            if (top.next == top.length) {
                // Look-up by index skips whole subtrees by their /Count.
                ok = top.stated == index - top.firstPage;
                pdf_unmark_obj(ctx, top.node);
                --depth;
                continue;
            }
            pdf_obj *kid = pdf_array_get(ctx, top.kids, top.next++);
            pdf_obj *type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
            if (pdf_name_eq(ctx, type, PDF_NAME(Page))) {
                // The look-up finds this page at index only inside every node above it.
                for (int i = 0; ok && i < depth; ++i)
                    ok = index - stack[i].firstPage < stack[i].stated;
                if (ok && index >= first)
                    (*pages)[found++] = kid;
                ++index;
            } else if (pdf_name_eq(ctx, type, PDF_NAME(Pages))) {
                const int stated = pdf_dict_get_int(ctx, kid, PDF_NAME(Count));
                ok = stated >= 0;
                if (ok && stated <= first - index) {
                    index += stated;
                    continue;
                }
                ok = ok && !pdf_mark_obj(ctx, kid);
                if (ok) {
                    if (depth == capacity) {
                        capacity *= 2;
                        stack = (TreeFrame *)fz_realloc(ctx, stack, size_t(capacity) * sizeof(TreeFrame));
                    }
                    pdf_obj *kids = pdf_dict_get(ctx, kid, PDF_NAME(Kids));
                    stack[depth++] = {kid, kids, 0, pdf_array_len(ctx, kids), index, stated};
                }
            } else {
                ok = false;
            }
        }
        sound = ok && found == want;
    }
    fz_always(ctx)
    {
        while (depth > 0)
            pdf_unmark_obj(ctx, stack[--depth].node);
        fz_free(ctx, stack);
    }
    fz_catch(ctx)
    {
        logCaught("page tree");
        sound = false;
    }
    *count = found;
    return sound;
}

constexpr float kLetterWidth = 612.0f;
constexpr float kLetterHeight = 792.0f;

// What security handler guards the file: VYX_OPEN_OK for none or the standard one, else the open result for a handler
// we do not open (certificate for public-key security, damaged for any other).
VYX_OpenResult foreignSecurity(fz_context *ctx, pdf_document *doc)
{
    VYX_OpenResult result = VYX_OPEN_OK;
    fz_var(result);
    fz_try(ctx)
    {
        pdf_obj *encrypt = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Encrypt));
        if (encrypt) {
            pdf_obj *filter = pdf_dict_get(ctx, encrypt, PDF_NAME(Filter));
            const char *name = pdf_to_name(ctx, filter);
            if (strcmp(name, "Standard") != 0) {
                const char *sub = pdf_to_name(ctx, pdf_dict_get(ctx, encrypt, PDF_NAME(SubFilter)));
                // Any other handler is one the engine cannot decrypt: an unsupported file, not a certificate.
                if (strstr(name, "PubSec") || strstr(sub, "pkcs7"))
                    result = VYX_OPEN_CERTIFICATE;
                else
                    result = VYX_OPEN_DAMAGED;
            }
        }
    }
    fz_catch(ctx)
    {
        logCaught("security handler");
        result = VYX_OPEN_DAMAGED;
    }
    return result;
}

// The last bytes of those the document reads, as MuPDF found their length at open; empty when they cannot be read.
QByteArray readTail(fz_context *ctx, pdf_document *doc)
{
    constexpr int64_t kTailBytes = 4096;
    if (!doc->file || doc->file_size <= 0)
        return QByteArray();
    const int64_t length = qMin(doc->file_size, kTailBytes);
    QByteArray tail(qsizetype(length), '\0');
    size_t got = 0;
    fz_var(got);
    fz_try(ctx)
    {
        fz_seek(ctx, doc->file, doc->file_size - length, SEEK_SET);
        got = fz_read(ctx, doc->file, reinterpret_cast<unsigned char *>(tail.data()), size_t(length));
    }
    fz_catch(ctx)
    {
        logCaught("read the end of the file");
        got = 0;
    }
    return int64_t(got) == length ? tail : QByteArray();
}

} // namespace

bool listPageTree(fz_context *ctx, pdf_document *doc, int expected, std::vector<pdf_obj *> *pages)
{
    pages->clear();
    if (expected <= 0)
        return false;
    pdf_obj **found = nullptr;
    int walked = 0;
    const bool sound = walkPageTree(ctx, doc, expected, 0, expected, &found, &walked);
    if (sound && walked == expected)
        pages->assign(found, found + walked);
    fz_free(ctx, found);
    return !pages->empty();
}

pdf_obj *findPageObj(fz_context *ctx, pdf_document *doc, int index)
{
    if (index < 0)
        return nullptr;
    pdf_obj *hit = nullptr;
    // Every node entered, by object: a node met again ends the look-up (MuPDF notices only numbered ones).
    std::unordered_set<pdf_obj *> path;
    fz_var(hit);
    fz_try(ctx)
    {
        pdf_obj *node = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
        int skip = index;
        while (node && !hit) {
            pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            const int len = pdf_array_len(ctx, kids);
            if (len == 0 || !path.insert(pdf_resolve_indirect(ctx, node)).second)
                break;
            pdf_obj *next = nullptr;
            for (int i = 0; i < len && !next && !hit; ++i) {
                pdf_obj *kid = pdf_array_get(ctx, kids, i);
                if (isPagesNode(ctx, kid)) {
                    // MuPDF steps back by a negative count; no page is believed found past one.
                    const int count = pdf_dict_get_int(ctx, kid, PDF_NAME(Count));
                    if (count < 0)
                        break;
                    if (skip < count)
                        next = kid;
                    else
                        skip -= count;
                } else if (skip == 0) {
                    // A null entry is no page; MuPDF would go through the node again for it, without end when the
                    // node is no object of its own.
                    if (!kid)
                        break;
                    hit = kid;
                } else {
                    --skip;
                }
            }
            node = next;
        }
    }
    fz_catch(ctx)
    {
        logCaught("page lookup");
        hit = nullptr;
    }
    return hit;
}

pdf_obj *lookUpPage(fz_context *ctx, pdf_document *doc, int index)
{
    pdf_obj *obj = findPageObj(ctx, doc, index);
    if (!obj)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot find page %d in page tree", index + 1);
    return obj;
}

fz_page *loadPageChecked(fz_context *ctx, fz_document *doc, int index)
{
    if (pdf_document *pdf = pdf_specifics(ctx, doc))
        lookUpPage(ctx, pdf, index);
    return fz_load_page(ctx, doc, index);
}

pdf_page *loadPdfPageChecked(fz_context *ctx, pdf_document *doc, int index)
{
    lookUpPage(ctx, doc, index);
    return pdf_load_page(ctx, doc, index);
}

void deletePage(fz_context *ctx, pdf_document *doc, int index)
{
    lookUpPage(ctx, doc, index);
    pdf_delete_page(ctx, doc, index);
}

void insertPage(fz_context *ctx, pdf_document *doc, int at, pdf_obj *page)
{
    // MuPDF looks up the page the new one goes before, or the last page to append; into an empty tree it looks up
    // nothing.
    const int count = pdf_count_pages(ctx, doc);
    if (at < 0)
        at = count;
    if (count > 0 && at <= count)
        lookUpPage(ctx, doc, at == count ? count - 1 : at);
    pdf_insert_page(ctx, doc, at, page);
}

Document *asDocument(IDocument *document)
{
    return static_cast<Document *>(document);
}

Document::Document() = default;

Document::~Document()
{
    close();
}

VYX_OpenResult Document::open(const char *utf8Path, int flags)
{
    return openImpl(utf8Path, nullptr, flags);
}

VYX_OpenResult Document::open(const char *utf8Path, const char *utf8Password, int flags)
{
    return openImpl(utf8Path, utf8Password, flags);
}

VYX_OpenResult Document::openImpl(const char *utf8Path, const char *utf8Password, int flags)
{
    fz_context *ctx = context();
    close();
    if (!ctx || !utf8Path)
        return VYX_OPEN_UNREADABLE;
    const QString path = QString::fromUtf8(utf8Path);
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return VYX_OPEN_UNREADABLE;

    // MuPDF opens the copy by a name of its own and keeps it open; this descriptor only holds it until then.
    const int snapshot = (flags & VYX_OPEN_SNAPSHOT) ? makeSnapshot(path) : -1;
    if ((flags & VYX_OPEN_SNAPSHOT) && snapshot < 0)
        VYX_LogPrint(QStringLiteral("open: no private copy of %1 (%2); reading the file itself")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const QByteArray source = snapshot >= 0 ? snapshotName(snapshot) : QByteArray(utf8Path);
    // Taken before MuPDF opens the file, so that more readers (pagetexts.cpp) read the bytes it reads.
    const int sourceFd = snapshot >= 0 ? ::fcntl(snapshot, F_DUPFD_CLOEXEC, 0) : ::open(utf8Path, O_RDONLY | O_CLOEXEC);
    pdf_document *doc = nullptr;
    char message[256] = "";
    fz_var(doc);
    fz_try(ctx)
        doc = openPdfFile(ctx, source.constData());
    fz_catch(ctx)
    {
        logCaught("open");
        strncpy(message, fz_caught_message(ctx), sizeof message - 1);
    }
    if (snapshot >= 0)
        ::close(snapshot);
    auto readers = newTextReaders(sourceFd, utf8Password ? utf8Password : "");
    if (!doc) {
        // MuPDF refuses security handlers it does not know while opening; its message names the handler.
        if (strstr(message, "encryption handler"))
            return strstr(message, "PubSec") ? VYX_OPEN_CERTIFICATE : VYX_OPEN_DAMAGED;
        return VYX_OPEN_DAMAGED;
    }
    DocumentHolder holder(doc);

    const VYX_OpenResult security = foreignSecurity(ctx, doc);
    if (security != VYX_OPEN_OK)
        return security;

    // pdf_authenticate_password answers a bit set: 1 no password needed, 2 user password, 4 owner password.
    int auth = 0;
    int pageCount = 0;
    int encrypted = 0;
    fz_var(auth);
    fz_var(pageCount);
    fz_var(encrypted);
    fz_try(ctx)
    {
        encrypted = doc->crypt != nullptr;
        if (pdf_needs_password(ctx, doc)) {
            auth = pdf_authenticate_password(ctx, doc, utf8Password ? utf8Password : "");
        } else {
            auth = 1;
            // An owner password given for a file that opens without one still unlocks its restrictions.
            if (encrypted && utf8Password && *utf8Password)
                auth |= pdf_authenticate_password(ctx, doc, utf8Password);
            else if (encrypted)
                auth |= pdf_authenticate_password(ctx, doc, "");
        }
    }
    fz_catch(ctx)
    {
        logCaught("open pages");
        pageCount = -1;
    }
    if (auth == 0)
        return VYX_OPEN_PASSWORD;
    // A tree of no pages is an empty document; none at all (a repair that found no catalogue, or one without its
    // page tree) is a damaged file that would open as an empty tab without a word, and so is one that claims pages
    // and holds none.
    if (pageCount == 0) {
        bool mended = false;
        pageCount = settlePageCount(ctx, doc, &mended);
        if (pageCount == 0 && mended)
            pageCount = -1;
    }
    if (pageCount < 0)
        return VYX_OPEN_DAMAGED;

    m_core = std::make_shared<DocCore>();
    m_core->pdf = std::move(holder);
    m_core->textReaders = std::move(readers);
    m_path = path;
    m_openedStartxref = doc->startxref;
    m_openedSections = doc->num_xref_sections;
    m_openedTail = readTail(ctx, doc);
    m_fullAccess = !encrypted || (auth & 4);
    m_password = utf8Password ? utf8Password : "";
    resetPages(pageCount);
    noteDocumentOpened();
    return VYX_OPEN_OK;
}

void Document::close()
{
    // An open closes first; with nothing open there is nothing to give back, and a trim then only costs the open.
    const bool wasOpen = m_core != nullptr;
    if (wasOpen)
        noteDocumentClosed();
    m_bookmarks.reset();
    forgetPageTree();
    m_pages.clear();
    m_retired.clear();
    m_mapperFonts.clear();
    m_systemFaces.clear();
    m_core.reset();
    m_path.clear();
    m_openedStartxref = 0;
    m_openedSections = 0;
    m_openedTail.clear();
    m_password.clear();
    m_fullAccess = false;
    if (wasOpen)
        dropKeptMemory();
}

bool Document::readsOpenedBytes()
{
    pdf_document *doc = pdf();
    return doc && !m_openedTail.isEmpty() && readTail(context(), doc) == m_openedTail;
}

bool Document::isOpened() const
{
    return pdf() != nullptr;
}

int Document::countFindablePages(int most)
{
    fz_context *ctx = context();
    if (!pdf())
        return 0;
    int claimed = 0;
    fz_var(claimed);
    fz_try(ctx)
        claimed = pdf_count_pages(ctx, pdf());
    fz_catch(ctx)
    {
        logCaught("count pages");
        claimed = 0;
    }
    return findablePages(ctx, pdf(), claimed, most);
}

void Document::relistPages(int most)
{
    const int now = countFindablePages(most);
    removePageSlots(0, getPageCount());
    insertPageSlots(0, now);
}

void Document::resetPages(int count)
{
    forgetPageTree();
    m_pages.clear();
    m_pages.resize(size_t(count));
}

void Document::forgetPageTree()
{
    m_pageObjs.clear();
    m_pageTreeSound = true;
}

void Document::findPageObjs(int first, int count)
{
    fz_context *ctx = context();
    const int total = int(m_pages.size());
    if (!pdf() || first < 0 || count <= 0 || first >= total)
        return;
    count = qMin(count, total - first);
    if (m_pageObjs.size() != size_t(total)) {
        m_pageObjs.clear();
        m_pageObjs.resize(size_t(total));
    }
    // Only the part of the range not found before is walked.
    while (count > 0 && m_pageObjs[size_t(first)])
        ++first, --count;
    while (count > 0 && m_pageObjs[size_t(first + count - 1)])
        --count;
    if (count <= 0 || !m_pageTreeSound)
        return;
    pdf_obj **found = nullptr;
    int walked = 0;
    const bool sound = walkPageTree(ctx, pdf(), total, first, count, &found, &walked);
    // The page list was counted by look-up at open (or kept in step with edits since); a tree that the walk cannot
    // stand in for is looked up page by page from then on.
    if (sound && walked == count) {
        for (int i = 0; i < count; ++i)
            if (!m_pageObjs[size_t(first + i)])
                m_pageObjs[size_t(first + i)] = keepObj(found[i]);
    } else {
        m_pageTreeSound = false;
        VYX_LogPrint(QStringLiteral("page tree: pages are looked up one by one"));
    }
    fz_free(ctx, found);
}

pdf_obj *Document::pageObj(int index)
{
    fz_context *ctx = context();
    if (!pdf() || index < 0 || index >= int(m_pages.size()))
        return nullptr;
    findPageObjs(index, 1);
    if (index < int(m_pageObjs.size()) && m_pageObjs[size_t(index)])
        return m_pageObjs[size_t(index)].get();
    return findPageObj(ctx, pdf(), index);
}

qint64 Document::releaseParsedObjects(bool olderOnly)
{
    fz_context *ctx = context();
    pdf_document *doc = pdf();
    if (!ctx || !doc)
        return 0;
    // pdf_clear_xref drops every object only the cross-reference table holds, changed ones too: objects changed in
    // memory (an incremental section, also once a save merged it) must stay, as the file does not have them.
    if (doc->num_incremental_sections != 0 || doc->num_xref_sections != m_openedSections ||
        doc->local_xref_nesting > 0 || doc->startxref != m_openedStartxref)
        return 0;
    int changed = 1;
    fz_var(changed);
    fz_try(ctx)
        changed = pdf_has_unsaved_changes(ctx, doc);
    fz_catch(ctx)
        changed = 1;
    if (changed)
        return 0;
    for (const auto *pages : {&m_pages, &m_retired})
        for (const std::unique_ptr<Page> &page : *pages)
            if (page && page->hasPendingParagraphs())
                return 0;
    AllocationMeter meter;
    if (!olderOnly) {
        fz_try(ctx)
            pdf_clear_xref(ctx, doc);
        fz_catch(ctx)
            logCaught("release parsed objects");
        // An object read again after this counts as new for the generation drop below.
        for (int x = 0; x < doc->num_xref_sections; ++x)
            for (pdf_xref_subsec *sub = doc->xref_sections[x].subsec; sub; sub = sub->next)
                for (int e = 0; e < sub->len; ++e)
                    if (!sub->table[e].obj)
                        sub->table[e].marked = 0;
        return qMax<qint64>(0, -meter.bytes());
    }
    // pdf_clear_xref's walk, one generation behind: an object read since the last such drop is only marked, so the
    // pages near the reader keep what they use; one marked then and held by nothing now goes. One read again after
    // such a drop is used all over the file (a name tree that links look up, shared resources) and stays.
    enum : unsigned char { Unseen, Seen, Dropped, Shared };
    for (int x = 0; x < doc->num_xref_sections; ++x) {
        for (pdf_xref_subsec *sub = doc->xref_sections[x].subsec; sub; sub = sub->next) {
            for (int e = 0; e < sub->len; ++e) {
                pdf_xref_entry &entry = sub->table[e];
                if (!entry.obj || entry.stm_buf)
                    continue;
                if (entry.marked == Unseen) {
                    entry.marked = Seen;
                } else if (entry.marked == Dropped) {
                    entry.marked = Shared;
                } else if (entry.marked == Seen && pdf_obj_refs(ctx, entry.obj) == 1) {
                    pdf_drop_obj(ctx, entry.obj);
                    entry.obj = nullptr;
                    entry.marked = Dropped;
                }
            }
        }
    }
    return qMax<qint64>(0, -meter.bytes());
}

QList<PDSDK_PageInfo> Document::getPageInfos()
{
    return getPageInfos(0, int(m_pages.size()));
}

QList<PDSDK_PageInfo> Document::getPageInfos(int first, int count)
{
    QList<PDSDK_PageInfo> infos;
    if (!pdf() || first < 0 || count <= 0 || first >= int(m_pages.size()))
        return infos;
    count = qMin(count, int(m_pages.size()) - first);
    findPageObjs(first, count);
    infos.reserve(count);
    for (int i = first; i < first + count; ++i) {
        // A page object handed out earlier answers for its page, so that the two can never disagree.
        pdf_obj *obj = m_pages[size_t(i)] ? m_pages[size_t(i)]->obj() : pageObj(i);
        infos.append(obj ? pageInfoOf(obj) : PDSDK_PageInfo());
    }
    return infos;
}

int Document::getPageCount()
{
    return int(m_pages.size());
}

IPage *Document::pageAt(int index)
{
    if (!pdf() || index < 0 || index >= int(m_pages.size()))
        return nullptr;
    if (!m_pages[size_t(index)]) {
        pdf_obj *obj = pageObj(index);
        if (!obj)
            return nullptr;
        m_pages[size_t(index)] = std::make_unique<Page>(this, obj);
    }
    return m_pages[size_t(index)].get();
}

quint32 Document::getPermissions()
{
    fz_context *ctx = context();
    if (!pdf())
        return 0;
    if (!pdf()->crypt)
        return 0xFFFFFFFCu;
    int p = 0;
    fz_var(p);
    fz_try(ctx)
        p = pdf_document_permissions(ctx, pdf());
    fz_catch(ctx)
    {
        logCaught("permissions");
        p = 0;
    }
    return quint32(p);
}

bool Document::hasFullAccess()
{
    return pdf() && m_fullAccess;
}

int Document::checkPermissionPassword(const char *utf8Password, int length, int)
{
    fz_context *ctx = context();
    if (!pdf())
        return 0;
    if (!pdf()->crypt) {
        m_fullAccess = true;
        return 1;
    }
    const std::string password = utf8Password ? std::string(utf8Password, size_t(qMax(0, length))) : std::string();
    const char *candidate = password.c_str();
    const char *known = m_password.c_str();
    int auth = 0;
    fz_var(auth);
    fz_try(ctx)
    {
        auth = pdf_authenticate_password(ctx, pdf(), candidate);
        // A failed attempt leaves MuPDF's key computed from the wrong password; put the working one back.
        if (!(auth & 4))
            pdf_authenticate_password(ctx, pdf(), known);
    }
    fz_catch(ctx)
    {
        logCaught("permissions password");
        auth = 0;
    }
    if (auth & 4) {
        m_fullAccess = true;
        m_password = password;
        return 1;
    }
    return 0;
}

QByteArray Document::infoText(const char *key)
{
    fz_context *ctx = context();
    if (!pdf())
        return {};
    const char *text = nullptr;
    fz_var(text);
    fz_try(ctx)
    {
        pdf_obj *info = pdf_dict_get(ctx, pdf_trailer(ctx, pdf()), PDF_NAME(Info));
        pdf_obj *value = pdf_dict_gets(ctx, info, key);
        if (pdf_is_string(ctx, value))
            text = pdf_to_text_string(ctx, value);
    }
    fz_catch(ctx)
    {
        logCaught("document information");
        text = nullptr;
    }
    return text ? QByteArray(text) : QByteArray();
}

bool Document::setInfoText(const char *key, const char *utf8)
{
    fz_context *ctx = context();
    if (!pdf() || !key)
        return false;
    char infoKey[64];
    snprintf(infoKey, sizeof infoKey, "info:%s", key);
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        // MuPDF sets existing entries only; a file without an information dictionary gets one first. The first
        // edit of an opened file starts a new trailer, so the trailer is fetched after the dictionary is made.
        pdf_obj *info = pdf_dict_get(ctx, pdf_trailer(ctx, pdf()), PDF_NAME(Info));
        if (!pdf_is_dict(ctx, info)) {
            info = pdf_add_new_dict(ctx, pdf(), 8);
            pdf_dict_put_drop(ctx, pdf_trailer(ctx, pdf()), PDF_NAME(Info), info);
        } else if (!pdf_is_indirect(ctx, info)) {
            // A dictionary written into the trailer is no object of its own, and an incremental save writes changed
            // objects only: it becomes one, its other entries kept.
            info = pdf_add_object_drop(ctx, pdf(), pdf_deep_copy_obj(ctx, info));
            pdf_dict_put_drop(ctx, pdf_trailer(ctx, pdf()), PDF_NAME(Info), info);
        }
        fz_set_metadata(ctx, &pdf()->super, infoKey, utf8 ? utf8 : "");
        // A damaged packet must not undo the dictionary's change.
        fz_try(ctx)
            syncXmp(ctx, pdf(), key, utf8);
        fz_catch(ctx)
            logCaught("bring the XMP packet in line");
    }
    fz_catch(ctx)
    {
        logCaught("set document information");
        ok = false;
    }
    return ok;
}

QByteArray Document::getTitle() { return infoText("Title"); }
QByteArray Document::getAuthor() { return infoText("Author"); }
QByteArray Document::getCreator() { return infoText("Creator"); }
QByteArray Document::getKeywords() { return infoText("Keywords"); }
QByteArray Document::getSubject() { return infoText("Subject"); }
QByteArray Document::getProducer() { return infoText("Producer"); }
QByteArray Document::getCreationDate() { return infoText("CreationDate"); }
QByteArray Document::getModDate() { return infoText("ModDate"); }

int Document::getVersion()
{
    fz_context *ctx = context();
    if (!pdf())
        return 0;
    int version = 0;
    fz_var(version);
    fz_try(ctx)
        version = pdf_version(ctx, pdf());
    fz_catch(ctx)
        version = 0;
    return version;
}

bool Document::setTitle(const char *utf8) { return setInfoText("Title", utf8); }
bool Document::setSubject(const char *utf8) { return setInfoText("Subject", utf8); }
bool Document::setKeywords(const char *utf8) { return setInfoText("Keywords", utf8); }
bool Document::setAuthor(const char *utf8) { return setInfoText("Author", utf8); }
bool Document::setModDate(const char *pdfDate) { return setInfoText("ModDate", pdfDate); }

bool Document::initBlank(int pageCount, float widthScale, float heightScale)
{
    fz_context *ctx = context();
    if (!ctx || pdf() || pageCount < 0 || pageCount > kTrustedPageCount)
        return false;
    if (!(widthScale > 0.0f) || !(heightScale > 0.0f))
        return false;
    const fz_rect box = fz_make_rect(0, 0, kLetterWidth * widthScale, kLetterHeight * heightScale);
    pdf_document *doc = nullptr;
    pdf_obj *resources = nullptr;
    pdf_obj *page = nullptr;
    fz_buffer *contents = nullptr;
    fz_var(doc);
    fz_var(resources);
    fz_var(page);
    fz_var(contents);
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        doc = pdf_create_document(ctx);
        for (int i = 0; i < pageCount; ++i) {
            resources = pdf_new_dict(ctx, doc, 1);
            contents = fz_new_buffer(ctx, 1);
            page = pdf_add_page(ctx, doc, box, 0, resources, contents);
            pdf_insert_page(ctx, doc, -1, page);
            pdf_drop_obj(ctx, page);
            page = nullptr;
            pdf_drop_obj(ctx, resources);
            resources = nullptr;
            fz_drop_buffer(ctx, contents);
            contents = nullptr;
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, page);
        pdf_drop_obj(ctx, resources);
        fz_drop_buffer(ctx, contents);
    }
    fz_catch(ctx)
    {
        logCaught("new document");
        ok = false;
    }
    DocumentHolder holder(doc);
    if (!ok)
        return false;
    m_core = std::make_shared<DocCore>();
    m_core->pdf = std::move(holder);
    m_fullAccess = true;
    resetPages(pageCount);
    noteDocumentOpened();
    return true;
}

IPageOrganizer *Document::pageOrganizer()
{
    if (!pdf())
        return nullptr;
    return new PageOrganizer(this);
}

IPDF_BookmarkTree *Document::getBookmarkTree()
{
    if (!pdf())
        return nullptr;
    if (!m_bookmarks)
        m_bookmarks = std::make_unique<BookmarkTree>(this);
    return m_bookmarks.get();
}

int Document::indexOfPage(const Page *page) const
{
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i].get() == page)
            return int(i);
    }
    return -1;
}

void Document::dropParsedPages()
{
    for (auto &page : m_pages) {
        if (page)
            page->release();
    }
}

void Document::insertPageSlots(int index, int count)
{
    std::vector<std::unique_ptr<Page>> empty(static_cast<size_t>(count));
    m_pages.insert(m_pages.begin() + index, std::make_move_iterator(empty.begin()),
                   std::make_move_iterator(empty.end()));
}

void Document::removePageSlots(int index, int count)
{
    m_pagesTakenOut = m_pagesTakenOut || count > 0;
    for (int i = index; i < index + count; ++i) {
        if (m_pages[size_t(i)])
            m_retired.push_back(std::move(m_pages[size_t(i)]));
    }
    m_pages.erase(m_pages.begin() + index, m_pages.begin() + index + count);
}

void Document::reorderPageSlots(const std::vector<int> &newOrder)
{
    std::vector<std::unique_ptr<Page>> reordered(m_pages.size());
    for (size_t i = 0; i < newOrder.size(); ++i)
        reordered[i] = std::move(m_pages[size_t(newOrder[i])]);
    m_pages = std::move(reordered);
}

} // namespace vyxengine

IDocument *VYX_CreateDocument()
{
    if (!vyxengine::context())
        return nullptr;
    return new vyxengine::Document();
}

void VYX_ReleaseDocument(IDocument *document)
{
    delete vyxengine::asDocument(document);
}

qint64 VYX_ReleaseParsedObjects(IDocument *document)
{
    vyxengine::Document *doc = document ? vyxengine::asDocument(document) : nullptr;
    return doc ? doc->releaseParsedObjects(false) : 0;
}

qint64 VYX_ReleaseOlderParsedObjects(IDocument *document)
{
    vyxengine::Document *doc = document ? vyxengine::asDocument(document) : nullptr;
    return doc ? doc->releaseParsedObjects(true) : 0;
}
