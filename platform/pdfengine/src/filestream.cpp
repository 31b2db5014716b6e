#include "filestream_p.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace vyxengine {

namespace {

// MuPDF's own file stream: a FILE read in blocks of this size, seeked with fseeko.
struct FileState
{
    FILE *file;
    unsigned char buffer[4096];
};

int nextFile(fz_context *ctx, fz_stream *stm, size_t)
{
    auto *state = static_cast<FileState *>(stm->state);
    const size_t n = std::fread(state->buffer, 1, sizeof state->buffer, state->file);
    if (n < sizeof state->buffer && std::ferror(state->file))
        fz_throw(ctx, FZ_ERROR_GENERIC, "read error: %s", std::strerror(errno));
    stm->rp = state->buffer;
    stm->wp = state->buffer + n;
    stm->pos += int64_t(n);
    if (n == 0)
        return EOF;
    return *stm->rp++;
}

void seekFile(fz_context *ctx, fz_stream *stm, int64_t offset, int whence)
{
    auto *state = static_cast<FileState *>(stm->state);
    if (::fseeko(state->file, off_t(offset), whence) < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek: %s", std::strerror(errno));
    stm->pos = int64_t(::ftello(state->file));
    stm->rp = state->buffer;
    stm->wp = state->buffer;
}

void dropFile(fz_context *ctx, void *opaque)
{
    auto *state = static_cast<FileState *>(opaque);
    if (std::fclose(state->file) < 0)
        fz_warn(ctx, "close error: %s", std::strerror(errno));
    fz_free(ctx, state);
}

// Takes own, a descriptor of the stream's alone, closed with the stream (or here when none can be made).
fz_stream *streamOn(fz_context *ctx, int own)
{
    FILE *file = ::fdopen(own, "rb");
    if (!file) {
        const int saved = errno;
        ::close(own);
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot open file: %s", std::strerror(saved));
    }
    FileState *state = nullptr;
    fz_try(ctx)
        state = fz_malloc_struct(ctx, FileState);
    fz_catch(ctx)
    {
        std::fclose(file);
        fz_rethrow(ctx);
    }
    state->file = file;
    // fz_new_stream drops the state, and so closes the file, when it cannot make the stream.
    fz_stream *stm = fz_new_stream(ctx, state, nextFile, dropFile);
    stm->seek = seekFile;
    return stm;
}

} // namespace

fz_stream *openFileStream(fz_context *ctx, const char *utf8Path)
{
    const int own = ::open(utf8Path, O_RDONLY | O_CLOEXEC);
    if (own < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot open file '%s': %s", utf8Path, std::strerror(errno));
    return streamOn(ctx, own);
}

namespace {

pdf_document *openPdfStream(fz_context *ctx, fz_stream *stm)
{
    pdf_document *doc = nullptr;
    fz_var(doc);
    fz_try(ctx)
        doc = pdf_open_document_with_stream(ctx, stm);
    fz_always(ctx)
        fz_drop_stream(ctx, stm);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return doc;
}

} // namespace

pdf_document *openPdfFile(fz_context *ctx, const char *utf8Path)
{
    return openPdfStream(ctx, openFileStream(ctx, utf8Path));
}

fz_document *openAnyDocument(fz_context *ctx, const char *utf8Path)
{
    // A kind that opens by name itself (a folder of pages, a book that reads its pictures beside it) keeps doing
    // so; a PDF or a picture is one stream.
    const fz_document_handler *handler = fz_recognize_document(ctx, utf8Path);
    if (handler && handler->open && handler != fz_recognize_document(ctx, ".pdf"))
        return fz_open_document(ctx, utf8Path);
    fz_stream *stm = openFileStream(ctx, utf8Path);
    fz_document *doc = nullptr;
    fz_var(doc);
    fz_try(ctx)
        doc = fz_open_document_with_stream(ctx, utf8Path, stm);
    fz_always(ctx)
        fz_drop_stream(ctx, stm);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return doc;
}

} // namespace vyxengine
