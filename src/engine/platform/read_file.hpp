// A whole file in one read: a stream copied through a stringstream or iterators costs more than what
// then reads the text.
#pragma once
#include <string>

namespace engine {

// Replaces `text` with the file's bytes; false (and `text` empty) when it cannot be opened. A file that
// grows meanwhile is read to its end.
bool readWholeFile(const std::string& path, std::string& text);

}  // namespace engine
