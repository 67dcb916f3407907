#pragma once

#include "media/RenderBufferPtr.h"

#include <memory>

namespace Media {
class ResourceBuffer;
}

namespace Effect {

// An input's picture as the render buffer the filters and the output take; none for none. Runs on the
// thread that renders the object.
Media::RenderBufferPtr toRenderBuffer(std::unique_ptr<Media::ResourceBuffer> picture);

} // namespace Effect
