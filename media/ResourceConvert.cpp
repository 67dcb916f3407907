/*
 * Converts pictures by drawing them through a pixel shader chosen by format. On the way in, the
 * image is uploaded in its own format and drawn into a working-format destination. On the way out,
 * the source is drawn into a conversion target, either as YC48 or packed into 32-bit words, and a
 * read-back of that target is started. The caller waits on the returned ImageReadBack, or uses the
 * convert overload that waits at once. Format pairs without a pass end in unsupported, which
 * throws.
 */
#include "media/ResourceConvert.h"

#include "core/Error.h"
#include "media/Buffers.h"
#include "media/Dxgi.h"
#include "media/GpuError.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/ShaderList.h"
#include "media/YuvFormat.h"

#include <cerrno>

namespace Media {

namespace {

constexpr const char* place = "Media::ResourceConvert::convert";

[[noreturn]] void unsupported(uint32_t from, uint32_t to) {
    throw System::Error::withNoteFormat(place, "unsupported convert format.", u"DXGI format %d -> %d",
                                        int(from), int(to));
}

// The pass that brings one input format into the working format. `constants` points into the entry
// given to inputPass and is not copied, so that entry must outlive its use.
struct InputPass {
    PixelShader* shader;
    const ColorTransform* constants; // null for the passes without
};

// Chooses by the format of the uploaded texture, so YUY2 has to be mapped before the call.
// fullRange matters for the YUY2 pass alone; YC48 has a single set. An unknown format gives a null
// shader, which convert turns into the error.
InputPass inputPass(Shader::ShaderList& list, uint32_t format, const YUVformat::Entry& entry,
                    bool fullRange) {
    switch (format) {
    case Dxgi::R16G16B16A16_FLOAT:
    case Dxgi::R16G16B16A16_UNORM:
        return {&list.copy, nullptr};
    case Dxgi::R16G16B16A16_SNORM:
        return {&list.transformColorOpaque, &entry.yc48};
    case Dxgi::R8G8B8A8_UNORM:
    case Dxgi::B8G8R8A8_UNORM:
        return {&list.premultiply, nullptr};
    case Dxgi::G8R8_G8B8_UNORM:
        return {&list.transformColorYuy2, fullRange ? &entry.full : &entry.limited};
    case Dxgi::B8G8R8X8_UNORM:
        return {&list.copyOpaque, nullptr};
    default:
        return {nullptr, nullptr};
    }
}

} // namespace

void ResourceConvert::convert(const ImageBuffer& image, ResourceBuffer& destination, YuvOption option) {
    // Comes before the format check, so a call that throws may already have replaced the
    // destination's picture. At an unchanged size the existing texture is kept and drawn over.
    destination.resize(image.width, image.height);
    const uint32_t sourceFormat = image.format == Dxgi::YUY2 ? Dxgi::G8R8_G8B8_UNORM : image.format;
    const auto& entry = YUVformat::choose(YUVformat::yuvToRgb(), option.colorSpace, int32_t(image.height));
    const InputPass pass = inputPass(*shaderList, sourceFormat, entry, option.range != 0);
    if (!pass.shader || destination.format != Dxgi::R16G16B16A16_FLOAT)
        unsupported(sourceFormat, destination.format);
    // The upload must keep the image's own format. The public constructor that takes an image
    // would convert any other format by calling back into this method; an empty buffer filled by
    // create does not.
    auto source = ResourceBuffer::makeUnique(0, 0, sourceFormat);
    source->create(image);
    if (!pass.constants) {
        pass.shader->drawToResourceBuffer(destination, *source);
        return;
    }
    ConstantBufferCommon constants;
    constants.create(pass.constants, sizeof(ColorTransform));
    pass.shader->drawToResourceBufferWithConstants(destination, *source, constants.buffer);
}

void ResourceConvert::convert(std::shared_ptr<ImageBuffer>& image, RenderBuffer& source, uint32_t format) {
    image = startConvert(source, format).wait();
}

ImageReadBack ResourceConvert::startConvert(RenderBuffer& source, uint32_t format) {
    if (source.format != Dxgi::R16G16B16A16_FLOAT ||
        (format != Dxgi::R16G16B16A16_SNORM && format != Dxgi::YUY2))
        unsupported(source.format, format);
    const bool yc48 = format == Dxgi::R16G16B16A16_SNORM;
    const OutputYuv output = service->config.outputYuv();
    const auto& entry = YUVformat::choose(YUVformat::rgbToYuv(), YUVformat::findRGB2YUV(output.colorSpace),
                                          int32_t(source.height));
    // YC48 takes its one set whatever the range setting; for YUY2 a colorRange of 0 means limited
    // and any other value full.
    const ColorTransform& set = yc48 ? entry.yc48 : output.colorRange == 0 ? entry.limited : entry.full;
    if (!yc48)
        return startYuy2(source, set);
    RenderBuffer& encoded = source.conversionTarget(Dxgi::R16G16B16A16_SNORM, source.width, source.height);
    ConstantBufferCommon constants;
    constants.create(&set, sizeof set);
    // Held until the read-back has been started, so no other thread can bind its own constants or
    // draw into the target between these steps.
    Direct3DService::DrawScope scope(*service);
    service->context->setConstantBuffer(Gpu::ShaderStage::Pixel, 0, constants.buffer);
    shaderList->transformColor.drawViewToRenderBuffer(encoded, source.createShaderResourceView());
    return encoded.startReadImageBuffer();
}

// `pack` draws the source into words of rows `pitch` bytes long, which the device writes straight into
// the image: no packing on the host.
ImageReadBack ResourceConvert::startPacked(RenderBuffer& source, PixelShader& pack, const void* block,
                                           uint32_t blockSize, uint32_t format, uint32_t pitch) {
    constexpr const char* readPlace = "Media::RenderBuffer::readImageBuffer";
    ConstantBufferCommon constants;
    constants.create(block, blockSize);
    // Each R32_UINT pixel carries four bytes of a row, so a pitch of 16 gives a target 4 words
    // wide. The pitch must be a multiple of 4, or the division would lose the end of the row.
    RenderBuffer& words = source.conversionTarget(Dxgi::R32_UINT, pitch / 4, source.height);
    if (!words.texture) // an empty picture has nothing to stage, as for the other read-backs
        throw System::Error::fromErrno("Direct3DService::Get().device->CreateTexture2D",
                                       "Media::CpuAccessBuffer::CpuAccessBuffer", EINVAL);

    // The scope first: taking it frees the memory of finished read-backs, which the image may reuse.
    Direct3DService::DrawScope scope(*service);
    service->context->setConstantBuffer(Gpu::ShaderStage::Pixel, 0, constants.buffer);
    pack.drawViewToRenderBuffer(words, source.createShaderResourceView());
    auto image = ImageBuffer::reused(format, source.width, source.height, pitch);
    auto readBack = gpuCall("Direct3DService::Get().context->Map", readPlace, [&] {
        return service->context->startReadBack(words.texture, image->data.data(), pitch);
    });
    // The device writes into the image's memory until the read-back is done, so both travel
    // together in the result. Moving `image` hands over the pointer and leaves the pixels where
    // they are.
    return ImageReadBack(std::move(image), std::move(readBack), readPlace);
}

// Three bytes a pixel in the order a file stores them, bottom row first.
ImageReadBack ResourceConvert::startDib24(RenderBuffer& source) {
    // The two zeros fill the block up to 16 bytes, the unit in which Direct3D sizes constant
    // buffers.
    const uint32_t block[4] = {source.width, source.height, 0, 0};
    return startPacked(source, shaderList->packDib24, block, sizeof block, Dxgi::DIB_B8G8R8,
                       dibStride(24, source.width));
}

// Pairs of pixels a word: half the bytes of RGBA rows.
ImageReadBack ResourceConvert::startYuy2(RenderBuffer& source, const ColorTransform& set) {
    // Width and padding together add 16 bytes after the transform, for the same reason as in
    // startDib24; the empty braces below set the padding to zero.
    struct Constants {
        ColorTransform set;
        uint32_t width;
        uint32_t unused[3];
    };
    const Constants block{set, source.width, {}};
    return startPacked(source, shaderList->packYuy2, &block, sizeof block, Dxgi::YUY2,
                       ImageBuffer::getDefaultPitchSize(Dxgi::YUY2, source.width));
}

} // namespace Media
