#pragma once

#include <memory>

namespace Media {

class RenderBuffer;

// The sole owner of a render buffer, handed on through the effect operations. The plain deleter needs
// the whole class (media/RenderBuffer.h) where a pointer is destroyed: without it the build fails rather
// than the buffer leaking.
using RenderBufferPtr = std::unique_ptr<RenderBuffer>;

} // namespace Media
