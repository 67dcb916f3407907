#include "../render/RenderFixture.h"
#include "LibavReader.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "plugin/AviFileSave.h"
#include "plugin/ExportReadAhead.h"
#include "plugin/RenderAudioExport.h"
#include "plugin/RenderVideoExport.h"
#include "render/OutputAudioEffect.h"
#include "render/RenderAudioWorker.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// A steady tone: a level per channel on every sample, mixed at full volume.
class ToneInput : public Effect::BuiltinEffect<ToneInput> {
public:
    ZELTO_EFFECT_HEAD(u"音声ファイル", 0x0201, 2, u"テスト")

    Media::AudioBufferPtr inputAudio(Render::RenderObject& render) override {
        auto sound = std::make_unique<Media::AudioBuffer>();
        sound->allocate(render.sampleCount, 2);
        for (uint32_t c = 0; c < 2; ++c)
            std::fill_n(sound->getChannel(c), render.sampleCount, c == 0 ? 0.25f : -0.5f);
        return sound;
    }
};

class ToneOutput : public Effect::BuiltinEffect<ToneOutput> {
public:
    ZELTO_EFFECT_HEAD(u"音声再生", 0x0202, 2, u"テスト")

    void outputAudio(Render::RenderObject& render, Media::AudioBuffer& mix,
                     Media::AudioBufferPtr audio) override {
        Effect::applyVolumeAndPan(render, 100.0, 0.0);
        Effect::OutputAudioEffect::mixAudio(render, mix, *audio);
    }
};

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
    inputOf(column).columnsOf = [](const Render::RenderObject& render) {
        const auto x = uint32_t(render.frame % 8);
        return std::pair{x, x + 1};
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

// The sound of the export comes from the audio render worker: every frame's span of the tone, in
// order and without gaps, as 16-bit samples.
TEST_F(ExportPipelineTest, TheAviHoldsTheAudioWorkersMix) {
    scene().width = 8;
    scene().height = 4;
    solid(0, {0.2f, 0.4f, 0.6f, 1});
    place(1, {std::make_shared<ToneInput>(), std::make_shared<ToneOutput>()});
    Render::RenderAudioWorker audioWorker(*edit);
    Plugin::RenderAudioExport audio(audioWorker);

    scene().audioRate = 48000;
    const Plugin::ExportScene exported{8, 4, 30, 1, 48000, 100};
    constexpr int32_t count = 5;
    Plugin::RenderVideoExport video(*worker);
    Plugin::ExportReadAhead readAhead(video, [&] { return exported; });
    readAhead.connectAudio(&audio);
    readAhead.reset();
    TestSupport::TempFolder folder;
    Plugin::AviFileSave writer;
    auto job = writer.makeFile(folder.wide("out.avi"), exported, readAhead, 2, count);
    job->save();
    readAhead.drain();

    const auto file = TestSupport::LibavFile::read((folder.path() / "out.avi").string());
    ASSERT_TRUE(file.opened);
    ASSERT_EQ(file.audio.size(), size_t(count) * 1600 * 4);
    for (size_t i = 0; i < file.audio.size(); i += 4) {
        int16_t left, right;
        std::memcpy(&left, file.audio.data() + i, 2);
        std::memcpy(&right, file.audio.data() + i + 2, 2);
        ASSERT_EQ(left, 8192) << "sample " << i / 4;
        ASSERT_EQ(right, -16384) << "sample " << i / 4;
    }
}

} // namespace
