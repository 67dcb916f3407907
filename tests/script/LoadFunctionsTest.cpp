#include "../media/MediaGpu.h"
#include "LuaRunFixture.h"
#include "core/FileName.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "media/Direct2DService.h"
#include "media/FontManager.h"
#include "media/ResourceHolder.h"
#include "objects/InputPicture.h"
#include "render/CacheService.h"
#include "render/InputService.h"
#include "render/ResourceCache.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace {

using namespace LuaTestSupport;

// Images by path, each read as one straight RGBA8 picture of one colour.
class FakeInput : public Plugin::InputService {
public:
    class File : public Plugin::InputFile {
    public:
        File(std::shared_ptr<Media::ImageBuffer> image, Plugin::MediaInfo info)
            : image_(std::move(image)), info_(info) {}
        const Plugin::MediaInfo& mediaInfo() const override { return info_; }
        std::shared_ptr<Media::ImageBuffer> readVideo(int32_t) override { return image_; }

    private:
        std::shared_ptr<Media::ImageBuffer> image_;
        Plugin::MediaInfo info_;
    };

    std::shared_ptr<Plugin::InputFile> getInputFile(const std::u16string& path, int32_t kind) override {
        if (kind != kVideo || !images.count(path)) {
            return nullptr;
        }
        Plugin::MediaInfo info;
        info.flags = Plugin::MediaInfo::kHasVideo;
        info.width = static_cast<int32_t>(images.at(path)->width);
        info.height = static_cast<int32_t>(images.at(path)->height);
        return std::make_shared<File>(images.at(path), info);
    }
    void closeAllFiles() override {}

    void addImage(const std::u16string& path, uint32_t width, uint32_t height, std::array<uint8_t, 4> rgba) {
        auto image = Media::ImageBuffer::make(Media::Dxgi::R8G8B8A8_UNORM, width, height);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                std::copy(rgba.begin(), rgba.end(), image->row(y) + x * 4);
            }
        }
        images[path] = image;
    }

    std::map<std::u16string, std::shared_ptr<Media::ImageBuffer>> images;

private:
    System::Provider<Plugin::InputService> provider_{*this};
};
using MediaGpu::Pixel;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Effect runs on the GPU with the test fonts: at size 10 every character is a 10 px box.
class LoadFunctionsTest : public LuaRunTest {
protected:
    void SetUp() override {
        MediaGpu::shared();
        LuaRunTest::SetUp();
        Setting::DefaultFamily = u"Zelto Test";
        direct2d.emplace();
        fonts = Media::FontManager::registerFont(
            Platform::Text::FontCollection::fromConfigFile(ZELTO_TEST_FONTCONFIG), 0x0409);
    }
    void TearDown() override {
        fonts.reset();
        direct2d.reset();
    }

    // The object image after the script, starting from a 1×1 one; "none" when it has none.
    std::string imageAfter(std::string_view source, std::u16string folder = {}) {
        lastImage.reset();
        auto run = effectRun(lookAlike, std::move(folder));
        run->replaceBuffer(Effect::toRenderBuffer(MediaGpu::filled(1, 1, {0, 0, 1, 1})));
        run->executeEffect(source);
        lastImage = run->takeBuffer();
        return lastImage ? std::to_string(lastImage->width) + "x" + std::to_string(lastImage->height)
                         : "none";
    }
    Pixel pixel(uint32_t x, uint32_t y) { return MediaGpu::read(*lastImage)[y * lastImage->width + x]; }

    FakeInput input;
    System::IniFile cacheSettings;
    std::optional<Media::Direct2DService> direct2d;
    std::unique_ptr<Media::FontManager> fonts;
    Media::RenderBufferPtr lastImage;
};

INSTANTIATE_TEST_SUITE_P(Libraries, LoadFunctionsTest, testing::Values("lua", "luaJIT"));

TEST_P(LoadFunctionsTest, PlanesOfAColour) {
    const struct {
        const char* source;
        const char* size;
        Pixel color;
    } rows[] = {
        {"obj.load('plane', 4, 3, 0xFF8000)", "4x3", {1, 128 / 255.0f, 0, 1}},
        {"obj.load('plane', 5, 2)", "5x2", {0, 0, 0, 0}},
        {"obj.load('plane', 2, 2, 0)", "2x2", {0, 0, 0, 1}},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(imageAfter(row.source), row.size) << row.source;
        MediaGpu::expectPixel(pixel(1, 1), row.color);
    }
    // Without a frame render there is no previous object.
    for (const char* source :
         {"obj.load('plane', 0, 3)", "obj.load('plane', 3, -1, 0xFFFFFF)", "obj.load('before')"}) {
        EXPECT_EQ(imageAfter(source), "none") << source;
    }
}

TEST_P(LoadFunctionsTest, ImagesComeFromTheCacheAndTheScriptsFolder) {
    cacheSettings.loadMemory("[Cache]\nImageCacheSize=100\nVramCacheSize=1\n");
    const Cache::CacheService caches(cacheSettings);
    input.addImage(u"/scripts/a.png", 2, 3, {255, 0, 0, 128});
    input.addImage(u"/b.png", 4, 1, {0, 255, 0, 255});
    const float alpha = 128 / 255.0f;
    const struct {
        const char* source;
        const char* size;
        Pixel color;
    } rows[] = {
        {"obj.load('image', 'a.png')", "2x3", {alpha, 0, 0, alpha}},
        {"obj.load('image', '/b.png')", "4x1", {0, 1, 0, 1}},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(imageAfter(row.source, u"/scripts"), row.size) << row.source;
        MediaGpu::expectPixel(pixel(0, 0), row.color);
    }
    EXPECT_EQ(imageAfter("obj.load('image', 'b.png')", u"/scripts"), "none");
    EXPECT_EQ(imageAfter("obj.load('image', '')", u"/scripts"), "1x1");
}

TEST_P(LoadFunctionsTest, FiguresOfTheListOrSvgFiles) {
    const TestSupport::TempFolder folder;
    folder.writeFile("install/style.conf", "[Font]\nControl=12\n");
    folder.makeFolder("install/data");
    System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
    const Setting::SettingService settings;
    const Resource::ResourceHolder holder;
    folder.writeFile("broken.svg", "no picture");
    folder.writeFile("dot.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
                                "<rect width='4' height='4' fill='#000000'/></svg>");
    const struct {
        std::string source;
        const char* size;
        Pixel centre;
    } rows[] = {
        {"obj.load('figure', '四角形', 0xFF0000, 8)", "8x8", {1, 0, 0, 1}},
        {"obj.load('figure', '" + (folder.path() / "dot.svg").string() + "', 0x00FF00, 4)",
         "4x4",
         {0, 1, 0, 1}},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(imageAfter(row.source), row.size) << row.source;
        MediaGpu::expectPixel(pixel(lastImage->width / 2, lastImage->height / 2), row.centre);
    }
    EXPECT_EQ(imageAfter("obj.load('figure', '四角形', 0xFF0000, 0)"), "none");
    EXPECT_EQ(imageAfter("obj.load('figure', '')"), "1x1");
    EXPECT_THAT(effectError(lookAlike, "obj.load('figure', 'no such figure')"),
                EndsWith(":1: figure not exist"));
    const std::string broken = (folder.path() / "broken.svg").string();
    EXPECT_THAT(effectError(lookAlike, "obj.load('figure', '" + broken + "')"),
                EndsWith(":1: not supported figure file"));
}

TEST_P(LoadFunctionsTest, LoadingResetsThePlacementAndSetsTheVariables) {
    render.view.x = 5;
    render.view.rotationZ = 30;
    render.view.scaleX = 2;
    render.view.centerY = 3;
    render.view.alpha = 0.5f;
    EXPECT_EQ(effectError(lookAlike, "obj.oy = 9 obj.load('plane', 6, 4) "
                                     "error(table.concat({obj.oy, obj.rz, obj.zoom, obj.cy, obj.alpha, "
                                     "obj.w, obj.h}, ','), 0)"),
              "0,0,1,0,1,6,4");
    // Before the kind reads its arguments, so also when they are wrong.
    render.view.x = 5;
    render.view.alpha = 0.5f;
    EXPECT_THAT(effectError(lookAlike, "obj.load('plane', 'wide')"), HasSubstr("bad argument #2"));
    EXPECT_EQ(render.view.x, 0);
    EXPECT_EQ(render.view.alpha, 1);
}

TEST_P(LoadFunctionsTest, FrameBufferCopiesAndRegions) {
    std::vector<Pixel> pixels;
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            pixels.push_back({x / 16.0f, y / 16.0f, 0.25f, 0.5f});
        }
    }
    const Media::RenderBufferPtr frame = Effect::toRenderBuffer(MediaGpu::picture(8, 6, pixels));
    render.view.frame = frame.get();
    const struct {
        const char* source;
        const char* size;
        uint32_t x, y; // of the frame, shown at (0, 0)
        bool keptAlpha;
    } rows[] = {
        {"obj.load('framebuffer', true)", "8x6", 0, 0, true},
        {"obj.load('framebuffer')", "8x6", 0, 0, false},
        {"obj.load('framebuffer', -10, -10, 3, 2)", "3x2", 0, 0, false},
        {"obj.load('framebuffer', 2, 1, 30, 2, true)", "6x2", 2, 1, true},
        {"obj.load('framebuffer', 5, 4, 3, 2, false)", "3x2", 5, 4, false},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(imageAfter(row.source), row.size) << row.source;
        const Pixel at = pixel(0, 0);
        const Pixel expected = pixels[row.y * 8 + row.x];
        if (row.keptAlpha) {
            MediaGpu::expectPixel(at, expected);
        } else {
            EXPECT_EQ(at.a, 1) << row.source;
        }
    }
    for (const char* source :
         {"obj.load('framebuffer', 8, 0, 4, 4)", "obj.load('framebuffer', 0, 0, 4, 0)"}) {
        EXPECT_EQ(imageAfter(source), "1x1") << source;
    }
    EXPECT_EQ(log.of(System::Log::Type::Script),
              std::vector<std::string>(2, "test.anm2: invalid framebuffer range"));
}

TEST_P(LoadFunctionsTest, TemporaryBufferRegions) {
    EXPECT_THAT(effectError(lookAlike, "obj.load('tempbuffer')"), EndsWith(":1: tempbuffer not exist"));
    std::vector<Pixel> pixels;
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            pixels.push_back({x / 16.0f, y / 16.0f, 0.25f, 0.5f});
        }
    }
    Render::ResourceCache cache(-1);
    cache.put("tempbuffer", MediaGpu::picture(8, 6, pixels), 48);
    render.cache = &cache;
    const struct {
        const char* source;
        const char* size;
        uint32_t x, y; // of the buffer, shown at (0, 0)
    } rows[] = {
        {"obj.load('tempbuffer')", "8x6", 0, 0},
        {"obj.load('tempbuffer', 2, 1, 3, 2)", "3x2", 2, 1},
        {"obj.load('tempbuffer', -5, -5, 3, 30)", "3x6", 0, 0},
        {"obj.load('tempbuffer', 7, 5, 30, 30)", "1x1", 7, 5},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(imageAfter(row.source), row.size) << row.source;
        MediaGpu::expectPixel(pixel(0, 0), pixels[row.y * 8 + row.x]);
    }
    EXPECT_EQ(imageAfter("obj.load('tempbuffer', 8, 0, 2, 2)"), "1x1");
    MediaGpu::expectPixel(pixel(0, 0), {0, 0, 1, 1});
    EXPECT_THAT(log.of(System::Log::Type::Script), Contains("test.anm2: invalid tempbuffer range"));
    EXPECT_THAT(effectError(lookAlike, "obj.load('tempbuffer', 1, 1, 2)"), HasSubstr("bad argument #5"));
    // The buffer stays as it was.
    EXPECT_EQ(cache.get("tempbuffer")->width, 8u);
}

TEST_P(LoadFunctionsTest, TextFollowsTheFontSettings) {
    // Scripts that draw the same text alike, and the size their text has.
    const struct {
        const char* source;
        const char* same;
    } rows[] = {
        {"obj.load('text', 'AB')", "obj.setfont('Zelto Test', 40, 0, 0xFFFFFF, 0) obj.load('text', 'AB')"},
        {"obj.setfont('', 10) obj.setfont('Zelto Test') obj.load('text', 'AB')",
         "obj.setfont('', 10) obj.load('text', 'AB')"},
        {"obj.setfont('', 10, 9) obj.load('text', 'AB')", "obj.setfont('', 10, 6) obj.load('text', 'AB')"},
        {"obj.setfont('', 10, -3) obj.load('text', 'AB')", "obj.setfont('', 10, 0) obj.load('text', 'AB')"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(imageAfter(row.source), imageAfter(row.same)) << row.source;
    }
    const std::string small = imageAfter("obj.setfont('', 10) obj.load('text', 'AB')");
    EXPECT_NE(imageAfter("obj.load('text', 'AB')"), small);
    EXPECT_NE(imageAfter("obj.setfont('', 10, 3) obj.load('text', 'AB')"), small);
    // Each effect run starts from the defaults.
    imageAfter("obj.setfont('', 10)");
    EXPECT_NE(imageAfter("obj.load('text', 'AB')"), small);
}

TEST_P(LoadFunctionsTest, TextColours) {
    const struct {
        const char* source;
        Pixel color;
    } rows[] = {
        {"obj.setfont('', 10) obj.load('text', 'A')", {1, 1, 1, 1}},
        {"obj.setfont('', 10, 0, 0xFF0000) obj.load('text', 'A')", {1, 0, 0, 1}},
    };
    for (const auto& row : rows) {
        imageAfter(row.source);
        ASSERT_TRUE(lastImage) << row.source;
        MediaGpu::expectPixel(pixel(lastImage->width / 2, lastImage->height / 2), row.color, 0.02f);
    }
    EXPECT_EQ(imageAfter("obj.load('text', '')"), "1x1");
}

TEST_P(LoadFunctionsTest, MisuseRaisesItsMessage) {
    EXPECT_THAT(effectError(lookAlike, "obj.load()"), HasSubstr("bad argument #1 to 'load'"));
    EXPECT_THAT(effectError(lookAlike, "obj.load('plane', 1)"), HasSubstr("bad argument #3 to 'load'"));
    EXPECT_THAT(effectError(lookAlike, "obj.setfont('a', 'big')"), HasSubstr("bad argument #2 to 'setfont'"));
    EXPECT_THAT(movementValue("obj.load('plane', 1, 1)"),
                StartsWith("[string \"obj.load('plane', 1, 1)\"]:1: not effect script.\n"));
    EXPECT_EQ(effectError(lookAlike, "obj.load('movie', 'a.mp4')"),
              "[string \"obj.load('movie', 'a.mp4')\"]:1: not implement.");
}

} // namespace
