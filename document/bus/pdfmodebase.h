#pragma once

#include "document/bus/itemvieweventhandle.h"
#include "document/bus/notifymessage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSharedPointer>

class DocBusinessController;
class DocumentView;
class QPainter;
class SignalCenter;

// Base of the document's mode managers (read, annotation, edit, crop, search). The controller owns them and
// switches between them; the page view routes page input to the current one.
class PDFModeBase : public QObject, public ItemViewEventHandle, public NotifyMessage
{
    Q_OBJECT

public:
    PDFModeBase(DocBusinessController *controller, QObject *parent);
    ~PDFModeBase() override;

    // Gives the page view the keyboard focus. Subclasses call this first and then store the type.
    virtual void setOperateType(int type);
    virtual void beginMode() = 0;
    virtual void endMode() = 0;

    int operateType() const { return m_operateType; }
    // The selected character rectangles per page index, in page-item coordinates, which the page items paint.
    // Empty for a mode that selects no text.
    virtual QHash<int, QList<QRectF>> charRectHash() const { return {}; }
    // Whether the mode marks search hits on the pages, and the marking of one page in its item's coordinates;
    // only the search mode does.
    virtual bool isSearchMode() const { return false; }
    virtual void highlightSearchResults(QPainter *, int) {}
    // Whether the pages show their crop frames, and closing the crop buttons (the view re-places them after a
    // wheel turn); only the crop mode does.
    virtual bool isCropEnabled() const { return false; }
    virtual void closeCropWidget() {}
    // The edit mode's share of the controller's paragraph parsing: an answer for a page (with the request's
    // number), and pages whose page text to rebuild, which the mode keeps until it ends (true) or leaves to the
    // caller (false).
    virtual void parseParagraphFinish(int, int) {}
    virtual bool addReParsePages(const QList<int> &) { return false; }
    QSharedPointer<DocumentView> getDocmentView() const;
    QSharedPointer<SignalCenter> signalCenter() const;

protected:
    // A manager can outlive its controller (a queued call or timer still holding it): it then sees none.
    QPointer<DocBusinessController> m_controller;
    int m_operateType = -1;
};
