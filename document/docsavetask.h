#pragma once

#include "app/abstracttask.h"
#include "app/taskparam.h"
#include "document/docresult.h"
#include "document/saverspaction.h"

#include <QMetaType>
#include <QString>

class PDFDocument;

// An in-place save (empty path) or a save as. The document pointer is the controller's; the controller waits for
// its tasks before it releases the document.
class DocSaveReqParam : public vyx::TaskReqParam
{
public:
    PDFDocument *document = nullptr;
    QString path;
    int saveAsAction = 0;
    SaveRspAction action = SaveActionNone;
};

class DocSaveRspParam : public vyx::TaskRspParam
{
public:
    int taskId = 0;
    SaveResult result = SaveResult::Failed;
    // QFileDevice::FileError when the document's own file could not be opened read-write (in-place saves only).
    int errorCode = 0;
    QString errorText;
    SaveError error = SaveError::None;
    // Save as only.
    QString path;
    int saveAsAction = 0;
    // In-place save only.
    SaveRspAction action = SaveActionNone;
};

// Writes the document into its working copy in the temporary folder; the document's own file is not touched.
class DocSaveTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit DocSaveTask(const QSharedPointer<vyx::TaskReqParam> &req);

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

Q_SIGNALS:
    void finishTask(const DocSaveRspParam &rsp);
};

Q_DECLARE_METATYPE(DocSaveRspParam)
