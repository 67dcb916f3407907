/*
 * Keeps a run's picture; putting one in and taking it out both raise bufferChanges_, so comparing
 * counts reveals a swap.
 */
#include "effect/ScriptHost.h"

#include "media/RenderBuffer.h"

namespace Plugin {

ScriptPluginInstance::ScriptPluginInstance() = default;

ScriptPluginInstance::~ScriptPluginInstance() = default;

void ScriptPluginInstance::replaceBuffer(Media::RenderBufferPtr image) {
    image_ = std::move(image);
    ++bufferChanges_;
}

Media::RenderBufferPtr ScriptPluginInstance::takeBuffer() {
    ++bufferChanges_;
    return std::move(image_);
}

} // namespace Plugin
