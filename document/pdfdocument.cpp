#include "document/pdfdocument.h"

#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "document/pdfpage.h"
#include "document/pdfpause.h"
#include "document/pdfprogress.h"

#include <pagelayout/renderutil.h>
#include <pdfengine/documentsave.h>
#include <pdfengine/idocument.h>
#include <pdfengine/ipage.h>

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {
constexpr int kScanProbePages = 5;
std::atomic<int> liveDocuments{0};

// The program's codes are the engine's numbers; the cast keeps a code the engine adds later unchanged.
static_assert(int(OpenResult::Opened) == VYX_OPEN_OK && int(OpenResult::Damaged) == VYX_OPEN_DAMAGED &&
              int(OpenResult::Unreadable) == VYX_OPEN_UNREADABLE &&
              int(OpenResult::NeedPassword) == VYX_OPEN_PASSWORD &&
              int(OpenResult::Certificate) == VYX_OPEN_CERTIFICATE);

OpenResult toOpenResult(VYX_OpenResult engineResult)
{
    return static_cast<OpenResult>(int(engineResult));
}
} // namespace

PDFDocument::PDFDocument(QObject *parent) : QObject(parent), m_document(VYX_CreateDocument())
{
    ++liveDocuments;
}

PDFDocument::~PDFDocument()
{
    --liveDocuments;
    // The engine side was released by release(); only the wrappers are left.
    qDeleteAll(m_pages);
}

OpenResult PDFDocument::open(const QString &path, const QString &password)
{
    if (!m_document)
        return OpenResult::Damaged;
    // Taken before the engine reads the file, so that a change made during the open counts as a change.
    m_baseStamp = PdfCommon::FileStampOf(path);
    // A save killed in this folder can only be noticed when the folder is visited.
    VYX_RemoveStaleSaveFiles(QFileInfo(path).absolutePath());
    const QByteArray utf8Path = path.toUtf8();
    const QByteArray utf8Password = password.toUtf8();
    // Read from a private copy: a program that rewrites the file meanwhile cannot mix its bytes into this document.
    return toOpenResult(password.isEmpty()
                            ? m_document->open(utf8Path.constData(), VYX_OPEN_SNAPSHOT)
                            : m_document->open(utf8Path.constData(), utf8Password.constData(), VYX_OPEN_SNAPSHOT));
}

void PDFDocument::setDocInfo(const PdfDocInfo &info)
{
    m_docInfo = info;
    if (!m_file.isOpen())
        m_file.setFileName(info.filePath);
}

void PDFDocument::followPageCount()
{
    // The record's count is what the properties show: it follows every page inserted or removed.
    if (m_document && m_document->isOpened())
        m_docInfo.pageCount = m_document->getPageCount();
}

void PDFDocument::adopt(PDFPage *page)
{
    if (page)
        page->m_owner = this;
}

void PDFDocument::disown(PDFPage *page)
{
    if (page)
        page->m_owner = nullptr;
}

IPage *PDFDocument::enginePageOf(const PDFPage *page) const
{
    if (!m_document || !m_document->isOpened())
        return nullptr;
    const qsizetype index = m_pages.indexOf(const_cast<PDFPage *>(page));
    return index < 0 ? nullptr : m_document->pageAt(int(index));
}

void PDFDocument::bindPageHandles()
{
    for (PDFPage *page : std::as_const(m_pages)) {
        if (page)
            page->handle();
    }
}

QList<PDSDK_PageInfo> PDFDocument::readPageInfos(int first, int count) const
{
    if (!m_document || !m_document->isOpened())
        return {};
    return m_document->getPageInfos(first, count);
}

bool PDFDocument::applyPageInfos(int first, const QList<PDSDK_PageInfo> &infos, const QList<PDFPage *> &pages)
{
    const double scale = RenderUtil::winDpiScale();
    bool changed = false;
    for (int i = 0; i < infos.size(); ++i) {
        PDFPage *page = getPage(first + i);
        if (!page || page->sizeKnown() || (i < pages.size() && pages.at(i) != page))
            continue;
        const PDSDK_PageInfo &info = infos.at(i);
        const double width = info.width * scale;
        const double height = info.height * scale;
        changed = changed || !qFuzzyCompare(width, page->width()) || !qFuzzyCompare(height, page->height());
        page->setPageInfo(info);
        page->setSize(width, height);
    }
    return changed;
}

bool PDFDocument::ensurePageSizes(int first, int last)
{
    first = qMax(0, first);
    last = qMin(last, int(m_pages.size()) - 1);
    // Only the run between the first and last unknown size is read.
    while (first <= last && m_pages.at(first) && m_pages.at(first)->sizeKnown())
        ++first;
    while (last >= first && m_pages.at(last) && m_pages.at(last)->sizeKnown())
        --last;
    if (first > last)
        return false;
    return applyPageInfos(first, readPageInfos(first, last - first + 1), {});
}

int PDFDocument::firstUnknownSize(int from) const
{
    for (int i = qMax(0, from); i < m_pages.size(); ++i)
        if (m_pages.at(i) && !m_pages.at(i)->sizeKnown())
            return i;
    return -1;
}

int PDFDocument::loadedPageCount() const
{
    return int(std::count_if(m_pages.cbegin(), m_pages.cend(),
                             [](const PDFPage *page) { return page && page->loadedHandle(); }));
}

void PDFDocument::addPage(PDFPage *page)
{
    adopt(page);
    m_pages.append(page);
}

void PDFDocument::insertPage(int index, PDFPage *page)
{
    adopt(page);
    m_pages.insert(qBound(0, index, int(m_pages.size())), page);
    followPageCount();
}

PDFPage *PDFDocument::getPage(int index) const
{
    if (index < 0 || index >= m_pages.size())
        return nullptr;
    return m_pages.at(index);
}

void PDFDocument::removePage(int index, bool *modified)
{
    if (index < 0 || index >= m_pages.size())
        return;
    PDFPage *page = m_pages.takeAt(index);
    followPageCount();
    if (!page)
        return;
    if (modified)
        *modified = page->isModified();
    page->release();
    delete page;
}

void PDFDocument::fetchPage(PDFPage *page)
{
    m_pages.removeOne(page);
    followPageCount();
    disown(page);
}

void PDFDocument::deletePage(PDFPage *page)
{
    m_pages.removeOne(page);
    followPageCount();
    delete page;
}

void PDFDocument::reindexPages()
{
    for (int i = 0; i < m_pages.size(); ++i) {
        if (m_pages.at(i))
            m_pages.at(i)->setPageIndex(i);
    }
}

int PDFDocument::pageCount() const
{
    return m_document && m_document->isOpened() ? m_document->getPageCount() : 0;
}

PDFPage *PDFDocument::reloadPage(int index)
{
    if (!m_document)
        return nullptr;
    IPage *enginePage = m_document->pageAt(index);
    // No page there any more: keep the list as it is rather than wrap nothing.
    if (!enginePage)
        return nullptr;
    bool modified = false;
    if (index >= 0 && index < m_pages.size()) {
        PDFPage *old = m_pages.takeAt(index);
        if (old) {
            modified = old->isModified();
            old->release();
            delete old;
        }
    }
    auto *page = new PDFPage(enginePage, nullptr);
    page->setPageIndex(index);
    const double scale = RenderUtil::winDpiScale();
    page->setSize(enginePage->width() * scale, enginePage->height() * scale);
    page->setModified(modified);
    insertPage(index, page);
    return page;
}

bool PDFDocument::detectsDocIsScanned() const
{
    const int count = pageCount();
    if (count == 0)
        return false;
    const int probe = qMin(count, kScanProbePages);
    int emptyPages = 0;
    for (int i = 0; i < probe; ++i) {
        IPage *page = m_document->pageAt(i);
        if (!page)
            continue;
        page->parse();
        const int objects = page->countPageObjects();
        if (objects == 0) {
            ++emptyPages;
            continue;
        }
        if (objects < 0)
            continue;
        for (int k = 0; k < objects; ++k) {
            IPageObject *object = page->getPageObject(k);
            if (!object)
                continue;
            const int kind = object->getKind();
            object->release();
            if (kind != VYX_PAGEOBJ_IMAGE && kind != VYX_PAGEOBJ_FORM)
                return false;
        }
    }
    return emptyPages != probe;
}

bool PDFDocument::isCopyTextPermission() const
{
    const quint32 permissions = m_document && m_document->isOpened() ? m_document->getPermissions() : 0;
    qInfo().noquote() << "PDFDocument::isCopyTextPermission" << permissions;
    return permissions & PdfDocInfo::CopyBit;
}

quint32 PDFDocument::permissions() const
{
    return m_document && m_document->isOpened() ? m_document->getPermissions() : 0;
}

bool PDFDocument::hasFullAccess() const
{
    return m_document && m_document->isOpened() && m_document->hasFullAccess();
}

int PDFDocument::checkPermission(const QString &password)
{
    if (!m_document)
        return 0;
    const QByteArray utf8 = password.toUtf8();
    return m_document->checkPermissionPassword(utf8.constData(), int(utf8.size()), 1);
}

bool PDFDocument::storeModify()
{
    bool ok = true;
    for (int i = 0; i < pageCount(); ++i) {
        if (PDFPage *page = getPage(i))
            ok = page->storeModify() && ok;
    }
    return ok;
}

QList<int> PDFDocument::parsedPages() const
{
    QList<int> pages;
    for (int i = 0; i < m_pages.size(); ++i) {
        PDFPage *page = m_pages.at(i);
        if (page && page->loadedHandle() && page->loadedHandle()->isParsed())
            pages.append(i);
    }
    return pages;
}

qint64 PDFDocument::parsedPageMemory() const
{
    qint64 total = 0;
    for (int index : parsedPages())
        total += qint64(m_pages.at(index)->memory());
    return total;
}

SaveResult PDFDocument::save(QString &errorText, int &errorCode, int flags, int, int, SaveError *error)
{
    const QString target = VYX_WriteTarget(m_docInfo.filePath);
    // Only an existing file is opened: opening makes a missing one, an empty file the copy would then be kept
    // beside instead of taking its place.
    if (!m_file.isOpen() && QFileInfo::exists(target) &&
        !m_file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        qWarning().noquote() << "file status cannot save:" << m_docInfo.filePath << m_file.errorString();
        errorText = m_file.errorString();
        errorCode = m_file.error();
        if (error)
            *error = m_file.error() == QFileDevice::OpenError ? SaveError::Permission : SaveError::Other;
        return SaveResult::Failed;
    }
    // At close the copy is renamed into the file's folder: a folder that will not take it fails the save now.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    if (::access(folder.constData(), W_OK | X_OK) != 0) {
        const int reason = errno;
        qWarning().noquote() << "file folder cannot take the saved file:" << m_docInfo.filePath;
        errorText = QString::fromLocal8Bit(std::strerror(reason));
        errorCode = reason;
        if (error)
            *error = SaveError(VYX_SaveErrorOf(reason));
        return SaveResult::Failed;
    }
    const SaveResult result = saveAs(PdfCommon::PrefixFilePath(m_docInfo.filePath, PdfCommon::SavePrefix), flags, 0,
                                     0, error);
    // The working copy's folder is the program's, not the file's: its loss is no missing folder of the user's,
    // and its full disk may not be the file's.
    if (result != SaveResult::Saved && error && *error == SaveError::Gone)
        *error = SaveError::Other;
    if (result != SaveResult::Saved && error && *error == SaveError::NoSpace)
        *error = SaveError::WorkFolderFull;
    // The file's folder was found writable above: what refused is the program's own folder.
    if (result != SaveResult::Saved && error && *error == SaveError::Permission)
        *error = SaveError::WorkFolderUnwritable;
    if (result == SaveResult::Saved) {
        m_wroteWorkingCopy = true;
        PdfCommon::SetCopyStamp(m_docInfo.filePath, m_baseStamp);
        // A start after a crash offers the auto-save copy for reopening: one older than this save would bring back
        // an older state.
        dropOwnAutoSaveCopy();
    }
    return result;
}

SaveResult PDFDocument::saveAs(const QString &path, int flags, int, int, SaveError *error)
{
    if (error)
        *error = SaveError::Other;
    if (!m_document)
        return SaveResult::Failed;
    // Edits that cannot be written fail the save: a file without them would be reported saved.
    if (!storeModify()) {
        if (error)
            *error = SaveError::Damaged;
        return SaveResult::Failed;
    }

    IDocumentSave *saver = VYX_CreateDocumentSave();
    if (!saver)
        return SaveResult::Failed;
    SaveResult result = SaveResult::Failed;
    if (saver->init(m_document, flags)) {
        // A save is never paused.
        PDFPause pause(0);
        pause.noPause = true;
        PDFProgress progress;
        const QDateTime now = QDateTime::currentDateTime();
        m_docInfo.infoMap.insert(PdfDocInfo::ModificationDate, now);
        if (!m_file.isOpen())
            m_file.setFileName(m_docInfo.filePath);
        m_document->setModDate(PdfCommon::DateTimeAppToPdf(now).constData());
        VYX_RemoveStaleSaveFiles(QFileInfo(path).absolutePath());
        if (saver->save(path.toUtf8().constData(), &pause, &progress) == 1)
            result = SaveResult::Saved;
        if (error)
            *error = SaveError(saver->lastError());
    }
    saver->release();
    if (result == SaveResult::Saved)
        noteWritten(path);
    return result;
}

void PDFDocument::noteWorkingCopyDone()
{
    m_wroteWorkingCopy = false;
    m_baseStamp = PdfCommon::FileStampOf(m_docInfo.filePath);
}

void PDFDocument::noteWritten(const QString &path)
{
    const QString written = QFileInfo(path).absoluteFilePath();
    const QString key = PdfCommon::FileKey(m_docInfo.filePath);
    if (written == QFileInfo(PdfCommon::TempDir() + PdfCommon::AutoSavePrefix + key).absoluteFilePath()) {
        m_wroteAutoSaveCopy = true;
        m_autoSaveStamp = PdfCommon::FileStampOf(written);
        // A save of the restored copy asks when the file changed after this base. The stamp of an earlier run's
        // working copy, still waiting for its restore, stays: it tells about that copy.
        if (m_wroteWorkingCopy || !QFileInfo::exists(PdfCommon::TempDir() + PdfCommon::SavePrefix + key))
            PdfCommon::SetCopyStamp(m_docInfo.filePath, m_baseStamp);
    } else if (VYX_WriteTarget(written) == VYX_WriteTarget(m_docInfo.filePath)) {
        // The file now holds this document as it is: the working copy this document wrote before is older and must
        // not replace it at close; the file as written is what later copies are based on. A copy of an earlier run
        // stays for the restore at start.
        if (m_wroteWorkingCopy)
            QFile::remove(PdfCommon::TempDir() + PdfCommon::SavePrefix + key);
        m_wroteWorkingCopy = false;
        dropOwnAutoSaveCopy();
        m_baseStamp = PdfCommon::FileStampOf(written);
    }
}

void PDFDocument::dropOwnAutoSaveCopy()
{
    if (!m_wroteAutoSaveCopy)
        return;
    m_wroteAutoSaveCopy = false;
    const QString autoCopy = PdfCommon::TempDir() + PdfCommon::AutoSavePrefix + PdfCommon::FileKey(m_docInfo.filePath);
    if (PdfCommon::FileStampOf(autoCopy) == m_autoSaveStamp)
        QFile::remove(autoCopy);
}

int PDFDocument::getPageCount(const QString &path)
{
    IDocument *document = VYX_CreateDocument();
    if (!document)
        return 0;
    int count = 0;
    if (document->open(path.toUtf8().constData(), 0) == VYX_OPEN_OK)
        count = document->getPageCount();
    document->close();
    VYX_ReleaseDocument(document);
    return count;
}

void PDFDocument::release()
{
    if (m_file.isOpen())
        m_file.close();
    if (!m_document)
        return;
    for (PDFPage *page : std::as_const(m_pages)) {
        if (page)
            page->release();
    }
    m_document->close();
    VYX_ReleaseDocument(m_document);
    m_document = nullptr;
}

int PDFDocument::liveCount()
{
    return liveDocuments.load();
}

void PDFDocumentDeleter::operator()(PDFDocument *document) const
{
    if (!document)
        return;
    // After shut-down there is no lock left, and no other thread to hold it.
    if (const auto framework = Singleton<Framework>::instance()) {
        QMutexLocker locker(&framework->engineMutex);
        document->release();
    } else {
        document->release();
    }
    delete document;
}
