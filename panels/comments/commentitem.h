#pragma once

#include "annotrecord/annotdata.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QSharedPointer>
#include <QString>

// One node of the comment tree: the invisible root, a group row (level 0) or a comment row (level 1) wrapping one
// annotation record. A group row's record is a default record whose only meaningful field is the group's key.
// Comment items own their children (they never have any); group items and the root do not, the model owns them.
class CommentItem
{
public:
    enum CommentItemIndex : int { GroupLevel = 0, CommentLevel = 1 };

    explicit CommentItem(CommentItem *parent = nullptr);
    ~CommentItem();
    CommentItem(const CommentItem &) = delete;
    CommentItem &operator=(const CommentItem &) = delete;

    QList<CommentItem *> getChilds() const { return m_children; }
    // Null outside 0 .. childCount() - 1.
    CommentItem *child(int row) const;
    int childCount() const { return int(m_children.size()); }
    CommentItem *parent() const { return m_parent; }
    void setParent(CommentItem *parent) { m_parent = parent; }
    // 0 without a parent; -1 when the parent does not list this item.
    int childPosition() const;

    void setData(const QSharedPointer<vyx::AnnotData> &data) { m_data = data; }
    QSharedPointer<vyx::AnnotData> getData() const { return m_data; }
    void setPageNumber(int page) { m_data->pageIndex = page; }
    int getPageNumber() const { return m_data->pageIndex; }
    void setModifyDate(const QDateTime &date) { m_data->modifyTime = date; }
    QDateTime getModifyDate() const { return m_data->modifyTime; }
    QDateTime getCreateDate() const { return m_data->createTime; }
    void setAuthor(const QString &author) { m_data->author = author; }
    QString getAuthor() const { return m_data->author; }
    void setCommentType(vyx::AnnotationType type) { m_data->type = type; }
    vyx::AnnotationType getCommentType() const { return m_data->type; }
    QColor getColor() const { return m_data->color; }
    QRectF getCommentRectF() const { return m_data->rect; }
    void setText(const QString &text) { m_data->contents = text; }
    // The contents, else the subject, else the type's name.
    QString getText() const;
    bool isUserText() const { return !m_data->contents.isEmpty(); }
    void setCommentItemIndex(int level) { m_level = level; }
    int getCommentItemIndex() const { return m_level; }
    void setCurrenMode(bool on) { m_currentMode = on; }
    bool getCurrentMode() const { return m_currentMode; }

    bool appendChildren(CommentItem *item);
    // False (nothing inserted) when row is outside 0 .. childCount().
    bool insertChildren(int row, CommentItem *item);
    bool insertChildren(int row, int count);
    // Takes the item out of the children without destroying it.
    void removeChildren(CommentItem *item);

private:
    QList<CommentItem *> m_children;
    int m_level = GroupLevel;
    QSharedPointer<vyx::AnnotData> m_data;
    CommentItem *m_parent = nullptr;
    bool m_currentMode = false;
};
