#pragma once

#include "app/abstracttask.h"
#include "app/taskparam.h"

#include <QList>
#include <QMetaType>
#include <QString>

class PDFDocument;

// An extraction as the page organiser asks for it: the pages in output order, one file per page into folder or
// one file for all into the temporary folder.
struct PageExtractParam
{
    QList<int> pages;
    bool separate = false;
    bool deleteAfter = false;
    QString folder;
    QString rangeText;
    // Asked for from the ribbon (true) or from the organiser's context menu.
    bool fromOption = false;
};

class DocExtractReqParam : public vyx::TaskReqParam
{
public:
    QList<int> pages;
    PDFDocument *doc = nullptr;
    bool separate = false;
    bool deleteAfter = false;
    QString rangeText;
    QString folder;
};

// path: the folder (separate files) or the file written. success is false when any output could not be written;
// the files written before the failure stay. cancelled: the task never ran (its document was closing), so nothing
// was written and there is nothing to report.
class DocExtractRspParam : public vyx::TaskRspParam
{
public:
    QString path;
    bool separate = false;
    bool deleteAfter = false;
    QList<int> pages;
    bool success = false;
    bool cancelled = false;
};

// Copies pages of a document into new files. Existing files are never overwritten: a taken name gets "(n)" before
// its extension.
class DocExtractTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit DocExtractTask(const QSharedPointer<vyx::TaskReqParam> &req);

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

    // The pages as 1-based ranges ("1-3,5"): the only form in which a page selection becomes part of a file name.
    static QString rangeName(const QList<int> &pages);
    // path when no file is there, else the first free "name(n).ext" beside it.
    static QString freePath(const QString &path);

Q_SIGNALS:
    void finishTask(const DocExtractRspParam &rsp);
};

Q_DECLARE_METATYPE(DocExtractRspParam)
Q_DECLARE_METATYPE(PageExtractParam)
