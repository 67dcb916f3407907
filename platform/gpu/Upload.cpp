// Loader threads fill new textures here, outside the context: each upload has its own command
// buffer and fence and waits for itself.
#include "platform/gpu/Native.h"

#include <algorithm>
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

// About what a slow machine copies in well under a second, twice over (into the staging memory, then into
// the texture).
constexpr size_t bandBytes = size_t(16) << 20;

// Copies the rows [first, first + count) of the staging buffer into the texture. The first band also
// brings the texture, whose contents are undefined until then, into the layout every use expects.
void recordBand(VkCommandBuffer commands, Texture& texture, const StagingBuffer& staging, uint32_t first,
                uint32_t count) {
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    check(vkBeginCommandBuffer(commands, &begin), "vkBeginCommandBuffer");

    if (first == 0) {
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
    }

    VkBufferImageCopy region{};
    region.bufferOffset = VkDeviceSize(first) * staging.pitch();
    region.bufferRowLength = staging.pitch() / formatInfo(texture.format()).bytesPerTexel;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {0, int32_t(first), 0};
    region.imageExtent = {texture.texelWidth(), count, 1};
    vkCmdCopyBufferToImage(commands, staging.native().buffer, texture.native().image, VK_IMAGE_LAYOUT_GENERAL,
                           1, &region);

    memoryBarrier(commands, VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                  VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                  VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
    check(vkEndCommandBuffer(commands), "vkEndCommandBuffer");
}

} // namespace

void Device::upload(Texture& texture, const void* pixels, uint32_t pitch,
                    const std::function<void()>& bandDone) {
    Native& native = *native_;
    const uint32_t rowBytes = texture.texelWidth() * formatInfo(texture.format()).bytesPerTexel;
    const uint32_t rowsPerBand = uint32_t(std::max<size_t>(bandBytes / rowBytes, 1));
    auto staging = createStagingBuffer(texture.width(), texture.height(), texture.format());
    for (uint32_t first = 0; first < texture.height(); first += rowsPerBand) {
        const uint32_t count = std::min(rowsPerBand, texture.height() - first);
        for (uint32_t y = first; y < first + count; ++y)
            std::memcpy(staging->data() + size_t(y) * staging->pitch(),
                        static_cast<const uint8_t*>(pixels) + size_t(y) * pitch, rowBytes);
        UploadCommands commands(native.device, native.uploadPool, native.uploadMutex);
        {
            std::lock_guard lock(native.uploadMutex);
            recordBand(commands.handle(), texture, *staging, first, count);
        }
        Fence fence(native.device);
        native.submit(commands.handle(), fence.handle());
        // Outside the pool's mutex, so that loader threads wait side by side.
        fence.wait();
        if (bandDone)
            bandDone();
    }
    native.recycle(std::move(staging));
    texture.native().ready = true;
}

} // namespace Gpu
