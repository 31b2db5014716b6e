#pragma once

// A document open in a shown page view, with the annotation item makers the tests need. Header-only, shared by the
// annotation tests.

#include "annotation/annotboxitem.h"
#include "annotation/annotitemfactory.h"
#include "annotation/annotmodemanager.h"
#include "annotation/markupitems.h"
#include "annotation/modemanagers.h"
#include "annotation/readmodemanager.h"
#include "annotation/textboxitems.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include "fixtures/pdffixtures.h"
#include "support/docsession.h"
#include "support/testenv.h"

#include <pdfengine/iannot.h>
#include <pdfengine/ipage.h>

#include <QGraphicsObject>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

namespace annottest {

// A note marker that remembers its colour.
class Bubble : public QGraphicsObject
{
public:
    Bubble(QGraphicsItem *parent, const QColor &color) : QGraphicsObject(parent), color(color) {}
    QRectF boundingRect() const override { return QRectF(0, 0, 12, 12); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
    QColor color;
};

// A box item as the text-box and sticker items use it: a new record is saved, the box follows the record.
class Box : public AnnotBoxItem
{
public:
    explicit Box(PageItem *page) : AnnotBoxItem(page) {}
    QSharedPointer<vyx::AnnotData> getAnnotData() override { return record; }
    void setAnnotData(QSharedPointer<vyx::AnnotData> data) override
    {
        record = data;
        if (!record->handle)
            saveAnnot();
        setBBoxSize(record->rect.size());
        setBBoxPos(record->rect.topLeft());
    }
    using AnnotBoxItem::checkMiniSize;
    void AnnotBoxResizeEvent(const QPointF &, const QSizeF &) override { ++resizeEvents; }
    QSharedPointer<vyx::AnnotData> record;
    int resizeEvents = 0;
};

// A markup item: saves a new record.
class Chars : public QGraphicsObject, public AnnotBase
{
public:
    explicit Chars(PageItem *page) : QGraphicsObject(page), AnnotBase(page) {}
    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
    QSharedPointer<vyx::AnnotData> getAnnotData() override { return record; }
    void setAnnotData(QSharedPointer<vyx::AnnotData> data) override
    {
        record = data;
        if (!record->handle)
            saveAnnot();
    }
    QSharedPointer<vyx::AnnotData> record;
};

inline void installTestItems()
{
    AnnotItemFactory factory;
    factory.bubble = [](PageItem *page, const QColor &color) { return new Bubble(page, color); };
    factory.boxItem = [](PageItem *page, int) { return new Box(page); };
    factory.charsItem = [](PageItem *page, bool) { return new Chars(page); };
    setAnnotItemFactory(factory);
    // The real text box and note window over the stand-ins.
    installTextBoxItems();
}

// The program's own markup, sticker and float-bar items over the test items above (the text box stays a Box).
inline void installProgramItems()
{
    installTestItems();
    installMarkupItems();
}

// The set-up the item tests share: the engine, the mode makers with the program's items, and a text document of the
// given number of pages written into dir. Empty when a step fails.
inline QString startWithTextPages(const QTemporaryDir &dir, int pages)
{
    if (!testenv::startEngine())
        return {};
    installModeManagers();
    installProgramItems();
    if (!dir.isValid())
        return {};
    return PdfFixtures::writePages(dir.path(), "text.pdf", PdfFixtures::knownTextPages(pages));
}

inline EngineMutex &engineLock()
{
    return Singleton<Framework>::instance()->engineMutex;
}

struct Session : testsupport::DocSession
{
    AnnotModeManager *annot = nullptr;
    ReadModeManager *read = nullptr;

    // In read mode with the select cursor.
    bool open(const QString &path, double scale = 1.0)
    {
        if (!openDocument(path, scale))
            return false;
        annot = qobject_cast<AnnotModeManager *>(controller->getModePtr(PDFModeAnnot).data());
        read = qobject_cast<ReadModeManager *>(controller->getModePtr(PDFModeRead).data());
        if (!annot || !read)
            return false;
        controller->setCursorMode(CursorSelect);
        controller->setMode(PDFModeRead, ModeNoTool);
        return true;
    }

    QUndoStack *stack() const { return controller->undoStack().data(); }

    // The engine annotations of a page: count, and the annotation of a handle.
    int annotCount(int page) const
    {
        QMutexLocker locker(&engineLock());
        IPage *p = controller->getPageHandle(page);
        return p && p->getAnnotList() ? p->getAnnotList()->count() : -1;
    }
    IAnnotation *annotAt(int page, int index) const
    {
        IPage *p = controller->getPageHandle(page);
        return p && p->getAnnotList() ? p->getAnnotList()->getAt(index) : nullptr;
    }
    // Call under the engine lock.
    IAnnotation *find(int page, void *handle) const
    {
        IPage *p = controller->getPageHandle(page);
        return p && p->getAnnotList() ? p->getAnnotList()->find(handle) : nullptr;
    }
};

} // namespace annottest
