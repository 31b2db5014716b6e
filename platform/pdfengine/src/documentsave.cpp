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
    // An incremental save into the new, empty file: MuPDF first copies the bytes it opened the document from, then
    // appends the changes. (A file that already held those bytes would be compared with them in small seeks, which
    // costs far more than the copy.)
    qint64 originalSize = incremental ? qint64(doc->file_size) : 0;
    fz_var(originalSize);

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
    // Never let a file shorter than the original replace the target: an increment must come after a full copy.
    if (incremental && QFileInfo(temp.fileName()).size() < originalSize) {
        VYX_LogPrint(QStringLiteral("save: the incremental file is shorter than the original"));
        return 0;
    }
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
