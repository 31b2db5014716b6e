#pragma once

#include "app/abstracttask.h"
#include "app/taskparam.h"

#include <pdfengine/ipage.h>

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QSharedPointer>
#include <QString>

class PageTextStore;
class PDFDocument;

// A text-selection gesture: each point in the item coordinates of its page. startPage is -1 for a hover query (no
// button pressed).
struct SelectionParam
{
    QPointF startPoint;
    QPointF endPoint;
    int startPage = -1;
    int endPage = -1;
};

// What a selection request selects (its int mode).
enum SelectMode : int {
    SelectRange = 0, // between the two points (a drag, or a hover query)
    SelectLine = 1,  // the line at the end point (triple click)
    SelectWord = 2,  // the word at the end point (double click)
};

// pages: the engine page of every page from the start page to the end page; pageRects: each page item's rectangle
// at the current zoom, for the maps between view and page space. pageTexts: the controller's store, which the task
// takes texts from and adds the ones it makes to.
class DocSelectReqParam : public vyx::TaskReqParam
{
public:
    PDFDocument *document = nullptr;
    QSharedPointer<PageTextStore> pageTexts;
    QHash<int, IPage *> pages;
    QHash<int, QRectF> pageRects;
    SelectionParam selection;
    int mode = SelectRange;
};

// rects: per page, the merged line boxes of the selection in view coordinates; texts: per page, the selected text
// (both empty for a hover query). pages: the request's page indexes, ascending (a hover query: its one page).
// charIndex: the character at the end point (for a word or line, the last one of it), -1 when none. annotHandle:
// the handle (IAnnotation::getHandle) of the markup or stamp annotation under the end point, or null. An answer
// whose pages are empty is a request that found its pages gone.
class DocSelectRspParam : public vyx::TaskRspParam
{
public:
    int taskId = -1;
    QHash<int, QList<QRectF>> rects;
    QList<int> pages;
    int charIndex = -1;
    QHash<int, IPage *> pageHash;
    QHash<int, QRectF> pageRects;
    SelectionParam selection;
    QPointF endPointOnPage;
    QHash<int, QString> texts;
    void *annotHandle = nullptr;
};

// Finds the characters a selection gesture covers, page by page, through the page texts of the controller's store.
// A request whose pages are no longer the document's pages at their indexes answers empty.
class DocSelectTask : public AbstractTask
{
    Q_OBJECT
public:
    explicit DocSelectTask(const QSharedPointer<vyx::TaskReqParam> &req);

    void execute(QSharedPointer<vyx::TaskRspParam> *rsp) override;
    void callback(int taskId, const QSharedPointer<vyx::TaskRspParam> &rsp) override;

Q_SIGNALS:
    void finishTask(const DocSelectRspParam &rsp);
};

Q_DECLARE_METATYPE(DocSelectRspParam)
