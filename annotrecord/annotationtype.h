#pragma once

namespace vyx {

// Kinds of annotation records. Stored and compared as ints; the annotate mode's tool sub-type is the kind the
// tool makes (AnnotHighlight to AnnotStickerType).
enum AnnotationType : int {
    AnnotNone = 0,
    AnnotHighlight = 1,
    AnnotUnderline = 2,
    AnnotStrikethrough = 3,
    AnnotTilde = 4, // squiggly underline
    AnnotTextbox = 5,
    AnnotStickerType = 6, // the record types of these four kinds carry the plain names
    AnnotRectangle = 7,
    AnnotOval = 8,
    AnnotTextType = 9, // note
    AnnotPolylineType = 10,
    AnnotPolygonType = 11,
};

} // namespace vyx
