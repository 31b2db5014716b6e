#include "annot_p.h"

#include "document_p.h"
#include "page_p.h"
#include "paragraph_p.h"
#include "pdfimage_p.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstring>

namespace vyxengine {

int engineSubtype(enum pdf_annot_type type)
{
    switch (type) {
    case PDF_ANNOT_TEXT: return VYX_ANNOT_TEXT;
    case PDF_ANNOT_LINK: return VYX_ANNOT_LINK;
    case PDF_ANNOT_FREE_TEXT: return VYX_ANNOT_FREETEXT;
    case PDF_ANNOT_LINE: return VYX_ANNOT_LINE;
    case PDF_ANNOT_SQUARE: return VYX_ANNOT_SQUARE;
    case PDF_ANNOT_CIRCLE: return VYX_ANNOT_CIRCLE;
    case PDF_ANNOT_POLYGON: return VYX_ANNOT_POLYGON;
    case PDF_ANNOT_POLY_LINE: return VYX_ANNOT_POLYLINE;
    case PDF_ANNOT_CARET: return VYX_ANNOT_CARET;
    case PDF_ANNOT_HIGHLIGHT: return VYX_ANNOT_HIGHLIGHT;
    case PDF_ANNOT_UNDERLINE: return VYX_ANNOT_UNDERLINE;
    case PDF_ANNOT_SQUIGGLY: return VYX_ANNOT_SQUIGGLY;
    case PDF_ANNOT_STRIKE_OUT: return VYX_ANNOT_STRIKEOUT;
    case PDF_ANNOT_INK: return VYX_ANNOT_INK;
    case PDF_ANNOT_STAMP: return VYX_ANNOT_STAMP;
    case PDF_ANNOT_POPUP: return VYX_ANNOT_POPUP;
    case PDF_ANNOT_FILE_ATTACHMENT: return VYX_ANNOT_FILEATTACHMENT;
    case PDF_ANNOT_SOUND: return VYX_ANNOT_SOUND;
    case PDF_ANNOT_MOVIE: return VYX_ANNOT_MOVIE;
    case PDF_ANNOT_WIDGET: return VYX_ANNOT_WIDGET;
    case PDF_ANNOT_SCREEN: return VYX_ANNOT_SCREEN;
    case PDF_ANNOT_PRINTER_MARK: return VYX_ANNOT_PRINTERMARK;
    case PDF_ANNOT_TRAP_NET: return VYX_ANNOT_TRAPNET;
    case PDF_ANNOT_WATERMARK: return VYX_ANNOT_WATERMARK;
    case PDF_ANNOT_3D: return VYX_ANNOT_3D;
    case PDF_ANNOT_REDACT: return VYX_ANNOT_REDACT;
    default: return VYX_ANNOT_UNKNOWN;
    }
}

namespace {

// The subtypes IAnnotList::create makes.
bool creatable(int subtype, enum pdf_annot_type *type)
{
    switch (subtype) {
    case VYX_ANNOT_HIGHLIGHT: *type = PDF_ANNOT_HIGHLIGHT; return true;
    case VYX_ANNOT_UNDERLINE: *type = PDF_ANNOT_UNDERLINE; return true;
    case VYX_ANNOT_SQUIGGLY: *type = PDF_ANNOT_SQUIGGLY; return true;
    case VYX_ANNOT_STRIKEOUT: *type = PDF_ANNOT_STRIKE_OUT; return true;
    case VYX_ANNOT_FREETEXT: *type = PDF_ANNOT_FREE_TEXT; return true;
    case VYX_ANNOT_STAMP: *type = PDF_ANNOT_STAMP; return true;
    case VYX_ANNOT_POPUP: *type = PDF_ANNOT_POPUP; return true;
    default: return false;
    }
}

bool isMarkup(int subtype)
{
    return subtype >= VYX_ANNOT_HIGHLIGHT && subtype <= VYX_ANNOT_STRIKEOUT;
}

unsigned int packColor(int n, const float *c)
{
    float r = 0, g = 0, b = 0;
    if (n == 1) {
        r = g = b = c[0];
    } else if (n == 3) {
        r = c[0];
        g = c[1];
        b = c[2];
    } else if (n == 4) {
        r = (1 - c[0]) * (1 - c[3]);
        g = (1 - c[1]) * (1 - c[3]);
        b = (1 - c[2]) * (1 - c[3]);
    }
    auto byte = [](float v) { return unsigned(std::lround(std::fmin(1.0f, std::fmax(0.0f, v)) * 255.0f)); };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16);
}

// Reads a colour array; false when the key is absent or names no colour (an empty array is "transparent").
bool readColor(fz_context *ctx, pdf_obj *dict, pdf_obj *key, unsigned int *bgr)
{
    pdf_obj *arr = pdf_dict_get(ctx, dict, key);
    const int n = pdf_array_len(ctx, arr);
    if (n != 1 && n != 3 && n != 4)
        return false;
    float c[4] = {};
    for (int i = 0; i < n; ++i)
        c[i] = pdf_array_get_real(ctx, arr, i);
    if (bgr)
        *bgr = packColor(n, c);
    return true;
}

void writeColor(fz_context *ctx, pdf_obj *dict, pdf_obj *key, unsigned int bgr)
{
    pdf_obj *arr = pdf_dict_put_array(ctx, dict, key, 3);
    pdf_array_push_real(ctx, arr, (bgr & 0xFF) / 255.0);
    pdf_array_push_real(ctx, arr, ((bgr >> 8) & 0xFF) / 255.0);
    pdf_array_push_real(ctx, arr, ((bgr >> 16) & 0xFF) / 255.0);
}

PDSDK_FloatPoint point(float x, float y)
{
    PDSDK_FloatPoint p;
    p.x = x;
    p.y = y;
    return p;
}

// Reads a flat array of coordinates into at most max points.
int readPoints(fz_context *ctx, pdf_obj *arr, PDSDK_FloatPoint *out, int max)
{
    const int n = qMin(pdf_array_len(ctx, arr) / 2, max);
    for (int i = 0; i < n; ++i)
        out[i] = point(pdf_array_get_real(ctx, arr, 2 * i), pdf_array_get_real(ctx, arr, 2 * i + 1));
    return n;
}

void writePoints(fz_context *ctx, pdf_obj *dict, pdf_obj *key, const PDSDK_FloatPoint *points, int n)
{
    pdf_obj *arr = pdf_dict_put_array(ctx, dict, key, 2 * n);
    for (int i = 0; i < n; ++i) {
        pdf_array_push_real(ctx, arr, points[i].x);
        pdf_array_push_real(ctx, arr, points[i].y);
    }
}

bool finitePoints(const QList<PDSDK_FloatPoint> &points)
{
    for (const PDSDK_FloatPoint &p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    }
    return true;
}

fz_rect normalised(const PDSDK_FloatRect &r)
{
    return fz_make_rect(std::fmin(r.x1, r.x2), std::fmin(r.y1, r.y2), std::fmax(r.x1, r.x2), std::fmax(r.y1, r.y2));
}

bool finiteRect(const PDSDK_FloatRect &r)
{
    return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}

// The pop-up entry of an annotation dictionary (resolved), or null.
pdf_obj *popupOf(fz_context *ctx, pdf_obj *obj)
{
    pdf_obj *popup = pdf_dict_get(ctx, obj, PDF_NAME(Popup));
    return pdf_is_dict(ctx, popup) ? pdf_resolve_indirect(ctx, popup) : nullptr;
}

// A new indirect reference to an object's dictionary; throws when it is no indirect object of doc.
pdf_obj *refTo(fz_context *ctx, pdf_document *doc, pdf_obj *dict)
{
    const int num = pdf_obj_parent_num(ctx, dict);
    if (num <= 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "annotation is not an object of the document");
    pdf_obj *ref = pdf_new_indirect(ctx, doc, num, 0);
    if (pdf_resolve_indirect(ctx, ref) != dict) {
        pdf_drop_obj(ctx, ref);
        fz_throw(ctx, FZ_ERROR_GENERIC, "annotation is not an object of the document");
    }
    return ref;
}

// The object num of doc as the document holds it now; null when it cannot be read.
pdf_obj *currentObject(fz_context *ctx, pdf_document *doc, int num)
{
    pdf_obj *obj = nullptr;
    fz_var(obj);
    fz_try(ctx)
        obj = pdf_cache_object(ctx, doc, num)->obj;
    fz_catch(ctx)
    {
        logCaught("annotation object");
        obj = nullptr;
    }
    return obj;
}

// The index in arr of the entry that resolves to dict, or -1.
int indexIn(fz_context *ctx, pdf_obj *arr, pdf_obj *dict)
{
    const int n = pdf_array_len(ctx, arr);
    for (int i = 0; i < n; ++i) {
        if (pdf_resolve_indirect(ctx, pdf_array_get(ctx, arr, i)) == dict)
            return i;
    }
    return -1;
}

// The page's /Annots array, made afresh when the entry is missing or anything but an array (an integer, a string, a
// dictionary, a reference to nothing: none of them lists an annotation). Throws when the page object is no
// dictionary. MuPDF 1.21 adds to /Annots without these checks, and when the add fails, pdf_create_annot drops an
// annotation it never made: every page goes through here before MuPDF touches its list.
pdf_obj *annotsArrayOf(fz_context *ctx, pdf_obj *pageObj)
{
    if (!pdf_is_dict(ctx, pageObj))
        fz_throw(ctx, FZ_ERROR_GENERIC, "page object is no dictionary");
    pdf_obj *annots = pdf_dict_get(ctx, pageObj, PDF_NAME(Annots));
    if (!pdf_is_array(ctx, annots))
        return pdf_dict_put_array(ctx, pageObj, PDF_NAME(Annots), 2);
    // An array kept as an object of its own may be the list of other pages too (files share one between pages):
    // the page changes a copy of its own, and every other page keeps the list it had.
    if (pdf_is_indirect(ctx, annots)) {
        pdf_obj *own = pdf_copy_array(ctx, pdf_resolve_indirect(ctx, annots));
        pdf_dict_put_drop(ctx, pageObj, PDF_NAME(Annots), own);
        annots = own;
    }
    return annots;
}

// Name of the graphics state that carries a picture stamp's opacity inside its appearance stream.
const char kOpacityState[] = "VyxOpacity";

// A dictionary entry of dict made the caller's own: a shallow copy of what was there, or a new dictionary. A copied
// stamp's appearance shares its dictionaries with the original's, direct or not.
pdf_obj *ownDict(fz_context *ctx, pdf_document *doc, pdf_obj *dict, pdf_obj *key)
{
    pdf_obj *entry = pdf_dict_get(ctx, dict, key);
    pdf_obj *own =
        pdf_is_dict(ctx, entry) ? pdf_copy_dict(ctx, pdf_resolve_indirect(ctx, entry)) : pdf_new_dict(ctx, doc, 2);
    pdf_dict_put_drop(ctx, dict, key, own);
    return own;
}

// Writes the opacity into the normal appearance of the annotation: a graphics state with /ca and /CA that the stream
// sets first. Renderers draw an appearance stream as it is and ignore the annotation's own /CA, so a stamp showing
// a picture is opaque everywhere without it. Throws on failure.
void writeAppearanceOpacity(fz_context *ctx, pdf_obj *obj, float opacity)
{
    pdf_obj *ap = pdf_dict_getp(ctx, obj, "AP/N");
    if (!pdf_is_stream(ctx, ap))
        return;
    pdf_document *doc = pdf_get_bound_document(ctx, ap);
    pdf_obj *states = ownDict(ctx, doc, ownDict(ctx, doc, ap, PDF_NAME(Resources)), PDF_NAME(ExtGState));
    // The stream sets the state once, from the first time on.
    const bool used = pdf_is_dict(ctx, pdf_dict_gets(ctx, states, kOpacityState));
    pdf_obj *state = pdf_new_dict(ctx, doc, 3);
    pdf_dict_puts_drop(ctx, states, kOpacityState, state);
    pdf_dict_put(ctx, state, PDF_NAME(Type), PDF_NAME(ExtGState));
    pdf_dict_put_real(ctx, state, PDF_NAME(ca), opacity);
    pdf_dict_put_real(ctx, state, PDF_NAME(CA), opacity);
    if (used)
        return;
    fz_buffer *old = nullptr;
    fz_buffer *buf = nullptr;
    fz_var(old);
    fz_var(buf);
    fz_try(ctx)
    {
        old = pdf_load_stream(ctx, ap);
        buf = fz_new_buffer(ctx, fz_buffer_storage(ctx, old, nullptr) + 32);
        fz_append_printf(ctx, buf, "/%s gs\n", kOpacityState);
        fz_append_buffer(ctx, buf, old);
        pdf_update_stream(ctx, doc, ap, buf, 0);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buf);
        fz_drop_buffer(ctx, old);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

// The nearest built-in family of the engine's free-text appearance: names other readers also know.

// Copies a stream object of the same document (raw bytes, filters kept) and returns a reference to the copy.
pdf_obj *copyStream(fz_context *ctx, pdf_document *doc, pdf_obj *stream)
{
    pdf_obj *dict = nullptr;
    fz_buffer *buf = nullptr;
    pdf_obj *ref = nullptr;
    fz_var(dict);
    fz_var(buf);
    fz_var(ref);
    fz_try(ctx)
    {
        dict = pdf_deep_copy_obj(ctx, pdf_resolve_indirect(ctx, stream));
        buf = pdf_load_raw_stream(ctx, stream);
        ref = pdf_add_stream(ctx, doc, buf, dict, 1);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, dict);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return ref;
}

// Gives every appearance stream of a copied body a stream of its own, so that renewing the copy's appearance can
// never touch the source's.
void copyAppearances(fz_context *ctx, pdf_document *doc, pdf_obj *copy)
{
    pdf_obj *ap = pdf_dict_get(ctx, copy, PDF_NAME(AP));
    if (!pdf_is_dict(ctx, ap))
        return;
    pdf_obj *newAp = pdf_deep_copy_obj(ctx, ap);
    pdf_dict_put_drop(ctx, copy, PDF_NAME(AP), newAp);
    const int n = pdf_dict_len(ctx, newAp);
    for (int i = 0; i < n; ++i) {
        pdf_obj *entry = pdf_dict_get_val(ctx, newAp, i);
        if (pdf_is_stream(ctx, entry)) {
            pdf_dict_put_drop(ctx, newAp, pdf_dict_get_key(ctx, newAp, i), copyStream(ctx, doc, entry));
        } else if (pdf_is_dict(ctx, entry)) {
            const int states = pdf_dict_len(ctx, entry);
            for (int k = 0; k < states; ++k) {
                pdf_obj *state = pdf_dict_get_val(ctx, entry, k);
                if (pdf_is_stream(ctx, state))
                    pdf_dict_put_drop(ctx, entry, pdf_dict_get_key(ctx, entry, k), copyStream(ctx, doc, state));
            }
        }
    }
}

} // namespace

Annotation::Annotation(AnnotList *list, pdf_annot *annot, pdf_obj *handle, int num)
    : m_list(list), m_annot(annot), m_onPage(true), m_subtype(VYX_ANNOT_UNKNOWN), m_handle(handle), m_num(num)
{
    fz_context *ctx = context();
    int subtype = VYX_ANNOT_UNKNOWN;
    fz_var(subtype);
    fz_try(ctx)
        subtype = engineSubtype(pdf_annot_type_from_string(
            ctx, pdf_to_name(ctx, pdf_dict_get(ctx, handle, PDF_NAME(Subtype)))));
    fz_catch(ctx)
        logCaught("annotation subtype");
    m_subtype = subtype;
}

pdf_obj *Annotation::body() const
{
    if (m_num <= 0)
        return m_handle;
    pdf_document *doc = m_list->page()->document()->pdf();
    return doc ? currentObject(context(), doc, m_num) : nullptr;
}

// The nearest of MuPDF's built-in families for a family name.
const char *builtinFamily(const QByteArray &family)
{
    const QByteArray f = family.toLower();
    if (f.contains("cour") || f.contains("mono"))
        return "Cour";
    if ((f.contains("times") || f.contains("serif") || f.contains("roman")) && !f.contains("sans"))
        return "TiRo";
    return "Helv";
}

namespace {

// The content of the annotation's normal appearance; empty when it has none or it cannot be read (then unreadable,
// when given, is set). Throws nothing.
QByteArray normalAppearance(fz_context *ctx, pdf_obj *obj, bool *unreadable = nullptr)
{
    fz_buffer *buffer = nullptr;
    fz_var(buffer);
    fz_try(ctx)
    {
        pdf_obj *form = pdf_dict_getp(ctx, obj, "AP/N");
        if (pdf_is_stream(ctx, form))
            buffer = pdf_load_stream(ctx, form);
    }
    fz_catch(ctx)
    {
        logCaught("appearance");
        if (unreadable)
            *unreadable = true;
        return {};
    }
    QByteArray content;
    if (buffer) {
        unsigned char *data = nullptr;
        const size_t size = fz_buffer_storage(ctx, buffer, &data);
        content = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
        fz_drop_buffer(ctx, buffer);
    }
    return content;
}

// Replaces the content of the annotation's normal appearance (may throw).
void setNormalAppearance(fz_context *ctx, pdf_obj *obj, const QByteArray &content)
{
    pdf_obj *form = pdf_dict_getp(ctx, obj, "AP/N");
    fz_buffer *buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(content.constData()),
                                                       size_t(content.size()));
    fz_try(ctx) pdf_update_stream(ctx, pdf_get_bound_document(ctx, obj), form, buffer, 0);
    fz_always(ctx) fz_drop_buffer(ctx, buffer);
    fz_catch(ctx) fz_rethrow(ctx);
}

// Gives the border stroke of a free text's appearance the colour c (n components). Throws nothing.
void strokeFreeTextBorder(fz_context *ctx, pdf_obj *obj, int n, const float *c)
{
    QByteArray content = normalAppearance(ctx, obj);
    if (content.isEmpty())
        return;
    QByteArray stroke;
    for (int i = 0; i < n; ++i)
        stroke += QByteArray::number(double(c[i]), 'g', 6) + ' ';
    stroke += n == 1 ? "G" : n == 3 ? "RG" : "K";
    // The border's colour follows the width operator ("2 w"); an appearance without a text colour has none yet.
    static const QRegularExpression widthLine(
        QStringLiteral("(^|\\n)[0-9]*\\.?[0-9]+ w\\n(([-0-9. ]+ (RG|G|K))\\n)?"));
    const QRegularExpressionMatch match = widthLine.match(QString::fromLatin1(content));
    if (!match.hasMatch())
        return;
    if (match.capturedStart(3) >= 0)
        content.replace(match.capturedStart(3), match.capturedLength(3), stroke);
    else
        content.insert(match.capturedEnd(0), stroke + '\n');
    fz_try(ctx) setNormalAppearance(ctx, obj, content);
    fz_catch(ctx) logCaught("free text border");
}

} // namespace

// MuPDF fills a free text with its /C, strokes the border in the text colour and leaves /IC unused; here /C is the
// border colour and /IC the fill, as the style panel sets them. MuPDF is shown the fill as /C while it draws, and its
// border stroke then takes the colour of /C.
void renewFreeTextAppearance(fz_context *ctx, pdf_annot *annot)
{
    pdf_obj *obj = pdf_annot_obj(ctx, annot);
    pdf_obj *border = pdf_keep_obj(ctx, pdf_dict_get(ctx, obj, PDF_NAME(C)));
    int n = 0;
    float c[4] = {};
    fz_var(n);
    fz_try(ctx)
    {
        n = pdf_array_len(ctx, border);
        if (n == 1 || n == 3 || n == 4) {
            for (int i = 0; i < n; ++i)
                c[i] = pdf_array_get_real(ctx, border, i);
        } else {
            n = 0;
        }
        pdf_obj *fill = pdf_dict_get(ctx, obj, PDF_NAME(IC));
        if (pdf_is_array(ctx, fill))
            pdf_dict_put(ctx, obj, PDF_NAME(C), fill);
        else
            pdf_dict_del(ctx, obj, PDF_NAME(C));
        pdf_dirty_annot(ctx, annot);
        pdf_update_annot(ctx, annot);
    }
    fz_always(ctx)
    {
        if (border)
            pdf_dict_put(ctx, obj, PDF_NAME(C), border);
        else
            pdf_dict_del(ctx, obj, PDF_NAME(C));
        pdf_drop_obj(ctx, border);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    if (n > 0)
        strokeFreeTextBorder(ctx, obj, n, c);
}

template <typename Edit>
bool Annotation::change(const char *where, Edit edit, Appearance appearance)
{
    if (!m_onPage)
        return false;
    fz_context *ctx = context();
    pdf_annot *annot = m_annot;
    pdf_obj *obj = body();
    // A stamp with an appearance keeps it: the engine would draw its own stamp from /Name over a picture or a logo.
    // A pop-up has none.
    const bool renew = appearance != Appearance::Keep && annot && !customStamp();
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        edit(ctx, obj);
        // The engine's note icon moves the rectangle in by its border each time it is drawn; a note keeps the
        // rectangle it has.
        const fz_rect noteRect =
            m_subtype == VYX_ANNOT_TEXT ? pdf_dict_get_rect(ctx, obj, PDF_NAME(Rect)) : fz_empty_rect;
        if (renew && m_subtype == VYX_ANNOT_FREETEXT) {
            renewFreeTextAppearance(ctx, annot);
        } else if (renew) {
            pdf_dirty_annot(ctx, annot);
            pdf_update_annot(ctx, annot);
        }
        if (renew && fz_is_valid_rect(noteRect) && !fz_is_empty_rect(noteRect))
            pdf_dict_put_rect(ctx, obj, PDF_NAME(Rect), noteRect);
    }
    fz_catch(ctx)
    {
        logCaught(where);
        ok = false;
    }
    if (ok && renew && (m_subtype == VYX_ANNOT_UNDERLINE || m_subtype == VYX_ANNOT_STRIKEOUT ||
                        m_subtype == VYX_ANNOT_SQUIGGLY))
        ok = weighMarkupLine();
    if (ok && renew && appearance == Appearance::Renew && m_subtype == VYX_ANNOT_FREETEXT) {
        Paragraph *para = madeParagraph();
        if (!para && !textOf("RC").isEmpty())
            para = static_cast<Paragraph *>(getParagraph());
        if (para)
            ok = writeRichAppearance(para);
    }
    m_list->appearanceChanged();
    return ok;
}

bool Annotation::weighMarkupLine()
{
    const float weight = float(getBorderWidth());
    if (!(weight > 1.0f) || !m_annot)
        return true;
    fz_context *ctx = context();
    pdf_obj *obj = body();
    bool unreadable = false;
    const QString text = QString::fromLatin1(normalAppearance(ctx, obj, &unreadable));
    if (unreadable)
        return false;
    // Each line width operator ("0.875 w") of the engine's drawing, scaled.
    static const QRegularExpression widthOperator(QStringLiteral("(^|\\s)([0-9]*\\.?[0-9]+) w(?=\\s|$)"));
    float widest = 0.0f;
    QString out;
    qsizetype last = 0;
    for (auto it = widthOperator.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const float width = match.captured(2).toFloat();
        widest = std::max(widest, width);
        out += text.mid(last, match.capturedStart(2) - last);
        out += QString::number(double(width * weight), 'g', 6);
        last = match.capturedEnd(2);
    }
    if (!(widest > 0.0f))
        return true;
    out += text.mid(last);
    const QByteArray written = out.toLatin1();
    const float grow = widest * (weight - 1.0f) / 2.0f;
    auto grown = [grow](fz_rect r) { return fz_make_rect(r.x0 - grow, r.y0 - grow, r.x1 + grow, r.y1 + grow); };
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_obj *form = pdf_dict_getp(ctx, obj, "AP/N");
        pdf_dict_put_rect(ctx, form, PDF_NAME(BBox), grown(pdf_dict_get_rect(ctx, form, PDF_NAME(BBox))));
        pdf_dict_put_rect(ctx, obj, PDF_NAME(Rect), grown(pdf_dict_get_rect(ctx, obj, PDF_NAME(Rect))));
        setNormalAppearance(ctx, obj, written);
    }
    fz_catch(ctx)
    {
        logCaught("markup line width");
        ok = false;
    }
    return ok;
}

bool Annotation::customStamp()
{
    if (m_subtype != VYX_ANNOT_STAMP || !m_annot)
        return false;
    fz_context *ctx = context();
    bool custom = false;
    fz_var(custom);
    fz_try(ctx)
        custom = pdf_is_stream(ctx, pdf_dict_getp(ctx, body(), "AP/N"));
    fz_catch(ctx)
        custom = false;
    return custom;
}

PDSDK_FloatRect Annotation::getRect()
{
    fz_context *ctx = context();
    fz_rect r = fz_empty_rect;
    fz_var(r);
    fz_try(ctx)
        r = pdf_dict_get_rect(ctx, body(), PDF_NAME(Rect));
    fz_catch(ctx)
        logCaught("annotation rectangle");
    // A missing or non-array /Rect reads as MuPDF's inverted empty rectangle, whose corners span the whole plane
    // once put in order; such an annotation has no place on the page.
    if (!fz_is_valid_rect(r))
        r = fz_make_rect(0, 0, 0, 0);
    PDSDK_FloatRect out;
    out.x1 = r.x0;
    out.y1 = r.y0;
    out.x2 = r.x1;
    out.y2 = r.y1;
    return out;
}

bool Annotation::setRect(const PDSDK_FloatRect &rect)
{
    if (!finiteRect(rect))
        return false;
    const fz_rect r = normalised(rect);
    const bool ok = change("set annotation rectangle",
                           [r](fz_context *ctx, pdf_obj *obj) { pdf_dict_put_rect(ctx, obj, PDF_NAME(Rect), r); });
    // The engine's own stamp drawing (a stamp without appearance) moves the rectangle in by its border; a stamp
    // keeps the rectangle it was given, and readers scale its appearance into it.
    if (ok && m_subtype == VYX_ANNOT_STAMP) {
        fz_context *ctx = context();
        pdf_obj *obj = body();
        fz_try(ctx)
            pdf_dict_put_rect(ctx, obj, PDF_NAME(Rect), r);
        fz_catch(ctx)
            logCaught("stamp rectangle");
    }
    return ok;
}

int Annotation::vertexCount()
{
    return int(getVertices().size());
}

QList<PDSDK_FloatPoint> Annotation::getVertices()
{
    fz_context *ctx = context();
    constexpr int kMax = 4096;
    PDSDK_FloatPoint points[kMax];
    int n = 0;
    fz_var(n);
    const int subtype = m_subtype;
    pdf_obj *obj = body();
    fz_try(ctx)
    {
        if (subtype == VYX_ANNOT_POLYGON || subtype == VYX_ANNOT_POLYLINE) {
            n = readPoints(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Vertices)), points, kMax);
        } else if (subtype == VYX_ANNOT_LINE) {
            n = readPoints(ctx, pdf_dict_get(ctx, obj, PDF_NAME(L)), points, 2);
        } else {
            const fz_rect r = pdf_dict_get_rect(ctx, obj, PDF_NAME(Rect));
            points[0] = point(r.x0, r.y0);
            points[1] = point(r.x1, r.y1);
            n = 2;
        }
    }
    fz_catch(ctx)
    {
        logCaught("annotation vertices");
        n = 0;
    }
    return QList<PDSDK_FloatPoint>(points, points + n);
}

bool Annotation::setVertices(const QList<PDSDK_FloatPoint> &points)
{
    if (!finitePoints(points))
        return false;
    const int subtype = m_subtype;
    if (subtype == VYX_ANNOT_POLYGON || subtype == VYX_ANNOT_POLYLINE || subtype == VYX_ANNOT_LINE) {
        if (subtype == VYX_ANNOT_LINE ? points.size() != 2 : points.size() < 2)
            return false;
        const PDSDK_FloatPoint *data = points.constData();
        const int n = int(points.size());
        pdf_obj *key = subtype == VYX_ANNOT_LINE ? PDF_NAME(L) : PDF_NAME(Vertices);
        return change("set annotation vertices",
                      [data, n, key](fz_context *ctx, pdf_obj *obj) { writePoints(ctx, obj, key, data, n); });
    }
    if (points.size() != 2)
        return false;
    PDSDK_FloatRect r;
    r.x1 = points[0].x;
    r.y1 = points[0].y;
    r.x2 = points[1].x;
    r.y2 = points[1].y;
    return setRect(r);
}

int Annotation::quadPointCount()
{
    fz_context *ctx = context();
    int n = 0;
    fz_var(n);
    fz_try(ctx)
        n = pdf_array_len(ctx, pdf_dict_get(ctx, body(), PDF_NAME(QuadPoints))) / 2;
    fz_catch(ctx)
        n = 0;
    return n;
}

QList<PDSDK_FloatPoint> Annotation::getQuadPoints()
{
    const int count = quadPointCount();
    QList<PDSDK_FloatPoint> out(count);
    fz_context *ctx = context();
    PDSDK_FloatPoint *data = out.data();
    int n = 0;
    fz_var(n);
    fz_try(ctx)
        n = readPoints(ctx, pdf_dict_get(ctx, body(), PDF_NAME(QuadPoints)), data, count);
    fz_catch(ctx)
    {
        logCaught("annotation quad points");
        n = 0;
    }
    out.resize(n);
    return out;
}

bool Annotation::setQuadPoints(const QList<PDSDK_FloatPoint> &points)
{
    if (points.size() % 4 != 0 || !finitePoints(points))
        return false;
    const PDSDK_FloatPoint *data = points.constData();
    const int n = int(points.size());
    return change("set quad points", [data, n](fz_context *ctx, pdf_obj *obj) {
        if (n == 0)
            pdf_dict_del(ctx, obj, PDF_NAME(QuadPoints));
        else
            writePoints(ctx, obj, PDF_NAME(QuadPoints), data, n);
    });
}

bool Annotation::hitTest(const PDSDK_FloatPoint &p)
{
    if (m_subtype == VYX_ANNOT_POPUP)
        return false;
    if (isMarkup(m_subtype)) {
        const QList<PDSDK_FloatPoint> q = getQuadPoints();
        if (!q.isEmpty()) {
            const fz_point pt = fz_make_point(p.x, p.y);
            for (int i = 0; i + 3 < q.size(); i += 4) {
                fz_quad quad;
                quad.ul = fz_make_point(q[i].x, q[i].y);
                quad.ur = fz_make_point(q[i + 1].x, q[i + 1].y);
                quad.ll = fz_make_point(q[i + 2].x, q[i + 2].y);
                quad.lr = fz_make_point(q[i + 3].x, q[i + 3].y);
                if (fz_is_point_inside_quad(pt, quad))
                    return true;
            }
            return false;
        }
    }
    const fz_rect r = normalised(getRect());
    if (!(r.x0 < r.x1 && r.y0 < r.y1))
        return false;
    return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

bool Annotation::getColor(unsigned int *bgr)
{
    fz_context *ctx = context();
    bool has = false;
    fz_var(has);
    fz_try(ctx)
        has = readColor(ctx, body(), PDF_NAME(C), bgr);
    fz_catch(ctx)
        has = false;
    return has;
}

bool Annotation::setColor(unsigned int bgr)
{
    return change("set colour", [bgr](fz_context *ctx, pdf_obj *obj) { writeColor(ctx, obj, PDF_NAME(C), bgr); });
}

bool Annotation::removeColor()
{
    return change("remove colour", [](fz_context *ctx, pdf_obj *obj) { pdf_dict_del(ctx, obj, PDF_NAME(C)); });
}

bool Annotation::getFillColor(unsigned int *bgr)
{
    fz_context *ctx = context();
    bool has = false;
    fz_var(has);
    fz_try(ctx)
        has = readColor(ctx, body(), PDF_NAME(IC), bgr);
    fz_catch(ctx)
        has = false;
    return has;
}

bool Annotation::setFillColor(unsigned int bgr)
{
    return change("set fill", [bgr](fz_context *ctx, pdf_obj *obj) { writeColor(ctx, obj, PDF_NAME(IC), bgr); });
}

bool Annotation::removeFillColor()
{
    return change("remove fill", [](fz_context *ctx, pdf_obj *obj) { pdf_dict_del(ctx, obj, PDF_NAME(IC)); });
}

float Annotation::getOpacity()
{
    fz_context *ctx = context();
    float opacity = 1.0f;
    fz_var(opacity);
    fz_try(ctx)
    {
        pdf_obj *ca = pdf_dict_get(ctx, body(), PDF_NAME(CA));
        if (pdf_is_number(ctx, ca))
            opacity = pdf_to_real(ctx, ca);
    }
    fz_catch(ctx)
        opacity = 1.0f;
    return std::isfinite(opacity) ? std::fmin(1.0f, std::fmax(0.0f, opacity)) : 1.0f;
}

bool Annotation::setOpacity(float opacity)
{
    if (!std::isfinite(opacity))
        return false;
    const float value = std::fmin(1.0f, std::fmax(0.0f, opacity));
    // A picture stamp keeps its appearance (change() does not renew it): the opacity goes into it here.
    const bool picture = customStamp();
    return change("set opacity", [value, picture](fz_context *ctx, pdf_obj *obj) {
        if (value >= 1.0f)
            pdf_dict_del(ctx, obj, PDF_NAME(CA));
        else
            pdf_dict_put_real(ctx, obj, PDF_NAME(CA), value);
        if (picture)
            writeAppearanceOpacity(ctx, obj, value);
    });
}

int Annotation::getBorderWidth()
{
    fz_context *ctx = context();
    float width = 1.0f;
    fz_var(width);
    fz_try(ctx)
    {
        pdf_obj *bs = pdf_dict_get(ctx, body(), PDF_NAME(BS));
        pdf_obj *border = pdf_dict_get(ctx, body(), PDF_NAME(Border));
        if (pdf_is_number(ctx, pdf_dict_get(ctx, bs, PDF_NAME(W))))
            width = pdf_dict_get_real(ctx, bs, PDF_NAME(W));
        else if (pdf_array_len(ctx, border) >= 3)
            width = pdf_array_get_real(ctx, border, 2);
    }
    fz_catch(ctx)
        width = 1.0f;
    return std::isfinite(width) ? int(width) : 1;
}

bool Annotation::setBorderWidth(int width)
{
    if (width < 0)
        return false;
    return change("set border width", [width](fz_context *ctx, pdf_obj *obj) {
        pdf_obj *bs = pdf_dict_get(ctx, obj, PDF_NAME(BS));
        if (!pdf_is_dict(ctx, bs))
            bs = pdf_dict_put_dict(ctx, obj, PDF_NAME(BS), 2);
        pdf_dict_put_int(ctx, bs, PDF_NAME(W), width);
        pdf_dict_del(ctx, obj, PDF_NAME(Border));
    });
}

int Annotation::getBorderStyle()
{
    fz_context *ctx = context();
    int style = VYX_BORDER_SOLID;
    fz_var(style);
    fz_try(ctx)
    {
        pdf_obj *s = pdf_dict_get(ctx, pdf_dict_get(ctx, body(), PDF_NAME(BS)), PDF_NAME(S));
        if (pdf_name_eq(ctx, s, PDF_NAME(D)))
            style = VYX_BORDER_DASHED;
        else if (pdf_name_eq(ctx, s, PDF_NAME(B)))
            style = VYX_BORDER_BEVELED;
        else if (pdf_name_eq(ctx, s, PDF_NAME(I)))
            style = VYX_BORDER_INSET;
        else if (pdf_name_eq(ctx, s, PDF_NAME(U)))
            style = VYX_BORDER_UNDERLINE;
    }
    fz_catch(ctx)
        style = VYX_BORDER_SOLID;
    return style;
}

bool Annotation::setBorderStyle(int style)
{
    pdf_obj *name = nullptr;
    switch (style) {
    case VYX_BORDER_SOLID: name = PDF_NAME(S); break;
    case VYX_BORDER_BEVELED: name = PDF_NAME(B); break;
    case VYX_BORDER_INSET: name = PDF_NAME(I); break;
    case VYX_BORDER_UNDERLINE: name = PDF_NAME(U); break;
    case VYX_BORDER_DASHED: name = PDF_NAME(D); break;
    default: return false;
    }
    return change("set border style", [name, style](fz_context *ctx, pdf_obj *obj) {
        pdf_obj *bs = pdf_dict_get(ctx, obj, PDF_NAME(BS));
        if (!pdf_is_dict(ctx, bs))
            bs = pdf_dict_put_dict(ctx, obj, PDF_NAME(BS), 2);
        pdf_dict_put(ctx, bs, PDF_NAME(S), name);
        if (style == VYX_BORDER_DASHED) {
            pdf_obj *dash = pdf_dict_put_array(ctx, bs, PDF_NAME(D), 1);
            pdf_array_push_int(ctx, dash, 3);
        } else {
            pdf_dict_del(ctx, bs, PDF_NAME(D));
        }
    });
}

int Annotation::intEntry(pdf_obj *name)
{
    fz_context *ctx = context();
    int value = 0;
    fz_var(value);
    fz_try(ctx)
        value = pdf_dict_get_int(ctx, body(), name);
    fz_catch(ctx)
        value = 0;
    return value;
}

int Annotation::getFlags()
{
    return intEntry(PDF_NAME(F));
}

bool Annotation::setFlags(int flags)
{
    return change("set flags", [flags](fz_context *ctx, pdf_obj *obj) { pdf_dict_put_int(ctx, obj, PDF_NAME(F), flags); },
                  Appearance::Keep);
}

QByteArray Annotation::getDate(int which)
{
    if (which != VYX_DATE_CREATION && which != VYX_DATE_MODIFICATION)
        return {};
    fz_context *ctx = context();
    pdf_obj *key = which == VYX_DATE_CREATION ? PDF_NAME(CreationDate) : PDF_NAME(M);
    const char *data = nullptr;
    size_t len = 0;
    fz_var(data);
    fz_var(len);
    fz_try(ctx)
    {
        pdf_obj *s = pdf_dict_get(ctx, body(), key);
        if (pdf_is_string(ctx, s))
            data = pdf_to_string(ctx, s, &len);
    }
    fz_catch(ctx)
        data = nullptr;
    return data ? QByteArray(data, qsizetype(len)) : QByteArray();
}

bool Annotation::setDate(int which, const char *pdfDate)
{
    if ((which != VYX_DATE_CREATION && which != VYX_DATE_MODIFICATION) || !pdfDate)
        return false;
    pdf_obj *key = which == VYX_DATE_CREATION ? PDF_NAME(CreationDate) : PDF_NAME(M);
    // Written byte for byte, so that the text reads back as it was given.
    return change("set date", [key, pdfDate](fz_context *ctx, pdf_obj *obj) {
        pdf_dict_put_drop(ctx, obj, key, pdf_new_string(ctx, pdfDate, std::strlen(pdfDate)));
    }, Appearance::Keep);
}

QByteArray Annotation::textOf(const char *key)
{
    fz_context *ctx = context();
    const char *text = nullptr;
    fz_var(text);
    fz_try(ctx)
        text = pdf_to_text_string(ctx, pdf_dict_gets(ctx, body(), key));
    fz_catch(ctx)
        text = nullptr;
    return text ? QByteArray(text) : QByteArray();
}

bool Annotation::putText(const char *where, const char *key, const char *utf8)
{
    if (!utf8)
        return false;
    // The contents of a free text are its drawn text; the other texts are not drawn.
    const Appearance appearance =
        std::strcmp(key, "Contents") == 0 && m_subtype == VYX_ANNOT_FREETEXT ? Appearance::RenewPlain : Appearance::Keep;
    return change(where, [key, utf8](fz_context *ctx, pdf_obj *obj) {
        if (*utf8)
            pdf_dict_puts_drop(ctx, obj, key, pdf_new_text_string(ctx, utf8));
        else
            pdf_dict_dels(ctx, obj, key);
    }, appearance);
}

namespace {

QList<uint> codePoints(const QByteArray &utf8)
{
    return QString::fromUtf8(utf8).toUcs4();
}

} // namespace

QList<uint> Annotation::getAuthor()
{
    return codePoints(textOf("T"));
}

bool Annotation::setAuthor(const char *utf8)
{
    return putText("set author", "T", utf8);
}

QList<uint> Annotation::getSubject()
{
    return codePoints(textOf("Subj"));
}

bool Annotation::setSubject(const char *utf8)
{
    return putText("set subject", "Subj", utf8);
}

QByteArray Annotation::getContents()
{
    return textOf("Contents");
}

bool Annotation::setContents(const char *utf8, int)
{
    return putText("set contents", "Contents", utf8);
}

QByteArray Annotation::getName()
{
    return textOf("NM");
}

bool Annotation::setName(const char *utf8)
{
    return putText("set name", "NM", utf8);
}

QByteArray Annotation::getExtraText()
{
    fz_context *ctx = context();
    const char *name = nullptr;
    fz_var(name);
    fz_try(ctx)
        name = pdf_to_name(ctx, pdf_dict_gets(ctx, body(), "IT"));
    fz_catch(ctx)
        name = nullptr;
    return name ? QByteArray(name) : QByteArray();
}

bool Annotation::setExtraText(const char *utf8)
{
    if (!utf8)
        return false;
    // The intent is a name.
    return change("set intent", [utf8](fz_context *ctx, pdf_obj *obj) {
        if (*utf8)
            pdf_dict_puts_drop(ctx, obj, "IT", pdf_new_name(ctx, utf8));
        else
            pdf_dict_dels(ctx, obj, "IT");
    }, Appearance::Keep);
}

IAnnotation *Annotation::getPopup()
{
    fz_context *ctx = context();
    pdf_obj *popup = nullptr;
    fz_var(popup);
    fz_try(ctx)
        popup = popupOf(ctx, body());
    fz_catch(ctx)
        popup = nullptr;
    return popup ? m_list->byBody(popup) : nullptr;
}

IAnnotation *Annotation::getInReplyTo()
{
    fz_context *ctx = context();
    pdf_obj *parent = nullptr;
    fz_var(parent);
    fz_try(ctx)
    {
        parent = pdf_dict_get(ctx, body(), PDF_NAME(IRT));
        parent = pdf_is_dict(ctx, parent) ? pdf_resolve_indirect(ctx, parent) : nullptr;
    }
    fz_catch(ctx)
        parent = nullptr;
    Annotation *answered = parent ? m_list->byBody(parent) : nullptr;
    return answered == this ? nullptr : answered;
}

bool Annotation::setPopup(IAnnotation *popup)
{
    Annotation *p = static_cast<Annotation *>(popup);
    if (!p || p == this || p->getSubtype() != VYX_ANNOT_POPUP || m_list->find(p->getHandle()) != p)
        return false;
    pdf_document *doc = m_list->page()->document()->pdf();
    pdf_obj *popupObj = p->body();
    return change("attach pop-up", [doc, popupObj](fz_context *ctx, pdf_obj *obj) {
        pdf_dict_put_drop(ctx, obj, PDF_NAME(Popup), refTo(ctx, doc, popupObj));
        pdf_dict_put_drop(ctx, popupObj, PDF_NAME(Parent), refTo(ctx, doc, obj));
    }, Appearance::Keep);
}

bool Annotation::setPopupRect(const PDSDK_FloatRect &rect)
{
    if (m_subtype != VYX_ANNOT_POPUP || !finiteRect(rect))
        return false;
    const fz_rect r = normalised(rect);
    return change("set pop-up rectangle",
                  [r](fz_context *ctx, pdf_obj *obj) { pdf_dict_put_rect(ctx, obj, PDF_NAME(Rect), r); },
                  Appearance::Keep);
}

bool Annotation::isOpen()
{
    fz_context *ctx = context();
    bool open = false;
    fz_var(open);
    fz_try(ctx)
        open = pdf_dict_get_bool(ctx, body(), PDF_NAME(Open));
    fz_catch(ctx)
        open = false;
    return open;
}

bool Annotation::setOpen(bool open)
{
    return change("set open",
                  [open](fz_context *ctx, pdf_obj *obj) { pdf_dict_put_bool(ctx, obj, PDF_NAME(Open), open); },
                  Appearance::Keep);
}

bool Annotation::beginFreeText(int plainText, int alignment)
{
    if (m_subtype != VYX_ANNOT_FREETEXT || alignment < 0 || alignment > 2)
        return false;
    return change("set up free text", [plainText, alignment](fz_context *ctx, pdf_obj *obj) {
        if (plainText) {
            // Rich text would take precedence over the plain contents in other readers.
            pdf_dict_del(ctx, obj, PDF_NAME(RC));
            pdf_dict_del(ctx, obj, PDF_NAME(DS));
        }
        pdf_dict_put_int(ctx, obj, PDF_NAME(Q), alignment);
    }, Appearance::Keep);
}

bool Annotation::endFreeText()
{
    if (m_subtype != VYX_ANNOT_FREETEXT)
        return false;
    return generateAppearance();
}

bool Annotation::setDefaultAppearance(const char *utf8Family, float size, unsigned int bgr)
{
    if (m_subtype != VYX_ANNOT_FREETEXT || !utf8Family || !std::isfinite(size) || size <= 0.0f)
        return false;
    const char *font = builtinFamily(QByteArray(utf8Family));
    if (!m_annot)
        return false;
    pdf_annot *annot = m_annot;
    const float color[3] = {(bgr & 0xFF) / 255.0f, ((bgr >> 8) & 0xFF) / 255.0f, ((bgr >> 16) & 0xFF) / 255.0f};
    const float *c = color;
    return change("set default appearance", [annot, font, size, c](fz_context *ctx, pdf_obj *) {
        pdf_set_annot_default_appearance(ctx, annot, font, size, 3, c);
    }, Appearance::RenewPlain);
}

bool Annotation::getTextColor(unsigned int *bgr)
{
    if (m_subtype != VYX_ANNOT_FREETEXT)
        return false;
    fz_context *ctx = context();
    const char *font = nullptr;
    float size = 0;
    int n = 0;
    float c[4] = {};
    fz_var(n);
    fz_try(ctx)
    {
        const char *da = pdf_to_str_buf(ctx, pdf_dict_get_inheritable(ctx, body(), PDF_NAME(DA)));
        pdf_parse_default_appearance(ctx, da, &font, &size, &n, c);
    }
    fz_catch(ctx)
        n = 0;
    if (n != 1 && n != 3 && n != 4)
        return false;
    if (bgr)
        *bgr = packColor(n, c);
    return true;
}

bool Annotation::setStampImage(const char *utf8Path, int length)
{
    if (m_subtype != VYX_ANNOT_STAMP || !utf8Path || length <= 0 || !m_annot)
        return false;
    const QByteArray path(utf8Path, length);
    // The page as the reader sees it: the picture is placed and stands upright there, however the page is turned.
    Page *page = m_list->page();
    const fz_matrix shown = page ? page->pageCtm() : fz_identity;
    const fz_matrix upright = fz_rotate(90.0f * float(page ? page->getRotation() : 0));
    fz_context *ctx = context();
    pdf_annot *annot = m_annot;
    pdf_obj *obj = body();
    const char *p = path.constData();
    fz_buffer *buf = nullptr;
    fz_image *image = nullptr;
    fz_display_list *list = nullptr;
    bool ok = true;
    fz_var(p);
    fz_var(buf);
    fz_var(image);
    fz_var(list);
    fz_var(ok);
    fz_try(ctx)
    {
        buf = fz_read_file(ctx, p);
        unsigned char *data = nullptr;
        const size_t len = fz_buffer_storage(ctx, buf, &data);
        // An SVG becomes a vector drawing; anything else must be an image the engine can decode.
        const size_t head = len < 1024 ? len : 1024;
        bool svg = false;
        for (size_t i = 0; i + 4 <= head && !svg; ++i)
            svg = fz_strncasecmp(reinterpret_cast<const char *>(data) + i, "<svg", 4) == 0;
        fz_rect rect = pdf_dict_get_rect(ctx, obj, PDF_NAME(Rect));
        float w = 0;
        float h = 0;
        if (svg) {
            list = fz_new_display_list_from_svg(ctx, buf, nullptr, nullptr, &w, &h);
        } else {
            // Made ready for the appearance stream, as a CMYK JPEG needs it (pdfimage_p.h).
            fz_image *read = fz_new_image_from_buffer(ctx, buf);
            fz_try(ctx)
                image = keepImageForPdf(ctx, read);
            fz_always(ctx)
                fz_drop_image(ctx, read);
            fz_catch(ctx)
                fz_rethrow(ctx);
            w = float(image->w);
            h = float(image->h);
        }
        if (!(w > 0 && h > 0))
            fz_throw(ctx, FZ_ERROR_GENERIC, "empty picture");
        // The picture fills the rectangle's width or height as the page is shown, its proportions kept, from the
        // top-left corner there.
        if (fz_is_empty_rect(rect))
            rect = fz_make_rect(0, 0, 64, 64);
        const fz_rect box = fz_transform_rect(rect, shown);
        const float s = fz_min((box.x1 - box.x0) / w, (box.y1 - box.y0) / h);
        const fz_rect fitted = fz_transform_rect(fz_make_rect(box.x0, box.y0, box.x0 + w * s, box.y0 + h * s),
                                                 fz_invert_matrix(shown));
        // A name outside the standard stamps: the engine then never draws its own stamp over the picture.
        pdf_dict_put_name(ctx, obj, PDF_NAME(Name), "Image");
        if (svg) {
            // The list is in MuPDF's space (y down) from 0, 0 to w, h; the form's box and matrix map it onto the
            // rectangle.
            pdf_set_annot_appearance_from_display_list(ctx, annot, "N", nullptr, fz_identity, list);
        } else {
            pdf_set_annot_stamp_image(ctx, annot, image);
        }
        // Turned back by the page's rotation, the appearance stands upright on the turned page; readers fit the
        // turned appearance into the rectangle.
        if (pdf_obj *normal = pdf_dict_getp(ctx, obj, "AP/N"))
            pdf_dict_put_matrix(ctx, normal, PDF_NAME(Matrix), upright);
        pdf_dict_put_rect(ctx, obj, PDF_NAME(Rect), fitted);
        // The fresh appearance shows the opacity set before the picture.
        pdf_obj *ca = pdf_dict_get(ctx, obj, PDF_NAME(CA));
        if (pdf_is_number(ctx, ca) && pdf_to_real(ctx, ca) < 1.0f)
            writeAppearanceOpacity(ctx, obj, fz_clamp(pdf_to_real(ctx, ca), 0.0f, 1.0f));
    }
    fz_always(ctx)
    {
        fz_drop_display_list(ctx, list);
        fz_drop_image(ctx, image);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx)
    {
        logCaught("stamp image");
        ok = false;
    }
    m_list->appearanceChanged();
    return ok;
}

bool Annotation::generateAppearance()
{
    // A free text whose paragraph was taken draws that paragraph (its rich text).
    if (m_subtype == VYX_ANNOT_FREETEXT) {
        if (Paragraph *para = madeParagraph())
            return writeRichAppearance(para);
    }
    return change("generate appearance", [](fz_context *, pdf_obj *) {});
}

bool Annotation::writeTextEntries(const char *plain, const char *rich, const char *font, float size,
                                  const float colour[3], const fz_rect &rect, const unsigned int *border)
{
    pdf_annot *annot = m_annot;
    const bool ownBorder = border != nullptr;
    const unsigned int borderColour = border ? *border : 0;
    return change("update from paragraph", [=](fz_context *ctx, pdf_obj *obj) {
        if (ownBorder)
            writeColor(ctx, obj, PDF_NAME(C), borderColour);
        // MuPDF drops the rich text when it sets the default appearance: that goes first.
        if (annot)
            pdf_set_annot_default_appearance(ctx, annot, font, size, 3, colour);
        pdf_dict_put_drop(ctx, obj, PDF_NAME(Contents), pdf_new_text_string(ctx, plain));
        pdf_dict_put_drop(ctx, obj, PDF_NAME(RC), pdf_new_text_string(ctx, rich));
        pdf_dict_del(ctx, obj, PDF_NAME(DS));
        pdf_dict_put_rect(ctx, obj, PDF_NAME(Rect), rect);
    }, Appearance::Keep);
}

AnnotList::AnnotList(Page *page) : m_page(page)
{
    sync();
}

Annotation *AnnotList::byIdentity(int num, pdf_obj *dict) const
{
    for (const auto &item : m_all) {
        if (num > 0 ? item->num() == num : item->num() <= 0 && item->getHandle() == dict)
            return item.get();
    }
    return nullptr;
}

Annotation *AnnotList::byBody(pdf_obj *dict) const
{
    for (Annotation *item : m_order) {
        if (dict && item->body() == dict)
            return item;
    }
    return nullptr;
}

void AnnotList::sync()
{
    fz_context *ctx = context();
    pdf_page *page = m_page->pdfPage();
    pdf_obj *pageObj = m_page->obj();
    // Collected first into plain arrays: no C++ object may be built inside fz_try. The page's /Annots gives the
    // order and also holds the pop-ups, which MuPDF leaves out of its list; MuPDF's list gives the parsed
    // annotations that appearances are made for.
    const int kMax = 100000;
    pdf_annot **parsed = nullptr;
    pdf_obj **parsedObjs = nullptr;
    pdf_obj **objs = nullptr;
    int *nums = nullptr;
    pdf_annot **annots = nullptr;
    int parsedCount = 0;
    int n = 0;
    fz_var(parsed);
    fz_var(parsedObjs);
    fz_var(objs);
    fz_var(nums);
    fz_var(annots);
    fz_var(parsedCount);
    fz_var(n);
    fz_try(ctx)
    {
        int total = 0;
        for (pdf_annot *a = page ? pdf_first_annot(ctx, page) : nullptr; a && total < kMax; a = pdf_next_annot(ctx, a))
            ++total;
        parsed = (pdf_annot **)fz_calloc(ctx, size_t(total) + 1, sizeof(pdf_annot *));
        parsedObjs = (pdf_obj **)fz_calloc(ctx, size_t(total) + 1, sizeof(pdf_obj *));
        for (pdf_annot *a = page ? pdf_first_annot(ctx, page) : nullptr; a && parsedCount < total;
             a = pdf_next_annot(ctx, a)) {
            parsed[parsedCount] = a;
            // MuPDF's annotation object is a reference to it: compared by the dictionary it leads to.
            parsedObjs[parsedCount] = pdf_resolve_indirect(ctx, pdf_annot_obj(ctx, a));
            ++parsedCount;
        }
        pdf_obj *arr = pdf_dict_get(ctx, pageObj, PDF_NAME(Annots));
        const int len = qMin(pdf_array_len(ctx, arr), kMax);
        objs = (pdf_obj **)fz_calloc(ctx, size_t(len) + 1, sizeof(pdf_obj *));
        nums = (int *)fz_calloc(ctx, size_t(len) + 1, sizeof(int));
        annots = (pdf_annot **)fz_calloc(ctx, size_t(len) + 1, sizeof(pdf_annot *));
        for (int i = 0; i < len; ++i) {
            pdf_obj *entry = pdf_array_get(ctx, arr, i);
            pdf_obj *dict = pdf_resolve_indirect(ctx, entry);
            if (!pdf_is_dict(ctx, dict) || pdf_name_eq(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Subtype)), PDF_NAME(Widget)))
                continue;
            bool seen = false;
            for (int k = 0; k < n && !seen; ++k)
                seen = objs[k] == dict;
            if (seen)
                continue;
            objs[n] = dict;
            nums[n] = pdf_is_indirect(ctx, entry) ? pdf_to_num(ctx, entry) : 0;
            for (int k = 0; k < parsedCount; ++k) {
                if (parsedObjs[k] == dict) {
                    annots[n] = parsed[k];
                    break;
                }
            }
            ++n;
        }
    }
    fz_catch(ctx)
    {
        logCaught("annotations");
    }
    for (auto &item : m_all)
        item->detach();
    m_order.clear();
    DocCore *core = m_page->document()->core().get();
    for (int i = 0; i < n; ++i) {
        // Known by its object number: its dictionary may be another one than when it was first seen.
        Annotation *a = byIdentity(nums[i], objs[i]);
        if (!a) {
            // An annotation met before on another page keeps its handle.
            pdf_obj *handle = nums[i] > 0 && core ? core->annotHandle(nums[i]) : nullptr;
            m_all.push_back(std::make_unique<Annotation>(this, annots[i], handle ? handle : objs[i], nums[i]));
            a = m_all.back().get();
        }
        a->attach(annots[i]);
        if (core)
            core->keepAnnotBody(static_cast<pdf_obj *>(a->getHandle()), a->num());
        m_order.push_back(a);
    }
    fz_free(ctx, parsed);
    fz_free(ctx, parsedObjs);
    fz_free(ctx, objs);
    fz_free(ctx, nums);
    fz_free(ctx, annots);
}

void AnnotList::appearanceChanged()
{
    m_page->annotationsChanged();
}

IAnnotation *AnnotList::getAt(int index)
{
    if (index < 0 || index >= int(m_order.size()))
        return nullptr;
    return m_order[size_t(index)];
}

IAnnotation *AnnotList::find(void *handle)
{
    for (Annotation *item : m_order) {
        if (item->getHandle() == handle)
            return item;
    }
    return nullptr;
}

IAnnotation *AnnotList::hitTest(const PDSDK_FloatPoint &point)
{
    for (Annotation *item : m_order) {
        if (item->hitTest(point))
            return item;
    }
    return nullptr;
}

IAnnotation *AnnotList::create(int subtype)
{
    enum pdf_annot_type type = PDF_ANNOT_UNKNOWN;
    pdf_page *page = m_page->pdfPage();
    if (!creatable(subtype, &type) || !page)
        return nullptr;
    fz_context *ctx = context();
    pdf_annot *annot = nullptr;
    fz_var(annot);
    fz_var(type);
    fz_var(subtype);
    fz_try(ctx)
    {
        annotsArrayOf(ctx, page->obj);
        // The engine's defaults for the kind; a pop-up gets none, it has no appearance of its own.
        annot = type == PDF_ANNOT_POPUP ? pdf_create_annot_raw(ctx, page, type) : pdf_create_annot(ctx, page, type);
    }
    fz_catch(ctx)
    {
        logCaught("create annotation");
        annot = nullptr;
    }
    if (!annot)
        return nullptr;
    pdf_obj *obj = pdf_resolve_indirect(ctx, pdf_annot_obj(ctx, annot));
    // The page keeps the annotation; the reference create returned is ours.
    pdf_drop_annot(ctx, annot);
    sync();
    appearanceChanged();
    return byBody(obj);
}

IAnnotation *AnnotList::insert(int index, void *handle)
{
    Document *document = m_page->document();
    DocCore *core = document->core().get();
    pdf_page *page = m_page->pdfPage();
    const int num = core ? core->annotBodyNum(static_cast<pdf_obj *>(handle)) : -1;
    if (num < 0 || !page || find(handle))
        return nullptr;
    fz_context *ctx = context();
    pdf_document *doc = document->pdf();
    pdf_obj *body = num > 0 ? currentObject(ctx, doc, num) : static_cast<pdf_obj *>(handle);
    if (!body)
        return nullptr;
    const int at = qBound(0, index, count());
    pdf_obj *pageObj = m_page->obj();
    // The entry of /Annots before which the body goes: the one of the annotation now at that index.
    pdf_obj *before = at < count() ? m_order[size_t(at)]->body() : nullptr;
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_obj *annots = annotsArrayOf(ctx, pageObj);
        if (indexIn(ctx, annots, body) >= 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "annotation is on the page already");
        int slot = before ? indexIn(ctx, annots, before) : -1;
        if (slot < 0)
            slot = pdf_array_len(ctx, annots);
        pdf_array_insert_drop(ctx, annots, refTo(ctx, doc, body), slot);
        pdf_obj *popup = popupOf(ctx, body);
        if (popup && indexIn(ctx, annots, popup) < 0)
            pdf_array_insert_drop(ctx, annots, refTo(ctx, doc, popup), slot + 1);
        pdf_dict_put(ctx, body, PDF_NAME(P), pageObj);
        if (popup)
            pdf_dict_put(ctx, popup, PDF_NAME(P), pageObj);
    }
    fz_catch(ctx)
    {
        logCaught("insert annotation");
        ok = false;
    }
    if (!ok)
        return nullptr;
    m_page->reloadAnnotations();
    return find(handle);
}

bool AnnotList::remove(void *handle)
{
    Annotation *item = static_cast<Annotation *>(find(handle));
    if (!item)
        return false;
    fz_context *ctx = context();
    pdf_obj *pageObj = m_page->obj();
    pdf_obj *body = item->body();
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        if (indexIn(ctx, pdf_dict_get(ctx, pageObj, PDF_NAME(Annots)), body) < 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "annotation not in the page's list");
        pdf_obj *annots = annotsArrayOf(ctx, pageObj);
        pdf_array_delete(ctx, annots, indexIn(ctx, annots, body));
        pdf_obj *popup = popupOf(ctx, body);
        const int popupAt = popup ? indexIn(ctx, annots, popup) : -1;
        if (popupAt >= 0)
            pdf_array_delete(ctx, annots, popupAt);
    }
    fz_catch(ctx)
    {
        logCaught("remove annotation");
        ok = false;
    }
    if (ok)
        m_page->reloadAnnotations();
    return ok;
}

void *copyAnnotBody(IDocument *document, IAnnotation *annotation)
{
    Document *target = asDocument(document);
    Annotation *source = static_cast<Annotation *>(annotation);
    pdf_document *doc = target ? target->pdf() : nullptr;
    DocCore *core = target ? target->core().get() : nullptr;
    if (!doc || !core || !source)
        return nullptr;
    fz_context *ctx = context();
    pdf_obj *body = source->body();
    pdf_obj *copy = nullptr;
    pdf_obj *grafted = nullptr;
    pdf_obj *ref = nullptr;
    pdf_obj *handle = nullptr;
    int num = 0;
    fz_var(copy);
    fz_var(grafted);
    fz_var(ref);
    fz_var(handle);
    fz_var(num);
    fz_try(ctx)
    {
        pdf_document *sourceDoc = pdf_get_bound_document(ctx, body);
        // The page link, the pop-up and a pop-up's parent belong to the source's place, not to the body.
        copy = pdf_copy_dict(ctx, body);
        pdf_dict_del(ctx, copy, PDF_NAME(P));
        pdf_dict_del(ctx, copy, PDF_NAME(Popup));
        pdf_dict_del(ctx, copy, PDF_NAME(Parent));
        if (sourceDoc == doc) {
            copyAppearances(ctx, doc, copy);
            ref = pdf_add_object(ctx, doc, copy);
        } else {
            // Grafting copies every object the body refers to (appearance streams and their resources).
            grafted = pdf_graft_object(ctx, doc, copy);
            ref = pdf_add_object(ctx, doc, grafted);
        }
        handle = pdf_resolve_indirect(ctx, ref);
        num = pdf_to_num(ctx, ref);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, grafted);
        pdf_drop_obj(ctx, copy);
    }
    fz_catch(ctx)
    {
        logCaught("copy annotation");
        handle = nullptr;
    }
    // The registry's reference keeps the copy alive until close, also while it is on no page.
    core->keepAnnotBody(handle, num);
    return handle;
}

} // namespace vyxengine

void *VYX_CopyAnnotBody(IDocument *document, IAnnotation *annotation)
{
    return vyxengine::copyAnnotBody(document, annotation);
}
