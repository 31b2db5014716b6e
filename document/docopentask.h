#pragma once

#include "app/abstracttask.h"
#include "app/taskparam.h"
#include "document/docresult.h"
#include "document/pagepreparetask.h"
#include "document/pdfdocument.h"

#include <QMetaType>
#include <QString>

// What to open: the file and its open password (empty for the first attempt), and the prepare of the page shown
// first that is queued behind the open (none when null), which the open fills in.
class DocOpenReqParam : public vyx::TaskReqParam
{
public:
    QString filePath;
    QString password;
    QSharedPointer<PagePrepareReqParam> prepare;
};

// The opened document on its way from the task to its owner. The copies of a result share one of these; the first
// take() gets the document. A document that nobody takes is released under the engine lock when the last copy of
// the result goes, so the last copy must not be dropped with the lock held.
class OpenedDocument
{
public:
    explicit OpenedDocument(PDFDocumentPtr document) : m_document(std::move(document)) {}
    OpenedDocument(const OpenedDocument &) = delete;
    OpenedDocument &operator=(const OpenedDocument &) = delete;

    // The document, once; empty after that.
    PDFDocumentPtr take() { return std::move(m_document); }
    PDFDocument *get() const { return m_document.get(); }
    bool isTaken() const { return !m_document; }

private:
    PDFDocumentPtr m_document;
};

// The open's outcome. document is set only for OpenResult::Opened; the controller takes the document out of it.
class DocOpenRspParam : public vyx::TaskRspParam
{
public:
    DocOpenReqParam request;
    OpenResult result = OpenResult::Opened;
    QSharedPointer<OpenedDocument> document;
    // How long the engine's open took.
    qint64 openMs = 0;
};

// Opens a document through the engine, builds its information record and one PDFPage per page: page 1 with its
// geometry from the page tree, the others standing in with page 1's size until the controller reads theirs (no
// engine page is made). The document and pages are handed to the GUI thread; a failed open
// deletes its half-built document before it reports.
//
// A file named at start-up can be opened ahead, before its tab exists: the tab's first open of that file (no
// password) then takes that result, as the task ahead of it on the task thread.
class DocOpenTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit DocOpenTask(const QSharedPointer<vyx::TaskReqParam> &req);

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

    // Queues the open of `filePath` ahead of its tab; not for a file with a working copy left, which the restore at
    // start puts in place first. GUI thread; needs the engine and its snapshot folder.
    static void openAhead(const QString &filePath);
    // Lets go of an open ahead that no tab took (its file was refused or handed elsewhere). GUI thread, without
    // the engine lock: the document is released under it.
    static void discardAhead();

Q_SIGNALS:
    void finishTask(const DocOpenRspParam &rsp);

private:
    // Opens the request's file into `response`: the engine's open, the information record and the pages.
    static void open(const DocOpenReqParam &req, DocOpenRspParam *response);

    bool m_ahead = false;
};

Q_DECLARE_METATYPE(DocOpenRspParam)
