/*
 * Checks how an effect that overrides nothing but its clone responds when the render operations of
 * its base are called on it. One test runs a table of calls and compares the text each one throws
 * with the operation's qualified name; the other expects a second group of calls to return without
 * throwing. Both call the same minimal filter directly, with no render worker in between.
 */
#include "../media/MediaGpu.h"
#include "effect/EffectBase.h"
#include "media/AudioBuffer.h"
#include "media/RenderBuffer.h"
#include "render/AnchorItem.h"
#include "render/RenderObject.h"
#include "support/ThrownText.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>

namespace {

using namespace Effect;
using ::testing::HasSubstr;

class TestFilter : public EffectBase {
public:
    TestFilter() : EffectBase(u"ぼかし", 0x103, 1, u"ぼかし") {}
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<TestFilter>(); }
};

class EffectSlotsTest : public MediaGpu::Test {};

TEST_F(EffectSlotsTest, UnimplementedOperationsFailWithTheirFullName) {
    TestFilter filter;
    Render::RenderObject render;
    Media::AudioBuffer mix;
    const Media::RenderBufferPtr frame = MediaGpu::frame(4, 4);
    Anchor::AnchorEventRecord anchor;
    // The lambdas capture the locals above by reference and run only in the loop below, while
    // those locals are still alive. outputVideo is given *frame, so the frame must exist before
    // that entry runs.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"Effect::EffectBase::inputVideo", [&] { filter.inputVideo(render); }},
        {"Effect::EffectBase::outputVideo", [&] { filter.outputVideo(render, *frame, nullptr); }},
        {"Effect::EffectBase::getOutputView", [&] { filter.getOutputView(render); }},
        {"Effect::EffectBase::filterVideo", [&] { filter.filterVideo(render, {}); }},
        {"Effect::EffectBase::inputAudio", [&] { filter.inputAudio(render); }},
        {"Effect::EffectBase::outputAudio", [&] { filter.outputAudio(render, mix, {}); }},
        {"Effect::EffectBase::filterAudio", [&] { filter.filterAudio(render, {}); }},
        {"Effect::EffectBase::getLayerRange", [&] { filter.getLayerRange(); }},
        {"Effect::EffectBase::getWaveformPosition", [&] { filter.getWaveformPosition(render); }},
        {"Effect::EffectBase::anchorEvent", [&] { filter.anchorEvent(anchor); }},
    };
    for (const auto& [place, call] : cases) {
        const std::string message = TestSupport::thrownText(call);
        EXPECT_THAT(message, HasSubstr("not implement.")) << place;
        // The added parentheses pin the end of the name: a message about a longer name that merely
        // starts with inputVideo would not contain "Effect::EffectBase::inputVideo()".
        EXPECT_THAT(message, HasSubstr(std::string(place) + "()")) << place;
    }
}

TEST(EffectSlots, OptionalRenderOperationsDoNothing) {
    TestFilter filter;
    Render::RenderObject render;
    EXPECT_NO_THROW(filter.preInputVideo(render));
    EXPECT_NO_THROW(filter.drawAnchor(render, 0, 0));
    EXPECT_NO_THROW(filter.controlVideo(render));
    EXPECT_NO_THROW(filter.preInputAudio(render));
    EXPECT_NO_THROW(filter.controlAudio(render));
}

} // namespace
