// Transfers between host memory and textures that go through the context: texture updates and
// read-backs. Both are recorded under the scope; a read-back is waited for outside it.
#include "platform/gpu/Context.h"
#include "platform/gpu/Recorder.h"

#include <cassert>
#include <cstring>

namespace Gpu {

// Where the rows of a read-back land, and what keeps that memory and the device's copy alive.
struct ReadBack::State {
    Device::Native& device;
    // The submissions in flight once the copy is submitted, its own last: waited for in order, each
    // told to `workDone` as it completes.
    std::vector<std::shared_ptr<Fence>> fences;
    std::function<void()> workDone;
    std::unique_ptr<StagingBuffer> staging;
    // The caller's pages imported as a device buffer; null when no row is written directly.
    std::unique_ptr<HostBuffer> host;
    // A read-back into caller memory: the rows [first, last) the device writes there itself; the
    // others come from staging, in order.
    uint8_t* destination = nullptr;
    uint32_t pitch = 0;
    uint32_t rows = 0;
    uint32_t rowBytes = 0;
    // Both stay 0 when nothing was imported, so that all rows count as staged.
    uint32_t first = 0, last = 0;
    bool done = false;

    explicit State(Device::Native& device) : device(device) {}
    // A read-back dropped before wait() has finished still waits for its copy, since the device
    // may be writing to the staging buffer or the caller's memory. Only then is the staging buffer
    // recycled; the imported memory goes after this body, with the members.
    ~State() {
        if (!fences.empty() && !done)
            fences.back()->waitQuietly();
        if (staging)
            device.recycle(std::move(staging));
    }

    // Staging holds only the rows outside [first, last), without a gap. With 32 rows, first 8 and
    // last 31, its rows 0 to 7 go to the same rows of the destination and its row 8 goes to row
    // 31.
    void copyStagedRows() {
        uint32_t row = 0;
        for (uint32_t y = 0; y < rows; ++y) {
            if (y >= first && y < last)
                continue;
            std::memcpy(destination + size_t(y) * pitch, staging->data() + size_t(row++) * staging->pitch(),
                        rowBytes);
        }
    }
};

ReadBack::ReadBack(std::unique_ptr<State> state) : state_(std::move(state)) {
}

ReadBack::ReadBack(ReadBack&&) noexcept = default;
ReadBack& ReadBack::operator=(ReadBack&&) noexcept = default;
ReadBack::~ReadBack() = default;

// Returns at once when called again after it has succeeded. The done flag is set last, so when a
// fence's wait throws, the destructor still waits for the copy.
void ReadBack::wait() {
    assert(state_);
    State& state = *state_;
    if (state.done)
        return;
    for (const auto& fence : state.fences) {
        fence->wait();
        if (state.workDone)
            state.workDone();
    }
    // The staged rows are complete only after the copy's own fence, the last one waited for above.
    if (state.destination && state.staging)
        state.copyStagedRows();
    state.done = true;
}

// Needs a finished wait(). A caller's destination holds the direct and the staged rows by then, so
// staging is handed out only when there is no destination.
const uint8_t* ReadBack::data() const {
    assert(state_ && state_->done);
    return state_->destination ? state_->destination : state_->staging->data();
}

uint32_t ReadBack::pitch() const {
    assert(state_ && state_->done);
    return state_->destination ? state_->pitch : state_->staging->pitch();
}

namespace {

// The offset is in bytes but rowLength in texels, as Vulkan measures buffer rows. Rows are copied
// at the texture's full width.
void copyToBuffer(VkCommandBuffer commands, const Texture& source, VkBuffer buffer, VkDeviceSize offset,
                  uint32_t rowLength, uint32_t firstRow, uint32_t rows) {
    VkBufferImageCopy region{};
    region.bufferOffset = offset;
    region.bufferRowLength = rowLength;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {0, int32_t(firstRow), 0};
    region.imageExtent = {source.texelWidth(), rows, 1};
    vkCmdCopyImageToBuffer(commands, source.native().image, VK_IMAGE_LAYOUT_GENERAL, buffer, 1, &region);
}

// The whole rows of a destination that lie inside its page-aligned middle, which the device may
// write directly: [first, last), and the imported range [start, stop).
struct ImportRange {
    uint32_t first = 0, last = 0;
    uintptr_t start = 0, stop = 0;
};

// Only whole pages can be imported, so the range is rounded inwards and only rows fully inside it
// count. Take a base of 4100, pitch and rowBytes of 512, 32 rows, 4-byte texels and an alignment
// of 4096. start is 8192, and stop is the data's end, 20484, rounded down to 20480. Row 8 starts
// at 8196 and is the first inside; row 30 ends at 19972 but row 31 at 20484, so last is 31. When
// first equals last, start and stop are not to be used.
ImportRange importRange(uint8_t* base, uint32_t pitch, uint32_t rows, uint32_t rowBytes, uint32_t texel,
                        size_t align) {
    ImportRange range;
    // An alignment of 0 rules out importing. The copy gives its row length in texels, so the pitch
    // has to be a multiple of the texel size.
    if (!align || pitch % texel != 0 || pitch % 4 != 0)
        return range;
    const auto begin = reinterpret_cast<uintptr_t>(base);
    range.start = (begin + align - 1) / align * align;
    range.stop = (begin + size_t(pitch) * (rows - 1) + rowBytes) / align * align;
    range.first = uint32_t((range.start - begin + pitch - 1) / pitch);
    // Without the test, a stop before the end of row 0 would make the unsigned subtraction wrap.
    range.last = range.stop >= begin + rowBytes
                     ? std::min<uint32_t>(rows, uint32_t((range.stop - begin - rowBytes) / pitch) + 1)
                     : 0;
    // Vulkan wants the copy's buffer offset to be a multiple of the texel size, and the offset is
    // the distance from start to the first direct row.
    if (range.last <= range.first || (begin + size_t(range.first) * pitch - range.start) % texel != 0)
        range.first = range.last = 0;
    return range;
}

void submitReadBack(Recorder& recorder, const std::shared_ptr<Texture>& source, ReadBack::State& state) {
    recorder.markRead(source);
    // Comes after the copy and before the submit: a fence alone does not make the device's writes
    // visible to the host.
    recorder.hostReadBarrier();
    const std::shared_ptr<Fence> own = recorder.submit();
    state.fences = recorder.fencesInFlight();
    // The submit may already have retired the copy's own submission; it is waited for all the same, so
    // that the read-back always learns how the device ended it.
    if (own && (state.fences.empty() || state.fences.back() != own))
        state.fences.push_back(own);
    state.workDone = recorder.workDone();
}

} // namespace

// The pixels are copied to upload memory before this returns, so the caller may free them at once.
// The copy into the texture is only recorded here and runs with the context's other commands.
void Context::updateTexture(const std::shared_ptr<Texture>& texture, const void* pixels, uint32_t pitch) {
    assertHeld();
    Recorder& recorder = *recorder_;
    const uint32_t texel = formatInfo(texture->format()).bytesPerTexel;
    const uint32_t rowBytes = texture->texelWidth() * texel;
    // Vulkan does not allow this copy inside a render pass, so rendering ends first.
    recorder.endRendering();
    recorder.prepare(texture, true);
    auto slice = recorder.allocate(size_t(rowBytes) * texture->height(), 16);
    // Drops the caller's row padding. The slice is tightly packed, which is what the region's
    // bufferRowLength of 0 stands for.
    for (uint32_t y = 0; y < texture->height(); ++y)
        std::memcpy(slice.data + size_t(y) * rowBytes,
                    static_cast<const uint8_t*>(pixels) + size_t(y) * pitch, rowBytes);
    VkBufferImageCopy region{};
    region.bufferOffset = slice.offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {texture->texelWidth(), texture->height(), 1};
    vkCmdCopyBufferToImage(recorder.commands(), slice.buffer, texture->native().image,
                           VK_IMAGE_LAYOUT_GENERAL, 1, &region);
    recorder.markWritten(texture);
    recorder.recorded(uint64_t(texture->width()) * texture->height());
}

// Takes over the staging buffer, which must not be null. It goes back to the device when the
// read-back's state is destroyed.
ReadBack Context::startReadBack(const std::shared_ptr<Texture>& source,
                                std::unique_ptr<StagingBuffer> staging) {
    assertHeld();
    Recorder& recorder = *recorder_;
    auto state = std::make_unique<ReadBack::State>(device_.native());
    state->staging = std::move(staging);
    const StagingBuffer& destination = *state->staging;
    recorder.endRendering();
    recorder.prepare(source, false);
    const auto& info = formatInfo(destination.format());
    VkBufferImageCopy region{};
    // Vulkan counts the row length in texels: a pitch of 512 bytes at 4 bytes a texel is 128.
    region.bufferRowLength = destination.pitch() / info.bytesPerTexel;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    // Takes the smaller of both sizes, so a texture and a buffer that differ share the top left
    // part and neither is overrun.
    region.imageExtent = {
        std::min(source->texelWidth(), texelWidth(destination.format(), destination.width())),
        std::min(source->height(), destination.height()), 1};
    vkCmdCopyImageToBuffer(recorder.commands(), source->native().image, VK_IMAGE_LAYOUT_GENERAL,
                           destination.native().buffer, 1, &region);
    submitReadBack(recorder, source, *state);
    return ReadBack(std::move(state));
}

// Lets the device write into the caller's memory where its pages can be imported and sends the
// other rows through staging. The destination must stay valid until wait() has returned or the
// read-back is destroyed.
ReadBack Context::startReadBack(const std::shared_ptr<Texture>& source, void* destination, uint32_t pitch) {
    assertHeld();
    Recorder& recorder = *recorder_;
    auto state = std::make_unique<ReadBack::State>(device_.native());
    const uint32_t texel = formatInfo(source->format()).bytesPerTexel;
    state->destination = static_cast<uint8_t*>(destination);
    state->pitch = pitch;
    state->rows = source->height();
    state->rowBytes = source->texelWidth() * texel;

    const ImportRange range = importRange(state->destination, pitch, state->rows, state->rowBytes, texel,
                                          device_.native().hostImportAlignment);
    if (range.last > range.first)
        state->host =
            device_.native().importHostMemory(reinterpret_cast<void*>(range.start), range.stop - range.start);
    // The import may yield nothing; first and last then stay 0 and the whole picture is staged.
    if (state->host) {
        state->first = range.first;
        state->last = range.last;
    }
    const uint32_t direct = state->last - state->first;
    const uint32_t outside = state->rows - direct;
    // Sized for the rows outside the direct range only, and not made at all when there are none.
    if (outside)
        state->staging = device_.createStagingBuffer(source->width(), outside, source->format());

    recorder.endRendering();
    recorder.prepare(source, false);
    VkCommandBuffer commands = recorder.commands();
    if (state->host) {
        const auto begin = reinterpret_cast<uintptr_t>(destination);
        // The imported buffer begins at range.start and not at the destination, so the difference
        // is taken off. With the numbers at importRange the offset is 8 * 512 - (8192 - 4100) = 4.
        copyToBuffer(commands, *source, state->host->buffer,
                     size_t(state->first) * pitch - (range.start - begin), pitch / texel, state->first,
                     direct);
        recorder.statistics.directReadRows += direct;
    }
    if (state->staging) {
        const uint32_t rowLength = state->staging->pitch() / texel;
        const VkBuffer staging = state->staging->native().buffer;
        if (!state->host) {
            copyToBuffer(commands, *source, staging, 0, rowLength, 0, state->rows);
        } else {
            // Packs the rows above and below the direct ones together, in the order copyStagedRows
            // reads them: the lower part begins at staging row first, right behind the upper part.
            if (state->first > 0)
                copyToBuffer(commands, *source, staging, 0, rowLength, 0, state->first);
            if (state->rows > state->last)
                copyToBuffer(commands, *source, staging, size_t(state->first) * state->staging->pitch(),
                             rowLength, state->last, state->rows - state->last);
        }
    }
    submitReadBack(recorder, source, *state);
    return ReadBack(std::move(state));
}

} // namespace Gpu
