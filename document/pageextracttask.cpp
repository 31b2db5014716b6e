#include "document/pageextracttask.h"

#include "app/toolutil.h"
#include "app/pdfcommon.h"
#include "document/pdfbase.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"

#include <pdfengine/idocument.h>
#include <pdfengine/pageorganizer.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>
#include <vector>

namespace {

constexpr int kSaveFlags = 14;
constexpr int kMaxNameLength = 155;

// Copies pages of source into a new document and writes it to path. False when anything was not written.
bool writePages(IPageOrganizer *source, const QList<int> &pages, const QString &path)
{
    auto doc = std::make_unique<PDFDocument>(nullptr);
    bool ok = doc->handle() && doc->handle()->initBlank(0, 1.0f, 1.0f);
    if (ok) {
        const std::vector<int> indices(pages.cbegin(), pages.cend());
        ok = source->copyPages(indices.data(), int(indices.size()), doc->handle());
    }
    if (ok) {
        for (int i = 0; i < pages.size(); ++i)
            doc->reloadPage(i);
        ok = doc->saveAs(path, kSaveFlags, 2, 16) == SaveResult::Saved;
    }
    doc->release();
    if (!ok)
        qWarning().noquote() << "extract pages: cannot write" << path;
    return ok;
}

} // namespace

DocExtractTask::DocExtractTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req) {}

QString DocExtractTask::rangeName(const QList<int> &pages)
{
    QStringList parts;
    int i = 0;
    while (i < pages.size()) {
        int j = i;
        while (j + 1 < pages.size() && pages.at(j + 1) == pages.at(j) + 1)
            ++j;
        parts.append(j == i ? QString::number(pages.at(i) + 1)
                            : QString::number(pages.at(i) + 1) + QLatin1Char('-') + QString::number(pages.at(j) + 1));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

QString DocExtractTask::freePath(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath() + QLatin1Char('/');
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString base = info.completeBaseName();
    QString candidate = path;
    while (QFileInfo::exists(candidate)) {
        base = ToolUtil::generateUnexistName(base);
        candidate = folder + base + suffix;
    }
    return candidate;
}

void DocExtractTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    auto *response = new DocExtractRspParam;
    *rsp = QSharedPointer<vyx::TaskRspParam>(response);
    const QSharedPointer<DocExtractReqParam> req = qSharedPointerDynamicCast<DocExtractReqParam>(m_req);
    if (!req)
        return;
    response->pages = req->pages;
    response->separate = req->separate;
    response->deleteAfter = req->deleteAfter;
    response->path = req->separate ? req->folder : QString();

    PDFDocument *doc = req->doc;
    const int pageCount = doc ? doc->pageCount() : 0;
    if (req->pages.isEmpty() || pageCount == 0)
        return;
    for (int page : req->pages) {
        if (page < 0 || page >= pageCount)
            return;
    }
    // The pages go out as the view shows them: their unsaved text edits are written into their content first, as a
    // save would.
    for (int page : req->pages) {
        if (PDFPage *wrapper = doc->getPage(page))
            wrapper->storeModify();
    }
    IPageOrganizer *organizer = doc->handle()->pageOrganizer();
    if (!organizer)
        return;

    // A restored tab works on a copy in the temporary folder, whose name says nothing: the files are named after the
    // user's file it stands for.
    const QString baseName = QFileInfo(PdfCommon::UserFilePath(doc->docInfo().filePath)).baseName();
    bool ok = true;
    if (req->separate) {
        if (!QFileInfo(req->folder).isDir()) {
            ok = false;
        } else {
            for (int page : req->pages) {
                // A long document name is cut, never the page part that tells the files apart.
                const QString end =
                    QStringLiteral(" page ") + QLatin1Char(' ') + QString::number(page + 1) + QStringLiteral(".pdf");
                const QString path = freePath(PDFBase::truncateFilePath(req->folder + QLatin1Char('/') + baseName + end,
                                                                        kMaxNameLength, int(end.size())));
                ok = writePages(organizer, {page}, path) && ok;
            }
        }
    } else {
        const QString tempDir = PdfCommon::TempDir();
        ToolUtil::mkPrivatePath(tempDir);
        // The user's range text is not trusted as part of a path: the name carries the validated pages instead.
        const QString path = freePath(PDFBase::truncateFilePath(
            tempDir + baseName + rangeName(req->pages) + QStringLiteral(" page") + QStringLiteral(".pdf"),
            kMaxNameLength));
        ok = writePages(organizer, req->pages, path);
        response->path = path;
    }
    organizer->release();
    response->success = ok;
}

void DocExtractTask::callback(int, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    const QSharedPointer<DocExtractRspParam> response = qSharedPointerDynamicCast<DocExtractRspParam>(rsp);
    if (response) {
        Q_EMIT finishTask(*response);
        return;
    }
    // Taken off the queue cancelled, without running.
    DocExtractRspParam cancelled;
    cancelled.cancelled = true;
    Q_EMIT finishTask(cancelled);
}
