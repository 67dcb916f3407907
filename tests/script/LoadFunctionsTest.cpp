/*
 * Runs short scripts through obj.load and obj.setfont and checks the picture, placement, return
 * values and messages they leave, once for each Lua library named where the suite is instantiated.
 * FakeInput acts as the input service, so images and movies come from maps that a test fills
 * rather than from disk. The helpers imageAfter and raisedAfter start a run on a 1×1 blue image,
 * execute the source and keep what is left in lastImage for the size and pixel checks. Scripts
 * hand results back through error(..., 0), whose text the test compares. Unless a 1×1 region was
 * asked for, "1x1" means that the load left the starting image alone, and "none" that it took it
 * away. The last test renders a whole frame on a real worker to check how the steps of two layers
 * interleave.
 */
#include "../media/MediaGpu.h"
#include "../render/SolidInput.h"
#include "LuaRunFixture.h"
#include "core/FileName.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "core/Sync.h"
#include "effect/BuiltinEffect.h"
#include "media/Direct2DService.h"
#include "media/FontManager.h"
#include "media/ResourceHolder.h"
#include "objects/InputPicture.h"
#include "plugin/InputPluginService.h"
#include "render/CacheService.h"
#include "render/InputService.h"
#include "render/RenderVideoWorker.h"
#include "render/ResourceCache.h"
#include "support/TempFolder.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>

namespace {

using namespace LuaTestSupport;

// Images by path, each read as one straight RGBA8 picture of one colour.
class FakeInput : public Plugin::InputService {
public:
    class File : public Plugin::InputFile {
    public:
        // The info comes apart from the image, so a file can report a size that differs from the
        // picture it yields.
        File(std::shared_ptr<Media::ImageBuffer> image, Plugin::MediaInfo info)
            : image_(std::move(image)), info_(info) {}
        const Plugin::MediaInfo& mediaInfo() const override { return info_; }
        // The frame number is ignored and the same buffer is handed to each reader, not a copy.
        std::shared_ptr<Media::ImageBuffer> readVideo(int32_t) override { return image_; }

    private:
        std::shared_ptr<Media::ImageBuffer> image_;
        Plugin::MediaInfo info_;
    };

    // 300 frames at 30 a second; frame n is 2×2 of red n / 255.
    class Movie : public Plugin::InputFile {
    public:
        // 300 frames at 30 a second make 10 seconds, the length the movie tests expect back from
        // obj.load.
        Movie() {
            info_.flags = Plugin::MediaInfo::kHasVideo;
            info_.frameCount = 300;
            info_.width = 2;
            info_.height = 2;
            info_.videoRate = 30;
            info_.videoScale = 1;
        }
        std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame) override {
            auto image = Media::ImageBuffer::make(Media::Dxgi::R8G8B8A8_UNORM, 2, 2);
            for (uint32_t y = 0; y < 2; ++y) {
                for (uint32_t x = 0; x < 2; ++x) {
                    // Red is held at 255 because a byte would wrap: frame 256 would otherwise read
                    // as 0. Frames from 255 on therefore look the same, so a test can tell frames
                    // apart only below that.
                    const uint8_t pixel[4] = {static_cast<uint8_t>(std::min(frame, 255)), 0, 0, 255};
                    std::copy(pixel, pixel + 4, image->row(y) + x * 4);
                }
            }
            return image;
        }
    };

    // Answers only for kVideo and only for paths a test has registered, compared letter for
    // letter; anything else gives null, which is how the tests get a missing file. A relative name
    // in a script is therefore found only if its folder was put in front before the call. Movies
    // are looked up first, so a path in both collections opens as a movie.
    std::shared_ptr<Plugin::InputFile> getInputFile(const std::u16string& path, int32_t kind) override {
        if (kind == kVideo && movies.count(path)) {
            return std::make_shared<Movie>();
        }
        if (kind != kVideo || !images.count(path)) {
            return nullptr;
        }
        Plugin::MediaInfo info;
        info.flags = Plugin::MediaInfo::kHasVideo;
        info.width = static_cast<int32_t>(images.at(path)->width);
        info.height = static_cast<int32_t>(images.at(path)->height);
        // Only the reported size changes here. With an entry of {16, 8}, an 8×4 picture is
        // announced as 16×8 while readVideo still yields 8×4 pixels.
        if (const auto own = fileSizes.find(path); own != fileSizes.end()) {
            info.width = own->second.first;
            info.height = own->second.second;
        }
        return std::make_shared<File>(images.at(path), info);
    }
    void closeAllFiles() override {}

    // Fills the picture with straight, not premultiplied, colour and files it under the path,
    // replacing an earlier one. The start of each row is asked for anew, so nothing here assumes
    // that rows lie back to back.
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
    // The size a file has when its picture is read smaller, as one above the memory bound is.
    std::map<std::u16string, std::pair<int32_t, int32_t>> fileSizes;
    // Paths alone are enough, as every movie has the same generated frames.
    std::set<std::u16string> movies;

private:
    // The last member, so it is constructed after the maps and destroyed before them: the service
    // is not provided while the maps it reads are gone.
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
        // Text drawn without a setfont call takes this family, which lets a plain load be compared
        // with one after setfont('Zelto Test', 40, ...).
        Setting::DefaultFamily = u"Zelto Test";
        direct2d.emplace();
        // Only the fonts of the test's own configuration are registered, so the text sizes
        // compared below don't depend on what the machine has installed.
        fonts = Media::FontManager::registerFont(
            Platform::Text::FontCollection::fromConfigFile(ZELTO_TEST_FONTCONFIG), 0x0409);
    }
    // Takes things down in the reverse of the order SetUp built them: the fonts go before the
    // Direct2D service.
    void TearDown() override {
        fonts.reset();
        direct2d.reset();
    }

    // The object image after the script, starting from a 1×1 one; "none" when it has none.
    std::string imageAfter(std::string_view source, std::u16string folder = {}) {
        // Cleared first, because an error in the script leaves this method by exception before the
        // image is taken; lastImage is then null instead of the picture of an earlier script.
        lastImage.reset();
        auto run = effectRun(lookAlike, std::move(folder));
        // The colour matters as well as the size: a blue pixel afterwards shows that the starting
        // image is still there.
        run->replaceBuffer(Effect::toRenderBuffer(MediaGpu::filled(1, 1, {0, 0, 1, 1})));
        run->executeEffect(source);
        lastImage = run->takeBuffer();
        return lastImage ? std::to_string(lastImage->width) + "x" + std::to_string(lastImage->height)
                         : "none";
    }
    // Reads the whole image back from the GPU on each call and picks one pixel, row by row from
    // the top left. lastImage must not be null and the position must lie inside it, so tests check
    // the size first.
    Pixel pixel(uint32_t x, uint32_t y) { return MediaGpu::read(*lastImage)[y * lastImage->width + x]; }
    // What the script raises (its results, through error(..., 0)), with the image kept as imageAfter does.
    std::string raisedAfter(std::string_view source, std::u16string folder = {}) {
        lastImage.reset();
        auto run = effectRun(lookAlike, std::move(folder));
        run->replaceBuffer(Effect::toRenderBuffer(MediaGpu::filled(1, 1, {0, 0, 1, 1})));
        std::string raised;
        // An error is an expected outcome here, unlike in imageAfter. An empty result means that
        // the script ended normally, so a script that raises an empty message can't be told from
        // one that raises nothing.
        try {
            run->executeEffect(source);
        } catch (const std::exception& e) {
            raised = e.what();
        }
        // Taken after the catch, so a script that loads a picture and then reports through error
        // still leaves that picture to check.
        lastImage = run->takeBuffer();
        return raised;
    }
    std::string imageSize() const {
        return lastImage ? std::to_string(lastImage->width) + "x" + std::to_string(lastImage->height)
                         : "none";
    }

    FakeInput input;
    // Empty until a test loads text into it; a CacheService built from it as it stands runs on its
    // own defaults.
    System::IniFile cacheSettings;
    std::optional<Media::Direct2DService> direct2d;
    std::unique_ptr<Media::FontManager> fonts;
    // Null when the last script left no image, or when it raised inside imageAfter.
    Media::RenderBufferPtr lastImage;
};

INSTANTIATE_TEST_SUITE_P(Libraries, LoadFunctionsTest, testing::Values("lua", "luaJIT"));

// The colour is read as 0xRRGGBB: 0xFF8000 gives red 1, green 0x80 = 128/255 and blue 0, fully
// opaque. Leaving it out is not the same as passing 0: the first gives a transparent plane, the
// second an opaque black one.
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
        // These loads take the starting image away rather than keep it, hence "none" and not
        // "1x1".
        EXPECT_EQ(imageAfter(source), "none") << source;
    }
}

TEST_P(LoadFunctionsTest, ImagesComeFromTheCacheAndTheScriptsFolder) {
    cacheSettings.loadMemory("[Cache]\nImageCacheSize=100\nVramCacheSize=1\n");
    const Cache::CacheService caches(cacheSettings);
    input.addImage(u"/scripts/a.png", 2, 3, {255, 0, 0, 128});
    input.addImage(u"/b.png", 4, 1, {0, 255, 0, 255});
    // The picture is stored straight, as red 255 with alpha 128, and comes back premultiplied, so
    // red and alpha are both 128/255.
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
    // The file exists as /b.png only. The relative name is looked up in /scripts and not found,
    // and the failed load removes the starting image without raising.
    EXPECT_EQ(imageAfter("obj.load('image', 'b.png')", u"/scripts"), "none");
    EXPECT_EQ(imageAfter("obj.load('image', '')", u"/scripts"), "1x1");
}

// A picture read at half its file's size is shown at the file's size, as the image object shows it.
TEST_P(LoadFunctionsTest, APictureReadSmallerThanItsFileLoadsAtTheFilesSize) {
    const Cache::CacheService caches(cacheSettings);
    input.addImage(u"/large.png", 8, 4, {255, 255, 255, 255});
    // The picture has 8×4 pixels and its file 16×8, so the expected zoom is 16 / 8 = 2. The scale
    // goes into the placement: obj.w and obj.h still give the 8 and 4 of the pixels read.
    input.fileSizes[u"/large.png"] = {16, 8};
    input.addImage(u"/small.png", 8, 4, {255, 255, 255, 255});
    for (const auto& [file, zoom] : {std::pair{"/large.png", "2"}, {"/small.png", "1"}}) {
        SCOPED_TRACE(file);
        // Level 0 keeps Lua from putting the chunk name and line before the text, so the values
        // can be compared exactly.
        EXPECT_EQ(effectError(lookAlike, std::string("obj.load('image', '") + file +
                                             "') error(table.concat({obj.w, obj.h, obj.zoom}, ','), 0)"),
                  std::string("8,4,") + zoom);
        // obj.zoom is a single number, so the two axes are compared here to show that both were
        // scaled alike.
        EXPECT_EQ(render.view.scaleX, render.view.scaleY);
    }
}

TEST_P(LoadFunctionsTest, FiguresOfTheListOrSvgFiles) {
    const TestSupport::TempFolder folder;
    folder.writeFile("install/style.conf", "[Font]\nControl=12\n");
    folder.makeFolder("install/data");
    // Set before the settings and the resource holder are built, so that what they look up under
    // the install folder is found in the temporary one.
    System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
    const Setting::SettingService settings;
    const Resource::ResourceHolder holder;
    folder.writeFile("broken.svg", "no picture");
    // The file fills its square with black, yet the row that loads it expects green: the colour
    // given by the script wins over the one in the file.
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
        // The centre lies well inside both shapes, away from edges that smoothing could blend.
        MediaGpu::expectPixel(pixel(lastImage->width / 2, lastImage->height / 2), row.centre);
    }
    // A size of zero is not an error; it leaves no image.
    EXPECT_EQ(imageAfter("obj.load('figure', '四角形', 0xFF0000, 0)"), "none");
    EXPECT_EQ(imageAfter("obj.load('figure', '')"), "1x1");
    // A name that is neither in the list nor a file gets another message than a file that exists
    // but holds no SVG, which the last check covers.
    EXPECT_THAT(effectError(lookAlike, "obj.load('figure', 'no such figure')"),
                EndsWith(":1: figure not exist"));
    const std::string broken = (folder.path() / "broken.svg").string();
    EXPECT_THAT(effectError(lookAlike, "obj.load('figure', '" + broken + "')"),
                EndsWith(":1: not supported figure file"));
}

TEST_P(LoadFunctionsTest, LoadingResetsThePlacementAndSetsTheVariables) {
    // The placement is moved away from its defaults first, since a reset would not show otherwise.
    // The script adds to this by setting obj.oy to 9 itself, so a value set in the same run must
    // go back to 0 as well. The expected text is five defaults followed by the 6×4 of the new
    // plane.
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
    // Set again because the successful load above has already put the defaults back.
    render.view.alpha = 0.5f;
    EXPECT_THAT(effectError(lookAlike, "obj.load('plane', 'wide')"), HasSubstr("bad argument #2"));
    EXPECT_EQ(render.view.x, 0);
    EXPECT_EQ(render.view.alpha, 1);
}

TEST_P(LoadFunctionsTest, FrameBufferCopiesAndRegions) {
    std::vector<Pixel> pixels;
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // Red and green encode the position, so one pixel tells where a region began: (2, 1)
            // reads 2/16 and 1/16. The largest value, 7/16, stays under the alpha of 0.5, which
            // keeps the colours valid as premultiplied ones.
            pixels.push_back({x / 16.0f, y / 16.0f, 0.25f, 0.5f});
        }
    }
    const Media::RenderBufferPtr frame = Effect::toRenderBuffer(MediaGpu::picture(8, 6, pixels));
    // A plain pointer; the local frame owns the buffer and must live until the last run of this
    // test.
    render.view.frame = frame.get();
    // A region is fitted to the 8×6 frame, start first and then size. Starting at -10, -10 moves
    // to 0, 0 and keeps the full 3×2, while a width of 30 from x = 2 is cut to 8 - 2 = 6.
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
            // The frame has alpha 0.5, so a value of 1 shows that the copy was made opaque.
            EXPECT_EQ(at.a, 1) << row.source;
        }
    }
    for (const char* source :
         {"obj.load('framebuffer', 8, 0, 4, 4)", "obj.load('framebuffer', 0, 0, 4, 0)"}) {
        // A start at x = 8 is already past the last column, and a height of 0 covers nothing. Both
        // leave the starting image and write a log line instead of raising.
        EXPECT_EQ(imageAfter(source), "1x1") << source;
    }
    EXPECT_EQ(log.of(System::Log::Type::Script),
              std::vector<std::string>(2, "test.anm2: invalid framebuffer range"));
}

TEST_P(LoadFunctionsTest, TemporaryBufferRegions) {
    // Checked before render.cache is set below; no buffer has been stored yet, and that is an
    // error rather than an empty picture.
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
    // The fitting matches that of the frame buffer: from -5, -5 the region moves to 0, 0, keeps
    // its width of 3 and has its height of 30 cut to 6. From 7, 5 only 8 - 7 = 1 by 6 - 5 = 1
    // pixel is left.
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
        // Needed above all for the 1×1 row, whose size alone can't be told from that of the
        // starting image.
        MediaGpu::expectPixel(pixel(0, 0), pixels[row.y * 8 + row.x]);
    }
    EXPECT_EQ(imageAfter("obj.load('tempbuffer', 8, 0, 2, 2)"), "1x1");
    // Blue confirms that this 1×1 is the starting image and not a piece of the buffer.
    MediaGpu::expectPixel(pixel(0, 0), {0, 0, 1, 1});
    EXPECT_THAT(log.of(System::Log::Type::Script), Contains("test.anm2: invalid tempbuffer range"));
    // Arguments are counted with the kind as the first, so number 5 is the height: once a region
    // is begun, it has to be given in full.
    EXPECT_THAT(effectError(lookAlike, "obj.load('tempbuffer', 1, 1, 2)"), HasSubstr("bad argument #5"));
    // The buffer stays as it was.
    EXPECT_EQ(cache.get("tempbuffer")->width, 8u);
}

TEST_P(LoadFunctionsTest, TextFollowsTheFontSettings) {
    // Scripts that draw the same text alike, and the size their text has.
    const struct {
        // Each pair is compared by picture size only, in two separate runs. Among other things the
        // rows show that the defaults equal size 40 with style 0, that naming only a font keeps
        // the size set before, and that a style of 9 acts like 6 and one of -3 like 0.
        const char* source;
        const char* same;
    } rows[] = {
        {"obj.load('text', 'AB')", "obj.setfont('Zelto Test', 40, 0, 0xFFFFFF, 0) obj.load('text', 'AB')"},
        {"obj.setfont('', 10) obj.setfont('Zelto Test') obj.load('text', 'AB')",
         "obj.setfont('', 10) obj.load('text', 'AB')"},
        {"obj.setfont('', 10, 9) obj.load('text', 'AB')", "obj.setfont('', 10, 6) obj.load('text', 'AB')"},
        {"obj.setfont('', 10, -3) obj.load('text', 'AB')", "obj.setfont('', 10, 0) obj.load('text', 'AB')"},
        // The global is the same function.
        {"setfont('', 10, 3) obj.load('text', 'AB')", "obj.setfont('', 10, 3) obj.load('text', 'AB')"},
        {"setfont('', 10) setfont('Zelto Test') obj.load('text', 'AB')",
         "obj.setfont('', 10) obj.load('text', 'AB')"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(imageAfter(row.source), imageAfter(row.same)) << row.source;
    }
    // The reference for the inequalities below. They show that font size and style do change the
    // picture's size, without which the equal pairs above would prove nothing.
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
        // The returned size is not needed, but the call has to come first, as it fills lastImage.
        imageAfter(row.source);
        ASSERT_TRUE(lastImage) << row.source;
        // The middle of the picture falls inside the box that the test font draws for the
        // character.
        MediaGpu::expectPixel(pixel(lastImage->width / 2, lastImage->height / 2), row.color, 0.02f);
    }
    EXPECT_EQ(imageAfter("obj.load('text', '')"), "1x1");
}

TEST_P(LoadFunctionsTest, MisuseRaisesItsMessage) {
    EXPECT_THAT(effectError(lookAlike, "obj.load()"), HasSubstr("bad argument #1 to 'load'"));
    // The kind counts as argument 1 and the width as 2, so the missing height is reported as
    // number 3.
    EXPECT_THAT(effectError(lookAlike, "obj.load('plane', 1)"), HasSubstr("bad argument #3 to 'load'"));
    EXPECT_THAT(effectError(lookAlike, "obj.setfont('a', 'big')"), HasSubstr("bad argument #2 to 'setfont'"));
    EXPECT_THAT(movementValue("obj.load('plane', 1, 1)"),
                StartsWith("[string \"obj.load('plane', 1, 1)\"]:1: not effect script.\n"));
    // No movie of this name is registered, yet the complaint is about the time: the arguments are
    // checked before the file is looked for.
    EXPECT_THAT(effectError(lookAlike, "obj.load('movie', 'a.mp4', 'late')"),
                HasSubstr("bad argument #3 to 'load'"));
    EXPECT_THAT(effectError(lookAlike, "obj.load('movie', 'a.mp4', 1, 'track')"),
                HasSubstr("bad argument #4 to 'load'"));
    EXPECT_THAT(effectError(lookAlike, "obj.load('layer')"), HasSubstr("bad argument #2 to 'load'"));
}

// A picture a script asks for has at most as many pixels as an image file may have: every full-size pass
// of the renderer over a larger one takes seconds that nothing can stop.
TEST_P(LoadFunctionsTest, PicturesLargerThanAnImageFileAreRefused) {
    const TestSupport::TempFolder folder;
    folder.writeFile("install/style.conf", "[Font]\nControl=12\n");
    folder.makeFolder("install/data");
    // Named figures need the same settings and resources as in the test of figures above, set up
    // in the same order.
    System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
    const Setting::SettingService settings;
    const Resource::ResourceHolder holder;
    // The rows close in on the bound from both sides. 16384 × 4096 = 67,108,864 pixels is still
    // drawn, while a figure of 8193 × 8193 = 67,125,249 is refused, although each of its sides is
    // shorter than the plane's 16384. The bound is thus on the number of pixels, not on the length
    // of a side.
    const struct {
        const char* source;
        const char* size; // or the error's end
    } rows[] = {
        {"obj.load('figure', '四角形', 0xFFFFFF, 30000)", "image size too large"},
        {"obj.load('figure', '四角形', 0xFFFFFF, 8193)", "image size too large"},
        {"obj.load('plane', 16384, 8193)", "image size too large"},
        {"obj.load('plane', 30000, 30000)", "image size too large"},
        {"obj.setfont('', 1000) obj.load('text', ('あ'):rep(12) .. ('\\n'):rep(12))", "image size too large"},
        {"obj.load('plane', 16384, 4096)", "16384x4096"},
        {"obj.load('figure', '四角形', 0xFFFFFF, 64)", "64x64"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        const std::string raised = raisedAfter(row.source);
        // Either branch fails a row that went the wrong way: a refused picture that loads has its
        // size compared with the message, and an accepted one that raises has its message compared
        // with the size.
        if (raised.empty()) {
            EXPECT_EQ(imageSize(), row.size);
        } else {
            EXPECT_THAT(raised, EndsWith(row.size));
        }
    }
}

TEST_P(LoadFunctionsTest, MovieFramesAndTheMoviesLength) {
    cacheSettings.loadMemory("[Cache]\nImageCacheSize=100\nVramCacheSize=1\n");
    const Cache::CacheService caches(cacheSettings);
    input.movies.insert(u"/clips/clip.avi");
    const std::shared_ptr<Edit::Scene> scene = Edit::Scene::create(1, 0);
    // A plain pointer; the local scene has to outlive the runs below.
    render.scene = scene.get();
    // Without a time, the object's own: frame 45 of an object that starts at 0 is 1.5 s in.
    render.time = 45;
    // The third argument of the load is a time in seconds, and the expected frame is that time by
    // 30: 1 s gives frame 30. At 100 s the 10 s movie is long over and a late frame is shown,
    // whose red is held at 255. The length comes back in seconds, whichever frame was asked for.
    const struct {
        const char* source;
        const char* length;
        int frame;
    } rows[] = {
        {"error(obj.load('movie', 'clip.avi', 0), 0)", "10", 0},
        {"error(obj.load('movie', '/clips/clip.avi', 1), 0)", "10", 30},
        {"error(obj.load('movie', 'clip.avi', 1, 0), 0)", "10", 30},
        {"error(obj.load('movie', 'clip.avi'), 0)", "10", 45},
        {"error(obj.load('movie', 'clip.avi', 100), 0)", "10", 255},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(raisedAfter(row.source, u"/clips"), row.length) << row.source;
        ASSERT_EQ(imageSize(), "2x2") << row.source;
        MediaGpu::expectPixel(pixel(1, 1), {row.frame / 255.0f, 0, 0, 1}, 0.01f);
    }
    // A movie that can't be opened raises nothing: the length is 0 and the image is taken away.
    EXPECT_EQ(raisedAfter("error(obj.load('movie', 'none.avi', 0), 0)", u"/clips"), "0");
    EXPECT_EQ(imageSize(), "none");
    // This counts the returned values instead of reading one, so "0" means that nothing at all was
    // returned, unlike the length of 0 above.
    EXPECT_EQ(raisedAfter("error(select('#', obj.load('movie', '')), 0)", u"/clips"), "0");
    EXPECT_EQ(imageSize(), "1x1");
}

// A reader of the input service that opens what the fake input holds.
class ForwardingReader : public Plugin::InputPlugin {
public:
    ForwardingReader(std::u16string name, std::u16string filter, uint32_t flags, FakeInput& files)
        : InputPlugin(std::move(name), std::move(filter), u"", flags), files_(files) {}
    // The requested kind is dropped and kVideo passed on, since FakeInput answers to no other.
    std::shared_ptr<Plugin::InputFile> open(const std::u16string& path, int32_t) override {
        return files_.getInputFile(path, Plugin::InputService::kVideo);
    }

private:
    // Not owned; the fixture's input outlives the plugin service that each test builds.
    FakeInput& files_;
};

TEST_P(LoadFunctionsTest, ASourceWithoutAKindChoosesItsKind) {
    using namespace std::string_literals;
    cacheSettings.loadMemory("[Cache]\nImageCacheSize=100\nVramCacheSize=1\n");
    const Cache::CacheService caches(cacheSettings);
    input.addImage(u"/scripts/a.png", 2, 3, {255, 0, 0, 255});
    input.movies.insert(u"/scripts/clip.avi");
    System::IniFile readerSettings;
    // The two readers differ in their flags as well as their extensions, and that decides the
    // kind: .png belongs to a reader with kImage and loads as an image, .avi to one with kVideo
    // alone and loads as a movie. The filter strings hold zero characters inside, so they need the
    // s suffix; made from a plain pointer, they would end after the first part.
    const Plugin::InputPluginService service(
        readerSettings, {{"Images",
                          [this] {
                              return std::make_shared<ForwardingReader>(
                                  u"images", u"Images\0*.png\0"s,
                                  Plugin::InputPlugin::kVideo | Plugin::InputPlugin::kImage, input);
                          }},
                         {"Movies", [this] {
                              return std::make_shared<ForwardingReader>(u"movies", u"Movies\0*.avi\0"s,
                                                                        Plugin::InputPlugin::kVideo, input);
                          }}});
    EXPECT_EQ(raisedAfter("obj.load('a.png')", u"/scripts"), "");
    EXPECT_EQ(imageSize(), "2x3");
    // An image that cannot be read leaves none, where a text would leave a picture.
    EXPECT_EQ(raisedAfter("obj.load('missing.png')", u"/scripts"), "");
    EXPECT_EQ(imageSize(), "none");
    // The second argument is now the time, where the form with a kind has the path: 1 s selects
    // frame 30, as the pixel below confirms.
    EXPECT_EQ(raisedAfter("error(obj.load('clip.avi', 1), 0)", u"/scripts"), "10");
    EXPECT_EQ(imageSize(), "2x2");
    MediaGpu::expectPixel(pixel(0, 0), {30 / 255.0f, 0, 0, 1}, 0.01f);
    // No such file exists, but the message is the one for figures, which shows that the .svg
    // ending chose that kind.
    EXPECT_THAT(raisedAfter("obj.load('/nowhere/shape.svg', 0xFFFFFF, 8)"), EndsWith(":1: figure not exist"));
    const std::string text = imageAfter("obj.setfont('', 10) obj.load('text', 'note.txt')");
    // No reader claims .txt, so the name itself is drawn. Matching the size of an explicit text
    // load shows it, and the check after it rules out that both merely left the starting image.
    EXPECT_EQ(imageAfter("obj.setfont('', 10) obj.load('note.txt')"), text);
    EXPECT_NE(text, "1x1");
}

// Adds a column to the picture; tells which object it ran for.
class Widen : public BuiltinEffect<Widen> {
public:
    ZELTO_EFFECT_HEAD(u"印テスト", 0x0103, 1, u"テスト")

    Media::RenderBufferPtr filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) override {
        // Noted on each run; -1 stands for a render without an object.
        ranFor.push_back(render.object ? render.object->layer : -1);
        // The incoming pixels are not copied: the result is blue all over. The width then tells
        // how many filters ran and the colour that at least one did.
        return Effect::toRenderBuffer(MediaGpu::filled(buffer->width + 1, buffer->height, {0, 0, 1, 1}));
    }

    // Shared by all instances and kept between tests, so a test has to clear it before counting.
    static inline std::vector<int32_t> ranFor;
};

// An object with this input has no picture to give, which makes it the sound-only case of the
// layer test.
class SoundInput : public BuiltinEffect<SoundInput> {
public:
    ZELTO_EFFECT_HEAD(u"音テスト", 0x0201, 2, u"テスト")
};

TEST_P(LoadFunctionsTest, LayersGiveTheirObjectsPicture) {
    Widen::ranFor.clear();
    const std::shared_ptr<Edit::Scene> scene = Edit::Scene::create(1, 0);
    scene->width = 4;
    scene->height = 2;
    const auto place = [&](int32_t layer, int32_t start, std::vector<std::shared_ptr<EffectBase>> effects) {
        Edit::LayerObjectManager::addObject(*scene, layer, start, start + 10)->effects = std::move(effects);
    };
    const auto solid = [](Pixel color, bool disabled = false) {
        auto input = std::make_shared<TestSupport::SolidInput>();
        input->color = color;
        input->disabled = disabled;
        return input;
    };
    const auto widen = [](bool disabled) {
        auto filter = std::make_shared<Widen>();
        filter->disabled = disabled;
        return filter;
    };
    place(0, 0, {solid({1, 0, 0, 1})});
    // Scene layers count from 0 and scripts from 1, so this is layer 2 to a script. The middle
    // filter is disabled and must be skipped: two runs widen the 4×2 picture to 6×2, where three
    // would give 7×2.
    place(1, 0, {solid({0, 1, 0, 1}), widen(false), widen(true), widen(false)});
    place(2, 0, {solid({1, 1, 1, 1})});
    place(3, 0, {solid({1, 1, 1, 1}, true)});
    place(4, 0, {std::make_shared<SoundInput>()});
    // Starts at frame 20, while the render below stands at frame 5, so this layer has nothing to
    // show.
    place(5, 20, {solid({1, 1, 1, 1})});
    place(6, 0, {widen(false)});
    // Called once all objects are placed and before the scene's layers are used.
    scene->updateLayerObjects();
    scene->getLayer(2).layer->hide = true;
    // The script's own object sits on layer 9 and is not added to the scene. Its layer differs
    // from all the loaded ones, so a load that left the wrong object or layer behind in the render
    // would show.
    const Edit::ObjectHandle own = Edit::Object::create(9, 0, 10);
    render.scene = scene.get();
    render.layer = 9;
    render.frame = 5;
    render.time = 5;
    render.setObject(own);
    // The last argument asks for the filters, and leaving it out equals false. The colour then
    // tells whose picture it is: red or green from the input itself, blue once a filter has run.
    const struct {
        const char* source;
        const char* size;
        Pixel color;
    } rows[] = {
        {"obj.load('layer', 1)", "4x2", {1, 0, 0, 1}},
        {"obj.load('layer', 2)", "4x2", {0, 1, 0, 1}},
        {"obj.load('layer', 2, false)", "4x2", {0, 1, 0, 1}},
        {"obj.load('layer', 2, true)", "6x2", {0, 0, 1, 1}},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(imageAfter(row.source), row.size) << row.source;
        MediaGpu::expectPixel(pixel(0, 0), row.color);
    }
    // The filters ran for the object of that layer; the script's own object stays its target.
    EXPECT_EQ(Widen::ranFor, (std::vector<int32_t>{1, 1}));
    // The load works for another layer in between, so the script's render is checked to be
    // unchanged afterwards.
    EXPECT_EQ(render.object, own);
    EXPECT_EQ(render.layer, 9);
    // Hidden, disabled, sound only, nothing at the frame, no input first, and layers out of range.
    for (int32_t number : {3, 4, 5, 6, 7, 0, -1, 8, 101}) {
        const std::string source = "obj.load('layer', " + std::to_string(number) + ", true)";
        EXPECT_EQ(imageAfter(source), "none") << source;
    }
}

// Asked for in a pre-input step.
class Asked : public Render::PreInputBuffer {};

// Stands for the scene's output: draws nothing, keeps the placement.
class QuietOutput : public BuiltinEffect<QuietOutput> {
public:
    ZELTO_EFFECT_HEAD(u"標準描画", 0x0102, 1, u"テスト")
    void outputVideo(Render::RenderObject&, Media::RenderBuffer&, Media::RenderBuffer*) override {}
    // Hands the placement on as it is.
    OutputView getOutputView(Render::RenderObject& render) override { return render.view; }
};

// Runs a script on the object image in the frame's render, and keeps the image size it left.
class ScriptStep : public BuiltinEffect<ScriptStep> {
public:
    ZELTO_EFFECT_HEAD(u"スクリプトテスト", 0x0103, 1, u"テスト")

    Media::RenderBufferPtr filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) override {
        // The run belongs to the frame's own render, not to the fixture's, so the load inside it
        // meets the real worker and its threads.
        auto run = language->createInstance(*this, render, Plugin::ScriptRecord{u"step.anm2", {}, {}});
        run->replaceBuffer(std::move(buffer));
        try {
            run->executeEffect(source);
        } catch (const std::exception& e) {
            // The message is stored ahead of the size that is appended below, so a script that
            // failed can't match the expected "4x2" and its error shows up in the test's output.
            result = e.what();
        }
        Media::RenderBufferPtr image = run->takeBuffer();
        result += image ? std::to_string(image->width) + "x" + std::to_string(image->height) : "none";
        return image;
    }

    // Must be set before the frame is requested, as must the source.
    std::shared_ptr<Plugin::LuaBase> language;
    std::string source;
    std::string result; // read once the frame is done
};

// A scene object's input waits for its frame, which its pre-input step queued on the per-object thread:
// in its own task that work has run. A script on an earlier layer that loads it runs before that work,
// on the same thread, and must not wait for it.
TEST_P(LoadFunctionsTest, ALayerLoadInsideTheFrameNeverWaitsBehindItself) {
    Edit::EditService edit;
    Edit::Scene& scene = *edit.currentScene();
    scene.width = 4;
    scene.height = 2;
    System::IniFile workerSettings, systemConf, styleConf;
    systemConf.loadMemory("[Config]\nTemporaryImageCacheSize=1000000\n");
    styleConf.loadMemory("[Color]\nClippingObjectMask=0000FF80\n");
    Render::RenderVideoWorker worker(edit, MediaGpu::service(), workerSettings, systemConf, styleConf);

    // Shared, since both the queued task and the input step hold on to it.
    const auto frameReady = std::make_shared<Sync::Event>();
    // Written from the render's threads and read by the test, hence atomic.
    std::atomic<bool> waitedBehindItself{false};
    auto asking = std::make_shared<TestSupport::SolidInput>();
    asking->color = {0, 1, 0, 1};
    // Stands in for a scene object: it marks its render as having asked for something and queues
    // the work that will complete it on the object thread.
    asking->onPreInput = [&worker, frameReady](Render::RenderObject& render) {
        render.preInput = std::make_shared<Asked>();
        worker.objectThread().pushTask(0, [frameReady] { frameReady->set(); });
    };
    asking->onInput = [frameReady, &waitedBehindItself](Render::RenderObject& render) {
        // Only a render that went through the pre-input step may wait. A wait on the object thread
        // itself would hold up the very task that sets the event, so it could never succeed; the
        // limit of 5 seconds turns that deadlock into a flag the test can read.
        if (render.preInput && !frameReady->waitFor(std::chrono::seconds(5))) {
            waitedBehindItself = true;
        }
    };
    auto loading = std::make_shared<TestSupport::SolidInput>();
    loading->onPreInput = [](Render::RenderObject& render) { render.preInput = std::make_shared<Asked>(); };
    auto step = std::make_shared<ScriptStep>();
    step->language = language;
    // Long enough for the render thread to reach the next layer's pre-input step meanwhile.
    step->source = "local t = os.clock() while os.clock() - t < 0.3 do end obj.load('layer', 2)";
    // The script sits on layer index 0 and loads layer 2 in its own counting, which is the asking
    // object on index 1. Its loop spins without sleeping, so it keeps its thread busy while the
    // other layer's work queues up behind it.
    Edit::LayerObjectManager::addObject(scene, 0, 0, 10)->effects = {loading, std::make_shared<QuietOutput>(),
                                                                     step};
    Edit::LayerObjectManager::addObject(scene, 1, 0, 10)->effects = {asking, std::make_shared<QuietOutput>()};
    scene.updateLayerObjects();

    // The callback shares ownership of the promise, so a frame that finishes after the test has
    // given up still has something to write to.
    auto rendered = std::make_shared<std::promise<bool>>();
    std::future<bool> failed = rendered->get_future();
    worker.requestRenderingFrame(Render::RenderTaskType::Export, 3,
                                 [rendered](int32_t, Media::RenderBuffer&, Anchor::AnchorList&,
                                            bool failure) { rendered->set_value(failure); });
    // Bounded, so a worker that hangs fails the test instead of blocking the whole run.
    ASSERT_EQ(failed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(failed.get());
    EXPECT_FALSE(waitedBehindItself);
    // The bare size also shows that the script raised nothing, as an error text would stand in
    // front of it.
    EXPECT_EQ(step->result, "4x2");
}

} // namespace
