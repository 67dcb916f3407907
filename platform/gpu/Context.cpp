#include "platform/gpu/Context.h"

#include <algorithm>
#include <cstring>

namespace Gpu {

namespace {

constexpr size_t chunkSize = 4 << 20;

VkClearColorValue clearValue(Format format, const float color[4]) {
    VkClearColorValue value{};
    if (format == Format::Alpha8) {
        value.float32[0] = color[3];
        return value;
    }
    std::memcpy(value.float32, color, sizeof value.float32);
    return value;
}

constexpr VkImageSubresourceRange wholeImage{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

// A copy between pictures whose texels differ in size or sample count would read the bytes of one
// kind of pixel as another; it is dropped, as the device we stand in for drops it.
bool copyable(const Texture& destination, const Texture& source) {
    const auto& to = formatInfo(destination.format());
    const auto& from = formatInfo(source.format());
    return to.bytesPerTexel == from.bytesPerTexel && to.pixelsPerTexel == from.pixelsPerTexel &&
           destination.desc().samples == source.desc().samples;
}

} // namespace

// Host-visible memory that per-draw constants and vertices are copied into.
struct Context::Chunk {
    Device& device;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint8_t* mapped = nullptr;
    size_t size = 0;
    size_t used = 0;

    Chunk(Device& device, size_t size) : device(device), size(size) {
        VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        info.size = size;
        info.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
        check(vkCreateBuffer(device.handle(), &info, nullptr, &buffer), "vkCreateBuffer");
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(device.handle(), buffer, &requirements);
        memory = device.allocate(requirements,
                                 VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        check(vkBindBufferMemory(device.handle(), buffer, memory, 0), "vkBindBufferMemory");
        void* pointer = nullptr;
        check(vkMapMemory(device.handle(), memory, 0, VK_WHOLE_SIZE, 0, &pointer), "vkMapMemory");
        mapped = static_cast<uint8_t*>(pointer);
    }
    ~Chunk() {
        vkDestroyBuffer(device.handle(), buffer, nullptr);
        vkFreeMemory(device.handle(), memory, nullptr);
    }
};

// One command buffer with what it needs alive until the fence signals.
struct Context::Submission {
    Device& device;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<std::shared_ptr<const void>> keep;

    Submission(Device& device, VkCommandPool pool) : device(device) {
        VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        info.commandPool = pool;
        info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        info.commandBufferCount = 1;
        check(vkAllocateCommandBuffers(device.handle(), &info, &commands), "vkAllocateCommandBuffers");
        VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        check(vkCreateFence(device.handle(), &fenceInfo, nullptr, &fence), "vkCreateFence");
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commands, &begin);
    }
    ~Submission() { vkDestroyFence(device.handle(), fence, nullptr); }
};

Context::Context(Device& device) : device_(device) {
    VkCommandPoolCreateInfo info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    info.queueFamilyIndex = device.queueFamily();
    check(vkCreateCommandPool(device.handle(), &info, nullptr, &pool_), "vkCreateCommandPool");
}

Context::~Context() {
    {
        std::lock_guard lock(mutex_);
        if (current_)
            submit(false);
        retire(true);
        current_.reset();
        chunk_.reset();
        freeChunks_.clear();
    }
    vkDestroyCommandPool(device_.handle(), pool_, nullptr);
}

VkCommandBuffer Context::commands() {
    if (!current_) {
        retire(false);
        current_ = std::make_unique<Submission>(device_, pool_);
        boundGraphics_ = boundCompute_ = VK_NULL_HANDLE;
    }
    return current_->commands;
}

void Context::keep(std::shared_ptr<const void> object) {
    if (object)
        current_->keep.push_back(std::move(object));
}

// Keeps a bound view alive until its commands have run and marks its texture as read or written now.
void Context::markUsed(const std::shared_ptr<View>& view, bool write) {
    if (!view)
        return;
    keep(view);
    (write ? view->texture()->writeEpoch : view->texture()->readEpoch) = epoch_;
}

void Context::endRendering() {
    if (!rendering_)
        return;
    vkCmdEndRendering(commands());
    rendering_ = false;
    renderingTargets_.clear();
}

// One global dependency between everything recorded so far and everything after it.
void Context::barrier() {
    endRendering();
    VkMemoryBarrier2 memory{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    memory.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    memory.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    memory.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    memory.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &memory;
    vkCmdPipelineBarrier2(commands(), &dependency);
    ++epoch_;
}

// Orders an access to the texture after earlier conflicting ones and gives a new texture its layout.
void Context::prepare(Texture& texture, bool write, bool attachment) {
    if (!texture.ready) {
        endRendering();
        VkImageMemoryBarrier2 image{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
        image.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
        image.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        image.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
        image.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        image.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        image.srcQueueFamilyIndex = image.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        image.image = texture.image();
        image.subresourceRange = wholeImage;
        VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dependency.imageMemoryBarrierCount = 1;
        dependency.pImageMemoryBarriers = &image;
        vkCmdPipelineBarrier2(commands(), &dependency);
        texture.ready = true;
    }
    const bool insideSamePass = attachment && continuesRendering();
    const bool hazard =
        write ? (texture.readEpoch == epoch_ || texture.writeEpoch == epoch_) : texture.writeEpoch == epoch_;
    if (hazard && !insideSamePass)
        barrier();
}

void Context::setRenderTargets(std::span<const std::shared_ptr<View>> targets,
                               std::span<const std::shared_ptr<View>> unorderedAccess, uint32_t width,
                               uint32_t height) {
    std::lock_guard lock(mutex_);
    targets_.assign(targets.begin(), targets.end());
    pixelUnorderedAccess_.assign(unorderedAccess.begin(), unorderedAccess.end());
    viewportWidth_ = width;
    viewportHeight_ = height;
}

void Context::setVertexShader(const std::shared_ptr<ShaderModule>& shader, const InputLayout& layout) {
    std::lock_guard lock(mutex_);
    vertexShader_ = shader;
    inputLayout_ = layout;
    ++statistics_.vertexShaderBinds;
}

void Context::setPixelShader(const std::shared_ptr<ShaderModule>& shader) {
    std::lock_guard lock(mutex_);
    pixelShader_ = shader;
    ++statistics_.pixelShaderBinds;
}

void Context::setComputeShader(const std::shared_ptr<ShaderModule>& shader) {
    std::lock_guard lock(mutex_);
    computeShader_ = shader;
    ++statistics_.computeShaderBinds;
}

void Context::setBlendState(const BlendDesc& desc, const float* factor) {
    std::lock_guard lock(mutex_);
    blend_ = desc;
    if (factor)
        std::copy(factor, factor + 4, blendFactor_.begin());
    else
        blendFactor_ = {1, 1, 1, 1};
    ++statistics_.blendBinds;
}

void Context::setRasterizerState(const RasterizerDesc& desc) {
    std::lock_guard lock(mutex_);
    rasterizer_ = desc;
    ++statistics_.rasterizerBinds;
}

void Context::setVertexBuffer(const std::shared_ptr<const Buffer>& buffer, uint32_t stride,
                              Topology topology) {
    std::lock_guard lock(mutex_);
    vertexBuffer_ = buffer;
    stride_ = stride;
    topology_ = topology;
}

Context::Stage& Context::stageOf(ShaderStage stage) {
    return stage == ShaderStage::Vertex  ? vertexStage_
           : stage == ShaderStage::Pixel ? pixelStage_
                                         : computeStage_;
}

void Context::setShaderResource(ShaderStage stage, uint32_t slot, const std::shared_ptr<View>& view) {
    std::lock_guard lock(mutex_);
    stageOf(stage).textures.at(slot) = view;
}

void Context::setSampler(ShaderStage stage, uint32_t slot, const std::shared_ptr<Sampler>& sampler) {
    std::lock_guard lock(mutex_);
    stageOf(stage).samplers.at(slot) = sampler;
    ++statistics_.samplerBinds;
}

void Context::setConstantBuffer(ShaderStage stage, uint32_t slot,
                                const std::shared_ptr<const Buffer>& buffer) {
    std::lock_guard lock(mutex_);
    stageOf(stage).constants.at(slot) = buffer;
}

void Context::setComputeUnorderedAccess(uint32_t slot, const std::shared_ptr<View>& view) {
    std::lock_guard lock(mutex_);
    computeUnorderedAccess_.at(slot) = view;
}

std::unique_ptr<Context::Chunk> Context::takeChunk(size_t size) {
    for (auto it = freeChunks_.begin(); it != freeChunks_.end(); ++it) {
        if ((*it)->size >= size) {
            auto chunk = std::move(*it);
            freeChunks_.erase(it);
            chunk->used = 0;
            return chunk;
        }
    }
    return std::make_unique<Chunk>(device_, std::max(size, chunkSize));
}

std::pair<VkBuffer, VkDeviceSize> Context::allocate(const void* data, size_t size, size_t alignment) {
    size_t offset = chunk_ ? (chunk_->used + alignment - 1) / alignment * alignment : 0;
    if (!chunk_ || offset + size > chunk_->size) {
        if (chunk_)
            current_->chunks.push_back(std::move(chunk_));
        chunk_ = takeChunk(size);
        offset = 0;
    }
    if (data)
        std::memcpy(chunk_->mapped + offset, data, size);
    else
        std::memset(chunk_->mapped + offset, 0, size);
    chunk_->used = offset + size;
    return {chunk_->buffer, offset};
}

// Draws into the targets of the open rendering pass (unbinding and binding them again between
// draws included) stay in that pass.
bool Context::continuesRendering() const {
    return rendering_ && renderingTargets_ == targets_ && renderingWidth_ == viewportWidth_ &&
           renderingHeight_ == viewportHeight_;
}

void Context::beginRendering() {
    if (continuesRendering())
        return;
    endRendering();
    std::vector<VkRenderingAttachmentInfo> attachments;
    for (auto& target : targets_) {
        VkRenderingAttachmentInfo attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        attachment.imageView = target->handle();
        attachment.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachments.push_back(attachment);
    }
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    uint32_t width = viewportWidth_, height = viewportHeight_;
    for (auto& target : targets_) {
        width = std::min(width, target->texture()->texelWidth());
        height = std::min(height, target->texture()->height());
    }
    info.renderArea = {{0, 0}, {width, height}};
    info.layerCount = 1;
    info.colorAttachmentCount = static_cast<uint32_t>(attachments.size());
    info.pColorAttachments = attachments.data();
    vkCmdBeginRendering(commands(), &info);
    rendering_ = true;
    renderingTargets_ = targets_;
    renderingWidth_ = viewportWidth_;
    renderingHeight_ = viewportHeight_;

    // The y flip keeps the clip space of the shaders: +1 is the top of the target.
    VkViewport viewport{0, float(viewportHeight_), float(viewportWidth_), -float(viewportHeight_), 0, 1};
    vkCmdSetViewport(commands(), 0, 1, &viewport);
    VkRect2D scissor{{0, 0}, {width, height}};
    vkCmdSetScissor(commands(), 0, 1, &scissor);
}

void Context::pushDescriptors(VkPipelineBindPoint point, std::span<const ShaderModule* const> shaders) {
    std::vector<VkWriteDescriptorSet> writes;
    std::vector<VkDescriptorImageInfo> images;
    std::vector<VkDescriptorBufferInfo> buffers;
    images.reserve(64);
    buffers.reserve(16);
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
        const uint32_t constantBase =
            shader->stage() == ShaderStage::Vertex ? Binding::vertexConstantBuffer : Binding::constantBuffer;
        for (auto& layout : reflection.constantBuffers) {
            const uint32_t slot = layout.binding - constantBase;
            const auto* bound = slot < Binding::constantBufferCount ? stage.constants[slot].get() : nullptr;
            const size_t size = std::max<size_t>({layout.size, bound ? bound->size() : 0, 16});
            auto [buffer, offset] = allocate(nullptr, size, device_.uniformAlignment());
            if (bound)
                std::memcpy(chunk_->mapped + offset, bound->data(), bound->size());
            buffers.push_back({buffer, offset, size});
            write(layout.binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER).pBufferInfo = &buffers.back();
        }
        for (uint32_t binding : reflection.textures) {
            const uint32_t slot = binding - Binding::texture;
            View* view = slot < Binding::textureCount ? stage.textures[slot].get() : nullptr;
            images.push_back(
                {VK_NULL_HANDLE, view ? view->handle() : VK_NULL_HANDLE, VK_IMAGE_LAYOUT_GENERAL});
            write(binding, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE).pImageInfo = &images.back();
        }
        for (uint32_t binding : reflection.samplers) {
            const uint32_t slot = binding - Binding::sampler;
            Sampler* sampler = slot < Binding::samplerCount ? stage.samplers[slot].get() : nullptr;
            images.push_back({sampler ? sampler->handle() : device_.defaultSampler(), VK_NULL_HANDLE,
                              VK_IMAGE_LAYOUT_UNDEFINED});
            write(binding, VK_DESCRIPTOR_TYPE_SAMPLER).pImageInfo = &images.back();
        }
        for (auto& storage : reflection.storageImages) {
            const uint32_t slot = storage.binding - Binding::storageImage;
            View* view = nullptr;
            if (point == VK_PIPELINE_BIND_POINT_COMPUTE && slot < Binding::storageImageCount)
                view = computeUnorderedAccess_[slot].get();
            else if (slot >= 1 && slot - 1 < pixelUnorderedAccess_.size())
                view = pixelUnorderedAccess_[slot - 1].get();
            images.push_back(
                {VK_NULL_HANDLE, view ? view->handle() : VK_NULL_HANDLE, VK_IMAGE_LAYOUT_GENERAL});
            write(storage.binding, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE).pImageInfo = &images.back();
        }
    }
    if (!writes.empty())
        device_.pushDescriptorSet(commands(), point, device_.pipelineLayout(), 0,
                                  static_cast<uint32_t>(writes.size()), writes.data());
}

// Orders the draw's accesses after earlier work and starts rendering into the bound targets.
void Context::prepareDraw() {
    for (auto* stage : {&vertexStage_, &pixelStage_})
        for (auto& view : stage->textures)
            if (view)
                prepare(*view->texture(), false, false);
    for (auto& view : pixelUnorderedAccess_)
        if (view)
            prepare(*view->texture(), true, false);
    for (auto& target : targets_)
        prepare(*target->texture(), true, true);
    beginRendering();
}

void Context::draw(uint32_t vertexCount, uint32_t firstVertex) {
    std::lock_guard lock(mutex_);
    if (!vertexShader_ || !pixelShader_ || viewportWidth_ == 0 || viewportHeight_ == 0)
        return;
    commands();
    prepareDraw();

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
        key.samples = target->texture()->desc().samples;
    }
    VkPipeline pipeline = device_.graphicsPipeline(key);
    VkCommandBuffer cmd = commands();
    if (pipeline != boundGraphics_) {
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        boundGraphics_ = pipeline;
    }
    vkCmdSetBlendConstants(cmd, blendFactor_.data());
    const ShaderModule* shaders[] = {vertexShader_.get(), pixelShader_.get()};
    pushDescriptors(VK_PIPELINE_BIND_POINT_GRAPHICS, shaders);
    if (!inputLayout_.elements.empty() && vertexBuffer_) {
        auto [buffer, offset] = allocate(vertexBuffer_->data(), vertexBuffer_->size(), 16);
        vkCmdBindVertexBuffers(cmd, 0, 1, &buffer, &offset);
    }
    vkCmdDraw(cmd, vertexCount, 1, firstVertex, 0);
    ++statistics_.draws;

    keep(vertexShader_);
    keep(pixelShader_);
    for (auto* stage : {&vertexStage_, &pixelStage_})
        for (auto& view : stage->textures)
            markUsed(view, false);
    for (auto& sampler : pixelStage_.samplers)
        keep(sampler);
    for (auto& view : pixelUnorderedAccess_)
        markUsed(view, true);
    for (auto& target : targets_)
        markUsed(target, true);
}

void Context::dispatch(uint32_t x, uint32_t y, uint32_t z) {
    std::lock_guard lock(mutex_);
    if (!computeShader_)
        return;
    commands();
    endRendering();
    for (auto& view : computeStage_.textures)
        if (view)
            prepare(*view->texture(), false, false);
    for (auto& view : computeUnorderedAccess_)
        if (view)
            prepare(*view->texture(), true, false);
    VkPipeline pipeline = device_.computePipeline(*computeShader_);
    if (pipeline != boundCompute_) {
        vkCmdBindPipeline(commands(), VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
        boundCompute_ = pipeline;
    }
    const ShaderModule* shaders[] = {computeShader_.get()};
    pushDescriptors(VK_PIPELINE_BIND_POINT_COMPUTE, shaders);
    vkCmdDispatch(commands(), x, y, z);

    keep(computeShader_);
    for (auto& view : computeStage_.textures)
        markUsed(view, false);
    for (auto& sampler : computeStage_.samplers)
        keep(sampler);
    for (auto& view : computeUnorderedAccess_)
        markUsed(view, true);
}

void Context::clearRenderTarget(View& view, const float color[4]) {
    std::lock_guard lock(mutex_);
    commands();
    endRendering();
    Texture& texture = *view.texture();
    prepare(texture, true, false);
    const VkClearColorValue value = clearValue(texture.format(), color);
    vkCmdClearColorImage(commands(), texture.image(), VK_IMAGE_LAYOUT_GENERAL, &value, 1, &wholeImage);
    texture.writeEpoch = epoch_;
    keep(view.texture());
}

void Context::clearUnorderedAccess(View& view, const float value[4]) {
    clearRenderTarget(view, value);
}

void Context::copyTexture(const std::shared_ptr<Texture>& destination,
                          const std::shared_ptr<Texture>& source) {
    const uint32_t w = std::min(destination->width(), source->width());
    const uint32_t h = std::min(destination->height(), source->height());
    copyRegion(destination, 0, 0, source, 0, 0, w, h);
}

void Context::copyRegion(const std::shared_ptr<Texture>& destination, uint32_t dx, uint32_t dy,
                         const std::shared_ptr<Texture>& source, uint32_t sx, uint32_t sy, uint32_t w,
                         uint32_t h) {
    std::lock_guard lock(mutex_);
    if (w == 0 || h == 0 || !copyable(*destination, *source))
        return;
    commands();
    endRendering();
    prepare(*source, false, false);
    prepare(*destination, true, false);
    const Format format = source->format();
    VkImageCopy region{};
    region.srcSubresource = region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.srcOffset = {int32_t(texelWidth(format, sx + 1) - 1), int32_t(sy), 0};
    region.dstOffset = {int32_t(texelWidth(format, dx + 1) - 1), int32_t(dy), 0};
    region.extent = {texelWidth(format, w), h, 1};
    vkCmdCopyImage(commands(), source->image(), VK_IMAGE_LAYOUT_GENERAL, destination->image(),
                   VK_IMAGE_LAYOUT_GENERAL, 1, &region);
    source->readEpoch = epoch_;
    destination->writeEpoch = epoch_;
    keep(source);
    keep(destination);
}

void Context::resolve(const std::shared_ptr<Texture>& destination, const std::shared_ptr<Texture>& source) {
    if (source->desc().samples == 1) {
        copyTexture(destination, source);
        return;
    }
    if (destination->format() != source->format() || destination->desc().samples != 1)
        return;
    std::lock_guard lock(mutex_);
    commands();
    endRendering();
    prepare(*source, false, false);
    prepare(*destination, true, false);
    VkImageResolve region{};
    region.srcSubresource = region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.extent = {std::min(destination->width(), source->width()),
                     std::min(destination->height(), source->height()), 1};
    vkCmdResolveImage(commands(), source->image(), VK_IMAGE_LAYOUT_GENERAL, destination->image(),
                      VK_IMAGE_LAYOUT_GENERAL, 1, &region);
    source->readEpoch = epoch_;
    destination->writeEpoch = epoch_;
    keep(source);
    keep(destination);
}

void Context::readBack(const std::shared_ptr<Texture>& source, StagingBuffer& destination) {
    std::lock_guard lock(mutex_);
    commands();
    endRendering();
    prepare(*source, false, false);
    const auto& info = formatInfo(destination.format());
    VkBufferImageCopy region{};
    region.bufferRowLength = destination.pitch() / info.bytesPerTexel;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {
        std::min(source->texelWidth(), texelWidth(destination.format(), destination.width())),
        std::min(source->height(), destination.height()), 1};
    vkCmdCopyImageToBuffer(commands(), source->image(), VK_IMAGE_LAYOUT_GENERAL, destination.handle(), 1,
                           &region);
    source->readEpoch = epoch_;
    keep(source);
    hostReadBarrier();
    submit(true);
}

void Context::copyToBuffer(Texture& source, VkBuffer buffer, VkDeviceSize offset, uint32_t rowLength,
                           uint32_t firstRow, uint32_t rows) {
    VkBufferImageCopy region{};
    region.bufferOffset = offset;
    region.bufferRowLength = rowLength;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {0, int32_t(firstRow), 0};
    region.imageExtent = {source.texelWidth(), rows, 1};
    vkCmdCopyImageToBuffer(commands(), source.image(), VK_IMAGE_LAYOUT_GENERAL, buffer, 1, &region);
}

void Context::hostReadBarrier() {
    VkMemoryBarrier2 host{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    host.srcStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
    host.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    host.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
    host.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &host;
    vkCmdPipelineBarrier2(commands(), &dependency);
}

void Context::readBack(const std::shared_ptr<Texture>& source, void* destination, uint32_t pitch) {
    const uint32_t texel = formatInfo(source->format()).bytesPerTexel;
    const uint32_t rowBytes = source->texelWidth() * texel;
    const uint32_t rows = source->height();
    auto* base = static_cast<uint8_t*>(destination);

    // The whole rows that lie inside the page-aligned middle of the destination.
    std::unique_ptr<Device::HostBuffer> host;
    uint32_t first = 0, last = 0; // [first, last)
    size_t importStart = 0;
    if (const size_t align = device_.hostImportAlignment(); align && pitch % texel == 0 && pitch % 4 == 0) {
        const auto begin = reinterpret_cast<uintptr_t>(base);
        const uintptr_t start = (begin + align - 1) / align * align;
        const uintptr_t stop = (begin + size_t(pitch) * (rows - 1) + rowBytes) / align * align;
        first = uint32_t((start - begin + pitch - 1) / pitch);
        last = stop >= begin + rowBytes
                   ? std::min<uint32_t>(rows, uint32_t((stop - begin - rowBytes) / pitch) + 1)
                   : 0;
        if (last > first && (begin + size_t(first) * pitch - start) % texel == 0)
            host = device_.importHostMemory(reinterpret_cast<void*>(start), stop - start);
        importStart = start - begin;
    }
    if (!host)
        first = last = 0;

    std::lock_guard lock(mutex_);
    commands();
    endRendering();
    prepare(*source, false, false);
    if (host) {
        copyToBuffer(*source, host->buffer, size_t(first) * pitch - importStart, pitch / texel, first,
                     last - first);
        statistics_.directReadRows += last - first;
    }
    const uint32_t outside = rows - (last - first);
    std::unique_ptr<StagingBuffer> staging;
    if (outside) {
        staging = device_.createStagingBuffer(source->width(), outside, source->format());
        const uint32_t rowLength = staging->pitch() / texel;
        if (first > 0)
            copyToBuffer(*source, staging->handle(), 0, rowLength, 0, first);
        if (rows > last && last > first)
            copyToBuffer(*source, staging->handle(), size_t(first) * staging->pitch(), rowLength, last,
                         rows - last);
        if (last == first)
            copyToBuffer(*source, staging->handle(), 0, rowLength, 0, rows);
    }
    source->readEpoch = epoch_;
    keep(source);
    hostReadBarrier();
    submit(true);

    if (staging) {
        uint32_t row = 0;
        for (uint32_t y = 0; y < rows; ++y) {
            if (y >= first && y < last)
                continue;
            std::memcpy(base + size_t(y) * pitch, staging->data() + size_t(row++) * staging->pitch(),
                        rowBytes);
        }
        device_.recycle(std::move(staging));
    }
}

void Context::flush() {
    std::lock_guard lock(mutex_);
    if (current_)
        submit(false);
}

void Context::submit(bool wait) {
    endRendering();
    check(vkEndCommandBuffer(current_->commands), "vkEndCommandBuffer");
    if (chunk_)
        current_->chunks.push_back(std::move(chunk_));
    device_.submit(current_->commands, current_->fence);
    ++statistics_.submissions;
    inFlight_.push_back(std::move(current_));
    retire(wait);
    // Barriers in later command buffers still order against earlier submissions; only after a
    // full wait is nothing left to order against.
    if (wait)
        ++epoch_;
}

void Context::retire(bool wait) {
    if (wait && !inFlight_.empty()) {
        std::vector<VkFence> fences;
        for (auto& submission : inFlight_)
            fences.push_back(submission->fence);
        vkWaitForFences(device_.handle(), static_cast<uint32_t>(fences.size()), fences.data(), VK_TRUE,
                        UINT64_MAX);
    }
    auto done = [&](const std::unique_ptr<Submission>& submission) {
        if (vkGetFenceStatus(device_.handle(), submission->fence) != VK_SUCCESS)
            return false;
        for (auto& chunk : submission->chunks)
            freeChunks_.push_back(std::move(chunk));
        vkFreeCommandBuffers(device_.handle(), pool_, 1, &submission->commands);
        return true;
    };
    inFlight_.erase(std::remove_if(inFlight_.begin(), inFlight_.end(), done), inFlight_.end());
}

void Context::finish() {
    std::lock_guard lock(mutex_);
    if (current_)
        submit(true);
    else
        retire(true);
}

ContextStatistics Context::statistics() const {
    std::lock_guard lock(mutex_);
    return statistics_;
}

} // namespace Gpu
