/*
 * Carries out annotation changes as commands that can be undone: create, paste, delete, colour,
 * opacity, width, text and geometry, and groups of them. The shared constructor finds the
 * annotation in the engine and sets m_valid. The edit commands then take the new value from the
 * record and the old one from the engine, so they must be built after the record is edited and
 * before the engine is. Their redo and undo run the same apply with one value or the other, which
 * writes to the engine under its mutex and signals after releasing it.
 */
#include "annotation/annotundocommands.h"

#include "annotation/annotmodemanager.h"
#include "annotation/readmodemanager.h"
#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfbase.h"
#include "document/pdfdocument.h"
#include "document/bus/signalcenter.h"
#include "document/paragraphformat.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include <pdfengine/iannot.h>
#include <pdfengine/ipage.h>
#include <pdfengine/iparagraph.h>
#include <pdfengine/vyxengine.h>

#include <QDebug>
#include <QMutexLocker>
#include <QUuid>

namespace {

// One mutex covers the engine calls of the commands. They redraw and signal after the locker's
// scope has ended, so no slot runs while the mutex is held here.
EngineMutex &engineMutex()
{
    return Singleton<Framework>::instance()->engineMutex;
}

// The engine subtype a record kind creates; 0 for none.
int subtypeOf(int type)
{
    switch (type) {
    case vyx::AnnotHighlight:
        return VYX_ANNOT_HIGHLIGHT;
    case vyx::AnnotUnderline:
        return VYX_ANNOT_UNDERLINE;
    case vyx::AnnotStrikethrough:
        return VYX_ANNOT_STRIKEOUT;
    case vyx::AnnotTilde:
        return VYX_ANNOT_SQUIGGLY;
    case vyx::AnnotTextbox:
        return VYX_ANNOT_FREETEXT;
    case vyx::AnnotStickerType:
        return VYX_ANNOT_STAMP;
    default:
        return 0;
    }
}

bool isMarkupKind(int type)
{
    // Holds as long as highlight, underline, strikethrough and tilde stay next to each other in
    // the enum.
    return type >= vyx::AnnotHighlight && type <= vyx::AnnotTilde;
}

bool isBoxKind(int type)
{
    return type == vyx::AnnotTextbox || type == vyx::AnnotStickerType;
}

// Types whose rectangle is their geometry: text box, sticker, rectangle, oval.
bool hasRectGeometry(int type)
{
    // Another range over the enum: a kind added between text box and oval would get its rectangle
    // rewritten by AnnotResizeCommand.
    return type >= vyx::AnnotTextbox && type <= vyx::AnnotOval;
}

void logLine(const char *operation, int line)
{
    VYX_LogPrint(QStringLiteral("%1 %2 called").arg(QLatin1String(operation)).arg(line));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

AnnotGroupCommand::AnnotGroupCommand(QUndoCommand *parent, bool undoLastFirst)
    : UndoCommand(true, parent), m_undoLastFirst(undoLastFirst)
{
}

AnnotGroupCommand::~AnnotGroupCommand() = default;

// The group takes over the command and deletes it with itself, so the caller must not delete it or
// hand it to another owner. Null is ignored.
void AnnotGroupCommand::AddUndoItem(UndoCommand *command)
{
    if (command)
        m_children.emplace_back(command);
}

void AnnotGroupCommand::onRedo()
{
    qInfo() << "AnnotGroupCommand::onRedo";
    for (const std::unique_ptr<UndoCommand> &child : m_children)
        child->redo();
}

void AnnotGroupCommand::onUndo()
{
    qInfo() << "AnnotGroupCommand::onUndo";
    // The order matters when a child's state depends on the ones before it. Deleting a and then b
    // from a, b, c records index 0 for both. Undone last first, b goes back and then a in front of
    // it, giving a, b, c; the other order would give b, a, c.
    if (m_undoLastFirst) {
        for (auto child = m_children.rbegin(); child != m_children.rend(); ++child)
            (*child)->undo();
        return;
    }
    for (const std::unique_ptr<UndoCommand> &child : m_children)
        child->undo();
}

// ---------------------------------------------------------------------------------------------------------------

AnnotCreateCommand::AnnotCreateCommand(QSharedPointer<vyx::AnnotData> record, PageItem *page, QUndoCommand *parent,
                                       bool execOnPush, bool create, bool paste)
    : UndoCommand(execOnPush, parent), m_page(page), m_record(std::move(record)),
      m_newDate(QDateTime::currentDateTime())
{
    // The commands for a single annotation share this constructor. With create or paste the
    // annotation is made right here and not in onRedo; with neither, the one that the record names
    // is looked up. m_newDate is fixed once, so a repeated redo writes the same modification date.
    m_view = page ? page->getDocumentView() : nullptr;
    if (m_view)
        m_controller = m_view->getDocBC();
    if (page)
        m_pageRect = page->boundingRect();
    // The command holds the controller weakly and may outlive it: the strong reference keeps it
    // alive during this call and is null once it is gone.
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    if (!m_record || !controller)
        return;
    // Carried out of the locked block so that the signal is sent after the mutex is released.
    bool announce = false;
    {
        QMutexLocker locker(&engineMutex());
        m_record->page = controller->getPageHandle(m_record->pageIndex);
        if (create)
            announce = syncCreateAnnot(m_record);
        else if (paste)
            announce = copyAnnot(m_record);
        // The lookup also checks the create or paste above: if nothing is found the command is
        // invalid, and redo and undo do nothing.
        IAnnotation *annot = findAnnot();
        m_valid = annot != nullptr;
        // For an edit this is the date before the change, which undo writes back.
        if (annot)
            m_oldDate = PdfCommon::DateTimePdfToApp(annot->getDate(VYX_DATE_MODIFICATION));
    }
    if (create) {
        controller->clearSelectTaskList();
        if (m_view)
            m_view->updateRenderView(m_page ? m_page->pageIndex() : m_record->pageIndex, m_record->rect);
    } else if (paste) {
        reRender(m_pageRect);
    }
    if (announce)
        emitCommentAdd();
}

AnnotCreateCommand::~AnnotCreateCommand() = default;

// Expects the engine mutex held and record->page set. On failure it returns before the record is
// changed.
bool AnnotCreateCommand::syncCreateAnnot(QSharedPointer<vyx::AnnotData> record)
{
    const int subtype = subtypeOf(record->type);
    IAnnotList *list = record->page ? record->page->getAnnotList() : nullptr;
    IAnnotation *annot = subtype && list ? list->create(subtype) : nullptr;
    if (!annot) {
        qWarning() << "annotation not created, vyx::type:" << record->type;
        return false;
    }
    // A tool's record was made when the tool was armed, maybe minutes ago: the annotation is dated when it is made.
    record->createTime = record->modifyTime = QDateTime::currentDateTime();
    PDFBase::AnnotationConvertToPdf(annot, record, m_pageRect);
    qInfo().noquote() << "add annotation vyx::type:" << record->type << record->name;
    return true;
}

// Called with the engine mutex held. A failure clears the handle, so findAnnot finds nothing and
// the command becomes invalid. On success the handle ends up naming the annotation on the page in
// place of the copied body.
bool AnnotCreateCommand::copyAnnot(QSharedPointer<vyx::AnnotData> record)
{
    // The record's handle names a copy of the body taken when the annotation was copied, on no page: pasting
    // does not depend on the source still being there.
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    IAnnotList *list = record->page ? record->page->getAnnotList() : nullptr;
    if (!isBoxKind(record->type) || !list || !record->handle || !controller || !controller->doc()) {
        record->handle = nullptr;
        return false;
    }
    IAnnotation *pasted = list->insert(list->count(), record->handle);
    if (!pasted) {
        record->handle = nullptr;
        return false;
    }
    // The copied body is on the page now, so another copy is taken for the next paste, before the
    // position, name and dates of this one are changed.
    m_nextPasteBody = VYX_CopyAnnotBody(controller->doc()->handle(), pasted);
    const PDSDK_FloatRect rect = PDFBase::transformRectToPdf(record->page, record->rect, m_pageRect);
    pasted->setVertices(PDFBase::rectCorners(rect));
    if (record->type == vyx::AnnotTextbox)
        pasted->setRect(rect);
    // A paste is a new annotation: a name and dates of its own.
    record->name = QUuid::createUuid().toString(QUuid::WithBraces);
    record->createTime = record->modifyTime = QDateTime::currentDateTime();
    pasted->setName(record->name.toUtf8().constData());
    const QByteArray now = PdfCommon::DateTimeAppToPdf(record->createTime);
    pasted->setDate(VYX_DATE_CREATION, now.constData());
    pasted->setDate(VYX_DATE_MODIFICATION, now.constData());
    record->handle = pasted->getHandle();
    return true;
}

// The caller holds the engine mutex. The annotation is looked up by handle for each use and no
// pointer is kept, since other commands may take it off the page and put it back in between. While
// it is off the page the answer is null.
IAnnotation *AnnotCreateCommand::findAnnot() const
{
    if (!m_record || !m_record->page || !m_record->handle)
        return nullptr;
    IAnnotList *list = m_record->page->getAnnotList();
    return list ? list->find(m_record->handle) : nullptr;
}

// Runs the callback with the mutex held. False means that it did not run, and callers then leave
// the record, the view and the listeners alone.
bool AnnotCreateCommand::writeAnnot(const std::function<void(IAnnotation *)> &write)
{
    if (!m_valid)
        return false;
    QMutexLocker locker(&engineMutex());
    IAnnotation *annot = findAnnot();
    if (!annot)
        return false;
    write(annot);
    return true;
}

void AnnotCreateCommand::writeDate(IAnnotation *annot, const QDateTime &date)
{
    // An invalid date goes into the record but is not written to the annotation.
    m_record->modifyTime = date;
    if (annot && date.isValid())
        annot->setDate(VYX_DATE_MODIFICATION, PdfCommon::DateTimeAppToPdf(date).constData());
}

void AnnotCreateCommand::reRender(const QRectF &rect) const
{
    if (m_view && m_page)
        m_view->updateRenderView(m_page->pageIndex(), rect);
}

// Also sent after edits, so a listener gets it for records it may know already and not just for
// new ones.
void AnnotCreateCommand::emitCommentAdd() const
{
    if (QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef())
        Q_EMIT controller->signalCenter()->commentAdd(m_record);
}

void AnnotCreateCommand::emitCommentDelete() const
{
    if (QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef())
        Q_EMIT controller->signalCenter()->commentDelete(m_record);
}

void AnnotCreateCommand::refreshBubble() const
{
    if (!m_page)
        return;
    m_page->removeAnnotBubbleItemByHandle(m_record->handle);
    m_page->createAnnotBubbleItem(m_record);
}

// Drops the on-screen items of an annotation that has left the page: frame, character items, hover
// item and selection tasks. They would otherwise still stand for something that is no longer in
// the page's list.
void AnnotCreateCommand::forgetItems() const
{
    if (m_page && isBoxKind(m_record->type))
        m_page->removeOuterFrame(m_record);
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    if (!controller)
        return;
    if (auto annot = qSharedPointerObjectCast<AnnotModeManager>(controller->getModePtr(PDFModeAnnot)))
        annot->charsItemHide();
    const int mode = controller->currentMode();
    if (mode == PDFModeAnnot || mode == PDFModeRead) {
        // The manager of either mode is cast to ReadModeManager; when it is not of that class the
        // result is null and the call is skipped.
        if (auto hover = qSharedPointerObjectCast<ReadModeManager>(controller->getModePtr(PDFMode(mode))))
            hover->deleteHoverItem();
    }
    controller->clearSelectTaskList();
}

// Puts the same annotation back by its handle. The constructor did the first insertion, so this
// belongs after an undo. It needs the handle to stay usable while the annotation is off the page.
void AnnotCreateCommand::onRedo()
{
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    if (!m_valid || !controller)
        return;
    qInfo() << "AnnotCreateCommand::onRedo" << m_record->type;
    {
        QMutexLocker locker(&engineMutex());
        m_record->page = controller->getPageHandle(m_record->pageIndex);
        IAnnotList *list = m_record->page ? m_record->page->getAnnotList() : nullptr;
        if (!list || !list->insert(list->count(), m_record->handle))
            qWarning() << "annotation could not be put back on page" << m_record->pageIndex;
    }
    reRender(m_record->rect);
    emitCommentAdd();
}

// Takes the annotation out of the list but keeps the record and its handle, which onRedo needs.
void AnnotCreateCommand::onUndo()
{
    QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef();
    if (!m_valid || !controller)
        return;
    qInfo() << "AnnotCreateCommand::onUndo" << m_record->type;
    {
        QMutexLocker locker(&engineMutex());
        m_record->page = controller->getPageHandle(m_record->pageIndex);
        IAnnotList *list = m_record->page ? m_record->page->getAnnotList() : nullptr;
        if (list)
            list->remove(m_record->handle);
    }
    forgetItems();
    if (m_page)
        m_page->removeAnnotBubbleItemByHandle(m_record->handle);
    reRender(m_record->rect);
    emitCommentDelete();
}

// ---------------------------------------------------------------------------------------------------------------

AnnotDeleteCommand::AnnotDeleteCommand(QSharedPointer<vyx::AnnotData> record, PageItem *page, QUndoCommand *parent)
    : AnnotCreateCommand(std::move(record), page, parent, true, false, false)
{
}

void AnnotDeleteCommand::onRedo()
{
    if (!m_valid)
        return;
    logLine("onRedo", __LINE__);
    {
        QMutexLocker locker(&engineMutex());
        IAnnotList *list = m_record->page ? m_record->page->getAnnotList() : nullptr;
        if (list) {
            // Cleared first so that a redo measures the index again. It stays -1 when the handle
            // is not found, and undo then appends.
            m_index = -1;
            for (int i = 0; i < list->count() && m_index < 0; ++i) {
                if (IAnnotation *each = list->getAt(i); each && each->getHandle() == m_record->handle)
                    m_index = i;
            }
            list->remove(m_record->handle);
        }
    }
    qInfo().noquote() << "delete annotation vyx::type:" << m_record->type << m_record->name;
    forgetItems();
    reRender(m_record->rect);
    emitCommentDelete();
    if (m_page)
        m_page->removeAnnotBubbleItemByHandle(m_record->handle);
}

// The annotation goes back to the index it had, which keeps the stacking order on the page: the
// one at index 2 of five returns to index 2 among the four left.
void AnnotDeleteCommand::onUndo()
{
    if (!m_valid)
        return;
    logLine("onUndo", __LINE__);
    // Read back from the engine for the bubble. It stays null when the insertion fails, and then
    // no bubble is made.
    QSharedPointer<vyx::AnnotData> fresh;
    {
        QMutexLocker locker(&engineMutex());
        IAnnotList *list = m_record->page ? m_record->page->getAnnotList() : nullptr;
        if (list && list->insert(m_index >= 0 ? m_index : list->count(), m_record->handle))
            fresh =
                PDFBase::AnnotationConvertToApp(m_record->handle, m_record->page, m_pageRect, m_record->pageIndex, {});
    }
    reRender(m_record->rect);
    emitCommentAdd();
    if (m_page && fresh)
        m_page->createAnnotBubbleItem(fresh);
}

// ---------------------------------------------------------------------------------------------------------------

AnnotColorCommand::AnnotColorCommand(QSharedPointer<vyx::AnnotData> record, PageItem *page, bool isColour,
                                     QUndoCommand *parent)
    : AnnotCreateCommand(std::move(record), page, parent, true, false, false), m_stroke(isColour)
{
    if (!m_valid)
        return;
    QMutexLocker locker(&engineMutex());
    IAnnotation *annot = findAnnot();
    if (!annot) {
        m_valid = false;
        return;
    }
    unsigned int bgr = 0;
    if (m_stroke) {
        // An annotation without a stroke colour gives an invalid QColor, which apply turns back
        // into removeColor.
        m_oldColor = annot->getColor(&bgr) ? PDFBase::colorFromBgr(bgr) : QColor();
        m_newColor = m_record->color;
        return;
    }
    if (annot->getFillColor(&bgr)) {
        m_oldColor = PDFBase::colorFromBgr(bgr);
    } else {
        // Fill uses a flag and not an invalid colour: the white is a filler that apply does not
        // write while the flag is set.
        m_oldColor = QColor(255, 255, 255);
        m_oldNoFill = true;
    }
    // In the record a fill with alpha 0 means no fill, so a fully transparent red counts as none.
    if (m_record->fillColor.alpha() == 0) {
        m_newColor = QColor(255, 255, 255);
        m_newNoFill = true;
    } else {
        m_newColor = m_record->fillColor;
    }
}

void AnnotColorCommand::apply(const QColor &color, bool noFill, const QDateTime &date)
{
    const bool written = writeAnnot([&](IAnnotation *annot) {
        if (m_stroke) {
            if (color.isValid())
                annot->setColor(PDFBase::bgrFromColor(color));
            else
                annot->removeColor();
        } else if (noFill) {
            annot->removeFillColor();
        } else {
            annot->setFillColor(PDFBase::bgrFromColor(color));
        }
        writeDate(annot, date);
        // Has to follow the colour change, because the appearance is made from what the annotation
        // holds at this moment.
        annot->generateAppearance();
    });
    if (!written)
        return;
    if (m_stroke) {
        m_record->color = color;
        refreshBubble();
    } else if (noFill) {
        m_record->fillColor.setAlpha(0);
    } else {
        m_record->fillColor = color;
    }
    reRender(m_record->rect);
    emitCommentAdd();
}

void AnnotColorCommand::onRedo()
{
    apply(m_newColor, m_newNoFill, m_newDate);
}

void AnnotColorCommand::onUndo()
{
    apply(m_oldColor, m_oldNoFill, m_oldDate);
}

// ---------------------------------------------------------------------------------------------------------------

AnnotOpacityCommand::AnnotOpacityCommand(QSharedPointer<vyx::AnnotData> record, PageItem *page, QUndoCommand *parent)
    : AnnotCreateCommand(std::move(record), page, parent, true, false, false)
{
    if (!m_valid)
        return;
    const double opacity = m_record->opacity;
    // The opacity may arrive on either scale: above 1 it is taken as 0 to 255, so 128 gives about
    // 0.5, while exactly 1 stays 1 and means opaque.
    m_newOpacity = float(opacity > 1 ? opacity / 255.0 : opacity);
    QMutexLocker locker(&engineMutex());
    IAnnotation *annot = findAnnot();
    m_valid = annot != nullptr;
    if (annot)
        m_oldOpacity = annot->getOpacity();
}

void AnnotOpacityCommand::apply(float opacity, const QDateTime &date)
{
    const bool written = writeAnnot([&](IAnnotation *annot) {
        annot->setOpacity(opacity);
        annot->generateAppearance();
        writeDate(annot, date);
    });
    if (!written)
        return;
    // The record now holds the float on the 0 to 1 scale. For 0.7 that is a little under 0.7,
    // which percentOf in the properties dialog still shows as 70.
    m_record->opacity = opacity;
    // A sticker's item and its properties show the picture's opacity.
    if (auto *sticker = dynamic_cast<vyx::AnnotSticker *>(m_record.data()))
        sticker->imageOpacity = opacity;
    reRender(m_record->rect);
    emitCommentAdd();
}

void AnnotOpacityCommand::onRedo()
{
    apply(m_newOpacity, m_newDate);
}

void AnnotOpacityCommand::onUndo()
{
    apply(m_oldOpacity, m_oldDate);
}

// ---------------------------------------------------------------------------------------------------------------

AnnotWidthCommand::AnnotWidthCommand(QSharedPointer<vyx::AnnotData> record, PageItem *page, QUndoCommand *parent)
    : AnnotCreateCommand(std::move(record), page, parent, true, false, false)
{
    if (!m_valid)
        return;
    {
        QMutexLocker locker(&engineMutex());
        IAnnotation *annot = findAnnot();
        m_valid = annot != nullptr;
        if (annot)
            m_oldWidth = annot->getBorderWidth();
    }
    // A kind without a width field in its record keeps its width.
    m_newWidth = m_oldWidth;
    if (m_record->type == vyx::AnnotTextbox)
        m_newWidth = int(m_record.staticCast<vyx::AnnotTextBoxData>()->borderWidth);
    else if (isMarkupKind(m_record->type))
        m_newWidth = int(m_record.staticCast<vyx::AnnotChars>()->lineWidth);
}

void AnnotWidthCommand::apply(int width, const QDateTime &date)
{
    const bool written = writeAnnot([&](IAnnotation *annot) {
        annot->setBorderWidth(width);
        annot->generateAppearance();
        writeDate(annot, date);
    });
    if (!written)
        return;
    // The record takes the whole number that was written, so it agrees with the annotation even if
    // it held 2.5 before and 2 was written.
    if (m_record->type == vyx::AnnotTextbox)
        m_record.staticCast<vyx::AnnotTextBoxData>()->borderWidth = width;
    else if (isMarkupKind(m_record->type))
        m_record.staticCast<vyx::AnnotChars>()->lineWidth = width;
    reRender(m_record->rect);
    emitCommentAdd();
}

void AnnotWidthCommand::onRedo()
{
    apply(m_newWidth, m_newDate);
}

void AnnotWidthCommand::onUndo()
{
    apply(m_oldWidth, m_oldDate);
}

// ---------------------------------------------------------------------------------------------------------------

AnnotWordCommand::AnnotWordCommand(QSharedPointer<vyx::AnnotData> record, PageItem *page, unsigned char mask,
                                   QUndoCommand *parent)
    : AnnotCreateCommand(std::move(record), page, parent, true, false, false)
{
    // One field per command: the first of contents, author, subject.
    for (unsigned char bit : {vyx::AnnotChangeContents, vyx::AnnotChangeAuthor, vyx::AnnotChangeSubject}) {
        // With the author and subject bits both set, the author wins; the subject needs a second
        // command with its own bit.
        if (mask & bit) {
            m_mask = bit;
            break;
        }
    }
    if (!m_valid)
        return;
    QMutexLocker locker(&engineMutex());
    IAnnotation *annot = findAnnot();
    if (!annot) {
        m_valid = false;
        return;
    }
    switch (m_mask) {
    case vyx::AnnotChangeContents:
        m_oldText = QString::fromUtf8(annot->getContents());
        m_newText = m_record->contents;
        break;
    case vyx::AnnotChangeAuthor:
        m_oldText = PDFBase::textFromUcs4(annot->getAuthor());
        m_newText = m_record->author;
        break;
    case vyx::AnnotChangeSubject:
        m_oldText = PDFBase::textFromUcs4(annot->getSubject());
        m_newText = m_record->subject;
        break;
    default:
        break;
    }
}

// Replaces the whole paragraph on the first redo and leaves the change in m_paragraphUndo for
// later undo and redo. On false m_paragraphUndo is null, and refused holds the characters that
// were not accepted, if there were any.
bool AnnotWordCommand::replaceBoxText(IAnnotation *annot, std::u32string *refused)
{
    IParagraph *paragraph = annot->getParagraph();
    if (!paragraph)
        return false;
    m_paragraphUndo = VYX_CreateParaUndoItem(19);
    const std::u32string text = m_newText.toStdU32String();
    int caret = -1;
    const bool replaced =
        paragraph->replaceText(0, paragraph->charCount() - 1, text.c_str(), &caret, m_paragraphUndo);
    *refused = paragraph->refusedCharacters();
    if (replaced && refused->empty())
        return true;
    // Refused: nothing changed, nothing to replay.
    if (m_paragraphUndo)
        m_paragraphUndo->release();
    m_paragraphUndo = nullptr;
    return false;
}

void AnnotWordCommand::apply(const QString &text, const QDateTime &date, bool redo)
{
    const bool box = m_mask == vyx::AnnotChangeContents && m_record->type == vyx::AnnotTextbox;
    std::u32string refused;
    bool boxRefused = false;
    const bool written = writeAnnot([&](IAnnotation *annot) {
        const QByteArray utf8 = text.toUtf8();
        if (box) {
            // The box's paragraph, read from its rich text, is what it shows and what its next edit writes back:
            // contents written alone would be overwritten by that edit.
            const bool done = !m_paragraphUndo ? redo && replaceBoxText(annot, &refused)
                                               : (redo ? m_paragraphUndo->redoAnnot(annot)
                                                       : m_paragraphUndo->undoAnnot(annot));
            // False comes from a refused replacement, a failed replay or an undo with nothing
            // recorded.
            if (!done) {
                boxRefused = true;
                // Leaves the callback and not apply. writeAnnot still returns true, so boxRefused
                // has to carry the failure out.
                return;
            }
            // The order counts: the appearance and the annotation are brought up to date from the
            // new paragraph first, and then the rectangle is read back, as the box may have grown.
            annot->generateAppearance();
            annot->updateFromParagraph();
            m_record->rect = PDFBase::transformBoxToApp(m_record->page, annot->getRect(), m_pageRect);
        } else if (m_mask == vyx::AnnotChangeContents) {
            annot->setContents(utf8.constData(), 0);
        } else if (m_mask == vyx::AnnotChangeAuthor) {
            annot->setAuthor(utf8.constData());
        } else if (m_mask == vyx::AnnotChangeSubject) {
            annot->setSubject(utf8.constData());
        }
        writeDate(annot, date);
    });
    if (boxRefused) {
        // The row shows what the document holds.
        m_valid = false;
        // An undo stack drops a command that is obsolete after its redo or undo, so the refused
        // edit leaves no empty step behind.
        setObsolete(true);
        // The record already had the new text when the command was built, so it is put back by
        // hand.
        m_record->contents = m_oldText;
        tellUnwritableCharacters(refused);
        emitCommentAdd();
        return;
    }
    if (!written)
        return;
    if (m_mask == vyx::AnnotChangeContents) {
        m_record->contents = text;
        // A text box draws its contents; one that grew for its text is drawn whole.
        reRender(box && m_page ? m_page->boundingRect() : m_record->rect);
        // An annotation with empty contents has no bubble, so clearing the text removes it.
        if (m_page) {
            if (text.isEmpty())
                m_page->removeAnnotBubbleItemByHandle(m_record->handle);
            else
                m_page->createAnnotBubbleItem(m_record);
        }
    } else if (m_mask == vyx::AnnotChangeAuthor) {
        m_record->author = text;
    } else if (m_mask == vyx::AnnotChangeSubject) {
        m_record->subject = text;
    }
    emitCommentAdd();
}

void AnnotWordCommand::onRedo()
{
    apply(m_newText, m_newDate, true);
}

void AnnotWordCommand::onUndo()
{
    apply(m_oldText, m_oldDate, false);
}

// ---------------------------------------------------------------------------------------------------------------

AnnotResizeCommand::AnnotResizeCommand(QSharedPointer<vyx::AnnotData> record, PageItem *page, bool popup,
                                       QUndoCommand *parent)
    : AnnotCreateCommand(std::move(record), page, parent, true, false, false), m_popup(popup)
{
    if (!m_valid)
        return;
    QMutexLocker locker(&engineMutex());
    IAnnotation *annot = findAnnot();
    IPage *enginePage = m_record->page;
    if (!annot) {
        m_valid = false;
        return;
    }
    if (m_popup) {
        IAnnotation *note = annot->getPopup();
        if (!note) {
            // An annotation without a popup gets one now, in the constructor. Undoing the command
            // puts back the popup's rectangle and does not remove the popup.
            IAnnotList *list = enginePage->getAnnotList();
            note = list ? list->create(VYX_ANNOT_POPUP) : nullptr;
            if (note)
                annot->setPopup(note);
        }
        if (!note) {
            m_valid = false;
            return;
        }
        const QRectF old = PDFBase::transformBoxToApp(enginePage, note->getRect(), m_pageRect);
        m_oldPos = old.topLeft();
        m_oldSize = old.size();
        // Without a popup in the record there is no new place, so redo writes the old rectangle
        // again.
        if (m_record->popup) {
            m_newPos = m_record->popup->position;
            m_newSize = m_record->popup->size;
        } else {
            m_newPos = m_oldPos;
            m_newSize = m_oldSize;
        }
        return;
    }
    // The points are kept beside the rectangle: undo writes the vertices back as they were read,
    // while the rectangle goes into the record.
    m_oldPoints = annot->getVertices();
    const QRectF old = PDFBase::transformBoxToApp(enginePage, annot->getRect(), m_pageRect);
    m_oldPos = old.topLeft();
    m_oldSize = old.size();
    if (hasRectGeometry(m_record->type)) {
        m_newPoints = PDFBase::rectCorners(PDFBase::transformRectToPdf(enginePage, m_record->rect, m_pageRect));
        m_newPos = m_record->rect.topLeft();
        m_newSize = m_record->rect.size();
    } else {
        // A markup's place is its characters: moving it as a box has no meaning, so the command keeps it.
        m_newPoints = m_oldPoints;
        m_newPos = m_oldPos;
        m_newSize = m_oldSize;
    }
}

void AnnotResizeCommand::apply(const QList<PDSDK_FloatPoint> &points, const QPointF &position, const QSizeF &size,
                               const QDateTime &date)
{
    // Checked here because the popup branch does not go through writeAnnot, which makes this check
    // itself.
    if (!m_valid)
        return;
    if (m_popup) {
        {
            QMutexLocker locker(&engineMutex());
            IAnnotation *annot = findAnnot();
            IAnnotation *note = annot ? annot->getPopup() : nullptr;
            if (!note)
                return;
            note->setPopupRect(PDFBase::transformRectToPdf(m_record->page, QRectF(position, size), m_pageRect));
        }
        if (!m_record->popup)
            m_record->popup = QSharedPointer<vyx::AnnotPopup>::create();
        m_record->popup->position = position;
        m_record->popup->size = size;
        if (QSharedPointer<DocBusinessController> controller = m_controller.toStrongRef())
            Q_EMIT controller->signalCenter()->ScrollBarValueChanged();
        return;
    }
    const bool written = writeAnnot([&](IAnnotation *annot) {
        writeDate(annot, date);
        annot->setVertices(points);
    });
    if (!written)
        return;
    if (hasRectGeometry(m_record->type)) {
        m_record->rect = QRectF(position, size);
        refreshBubble();
    }
    // The whole page is redrawn, since the annotation leaves one place and shows up in another.
    reRender(m_pageRect);
    emitCommentAdd();
}

void AnnotResizeCommand::onRedo()
{
    // The log line runs before apply checks m_valid, hence its own test for a null record.
    qDebug() << "AnnotResizeCommand" << (m_record ? int(m_record->type) : 0);
    apply(m_newPoints, m_newPos, m_newSize, m_newDate);
}

void AnnotResizeCommand::onUndo()
{
    logLine("onUndo", __LINE__);
    apply(m_oldPoints, m_oldPos, m_oldSize, m_oldDate);
}
