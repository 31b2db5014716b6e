#pragma once

#include "app/abstracttask.h"
#include "app/taskparam.h"

#include <pdfengine/pdsdktypes.h>

#include <QList>
#include <QMetaType>

class PDFDocument;
class PDFPage;

// Which pages' geometry to read: count pages of the document's page list from the first whose size is not known
// when the task runs (found there, under the engine lock); nothing when every size is known.
class PageSizeReqParam : public vyx::TaskReqParam
{
public:
    PDFDocument *document = nullptr;
    int count = 0;
};

// The geometry read for pages first .. first + infos.size() - 1, with the wrappers that stood at those places when
// it was read: the GUI thread applies an entry only to a wrapper still at its place (an edit queued after the read
// may have moved the pages).
class PageSizeRspParam : public vyx::TaskRspParam
{
public:
    int first = 0;
    QList<PDSDK_PageInfo> infos;
    QList<PDFPage *> pages;
};

// Reads the page tree's geometry of a run of pages whose size is not known yet, on the task thread. Opening reads
// only page 1's, so that a long document shows its first page without reading every page dictionary (and every
// object stream holding one); the rest come in pieces of these, one at a time, so that renders asked for meanwhile
// go between them.
class PageSizeTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit PageSizeTask(const QSharedPointer<vyx::TaskReqParam> &req);

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

Q_SIGNALS:
    void finishTask(const PageSizeRspParam &rsp);
};

Q_DECLARE_METATYPE(PageSizeRspParam)
