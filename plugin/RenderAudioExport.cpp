/*
 * Passes export sound requests to the audio render worker and turns each finished block into a raw
 * buffer of its own, which goes to the delivery callback. Waiting and stopping frame scripts are
 * handed to the same worker.
 */
#include "plugin/RenderAudioExport.h"

#include "core/EventService.h"
#include "core/Log.h"
#include "media/AudioBuffer.h"
#include "render/RenderAudioWorker.h"

#include <exception>
#include <utility>

namespace Plugin {

void RenderAudioExport::requestRenderingAudio(int32_t frame, uint32_t formatTag, Delivery deliver) {
    worker_.requestRenderingAudio(
        Render::RenderTaskType::Export, frame,
        [formatTag, deliver = std::move(deliver)](int32_t rendered, Media::AudioBuffer& block) {
            // Covers `deliver` as well as the conversion, so an exception from either ends in the
            // log and does not reach the worker.
            try {
                auto raw = std::make_shared<Media::RawAudioBuffer>();
                raw->formatTag = formatTag;
                raw->channels = 2;
                raw->bitsPerSample = formatTag == 1 ? 16 : 32;
                // Bytes per sample frame, two channels of bits / 8 each: 16 bits give 4, 32 bits
                // give 8.
                raw->blockAlign = raw->bitsPerSample / 4;
                block.convertTo(*raw);
                deliver(std::move(raw));
            } catch (...) {
                // The frame's sound stays missing; the writer's getter reports it.
                System::Log::error("Plugin::RenderAudioExport::requestRenderingAudio",
                                   "export audio [%d] conversion failed.\n%s", rendered,
                                   Event::exceptionText(std::current_exception()).c_str());
            }
        });
}

void RenderAudioExport::waitRendered() {
    worker_.waitRequests();
}

bool RenderAudioExport::stopFrameScripts(int32_t frame) {
    return worker_.stopFrameScripts(Render::RenderTaskType::Export, frame);
}

} // namespace Plugin
