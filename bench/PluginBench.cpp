// The SDK's invert filter on a full HD object picture (get_image_data, set_image_data) per frame, as
// ratios in the same run to a memcpy of the 8-bit picture and to the bare passes the call is made of
// (the straight read-back and the premultiplied upload); and the cost of an empty guarded call.
#include "BenchClock.h"
#include "BenchShaders.h"
#include "YuvSections.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/ResourceConvert.h"
#include "plugin/FilterPlugin.h"
#include "plugin/Module.h"
#include "render/RenderObject.h"
#include "timeline/Scene.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times the same full HD picture through three routes and prints how they compare: a plain memcpy,
// the bare read-back and upload, and the plug-in filter. The rendering service is built first,
// since the helpers reach it through Get(). A single picture then travels through the whole run:
// each pass takes the result of the one before, first in barePasses and then in filterVideo. The
// loop of guarded calls comes last and touches no picture.
constexpr uint32_t width = 1920, height = 1080;
// 1920 * 1080 * 4 = 8,294,400 bytes with packed rows; the half-float picture needs twice that.
constexpr size_t pictureBytes = size_t(width) * height * 4;

Media::RenderBufferPtr objectPicture() {
    auto image = Media::ImageBuffer::make(Media::Dxgi::R16G16B16A16_FLOAT, width, height);
    auto* words = reinterpret_cast<uint16_t*>(image->data.data());
    // 7 and 0x0C00 share no factor, so all 3072 values appear before the pattern repeats: word 438
    // is 0x3BFA, word 439 wraps to 0x3001. No word is zero, so neither is any alpha.
    for (size_t i = 0; i < image->dataSize() / 2; ++i)
        words[i] = uint16_t(0x3000 + (i * 7) % 0x0C00); // half floats between 0.125 and 1
    Media::ResourceBuffer source(*image);
    auto picture = std::make_unique<Media::RenderBuffer>();
    picture->format = Media::Dxgi::R16G16B16A16_FLOAT;
    picture->createTexture2D(width, height);
    // Declared last, so on return the scope ends before the source texture is released.
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->copyTexture(picture->texture, source.texture);
    return picture;
}

// What the filter's two calls do without the plug-in: read back straight, upload premultiplied.
Media::RenderBufferPtr barePasses(Media::RenderBuffer& picture, std::vector<uint8_t>& rows) {
    const auto read = picture.readImage(Media::Dxgi::R8G8B8A8_UNORM, true);
    // Copied by row because `rows` is packed while row(y) gives the image's own address for each
    // row; row 1 goes to byte 7680. The caller's buffer must hold pictureBytes.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(rows.data() + size_t(y) * width * 4, read->row(y), size_t(width) * 4);
    auto upload = Media::ImageBuffer::make(Media::Dxgi::R8G8B8A8_UNORM, width, height);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(upload->row(y), rows.data() + size_t(y) * width * 4, size_t(width) * 4);
    auto converted = Media::ResourceBuffer::makeUnique(width, height, Media::Dxgi::R16G16B16A16_FLOAT);
    Media::ResourceConvert().convert(*upload, *converted);
    auto result = std::make_unique<Media::RenderBuffer>();
    // Keeps the half-float format instead of the 8-bit one of the upload, so the result can be the
    // next run's input.
    result->format = converted->format;
    result->createTexture2D(width, height);
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->copyTexture(result->texture, converted->texture);
    return result;
}

} // namespace

int main() {
    System::IniFile settings, options;
    options.loadMemory(std::string("[Config]\nShadowBufferSize=2048\n") + benchYuvSections);
    // Declared ahead of the pictures and the effect, so it is destroyed after them.
    Media::Direct3DService service(settings, options);
    Bench::ShaderLists lists;
    auto finish = [&] {
        Media::Direct3DService::DrawScope scope(service);
        service.context->finish();
    };

    // Filling both buffers writes to their pages beforehand, so the timed copies do not pay for
    // first touches.
    std::vector<uint8_t> from(pictureBytes, 1), to(pictureBytes, 0);
    const double memcpyTime = Bench::medianMilliseconds([&] {
        std::memcpy(to.data(), from.data(), pictureBytes);
        // Tells the compiler that the copied bytes may be read; without it the memcpy could be
        // dropped as dead.
        asm volatile("" : : "r"(to.data()) : "memory");
    });

    Media::RenderBufferPtr picture = objectPicture();
    const double bareTime = Bench::medianMilliseconds([&] {
        // finish() sits inside the timed body here and in the filter run, so both medians include
        // it and their ratio stays fair.
        picture = barePasses(*picture, to);
        finish();
    });

    auto plugin = std::make_shared<Plugin::FilterPlugin>(System::toWideString(ZELTO_BENCH_FILTER));
    Plugin::FilterPluginEffect effect(plugin);
    Edit::Scene scene(0, 0);
    Render::RenderObject render;
    // Only the address is stored, so the scene has to outlive the render object.
    render.scene = &scene;
    render.objectFrames.end = 99;
    const double filterTime = Bench::medianMilliseconds([&] {
        // The picture is moved in and refilled from the return value, ready for the next run.
        picture = effect.filterVideo(render, std::move(picture));
        finish();
    });

    constexpr int calls = 1'000'000;
    int counter = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        Plugin::callGuarded([&] { ++counter; }, "bench", "main", u"bench");
    // With a million calls, a total of 5 ms comes out as 5 ns per call.
    const double guardNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;

    std::printf("load average %.2f\n", Bench::loadAverage());
    std::printf("memcpy of the 8-bit picture     %8.2f ms\n", memcpyTime);
    std::printf("bare passes                     %8.2f ms  %6.2fx memcpy\n", bareTime, bareTime / memcpyTime);
    std::printf("SDK filter per frame            %8.2f ms  %6.2fx memcpy  %6.2fx bare passes\n", filterTime,
                filterTime / memcpyTime, filterTime / bareTime);
    std::printf("empty guarded call              %8.1f ns (%d calls)\n", guardNs, counter);
    return 0;
}
