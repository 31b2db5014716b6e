#pragma once

namespace vyx {

// The annotation properties a change touches. The text bits (contents, author, subject) also travel as an 8-bit
// value where only they are meant.
enum AnnotChangeMask : unsigned int {
    AnnotChangeColor = 0x01,
    AnnotChangeFillColor = 0x02,
    AnnotChangeOpacity = 0x04,
    AnnotChangeBorderWidth = 0x08,
    AnnotChangeContents = 0x20,
    AnnotChangeAuthor = 0x40,
    AnnotChangeSubject = 0x80,
};

} // namespace vyx
