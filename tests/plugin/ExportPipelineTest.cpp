#include "../render/RenderFixture.h"
#include "LibavReader.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "plugin/AviFileSave.h"
#include "plugin/ExportReadAhead.h"
#include "plugin/RenderVideoExport.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

class ExportPipelineTest : public RenderTest::RenderFixture {
protected:
    // The frame as the worker reads it back in the writer's format, as top-down BGR rows.
    std::string readBack(int32_t frame) {
        std::promise<std::string> rows;
        worker->requestRenderingFrame(
            Render::RenderTaskType::Export, frame,
            [&rows](int32_t, Media::RenderBuffer& buffer, Anchor::AnchorList&, bool failed) {
                EXPECT_FALSE(failed);
                const auto image = buffer.readImage(Media::Dxgi::B8G8R8X8_UNORM, true);
                std::string bgr;
                for (uint32_t y = 0; y < image->height; ++y)
                    for (uint32_t x = 0; x < image->width; ++x)
                        bgr.append(reinterpret_cast<const char*>(image->row(y) + x * 4), 3);
                rows.set_value(bgr);
            });
        return rows.get_future().get();
    }
};

// The render worker, the read-ahead and the AVI writer together: every picture in the file is the
// worker's own read-back of its frame, and the sound is silence until an audio renderer is connected.
TEST_F(ExportPipelineTest, TheAviHoldsTheWorkersFramesInOrder) {
    scene().width = 8;
    scene().height = 4;
    solid(0, {0.2f, 0.4f, 0.6f, 1});
    // A column that moves with the frame, so a shifted or repeated frame shows.
    auto column = solid(1, {1, 0.5f, 0, 1});
    inputOf(column).onInput = [&input = inputOf(column)](Render::RenderObject& render) {
        input.first = uint32_t(render.frame % 8);
        input.last = input.first + 1;
    };

    const Plugin::ExportScene exported{8, 4, 30, 1, 48000, 100};
    constexpr int32_t first = 3, count = 7;
    Plugin::RenderVideoExport video(*worker);
    Plugin::ExportReadAhead readAhead(video, [&] { return exported; });
    readAhead.reset();
    TestSupport::TempFolder folder;
    Plugin::AviFileSave writer;
    auto job = writer.makeFile(folder.wide("out.avi"), exported, readAhead, first, count);
    job->save();
    readAhead.drain();
    EXPECT_EQ(readAhead.videoLookAhead(), Plugin::AviFileSaveFile::kReadAhead) << "the writer reads ahead";

    const std::string path = (folder.path() / "out.avi").string();
    const auto file = TestSupport::LibavFile::read(path);
    ASSERT_TRUE(file.opened);
    ASSERT_EQ(file.videoFrames, count);
    for (int32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TestSupport::decodeBgr24(path, i), readBack(first + i));
    }
    EXPECT_EQ(file.audio.size(), size_t(count) * 1600 * 4);
    EXPECT_TRUE(std::all_of(file.audio.begin(), file.audio.end(), [](char byte) { return byte == 0; }));
}

// A frame whose section fails must release the export empty and not stop the frames after it.
TEST_F(ExportPipelineTest, AFrameThatFailsToRenderComesBackEmpty) {
    scene().width = 8;
    scene().height = 4;
    inputOf(solid(0, {1, 1, 1, 1})).onPreInput = [](Render::RenderObject& render) {
        if (render.frame == 5)
            throw std::runtime_error("broken input");
    };
    Plugin::RenderVideoExport video(*worker);
    Plugin::ExportReadAhead readAhead(video, [] { return Plugin::ExportScene{8, 4, 30, 1, 48000, 100}; });
    readAhead.reset();
    readAhead.setBufferSize(4, 4);
    for (const auto& [frame, rendered] : {std::pair{4, true}, std::pair{5, false}, std::pair{6, true}}) {
        SCOPED_TRACE(frame);
        auto image = std::async(std::launch::async, [&, frame = frame] {
            return readAhead.getVideoFrame(frame, Media::Dxgi::B8G8R8X8_UNORM);
        });
        ASSERT_EQ(image.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(bool(image.get()), rendered);
    }
    readAhead.drain();
}

} // namespace
