/*
 * Cuts a file size into the byte ranges of a multipart upload, and checks a stored part list
 * against that same cut.
 */
#include "cloud/osstransferparam.h"

QList<OssUploadPart> ossPartsForSize(quint64 size)
{
    QList<OssUploadPart> parts;
    for (quint64 start = 0; start < size; start += kOssPartSize) {
        OssUploadPart part;
        part.startPos = start;
        // endPos is inclusive: 20 MiB gives parts ending at 8388607, 16777215 and 20971519, the
        // last one 4 MiB long.
        part.endPos = start + qMin(kOssPartSize, size - start) - 1;
        part.partIndex = int(parts.size());
        parts.append(part);
    }
    return parts;
}

bool ossPartsCover(const QList<OssUploadPart> &parts, quint64 size)
{
    const QList<OssUploadPart> expected = ossPartsForSize(size);
    if (parts.size() != expected.size())
        return false;
    for (int i = 0; i < parts.size(); ++i) {
        const OssUploadPart &part = parts.at(i);
        // A part being sent has moved its startPos forward, never past its end.
        if (part.partIndex != i || part.endPos != expected.at(i).endPos || part.startPos < expected.at(i).startPos ||
            part.startPos > part.endPos)
            return false;
    }
    return true;
}
