#include "render/RenderAudioWorker.h"

#include "core/EventService.h"
#include "core/Log.h"
#include "media/CacheBuffers.h"
#include "render/FrameSampleRange.h"
#include "render/RenderAudioSection.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <cassert>
#include <exception>
#include <optional>
#include <utility>

namespace Render {

namespace {

constexpr const char* SceneBlockPlace = "Render::RenderAudioWorker::createSceneAudioBlock";

// Hands a scene block to its callback exactly once: the block when delivered, else null when the last
// holder goes first (a section failed, or the worker dropped the task that held it).
class BlockDelivery {
public:
    explicit BlockDelivery(SceneAudioRenderer::BlockCallback callback) : callback_(std::move(callback)) {}
    ~BlockDelivery() {
        if (!callback_)
            return;
        try {
            callback_(nullptr);
        } catch (...) {
            System::Log::error(SceneBlockPlace, "%s", Event::exceptionText(std::current_exception()).c_str());
        }
    }
    BlockDelivery(const BlockDelivery&) = delete;
    BlockDelivery& operator=(const BlockDelivery&) = delete;

    void deliver(std::shared_ptr<Media::AudioBlockBuffer> block) {
        std::exchange(callback_, nullptr)(std::move(block));
    }

private:
    SceneAudioRenderer::BlockCallback callback_;
};

} // namespace

const Media::AudioBuffer* RenderAudioWorker::RenderingBuffer::waitFilled(std::chrono::milliseconds timeout) {
    if (filled.waitFor(timeout))
        return &sound;
    System::Log::warn("Render::RenderAudioWorker::RenderingBuffer::waitFilled",
                      "audio pre-rendering did not finish in %lld ms; going on without it.",
                      static_cast<long long>(timeout.count()));
    return nullptr;
}

RenderAudioWorker::RenderAudioWorker(Edit::EditService& edit)
    : RenderWorkerBase("RenderAudioWorker"), edit_(edit) {
    objectThread_.bound().setMax(ObjectQueueBound);
}

RenderAudioWorker::~RenderAudioWorker() {
    stopRendering();
    objectThread_.stop();
}

void RenderAudioWorker::requestRenderingAudio(RenderTaskType kind, int32_t frame, AudioCallback callback) {
    const auto id = static_cast<uint32_t>(kind);
    if (kind == RenderTaskType::Edit) {
        renderThread_.cancelTask(id);
        replaceEditFrame();
    }
    renderThread_.pushTask(
        id, [this, kind, frame, callback = std::move(callback)] { renderFrame(kind, frame, callback); });
}

void RenderAudioWorker::renderFrame(RenderTaskType kind, int32_t frame, const AudioCallback& callback) {
    Media::AudioBuffer block;
    {
        const FrameMark mark(*this, kind, frame);
        const Edit::ReadSection snapshot = edit_.beginRead();
        assert(snapshot.scene);
        std::optional<EditFrameWatch> watch;
        if (kind == RenderTaskType::Edit)
            watch.emplace(*this);
        beginRendering();
        bool failed = false;
        try {
            RenderAudioSection section(*this, *snapshot.scene, frame, block);
            section.run();
        } catch (...) {
            failed = true;
            System::Log::error("Render::RenderAudioWorker::renderFrame", "audio frame [%d] failed.\n%s",
                               frame, Event::exceptionText(std::current_exception()).c_str());
        }
        // On every path the tasks finish before the lock goes: they read the objects.
        objectThread_.waitAll();
        if (failed)
            block.clear();
    }
    callback(frame, block);
}

void RenderAudioWorker::createSceneAudioBlock(const Edit::Scene& scene, uint32_t blockIndex,
                                              BlockCallback callback) {
    auto delivery = std::make_shared<BlockDelivery>(std::move(callback));
    const auto rate = static_cast<uint32_t>(scene.audioRate);
    auto block = std::make_shared<Media::AudioBlockBuffer>();
    block->allocate(rate, 2);
    block->clear();
    const auto frameBlock = std::make_shared<Media::AudioBuffer>();
    const int64_t blockStart = int64_t{blockIndex} * rate;
    int64_t frame = int64_t{scene.videoRate} * blockIndex * rate / (int64_t{scene.videoScale} * rate);
    uint32_t filled = 0;
    try {
        while (filled < rate && frame <= scene.lastFrame) {
            {
                RenderAudioSection section(*this, scene, static_cast<int32_t>(frame), *frameBlock);
                section.run();
            }
            const int64_t first = sampleOfFrame(scene, frame);
            const auto count = static_cast<uint32_t>(sampleOfFrame(scene, frame + 1) - first);
            const auto offset = static_cast<uint32_t>(blockStart - first + filled);
            if (count < offset) {
                System::Log::error(SceneBlockPlace, "invalid rendering sample position.");
                break;
            }
            objectThread_.pushTask(0, [block, frameBlock, filled, offset, count] {
                if (frameBlock->samples() != count) {
                    System::Log::error(SceneBlockPlace, "invalid rendering sample num.");
                    return;
                }
                block->copyRange(filled, *frameBlock, offset, count);
            });
            filled += count - offset;
            ++frame;
        }
    } catch (...) {
        // Given up after the tasks queued so far, which write into the frame block.
        objectThread_.pushTask(0, [delivery, frameBlock] {});
        throw;
    }
    // Also keeps the frame block for the last section's tasks, which may have no copy after them.
    objectThread_.pushTask(0, [delivery, block, frameBlock] { delivery->deliver(block); });
}

std::shared_ptr<RenderAudioWorker::RenderingBuffer>
RenderAudioWorker::requestPreInput(const Edit::Scene& scene, int32_t frame) {
    auto rendering = std::make_shared<RenderingBuffer>();
    // Sets the event when the task is done or dropped, so that a waiter never waits for a stopped worker.
    auto done = std::shared_ptr<RenderingBuffer>(
        rendering.get(), [keep = rendering](RenderingBuffer* buffer) { buffer->filled.set(); });
    renderThread_.pushTask(
        static_cast<uint32_t>(RenderTaskType::Export),
        [this, sceneId = scene.id, frame, done] { renderPreInput(sceneId, frame, *done); });
    return rendering;
}

void RenderAudioWorker::renderPreInput(int32_t sceneId, int32_t frame, RenderingBuffer& rendering) {
    {
        // The requester holds the lock while it waits, but gives up after a while; the lock is taken
        // here too, so a late run never reads the model while an edit changes it.
        const Edit::ReadSection snapshot = edit_.beginRead();
        const Edit::SceneHandle scene = edit_.project.findScene(sceneId);
        beginRendering();
        bool failed = false;
        try {
            if (scene) {
                RenderAudioSection section(*this, *scene, frame, rendering.sound);
                section.run();
            }
        } catch (...) {
            failed = true;
            System::Log::error("Render::RenderAudioWorker::requestPreInput", "audio frame [%d] failed.\n%s",
                               frame, Event::exceptionText(std::current_exception()).c_str());
        }
        objectThread_.waitAll();
        if (failed)
            rendering.sound.clear();
    }
}

} // namespace Render
