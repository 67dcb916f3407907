#include "effect/EffectBase.h"

#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/MovementLookup.h"
#include "effect/Movements.h"
#include "effect/RenderObject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace Effect;
using ::testing::HasSubstr;

constexpr char16_t kBlurName[] = u"ぼかし";

class TestFilter : public EffectBase {
public:
    TestFilter() : EffectBase(kBlurName, 0x103, 1, u"ぼかし") {}
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<TestFilter>(); }

    EffectItemNumber range{itemList(), u"範囲", 5, 0, 500, 1};
    EffectItemCheck fixed{itemList(), u"サイズ固定", false};
    EffectItemColor color{itemList(), u"色", 255, 255, 255};
};

// Same text as TestFilter's name, other storage.
class LookAlike : public EffectBase {
public:
    LookAlike() : EffectBase(name_, 0x103, 1, u"") {}
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<LookAlike>(); }
    EffectItemNumber range{itemList(), u"範囲", 5, 0, 500, 1};

private:
    static constexpr char16_t name_[] = u"ぼかし";
};

class TwoItems : public EffectBase {
public:
    TwoItems() : EffectBase(u"二", 0x103, 1, u"") {}
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<TwoItems>(); }
    EffectItemCheck a{itemList(), u"a", false};
    EffectItemCheck b{itemList(), u"b", false};
};

std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

TEST(EffectBase, HeadFieldsAndTypeWord) {
    TestFilter filter;
    EXPECT_EQ(filter.kind(), kKindFilter);
    EXPECT_EQ(filter.media(), kMediaVideo);
    EXPECT_EQ(filter.typeWord(), 0x103);
    EXPECT_EQ(filter.items().size(), 3u);
    EXPECT_EQ(filter.items()[0]->name(), u"範囲");
    EXPECT_EQ(filter.items()[2]->typeCode(), kItemColor);
}

TEST(EffectBase, UnimplementedOperationsFailWithTheirFullName) {
    TestFilter filter;
    Render::RenderObject render;
    Media::AudioBuffer mix;
    // Stand-ins for objects of layers above this one; the operations never touch them.
    alignas(16) unsigned char storage[64] = {};
    auto& frame = *reinterpret_cast<Media::RenderBuffer*>(storage);
    auto& anchor = *reinterpret_cast<Anchor::AnchorEventRecord*>(storage);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"Effect::EffectBase::inputVideo", [&] { filter.inputVideo(render); }},
        {"Effect::EffectBase::outputVideo", [&] { filter.outputVideo(render, frame, {}); }},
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
        const std::string message = messageOf(call);
        EXPECT_THAT(message, HasSubstr("not implement.")) << place;
        EXPECT_THAT(message, HasSubstr(std::string(place) + "()")) << place;
    }
}

TEST(EffectBase, DefaultsOfTheOptionalOperations) {
    TestFilter filter;
    Render::RenderObject render;
    EffectEventRecord event;
    EXPECT_NO_THROW(filter.preInputVideo(render));
    EXPECT_NO_THROW(filter.controlVideo(render));
    EXPECT_NO_THROW(filter.controlAudio(render));
    EXPECT_EQ(filter.getDefaultInputEffect(), nullptr);
    EXPECT_EQ(filter.getDisplayName(), u"ぼかし");
    EXPECT_EQ(filter.getProperty(0), 0);
    EXPECT_EQ(filter.getWaveform(), nullptr);
    EXPECT_FALSE(filter.handleEvent(event));
    EXPECT_FALSE(filter.acceptFile(event));
}

TEST(EffectBase, DefinitionIsRecognisedByNamePointerOnly) {
    TestFilter a;
    auto b = a.clone();
    LookAlike c;
    EXPECT_TRUE(a.isSameDefinition(*b));
    EXPECT_FALSE(a.isSameDefinition(c));
}

TEST(EffectBase, CloneHasALargerIdAndTheConstructorValues) {
    TestFilter prototype;
    prototype.range.storeValue(42, 0);
    auto instance = prototype.clone();
    EXPECT_GT(instance->instanceId(), prototype.instanceId());
    auto& copy = static_cast<TestFilter&>(*instance);
    EXPECT_EQ(copy.range.values[0], 5);
    copy.setItemData(prototype);
    EXPECT_EQ(copy.range.values[0], 42);
}

TEST(EffectBase, SetItemDataCopiesValuesAndMovementsButNoFlags) {
    TestFilter source, target;
    source.range.fromString("0,100,直線移動,1");
    source.color.fromString("102030");
    source.disabled = true;
    target.setItemData(source);
    EXPECT_TRUE(target.range.equals(source.range));
    EXPECT_EQ(target.range.toString(), "0,100,直線移動,1");
    EXPECT_EQ(target.color.toString(), "102030");
    EXPECT_FALSE(target.disabled);
}

TEST(EffectBase, SetItemDataRefusesAnotherItemCountAndChangesNothing) {
    TestFilter target;
    TwoItems other;
    other.a.value = true;
    EXPECT_THAT(messageOf([&] { target.setItemData(other); }), HasSubstr("different number of items."));
    EXPECT_EQ(target.range.values[0], 5);
}

TEST(EffectBase, InstanceIdsStayUniqueAcrossThreads) {
    constexpr int kPerThread = 200;
    std::vector<uint64_t> ids[4];
    std::vector<std::thread> threads;
    for (auto& list : ids)
        threads.emplace_back([&list] {
            for (int i = 0; i < kPerThread; ++i)
                list.push_back(TwoItems().instanceId());
        });
    for (auto& thread : threads)
        thread.join();
    std::vector<uint64_t> all;
    for (const auto& list : ids)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

} // namespace
