#include "pdfengine/documentsave.h"

#include "document_p.h"
#include "filestream_p.h"
#include "pagerefs_p.h"
#include "pdfengine/pdsdktypes.h"
#include "pdfengine/vyxengine.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyxengine {

namespace {

const QString kSaveMarker = QStringLiteral(".vyxsave-");
// Leaves room for the dot, the marker and the random part within a file name of 255 bytes.
constexpr int kMaxTargetNameBytes = 200;
constexpr int kCreateAttempts = 8;

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file a save writes before renaming it over its target, locked while it exists, so that a clean-up in any
// process can tell it from one that a killed save left behind.
class SaveTempFile
{
public:
    SaveTempFile() = default;
    SaveTempFile(const SaveTempFile &) = delete;
    SaveTempFile &operator=(const SaveTempFile &) = delete;
    // Removes the file unless it was handed over by renamed().
    ~SaveTempFile()
    {
        if (m_fd < 0)
            return;
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
        ::close(m_fd);
    }

    // False with errno set when no file can be made in folder.
    bool create(const QString &folder, const QString &targetName)
    {
        QString name = targetName;
        while (QFile::encodeName(name).size() > kMaxTargetNameBytes)
            name.chop(1);
        const QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/.") + name + kSaveMarker) + "XXXXXX";
        for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
            QByteArray path = pattern;
            const int fd = ::mkostemp(path.data(), O_CLOEXEC);
            if (fd < 0)
                return false;
            // A clean-up may take the new, still unlocked file away before the lock is held: the name must
            // still lead to the locked file afterwards. Busy means a clean-up holds it right now.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
                ::close(fd);
                continue;
            }
            // Other lock errors (a file system without flock) leave the file unlocked; no clean-up removes it.
            struct stat opened;
            struct stat named;
            if (::fstat(fd, &opened) != 0 || ::lstat(path.constData(), &named) != 0 || !sameFile(opened, named)) {
                ::close(fd);
                continue;
            }
            m_fd = fd;
            m_path = path;
            return true;
        }
        errno = EEXIST;
        return false;
    }

    const QByteArray &path() const { return m_path; }
    int fd() const { return m_fd; }
    // The file now carries the target's name: nothing to remove; closing drops the lock.
    void renamed() { m_path.clear(); }

private:
    int m_fd = -1;
    QByteArray m_path;
};

// What an output over the locked file needs: MuPDF's own file output would remove the file and make a new one,
// which would leave the lock behind on the removed file.
struct FdOutputState
{
    int fd;
    const char *path;
    // Where the file was last cut short. An incremental write copies the original into the empty file and cuts
    // the file after the copy, so this is the length of the copy; -1 while nothing was cut.
    int64_t truncatedAt = -1;
    // errno of the write that failed; 0 while none did.
    int failedErrno = 0;
};

// An object of the file that MuPDF cannot read (one nested deeper than its parser goes): a whole write stops at it.
struct UnreadObject
{
    int num = 0;
    int gen = 0;
    QByteArray bytes; // from "num gen obj" to "endobj", as the file has them
};

enum class ObjectCheck { Readable, Unread, NotCopied };

// Whether MuPDF reads object num of the file; one it cannot read gets its bytes copied into object, when it is
// stored on its own (not in an object stream) and its end is found.
ObjectCheck checkObject(fz_context *ctx, pdf_document *doc, int num, UnreadObject *object)
{
    ObjectCheck check = ObjectCheck::Readable;
    fz_var(check);
    fz_try(ctx)
    {
        pdf_xref_entry *entry = pdf_get_xref_entry(ctx, doc, num);
        if (entry && !entry->obj && (entry->type == 'n' || entry->type == 'o')) {
            fz_try(ctx)
                pdf_drop_obj(ctx, pdf_load_object(ctx, doc, num));
            fz_catch(ctx)
                check = ObjectCheck::Unread;
        }
        if (check == ObjectCheck::Unread) {
            entry = pdf_get_xref_entry(ctx, doc, num);
            check = ObjectCheck::NotCopied;
            if (entry->type == 'n' && doc->file) {
                object->num = num;
                object->gen = entry->gen;
                fz_seek(ctx, doc->file, entry->ofs, SEEK_SET);
                unsigned char chunk[65536];
                qsizetype end = -1;
                while (end < 0) {
                    const size_t n = fz_read(ctx, doc->file, chunk, sizeof chunk);
                    if (n == 0)
                        break;
                    const qsizetype from = qMax<qsizetype>(0, object->bytes.size() - 5);
                    object->bytes.append(reinterpret_cast<const char *>(chunk), qsizetype(n));
                    end = object->bytes.indexOf("endobj", from);
                }
                // A repaired file's offsets may point at the white space before the object.
                qsizetype start = 0;
                while (start < end && std::strchr(" \t\r\n\f", object->bytes.at(start)) && object->bytes.at(start))
                    ++start;
                if (end >= 0 && object->bytes.mid(start).startsWith(QByteArray::number(num) + ' ')) {
                    object->bytes = object->bytes.mid(start, end + 6 - start);
                    check = ObjectCheck::Unread;
                }
            }
        }
    }
    fz_catch(ctx)
    {
        logCaught("check object");
        check = ObjectCheck::NotCopied;
    }
    return check;
}

// The objects the file stores that MuPDF cannot read, each with its bytes; false when there is none, or one of them
// cannot be copied, as a whole write could then not keep it.
bool findUnreadObjects(fz_context *ctx, pdf_document *doc, std::vector<UnreadObject> *found)
{
    const int count = pdf_xref_len(ctx, doc);
    for (int num = 1; num < count; ++num) {
        UnreadObject object;
        switch (checkObject(ctx, doc, num, &object)) {
        case ObjectCheck::Readable:
            break;
        case ObjectCheck::Unread:
            found->push_back(std::move(object));
            break;
        case ObjectCheck::NotCopied:
            VYX_LogPrint(QStringLiteral("save: object %1 cannot be read nor copied").arg(num));
            return false;
        }
    }
    return !found->empty();
}

// Whether the first size bytes of the file behind fd end with tail (never for an empty tail).
bool endsWith(int fd, int64_t size, const QByteArray &tail)
{
    if (tail.isEmpty() || size < tail.size())
        return false;
    QByteArray bytes(tail.size(), '\0');
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(size - tail.size() + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += n;
    }
    return bytes == tail;
}

// Writes all of data to fd; 0, or the errno of the write that failed (ENOSPC for one that wrote nothing).
int writeAll(int fd, const char *bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        bytes += n;
        size -= size_t(n);
    }
    return 0;
}

void fdWrite(fz_context *ctx, void *opaque, const void *data, size_t size)
{
    auto *state = static_cast<FdOutputState *>(opaque);
    if (const int error = writeAll(state->fd, static_cast<const char *>(data), size)) {
        state->failedErrno = error;
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot write: %s", std::strerror(error));
    }
}

void fdSeek(fz_context *ctx, void *opaque, int64_t offset, int whence)
{
    if (::lseek(static_cast<FdOutputState *>(opaque)->fd, off_t(offset), whence) < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek: %s", std::strerror(errno));
}

int64_t fdTell(fz_context *ctx, void *opaque)
{
    const off_t at = ::lseek(static_cast<FdOutputState *>(opaque)->fd, 0, SEEK_CUR);
    if (at < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot tell: %s", std::strerror(errno));
    return int64_t(at);
}

void fdTruncate(fz_context *ctx, void *opaque)
{
    const int fd = static_cast<FdOutputState *>(opaque)->fd;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(fd, at) != 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot truncate: %s", std::strerror(errno));
    static_cast<FdOutputState *>(opaque)->truncatedAt = int64_t(at);
}

// Signing reads back what was written; the writes are unbuffered, so the file by name holds them all.
fz_stream *fdAsStream(fz_context *ctx, void *opaque)
{
    return vyxengine::openFileStream(ctx, static_cast<FdOutputState *>(opaque)->path);
}

// An output that writes through the descriptor, leaving it open. Throws like any MuPDF constructor.
fz_output *newFdOutput(fz_context *ctx, FdOutputState *state)
{
    fz_output *out = fz_new_output(ctx, 64 * 1024, state, fdWrite, nullptr, nullptr);
    out->seek = fdSeek;
    out->tell = fdTell;
    out->truncate = fdTruncate;
    out->as_stream = fdAsStream;
    return out;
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
    int lastError() const override { return m_error; }
    void release() override { delete this; }

private:
    int saveImpl(const char *utf8Path, IPDF_Progress *progress);
    // Returns 0 for the failure: the reason is taken from errno.
    int failWithErrno()
    {
        m_error = VYX_SaveErrorOf(errno);
        return 0;
    }

    Document *m_document = nullptr;
    int m_flags = 0;
    int m_error = VYX_SAVE_ERROR_NONE;
};

// Appends to the whole file just written an update that holds the unread objects as the file had them: its
// cross-reference section continues the one written, its trailer the document's.
bool appendUnreadObjects(fz_context *ctx, pdf_document *doc, FdOutputState &state,
                         const std::vector<UnreadObject> &unread)
{
    const off_t end = ::lseek(state.fd, 0, SEEK_END);
    char tailBytes[1024];
    const off_t tailAt = qMax<off_t>(0, end - off_t(sizeof tailBytes));
    const ssize_t got = end > 0 ? ::pread(state.fd, tailBytes, size_t(end - tailAt), tailAt) : -1;
    if (got <= 0)
        return false;
    const QByteArray tail(tailBytes, qsizetype(got));
    const qsizetype mark = tail.lastIndexOf("startxref");
    if (mark < 0)
        return false;
    bool number = false;
    const qint64 previous = tail.mid(mark + 9).split('%').value(0).trimmed().toLongLong(&number);
    if (!number)
        return false;

    QByteArray update;
    QByteArray table = "xref\n";
    for (const UnreadObject &object : unread) {
        const qint64 at = qint64(end) + update.size();
        update += object.bytes + '\n';
        table += QByteArray::number(object.num) + " 1\n" +
                 QByteArray::number(at).rightJustified(10, '0') + ' ' +
                 QByteArray::number(object.gen).rightJustified(5, '0') + " n \n";
    }
    char *text = nullptr;
    pdf_obj *trailer = nullptr;
    fz_var(text);
    fz_var(trailer);
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_obj *current = pdf_trailer(ctx, doc);
        trailer = pdf_new_dict(ctx, doc, 6);
        pdf_dict_put_int(ctx, trailer, PDF_NAME(Size), pdf_xref_len(ctx, doc));
        for (pdf_obj *key : {PDF_NAME(Root), PDF_NAME(Info), PDF_NAME(ID), PDF_NAME(Encrypt)}) {
            if (pdf_obj *value = pdf_dict_get(ctx, current, key))
                pdf_dict_put(ctx, trailer, key, value);
        }
        pdf_dict_put_int(ctx, trailer, PDF_NAME(Prev), previous);
        size_t length = 0;
        text = pdf_sprint_obj(ctx, nullptr, 0, &length, trailer, 1, 1);
        table += "trailer\n" + QByteArray(text, qsizetype(length)) + "\nstartxref\n" +
                 QByteArray::number(qint64(end) + update.size()) + "\n%%EOF\n";
    }
    fz_always(ctx)
    {
        fz_free(ctx, text);
        pdf_drop_obj(ctx, trailer);
    }
    fz_catch(ctx)
    {
        logCaught("save unread objects");
        ok = false;
    }
    if (!ok)
        return false;
    update += table;
    if (const int error = writeAll(state.fd, update.constData(), size_t(update.size()))) {
        state.failedErrno = error;
        return false;
    }
    return true;
}

int DocumentSave::save(const char *utf8Path, IPDF_Pause *, IPDF_Progress *progress)
{
    m_error = VYX_SAVE_ERROR_NONE;
    const int result = saveImpl(utf8Path, progress);
    if (result != 1 && m_error == VYX_SAVE_ERROR_NONE)
        m_error = VYX_SAVE_ERROR_OTHER;
    return result;
}

int DocumentSave::saveImpl(const char *utf8Path, IPDF_Progress *progress)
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
    // Checked before anything reads the file: a read at offsets that no longer hold what they did may make MuPDF
    // repair the document over the other program's bytes, and a whole write would then mix them into the save.
    if (m_document->loadedFromFile() && !m_document->readsOpenedBytes()) {
        VYX_LogPrint(QStringLiteral("save: the file the document was opened from was changed; not saved to ") +
                     QString::fromUtf8(utf8Path));
        m_error = VYX_SAVE_ERROR_CHANGED;
        return 0;
    }
    const QString target = VYX_WriteTarget(QString::fromUtf8(utf8Path));
    const QFileInfo targetInfo(target);
    // The rename would replace a file its owner made read-only, which a save in place is refused.
    if (::access(QFile::encodeName(target).constData(), W_OK) != 0 && errno != ENOENT) {
        const int error = errno;
        VYX_LogPrint(QStringLiteral("save: the file may not be changed: ") + target);
        errno = error;
        return failWithErrno();
    }
    // Written beside the target and renamed over it: until the rename the old file is untouched.
    SaveTempFile temp;
    if (!temp.create(targetInfo.absolutePath(), targetInfo.fileName())) {
        const int error = errno;
        VYX_LogPrint(QStringLiteral("save: cannot create a file in ") + targetInfo.absolutePath() +
                     QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
        errno = error;
        return failWithErrno();
    }
    const QByteArray tempPath = temp.path();
    FdOutputState state{temp.fd(), tempPath.constData()};

    // A page taken out keeps its object for an undo: what still leads to it is taken off for the write (below), so
    // that no reader finds it. An update keeps the opened bytes as they are, as it does for every other change; a
    // whole write leaves out what nothing leads to. (A whole write of a file with object streams would unpack them
    // all: MuPDF does not write them, and such a file would grow several times over.)
    const bool pagesTakenOut = m_document->pagesTakenOut();
    int incremental = 0;
    fz_var(incremental);
    fz_try(ctx)
        incremental = (m_flags & VYX_SAVE_INCREMENTAL) && m_document->loadedFromFile()
                      && pdf_can_be_saved_incrementally(ctx, doc) && !doc->repair_attempted;
    fz_catch(ctx)
        incremental = 0;
    // The length MuPDF found at open: the update's offsets count on exactly these bytes before it.
    const int64_t originalSize = doc->file_size;
    if (originalSize <= 0)
        incremental = 0;

    // The update's /Prev must name the last section of the bytes copied in front of it: MuPDF moved its record of
    // it to the section an earlier incremental save wrote into its own file.
    if (incremental)
        doc->startxref = m_document->openedStartxref();

    pdf_write_options options = pdf_default_write_options;
    options.do_incremental = incremental;
    options.do_compress = (m_flags & VYX_SAVE_COMPRESS) ? 1 : 0;
    // Objects nothing leads to are left out of a whole write only after a page was taken out; never renumbered (a
    // higher level of collection), which would change object numbers in memory and break handles the program holds.
    options.do_garbage = pagesTakenOut && !incremental ? 1 : 0;
    options.do_encrypt = PDF_ENCRYPT_KEEP;
    // An incremental write into the empty file: MuPDF finds it differs from the original at the first bytes, copies
    // the original in one sequential pass and appends the update. A file that already held a copy would be compared
    // with the original in small seeks, which costs many times the copy.
    // A whole write with the unread objects standing in as false (MuPDF's null is no object): each comes back as
    // the file had it in an update appended after the write.
    const auto write = [&](const std::vector<UnreadObject> &unread) {
        fz_output *out = nullptr;
        fz_var(out);
        bool ok = true;
        fz_var(ok);
        // Written without what leads off the page tree; the document keeps it.
        DetachedPageRefs offTree;
        fz_try(ctx)
        {
            if (pagesTakenOut)
                offTree.detach(ctx, doc);
            for (const UnreadObject &object : unread)
                pdf_get_xref_entry(ctx, doc, object.num)->obj = PDF_FALSE;
            out = newFdOutput(ctx, &state);
            pdf_write_document(ctx, doc, out, &options);
            fz_close_output(ctx, out);
        }
        fz_always(ctx)
        {
            fz_drop_output(ctx, out);
            if (incremental)
                doc->startxref = m_document->openedStartxref();
            offTree.restore();
            for (const UnreadObject &object : unread) {
                pdf_xref_entry *entry = pdf_get_xref_entry_no_null(ctx, doc, object.num);
                if (entry && entry->obj == PDF_FALSE)
                    entry->obj = nullptr;
            }
        }
        fz_catch(ctx)
        {
            logCaught("save");
            ok = false;
        }
        return ok;
    };
    bool ok = write({});
    std::vector<UnreadObject> unread;
    if (!ok && !incremental && !state.failedErrno && findUnreadObjects(ctx, doc, &unread)) {
        VYX_LogPrint(QStringLiteral("save: %1 object(s) that cannot be read are kept as the file has them")
                         .arg(unread.size()));
        ok = ::ftruncate(state.fd, 0) == 0 && ::lseek(state.fd, 0, SEEK_SET) == 0;
        if (!ok)
            state.failedErrno = errno;
        ok = ok && write(unread) && appendUnreadObjects(ctx, doc, state, unread);
    }
    if (!ok) {
        // No write failed: what MuPDF gave up on is the document, not the disk.
        m_error = state.failedErrno ? VYX_SaveErrorOf(state.failedErrno) : VYX_SAVE_ERROR_DAMAGED;
        return 0;
    }
    // MuPDF copies the original up to the length it found at open and cuts the file there, with or without
    // changes to append. A copy of another length (the file was cut short since, or could not be read to its end)
    // would not fit the offsets of the update. Nor would a copy of the right length that does not end as the opened
    // bytes did: MuPDF finds an emptied original equal to the empty file and only extends that to the length, and a
    // file rewritten in place since yields other bytes.
    if (incremental &&
        (state.truncatedAt != originalSize || !endsWith(state.fd, originalSize, m_document->openedTail()))) {
        VYX_LogPrint(QStringLiteral("save: the original could not be copied as it was opened; not saved to ") + target);
        m_error = VYX_SAVE_ERROR_CHANGED;
        return 0;
    }
    if (progress && progress->checkCancel())
        return 0;

    ::fchmod(state.fd, 0644);
    VYX_KeepFileAttributes(state.fd, target);
    // On disk before it replaces the target, so a power cut leaves the old or the new file, never an empty one.
    if (::fsync(state.fd) != 0) {
        const int error = errno;
        VYX_LogPrint(QStringLiteral("save: cannot flush ") + QFile::decodeName(tempPath));
        errno = error;
        return failWithErrno();
    }
    if (std::rename(tempPath.constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        VYX_LogPrint(QStringLiteral("save: cannot replace ") + target);
        errno = error;
        return failWithErrno();
    }
    temp.renamed();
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

int VYX_SaveErrorOf(int errnoValue)
{
    switch (errnoValue) {
    case 0:
        return VYX_SAVE_ERROR_NONE;
    case EACCES:
    case EPERM:
    case EROFS:
        return VYX_SAVE_ERROR_PERMISSION;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return VYX_SAVE_ERROR_NO_SPACE;
    case ENOENT:
    case ENOTDIR:
        return VYX_SAVE_ERROR_GONE;
    case ENAMETOOLONG:
        return VYX_SAVE_ERROR_NAME_TOO_LONG;
    default:
        return VYX_SAVE_ERROR_OTHER;
    }
}

QString VYX_WriteTarget(const QString &path)
{
    QFileInfo info(path);
    // A loop of links ends somewhere: the kernel's own limit of hops.
    for (int hops = 0; hops < 40 && info.isSymLink(); ++hops)
        info = QFileInfo(info.symLinkTarget());
    return info.absoluteFilePath();
}

int VYX_CopyFileTo(const QString &source, const QString &target, bool replace)
{
    const auto fail = [](int error) {
        errno = error;
        return VYX_SaveErrorOf(error);
    };
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(errno);
    const auto closeIn = qScopeGuard([in] { ::close(in); });
    const QFileInfo targetInfo(target);
    vyxengine::SaveTempFile temp;
    if (!temp.create(targetInfo.absolutePath(), targetInfo.fileName()))
        return fail(errno);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            break;
        if (const int error = vyxengine::writeAll(temp.fd(), buffer, size_t(n)))
            return fail(error);
    }
    ::fchmod(temp.fd(), 0644);
    if (replace)
        VYX_KeepFileAttributes(temp.fd(), target);
    // On disk before it takes the name, so a power cut leaves the old file or the whole new one.
    if (::fsync(temp.fd()) != 0)
        return fail(errno);
    const QByteArray native = QFile::encodeName(target);
    if (replace) {
        if (std::rename(temp.path().constData(), native.constData()) != 0)
            return fail(errno);
        temp.renamed();
        return VYX_SAVE_ERROR_NONE;
    }
    if (::renameat2(AT_FDCWD, temp.path().constData(), AT_FDCWD, native.constData(), RENAME_NOREPLACE) == 0) {
        temp.renamed();
        return VYX_SAVE_ERROR_NONE;
    }
    // A file system without the flag: a hard link takes the name only while it is free, and the file beside goes.
    if (errno != EINVAL || ::link(temp.path().constData(), native.constData()) != 0)
        return fail(errno);
    return VYX_SAVE_ERROR_NONE;
}

void VYX_KeepFileAttributes(int fd, const QString &target)
{
    struct stat old;
    struct stat now;
    if (::stat(QFile::encodeName(target).constData(), &old) != 0 || ::fstat(fd, &now) != 0)
        return;
    // The owner first: a change of owner clears the set-user-ID and set-group-ID bits that the mode then sets.
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        const int error = errno;
        // An owner may give its file any group it belongs to, a folder's shared group for one.
        if (now.st_gid != old.st_gid)
            ::fchown(fd, uid_t(-1), old.st_gid);
        ::fstat(fd, &now);
        VYX_LogPrint(QStringLiteral("save: %1 has owner %2 and group %3 now, %4 and %5 before: %6")
                         .arg(target)
                         .arg(now.st_uid)
                         .arg(now.st_gid)
                         .arg(old.st_uid)
                         .arg(old.st_gid)
                         .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    ::fchmod(fd, old.st_mode & 07777);
}

int VYX_RemoveStaleSaveFiles(const QString &folder)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.vyxsave-[A-Za-z0-9]{6}$"));
    int removed = 0;
    QDirIterator it(folder, {QStringLiteral(".*") + vyxengine::kSaveMarker + QStringLiteral("*")},
                    QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!pattern.match(it.fileName()).hasMatch())
            continue;
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Only the user's own regular file, only while no save holds it, and only while the name still leads to
        // the file that is locked: the lock is held across the unlink, so a save cannot take it meanwhile.
        struct stat opened;
        struct stat named;
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(native.constData(), &named) == 0 &&
            vyxengine::sameFile(opened, named) && ::unlink(native.constData()) == 0) {
            ++removed;
            VYX_LogPrint(QStringLiteral("removed the file of an interrupted save: ") + path);
        }
        ::close(fd);
    }
    return removed;
}
