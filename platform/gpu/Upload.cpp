// Loader threads fill new textures here, outside the context: each upload has its own command
// buffer and fence and waits for itself.
#include "platform/gpu/Native.h"

#include <cstring>

namespace Gpu {

namespace {

// A command buffer of the upload pool, freed under the pool's mutex on every way out. The pool's
// mutex guards every use of the pool, recording included.
class UploadCommands {
public:
    UploadCommands(VkDevice device, VkCommandPool pool, std::mutex& mutex)
        : device_(device), pool_(pool), mutex_(mutex) {
        VkCommandBufferAllocateInfo allocation{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        allocation.commandPool = pool;
        allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocation.commandBufferCount = 1;
        std::lock_guard lock(mutex_);
        require("vkAllocateCommandBuffers",
                [&] { return vkAllocateCommandBuffers(device, &allocation, &commands_); });
    }
    ~UploadCommands() {
        std::lock_guard lock(mutex_);
        vkFreeCommandBuffers(device_, pool_, 1, &commands_);
    }
    UploadCommands(const UploadCommands&) = delete;
    UploadCommands& operator=(const UploadCommands&) = delete;

    VkCommandBuffer handle() const { return commands_; }

private:
    VkDevice device_;
    VkCommandPool pool_;
    std::mutex& mutex_;
    VkCommandBuffer commands_ = VK_NULL_HANDLE;
};

void recordUpload(VkCommandBuffer commands, Texture& texture, const StagingBuffer& staging) {
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    check(vkBeginCommandBuffer(commands, &begin), "vkBeginCommandBuffer");

    VkImageMemoryBarrier2 toGeneral{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    toGeneral.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
    toGeneral.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    toGeneral.dstAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    toGeneral.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    toGeneral.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    toGeneral.srcQueueFamilyIndex = toGeneral.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toGeneral.image = texture.native().image;
    toGeneral.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &toGeneral;
    vkCmdPipelineBarrier2(commands, &dependency);

    VkBufferImageCopy region{};
    region.bufferRowLength = staging.pitch() / formatInfo(texture.format()).bytesPerTexel;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {texture.texelWidth(), texture.height(), 1};
    vkCmdCopyBufferToImage(commands, staging.native().buffer, texture.native().image, VK_IMAGE_LAYOUT_GENERAL,
                           1, &region);

    memoryBarrier(commands, VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                  VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                  VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
    check(vkEndCommandBuffer(commands), "vkEndCommandBuffer");
}

} // namespace

void Device::upload(Texture& texture, const void* pixels, uint32_t pitch) {
    Native& native = *native_;
    const uint32_t rowBytes = texture.texelWidth() * formatInfo(texture.format()).bytesPerTexel;
    auto staging = createStagingBuffer(texture.width(), texture.height(), texture.format());
    for (uint32_t y = 0; y < texture.height(); ++y)
        std::memcpy(staging->data() + size_t(y) * staging->pitch(),
                    static_cast<const uint8_t*>(pixels) + size_t(y) * pitch, rowBytes);

    UploadCommands commands(native.device, native.uploadPool, native.uploadMutex);
    {
        std::lock_guard lock(native.uploadMutex);
        recordUpload(commands.handle(), texture, *staging);
    }
    Fence fence(native.device);
    native.submit(commands.handle(), fence.handle());
    // Outside the pool's mutex, so that loader threads wait side by side.
    fence.wait();
    native.recycle(std::move(staging));
    texture.native().ready = true;
}

} // namespace Gpu
