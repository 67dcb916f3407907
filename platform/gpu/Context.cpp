/*
 * Turns bound state and drawing, compute, clear, copy and resolve calls into Vulkan commands
 * written through a Recorder. The setters record no commands: they store shared references and
 * descriptions, which draw and dispatch later turn into a pipeline, pushed descriptors and a
 * command. An operation on textures ends or begins rendering as it needs, has the Recorder prepare
 * the textures, records its command, then reports what was used and how much work it was. The
 * caller must hold the DrawLock throughout, from enter to leave, and flush or finish submits what
 * has been recorded.
 */
#include "platform/gpu/Context.h"

#include "platform/gpu/PipelineCache.h"
#include "platform/gpu/Recorder.h"
#include "platform/gpu/Shader.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace Gpu {

namespace {

// One mip level and one array layer, so a clear through this range covers a texture's first level
// and layer only.
constexpr VkImageSubresourceRange wholeImage{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

// A draw into a target above this many pixels (twice a picture of 3840 x 2160) goes in bands, each
// submitted on its own, so that the device never spends one long stretch on a single draw; one such draw
// costs far more than the submissions.
constexpr uint64_t bandedTargetPixels = uint64_t(1) << 24;
// A band's pixels at most, in whole blocks of rows so that no 2 x 2 block of pixels, whose neighbours
// give the shaders their derivatives, straddles a cut.
constexpr uint64_t bandPixels = uint64_t(1) << 22;
constexpr uint32_t bandRowBlock = 64;

// Rounds down to whole blocks but never below one block. A width of 7680 gives 4194304 / 7680 =
// 546 rows, then 546 / 64 = 8 blocks, so 512 rows. Above 65536 pixels of width the quotient is
// under 64 and the floor of one block applies, which also keeps the band loop in draw advancing.
// The width must not be 0; draw has ruled that out before calling.
uint32_t bandRows(uint32_t width) {
    return std::max<uint32_t>(uint32_t(bandPixels / width) / bandRowBlock, 1) * bandRowBlock;
}

// An Alpha8 texture has a single channel, which Vulkan clears from the first component, so alpha
// is moved there: {0, 0, 0, 0.5} becomes {0.5, 0, 0, 0}. Other formats take the four floats in
// their given order.
VkClearColorValue clearValue(Format format, const float color[4]) {
    VkClearColorValue value{};
    if (format == Format::Alpha8) {
        value.float32[0] = color[3];
        return value;
    }
    std::memcpy(value.float32, color, sizeof value.float32);
    return value;
}

// A copy between pictures whose texels differ in size or sample count would read the bytes of one
// kind of pixel as another; it is dropped, as the device we stand in for drops it.
bool copyable(const Texture& destination, const Texture& source) {
    const auto& to = formatInfo(destination.format());
    const auto& from = formatInfo(source.format());
    return to.bytesPerTexel == from.bytesPerTexel && to.pixelsPerTexel == from.pixelsPerTexel &&
           destination.desc().samples == source.desc().samples;
}

} // namespace

// Returns true only for the outermost entry, which is how Context::enter knows to do its
// housekeeping once. A nested entry by the same thread just raises depth_, which needs no atomic
// because only the holder touches it. Relaxed order is enough for owner_: a thread can find its
// own id there only if it stored it itself, and the mutex orders the rest.
bool DrawLock::enter() {
    if (heldByThisThread()) {
        ++depth_;
        return false;
    }
    mutex_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    depth_ = 1;
    return true;
}

// Returns true when the last nested entry is left and the mutex is released. Entering twice
// therefore needs two calls: depth_ goes 2, 1 (false), then 0 (true).
bool DrawLock::leave() {
    assert(heldByThisThread() && "the draw lock is left by a thread that does not hold it");
    if (--depth_ > 0)
        return false;
    // The owner is cleared while the mutex is still held; cleared after the unlock, it could wipe
    // out the id the next holder has just stored. A default id matches no running thread.
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
    return true;
}

// The lock is shared, so several contexts given the same DrawLock exclude one another, and a
// thread holding it for one of them can enter another without blocking.
Context::Context(Device& device, std::shared_ptr<DrawLock> lock, std::function<void()> workDone)
    : device_(device), lock_(std::move(lock)),
      recorder_(std::make_unique<Recorder>(device, std::move(workDone))) {
}

Context::~Context() = default;

// Only the outermost entry releases finished work; nested scopes return at once.
void Context::enter() {
    if (!lock_->enter())
        return;
    try {
        recorder_->releaseFinished();
    } catch (...) {
        // The caller never gets its scope when enter throws and so will not call leave; without
        // this the lock would stay held for good.
        leave();
        throw;
    }
}

void Context::leave() {
    assertHeld();
    lock_->leave();
}

// Checks only in builds with assertions on. With NDEBUG defined the calls go ahead unchecked, so
// holding the scope is the caller's duty.
void Context::assertHeld() const {
    assert(heldByThisThread() && "the context is used without its scope");
}

// Replaces both lists whole, so a shorter list leaves nothing of the former one. Entries of
// `targets` must not be null, since drawing dereferences each of them, while null entries of
// `unorderedAccess` are skipped. A width or height of 0 makes later draws do nothing.
void Context::setRenderTargets(std::span<const std::shared_ptr<View>> targets,
                               std::span<const std::shared_ptr<View>> unorderedAccess, uint32_t width,
                               uint32_t height) {
    assertHeld();
    targets_.assign(targets.begin(), targets.end());
    pixelUnorderedAccess_.assign(unorderedAccess.begin(), unorderedAccess.end());
    viewportWidth_ = width;
    viewportHeight_ = height;
}

void Context::setVertexShader(const std::shared_ptr<ShaderModule>& shader, const InputLayout& layout) {
    assertHeld();
    vertexShader_ = shader;
    inputLayout_ = layout;
    ++recorder_->statistics.vertexShaderBinds;
}

void Context::setPixelShader(const std::shared_ptr<ShaderModule>& shader) {
    assertHeld();
    pixelShader_ = shader;
    ++recorder_->statistics.pixelShaderBinds;
}

void Context::setComputeShader(const std::shared_ptr<ShaderModule>& shader) {
    assertHeld();
    computeShader_ = shader;
    ++recorder_->statistics.computeShaderBinds;
}

// `factor` is four floats, or null for a factor of 1 in every channel.
void Context::setBlendState(const BlendDesc& desc, const float* factor) {
    assertHeld();
    blend_ = desc;
    if (factor)
        std::copy(factor, factor + 4, blendFactor_.begin());
    else
        blendFactor_ = {1, 1, 1, 1};
    ++recorder_->statistics.blendBinds;
}

void Context::setRasterizerState(const RasterizerDesc& desc) {
    assertHeld();
    rasterizer_ = desc;
    ++recorder_->statistics.rasterizerBinds;
}

// Keeps a reference and copies no bytes. The contents are read when a draw is recorded, so what
// the buffer holds at that moment is what the draw uses.
void Context::setVertexBuffer(const std::shared_ptr<const Buffer>& buffer, uint32_t stride,
                              Topology topology) {
    assertHeld();
    vertexBuffer_ = buffer;
    stride_ = stride;
    topology_ = topology;
}

Context::Stage& Context::stageOf(ShaderStage stage) {
    return stage == ShaderStage::Vertex  ? vertexStage_
           : stage == ShaderStage::Pixel ? pixelStage_
                                         : computeStage_;
}

// A null view empties the slot, and the shader then gets a null descriptor. The at call throws
// std::out_of_range for a slot past the end of the array, as it does in the other slot setters.
void Context::setShaderResource(ShaderStage stage, uint32_t slot, const std::shared_ptr<View>& view) {
    assertHeld();
    stageOf(stage).textures.at(slot) = view;
}

void Context::setSampler(ShaderStage stage, uint32_t slot, const std::shared_ptr<Sampler>& sampler) {
    assertHeld();
    stageOf(stage).samplers.at(slot) = sampler;
    ++recorder_->statistics.samplerBinds;
}

void Context::setConstantBuffer(ShaderStage stage, uint32_t slot,
                                const std::shared_ptr<const Buffer>& buffer) {
    assertHeld();
    stageOf(stage).constants.at(slot) = buffer;
}

void Context::setComputeUnorderedAccess(uint32_t slot, const std::shared_ptr<View>& view) {
    assertHeld();
    computeUnorderedAccess_.at(slot) = view;
}

// Builds one descriptor write for each binding the shaders' reflection lists, taking the resource
// from the slot of the shader's own stage, and pushes them all into set 0. Driven by the
// reflection rather than by the slots, it leaves out bound resources that no shader reads and
// still fills bindings whose slot is empty.
void Context::pushDescriptors(bool compute, std::span<ShaderModule* const> shaders) {
    Recorder& recorder = *recorder_;
    std::vector<VkWriteDescriptorSet> writes;
    std::vector<VkDescriptorImageInfo> images;
    std::vector<VkDescriptorBufferInfo> buffers;
    // The writes point into these; they must not move.
    images.reserve(shaders.size() *
                   (Binding::textureCount + Binding::samplerCount + Binding::storageImageCount));
    // The reserved sizes are a ceiling on what the loops below push. A new kind of binding that
    // adds to `images` or `buffers` has to be counted here too, or a regrowth would leave earlier
    // pointers dangling.
    buffers.reserve(shaders.size() * Binding::constantBufferCount);
    // Finds the write for a binding or adds one, so a binding used by both shaders of a draw is
    // written once and the later shader in the list, the pixel shader, supplies its resource. The
    // reference is good only until the next call, which may regrow `writes`.
    auto write = [&](uint32_t binding, VkDescriptorType type) -> VkWriteDescriptorSet& {
        for (auto& w : writes)
            if (w.dstBinding == binding)
                return w;
        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstBinding = binding;
        w.descriptorCount = 1;
        w.descriptorType = type;
        writes.push_back(w);
        return writes.back();
    };
    for (const ShaderModule* shader : shaders) {
        const auto& reflection = shader->reflection();
        const Stage& stage = stageOf(shader->stage());
        // Vertex constants count from a base of their own, so slot 0 of the vertex stage and slot
        // 0 of the pixel stage can be bound to different buffers in one push.
        const uint32_t constantBase =
            shader->stage() == ShaderStage::Vertex ? Binding::vertexConstantBuffer : Binding::constantBuffer;
        for (auto& layout : reflection.constantBuffers) {
            // The subtraction is unsigned: a binding below the base wraps to a huge slot and fails
            // the range check, as one above the range does. The other kinds of binding rely on the
            // same.
            const uint32_t slot = layout.binding - constantBase;
            const auto* bound = slot < Binding::constantBufferCount ? stage.constants[slot].get() : nullptr;
            // Large enough for both what the shader declares and what is bound, and never of zero
            // size. With 20 bytes declared and 8 bound, the slice is 20 bytes: 8 copied and 12
            // left zero. An unbound buffer reads as zeros. Copying for each draw lets the buffer
            // change afterwards without altering draws already recorded.
            const size_t size = std::max<size_t>({layout.size, bound ? bound->size() : 0, 16});
            auto slice = recorder.allocate(size, device_.native().uniformAlignment);
            std::memset(slice.data, 0, size);
            if (bound)
                std::memcpy(slice.data, bound->data(), bound->size());
            buffers.push_back({slice.buffer, slice.offset, size});
            write(layout.binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER).pBufferInfo = &buffers.back();
        }
        for (uint32_t binding : reflection.textures) {
            const uint32_t slot = binding - Binding::texture;
            View* view = slot < Binding::textureCount ? stage.textures[slot].get() : nullptr;
            // An empty slot is written with a null image view, which Vulkan accepts only with the
            // nullDescriptor feature enabled. Images are named in the general layout here, as in
            // the clears and copies, so no use of them needs a layout of its own.
            images.push_back(
                {VK_NULL_HANDLE, view ? view->native().view : VK_NULL_HANDLE, VK_IMAGE_LAYOUT_GENERAL});
            write(binding, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE).pImageInfo = &images.back();
        }
        for (uint32_t binding : reflection.samplers) {
            const uint32_t slot = binding - Binding::sampler;
            Sampler* sampler = slot < Binding::samplerCount ? stage.samplers[slot].get() : nullptr;
            // A sampler descriptor, unlike an image view, cannot be null, so an empty slot takes
            // the device's default sampler.
            images.push_back(
                {sampler ? device_.native().sampler(sampler->desc()) : device_.native().defaultSampler,
                 VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
            write(binding, VK_DESCRIPTOR_TYPE_SAMPLER).pImageInfo = &images.back();
        }
        for (auto& storage : reflection.storageImages) {
            const uint32_t slot = storage.binding - Binding::storageImage;
            View* view = nullptr;
            // Compute views are indexed by slot directly. For pixel shaders slot 0 is never filled
            // and the list starts at slot 1, so slot 2 reads pixelUnorderedAccess_[1]. A slot with
            // no view gets a null descriptor.
            if (compute && slot < Binding::storageImageCount)
                view = computeUnorderedAccess_[slot].get();
            else if (!compute && slot >= 1 && slot - 1 < pixelUnorderedAccess_.size())
                view = pixelUnorderedAccess_[slot - 1].get();
            images.push_back(
                {VK_NULL_HANDLE, view ? view->native().view : VK_NULL_HANDLE, VK_IMAGE_LAYOUT_GENERAL});
            write(storage.binding, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE).pImageInfo = &images.back();
        }
    }
    // Vulkan does not allow a push of zero writes.
    if (writes.empty())
        return;
    device_.native().pushDescriptorSet(
        recorder.commands(), compute ? VK_PIPELINE_BIND_POINT_COMPUTE : VK_PIPELINE_BIND_POINT_GRAPHICS,
        device_.native().pipelineLayout, 0, static_cast<uint32_t>(writes.size()), writes.data());
}

// Orders the draw's accesses after earlier work and starts rendering into the bound targets.
void Context::prepareDraw() {
    Recorder& recorder = *recorder_;
    for (auto* stage : {&vertexStage_, &pixelStage_})
        for (auto& view : stage->textures)
            if (view)
                recorder.prepare(view->texture(), false);
    for (auto& view : pixelUnorderedAccess_)
        if (view)
            recorder.prepare(view->texture(), true);
    // Asked after the textures and unordered access views are prepared, so the answer reflects
    // whatever those calls did to the rendering in progress, and before the targets are, because
    // their preparation depends on it.
    const bool sameTargets = recorder.continuesRendering(targets_, viewportWidth_, viewportHeight_);
    for (auto& target : targets_)
        recorder.prepare(target->texture(), true, sameTargets);
    recorder.beginRendering(targets_, viewportWidth_, viewportHeight_);
}

// Does nothing without both shaders or with an empty viewport. The size test looks at the whole
// viewport, not at what the vertices cover, and a banded draw still counts as one in the
// statistics.
void Context::draw(uint32_t vertexCount, uint32_t firstVertex) {
    assertHeld();
    if (!vertexShader_ || !pixelShader_ || viewportWidth_ == 0 || viewportHeight_ == 0)
        return;
    ++recorder_->statistics.draws;
    const uint64_t pixels = uint64_t(viewportWidth_) * viewportHeight_;
    if (pixels <= bandedTargetPixels) {
        recordDraw(vertexCount, firstVertex, 0, viewportHeight_);
        recorder_->recorded(pixels);
        return;
    }
    // At 7680 x 4320 there are 33177600 pixels, above the limit of 16777216, so the draw goes in
    // bands of 512 rows starting at 0, 512 and so on to 4096, nine in all. The last is given the
    // full 512 rows though only 224 remain. Each band records the complete draw again, because the
    // one before it has been submitted.
    const uint32_t rows = bandRows(viewportWidth_);
    for (uint32_t top = 0; top < viewportHeight_; top += rows) {
        recordDraw(vertexCount, firstVertex, top, rows);
        recorder_->submit();
    }
}

// Records the draw with its pixels kept to the rows [top, top + rows).
void Context::recordDraw(uint32_t vertexCount, uint32_t firstVertex, uint32_t top, uint32_t rows) {
    Recorder& recorder = *recorder_;
    prepareDraw();
    recorder.limitRows(top, rows);

    PipelineKey key;
    key.vertexShader = vertexShader_.get();
    key.pixelShader = pixelShader_.get();
    key.inputLayout = inputLayout_;
    key.stride = stride_;
    key.topology = topology_;
    key.blend = blend_;
    key.rasterizer = rasterizer_;
    for (auto& target : targets_) {
        key.targetFormats.push_back(target->texture()->format());
        // The last target's sample count stands for all, so the bound targets must agree on it.
        // With no targets the key keeps its default.
        key.samples = target->texture()->desc().samples;
    }
    VkPipeline pipeline = device_.native().pipelines->graphics(key);
    VkCommandBuffer cmd = recorder.commands();
    // The recorder remembers the bound pipeline, which saves binding it again for consecutive
    // draws that share it.
    if (pipeline != recorder.boundGraphics) {
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        recorder.boundGraphics = pipeline;
    }
    vkCmdSetBlendConstants(cmd, blendFactor_.data());
    ShaderModule* const shaders[] = {vertexShader_.get(), pixelShader_.get()};
    pushDescriptors(false, shaders);
    // With an empty input layout the vertex shader gets no vertex input and no buffer is bound.
    if (!inputLayout_.elements.empty() && vertexBuffer_) {
        // A reused buffer may be longer than this draw reads.
        const size_t used = std::min(vertexBuffer_->size(), (size_t(firstVertex) + vertexCount) * stride_);
        // The copy starts at byte 0, not at the first vertex, because vkCmdDraw is still given
        // firstVertex and offsets from there. First vertex 4, count 4 and stride 20 need 160
        // bytes; a buffer of 100 bytes gives only its 100.
        auto slice = recorder.allocate(used, 16);
        std::memcpy(slice.data, vertexBuffer_->data(), used);
        vkCmdBindVertexBuffers(cmd, 0, 1, &slice.buffer, &slice.offset);
    }
    vkCmdDraw(cmd, vertexCount, 1, firstVertex, 0);

    // The device runs these commands after this call returns, when the caller may already have
    // rebound or dropped the objects, so the recorder is handed the shared references. Empty slots
    // are passed on as well, unlike in prepareDraw.
    recorder.keep(vertexShader_);
    recorder.keep(pixelShader_);
    for (auto* stage : {&vertexStage_, &pixelStage_})
        for (auto& view : stage->textures)
            recorder.markUsed(view, false);
    for (auto& sampler : pixelStage_.samplers)
        recorder.keep(sampler);
    for (auto& view : pixelUnorderedAccess_)
        recorder.markUsed(view, true);
    for (auto& target : targets_)
        recorder.markUsed(target, true);
}

// Does nothing without a compute shader. The arguments count work groups, not pixels.
void Context::dispatch(uint32_t x, uint32_t y, uint32_t z) {
    assertHeld();
    if (!computeShader_)
        return;
    Recorder& recorder = *recorder_;
    // Vulkan forbids a dispatch while rendering is active; the next draw begins it again.
    recorder.endRendering();
    for (auto& view : computeStage_.textures)
        if (view)
            recorder.prepare(view->texture(), false);
    for (auto& view : computeUnorderedAccess_)
        if (view)
            recorder.prepare(view->texture(), true);
    VkPipeline pipeline = device_.native().pipelines->compute(*computeShader_);
    VkCommandBuffer cmd = recorder.commands();
    if (pipeline != recorder.boundCompute) {
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
        recorder.boundCompute = pipeline;
    }
    ShaderModule* const shaders[] = {computeShader_.get()};
    pushDescriptors(true, shaders);
    vkCmdDispatch(cmd, x, y, z);

    recorder.keep(computeShader_);
    for (auto& view : computeStage_.textures)
        recorder.markUsed(view, false);
    for (auto& sampler : computeStage_.samplers)
        recorder.keep(sampler);
    for (auto& view : computeUnorderedAccess_)
        recorder.markUsed(view, true);
    const auto& size = computeShader_->reflection().localSize;
    // The work is counted in shader invocations: 120 x 68 x 1 groups of 16 x 16 x 1 make 2088960.
    // Widening the first factor makes the whole product 64-bit.
    recorder.recorded(uint64_t(x) * y * z * size[0] * size[1] * size[2]);
}

// Clears the texture behind the view whether or not it is bound, regardless of the viewport.
// vkCmdClearColorImage must be recorded outside rendering, hence the endRendering first.
void Context::clearRenderTarget(View& view, const float color[4]) {
    assertHeld();
    Recorder& recorder = *recorder_;
    const auto& texture = view.texture();
    recorder.endRendering();
    recorder.prepare(texture, true);
    const VkClearColorValue value = clearValue(texture->format(), color);
    vkCmdClearColorImage(recorder.commands(), texture->native().image, VK_IMAGE_LAYOUT_GENERAL, &value, 1,
                         &wholeImage);
    recorder.markWritten(texture);
    recorder.recorded(uint64_t(texture->width()) * texture->height());
}

void Context::clearUnorderedAccess(View& view, const float value[4]) {
    clearRenderTarget(view, value);
}

// Copies the area the two sizes share, from the top left corner. Any part of a larger destination
// beyond it keeps its contents.
void Context::copyTexture(const std::shared_ptr<Texture>& destination,
                          const std::shared_ptr<Texture>& source) {
    const uint32_t w = std::min(destination->width(), source->width());
    const uint32_t h = std::min(destination->height(), source->height());
    copyRegion(destination, 0, 0, source, 0, 0, w, h);
}

// Coordinates and sizes are in pixels. Only an empty rectangle or textures that do not match are
// turned away; the rectangle is not clipped, so the caller must keep it inside both textures.
void Context::copyRegion(const std::shared_ptr<Texture>& destination, uint32_t dx, uint32_t dy,
                         const std::shared_ptr<Texture>& source, uint32_t sx, uint32_t sy, uint32_t w,
                         uint32_t h) {
    assertHeld();
    if (w == 0 || h == 0 || !copyable(*destination, *source))
        return;
    Recorder& recorder = *recorder_;
    recorder.endRendering();
    recorder.prepare(source, false);
    recorder.prepare(destination, true);
    const Format format = source->format();
    VkImageCopy region{};
    region.srcSubresource = region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    // Vulkan wants offsets in texels. The texels needed for the pixels up to and including sx,
    // less one, give the index of the texel holding that pixel; with one pixel to a texel, sx = 5
    // gives 6 - 1 = 5. The source's format serves both sides because copyable has required equal
    // pixels per texel. Rows need no such conversion.
    region.srcOffset = {int32_t(texelWidth(format, sx + 1) - 1), int32_t(sy), 0};
    region.dstOffset = {int32_t(texelWidth(format, dx + 1) - 1), int32_t(dy), 0};
    region.extent = {texelWidth(format, w), h, 1};
    vkCmdCopyImage(recorder.commands(), source->native().image, VK_IMAGE_LAYOUT_GENERAL,
                   destination->native().image, VK_IMAGE_LAYOUT_GENERAL, 1, &region);
    recorder.markRead(source);
    recorder.markWritten(destination);
    recorder.recorded(uint64_t(w) * h);
}

// A source with one sample has nothing to resolve, and vkCmdResolveImage requires a multisampled
// source, so it becomes a plain copy. Otherwise the formats must be identical, a stricter test
// than for copies, and the destination must have one sample; if not, nothing is recorded.
void Context::resolve(const std::shared_ptr<Texture>& destination, const std::shared_ptr<Texture>& source) {
    if (source->desc().samples == 1) {
        copyTexture(destination, source);
        return;
    }
    assertHeld();
    if (destination->format() != source->format() || destination->desc().samples != 1)
        return;
    Recorder& recorder = *recorder_;
    recorder.endRendering();
    recorder.prepare(source, false);
    recorder.prepare(destination, true);
    VkImageResolve region{};
    region.srcSubresource = region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.extent = {std::min(destination->width(), source->width()),
                     std::min(destination->height(), source->height()), 1};
    vkCmdResolveImage(recorder.commands(), source->native().image, VK_IMAGE_LAYOUT_GENERAL,
                      destination->native().image, VK_IMAGE_LAYOUT_GENERAL, 1, &region);
    recorder.markRead(source);
    recorder.markWritten(destination);
    // Each sample read counts as work: 1920 x 1080 at 4 samples is reported as 8294400.
    recorder.recorded(uint64_t(region.extent.width) * region.extent.height * source->desc().samples);
}

void Context::flush() {
    assertHeld();
    recorder_->submit();
}

void Context::finish() {
    assertHeld();
    recorder_->finish();
}

// The deadline is fixed before the submission, so time spent submitting counts against `limit`. On
// false the work has been submitted all the same and may still be running, so its results must not
// be relied on yet; the caller may call again to go on waiting.
bool Context::finishWithin(std::chrono::nanoseconds limit) {
    assertHeld();
    const auto deadline = Recorder::Clock::now() + limit;
    recorder_->submit();
    if (!recorder_->waitInFlight(deadline))
        return false;
    recorder_->finish();
    return true;
}

// Returns a copy, so later work does not change the numbers the caller holds.
ContextStatistics Context::statistics() const {
    assertHeld();
    return recorder_->statistics;
}

} // namespace Gpu
