/*
 * Follows an image object from choosing a file to the pixels on a frame. The first tests ask which
 * file of a numbered sequence belongs to a frame, using small PNG files written to a temporary
 * folder. The event tests send it edits, dropped files and tooltip requests, with recorders
 * standing in for the dialogs. The last tests read pictures through an input service and the
 * caches, then compare pixels read back from the GPU. The services are local objects that have to
 * exist before the image is read, and startNewFrame comes before each frame's reads.
 */
#include "objects/ImageLoad.h"

#include "../media/MediaGpu.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "media/RenderBuffer.h"
#include "objects/OutputEffects.h"
#include "render/CacheService.h"
#include "render/RenderObject.h"
#include "render/StillImageInput.h"
#include "support/TempFolder.h"
#include "timeline/EditTargets.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using Effect::EffectEventRecord;
using Effect::ImageLoad;

// Writes 1 × 1 (or given) PNG files with premultiplied BGRA pixels.
class ImageFolder {
public:
    // The event test relies on this variable list when it expands %AppData%.
    ImageFolder() { System::FileName::initializeVariableList(folder.wide(), folder.wide()); }

    // The height follows from the number of pixels, so that number must be a multiple of a nonzero
    // width: two pixels at width 2 make one row, and a remainder would be dropped. Rows are packed
    // without padding, four bytes a pixel.
    std::u16string write(const std::string& name,
                         std::vector<std::array<uint8_t, 4>> bgra = {{0, 0, 255, 255}}, uint32_t width = 1) {
        const auto height = static_cast<uint32_t>(bgra.size()) / width;
        images.saveToFile(folder.wide(name), bgra.data(), width, height, width * 4,
                          Media::ImagePixelFormat::Pbgra32, Media::ImageContainer::Png, std::nullopt);
        return folder.wide(name);
    }
    std::u16string path(const std::string& name) const { return folder.wide(name); }

    TestSupport::TempFolder folder;
    Media::ImageService images;
};

std::string fileName(const std::u16string& path) {
    // Without a slash, npos + 1 wraps to 0 and the whole path is kept. The narrowing on the next
    // line suits ASCII names only.
    const std::u16string name = path.substr(path.find_last_of(u'/') + 1);
    return std::string(name.begin(), name.end());
}

std::string shot(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "shot_%04d.png", n);
    return name;
}

// The range starts at 0, so the scene frame and the offset within the object are the same number.
Edit::ObjectFrame atFrame(int32_t frame) {
    Edit::ObjectFrame render;
    render.frame = frame;
    render.time = frame;
    render.objectFrames.start = 0;
    render.objectFrames.end = 100;
    return render;
}

TEST(ImageSequences, TheNumberOrTheFramePicksAFileOfTheSequence) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string chosen;
        bool numbered;
        std::optional<double> shownNumber; // "表示番号"; none keeps the default 0
        std::vector<std::pair<int32_t, std::string>> frames;
    };
    std::vector<std::string> all;
    for (int n = 3; n <= 9; ++n)
        all.push_back(shot(n));
    std::vector<std::string> gap = all;
    std::erase(gap, shot(7));
    // The sequence begins at the chosen file, so shots 3 and 4 never appear even though they
    // exist. The frame offset is compared with the numbers in the names, not added to the first:
    // frame 6 shows shot 6, not shot 11. Frames below the first number show the first file, and
    // frames past the last show the last. A nonzero shown number replaces the frame, so 7 gives
    // shot 7 at frame 0 and at frame 9.
    const Case cases[] = {
        {"the frame offset is the number, from the chosen one",
         all,
         shot(5),
         true,
         std::nullopt,
         {{0, shot(5)}, {5, shot(5)}, {6, shot(6)}, {7, shot(7)}, {9, shot(9)}, {40, shot(9)}}},
        {"a gap shows the image before it", gap, shot(5), true, std::nullopt, {{7, shot(6)}, {8, shot(8)}}},
        {"a number below the first shows the first", all, shot(5), true, 2, {{0, shot(5)}, {8, shot(5)}}},
        {"a number inside shows that one", all, shot(5), true, 7, {{0, shot(7)}, {9, shot(7)}}},
        {"without the check the path is used", all, shot(5), false, std::nullopt, {{7, shot(5)}}},
        {"a name without digits is used as it is",
         {"title.png"},
         "title.png",
         true,
         std::nullopt,
         {{0, "title.png"}, {3, "title.png"}}},
        {"leading zeros stay",
         {"a012.png", "a013.png"},
         "a012.png",
         true,
         std::nullopt,
         {{0, "a012.png"}, {13, "a013.png"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFolder folder;
        for (const std::string& name : c.files)
            folder.write(name);
        // Made anew for each case, because an image object keeps the scan of its folder.
        ImageLoad image;
        image.file.path = folder.path(c.chosen);
        image.numbered.value = c.numbered;
        if (c.shownNumber)
            image.number.storeValue(*c.shownNumber, 0);
        for (const auto& [frame, expected] : c.frames)
            EXPECT_EQ(fileName(image.fileForFrame(atFrame(frame))), expected) << "frame " << frame;
    }
}

// The second name carries eleven digits, more than 32 bits can hold. That one file voids the whole
// scan, including the chosen shot 5, whose own number is readable.
TEST(ImageSequences, AnUnreadableNumberFallsBackToThePath) {
    ImageFolder folder;
    folder.write(shot(5));
    folder.write("shot_99999999999.png");
    const ImageLoad::Sequence sequence = ImageLoad::scanSequence(folder.path(shot(5)));
    EXPECT_TRUE(sequence.numbers.empty());
    EXPECT_EQ(sequence.firstNumber, 0);
}

TEST(ImageSequences, RenderThreadsShareOneScanAndAChangeRescans) {
    ImageFolder folder;
    for (int n = 5; n <= 6; ++n)
        folder.write(shot(n));
    ImageLoad image;
    image.file.path = folder.path(shot(5));
    image.numbered.value = true;
    std::vector<std::future<std::u16string>> readers;
    // The async policy forces real threads, so several can make the first lookup at once. The
    // image is captured by reference, and every result is collected before anything about it
    // changes.
    for (int i = 0; i < 4; ++i)
        readers.push_back(std::async(std::launch::async, [&] { return image.fileForFrame(atFrame(6)); }));
    for (auto& reader : readers)
        EXPECT_EQ(fileName(reader.get()), shot(6));
    // Files added later are seen only after the check is set again.
    folder.write(shot(7));
    // Shot 7 is on disk by now, but the kept scan ends at 6, so frame 7 still shows the last file
    // it knows.
    EXPECT_EQ(fileName(image.fileForFrame(atFrame(7))), shot(6));
    EffectEventRecord changed;
    changed.kind = EffectEventRecord::kItemChanged;
    // The event names the changed item by its address, so it must point at this image's own
    // member.
    changed.item = &image.numbered;
    EXPECT_TRUE(image.handleEvent(changed));
    EXPECT_EQ(fileName(image.fileForFrame(atFrame(7))), shot(7));
}

// The edit model's boxes and tooltip, recorded.
struct Shown : Edit::EditDialogs, Edit::ToolTip {
    void postError(const std::u16string& text) override { errors.push_back(text); }
    // Declines every relink question, so no test waits for an answer.
    bool confirmRelink(const std::u16string&) override { return false; }
    void showToolTip(const std::u16string& text) override { tips.push_back(text); }

    std::vector<std::u16string> errors;
    std::vector<std::u16string> tips;
    // Both providers are declared after the lists, so they are destroyed first and the lists
    // outlast them.
    System::Provider<Edit::EditDialogs> dialogs{*this};
    System::Provider<Edit::ToolTip> tooltip{*this};
};

TEST(ImageEvents, UnsupportedFilesAreRefusedAndTheTooltipNamesSizeAndReader) {
    ImageFolder folder;
    // Not mentioned again, but it must live as long as the image is used: it is the reader that
    // opens the files and that the tooltip names.
    Render::StillImageInput input;
    Shown shown;
    const std::u16string picture = folder.write("p.png", {{0, 0, 255, 255}, {0, 255, 0, 255}}, 2);
    // The text is written through a temporary stream that closes at the end of its statement, so
    // the content is on disk before the image looks at it. The .png ending does not help: the
    // refusal depends on the content.
    const std::u16string broken = folder.path("broken.png");
    { std::ofstream(folder.folder.path() / "broken.png") << "not a picture"; }
    ImageLoad image;
    EXPECT_EQ(image.getDisplayName(), u"画像ファイル");
    EffectEventRecord edited;
    edited.kind = EffectEventRecord::kItemChanged;
    edited.item = &image.file;
    image.file.path = broken;
    // A refusal does three things: it returns false, empties the path and posts one error.
    EXPECT_FALSE(image.handleEvent(edited));
    EXPECT_TRUE(image.file.path.empty());
    EXPECT_EQ(shown.errors, std::vector<std::u16string>{u"このファイルには対応していません"});
    EffectEventRecord tip;
    tip.kind = EffectEventRecord::kToolTip;
    // With the path now empty there is nothing to describe, so no tip is recorded and the list
    // checked below holds a single entry.
    EXPECT_FALSE(image.handleEvent(tip));
    image.file.path = picture;
    EXPECT_TRUE(image.handleEvent(edited));
    EXPECT_EQ(image.getDisplayName(), u"p.png");
    EXPECT_TRUE(image.handleEvent(tip));
    EXPECT_EQ(shown.tips,
              std::vector<std::u16string>{picture + u"\nImage: 2 x 1 \nPlugin: Still image reader"});
    EffectEventRecord dropped;
    dropped.kind = EffectEventRecord::kFileSet;
    // This file is never written. Setting a path by this event expands the variables and stores
    // the result without opening the file, and acceptFile likewise goes by the name, which is why
    // notes.txt is turned down although it does not exist either.
    dropped.path = u"%AppData%/x.png";
    EXPECT_TRUE(image.handleEvent(dropped));
    EXPECT_EQ(image.file.path, System::FileName::expandToString(u"%AppData%/x.png"));
    EXPECT_EQ(image.file.path.find(u"%"), std::u16string::npos);
    EXPECT_TRUE(image.acceptFile(dropped));
    dropped.path = u"notes.txt";
    EXPECT_FALSE(image.acceptFile(dropped));
}

TEST(ImageInput, TheObjectShowsThePremultipliedPictureThroughTheCaches) {
    MediaGpu::shared();
    ImageFolder folder;
    Render::StillImageInput input;
    System::IniFile settings;
    Cache::CacheService caches(settings);
    // Premultiplied BGRA in the file's writer: opaque red, then green at half alpha.
    const std::u16string picture = folder.write("g.png", {{0, 0, 255, 255}, {0, 128, 0, 128}}, 2);
    ImageLoad image;
    image.file.path = picture;
    Render::RenderObject render;
    render.frame = 0;
    // The first pass decodes the file and the second can take it from the cache. Both have to give
    // the same pixels.
    for (int frame = 0; frame < 2; ++frame) {
        caches.startNewFrame();
        image.preInputVideo(render);
        const Media::RenderBufferPtr shown = image.inputVideo(render);
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->width, 2u);
        const std::vector<MediaGpu::Pixel> pixels = MediaGpu::read(*shown);
        MediaGpu::expectPixel(pixels[0], {1, 0, 0, 1}, 2 / 255.0f);
        // Alpha 128 with green 128 must arrive unchanged. Multiplying by alpha a second time would
        // bring green down to about 64.
        MediaGpu::expectPixel(pixels[1], {0, 128 / 255.0f, 0, 128 / 255.0f}, 2 / 255.0f);
    }
    // Two frames of one file share one key; a second key would mean the picture was stored again.
    EXPECT_EQ(caches.vramCache().cache().keys().size(), 1u);
    // The path is changed directly, with no event, and the next read already follows it: a missing
    // file gives a null picture, not the cached one.
    image.file.path = folder.path("missing.png");
    EXPECT_FALSE(image.inputVideo(render));
}

// The 8 x 8 picture drawn by the standard output at its defaults lands centred on a 64 x 48 frame, the
// same on the first frame (decoded and uploaded) and the next (copied from the GPU cache).
TEST(ImageInput, AFrameShowsTheFilesPixelsCentred) {
    MediaGpu::shared();
    ImageFolder folder;
    Render::StillImageInput input;
    System::IniFile settings;
    Cache::CacheService caches(settings);
    // Red grows by 32 a column and green by 32 a row, up to 7 × 32 = 224, which still fits a byte.
    // No two pixels are alike, so a flip, a swap of axes or a shift shows up.
    std::vector<std::array<uint8_t, 4>> bgra;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            bgra.push_back({128, uint8_t(y * 32), uint8_t(x * 32), 255});
    ImageLoad image;
    image.file.path = folder.write("grid.png", bgra, 8);
    Effect::VideoOutput output;
    output.createCommonResource();
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        caches.startNewFrame();
        Render::RenderObject render;
        render.frame = frame;
        const Media::RenderBufferPtr picture = image.inputVideo(render);
        ASSERT_TRUE(picture);
        auto target = MediaGpu::frame(64, 48);
        {
            // Cleared to transparent, so that zero alpha later proves nothing was drawn there. The
            // block ends the draw scope before the output draws.
            const float clear[4] = {0, 0, 0, 0};
            Media::Direct3DService::DrawScope scope;
            target->createRenderTargetView();
            MediaGpu::service().context->clearRenderTarget(*target->renderTargetView, clear);
        }
        output.outputVideo(render, *target, picture.get());
        const std::vector<MediaGpu::Pixel> pixels = MediaGpu::read(*target);
        // Centring puts the left edge at (64 - 8) / 2 = 28 and the top at (48 - 8) / 2 = 20.
        // Picture pixel (3, 5) is therefore read at column 31, row 25.
        for (const auto& [x, y] : {std::pair{0, 0}, {7, 0}, {3, 5}, {7, 7}})
            MediaGpu::expectPixel(pixels[(20 + y) * 64 + 28 + x],
                                  {x * 32 / 255.0f, y * 32 / 255.0f, 128 / 255.0f, 1}, 2 / 255.0f);
        // These four points lie directly outside the left, right, top and bottom edges, so a
        // picture one pixel too large or out of place fails.
        for (const auto& [x, y] : {std::pair{27, 20}, {36, 20}, {28, 19}, {28, 28}})
            EXPECT_EQ(pixels[y * 64 + x].a, 0) << x << "," << y;
    }
    EXPECT_EQ(caches.vramCache().cache().keys().size(), 1u);
}

// A reader that gives its 16 x 8 file as an opaque white picture of half its size, as a picture above the
// memory bound is read scaled down.
class HalfSizeReader : public Plugin::InputService {
public:
    class File : public Plugin::InputFile {
    public:
        // The info gives the file's size, 16 x 8, while readVideo returns 8 x 4. The scale of 2
        // expected below comes from this difference.
        File() {
            info_.flags = Plugin::MediaInfo::kHasVideo;
            info_.frameCount = 1;
            info_.width = 16;
            info_.height = 8;
        }
        std::shared_ptr<Media::ImageBuffer> readVideo(int32_t) override {
            auto picture = Media::ImageBuffer::make(Media::Dxgi::R8G8B8A8_UNORM, 8, 4);
            // Every byte at 255 makes each 8-bit channel full, alpha included.
            std::memset(picture->data.data(), 255, picture->data.size());
            return picture;
        }
    };
    // Ignores the path and hands out the same file each time, so `opens` counts requests, not
    // distinct files.
    std::shared_ptr<Plugin::InputFile> getInputFile(const std::u16string&, int32_t) override {
        ++opens;
        return file;
    }
    void closeAllFiles() override {}

    std::shared_ptr<File> file = std::make_shared<File>();
    int opens = 0; // a still picture is opened anew each time it is asked for
    // Declared last and so destroyed first, before the file it hands out.
    System::Provider<Plugin::InputService> provider{*this};
};

// The object keeps the file's own size on screen when the reader gives a smaller picture, every frame,
// with the one open that read it: a large file is not opened again to learn its size.
TEST(ImageInput, APictureReadScaledDownIsDrawnAtTheFilesSize) {
    MediaGpu::shared();
    HalfSizeReader input;
    System::IniFile settings;
    Cache::CacheService caches(settings);
    ImageLoad image;
    // Nothing needs to exist at this path, since the reader does not look at it.
    image.file.path = u"/photos/large.png";
    Effect::VideoOutput output;
    output.createCommonResource();
    for (int frame = 0; frame < 2; ++frame) {
        caches.startNewFrame();
        // A fresh context has no scale from the frame before, so the second pass shows that the
        // scale is set for a cached picture too: 16 / 8 and 8 / 4, both 2.
        Render::RenderObject render;
        render.frame = frame;
        ASSERT_TRUE(image.inputVideo(render));
        EXPECT_EQ(render.view.scaleX, 2.0f);
        EXPECT_EQ(render.view.scaleY, 2.0f);
    }
    // One open for two frames means the file's size is remembered along with the picture.
    EXPECT_EQ(input.opens, 1);
    caches.startNewFrame();
    Render::RenderObject render;
    const Media::RenderBufferPtr picture = image.inputVideo(render);
    ASSERT_TRUE(picture);
    // The picture itself stays small. The enlargement is left to the output, which takes the scale
    // from render.view, so the same context has to be passed to both calls.
    EXPECT_EQ(picture->width, 8u);
    auto target = MediaGpu::frame(64, 48);
    {
        const float clear[4] = {0, 0, 0, 0};
        Media::Direct3DService::DrawScope scope;
        target->createRenderTargetView();
        MediaGpu::service().context->clearRenderTarget(*target->renderTargetView, clear);
    }
    output.outputVideo(render, *target, picture.get());
    const std::vector<MediaGpu::Pixel> pixels = MediaGpu::read(*target);
    // 16 x 8 centred on columns 24 to 39 and rows 20 to 27, its edges blended as any enlarged picture's.
    for (const auto& [x, y] : {std::pair{25, 21}, {38, 21}, {25, 26}, {38, 26}, {31, 23}})
        MediaGpu::expectPixel(pixels[y * 64 + x], {1, 1, 1, 1}, 2 / 255.0f);
    // Two pixels outside each edge, as the inner points are one pixel inside: the blended border
    // between them is left unchecked.
    for (const auto& [x, y] : {std::pair{22, 23}, {41, 23}, {31, 18}, {31, 29}})
        EXPECT_EQ(pixels[y * 64 + x].a, 0) << x << "," << y;
}

} // namespace
