/*
 * Tests the Direct3D service and the buffers, shaders and read backs built on it, using a real
 * device. Most tests share one service; those that change the environment, open a second device or
 * must die run in a child process. The usual path is to fill or upload a texture, draw or copy it
 * into another buffer, then read it back and compare pixels or raw bytes. Commands recorded by
 * hand go inside a DrawScope, which belongs to the device the thread uses. Failures are expected
 * as exceptions whose text names the failed call and the place.
 */
#include "MediaGpu.h"
#include "media/ShaderBufferInstance.h"
#include "media/Yuy2.h"
#include "support/LogCapture.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

using namespace Media;
using MediaGpu::Pixel;

namespace {

class Direct3DServiceTest : public MediaGpu::Test {};

} // namespace

TEST(Direct3DServiceStartTest, StartUpLogsCapabilitiesInTableOrder) {
    // A second service cannot live beside the shared one, so it starts in a child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child prints each information line followed by a bar, and no [^|]* in the pattern can
    // cross a bar, so the lines must follow one another in this order with none between them. The
    // service ends before the lines are collected, so anything it logged while stopping would
    // break the match too.
    EXPECT_EXIT(
        {
            TestSupport::LogCapture log;
            {
                System::IniFile settings;
                System::IniFile options;
                options.loadMemory(std::string("[Config]\nShadowBufferSize=16\n") + TestSupport::yuvSections);
                Direct3DService service(settings, options);
            }
            for (const auto& line : log.of(System::Log::Type::Info))
                fprintf(stderr, "%s|", line.c_str());
            fprintf(stderr, "warnings=%zu", log.of(System::Log::Type::Warn).size());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "D3D feature level : 0x0000b100\\|"
        "[^|]*D3D ROVsSupported : 1\\|"
        "[^|]*D3D DXGI_FORMAT_R8G8B8A8_UNORM Texture2D Supported : 1\\|"
        "[^|]*D3D DXGI_FORMAT_B8G8R8A8_UNORM Texture2D Supported : 1\\|"
        "[^|]*D3D DXGI_FORMAT_A8_UNORM Texture2D Supported : 1\\|"
        "[^|]*D3D DXGI_FORMAT_R16G16B16A16_FLOAT Texture2D Supported : 1\\|"
        "[^|]*D3D DXGI_FORMAT_G8R8_G8B8_UNORM Texture2D Supported : 1\\|"
        "[^|]*D3D DXGI_FORMAT_R16G16B16A16_UNORM Texture2D Supported : 1\\|"
        "[^|]*D3D DXGI_FORMAT_R16G16B16A16_SNORM Texture2D Supported : 1\\|"
        "[^|]*\\[YUV2RGB\\] 0: BT.601\\|"
        "[^|]*\\[YUV2RGB\\] 1: BT.709\\|"
        "[^|]*\\[RGB2YUV\\] 0: BT.601\\|"
        "[^|]*\\[RGB2YUV\\] 1: BT.709\\|"
        "warnings=0");
}

// The settings start empty, so the values checked are the service's defaults. The shadow size
// comes from the options, which must supply it.
TEST_F(Direct3DServiceTest, SettingsTakeTheirDefaultsAndAreWrittenBack) {
    System::IniFile settings, options;
    options.loadMemory(std::string("[Config]\nShadowBufferSize=512\n") + TestSupport::yuvSections);
    {
        Direct3DService service(settings, options);
        EXPECT_EQ(service.config.multiSampleCount, 8);
        EXPECT_EQ(service.config.maxAnisotropy, 16);
        EXPECT_EQ(service.config.highDpiMode, 1);
        EXPECT_TRUE(service.config.outputYuv().colorSpace.empty());
        EXPECT_EQ(service.config.outputYuv().colorRange, 0);
        EXPECT_EQ(service.pixelFormat, 10u);
        EXPECT_EQ(service.maskFormat, 65u);
        EXPECT_EQ(service.shadowBufferSize, 512u);
        EXPECT_EQ(service.frameSampleDesc.count, 1u);
        EXPECT_EQ(service.frameSampleDesc.quality, 0u);
        // A new service becomes the current one as soon as it is built.
        EXPECT_EQ(&Direct3DService::Get(), &service);
        // Changed after the start, so the text found later shows that the settings receive the
        // values held at the end, not those loaded.
        service.config.highDpiMode = 0;
    }
    EXPECT_EQ(&Direct3DService::Get(), &MediaGpu::service()) << "the shared service is current again";
    // Read only after the block has destroyed the service, when the values have been written.
    const auto section = settings.findSection("Direct3D");
    EXPECT_EQ(section.findValue("MultiSampleCount").text, "8");
    EXPECT_EQ(section.findValue("MaxAnisotropy").text, "16");
    EXPECT_EQ(section.findValue("HighDpiMode").text, "0");
    EXPECT_EQ(section.findValue("OutputYUVColorRange").text, "0");
    // An empty value is written as a key as well, so the test counts the key instead of comparing
    // its text.
    EXPECT_EQ(section.section->count("OutputYUVColorSpace"), 1u);
}

// The constructor throws on a bad option. No destructor runs for an object whose constructor
// threw, so the failed start itself has to leave the shared service current.
TEST_F(Direct3DServiceTest, OptionFileErrorsEndTheStart) {
    struct Case {
        const char* options;
        const char* message;
    };
    // ShadowBufferSize is required: missing, empty and not a number all give the message with "or
    // undefined". PixelFormat may be left out, as other tests do, and only a value that is no
    // number is refused.
    const Case cases[] = {
        {"[Config]\n", "ini file parameter invalid format(int) or undefined."},
        {"[Config]\nShadowBufferSize=\n", "ini file parameter invalid format(int) or undefined."},
        {"[Config]\nShadowBufferSize=big\n", "ini file parameter invalid format(int) or undefined."},
        {"[Config]\nShadowBufferSize=8\nPixelFormat=ten\n", "ini file parameter invalid format(int)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        System::IniFile settings, options;
        options.loadMemory(c.options);
        try {
            Direct3DService service(settings, options);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            // Searching backwards from position 0 can match only at the start, so this tests that
            // the text begins with the message.
            EXPECT_EQ(text.rfind(std::string(c.message) + "\n", 0), 0u) << text;
            EXPECT_NE(text.find("[Place]\nSystem::IniFile::VALUE::toInt()"), std::string::npos) << text;
        }
        EXPECT_EQ(&Direct3DService::Get(), &MediaGpu::service());
    }
}

TEST(Direct3DServiceStartTest, NoVulkanDriverGivesTheStartUpError) {
    // The environment is changed only in the child, before its first service starts, so the other
    // tests keep their driver.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("VK_DRIVER_FILES", "/nonexistent/none.json", 1);
            setenv("VK_ICD_FILENAMES", "/nonexistent/none.json", 1);
            try {
                System::IniFile settings;
                System::IniFile options;
                options.loadMemory("[Config]\nShadowBufferSize=16\n");
                Direct3DService service(settings, options);
            } catch (const std::exception& error) {
                // The brackets let the pattern fix both the start and the end of the message.
                fprintf(stderr, "[%s]", error.what());
                // 3 marks the expected failure; a start that succeeds exits with 0 and fails the
                // test.
                std::exit(3);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(3),
        "\\[D3D11CreateDevice\\(\\) failed\\.\n\n\\[Note\\]\nHRESULT: 0x80070013\n[^\n]+\n\n\\[Place\\]\n"
        "Media::Direct3DService::Direct3DService\\(\\)\\]");
}

TEST_F(Direct3DServiceTest, BindCacheSkipsRepeatedBinds) {
    Media::Direct3DService::DrawScope scope;
    auto source = MediaGpu::filled(2, 2, {1, 0, 0, 1});
    auto target = MediaGpu::frame(2, 2);
    auto& context = *MediaGpu::service().context;
    auto& copy = MediaGpu::shaders().copy;
    copy.drawToRenderBuffer(*target, *source);
    // The first copy may have to bind everything. Only from here on can repeated copies be
    // expected to bind nothing.
    const auto before = context.statistics();
    copy.drawToRenderBuffer(*target, *source);
    copy.drawToRenderBuffer(*target, *source);
    auto after = context.statistics();
    EXPECT_EQ(after.pixelShaderBinds, before.pixelShaderBinds);
    EXPECT_EQ(after.vertexShaderBinds, before.vertexShaderBinds);
    EXPECT_EQ(after.rasterizerBinds, before.rasterizerBinds);
    EXPECT_EQ(after.blendBinds, before.blendBinds);
    // Skipping binds must not skip drawing: both copies still count as draws.
    EXPECT_EQ(after.draws, before.draws + 2);

    // A blend factor sets the blend state on every call, even the same state.
    auto& blend = *(*MediaGpu::shared().blends)[20].createResource();
    const float factor[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    copy.drawToRenderBufferWithBlend(*target, *source, &blend, factor);
    // Same state and same factor as the call before, yet it counts again, so the two calls add 2.
    copy.drawToRenderBufferWithBlend(*target, *source, &blend, factor);
    EXPECT_EQ(context.statistics().blendBinds, after.blendBinds + 2);
}

TEST_F(Direct3DServiceTest, DrawVerticesDrawsOneTriangle) {
    Media::Direct3DService::DrawScope scope;
    auto target = MediaGpu::whiteFillTarget(4, 4);
    auto& service = MediaGpu::service();
    // 28-byte vertices: the top-left half of the target.
    const float triangle[] = {-1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, -1, -1, 0, 0, 1, 1, 0};
    // Each vertex is seven floats beginning with its position. The corners are (-1, 1), (1, 1) and
    // (-1, -1), so the long side runs from the top right to the bottom left.
    const auto draws = service.context->statistics().draws;
    // Takes only the vertices, so the target and the shaders must be bound beforehand;
    // whiteFillTarget has prepared them.
    service.drawVertices(triangle);
    EXPECT_EQ(service.context->statistics().draws, draws + 1);
    auto pixels = MediaGpu::read(*target);
    // Of the 16 pixels, index 0 is the top left one, inside the triangle, and 15 the bottom right
    // one, outside it.
    EXPECT_EQ(pixels[0].a, 1.0f);
    EXPECT_EQ(pixels[15].a, 0.0f);
}

TEST_F(Direct3DServiceTest, ConstantsUpdatedBetweenDrawsLeaveEarlierDrawsAlone) {
    auto& list = MediaGpu::shaders();
    auto first = ResourceBuffer::makeUnique(1, 1, Dxgi::R16G16B16A16_FLOAT);
    auto second = ResourceBuffer::makeUnique(1, 1, Dxgi::R16G16B16A16_FLOAT);
    const Shader::ColorConstants red{{1, 0, 0, 1}}, blue{{0, 0, 1, 1}};
    // Both draws are recorded before anything is submitted.
    {
        Media::Direct3DService::DrawScope scope;
        list.smallConstants.update(&red);
        list.fillColor.drawConstantsToResourceBuffer(*first, list.smallConstants.buffer);
        // Updates the same constants the first draw was recorded with. That draw has not run yet,
        // so writing over its data in place would turn the first picture blue.
        list.smallConstants.update(&blue);
        list.fillColor.drawConstantsToResourceBuffer(*second, list.smallConstants.buffer);
    }
    MediaGpu::expectPixel(MediaGpu::read(*first)[0], {1, 0, 0, 1});
    MediaGpu::expectPixel(MediaGpu::read(*second)[0], {0, 0, 1, 1});
}

// Shared constants written outside a draw scope stop a test build. A lane drawing on another device
// writes them under the scope of its own device, which is no fault. Each in a child process: the second
// device stays out of the shared service.
TEST(Direct3DServiceScopeDeathTest, ConstantsAreWrittenUnderTheDrawScopeOfTheThreadsDevice) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are off";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static const Shader::ColorConstants red{{1, 0, 0, 1}};
    // No scope is open here, so the assertion inside update ends the child.
    EXPECT_DEATH(MediaGpu::shaders().smallConstants.update(&red), "outside the draw scope");
    EXPECT_EXIT(
        {
            auto& list = MediaGpu::shaders();
            if (MediaGpu::service().openDevices(2) < 2)
                std::exit(2);
            Pixel drawn{};
            std::thread([&] {
                // Chooses the device for this thread alone; that is why the drawing runs on a
                // thread of its own. It comes before the scope and the texture, which then belong
                // to device 1.
                MediaGpu::service().useDevice(1);
                auto picture = ResourceBuffer::makeUnique(1, 1, Dxgi::R16G16B16A16_FLOAT);
                {
                    Direct3DService::DrawScope scope;
                    // These constants are shared by both devices, so the check has to look at the
                    // scope of the thread's own device.
                    list.smallConstants.update(&red);
                    list.fillColor.drawConstantsToResourceBuffer(*picture, list.smallConstants.buffer);
                }
                // Read while still on the worker, whose device holds the picture.
                drawn = MediaGpu::read(*picture)[0];
            }).join();
            std::exit(drawn.r == 1 && drawn.g == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A shader dropped on one device's thread leaves no trace in another device's bind cache: a shader made
// later at its address is bound there afresh, not taken for the one before it.
TEST(Direct3DServiceScopeDeathTest, AShaderMadeWhereAnotherWentIsBoundOnEveryDevice) {
    // The shader is drawn on device 1 by worker threads but destroyed on the main thread, so the
    // other device's cache has to forget it without taking part.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (MediaGpu::service().openDevices(2) < 2)
                std::exit(2);
            alignas(PixelShader) std::byte place[sizeof(PixelShader)];
            const auto fill = [&](const std::string& colour) {
                // Both shaders are built in the same storage and so have the same address. A cache
                // that compares addresses alone would take the blue one for the red one still
                // noted there. An object made this way is ended by calling its destructor, not by
                // delete.
                auto* shader = new (place) PixelShader;
                shader->compile(
                    "fill.hlsl",
                    ("float4 main(float4 p : SV_Position) : SV_Target0 { return " + colour + "; }").c_str(),
                    "main");
                return shader;
            };
            const auto drawnOnSecondDevice = [](PixelShader& shader) {
                Pixel drawn{};
                // Each draw uses a new thread, so the only state carried from the first draw to
                // the second is what the device and the shared service keep.
                std::thread([&] {
                    MediaGpu::service().useDevice(1);
                    auto target = MediaGpu::frame(1, 1);
                    shader.drawToRenderBuffer(*target, *MediaGpu::filled(1, 1, {0, 0, 0, 0}));
                    drawn = MediaGpu::read(*target)[0];
                }).join();
                // A stale bind shows here: the second draw would return red 1 and blue 0, and the
                // child would exit with 1.
                return drawn;
            };
            PixelShader* red = fill("float4(1, 0, 0, 1)");
            const Pixel first = drawnOnSecondDevice(*red);
            red->~PixelShader();
            PixelShader* blue = fill("float4(0, 0, 1, 1)");
            const Pixel second = drawnOnSecondDevice(*blue);
            blue->~PixelShader();
            std::exit(first.r == 1 && second.r == 0 && second.b == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Render buffers

TEST_F(Direct3DServiceTest, RenderBufferCreatesOnlyOnASizeChange) {
    RenderBuffer buffer;
    buffer.format = Dxgi::R16G16B16A16_FLOAT;
    // A size of 0 by 0 is accepted without an error and makes no texture; it is the later read
    // that throws.
    buffer.createTexture2D(0, 0);
    EXPECT_FALSE(buffer.texture);
    EXPECT_THROW(buffer.readImageBuffer(), std::runtime_error) << "nothing to read";
    buffer.createTexture2D(3, 2);
    auto first = buffer.texture;
    buffer.createShaderResourceView();
    buffer.releaseViews();
    // Put back by hand, whatever releaseViews did with it, to show that the next call, at an
    // unchanged size, keeps the texture it finds.
    buffer.texture = first;
    buffer.createTexture2D(3, 2);
    EXPECT_EQ(buffer.texture, first);
    // Asking for the same size does not bring released views back; each has to be created again.
    EXPECT_FALSE(buffer.shaderResourceView);
}

// The working format gets its view; for an 8-bit RGBA buffer the call throws instead of returning
// an empty view.
TEST_F(Direct3DServiceTest, OnlyWorkingFormatRenderBuffersHaveUnorderedAccess) {
    auto working = MediaGpu::frame(2, 2);
    EXPECT_TRUE(working->createUnorderedAccessView());
    RenderBuffer rgba;
    rgba.format = Dxgi::R8G8B8A8_UNORM;
    rgba.createTexture2D(2, 2);
    try {
        rgba.createUnorderedAccessView();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // Only the failed call and the place are looked for, as the text between them may vary.
        EXPECT_NE(std::string(error.what()).find("Direct3D.device->CreateUnorderedAccessView() failed."),
                  std::string::npos);
        EXPECT_NE(std::string(error.what()).find("[Place]\nMedia::RenderBuffer::createUnorderedAccessView()"),
                  std::string::npos);
    }
}

// The argument decides about alpha alone. With true the pixel is copied whole; with false alpha
// becomes 1 while the colour keeps its stored value: 0.25 stays 0.25 and is not divided by the old
// alpha of 0.5.
TEST_F(Direct3DServiceTest, ToResourceBufferCopiesOrMakesOpaque) {
    auto source = MediaGpu::filled(2, 2, {0.25f, 0.5f, 0.125f, 0.5f});
    auto target = MediaGpu::frame(2, 2);
    MediaGpu::shaders().copy.drawToRenderBuffer(*target, *source);
    auto kept = target->toResourceBuffer(true);
    MediaGpu::expectPixel(MediaGpu::read(*kept)[3], {0.25f, 0.5f, 0.125f, 0.5f});
    auto opaque = target->toResourceBuffer(false);
    MediaGpu::expectPixel(MediaGpu::read(*opaque)[3], {0.25f, 0.5f, 0.125f, 1});
}

TEST_F(Direct3DServiceTest, CopyToRgbaWritesTightRows) {
    Media::Direct3DService::DrawScope scope;
    RenderBuffer buffer;
    buffer.format = Dxgi::R8G8B8A8_UNORM;
    buffer.createTexture2D(3, 2);
    const float color[4] = {1, 0, 0, 1};
    buffer.createRenderTargetView();
    MediaGpu::service().context->clearRenderTarget(*buffer.renderTargetView, color);
    // 3 x 2 pixels of 4 bytes make 24, and the 4 bytes behind them are a guard that must keep
    // 0xAB.
    std::vector<uint8_t> out(3 * 4 * 2 + 4, 0xAB);
    // Rows in the output follow each other without padding: the second begins at byte 12, whatever
    // row pitch the texture is read with.
    buffer.copyToRGBA(out.data());
    for (size_t i = 0; i < 24; i += 4)
        EXPECT_EQ((std::vector<uint8_t>(out.begin() + i, out.begin() + i + 4)),
                  (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(out[24], 0xAB) << "nothing written past width x height x 4";

    auto working = MediaGpu::frame(2, 2);
    // Nothing is converted: a buffer in the working format is refused.
    EXPECT_THROW(working->copyToRGBA(out.data()), std::runtime_error);
}

TEST_F(Direct3DServiceTest, AuxiliaryPicturesAreClearedOnFirstUseOnly) {
    auto target = MediaGpu::frame(2, 2);
    // Made on this first call and cleared to (0, 0, 0, -1), so a pixel nobody has written can be
    // told by its alpha.
    auto& normal = target->getNormalBuffer();
    for (const auto& p : MediaGpu::read(normal))
        MediaGpu::expectPixel(p, {0, 0, 0, -1});
    const float other[4] = {1, 1, 1, 1};
    // Overwrites the starting values, so that a second clear by the next getNormalBuffer would
    // show.
    normal.clear(other);
    EXPECT_EQ(&target->getNormalBuffer(), &normal);
    MediaGpu::expectPixel(MediaGpu::read(target->getNormalBuffer())[0], {1, 1, 1, 1});
    EXPECT_EQ(target->getDepthBuffer().format, Dxgi::R32_FLOAT);
    EXPECT_EQ(target->getTransparentBuffer().format, target->format);

    // Shadow pictures are looked up by light; without one, index 0 is out of range and nothing is
    // made.
    EXPECT_THROW(target->getShadowBuffer(0), std::out_of_range);
    target->lights.push_back({});
    // An empty slot is enough: getShadowBuffer gives it its size and format.
    target->shadowBuffers.emplace_back();
    auto& shadow = target->getShadowBuffer(0);
    EXPECT_EQ(shadow.width, MediaGpu::service().shadowBufferSize);
    EXPECT_EQ(shadow.format, Dxgi::R32G32_FLOAT);
    // Shadow maps start at the far plane, depth pictures at 0.
    CpuAccessBuffer far(shadow.width, shadow.height, shadow.format);
    far.copyFrom(shadow.texture);
    float values[2];
    // Reads the second pixel of the second row, at one row pitch plus 8 bytes, because a pixel
    // holds two 4-byte floats.
    std::memcpy(values, far.data() + far.rowPitch() + 8, sizeof values);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 1.0f);
    auto& depth = target->getTransparentDepthBuffer();
    CpuAccessBuffer near(2, 2, depth.format);
    near.copyFrom(depth.texture);
    // The second pixel of the first row, one float of 4 bytes. It overwrites the 1 left in
    // values[0], so the 0 expected below must come from this picture.
    std::memcpy(values, near.data() + 4, 4);
    EXPECT_EQ(values[0], 0.0f);
}

// Resource buffers

TEST_F(Direct3DServiceTest, ResourceBufferSizes) {
    // A size of 0 is allowed and leaves the buffer without a texture, ready to be filled later.
    ResourceBuffer empty(0, 0);
    EXPECT_FALSE(empty.texture);
    const float color[4] = {0, 0, 0, 0};
    EXPECT_THROW(empty.clear(color), std::runtime_error) << "an empty buffer has nothing to view";
    // The constructor clamps each side by itself to 16384, so the height stays 10. Making a buffer
    // from an image that is too wide fails instead.
    ResourceBuffer wide(20000, 10);
    EXPECT_EQ(wide.width, 16384u);
    EXPECT_EQ(wide.height, 10u);
    EXPECT_TRUE(wide.texture);
}

TEST_F(Direct3DServiceTest, CopyFromRgbaRefusesMadeBuffersAndOtherFormats) {
    const uint8_t pixels[16] = {};
    ResourceBuffer made(2, 2);
    // A buffer that has a texture is never overwritten: the call throws, even for the same size.
    try {
        made.copyFromRGBA(Dxgi::R8G8B8A8_UNORM, pixels, 2, 2);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "already allocated resource buffer.\n\n[Place]\nMedia::ResourceBuffer::copyFromRGBA()");
    }
    ResourceBuffer empty(0, 0);
    EXPECT_THROW(empty.copyFromRGBA(Dxgi::R16G16B16A16_FLOAT, pixels, 2, 2), std::runtime_error);
    // The refused format has changed nothing, so the same empty buffer can still take the next
    // call.
    EXPECT_EQ(empty.width, 0u);
    empty.copyFromRGBA(Dxgi::B8G8R8A8_UNORM, pixels, 2, 2);
    // The format comes from the call and replaces the one the buffer was constructed with.
    EXPECT_EQ(empty.format, Dxgi::B8G8R8A8_UNORM);
    EXPECT_TRUE(empty.texture);
}

// An uploaded RGBA picture has a texture, yet clear throws on it, so such a buffer cannot be
// reused as something to clear.
TEST_F(Direct3DServiceTest, ClearOfAnRgbaBufferFailsInViewCreation) {
    const uint8_t pixels[16] = {};
    ResourceBuffer rgba(0, 0);
    rgba.copyFromRGBA(Dxgi::R8G8B8A8_UNORM, pixels, 2, 2);
    const float color[4] = {1, 1, 1, 1};
    EXPECT_THROW(rgba.clear(color), std::runtime_error);
}

TEST_F(Direct3DServiceTest, CloneResizedPlacesThePictureAtTheOffset) {
    // Each source pixel carries its own coordinates.
    std::vector<Pixel> pixels;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            pixels.push_back({float(x), float(y), 0, 1});
    auto source = MediaGpu::picture(100, 100, pixels);
    // A covered pixel of the new picture shows source pixel probe - offset: with offset (-10,
    // -20), probe (49, 49) shows (59, 69). When covered is false the source columns are not used.
    struct Case {
        int offsetX, offsetY;
        int probeX, probeY; // a pixel of the new picture
        bool covered;
        int sourceX, sourceY;
    };
    // The probes sit on the edges: with offset (30, 40), pixel (30, 40) shows source (0, 0), while
    // (29, 40), one to the left, must be transparent. An offset of 60 moves the source wholly
    // outside the 50 pixels.
    const Case cases[] = {
        {-10, -20, 0, 0, true, 10, 20}, {-10, -20, 49, 49, true, 59, 69}, {30, 40, 30, 40, true, 0, 0},
        {30, 40, 49, 49, true, 19, 9},  {30, 40, 29, 40, false, 0, 0},    {60, 0, 49, 49, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.offsetX << "," << c.offsetY << " probe " << c.probeX << "," << c.probeY);
        auto clone = source->cloneResized(50, 50, c.offsetX, c.offsetY);
        auto out = MediaGpu::read(*clone);
        const Pixel& p = out[c.probeY * 50 + c.probeX];
        if (c.covered)
            MediaGpu::expectPixel(p, {float(c.sourceX), float(c.sourceY), 0, 1});
        else
            MediaGpu::expectPixel(p, {0, 0, 0, 0});
    }
}

TEST_F(Direct3DServiceTest, RegionCopiesClonesAndResizes) {
    std::vector<Pixel> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.push_back({float(x), float(y), 0, 1});
    auto source = MediaGpu::picture(4, 4, pixels);
    const float empty[4] = {0, 0, 0, 0};

    // The rectangle lands at (0, 0), and is copied only when the buffer is no larger than x + w by y + h.
    ResourceBuffer region(2, 2);
    region.clear(empty);
    // Here x + w = 3 and y + h = 4, and the buffer is 2 by 2, so the copy takes place: its pixel 0
    // is source (1, 2) and pixel 3 is (2, 3).
    region.copyRegion(*source, 1, 2, 2, 2);
    auto out = MediaGpu::read(region);
    MediaGpu::expectPixel(out[0], {1, 2, 0, 1});
    MediaGpu::expectPixel(out[3], {2, 3, 0, 1});
    ResourceBuffer larger(2, 2);
    larger.clear(empty);
    // 0 + 1 = 1 is less than the buffer's 2, so nothing is copied and no error is raised; the
    // pixel stays clear.
    larger.copyRegion(*source, 0, 0, 1, 1);
    MediaGpu::expectPixel(MediaGpu::read(larger)[0], {0, 0, 0, 0});

    auto clone = source->clone();
    // The clone has a texture of its own, so drawing on one leaves the other alone.
    EXPECT_NE(clone->texture, source->texture);
    MediaGpu::expectPixel(MediaGpu::read(*clone)[15], {3, 3, 0, 1});

    auto texture = region.texture;
    region.createShaderResourceView();
    region.resize(2, 2);
    EXPECT_EQ(region.texture, texture) << "the same size keeps the picture and its views";
    EXPECT_TRUE(region.shaderResourceView);
    // The width is clamped as in the constructor. A new size replaces the texture, and the old
    // view goes with it.
    region.resize(20000, 3);
    EXPECT_EQ(region.width, 16384u);
    EXPECT_EQ(region.height, 3u);
    EXPECT_NE(region.texture, texture);
    EXPECT_FALSE(region.shaderResourceView);
}

TEST_F(Direct3DServiceTest, ReadImageStraightensOrClampsEightBitPictures) {
    auto source = MediaGpu::filled(2, 1, {0.25f, 0.25f, 0.25f, 0.5f});
    auto target = MediaGpu::frame(2, 1);
    MediaGpu::shaders().copy.drawToRenderBuffer(*target, *source);
    // True divides the colour by alpha: 0.25 / 0.5 = 0.5, stored as 128. With false, below, 0.25
    // is stored as it is, as 64.
    auto straight = target->readImage(Dxgi::B8G8R8A8_UNORM, true);
    EXPECT_EQ(straight->format, Dxgi::B8G8R8A8_UNORM);
    EXPECT_EQ((std::vector<uint8_t>(straight->row(0), straight->row(0) + 4)),
              (std::vector<uint8_t>{128, 128, 128, 128}));
    auto premultiplied = target->readImage(Dxgi::B8G8R8A8_UNORM, false);
    EXPECT_EQ((std::vector<uint8_t>(premultiplied->row(0), premultiplied->row(0) + 4)),
              (std::vector<uint8_t>{64, 64, 64, 128}));
    // This format has no alpha, so its fourth byte is written as 255 instead of the picture's 128.
    auto opaque = target->readImage(Dxgi::B8G8R8X8_UNORM, false);
    EXPECT_EQ(opaque->row(0)[3], 255);
}

TEST_F(Direct3DServiceTest, DisplayReadBackSaturatesBrightValues) {
    // One value above the range, one within it and one below: they come out as 255, 128 and 0,
    // where wrapping would give other bytes.
    auto source = MediaGpu::filled(3, 2, {2, 0.5f, -1, 1});
    auto target = MediaGpu::frame(3, 2);
    MediaGpu::shaders().copy.drawToRenderBuffer(*target, *source);
    DisplayImage display;
    RenderBuffer::readToImageBuffer(display, *target);
    // The image is shared under its mutex, so it is held for all the reads below.
    std::lock_guard lock(display.mutex);
    EXPECT_EQ(display.image.width, 3u);
    // A row needs 3 * 4 = 12 bytes but may be padded, so the pixels are reached through row().
    EXPECT_GE(display.image.pitch, 12u);
    EXPECT_EQ((std::vector<uint8_t>(display.image.row(1), display.image.row(1) + 4)),
              (std::vector<uint8_t>{255, 128, 0, 255}));
}

TEST_F(Direct3DServiceTest, ReadBackRoundTripsOfTheExchangeFormats) {
    Media::Direct3DService::DrawScope scope;
    // Each format's bytes go up as a texture, are copied on the GPU and come back unchanged.
    const uint32_t formats[] = {Dxgi::R16G16B16A16_FLOAT, Dxgi::R16G16B16A16_UNORM, Dxgi::R16G16B16A16_SNORM,
                                Dxgi::B8G8R8A8_UNORM,     Dxgi::B8G8R8X8_UNORM,     Dxgi::R8G8B8A8_UNORM};
    for (uint32_t format : formats) {
        SCOPED_TRACE(format);
        // A width of 5 makes rows of 40 or 20 bytes, so a row pitch mistaken for the row length
        // shows from the second row on.
        auto image = ImageBuffer::make(format, 5, 3);
        for (uint32_t i = 0; i < image->dataSize(); ++i)
            image->data.data()[i] = uint8_t(i * 13 + 5);
        // The odd bytes are the high halves of the 16-bit floats. The mask clears the sign and the
        // top exponent bit, so no value is an infinity or NaN, whose bits might not survive; the
        // largest possible, 0x3BFF, is just under 1.
        if (format == Dxgi::R16G16B16A16_FLOAT)
            for (uint32_t i = 1; i < image->dataSize(); i += 2)
                image->data.data()[i] &= 0x3B;
        ResourceBuffer uploaded(0, 0);
        uploaded.create(*image);
        RenderBuffer buffer;
        buffer.format = format;
        buffer.createTexture2D(5, 3);
        MediaGpu::service().context->copyTexture(buffer.texture, uploaded.texture);
        auto back = buffer.readImageBuffer();
        EXPECT_EQ(back->format, format);
        // 8 bytes a pixel for the 16-bit formats and 4 for the others, times 5 pixels. Only these
        // are compared, as padding behind them need not match.
        const uint32_t rowBytes = (format == Dxgi::R16G16B16A16_FLOAT || format == Dxgi::R16G16B16A16_UNORM ||
                                           format == Dxgi::R16G16B16A16_SNORM
                                       ? 8
                                       : 4) *
                                  5;
        for (uint32_t y = 0; y < 3; ++y)
            EXPECT_EQ(std::memcmp(back->row(y), image->row(y), rowBytes), 0) << "row " << y;
    }
    // YUY2 pairs go up packed and come back as they were, the half pair of an odd width included.
    auto image = ImageBuffer::make(Dxgi::YUY2, 5, 3);
    for (uint32_t i = 0; i < image->dataSize(); ++i)
        image->data.data()[i] = uint8_t(i * 7 + 3);
    ResourceBuffer uploaded(0, 0);
    uploaded.create(*image);
    CpuAccessBuffer staging(5, 3, uploaded.format);
    staging.copyFrom(uploaded.texture);
    // Five pixels take three pairs of 4 bytes, so 12 bytes a row are compared, with the last pair
    // half used.
    for (uint32_t y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(staging.data() + y * staging.rowPitch(), image->row(y), 12), 0) << "row " << y;
}

// Each pixel holds Y, U and V in its first three channels, and a packed pair is Y0, U, Y1, V.
TEST_F(Direct3DServiceTest, YuvReadBackPacksPairs) {
    Media::Direct3DService::DrawScope scope;
    RenderBuffer buffer;
    buffer.format = Dxgi::R8G8B8A8_UNORM;
    buffer.createTexture2D(3, 1);
    const uint8_t pixels[] = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};
    ResourceBuffer source(0, 0);
    source.copyFromRGBA(Dxgi::R8G8B8A8_UNORM, pixels, 3, 1);
    MediaGpu::service().context->copyTexture(buffer.texture, source.texture);
    auto image = buffer.readImageBufferYUY2();
    EXPECT_EQ(image->format, Dxgi::YUY2);
    // The pair takes U and V from its first pixel, 20 and 30, with no averaging with 50 and 60.
    // The third pixel has no partner, so its own Y of 70 is repeated.
    EXPECT_EQ((std::vector<uint8_t>(image->row(0), image->row(0) + 8)),
              (std::vector<uint8_t>{10, 20, 40, 30, 70, 80, 70, 90}));
}

// The wrappers hold pointers, so the buffers must outlive them, and sizes are those of the target:
// 0 while it has no texture.
TEST_F(Direct3DServiceTest, ShaderBufferWrappersReportTheirTargets) {
    RenderBuffer empty;
    ShaderRenderBuffer wrapper(&empty);
    EXPECT_EQ(wrapper.getWidth(), 0u);
    EXPECT_EQ(wrapper.getHeight(), 0u);
    EXPECT_EQ(wrapper.getTarget(), &empty);

    auto source = MediaGpu::filled(2, 2, {0.5f, 0, 0, 0.5f});
    ShaderResourceBuffer resource(source.get());
    // Each call makes a new copy with its own texture, so a view kept from an earlier call is not
    // reused. The plain getter returns the buffer's own view.
    auto first = resource.getCopyShaderResourceView();
    auto second = resource.getCopyShaderResourceView();
    EXPECT_NE(first, second);
    EXPECT_NE(first->texture(), source->texture);
    EXPECT_EQ(resource.getShaderResourceView(), source->shaderResourceView);
}

TEST_F(Direct3DServiceTest, MasksKeepAlphaInTheirOneChannel) {
    Media::Direct3DService::DrawScope scope;
    auto& service = MediaGpu::service();
    auto mask = ResourceBuffer::makeUnique(2, 2, service.maskFormat);
    // The colours are 1 so that a clear writing red into the single channel would give 255 instead
    // of 0.25 * 255, rounded to 64.
    const float clear[4] = {1, 1, 1, 0.25f};
    mask->clear(clear);
    CpuAccessBuffer cleared(2, 2, service.maskFormat);
    cleared.copyFrom(mask->texture);
    EXPECT_EQ(cleared.data()[0], 64) << "a clear keeps the alpha";
    // Drawing into the mask writes the shader's alpha.
    Shader::ColorConstants color{{0.25f, 0.5f, 0.75f, 0.5f}};
    MediaGpu::shaders().fillColor.drawConstantsToResourceBuffer(*mask, MediaGpu::constants(color));
    CpuAccessBuffer staging(2, 2, service.maskFormat);
    staging.copyFrom(mask->texture);
    // 128 is the alpha of 0.5; the shader's red of 0.25 would have given 64.
    EXPECT_EQ(staging.data()[0], 128);
    // Sampled, the mask reads as (0, 0, 0, alpha).
    auto target = MediaGpu::frame(2, 2);
    MediaGpu::shaders().copy.drawToRenderBuffer(*target, *mask);
    // The looser tolerance allows for the 8-bit step: 0.5 is held as 128 / 255, which is 0.002 too
    // high.
    MediaGpu::expectPixel(MediaGpu::read(*target)[3], {0, 0, 0, 0.5f}, 5e-3f);
    // A mask also takes unordered access; its float clear writes the alpha.
    mask->createUnorderedAccessView();
    // Only the fourth value is not 0, so the 191 read below, from 0.75 * 255, can come from
    // nowhere else.
    const float threeQuarters[4] = {0, 0, 0, 0.75f};
    service.context->clearUnorderedAccess(*mask->unorderedAccessView, threeQuarters);
    CpuAccessBuffer unordered(2, 2, service.maskFormat);
    unordered.copyFrom(mask->texture);
    EXPECT_EQ(unordered.data()[0], 191);
}

TEST_F(Direct3DServiceTest, TexturesBeyondTheLimitOrOfUnknownFormatFail) {
    struct Case {
        uint32_t format, width, height;
    };
    // A width one above the limit of 16384, a height well above it, and a format number that does
    // not exist.
    const Case cases[] = {
        {Dxgi::R16G16B16A16_FLOAT, 16385, 4}, {Dxgi::R16G16B16A16_FLOAT, 4, 20000}, {999, 4, 4}};
    for (const auto& c : cases) {
        RenderBuffer buffer;
        buffer.format = c.format;
        try {
            buffer.createTexture2D(c.width, c.height);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            // Tests only the beginning, up to the start of the error number, which may differ
            // between the cases.
            EXPECT_EQ(text.rfind("Direct3D.device->CreateTexture2D() failed.\n\n[Note]\nHRESULT: 0x", 0), 0u)
                << text;
            EXPECT_NE(text.find("[Place]\nMedia::RenderBuffer::createTexture2D()"), std::string::npos);
        }
        // A failed call has already stored the width, so the size of a buffer does not prove that
        // it has a texture.
        EXPECT_EQ(buffer.width, c.width) << "the new size stays, without a texture";
        EXPECT_FALSE(buffer.texture);
    }
    auto image = ImageBuffer::make(Dxgi::R16G16B16A16_FLOAT, 1, 1);
    // The data still holds one pixel, so reading a row of the claimed width would run past its
    // end.
    image->width = 16385; // larger than the device allows: create refuses it, no clamping
    ResourceBuffer buffer(0, 0);
    EXPECT_THROW(buffer.create(*image), std::runtime_error);
}

TEST_F(Direct3DServiceTest, MultisampledBuffersAreReadThroughAResolve) {
    RenderBuffer buffer;
    buffer.format = Dxgi::R16G16B16A16_FLOAT;
    // Four samples a pixel, quality 0. Such a buffer is drawn to as usual, but its contents first
    // have to be resolved to one sample before they can be read.
    buffer.sampleDesc = {4, 0};
    buffer.createTexture2D(2, 2);
    EXPECT_THROW(buffer.createShaderResourceView(), std::runtime_error)
        << "a multisampled buffer is a target only";
    auto source = MediaGpu::filled(2, 2, {0.25f, 0.5f, 0.75f, 0.5f});
    MediaGpu::shaders().copy.drawToRenderBuffer(buffer, *source);
    // Alpha stays 0.5 although false is passed: unlike a buffer with one sample, a multisampled
    // one is not made opaque here.
    auto resolved = buffer.toResourceBuffer(false);
    MediaGpu::expectPixel(MediaGpu::read(*resolved)[0], {0.25f, 0.5f, 0.75f, 0.5f});
    DisplayImage display;
    RenderBuffer::readToImageBuffer(display, buffer);
    std::lock_guard lock(display.mutex);
    // The blue byte of the second pixel in row 1: 0.75 * 255 = 191.25, stored as 191.
    EXPECT_EQ(display.image.row(1)[4 + 2], 191);
}

TEST_F(Direct3DServiceTest, PixelShadersWriteUnorderedAccessViewsBesideTheTarget) {
    Media::Direct3DService::DrawScope scope;
    PixelShader shader;
    // The picture is declared at u1 because the colour target takes the first output slot. The
    // shader reads the value and adds to it, so the number of draws can be counted from the
    // result.
    shader.compile("uav.hlsl",
                   "[[spv::format_r32f]] RWTexture2D<float> depth : register(u1);"
                   "float4 main(float4 p : SV_Position) : SV_Target0 {"
                   " depth[int2(p.xy)] = depth[int2(p.xy)] + p.x; return float4(1, 0, 0, 1); }",
                   "main");
    auto target = MediaGpu::frame(2, 2);
    auto& depth = target->getDepthBuffer();
    depth.createUnorderedAccessView();
    auto& service = MediaGpu::service();
    // The 1 is the number of views passed, beginning at the pointer.
    service.setRenderTargetAndUnorderedAccessViews(*target, 1, &depth.unorderedAccessView);
    shader.binder(shader, nullptr, nullptr);
    // The same draw again with both outputs still bound; the depth picture must keep the sum of
    // the first one.
    shader.binder(shader, nullptr, nullptr);
    // Unbinds the target and the view before their textures are read.
    service.context->setRenderTargets({}, {}, 0, 0);
    MediaGpu::expectPixel(MediaGpu::read(*target)[1], {1, 0, 0, 1});
    CpuAccessBuffer staging(2, 2, Dxgi::R32_FLOAT);
    staging.copyFrom(depth.texture);
    float second;
    // Byte 4 is the second pixel of the first row. The picture started at 0, so it holds 0 + 1.5 +
    // 1.5.
    std::memcpy(&second, staging.data() + 4, 4);
    EXPECT_EQ(second, 3.0f) << "two draws each added the pixel centre 1.5";
}

TEST_F(Direct3DServiceTest, Yuy2PicturesUnpackToOneValuePerPixel) {
    auto image = ImageBuffer::make(Dxgi::YUY2, 3, 1); // an odd width: the last pair has one pixel
    // Pairs of Y0, U, Y1, V. The second pair belongs to the one pixel left over, so its Y1 of 0
    // must not turn up in any output pixel.
    const uint8_t row[] = {16, 64, 32, 128, 255, 96, 0, 192};
    std::memcpy(image->row(0), row, sizeof row);
    ResourceBuffer packed(0, 0);
    packed.create(*image);
    // The packed texture uses a format in which two neighbouring pixels share their colour values,
    // as the pairs do.
    EXPECT_EQ(packed.format, Dxgi::G8R8_G8B8_UNORM);
    auto target = MediaGpu::frame(3, 1);
    Yuy2Unpack unpack;
    unpack.draw(*target, packed);
    auto pixels = MediaGpu::read(*target);
    const float n = 1.0f / 255;
    // The output order is U, Y, V, unlike the Y, U, V that readImageBufferYUY2 packs from. Pixels
    // 0 and 1 differ only in Y, 16 and 32, and share U 64 and V 128. The tolerance is below one
    // 8-bit step of 0.0039, so a value off by one fails.
    MediaGpu::expectPixel(pixels[0], {64 * n, 16 * n, 128 * n, 1}, 3e-3f);
    MediaGpu::expectPixel(pixels[1], {64 * n, 32 * n, 128 * n, 1}, 3e-3f);
    MediaGpu::expectPixel(pixels[2], {96 * n, 255 * n, 192 * n, 1}, 3e-3f);
}
