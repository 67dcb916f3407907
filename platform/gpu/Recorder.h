#pragma once

#include "platform/gpu/Context.h"
#include "platform/gpu/Native.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace Gpu {

// The recording side of the context: the command buffer being filled and the submissions in
// flight, the memory that per-draw data is copied into, the order of accesses to textures and
// the open rendering pass. Used only by the thread that holds the context's scope.
class Recorder {
public:
    using Clock = std::chrono::steady_clock;

    // `workDone` is told each time a wait sees a submission complete, on the waiting thread.
    Recorder(Device& device, std::function<void()> workDone);
    // Submits what is recorded and waits for everything in flight.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // The command buffer being recorded, begun when there is none.
    VkCommandBuffer commands();
    // Keeps an object alive until the commands recorded so far have run.
    void keep(std::shared_ptr<const void> object);
    // Orders an access to the texture after earlier conflicting ones and gives a new texture its
    // layout. Draws into the targets of the open rendering pass need no barrier between them.
    void prepare(const std::shared_ptr<Texture>& texture, bool write, bool insideOpenPass = false);
    // Keeps a bound view alive and marks its texture as read or written now.
    void markUsed(const std::shared_ptr<View>& view, bool write);
    void markRead(const std::shared_ptr<Texture>& texture);
    void markWritten(const std::shared_ptr<Texture>& texture);

    // Draws into the same targets at the same size stay in one pass.
    bool continuesRendering(const std::vector<std::shared_ptr<View>>& targets, uint32_t width,
                            uint32_t height) const;
    void beginRendering(const std::vector<std::shared_ptr<View>>& targets, uint32_t width, uint32_t height);
    void endRendering();
    // Keeps the draws of the open pass to the rows [top, top + count) of its area.
    void limitRows(uint32_t top, uint32_t count);

    // Host-visible memory for data the commands read, valid until they have run.
    struct Slice {
        VkBuffer buffer;
        VkDeviceSize offset;
        uint8_t* data;
    };
    Slice allocate(size_t size, size_t alignment);

    // The pipelines bound in the command buffer being recorded.
    VkPipeline boundGraphics = VK_NULL_HANDLE;
    VkPipeline boundCompute = VK_NULL_HANDLE;

    // Makes the device's writes so far visible to host reads after the fence.
    void hostReadBarrier();
    // Submits what is recorded; returns the fence that signals when it has run, none when nothing
    // was recorded. A failed submission is thrown away whole, and the recorder stays usable.
    std::shared_ptr<Fence> submit();
    // Counts pixels of work into what is recorded, and submits it once that is a large share of
    // a frame's work, so that waits see the work complete a piece at a time.
    void recorded(uint64_t pixels);
    // Submits and waits for everything in flight.
    void finish();
    // Waits for the submissions in flight one by one in their order, each told to `workDone` as
    // it completes; false when the deadline comes first.
    bool waitInFlight(Clock::time_point deadline);
    // The fences of the submissions in flight, in their order.
    std::vector<std::shared_ptr<Fence>> fencesInFlight() const;
    const std::function<void()>& workDone() const { return workDone_; }
    // Frees what the device has finished with: the memory of the commands and what they kept
    // alive. Done as a thread takes the scope, so that finished work never outlives the next
    // sequence's allocations; a failing device is left for the next submission or wait to report.
    void releaseFinished();

    ContextStatistics statistics;

private:
    struct Chunk;
    struct Submission;

    void retire(bool wait);
    void discard(std::unique_ptr<Submission> submission);
    std::unique_ptr<Chunk> takeChunk(size_t size);

    Device::Native& native_;
    const std::function<void()> workDone_;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    std::unique_ptr<Submission> current_;
    std::vector<std::unique_ptr<Submission>> inFlight_;
    std::vector<std::unique_ptr<Chunk>> freeChunks_;
    std::unique_ptr<Chunk> chunk_;
    uint64_t epoch_ = 1;
    bool rendering_ = false;
    std::vector<std::shared_ptr<View>> renderingTargets_;
    uint32_t renderingWidth_ = 0, renderingHeight_ = 0;
    VkExtent2D renderingArea_{};
};

} // namespace Gpu
