// The images of a page's own content: found by reading the content streams' tokens (so each Do is known by its
// bytes), placed by rewriting only the bytes of that Do.
#include "pdfengine/pageimages.h"

#include "document_p.h"
#include "enginecontext.h"
#include "page_p.h"
#include "paragraph_p.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace vyxengine {

namespace {

struct Token
{
    enum Kind { Number, Name, Keyword, Other };
    Kind kind = Other;
    int stream = 0;
    qsizetype begin = 0;
    qsizetype end = 0;
    double value = 0;
};

bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

bool isDelim(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}

// The tokens of one content stream. Inline image data (ID .. EI) is skipped as MuPDF does it: up to an EI with
// white space on both sides.
void tokenize(const QByteArray &s, int stream, std::vector<Token> *out)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = s[i];
        if (isWhite(c)) {
            ++i;
            continue;
        }
        if (c == '%') {
            while (i < n && s[i] != '\n' && s[i] != '\r')
                ++i;
            continue;
        }
        Token t;
        t.stream = stream;
        t.begin = i;
        if (c == '/') {
            t.kind = Token::Name;
            ++i;
            while (i < n && !isWhite(s[i]) && !isDelim(s[i]))
                ++i;
        } else if (c == '(') {
            int depth = 0;
            for (; i < n; ++i) {
                if (s[i] == '\\') {
                    ++i;
                } else if (s[i] == '(') {
                    ++depth;
                } else if (s[i] == ')' && --depth == 0) {
                    ++i;
                    break;
                }
            }
        } else if (c == '<' && i + 1 < n && s[i + 1] == '<') {
            i += 2;
        } else if (c == '>' && i + 1 < n && s[i + 1] == '>') {
            i += 2;
        } else if (c == '<') {
            while (i < n && s[i] != '>')
                ++i;
            i = qMin(n, i + 1);
        } else if (isDelim(c)) {
            ++i;
        } else {
            while (i < n && !isWhite(s[i]) && !isDelim(s[i]))
                ++i;
            const QByteArray word = s.mid(t.begin, i - t.begin);
            char *endp = nullptr;
            const double v = std::strtod(word.constData(), &endp);
            const bool numeric = (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) && endp && *endp == '\0';
            t.kind = numeric ? Token::Number : Token::Keyword;
            t.value = v;
            if (word == "ID") {
                qsizetype j = i + 1;
                while (j + 1 < n &&
                       !(s[j] == 'E' && s[j + 1] == 'I' && isWhite(s[j - 1]) && (j + 2 == n || isWhite(s[j + 2]))))
                    ++j;
                i = qMin(n, j + 2);
                t.end = i;
                out->push_back(t);
                continue;
            }
        }
        t.end = i;
        out->push_back(t);
    }
}

QByteArray decodedName(const QByteArray &token)
{
    QByteArray name;
    for (qsizetype i = 1; i < token.size(); ++i) {
        if (token[i] == '#' && i + 2 < token.size()) {
            bool ok = false;
            const int v = token.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                name += char(v);
                i += 2;
                continue;
            }
        }
        name += token[i];
    }
    return name;
}

QByteArray num(double v)
{
    if (std::fabs(v) < 1e-7)
        return "0";
    QByteArray s = QByteArray::number(v, 'f', 5);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    return s;
}

fz_matrix toFz(const QTransform &m)
{
    return fz_make_matrix(float(m.m11()), float(m.m12()), float(m.m21()), float(m.m22()), float(m.dx()), float(m.dy()));
}

QTransform toQt(fz_matrix m)
{
    return QTransform(m.a, m.b, m.c, m.d, m.e, m.f);
}

bool drawable(const fz_matrix &m)
{
    for (float v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
        if (!std::isfinite(v))
            return false;
    }
    return std::fabs(double(m.a) * m.d - double(m.b) * m.c) > 1e-9;
}

// One listed image and the bytes that draw it: the name and Do, or a q .. cm /Name Do Q around them.
struct Found
{
    VYX_PageImage image;
    int stream = 0;
    qsizetype begin = 0;
    qsizetype end = 0;
    QByteArray nameToken;
    fz_matrix base = fz_identity; // what the page draws in at begin
    // Set when the image is drawn inside a q .. Q of its own that also clips it (a crop frame): the bytes of that
    // group, which move with the image, and the image's matrix relative to the group's start.
    QByteArray group;
    fz_matrix inGroup = fz_identity;
};

// An open q .. Q while the content is read.
struct Level
{
    size_t token = 0;          // the q
    fz_matrix ctm = fz_identity; // what the page draws in before the q
    int paintedBefore = 0;     // painting operators met before the q
    bool clips = false;        // a clip was set at this level
    int waiting = -1;          // a found image clipped here, while it may prove to be the group's only drawing
};

bool paints(const QByteArray &op)
{
    static const char *const ops[] = {"S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "sh", "Do",
                                      "ID", "Tj", "TJ", "'", "\""};
    for (const char *o : ops) {
        if (op == o)
            return true;
    }
    return false;
}

// A page's content as this file reads and writes it.
struct Content
{
    Page *page = nullptr;
    pdf_document *doc = nullptr;
    std::vector<QByteArray> streams;
    std::vector<Found> found;
    fz_matrix finalCtm = fz_identity;
};

pdf_obj *contentStream(fz_context *ctx, pdf_obj *pageObj, int i)
{
    pdf_obj *contents = pdf_dict_get(ctx, pageObj, PDF_NAME(Contents));
    return pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, i) : (i == 0 ? contents : nullptr);
}

// Appends the decoded bytes of content stream i (empty when it is no stream); false when it cannot be read.
bool loadStream(fz_context *ctx, pdf_obj *pageObj, int i, std::vector<QByteArray> *streams)
{
    fz_buffer *buf = nullptr;
    bool ok = true;
    fz_var(buf);
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_obj *stream = contentStream(ctx, pageObj, i);
        if (pdf_is_stream(ctx, stream))
            buf = pdf_load_stream(ctx, stream);
    }
    fz_catch(ctx)
    {
        logCaught("image content stream");
        ok = false;
    }
    unsigned char *data = nullptr;
    const size_t len = buf ? fz_buffer_storage(ctx, buf, &data) : 0;
    streams->emplace_back(reinterpret_cast<const char *>(data), qsizetype(len));
    fz_drop_buffer(ctx, buf);
    return ok;
}

// Whether the page's XObject resource name is an image, and its pixel size.
bool lookupImage(fz_context *ctx, pdf_obj *pageObj, const QByteArray &name, int *width, int *height)
{
    bool image = false;
    fz_var(image);
    fz_try(ctx)
    {
        pdf_obj *res = pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(Resources));
        pdf_obj *xobj = pdf_dict_gets(ctx, pdf_dict_get(ctx, res, PDF_NAME(XObject)), name.constData());
        image = pdf_name_eq(ctx, pdf_dict_get(ctx, xobj, PDF_NAME(Subtype)), PDF_NAME(Image));
        *width = pdf_dict_get_int(ctx, xobj, PDF_NAME(Width));
        *height = pdf_dict_get_int(ctx, xobj, PDF_NAME(Height));
    }
    fz_catch(ctx) logCaught("image resource");
    return image;
}

bool readContent(IPage *ipage, Content *content)
{
    Page *page = static_cast<Page *>(ipage);
    if (!page || !page->isValid() || !page->document())
        return false;
    content->page = page;
    content->doc = page->document()->pdf();
    fz_context *ctx = context();
    if (!ctx || !content->doc)
        return false;
    pdf_obj *pageObj = page->obj();
    int count = 0;
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_obj *contents = pdf_dict_get(ctx, pageObj, PDF_NAME(Contents));
        count = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : (pdf_is_stream(ctx, contents) ? 1 : 0);
    }
    fz_catch(ctx)
    {
        logCaught("image content");
        ok = false;
    }
    for (int i = 0; ok && i < count; ++i)
        ok = loadStream(ctx, pageObj, i, &content->streams);
    if (!ok)
        return false;

    std::vector<Token> tokens;
    for (size_t i = 0; i < content->streams.size(); ++i)
        tokenize(content->streams[i], int(i), &tokens);
    auto text = [&](const Token &t) { return content->streams[size_t(t.stream)].mid(t.begin, t.end - t.begin); };
    auto keyword = [&](size_t i, const char *word) {
        return i < tokens.size() && tokens[i].kind == Token::Keyword && text(tokens[i]) == word;
    };

    auto numbersBetween = [&](size_t from, size_t to, int stream) {
        for (size_t k = from; k < to; ++k) {
            if (tokens[k].kind != Token::Number || tokens[k].stream != stream)
                return false;
        }
        return true;
    };

    fz_matrix ctm = fz_identity;
    std::vector<fz_matrix> saved;
    std::vector<Level> levels;
    int painted = 0;
    size_t operands = 0; // index of the first operand of the coming operator
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (t.kind != Token::Keyword)
            continue;
        const QByteArray op = text(t);
        if (paints(op))
            ++painted;
        if (op == "q") {
            saved.push_back(ctm);
            Level level;
            level.token = i;
            level.ctm = ctm;
            level.paintedBefore = painted;
            levels.push_back(level);
        } else if (op == "Q") {
            if (!saved.empty()) {
                ctm = saved.back();
                saved.pop_back();
            }
            if (!levels.empty()) {
                const Level level = levels.back();
                levels.pop_back();
                // The clipped image was all this group drew: the clip is its own and moves with it.
                if (level.waiting >= 0 && painted - level.paintedBefore == 1 &&
                    tokens[level.token].stream == t.stream &&
                    content->found[size_t(level.waiting)].stream == t.stream) {
                    Found &f = content->found[size_t(level.waiting)];
                    const QByteArray &bytes = content->streams[size_t(t.stream)];
                    const qsizetype begin = tokens[level.token].begin;
                    f.group = bytes.mid(begin, t.end - begin);
                    f.inGroup = fz_concat(toFz(f.image.matrix), fz_invert_matrix(level.ctm));
                    f.begin = begin;
                    f.end = t.end;
                    f.base = level.ctm;
                    // Our own q .. cm [group] Q from an earlier move is rewritten whole, not nested.
                    const size_t q = level.token;
                    if (q >= 8 && !levels.empty() && levels.back().token == q - 8 && keyword(q - 1, "cm") &&
                        keyword(i + 1, "Q") && tokens[q - 8].stream == t.stream &&
                        tokens[i + 1].stream == t.stream && numbersBetween(q - 7, q - 1, t.stream)) {
                        f.begin = tokens[q - 8].begin;
                        f.end = tokens[i + 1].end;
                        f.base = levels.back().ctm;
                    }
                }
            }
        } else if (op == "W" || op == "W*") {
            if (!levels.empty())
                levels.back().clips = true;
        } else if (op == "cm" && i - operands >= 6) {
            bool numbers = true;
            float v[6];
            for (int k = 0; k < 6; ++k) {
                numbers = numbers && tokens[i - 6 + size_t(k)].kind == Token::Number;
                v[k] = float(tokens[i - 6 + size_t(k)].value);
            }
            if (numbers)
                ctm = fz_concat(fz_make_matrix(v[0], v[1], v[2], v[3], v[4], v[5]), ctm);
        } else if (op == "Do" && i - operands == 1 && tokens[i - 1].kind == Token::Name &&
                   tokens[i - 1].stream == t.stream) {
            const QByteArray nameToken = text(tokens[i - 1]);
            const QByteArray name = decodedName(nameToken);
            int width = 0, height = 0;
            // The underline and strike-out bars belong to their paragraphs, which write them again where they
            // like: listed, they would shift the index of every image drawn after them.
            const bool image = name != kBarName && lookupImage(ctx, pageObj, name, &width, &height);
            if (image) {
                Found f;
                f.stream = t.stream;
                f.nameToken = nameToken;
                f.begin = tokens[i - 1].begin;
                f.end = t.end;
                f.base = ctm;
                // Our own wrapper (and the usual q w 0 0 h x y cm /Im Do Q) is rewritten whole, so that a second
                // move does not nest another one.
                const bool wrapped = i >= 9 && keyword(i - 9, "q") && keyword(i - 2, "cm") && keyword(i + 1, "Q") &&
                                     tokens[i - 9].stream == t.stream && tokens[i + 1].stream == t.stream &&
                                     !saved.empty();
                bool numbers = wrapped;
                for (size_t k = i - 8; numbers && k < i - 2; ++k)
                    numbers = tokens[k].kind == Token::Number && tokens[k].stream == t.stream;
                if (numbers) {
                    f.begin = tokens[i - 9].begin;
                    f.end = tokens[i + 1].end;
                    f.base = saved.back();
                }
                f.image.index = int(content->found.size());
                f.image.name = name;
                f.image.matrix = toQt(ctm);
                const fz_rect r = fz_transform_rect(fz_unit_rect, ctm);
                f.image.bounds = QRectF(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
                f.image.pixelWidth = width;
                f.image.pixelHeight = height;
                // Each group that clips the image may prove its own; the outermost such wins. A clip outside
                // every q (a page frame) stays where it is.
                for (Level &level : levels) {
                    if (level.clips)
                        level.waiting = int(content->found.size());
                }
                content->found.push_back(f);
            }
        }
        operands = i + 1;
    }
    content->finalCtm = ctm;
    return true;
}

// Content streams shared with another page are copied before they change.
bool sharedWithOtherPage(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, pdf_obj *stream)
{
    const int num = pdf_to_num(ctx, stream);
    const int pages = pdf_count_pages(ctx, doc);
    for (int p = 0; p < pages; ++p) {
        pdf_obj *other = findPageObj(ctx, doc, p);
        if (!other)
            break;
        if (pdf_to_num(ctx, other) == pdf_to_num(ctx, pageObj))
            continue;
        pdf_obj *contents = pdf_dict_get(ctx, other, PDF_NAME(Contents));
        const int n = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : 1;
        for (int i = 0; i < n; ++i) {
            pdf_obj *s = pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, i) : contents;
            if (pdf_to_num(ctx, s) == num)
                return true;
        }
    }
    return false;
}

// Replaces content stream index with bytes and re-reads the page.
bool writeStream(Content *content, int index, const QByteArray &bytes)
{
    fz_context *ctx = context();
    pdf_document *doc = content->doc;
    pdf_obj *pageObj = content->page->obj();
    fz_buffer *buf = nullptr;
    bool ok = true;
    fz_var(buf);
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_obj *stream = contentStream(ctx, pageObj, index);
        buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                             size_t(bytes.size()));
        if (pdf_is_indirect(ctx, stream) && !sharedWithOtherPage(ctx, doc, pageObj, stream)) {
            pdf_update_stream(ctx, doc, stream, buf, 0);
        } else {
            pdf_obj *fresh = pdf_add_stream(ctx, doc, buf, nullptr, 0);
            pdf_obj *contents = pdf_dict_get(ctx, pageObj, PDF_NAME(Contents));
            if (pdf_is_array(ctx, contents)) {
                pdf_obj *copy = pdf_copy_array(ctx, contents);
                pdf_array_put_drop(ctx, copy, index, fresh);
                pdf_dict_put_drop(ctx, pageObj, PDF_NAME(Contents), copy);
            } else {
                pdf_dict_put_drop(ctx, pageObj, PDF_NAME(Contents), fresh);
            }
        }
    }
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx)
    {
        logCaught("write image content");
        ok = false;
    }
    // The page's display lists describe the old content.
    return content->page->generateContent() && ok;
}

// Reads the content after writing pending paragraph edits, which rewrite it.
bool readForEdit(IPage *ipage, Content *content)
{
    Page *page = static_cast<Page *>(ipage);
    if (!page || !page->isValid())
        return false;
    if (page->hasPendingParagraphs() && !page->generateContent())
        return false;
    return readContent(ipage, content);
}

// Bytes drawn through m in a q .. Q of their own; within rounding of the identity (an image moved back) the bytes
// as they were.
QByteArray wrapped(const QByteArray &bytes, const fz_matrix &m)
{
    if (std::fabs(m.a - 1) < 1e-5f && std::fabs(m.b) < 1e-5f && std::fabs(m.c) < 1e-5f && std::fabs(m.d - 1) < 1e-5f &&
        std::fabs(m.e) < 1e-3f && std::fabs(m.f) < 1e-3f)
        return bytes;
    return "q " + num(m.a) + ' ' + num(m.b) + ' ' + num(m.c) + ' ' + num(m.d) + ' ' + num(m.e) + ' ' + num(m.f) +
           " cm " + bytes + " Q";
}

QByteArray drawing(const QByteArray &nameToken, const fz_matrix &m)
{
    return wrapped(nameToken + " Do", m);
}

QByteArray nameTokenOf(const QByteArray &name)
{
    QByteArray token("/");
    for (char c : name) {
        const uchar u = uchar(c);
        if (u <= 0x20 || u >= 0x7f || c == '#' || isDelim(c))
            token += '#' + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            token += c;
    }
    return token;
}

} // namespace

} // namespace vyxengine

using namespace vyxengine;

bool VYX_GetPageImages(IPage *page, QList<VYX_PageImage> *images)
{
    if (!images)
        return false;
    images->clear();
    Content content;
    if (!readContent(page, &content))
        return false;
    for (const Found &f : content.found)
        images->append(f.image);
    return true;
}

bool VYX_SetPageImageMatrix(IPage *page, int index, const QTransform &matrix)
{
    const fz_matrix wanted = toFz(matrix);
    if (!drawable(wanted))
        return false;
    Content content;
    if (!readForEdit(page, &content) || index < 0 || index >= int(content.found.size()))
        return false;
    const Found &f = content.found[size_t(index)];
    if (!drawable(f.base))
        return false;
    QByteArray bytes = content.streams[size_t(f.stream)];
    if (!f.group.isEmpty()) {
        // The clip goes where the image goes: the whole group is drawn through one cm.
        const fz_matrix step = fz_concat(fz_concat(fz_invert_matrix(f.inGroup), wanted), fz_invert_matrix(f.base));
        bytes.replace(f.begin, f.end - f.begin, wrapped(f.group, step));
    } else {
        const fz_matrix step = fz_concat(wanted, fz_invert_matrix(f.base));
        bytes.replace(f.begin, f.end - f.begin, drawing(f.nameToken, step));
    }
    return writeStream(&content, f.stream, bytes);
}

bool VYX_RemovePageImage(IPage *page, int index, VYX_RemovedPageImage *removed)
{
    Content content;
    if (!readForEdit(page, &content) || index < 0 || index >= int(content.found.size()))
        return false;
    const Found &f = content.found[size_t(index)];
    QByteArray bytes = content.streams[size_t(f.stream)];
    const QByteArray taken = bytes.mid(f.begin, f.end - f.begin);
    // A space keeps the tokens on either side apart.
    bytes.replace(f.begin, f.end - f.begin, " ");
    if (!writeStream(&content, f.stream, bytes))
        return false;
    if (removed) {
        removed->index = index;
        removed->name = f.image.name;
        removed->matrix = f.image.matrix;
        removed->stream = f.stream;
        removed->offset = f.begin;
        removed->removedBytes = taken;
        removed->streamAfter = bytes;
    }
    return true;
}

bool VYX_RestorePageImage(IPage *page, const VYX_RemovedPageImage &removed)
{
    const fz_matrix wanted = toFz(removed.matrix);
    if (removed.name.isEmpty() || !drawable(wanted))
        return false;
    Content content;
    if (!readForEdit(page, &content) || content.streams.empty())
        return false;
    if (removed.stream >= 0 && size_t(removed.stream) < content.streams.size() &&
        content.streams[size_t(removed.stream)] == removed.streamAfter) {
        QByteArray bytes = removed.streamAfter;
        bytes.replace(removed.offset, 1, removed.removedBytes);
        return writeStream(&content, removed.stream, bytes);
    }
    int stream = int(content.streams.size()) - 1;
    qsizetype at = content.streams.back().size();
    fz_matrix base = content.finalCtm;
    if (removed.index >= 0 && size_t(removed.index) < content.found.size()) {
        const Found &next = content.found[size_t(removed.index)];
        stream = next.stream;
        at = next.begin;
        base = next.base;
    } else if (!content.found.empty()) {
        const Found &last = content.found.back();
        stream = last.stream;
        at = last.end;
        base = last.base;
    }
    if (!drawable(base))
        return false;
    QByteArray bytes = content.streams[size_t(stream)];
    bytes.insert(at, '\n' + drawing(nameTokenOf(removed.name), fz_concat(wanted, fz_invert_matrix(base))) + '\n');
    return writeStream(&content, stream, bytes);
}
