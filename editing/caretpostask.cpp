/*
 * Finds where the caret stands in a paragraph and which text format applies there. The work is
 * done by two free functions in editcell; the two tasks wrap them, unpacking the request in
 * execute() and emitting a copy of the response in callback().
 */
#include "editing/caretpostask.h"

#include "document/paragraphformat.h"
#include "document/pdfpage.h"

#include <pdfengine/iparagraph.h>

namespace editcell {

bool caretPoints(IParagraph *paragraph, PDFPage *page, int index, QPointF *top, QPointF *bottom)
{
    if (!paragraph || !page || index < 0)
        return false;
    PDSDK_FloatPoint t, b;
    // The output points are written only after this succeeds, so on failure the caller's values
    // stay as they were.
    if (!paragraph->getCaretPoints(index, &t, &b))
        return false;
    page->transformPoint(&t, false);
    page->transformPoint(&b, false);
    *top = QPointF(t.x, t.y);
    *bottom = QPointF(b.x, b.y);
    return true;
}

TextProperty caretProperty(IParagraph *paragraph, int index)
{
    TextProperty property = paragraphTextProperty(paragraph, index);
    // The characters on both sides of the caret: the one just typed and the one whose format the caret shows.
    if (paragraph && index >= 0) {
        // This is the last character index, which caps the range asked for. With 10 characters,
        // caret 4 asks for 3 to 5, caret 0 for 0 to 1 and caret 10 for 9 to 9.
        const int count = paragraph->charCount() - 1;
        const std::u32string name =
            paragraph->getSubstituteName(qMax(0, index - 1), qMin(count, index + 1));
        property.substituteFont = QString::fromUcs4(name.data(), qsizetype(name.size()));
        property.overlapsText = paragraph->overlapsText();
    }
    return property;
}

} // namespace editcell

CaretPosTask::CaretPosTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req)
{
    // Registering the type lets the signal's argument travel through a queued connection to
    // another thread.
    qRegisterMetaType<CaretPosRspParam>();
}

void CaretPosTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    auto response = QSharedPointer<CaretPosRspParam>::create();
    *rsp = response;
    auto req = m_req.dynamicCast<CaretPosReqParam>();
    // Without a matching request the response goes out with its default values.
    if (req)
        response->valid = editcell::caretPoints(req->paragraph, req->page, req->caretIndex, &response->caretTop,
                                                &response->caretBottom);
}

void CaretPosTask::callback(int, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    auto response = rsp.dynamicCast<CaretPosRspParam>();
    Q_EMIT finishTask(response ? *response : CaretPosRspParam());
}

CaretTextPropertyTask::CaretTextPropertyTask(const QSharedPointer<vyx::TaskReqParam> &req) : AbstractTask(req)
{
    qRegisterMetaType<CaretTextPropertyRspParam>();
}

void CaretTextPropertyTask::execute(QSharedPointer<vyx::TaskRspParam> *rsp)
{
    auto response = QSharedPointer<CaretTextPropertyRspParam>::create();
    *rsp = response;
    auto req = m_req.dynamicCast<CaretTextPropertyReqParam>();
    // A negative index leaves the default property, without asking the paragraph.
    if (req && req->caretIndex >= 0)
        response->property = editcell::caretProperty(req->paragraph, req->caretIndex);
}

void CaretTextPropertyTask::callback(int, const QSharedPointer<vyx::TaskRspParam> &rsp)
{
    auto response = rsp.dynamicCast<CaretTextPropertyRspParam>();
    // Receivers get an answer even if the response is missing or of another type: a default one.
    Q_EMIT finishTask(response ? *response : CaretTextPropertyRspParam());
}
