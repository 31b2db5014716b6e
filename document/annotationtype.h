#pragma once

namespace vyx {

// Kinds of annotation records. Stored and compared as ints; the annotate mode's tool sub-type is the kind the
// tool makes (AnnotHighlight to AnnotSticker).
enum AnnotationType : int {
    AnnotNone = 0,
    AnnotHighlight = 1,
    AnnotUnderline = 2,
    AnnotStrikethrough = 3,
    AnnotTilde = 4, // squiggly underline
    AnnotTextbox = 5,
    AnnotSticker = 6,
    AnnotRectangle = 7,
    AnnotOval = 8,
    AnnotText = 9, // note
    AnnotPolyline = 10,
    AnnotPolygon = 11,
};

} // namespace vyx
