#include "pdfengine/documentsave.h"

#include "document_p.h"
#include "pdfengine/pdsdktypes.h"
#include "pdfengine/vyxengine.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>
#include <cstring>

namespace vyxengine {

namespace {

bool syncFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Copies the bytes MuPDF opened the document from, so that an incremental update can be appended to them.
bool copyOriginal(fz_context *ctx, pdf_document *doc, const char *to)
{
    fz_output *out = nullptr;
    fz_var(out);
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        fz_stream *file = doc->file;
        if (!file)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the document has no file");
        out = fz_new_output_with_path(ctx, to, 0);
        fz_seek(ctx, file, 0, SEEK_SET);
        unsigned char buffer[64 * 1024];
        size_t n;
        while ((n = fz_read(ctx, file, buffer, sizeof buffer)) > 0)
            fz_write_data(ctx, out, buffer, n);
        fz_close_output(ctx, out);
    }
    fz_always(ctx)
        fz_drop_output(ctx, out);
    fz_catch(ctx)
    {
        logCaught("copy for incremental save");
        ok = false;
    }
    return ok;
}

class DocumentSave final : public IDocumentSave
{
public:
    bool init(IDocument *document, int flags) override
    {
        m_document = asDocument(document);
        m_flags = flags;
        return m_document && m_document->pdf();
    }

    int save(const char *utf8Path, IPDF_Pause *, IPDF_Progress *progress) override;
    void release() override { delete this; }

private:
    Document *m_document = nullptr;
    int m_flags = 0;
};

int DocumentSave::save(const char *utf8Path, IPDF_Pause *, IPDF_Progress *progress)
{
    fz_context *ctx = context();
    pdf_document *doc = m_document ? m_document->pdf() : nullptr;
    if (!doc || !ctx || !utf8Path || !*utf8Path)
        return 0;
    if (progress) {
        if (progress->checkCancel())
            return 0;
        progress->setTotal(1);
    }
    const QString target = QFileInfo(QString::fromUtf8(utf8Path)).absoluteFilePath();
    const QFileInfo targetInfo(target);
    // Written beside the target and renamed over it: until the rename the old file is untouched.
    QTemporaryFile temp(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName()
                        + QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        VYX_LogPrint(QStringLiteral("save: cannot create a file in ") + targetInfo.absolutePath() + QStringLiteral(": ")
                     + temp.errorString());
        return 0;
    }
    temp.close();
    const QByteArray tempPath = QFile::encodeName(temp.fileName());

    int incremental = 0;
    fz_var(incremental);
    fz_try(ctx)
        incremental = (m_flags & VYX_SAVE_INCREMENTAL) && m_document->loadedFromFile()
                      && pdf_can_be_saved_incrementally(ctx, doc) && !doc->repair_attempted;
    fz_catch(ctx)
        incremental = 0;
    if (incremental && !copyOriginal(ctx, doc, tempPath.constData()))
        incremental = 0;

    pdf_write_options options = pdf_default_write_options;
    options.do_incremental = incremental;
    options.do_compress = (m_flags & VYX_SAVE_COMPRESS) ? 1 : 0;
    // No garbage collection: it renumbers objects in memory, which would break handles the program holds.
    options.do_garbage = 0;
    options.do_encrypt = PDF_ENCRYPT_KEEP;
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
        pdf_save_document(ctx, doc, tempPath.constData(), &options);
    fz_catch(ctx)
    {
        logCaught("save");
        ok = false;
    }
    if (!ok)
        return 0;
    if (progress && progress->checkCancel())
        return 0;

    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (targetInfo.exists())
        permissions = QFile::permissions(target);
    QFile::setPermissions(temp.fileName(), permissions);
    // On disk before it replaces the target, so a power cut leaves the old or the new file, never an empty one.
    if (!syncFile(tempPath)) {
        VYX_LogPrint(QStringLiteral("save: cannot flush ") + temp.fileName());
        return 0;
    }
    if (std::rename(tempPath.constData(), QFile::encodeName(target).constData()) != 0) {
        VYX_LogPrint(QStringLiteral("save: cannot replace ") + target);
        return 0;
    }
    temp.setAutoRemove(false);
    if (progress)
        progress->setDone(1);
    return 1;
}

} // namespace

} // namespace vyxengine

IDocumentSave *VYX_CreateDocumentSave()
{
    return new vyxengine::DocumentSave();
}
