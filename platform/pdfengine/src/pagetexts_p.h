#pragma once

#include <memory>
#include <string>

namespace vyxengine {

struct TextReaders;

// What reads a document's pages' texts on several threads: fd, a descriptor of the bytes the document was opened
// from (taken over, -1 for none), and the password that opened it. Null when fd is -1.
std::shared_ptr<TextReaders> newTextReaders(int fd, const std::string &password);

} // namespace vyxengine
