#pragma once

#include "media/Direct3DService.h"
#include "media/ShaderResource.h"

#include <cstdint>
#include <memory>

namespace Media {

struct ColorTransform;
class ImageBuffer;
class ImageReadBack;
class RenderBuffer;
class ResourceBuffer;

// How an input picture's YUV is read: colour space 0 chooses the YUV2RGB entry by the picture's
// height, n >= 1 takes entry n - 1; range 0 is limited, anything else full.
struct YuvOption {
    int32_t colorSpace = 0;
    int32_t range = 0;
};

// Converts pictures between the exchange formats and the working format with one pass on the GPU.
// Made on the stack of the converting thread for one conversion; each draw holds the draw scope
// from binding its constants to the draw, so loader threads cannot interleave their binds.
class ResourceConvert : private Direct3DInstance,
                        private Resource::ShaderResource,
                        private Resource::ShaderStateResource {
public:
    // The destination becomes the image in the working format, premultiplied, at the image's size.
    void convert(const ImageBuffer& image, ResourceBuffer& destination, YuvOption option = {});
    // A new image of the source's size in YC48 (13) or YUY2 (107), by the output settings.
    void convert(std::shared_ptr<ImageBuffer>& image, RenderBuffer& source, uint32_t format);
    // The same, with the read-back waited for later, so that the caller's thread draws on meanwhile.
    ImageReadBack startConvert(RenderBuffer& source, uint32_t format);
    // The source's colours, alpha dropped, as the rows of a 24-bit DIB (Dxgi::DIB_B8G8R8), waited for later.
    ImageReadBack startDib24(RenderBuffer& source);

private:
    ImageReadBack startYuy2(RenderBuffer& source, const ColorTransform& set);
    ImageReadBack startPacked(RenderBuffer& source, PixelShader& pack, const void* block, uint32_t blockSize,
                              uint32_t format, uint32_t pitch);
};

} // namespace Media
