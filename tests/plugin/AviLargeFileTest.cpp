/*
 * Exports 350 generated full HD frames with sound to an AVI, then checks the result in two ways. A
 * walk over the chunks confirms the split into two RIFFs and the indexes and counts that tie them
 * together. A read through libav then compares each picture, and samples spread over the sound,
 * with the formulas that generated them, so no reference file is needed.
 */
#include "AviSources.h"
#include "LibavReader.h"
#include "RiffWalker.h"
#include "plugin/AviFileSave.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// The DIB row the writer stores for one picture row: bottom-up BGR.
bool packetHoldsFrame(const uint8_t* data, int size, const Plugin::ExportScene& scene, int32_t frame) {
    // No row padding is counted, which suits widths whose rows end on a multiple of 4 bytes: 1920
    // * 3 = 5760.
    const uint32_t stride = scene.width * 3;
    if (size != int(stride * scene.height))
        return false;
    for (uint32_t y = 0; y < scene.height; ++y) {
        const uint8_t* row = data + size_t(scene.height - 1 - y) * stride;
        for (uint32_t x = 0; x < scene.width; ++x) {
            for (uint32_t c = 0; c < 3; ++c) {
                if (row[x * 3 + c] != TestSupport::patternByte(frame, x, y, c))
                    return false;
            }
        }
    }
    return true;
}

// 350 full HD frames make about 2.2 GB, past the size of one RIFF: the real limit, not a lowered one.
// Runs as its own CTest entry (plugin_large_export), which sets ZELTO_LONG_TESTS and allows it longer.
TEST(AviFileSaveLong, FullHdExportPastTheFirstRiff) {
    if (!std::getenv("ZELTO_LONG_TESTS"))
        GTEST_SKIP() << "set ZELTO_LONG_TESTS to run";
    TestSupport::TempFolder folder;
    TestSupport::PatternSource source({1920, 1080, 30, 1, 48000});
    Plugin::AviFileSave writer;
    auto job = writer.makeFile(folder.wide("big.avi"), source.scene, source, 0, 350);
    job->save();
    const std::string path = (folder.path() / "big.avi").string();

    TestSupport::RiffFile file(path);
    ASSERT_EQ(file.top.size(), 2u);
    EXPECT_EQ(file.top[1].type, "AVIX");
    const auto& hdrl = *file.top[0].find("hdrl");
    EXPECT_NE(hdrl.find("odml"), nullptr);
    for (const auto* strl : hdrl.all("strl")) {
        ASSERT_NE(strl->find("indx"), nullptr);
        // Offset 4 of indx is its count of entries in use, here one per RIFF.
        EXPECT_EQ(file.u32(strl->find("indx")->dataPosition() + 4), 2u);
    }
    const auto firstFrames = file.top[0].find("movi")->all("00db").size();
    // Offset 16 of avih is the total frame count, which covers the first RIFF alone.
    EXPECT_EQ(file.u32(hdrl.find("avih")->dataPosition() + 16), firstFrames);
    EXPECT_EQ(firstFrames + file.top[1].find("movi")->all("00db").size(), 350u);
    EXPECT_EQ(file.top[1].find("idx1"), nullptr);

    std::vector<int64_t> wrong;
    const auto read = TestSupport::LibavFile::read(path, [&](int64_t index, const uint8_t* data, int size) {
        if (!packetHoldsFrame(data, size, source.scene, int32_t(index)))
            wrong.push_back(index);
    });
    ASSERT_TRUE(read.opened);
    EXPECT_EQ(read.videoFrames, 350);
    // The message is built only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " frames differ, first " << wrong.front();
    // 48000 / 30 gives 1600 samples a frame, each 4 bytes of 16-bit stereo.
    EXPECT_EQ(read.audio.size(), size_t(350) * 1600 * 4);
    for (uint64_t i = 0; i < read.audio.size() / 4; i += 997) {
        int16_t left = 0;
        std::memcpy(&left, read.audio.data() + i * 4, 2);
        ASSERT_EQ(left, TestSupport::toneSample(i, 0)) << i;
    }
}

} // namespace
