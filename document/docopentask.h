#pragma once

#include "app/abstracttask.h"
#include "app/taskparam.h"
#include "document/docresult.h"

#include <QMetaType>
#include <QString>

class PDFDocument;

// What to open: the file and its open password (empty for the first attempt).
class DocOpenReqParam : public vyx::TaskReqParam
{
public:
    QString filePath;
    QString password;
};

// The open's outcome. document is set only for OpenResult::Opened; whoever receives it adopts it (the controller).
class DocOpenRspParam : public vyx::TaskRspParam
{
public:
    DocOpenReqParam request;
    OpenResult result = OpenResult::Opened;
    PDFDocument *document = nullptr;
};

// Opens a document through the engine, builds its information record and one PDFPage per page. The document and
// pages are handed to the GUI thread; a failed open deletes its half-built document before it reports.
class DocOpenTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit DocOpenTask(const QSharedPointer<vyx::TaskReqParam> &req);

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

Q_SIGNALS:
    void finishTask(const DocOpenRspParam &rsp);
};

Q_DECLARE_METATYPE(DocOpenRspParam)
