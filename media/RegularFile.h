#pragma once

#include <cstdint>
#include <string>

namespace Media {

// Reads the whole of a regular file of at most `maxBytes` into `bytes`: 0, or the error that says why not
// (EINVAL for anything but a regular file, EFBIG when larger, also when it grows while it is read). The
// open does not wait, so a named pipe never holds the reading thread for a writer. Any thread.
int readRegularFile(const std::u16string& path, uint64_t maxBytes, std::string& bytes);

} // namespace Media
