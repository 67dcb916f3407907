/*
 * Records GPU work into one open command buffer and hands it to the device in batches. commands()
 * opens a submission on demand; submit() ends it, sends it with a fence and moves it to the
 * in-flight list, and retire() later recycles its memory and drops the objects it kept alive.
 * Hazards are tracked with an epoch counter: textures are stamped with the current epoch when
 * used, and prepare() records a barrier and advances the epoch when a new use conflicts with a
 * stamp. For each use, prepare() has to come before the mark, or the use would conflict with
 * itself.
 */
#include "platform/gpu/Recorder.h"

#include <algorithm>
#include <cassert>

namespace Gpu {

namespace {

// 4 MiB, the smallest chunk made; a larger request gets a chunk of its own size.
constexpr size_t chunkSize = 4 << 20;
// Pixels of work after which what is recorded goes to the device: eight passes over a picture of two
// million pixels, well under a second on a slow processor, and few enough submissions to cost nothing.
constexpr uint64_t submitPixels = uint64_t(1) << 24;
constexpr VkImageSubresourceRange wholeImage{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

} // namespace

// Host-visible memory that per-draw constants, vertices and texture updates are copied into.
struct Recorder::Chunk {
    VkDevice device;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint8_t* mapped = nullptr;
    size_t size = 0;
    size_t used = 0;

    explicit Chunk(VkDevice device) : device(device) {}
    // Vulkan ignores null handles here, so a chunk whose create stopped halfway is cleaned up too.
    // Freeing the memory also unmaps it.
    ~Chunk() {
        vkDestroyBuffer(device, buffer, nullptr);
        vkFreeMemory(device, memory, nullptr);
    }

    void create(Device::Native& native, size_t bytes) {
        size = bytes;
        VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        info.size = bytes;
        info.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
                     VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
        check(vkCreateBuffer(device, &info, nullptr, &buffer), "vkCreateBuffer");
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(device, buffer, &requirements);
        // Coherent memory lets the device see what is written through the mapped pointer without
        // explicit flushes.
        memory = native.allocate(requirements,
                                 VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        check(vkBindBufferMemory(device, buffer, memory, 0), "vkBindBufferMemory");
        void* pointer = nullptr;
        check(vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &pointer), "vkMapMemory");
        mapped = static_cast<uint8_t*>(pointer);
    }
};

// One command buffer with what it needs alive until its fence signals.
struct Recorder::Submission {
    VkDevice device;
    VkCommandPool pool;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    std::shared_ptr<Fence> fence;
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<std::shared_ptr<const void>> keep;
    // Textures whose first layout change this command buffer records.
    std::vector<std::shared_ptr<Texture>> transitioned;
    uint64_t pixels = 0; // work recorded, in pixels written

    Submission(VkDevice device, VkCommandPool pool) : device(device), pool(pool) {}
    // The command buffer must not be pending on the device, and the pool must still exist.
    ~Submission() {
        if (commands)
            vkFreeCommandBuffers(device, pool, 1, &commands);
    }

    void begin() {
        VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        info.commandPool = pool;
        info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        info.commandBufferCount = 1;
        require("vkAllocateCommandBuffers",
                [&] { return vkAllocateCommandBuffers(device, &info, &commands); });
        fence = std::make_shared<Fence>(device);
        VkCommandBufferBeginInfo beginInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        check(vkBeginCommandBuffer(commands, &beginInfo), "vkBeginCommandBuffer");
    }
};

Recorder::Recorder(Device& device, std::function<void()> workDone)
    : native_(device.native()), workDone_(std::move(workDone)) {
    VkCommandPoolCreateInfo info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    info.queueFamilyIndex = native_.queueFamily;
    check(vkCreateCommandPool(native_.device, &info, nullptr, &pool_), "vkCreateCommandPool");
}

Recorder::~Recorder() {
    try {
        submit();
    } catch (const Failure&) {
        // What was not submitted is lost with the context; the device reported why already.
    }
    // The order matters: the device may still be reading chunks and kept objects until the fences
    // signal, and the submissions must free their command buffers before the pool is destroyed.
    for (auto& submission : inFlight_)
        submission->fence->waitQuietly();
    inFlight_.clear();
    current_.reset();
    chunk_.reset();
    freeChunks_.clear();
    vkDestroyCommandPool(native_.device, pool_, nullptr);
}

VkCommandBuffer Recorder::commands() {
    if (current_)
        return current_->commands;
    // Finished submissions are collected first, so their chunks are available to the new one.
    retire(false);
    auto submission = std::make_unique<Submission>(native_.device, pool_);
    submission->begin();
    // Set only after begin has succeeded, so current_ is never a command buffer that failed to
    // start.
    current_ = std::move(submission);
    // A new command buffer starts with no pipeline bound, so the remembered bindings no longer
    // hold.
    boundGraphics = boundCompute = VK_NULL_HANDLE;
    return current_->commands;
}

void Recorder::keep(std::shared_ptr<const void> object) {
    if (!object)
        return;
    // Makes sure there is a submission to hold the object. The reference is dropped when that
    // submission is retired or discarded.
    commands();
    current_->keep.push_back(std::move(object));
}

// The stamp lands on the texture, not the view, so uses through different views of one texture are
// seen as conflicting.
void Recorder::markUsed(const std::shared_ptr<View>& view, bool write) {
    if (!view)
        return;
    keep(view);
    auto& native = view->texture()->native();
    (write ? native.writeEpoch : native.readEpoch) = epoch_;
}

void Recorder::markRead(const std::shared_ptr<Texture>& texture) {
    keep(texture);
    texture->native().readEpoch = epoch_;
}

void Recorder::markWritten(const std::shared_ptr<Texture>& texture) {
    keep(texture);
    texture->native().writeEpoch = epoch_;
}

void Recorder::endRendering() {
    if (!rendering_)
        return;
    vkCmdEndRendering(commands());
    rendering_ = false;
    renderingTargets_.clear();
}

// Makes the texture ready for its next use. Example in epoch 5: a texture was written, and is now
// to be read. Its writeEpoch equals 5, so a barrier is recorded and the epoch becomes 6; a second
// read finds 5 against 6 and needs none. Reads after reads never need one, while a write conflicts
// with earlier reads as well.
void Recorder::prepare(const std::shared_ptr<Texture>& texture, bool write, bool insideOpenPass) {
    native_.checkOwner(*texture, "vkCmdPipelineBarrier2");
    auto& native = texture->native();
    if (!native.ready) {
        // Such a barrier may not be recorded inside a rendering pass, so any open pass is closed
        // first.
        endRendering();
        VkImageMemoryBarrier2 image{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
        image.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
        image.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        image.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
        // An undefined old layout means the previous contents are not preserved, which is
        // acceptable only on the first use. From here on the image stays in GENERAL, so later
        // barriers need not change layouts.
        image.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        image.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        image.srcQueueFamilyIndex = image.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        image.image = native.image;
        image.subresourceRange = wholeImage;
        VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dependency.imageMemoryBarrierCount = 1;
        dependency.pImageMemoryBarriers = &image;
        vkCmdPipelineBarrier2(commands(), &dependency);
        native.ready = true;
        // Remembered because ready is set at recording time; discard() takes it back if the
        // commands are never submitted.
        current_->transitioned.push_back(texture);
    }
    const bool hazard =
        write ? (native.readEpoch == epoch_ || native.writeEpoch == epoch_) : native.writeEpoch == epoch_;
    // Inside an open pass the barrier is skipped, since recording it would end the pass the caller
    // wants to continue.
    if (!hazard || insideOpenPass)
        return;
    // One global dependency between everything recorded so far and everything after it.
    endRendering();
    memoryBarrier(commands(), VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_WRITE_BIT,
                  VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                  VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
    // The barrier covers all earlier work, so a single step makes the stamps of every texture out
    // of date at once.
    ++epoch_;
}

bool Recorder::continuesRendering(const std::vector<std::shared_ptr<View>>& targets, uint32_t width,
                                  uint32_t height) const {
    return rendering_ && renderingTargets_ == targets && renderingWidth_ == width &&
           renderingHeight_ == height;
}

void Recorder::beginRendering(const std::vector<std::shared_ptr<View>>& targets, uint32_t width,
                              uint32_t height) {
    if (continuesRendering(targets, width, height))
        return;
    endRendering();
    std::vector<VkRenderingAttachmentInfo> attachments;
    uint32_t areaWidth = width, areaHeight = height;
    for (auto& target : targets) {
        VkRenderingAttachmentInfo attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        attachment.imageView = target->native().view;
        attachment.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        // Load and store keep the contents, so a pass can be closed for a barrier and reopened
        // without losing what was drawn.
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachments.push_back(attachment);
        // The render area must fit inside every attachment, so it shrinks to the smallest target.
        // The viewport below keeps the requested size, so the picture is cropped rather than
        // scaled.
        areaWidth = std::min(areaWidth, target->texture()->texelWidth());
        areaHeight = std::min(areaHeight, target->texture()->height());
    }
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, {areaWidth, areaHeight}};
    info.layerCount = 1;
    info.colorAttachmentCount = static_cast<uint32_t>(attachments.size());
    info.pColorAttachments = attachments.data();
    VkCommandBuffer cmd = commands();
    vkCmdBeginRendering(cmd, &info);
    rendering_ = true;
    renderingTargets_ = targets;
    renderingWidth_ = width;
    renderingHeight_ = height;
    renderingArea_ = {areaWidth, areaHeight};

    // The y flip keeps the clip space of the shaders: +1 is the top of the target.
    VkViewport viewport{0, float(height), float(width), -float(height), 0, 1};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    VkRect2D scissor{{0, 0}, {areaWidth, areaHeight}};
    vkCmdSetScissor(cmd, 0, 1, &scissor);
}

void Recorder::limitRows(uint32_t top, uint32_t count) {
    assert(rendering_);
    // With an area 1080 rows high, top 1000 and count 200 give bottom 1080 and 80 rows. A top at
    // or below the lower edge gives height 0, so nothing is drawn. The limit lasts until it is set
    // again or a new pass opens, because continuing a pass does not reset the scissor.
    const uint32_t bottom = std::min(renderingArea_.height, top + count);
    const VkRect2D scissor{{0, int32_t(top)}, {renderingArea_.width, bottom > top ? bottom - top : 0}};
    vkCmdSetScissor(commands(), 0, 1, &scissor);
}

// Takes the first free chunk that is large enough. Chunks come back to the free list only when
// their submission has finished or was discarded, so starting again from 0 overwrites nothing in
// use.
std::unique_ptr<Recorder::Chunk> Recorder::takeChunk(size_t size) {
    for (auto it = freeChunks_.begin(); it != freeChunks_.end(); ++it) {
        if ((*it)->size >= size) {
            auto chunk = std::move(*it);
            freeChunks_.erase(it);
            chunk->used = 0;
            return chunk;
        }
    }
    auto chunk = std::make_unique<Chunk>(native_.device);
    chunk->create(native_, std::max(size, chunkSize));
    return chunk;
}

Recorder::Slice Recorder::allocate(size_t size, size_t alignment) {
    // Opens a submission first, because a full chunk is handed to current_ below.
    commands();
    // Rounds up by division, so the alignment need not be a power of two, only non-zero: 100 used
    // with alignment 256 gives 256, with alignment 12 gives 108.
    size_t offset = chunk_ ? (chunk_->used + alignment - 1) / alignment * alignment : 0;
    if (!chunk_ || offset + size > chunk_->size) {
        // Fetched before the old chunk is moved away, so a failure here leaves chunk_ as it was.
        // The old one goes to the submission, whose commands still refer to its slices.
        auto next = takeChunk(size);
        if (chunk_)
            current_->chunks.push_back(std::move(chunk_));
        chunk_ = std::move(next);
        offset = 0;
    }
    chunk_->used = offset + size;
    return {chunk_->buffer, offset, chunk_->mapped + offset};
}

// To be recorded after the copies the host wants to read. Waiting on the fence alone does not make
// those writes visible to the host.
void Recorder::hostReadBarrier() {
    memoryBarrier(commands(), VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                  VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT);
}

std::shared_ptr<Fence> Recorder::submit() {
    if (!current_)
        return nullptr;
    endRendering();
    // The partly used chunk leaves with the commands that read it, so later writes cannot touch it
    // while the device does. Done before the try block so that discard() finds it with the others.
    if (chunk_)
        current_->chunks.push_back(std::move(chunk_));
    try {
        check(vkEndCommandBuffer(current_->commands), "vkEndCommandBuffer");
        native_.submit(current_->commands, current_->fence->handle());
    } catch (const Failure&) {
        discard(std::move(current_));
        throw;
    }
    ++statistics.submissions;
    // Copied before the submission is moved; shared ownership lets the caller wait on it even
    // after the submission is retired.
    auto fence = current_->fence;
    inFlight_.push_back(std::move(current_));
    retire(false);
    return fence;
}

// The commands never reach the device: the textures they would have given a layout still need
// one, and nothing recorded later may count on what they did.
void Recorder::discard(std::unique_ptr<Submission> submission) {
    for (auto& texture : submission->transitioned)
        texture->native().ready = false;
    for (auto& chunk : submission->chunks)
        freeChunks_.push_back(std::move(chunk));
    rendering_ = false;
    renderingTargets_.clear();
    boundGraphics = boundCompute = VK_NULL_HANDLE;
    // Stamps made by the lost commands now belong to a past epoch and cause no barriers.
    ++epoch_;
}

void Recorder::recorded(uint64_t pixels) {
    if (!current_)
        return;
    // A 1920x1080 pass counts 2,073,600 pixels: eight make 16,588,800, just under the limit of
    // 16,777,216, and the ninth submits. After that current_ is empty, and the next commands()
    // call starts a new buffer.
    current_->pixels += pixels;
    if (current_->pixels >= submitPixels)
        submit();
}

void Recorder::finish() {
    submit();
    retire(true);
    // Barriers in later command buffers still order against earlier submissions; only after a
    // full wait is nothing left to order against.
    ++epoch_;
}

void Recorder::releaseFinished() {
    try {
        // A failure ends the scan and is dropped; submissions not yet erased stay in the list for
        // a later call.
        retire(false);
    } catch (const Failure&) {
    }
}

bool Recorder::waitInFlight(Clock::time_point deadline) {
    // Works on a copy of the fences, so the loop holds even if workDone_ leads to submissions
    // being retired. The deadline is shared: with 10 ms in total, a first wait of 7 ms leaves 3 ms
    // for the rest. The latest possible time point selects a wait without limit.
    for (const auto& fence : fencesInFlight()) {
        if (deadline == Clock::time_point::max())
            fence->wait();
        else if (!fence->waitFor(deadline - Clock::now()))
            return false;
        if (workDone_)
            workDone_();
    }
    return true;
}

std::vector<std::shared_ptr<Fence>> Recorder::fencesInFlight() const {
    std::vector<std::shared_ptr<Fence>> fences;
    for (const auto& submission : inFlight_)
        fences.push_back(submission->fence);
    return fences;
}

void Recorder::retire(bool wait) {
    if (wait)
        waitInFlight(Clock::time_point::max());
    for (auto it = inFlight_.begin(); it != inFlight_.end();) {
        // An unfinished submission is skipped rather than ending the scan, so any finished one
        // behind it is collected too.
        if (!(*it)->fence->signaled()) {
            ++it;
            continue;
        }
        // The chunks are rescued before the erase, which destroys the submission with its command
        // buffer and its references to kept objects.
        for (auto& chunk : (*it)->chunks)
            freeChunks_.push_back(std::move(chunk));
        it = inFlight_.erase(it);
    }
}

} // namespace Gpu
