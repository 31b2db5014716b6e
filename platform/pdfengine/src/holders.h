#pragma once

#include "enginecontext.h"

extern "C" {
#include <mupdf/pdf.h>
}

#include <memory>

// One owner per MuPDF reference: the holder's destructor drops it. Drops never throw and accept null. After
// VYX_UnInit nothing can be dropped any more: a holder that outlives the context leaks its reference rather than
// touching freed memory.
namespace vyxengine {

struct DropDocument { void operator()(pdf_document *p) const { if (context()) fz_drop_document(context(), p ? &p->super : nullptr); } };
struct DropPage { void operator()(pdf_page *p) const { if (context()) fz_drop_page(context(), p ? &p->super : nullptr); } };
struct DropObj { void operator()(pdf_obj *p) const { if (context()) pdf_drop_obj(context(), p); } };
struct DropList { void operator()(fz_display_list *p) const { if (context()) fz_drop_display_list(context(), p); } };
struct DropPixmap { void operator()(fz_pixmap *p) const { if (context()) fz_drop_pixmap(context(), p); } };
struct DropFont { void operator()(fz_font *p) const { if (context()) fz_drop_font(context(), p); } };
struct DropFontDesc { void operator()(pdf_font_desc *p) const { if (context()) pdf_drop_font(context(), p); } };

using DocumentHolder = std::unique_ptr<pdf_document, DropDocument>;
using PageHolder = std::unique_ptr<pdf_page, DropPage>;
using ObjHolder = std::unique_ptr<pdf_obj, DropObj>;
using ListHolder = std::unique_ptr<fz_display_list, DropList>;
using PixmapHolder = std::unique_ptr<fz_pixmap, DropPixmap>;
using FontHolder = std::unique_ptr<fz_font, DropFont>;
using FontDescHolder = std::unique_ptr<pdf_font_desc, DropFontDesc>;

// Keeps a borrowed object.
inline ObjHolder keepObj(pdf_obj *obj)
{
    return ObjHolder(pdf_keep_obj(context(), obj));
}

} // namespace vyxengine
