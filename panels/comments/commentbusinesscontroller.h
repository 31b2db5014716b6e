#pragma once

#include "panels/comments/commenthandletask.h"

#include <QObject>

class CommentList;
namespace vyx {
struct AnnotData;
}

// Between the comment list and the document: queues the load of the document's annotations (a later load
// supersedes an earlier one, whose answer is dropped) and forwards single annotation changes from the document's
// signal hub to the list. GUI thread only.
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
    CommentList *m_list;
    int m_taskId = -1;
};
