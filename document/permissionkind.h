#pragma once

#include <QMetaType>

// What a permission check asks for (DocBusinessController::checkPermission). Each kind tests the document's
// permission word through the matching PdfDocInfo predicate.
enum class PermissionKind : int {
    Print = 0,
    HighQualityPrint = 1,
    Assemble = 2, // insert, move, rotate and delete pages
    CopyText = 3,
    Edit = 4,
    Comment = 5,
    FillForms = 6,
    ExtractPages = 7,
};

Q_DECLARE_METATYPE(PermissionKind)
