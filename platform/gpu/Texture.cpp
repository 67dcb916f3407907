#include "platform/gpu/Texture.h"

#include "platform/gpu/Device.h"

#include <array>

namespace Gpu {

namespace {

struct FormatEntry {
    FormatInfo info;
    VkFormat vk;
};

constexpr std::array<FormatEntry, 11> formats{{
    {{Format::Unknown, "unknown", 0, 1}, VK_FORMAT_UNDEFINED},
    {{Format::Rgba16Float, "RGBA16F", 8, 1}, VK_FORMAT_R16G16B16A16_SFLOAT},
    {{Format::Rgba16Unorm, "RGBA16 UNORM", 8, 1}, VK_FORMAT_R16G16B16A16_UNORM},
    {{Format::Rgba16Snorm, "RGBA16 SNORM", 8, 1}, VK_FORMAT_R16G16B16A16_SNORM},
    {{Format::Rgba8, "RGBA8", 4, 1}, VK_FORMAT_R8G8B8A8_UNORM},
    {{Format::Bgra8, "BGRA8", 4, 1}, VK_FORMAT_B8G8R8A8_UNORM},
    {{Format::Bgrx8, "BGRX8", 4, 1}, VK_FORMAT_B8G8R8A8_UNORM},
    {{Format::Alpha8, "A8", 1, 1}, VK_FORMAT_R8_UNORM},
    {{Format::R32Float, "R32F", 4, 1}, VK_FORMAT_R32_SFLOAT},
    {{Format::Rg32Float, "RG32F", 8, 1}, VK_FORMAT_R32G32_SFLOAT},
    {{Format::Yuy2, "YUY2", 4, 2}, VK_FORMAT_R8G8B8A8_UNORM},
}};

VkComponentMapping sampledSwizzle(Format format) {
    constexpr auto I = VK_COMPONENT_SWIZZLE_IDENTITY;
    if (format == Format::Alpha8)
        return {VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO,
                VK_COMPONENT_SWIZZLE_R};
    if (format == Format::Bgrx8)
        return {I, I, I, VK_COMPONENT_SWIZZLE_ONE};
    return {I, I, I, I};
}

std::string describe(int result, const std::string& detail) {
    std::string text = "VkResult " + std::to_string(result);
    return detail.empty() ? text : text + ": " + detail;
}

} // namespace

Failure::Failure(std::string call, int result, const std::string& detail)
    : std::runtime_error(call + " failed (" + describe(result, detail) + ")"), call_(std::move(call)),
      result_(result) {
}

const FormatInfo& formatInfo(Format format) {
    return formats[static_cast<size_t>(format)].info;
}

VkFormat vkFormatOf(Format format) {
    return formats[static_cast<size_t>(format)].vk;
}

bool BlendDesc::usesSecondSource() const {
    auto second = [](BlendFactor f) { return f >= BlendFactor::Src1Color; };
    return second(srcColor) || second(destColor) || second(srcAlpha) || second(destAlpha);
}

Texture::Texture(Device& device, const TextureDesc& desc) : device_(device), desc_(desc) {
    if (desc.width == 0 || desc.height == 0 || desc.width > device.info().maxTextureSize ||
        desc.height > device.info().maxTextureSize)
        throw Failure("vkCreateImage", resultUnsupported,
                      "size " + std::to_string(desc.width) + "x" + std::to_string(desc.height));
    if (!device.textureSupported(desc.format))
        throw Failure("vkCreateImage", resultUnsupported,
                      std::string("format ") + formatInfo(desc.format).name);

    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = vkFormatOf(desc.format);
    info.extent = {texelWidth(), desc.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = static_cast<VkSampleCountFlagBits>(desc.samples);
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (desc.usage & UsageSampled)
        info.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (desc.usage & UsageRenderTarget)
        info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (desc.usage & UsageStorage)
        info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    check(vkCreateImage(device.handle(), &info, nullptr, &image_), "vkCreateImage");

    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device.handle(), image_, &requirements);
    try {
        memory_ = device.allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        check(vkBindImageMemory(device.handle(), image_, memory_, 0), "vkBindImageMemory");
    } catch (...) {
        vkDestroyImage(device.handle(), image_, nullptr);
        vkFreeMemory(device.handle(), memory_, nullptr);
        throw;
    }
}

Texture::~Texture() {
    vkDestroyImage(device_.handle(), image_, nullptr);
    vkFreeMemory(device_.handle(), memory_, nullptr);
}

VkFormat Texture::vkFormat() const {
    return vkFormatOf(desc_.format);
}

View::View(Device& device, std::shared_ptr<Texture> texture, ViewKind kind)
    : device_(device), texture_(std::move(texture)), kind_(kind) {
    if (!texture_)
        throw Failure("vkCreateImageView", resultInvalid, "no texture");
    const auto& desc = texture_->desc();
    const uint32_t needed = kind == ViewKind::ShaderResource ? UsageSampled
                            : kind == ViewKind::RenderTarget ? UsageRenderTarget
                                                             : UsageStorage;
    if (!(desc.usage & needed) || (kind == ViewKind::ShaderResource && desc.samples != 1))
        throw Failure("vkCreateImageView", resultInvalid, "the texture was not made for this view");

    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = texture_->image();
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = texture_->vkFormat();
    if (kind == ViewKind::ShaderResource)
        info.components = sampledSwizzle(desc.format);
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageViewUsageCreateInfo usage{VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO};
    usage.usage = kind == ViewKind::ShaderResource ? VK_IMAGE_USAGE_SAMPLED_BIT
                  : kind == ViewKind::RenderTarget ? VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT
                                                   : VK_IMAGE_USAGE_STORAGE_BIT;
    info.pNext = &usage;
    check(vkCreateImageView(device.handle(), &info, nullptr, &view_), "vkCreateImageView");
}

View::~View() {
    vkDestroyImageView(device_.handle(), view_, nullptr);
}

StagingBuffer::StagingBuffer(Device& device, uint32_t width, uint32_t height, Format format)
    : device_(device), width_(width), height_(height), format_(format) {
    const auto& info = formatInfo(format);
    if (width == 0 || height == 0 || info.bytesPerTexel == 0)
        throw Failure("vkCreateBuffer", resultInvalid, "empty staging buffer");
    pitch_ = (texelWidth(format, width) * info.bytesPerTexel + 255) / 256 * 256;

    VkBufferCreateInfo create{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    create.size = VkDeviceSize(pitch_) * height;
    create.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    check(vkCreateBuffer(device.handle(), &create, nullptr, &buffer_), "vkCreateBuffer");
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device.handle(), buffer_, &requirements);
    try {
        memory_ = device.allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                    VK_MEMORY_PROPERTY_HOST_COHERENT_BIT |
                                                    VK_MEMORY_PROPERTY_HOST_CACHED_BIT);
    } catch (const Failure&) {
        memory_ = device.allocate(requirements,
                                  VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    }
    check(vkBindBufferMemory(device.handle(), buffer_, memory_, 0), "vkBindBufferMemory");
    check(vkMapMemory(device.handle(), memory_, 0, VK_WHOLE_SIZE, 0, &mapped_), "vkMapMemory");
}

StagingBuffer::~StagingBuffer() {
    vkDestroyBuffer(device_.handle(), buffer_, nullptr);
    vkFreeMemory(device_.handle(), memory_, nullptr);
}

Sampler::Sampler(Device& device, const SamplerDesc& desc) : device_(device) {
    auto address = [](AddressMode mode) {
        switch (mode) {
        case AddressMode::Border:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
        case AddressMode::Clamp:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case AddressMode::Wrap:
            return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case AddressMode::Mirror:
            return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        }
        return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    };
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    const VkFilter filter = desc.filter == Filter::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.magFilter = info.minFilter = filter;
    info.mipmapMode =
        desc.filter == Filter::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = address(desc.addressU);
    info.addressModeV = address(desc.addressV);
    info.addressModeW = address(desc.addressW);
    info.borderColor = desc.border == BorderColor::OpaqueWhite ? VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE
                                                               : VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    info.maxLod = 0;
    check(vkCreateSampler(device.handle(), &info, nullptr, &sampler_), "vkCreateSampler");
}

Sampler::~Sampler() {
    vkDestroySampler(device_.handle(), sampler_, nullptr);
}

} // namespace Gpu
