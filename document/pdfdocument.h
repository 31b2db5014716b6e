#pragma once

#include "app/pdfcommon.h"
#include "app/pdfdocinfo.h"
#include "document/docresult.h"

#include <pdfengine/pdsdktypes.h>

#include <QFile>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class IDocument;
class IPage;
class PDFPage;

// The program's handle on one open PDF file: the engine document, one PDFPage per page in page order (each
// takes its engine page when first needed), the document information, and (after the first in-place save) a
// read-write handle on the document's own file. Not thread-safe: every call runs under the global engine lock.
// The owner calls release() before deleting it.
class PDFDocument : public QObject
{
    Q_OBJECT
public:
    explicit PDFDocument(QObject *parent = nullptr);
    ~PDFDocument() override;

    IDocument *handle() const { return m_document; }

    // Opens the file; an empty password opens without one. Returns the engine's result. Notes the file's stamp
    // first, and removes what interrupted saves left in its folder.
    OpenResult open(const QString &path, const QString &password);

    PdfDocInfo docInfo() const { return m_docInfo; }
    // Copies the record and names the file after its path.
    void setDocInfo(const PdfDocInfo &info);

    // Takes ownership of the wrapper.
    void addPage(PDFPage *page);
    void insertPage(int index, PDFPage *page);
    // Null out of range.
    PDFPage *getPage(int index) const;
    int pageListSize() const { return m_pages.size(); }
    // In range: takes the page out, reports its modified flag, releases and deletes it. Out of range: nothing.
    void removePage(int index, bool *modified);
    // Takes the wrapper out without deleting it.
    void fetchPage(PDFPage *page);
    // Takes the wrapper out and deletes it without releasing its engine page.
    void deletePage(PDFPage *page);
    void reindexPages();
    // Makes every wrapper's engine page now. Called before the engine's page list changes in ways the wrapper
    // list follows only later (moves), so that no wrapper takes its engine page from a place that has changed.
    void bindPageHandles();
    // Page geometry not read at open: the page tree's geometry of pages [first, first + count), clipped; empty
    // when nothing is open.
    QList<PDSDK_PageInfo> readPageInfos(int first, int count) const;
    // Gives the wrappers at first, first + 1, ... whose size is not known yet their geometry (an entry whose wrapper
    // in pages is no longer at its place is skipped). True when a size differed from its estimate.
    bool applyPageInfos(int first, const QList<PDSDK_PageInfo> &infos, const QList<PDFPage *> &pages);
    // Reads and applies the geometry of the pages first .. last whose size is not known yet. True when a size
    // differed from its estimate.
    bool ensurePageSizes(int first, int last);
    // The first page at or after from whose size is not known yet; -1 when there is none.
    int firstUnknownSize(int from) const;
    // Wrappers whose engine page has been made.
    int loadedPageCount() const;
    // The engine document's page count.
    int pageCount() const;
    // A new wrapper for the page at index, carrying over the old one's modified flag; null when the engine has
    // no page there.
    PDFPage *reloadPage(int index);

    // Whether the first pages (at most five) hold nothing but images and forms, and not all of them are empty.
    bool detectsDocIsScanned() const;
    bool isCopyTextPermission() const;
    // The permission word, every bit set for an unencrypted file; 0 when nothing is open.
    quint32 permissions() const;
    // Unencrypted, or opened or unlocked with the owner password.
    bool hasFullAccess() const;
    // The engine's check of a permissions password: 1 when it is the owner password.
    int checkPermission(const QString &password);

    bool storeModify();
    QList<int> parsedPages() const;
    qint64 parsedPageMemory() const;
    // The parsed memory page renders have counted (PDFPage::setMemory) over the document's life. Renders add to it
    // on the task thread; the GUI thread reads it without the engine lock.
    void addRenderParsedBytes(qint64 bytes) { m_renderParsedBytes += bytes; }
    qint64 renderParsedBytes() const { return m_renderParsedBytes.load(); }

    // In-place save into the document's working copy; the document's own file is opened read-write first (a file
    // that is gone is not made again: the copy takes its place at close) and left untouched. Records with the copy
    // the stamp the file had when this document read it, and drops the auto-save copy this document wrote, which is
    // older now. Failed, with the error in the out arguments, when the file cannot be opened or its folder would not
    // take the copy at close; why in error.
    SaveResult save(QString &errorText, int &errorCode, int flags, int = 0, int = 0, SaveError *error = nullptr);
    // Writes the whole document to path (through a symbolic link to the file it leads to). Written over the
    // document's own file, it drops the working copy and the auto-save copy, which are older now. Why it failed in
    // error.
    SaveResult saveAs(const QString &path, int flags, int = 0, int = 0, SaveError *error = nullptr);
    // The working copy was written back over the file (or dropped): closing has nothing left to write.
    void noteWorkingCopyDone();
    // Whether this document (not an earlier run) wrote the file's working copy or auto-save copy, which closing
    // may then consume.
    bool wroteWorkingCopy() const { return m_wroteWorkingCopy; }
    bool wroteAutoSaveCopy() const { return m_wroteAutoSaveCopy; }
    // Removes the auto-save copy this document wrote, unless something else wrote it since.
    void dropOwnAutoSaveCopy();
    // The stamp the file had when this document read it (or last wrote it by a save as over it).
    PdfCommon::FileStamp baseStamp() const { return m_baseStamp; }

    // Page count of a file opened without a password; 0 on any failure. Takes no lock: the caller holds it.
    static int getPageCount(const QString &path);

    // Closes the file and releases every page and the engine document.
    void release();

    // Wrappers alive in this process, for leak checks.
    static int liveCount();

private:
    friend class PDFPage;
    // The engine page at the wrapper's place in the list; null when it is not in the list.
    IPage *enginePageOf(const PDFPage *page) const;
    void adopt(PDFPage *page);
    void followPageCount();
    static void disown(PDFPage *page);

    // After a successful write of path: notes which copy it was, or takes the document's own file as the new base.
    void noteWritten(const QString &path);

    QList<PDFPage *> m_pages;
    IDocument *m_document = nullptr;
    PdfDocInfo m_docInfo;
    QFile m_file;
    PdfCommon::FileStamp m_baseStamp;
    bool m_wroteWorkingCopy = false;
    bool m_wroteAutoSaveCopy = false;
    // The auto-save copy as this document last wrote it.
    PdfCommon::FileStamp m_autoSaveStamp;
    std::atomic<qint64> m_renderParsedBytes{0};
};

// Deletes a document after releasing it under the engine lock. Never invoked with the lock held.
struct PDFDocumentDeleter
{
    void operator()(PDFDocument *document) const;
};

// The one owner of a document.
using PDFDocumentPtr = std::unique_ptr<PDFDocument, PDFDocumentDeleter>;
