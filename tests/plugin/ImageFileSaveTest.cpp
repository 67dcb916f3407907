/*
 * Runs save jobs for single pictures on sources made in the test, then checks the files they leave
 * behind. The written pictures are loaded again through the image service and measured pixel by
 * pixel, or at one pixel for the lossy format. Each test also counts the entries of its own
 * folder, which shows whether a job left something beside its result. The failing case starts from
 * an existing file and expects its bytes unchanged.
 */
#include "plugin/ImageFileSave.h"

#include "AviSources.h"
#include "media/Dxgi.h"
#include "media/ImageService.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Encoding = Plugin::ImageFileSaveFile::Encoding;
using Type = Plugin::NumberedNames::Type;

// Each channel of a picture read back, straight RGBA, against the pattern's BGRA bytes.
struct ReadBack {
    std::shared_ptr<Media::ImageBuffer> image;
    int maxColourError = 0;
    bool alphaMatches = true;
    bool opaque = true;
};

// The picture must have loaded and be at least as large as the scene, since rows are read without
// a check.
ReadBack compare(const std::shared_ptr<Media::ImageBuffer>& image, const Plugin::ExportScene& scene,
                 int32_t frame, bool keepsAlpha) {
    ReadBack result{image};
    for (uint32_t y = 0; y < scene.height; ++y) {
        const uint8_t* row = image->row(y);
        for (uint32_t x = 0; x < scene.width; ++x) {
            const uint8_t* rgba = row + x * 4;
            const int alpha = TestSupport::patternByte(frame, x, y, 3);
            result.opaque = result.opaque && rgba[3] == 255;
            result.alphaMatches = result.alphaMatches && rgba[3] == alpha;
            // Colours are not compared when alpha is kept, so maxColourError then stays 0 and says
            // nothing.
            if (keepsAlpha)
                continue;
            for (uint32_t c = 0; c < 3; ++c) {
                // The picture read back starts with red and the pattern with blue, so c = 0 is
                // held against pattern byte 2.
                const int expected = TestSupport::patternByte(frame, x, y, 2 - c);
                result.maxColourError = std::max(result.maxColourError, std::abs(rgba[c] - expected));
            }
        }
    }
    return result;
}

// A flat colour, for the lossy encoder.
class FlatSource : public Plugin::ExportSource {
public:
    // Ignores the frame and the scene's size: the picture is 32x16 for a scene of 24x16.
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(int32_t, uint32_t format) override {
        auto image = Media::ImageBuffer::make(format, 32, 16);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                uint8_t* pixel = image->row(y) + x * 4;
                pixel[0] = 200, pixel[1] = 120, pixel[2] = 40, pixel[3] = 255;
            }
        return image;
    }
    std::shared_ptr<Media::RawAudioBuffer> getAudioFrame(int32_t, uint32_t) override { return nullptr; }
};

TEST(ImageFileSave, PicturesAreWrittenAndReadBack) {
    Media::ImageService images;
    TestSupport::TempFolder folder;
    Plugin::ExportScene scene{24, 16, 30, 1, 48000};
    scene.lastFrame = 9;
    // The cursor's frame is the one saved, so the comparisons below ask the pattern for frame 4,
    // not for the last frame, 9.
    scene.cursorFrame = 4;
    TestSupport::PatternSource source(scene);

    // Opaque PNG: every colour exact and alpha 255.
    Plugin::ImageFileSaveFile opaque(folder.wide("opaque.png"), scene, source, Encoding{Type::Png, 0, 90});
    opaque.save();
    const ReadBack flat = compare(images.loadFromFile(folder.wide("opaque.png")), scene, 4, false);
    EXPECT_EQ(flat.maxColourError, 0);
    EXPECT_TRUE(flat.opaque);

    // Transparent PNG: the alpha channel survives.
    Plugin::ImageFileSaveFile alpha(folder.wide("alpha.png"), scene, source, Encoding{Type::Png, 1, 90});
    alpha.save();
    EXPECT_TRUE(compare(images.loadFromFile(folder.wide("alpha.png")), scene, 4, true).alphaMatches);

    FlatSource colour;
    Plugin::ImageFileSaveFile jpeg(folder.wide("flat.jpg"), scene, colour, Encoding{Type::Jpeg, 1, 95});
    jpeg.save();
    const auto read = images.loadFromFile(folder.wide("flat.jpg"));
    // The width is that of the picture the source gave, 32, not the scene's 24.
    ASSERT_EQ(read->width, 32u);
    const uint8_t* pixel = read->row(8) + 16 * 4;
    EXPECT_NEAR(pixel[0], 40, 3);
    EXPECT_NEAR(pixel[1], 120, 3);
    EXPECT_NEAR(pixel[2], 200, 3);
    // One entry for each of the three saves, so no temporary file remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3);
}

TEST(ImageFileSave, FailedPictureKeepsTheOlderFileAndLeavesNoTemporary) {
    Media::ImageService images;
    TestSupport::TempFolder folder;
    folder.writeFile("still.png", "older");
    Plugin::ExportScene scene{24, 16, 30, 1, 48000};
    scene.cursorFrame = 2;
    TestSupport::PatternSource source(scene);
    // The missing frame is the cursor's, the one the job asks for.
    source.missing.insert(2);
    Plugin::ImageFileSaveFile job(folder.wide("still.png"), scene, source, Encoding{});
    EXPECT_NE(TestSupport::thrownText([&] { job.save(); }).find("frame 2"), std::string::npos);
    EXPECT_EQ(folder.readFile("still.png"), "older");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

} // namespace
