#pragma once

#include "app/abstracttask.h"
#include "app/taskparam.h"

#include <pdfengine/pdsdktypes.h>

#include <QList>
#include <QMetaType>

class PDFDocument;
class PDFPage;

// Which pages' geometry to read: [first, first + count) of the document's page list; with fromFirstUnknown, first
// is the first page whose size is not known when the task runs (nothing is read when every size is known).
class PageSizeReqParam : public vyx::TaskReqParam
{
public:
    PDFDocument *document = nullptr;
    int first = 0;
    int count = 0;
    bool fromFirstUnknown = false;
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
