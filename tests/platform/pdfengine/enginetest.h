#pragma once

#include <pdfengine/idocument.h>
#include <pdfengine/vyxengine.h>

#include <QString>

#include <memory>

// Shared helpers of the engine tests: an owned document and the engine set-up.
namespace EngineTest {

struct DocumentDeleter
{
    void operator()(IDocument *document) const { VYX_ReleaseDocument(document); }
};
using DocumentPtr = std::unique_ptr<IDocument, DocumentDeleter>;

inline DocumentPtr openDocument(const QString &path, const QByteArray &password = {}, int *result = nullptr)
{
    DocumentPtr doc(VYX_CreateDocument());
    const QByteArray utf8 = path.toUtf8();
    const int code = password.isNull() ? doc->open(utf8.constData(), 0) : doc->open(utf8.constData(), password.constData(), 0);
    if (result)
        *result = code;
    return doc;
}

} // namespace EngineTest
