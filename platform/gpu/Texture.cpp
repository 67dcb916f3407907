/*
 * Creates and frees the Vulkan images, image views and staging buffers behind the layer's texture
 * types. The constructors check the request first, then set the device in the native side and
 * create the handles step by step, throwing Failure when a step fails. The native side is a
 * complete member by then, so its destructor frees what was made although the outer object's own
 * destructor does not run. A view holds its texture, so the image outlives the view.
 */
#include "platform/gpu/Texture.h"

#include "platform/gpu/Native.h"

namespace Gpu {

namespace {

// Alpha8 keeps its value in the red channel, so a stored 0.5 is sampled as (0, 0, 0, 0.5). Bgrx8
// reads as opaque whatever its fourth channel holds.
VkComponentMapping sampledSwizzle(Format format) {
    constexpr auto I = VK_COMPONENT_SWIZZLE_IDENTITY;
    if (format == Format::Alpha8)
        return {VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO,
                VK_COMPONENT_SWIZZLE_R};
    if (format == Format::Bgrx8)
        return {I, I, I, VK_COMPONENT_SWIZZLE_ONE};
    return {I, I, I, I};
}

// Copies in both directions are allowed whatever the usage, as texture updates and read-backs are
// made with transfer commands.
VkImageUsageFlags imageUsage(uint32_t usage) {
    VkImageUsageFlags flags = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (usage & UsageSampled)
        flags |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (usage & UsageRenderTarget)
        flags |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (usage & UsageStorage)
        flags |= VK_IMAGE_USAGE_STORAGE_BIT;
    return flags;
}

} // namespace

// Depends on the enum's order: the second-source factors come last, so a factor added after them
// would count as one too. Whether blending is enabled is not looked at.
bool BlendDesc::usesSecondSource() const {
    auto second = [](BlendFactor f) { return f >= BlendFactor::Src1Color; };
    return second(srcColor) || second(destColor) || second(srcAlpha) || second(destAlpha);
}

// A constructor that failed early leaves its native side without a device.
Texture::Native::~Native() {
    if (!device)
        return;
    // The image goes before the memory it is bound to. The test on the memory covers a constructor
    // that failed before it had any.
    vkDestroyImage(device, image, nullptr);
    if (memory)
        owner->releaseTextureMemory(memory, memorySize, memoryType);
}

Texture::Texture(Device& device, const TextureDesc& desc) : desc_(desc), native_(std::make_unique<Native>()) {
    if (desc.width == 0 || desc.height == 0 || desc.width > device.info().maxTextureSize ||
        desc.height > device.info().maxTextureSize)
        throw Failure("vkCreateImage", resultUnsupported,
                      "size " + std::to_string(desc.width) + "x" + std::to_string(desc.height));
    if (!device.textureSupported(desc.format))
        throw Failure("vkCreateImage", resultUnsupported,
                      std::string("format ") + formatInfo(desc.format).name);

    auto& owner = device.native();
    native_->device = owner.device;
    native_->owner = &owner;
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = vkFormatOf(desc.format);
    info.extent = {texelWidth(), desc.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    // Vulkan's sample count flags have the count as their value, so 4 becomes
    // VK_SAMPLE_COUNT_4_BIT.
    info.samples = static_cast<VkSampleCountFlagBits>(desc.samples);
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = imageUsage(desc.usage);
    // The image has to be moved to the general layout before the copies in Context, which name
    // that layout.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    check(vkCreateImage(owner.device, &info, nullptr, &native_->image), "vkCreateImage");

    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(owner.device, native_->image, &requirements);
    // The type and size stay in the native side because its destructor passes them back with the
    // memory.
    native_->memory = owner.allocateTextureMemory(requirements, native_->memoryType, native_->memorySize);
    check(vkBindImageMemory(owner.device, native_->image, native_->memory, 0), "vkBindImageMemory");
}

// Defaulted here, where Native is a complete type, which the unique_ptr needs to delete it.
Texture::~Texture() = default;

View::Native::~Native() {
    if (!device)
        return;
    vkDestroyImageView(device, view, nullptr);
}

View::View(Device& device, std::shared_ptr<Texture> texture, ViewKind kind)
    : texture_(std::move(texture)), kind_(kind), native_(std::make_unique<Native>()) {
    if (!texture_)
        throw Failure("vkCreateImageView", resultInvalid, "no texture");
    device.native().checkOwner(*texture_, "vkCreateImageView");
    const auto& desc = texture_->desc();
    const uint32_t needed = kind == ViewKind::ShaderResource ? UsageSampled
                            : kind == ViewKind::RenderTarget ? UsageRenderTarget
                                                             : UsageStorage;
    // A multisampled texture can be rendered to, but no shader resource view is made of it.
    if (!(desc.usage & needed) || (kind == ViewKind::ShaderResource && desc.samples != 1))
        throw Failure("vkCreateImageView", resultInvalid, "the texture was not made for this view");

    native_->device = device.native().device;
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = texture_->native().image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = vkFormatOf(desc.format);
    // Vulkan requires the identity mapping for attachments and storage images, so only sampled
    // views get a swizzle. The zeroed components of the others mean identity.
    if (kind == ViewKind::ShaderResource)
        info.components = sampledSwizzle(desc.format);
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // Without this a view takes over all usages of its image, such as both sampling and rendering.
    VkImageViewUsageCreateInfo usage{VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO};
    usage.usage = kind == ViewKind::ShaderResource ? VK_IMAGE_USAGE_SAMPLED_BIT
                  : kind == ViewKind::RenderTarget ? VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT
                                                   : VK_IMAGE_USAGE_STORAGE_BIT;
    info.pNext = &usage;
    check(vkCreateImageView(native_->device, &info, nullptr, &native_->view), "vkCreateImageView");
}

// native_ is declared after texture_ and so destroyed first: the image view is gone before the
// reference to its image is dropped.
View::~View() = default;

StagingBuffer::Native::~Native() {
    if (!device)
        return;
    vkDestroyBuffer(device, buffer, nullptr);
    // Freeing the memory also ends its mapping, so there is no separate unmap.
    vkFreeMemory(device, memory, nullptr);
}

StagingBuffer::StagingBuffer(Device& device, uint32_t width, uint32_t height, Format format)
    : width_(width), height_(height), format_(format), native_(std::make_unique<Native>()) {
    const auto& info = formatInfo(format);
    if (width == 0 || height == 0 || info.bytesPerTexel == 0)
        throw Failure("vkCreateBuffer", resultInvalid, "empty staging buffer");
    // Rounds a row up to a multiple of 256: 400 bytes give 655 / 256 = 2 and so 512, while 256
    // bytes stay 256.
    pitch_ = (Gpu::texelWidth(format, width) * info.bytesPerTexel + 255) / 256 * 256;

    auto& owner = device.native();
    native_->device = owner.device;
    VkBufferCreateInfo create{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    // Widened before the multiplication, so the size of a large buffer does not wrap at 32 bits.
    create.size = VkDeviceSize(pitch_) * height;
    create.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    check(vkCreateBuffer(owner.device, &create, nullptr, &native_->buffer), "vkCreateBuffer");
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(owner.device, native_->buffer, &requirements);
    const VkMemoryPropertyFlags coherent =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // Cached memory reads fast on the CPU; not every device has it.
    try {
        native_->memory = owner.allocate(requirements, coherent | VK_MEMORY_PROPERTY_HOST_CACHED_BIT);
    } catch (const Failure&) {
        // Coherent memory is asked for in both attempts, so the CPU needs no explicit invalidation
        // before it reads. A failure here reaches the caller.
        native_->memory = owner.allocate(requirements, coherent);
    }
    check(vkBindBufferMemory(owner.device, native_->buffer, native_->memory, 0), "vkBindBufferMemory");
    void* mapped = nullptr;
    // The memory stays mapped as long as the object lives, so the pointer from data() does too.
    check(vkMapMemory(owner.device, native_->memory, 0, VK_WHOLE_SIZE, 0, &mapped), "vkMapMemory");
    mapped_ = static_cast<uint8_t*>(mapped);
}

StagingBuffer::~StagingBuffer() = default;

} // namespace Gpu
