/*
 * Lets view tests run on parts they control: a document built from bare pages, a mode that logs
 * the mouse handlers called on it, and a view that returns whatever mode the test gave it. A test
 * typically puts a RecordingMode into a TestView, sends events and then reads the log in order.
 */
#pragma once

#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "view/documentview.h"
#include "document/bus/pdfmodebase.h"

#include <pagelayout/documentlayout.h>

#include <QApplication>
#include <QSharedPointer>

// A document of pages without an engine behind them: enough for layout, routing and page-set changes.
inline PDFDocument *makeFakeDocument(int pages, QSizeF size = QSizeF(612, 792), QObject *parent = nullptr)
{
    // Without a parent the caller owns the document and must delete it. Zero pages gives an empty
    // document.
    auto *doc = new PDFDocument(parent);
    for (int i = 0; i < pages; ++i) {
        auto *page = new PDFPage(nullptr);
        // Indexes start at 0 and follow the order of adding, so a page's index equals its position
        // in the document.
        page->setPageIndex(i);
        page->setSize(size.width(), size.height());
        doc->addPage(page);
    }
    return doc;
}

// Records the handlers a mode manager is called with.
class RecordingMode : public PDFModeBase
{
public:
    explicit RecordingMode(DocBusinessController *controller) : PDFModeBase(controller, nullptr) {}
    // Beginning, ending and notifications leave no entry, so the log holds mouse handlers only.
    void beginMode() override {}
    void endMode() override {}
    void onMessageNotify(vyx::MessageType, const QSharedPointer<vyx::NotifyMsg> &) override {}
    bool mousePressOutside(QMouseEvent *) override { return log("pressOutside"); }
    bool mousePressInside(PageItem *page, QMouseEvent *) override;
    bool mouseMoveOutside(QMouseEvent *) override { return log("moveOutside"); }
    bool mouseMoveInside(PageItem *, QMouseEvent *) override { return log("moveInside"); }
    bool mouseReleaseInside(PageItem *, QMouseEvent *) override { return log("releaseInside"); }
    bool mouseReleaseOutside(QMouseEvent *) override { return log("releaseOutside"); }
    bool mouseReleaseOutsideNoneItem(QMouseEvent *) override { return log("releaseNone"); }
    bool mouseMoveOutsideNoneItem(QMouseEvent *) override { return log("moveNone"); }
    bool mousePressChildInside(QGraphicsItem *, bool, PageItem *, QMouseEvent *) override
    {
        return log("pressChild");
    }
    bool mouseDoubleClickChildInside(QGraphicsItem *, bool, PageItem *, QMouseEvent *) override
    {
        return log("doubleClickChild");
    }
    // Returns true so that a handler can log and report success in one statement. A caller that
    // goes on to another handler after false will therefore stop at the first one here.
    bool log(const QString &what)
    {
        calls.append(what);
        return true;
    }
    // In call order, repeats included; a test clears it to start afresh.
    QStringList calls;
};

// A view whose mode manager and PDFMode the test sets.
class TestView : public DocumentView
{
public:
    using DocumentView::contextMenuEvent;
    using DocumentView::DocumentView;
    using DocumentView::dropEvent;
    // Null until a test sets it. Ownership is shared, so the test can keep its own pointer and
    // read the log afterwards.
    QSharedPointer<PDFModeBase> mode;
    int pdfMode = -1;

protected:
    QSharedPointer<PDFModeBase> currentMode() const override { return mode; }
    int currentPDFMode() const override { return pdfMode; }
};
