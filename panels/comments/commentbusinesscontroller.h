#pragma once

#include "panels/comments/commenthandletask.h"

#include <QObject>

class CommentList;
namespace vyx {
struct AnnotData;
}

// Between the comment list and the document: queues the load of the document's annotations (a later load
// supersedes an earlier one, whose answers are dropped) and forwards single annotation changes from the document's
// signal hub to the list. A load runs as a chain of slices, each queued when the one before answers, and the list
// gets each slice's rows as they come. GUI thread only.
class CommentBusinessController : public QObject
{
    Q_OBJECT
public:
    CommentBusinessController(CommentList *list, QObject *parent);
    ~CommentBusinessController() override;

    int taskId() const { return m_taskId; }

public Q_SLOTS:
    void handleFinished(const QSharedPointer<CommentRspResult> &rsp);
    void slotParseComment();
    void slotAddAnnotationFinished(QSharedPointer<vyx::AnnotData> annot);
    void slotDeleteAnnotationFinished(QSharedPointer<vyx::AnnotData> annot);

private:
    void queue(const QSharedPointer<CommentReqParam> &req);

    CommentList *m_list;
    int m_taskId = -1;
    // The slice queued last; the next slice reads on from where its answer stopped.
    QSharedPointer<CommentReqParam> m_request;
};
