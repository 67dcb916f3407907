// Filter plug-ins: the effect follows the plug-in's item records and writes the current values into
// them inside the guard, pictures travel as straight RGBA on the device, sound as float channels, and a
// plug-in that faults, throws, refuses or keeps read-only records is reported while the editor goes on.
// The video and audio workers may call one plug-in at once: the plug-in sees one call at a time.

#include "plugin/FilterPlugin.h"

#include "../media/MediaGpu.h"
#include "FaultTurns.h"
#include "OutputFakes.h"
#include "ProjectRoundTrip.h"
#include "TestPlugins.h"
#include "core/ErrorDialogs.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "core/WorkerThread.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/EffectService.h"
#include "effect/MenuDefine.h"
#include "foreign/TestFilterState.h"
#include "media/AudioBuffer.h"
#include "media/RenderBuffer.h"
#include "objects/InputMovieEffect.h"
#include "render/RenderObject.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"
#include "timeline/EffectManager.h"
#include "timeline/Scene.h"

#include <cmath>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using MediaGpu::Pixel;
using Plugin::FilterPlugin;
using Plugin::FilterPluginEffect;
using testing::HasSubstr;
using namespace TestFilter;
using TestSupport::exported;

std::string pluginFile(const std::string& name) {
    return TestSupport::pluginFile(name, ".zef2");
}

// A working-format picture of the straight colours given, premultiplied.
Media::RenderBufferPtr objectPicture(uint32_t width, uint32_t height, const std::vector<Pixel>& straight) {
    std::vector<Pixel> premultiplied;
    for (const Pixel& p : straight)
        premultiplied.push_back({p.r * p.a, p.g * p.a, p.b * p.a, p.a});
    auto source = MediaGpu::picture(width, height, premultiplied);
    auto buffer = MediaGpu::frame(width, height);
    Media::Direct3DService::DrawScope scope;
    MediaGpu::service().context->copyTexture(buffer->texture, source->texture);
    return buffer;
}

// Straight colours in whole 255ths, one of them fully transparent.
std::vector<Pixel> straightPixels() {
    std::vector<Pixel> pixels;
    for (int i = 0; i < 12; ++i) {
        const float a = i == 0 ? 0.0f : float(100 + i * 12) / 255.0f;
        pixels.push_back({float(i * 20) / 255.0f, float(255 - i * 7) / 255.0f, float(i * i) / 255.0f, a});
    }
    return pixels;
}

class FilterPluginTest : public testing::Test {
protected:
    FilterPluginTest() : scene(0, 0) {
        MediaGpu::service();
        scene.width = 640;
        scene.height = 360;
        scene.videoRate = 30;
        scene.videoScale = 1;
        scene.audioRate = 48000;
        render.scene = &scene;
        render.objectFrames.start = 10;
        render.objectFrames.end = 39;
        render.frame = 15;
        render.time = 15;
        render.sampleRate = 48000;
        render.sampleCount = 1600;
        render.samplePosition = 8000;
    }

    std::shared_ptr<FilterPlugin> load(const std::string& name) {
        file = pluginFile(name);
        auto plugin = std::make_shared<FilterPlugin>(System::toWideString(file));
        state = exported<State>(file, "filterState");
        if (state) {
            state->action = Works;
            state->video = nullptr;
            state->audio = nullptr;
            // A library a fault disabled stays loaded, and the fault left its call inside.
            state->inside = 0;
            state->mostInside = 0;
        }
        return plugin;
    }

    Edit::Scene scene;
    Render::RenderObject render;
    std::string file;
    State* state = nullptr;
};

TEST_F(FilterPluginTest, TheSdkFilterInvertsStraightColourOnTheDevice) {
    FilterPluginEffect effect(load("sdk_invert_filter"));
    const std::vector<Pixel> pixels = straightPixels();
    auto result = effect.filterVideo(render, objectPicture(4, 3, pixels));
    ASSERT_TRUE(result);
    const std::vector<Pixel> actual = MediaGpu::read(*result);
    ASSERT_EQ(actual.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const Pixel& p = pixels[i];
        // A transparent pixel comes out with colour 0, inverted to 1, and stays transparent.
        const Pixel expected = {(1.0f - p.r) * p.a, (1.0f - p.g) * p.a, (1.0f - p.b) * p.a, p.a};
        SCOPED_TRACE(testing::Message() << "pixel " << i);
        MediaGpu::expectPixel(actual[i], expected, 1.0f / 255.0f + MediaGpu::halfTolerance);
    }
}

TEST_F(FilterPluginTest, GivesColourZeroWhereAlphaIsZero) {
    FilterPluginEffect effect(load("filter"));
    static std::vector<uint8_t> seen;
    state->video = [](FILTER_PROC_VIDEO* video) {
        seen.assign(size_t(video->object->width) * video->object->height * 4, 0xAB);
        video->get_image_data(seen.data());
        return true;
    };
    std::vector<Pixel> pixels = straightPixels();
    // Alpha below half a step: its colour survives the division but its alpha byte is 0.
    pixels[1].a = 0.0015f;
    ASSERT_TRUE(effect.filterVideo(render, objectPicture(4, 3, pixels)));
    ASSERT_EQ(seen.size(), 48u);
    for (const size_t pixel : {0, 1})
        EXPECT_EQ(std::vector<uint8_t>(seen.begin() + pixel * 4, seen.begin() + pixel * 4 + 4),
                  std::vector<uint8_t>(4, 0))
            << pixel;
    EXPECT_NEAR(seen[4 * 5], 100, 1); // pixel 5: red 100 of 255
}

TEST_F(FilterPluginTest, WritesTheItemValuesIntoTheRecordsBeforeEachCall) {
    const auto plugin = load("filter");
    FilterPluginEffect effect(plugin);
    const auto& items = effect.items();
    ASSERT_EQ(items.size(), 5u);
    // Not the record's first value: a test before may have left the library loaded with another.
    items[0]->fromString("0.25");
    static_cast<Effect::EffectItemCheck&>(*items[1]).value = false;
    auto& color = static_cast<Effect::EffectItemColor&>(*items[2]);
    color.red = 0xAA, color.green = 0xBB, color.blue = 0xCC;
    static_cast<Effect::EffectItemSelect&>(*items[3]).value = 1;
    items[4]->setFilePath(u"/other.png");
    effect.filterVideo(render, objectPicture(2, 2, std::vector<Pixel>(4, {1, 1, 1, 1})));

    EXPECT_EQ(exported<FILTER_ITEM_TRACK*>(file, "filterTrack")[0]->value, 0.25);
    EXPECT_FALSE(exported<FILTER_ITEM_CHECK*>(file, "filterCheck")[0]->value);
    EXPECT_EQ(exported<FILTER_ITEM_COLOR*>(file, "filterColor")[0]->value, 0xAABBCC);
    EXPECT_EQ(exported<FILTER_ITEM_SELECT*>(file, "filterSelect")[0]->value, 1);
    EXPECT_EQ(std::u16string(exported<FILTER_ITEM_FILE*>(file, "filterFile")[0]->value), u"/other.png");
}

TEST_F(FilterPluginTest, AFileSetOrDroppedOnTheObjectGoesToTheFirstFileItem) {
    FilterPluginEffect effect(load("filter"));
    Effect::EffectEventRecord record;
    record.path = u"/pictures/a.PNG";
    EXPECT_TRUE(effect.acceptFile(record));
    record.path = u"/pictures/a.jpg";
    EXPECT_FALSE(effect.acceptFile(record));
    record.kind = Effect::EffectEventRecord::kFileSet;
    record.path = u"/pictures/b.png";
    EXPECT_TRUE(effect.handleEvent(record));
    EXPECT_EQ(*effect.items()[4]->getFilePath(), u"/pictures/b.png");

    struct Binding : Effect::FileRowBinding {
        void bindToolTip(Component::EffectSetting&, Effect::EffectBase&,
                         const Effect::EffectItem& item) override {
            bound = &item;
        }
        const Effect::EffectItem* bound = nullptr;
    } binding;
    System::Provider<Effect::FileRowBinding> provider{binding};
    struct Block : Component::EffectSetting {
        std::shared_ptr<Component::EffectItemBaseControl> makeItemControl(Component::EffectItemControlKind,
                                                                          Effect::EffectItem&) override {
            return nullptr;
        }
    } block;
    effect.refreshFileControl(block);
    EXPECT_EQ(binding.bound, effect.items()[4]);

    FilterPluginEffect withoutFile(load("sdk_invert_filter"));
    EXPECT_FALSE(withoutFile.acceptFile(record));
    EXPECT_FALSE(withoutFile.handleEvent(record));
}

// A library that outlives its plug-in record (a disabled one is never unloaded) must not keep pointers into
// the host's freed paths: the next record made of it reads them.
TEST_F(FilterPluginTest, TheFileRecordGetsItsDeclaredTextBackWhenThePluginGoes) {
    std::shared_ptr<FilterPlugin> plugin = load("filter");
    void* keep = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(keep, nullptr);
    auto* record = static_cast<FILTER_ITEM_FILE*>(plugin->table().items[4]);
    const char16_t* declared = record->value;
    {
        FilterPluginEffect effect(plugin);
        Effect::EffectEventRecord set;
        set.kind = Effect::EffectEventRecord::kFileSet;
        set.path = u"/pictures/b.png";
        ASSERT_TRUE(effect.handleEvent(set));
        effect.filterVideo(render, objectPicture(2, 2, std::vector<Pixel>(4, {1, 1, 1, 1})));
        EXPECT_EQ(std::u16string_view(record->value), u"/pictures/b.png");
    }
    plugin.reset();
    EXPECT_EQ(record->value, declared);
    dlclose(keep);
}

TEST_F(FilterPluginTest, TellsTheSceneAndTheObject) {
    FilterPluginEffect effect(load("filter"));
    static SCENE_INFO sceneSeen;
    static OBJECT_INFO objectSeen;
    state->video = [](FILTER_PROC_VIDEO* video) {
        sceneSeen = *video->scene;
        objectSeen = *video->object;
        return true;
    };
    effect.filterVideo(render, objectPicture(3, 2, std::vector<Pixel>(6, {1, 1, 1, 1})));
    EXPECT_EQ(sceneSeen.width, 640);
    EXPECT_EQ(sceneSeen.sample_rate, 48000);
    EXPECT_EQ(objectSeen.frame, 5);
    EXPECT_EQ(objectSeen.frame_total, 30);
    EXPECT_DOUBLE_EQ(objectSeen.time, 5.0 / 30);
    EXPECT_EQ(objectSeen.width, 3);
    EXPECT_EQ(objectSeen.height, 2);
    EXPECT_EQ(objectSeen.effect_id, int64_t(effect.instanceId()));
}

TEST_F(FilterPluginTest, FalseEndsThePictureAndAnObjectWithoutPictureHasNone) {
    FilterPluginEffect filter(load("filter"));
    state->video = [](FILTER_PROC_VIDEO*) { return false; };
    EXPECT_EQ(filter.filterVideo(render, objectPicture(2, 2, std::vector<Pixel>(4, {1, 1, 1, 1}))), nullptr);

    FilterPluginEffect input(load("filter_input"));
    EXPECT_EQ(input.kind(), 1);
    EXPECT_EQ(input.inputVideo(render), nullptr);
    state->video = [](FILTER_PROC_VIDEO* video) {
        const uint8_t red[4 * 6] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255,
                                    255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
        video->set_image_data(red, 3, 2);
        return true;
    };
    const auto made = input.inputVideo(render);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->width, 3u);
    MediaGpu::expectPixel(MediaGpu::read(*made)[5], {1, 0, 0, 1}, 1.0f / 255.0f);
}

TEST_F(FilterPluginTest, FiltersSoundChannelByChannel) {
    FilterPluginEffect effect(load("sdk_invert_filter"));
    static_cast<Effect::EffectItemNumber&>(*effect.items()[0]).storeValue(25.0, 0);
    auto block = std::make_unique<Media::AudioBuffer>();
    block->allocate(1600, 2);
    for (uint32_t i = 0; i < 1600; ++i) {
        block->getChannel(0)[i] = 0.5f;
        block->getChannel(1)[i] = -1.0f;
    }
    const auto result = effect.filterAudio(render, std::move(block));
    ASSERT_TRUE(result);
    EXPECT_FLOAT_EQ(result->getChannel(0)[1599], 0.375f);
    EXPECT_FLOAT_EQ(result->getChannel(1)[0], -0.75f);
}

// A fault while processing may leave the plug-in holding its own locks: it is disabled, and each later
// call raises the first report without entering it. A throw is reported and the plug-in serves the next
// frame. Read-only records the host must write are the guard's report too.
TEST_F(FilterPluginTest, AFaultDisablesThePluginWhileAThrowLeavesItUsable) {
    struct Case {
        Action action;
        bool audioFirst;
        // Through a table handed over as a general plug-in does, rather than the library's own.
        bool handedOver;
        const char* label;
    };
    const Case cases[] = {
        {Faults, false, false, "table.func_proc_video"},
        {Faults, true, true, "table.func_proc_audio"},
        {Throws, false, true, "table.func_proc_video"},
        {Throws, true, false, "table.func_proc_audio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.label << (c.action == Faults ? " fault" : " throw")
                                        << (c.handedOver ? " handed over" : ""));
        std::shared_ptr<FilterPlugin> plugin = load("filter");
        // The general plug-in that hands the table over: the library loaded once more as one.
        std::shared_ptr<Plugin::ModuleLibrary> owner;
        if (c.handedOver) {
            owner =
                std::make_shared<Plugin::ModuleLibrary>(System::toWideString(file), "Plugin::CommonPlugin");
            auto getter = reinterpret_cast<FILTER_PLUGIN_TABLE* (*)()>(
                owner->requireExport("GetFilterPluginTable", "test"));
            plugin = std::make_shared<FilterPlugin>(getter(), owner);
        }
        FilterPluginEffect effect(plugin);
        const auto video = [&] {
            return effect.filterVideo(render, objectPicture(2, 2, std::vector<Pixel>(4, {1, 1, 1, 1})));
        };
        const auto audio = [&] { return effect.filterAudio(render, nullptr); };
        state->action = c.action;
        const std::string first =
            TestSupport::thrownText([&] { c.audioFirst ? (void)audio() : (void)video(); });
        EXPECT_THAT(first, HasSubstr(std::string(c.label) + "() structured exception"));
        EXPECT_THAT(first, HasSubstr("[Plugin]\nTest filter information"));
        state->action = Works;
        const int32_t entries = state->entries;
        if (c.action == Faults) {
            EXPECT_EQ(TestSupport::thrownText([&] { video(); }), first);
            EXPECT_EQ(TestSupport::thrownText([&] { audio(); }), first);
            EXPECT_EQ(state->entries, entries);
            // A handed-over table shares the fate of the plug-in that handed it over.
            if (owner) {
                EXPECT_TRUE(owner->faults().disabled());
            }
        } else {
            EXPECT_TRUE(video());
            EXPECT_NO_THROW(audio());
            EXPECT_EQ(state->entries, entries + 2);
        }
    }
    FilterPluginEffect readOnly(load("filter_const"));
    EXPECT_THAT(TestSupport::thrownText([&] { readOnly.filterAudio(render, nullptr); }),
                HasSubstr("table.func_proc_audio() structured exception"));
}

// A C plug-in without unwind tables hands set_image_data a size the host refuses: the error leaves the
// plug-in by the guard's jump (it never goes on past the callback) and is the guard's report, and the
// plug-in, whose call it left unfinished, is not entered for the next frame.
TEST_F(FilterPluginTest, ACallbackErrorLeavesAPluginWithoutUnwindTablesByTheGuard) {
    TestSupport::LogCapture log;
    struct Case {
        int32_t width, height;
    };
    for (const Case& c : {Case{0, 2}, Case{3, 16385}}) {
        FilterPluginEffect effect(load("no_unwind_filter"));
        int32_t& width = *exported<int32_t>(file, "imageWidth");
        int32_t& height = *exported<int32_t>(file, "imageHeight");
        int32_t& past = *exported<int32_t>(file, "pastCallbacks");
        width = c.width;
        height = c.height;
        past = 0;
        log.clear();
        const auto filter = [&] {
            effect.filterVideo(render, objectPicture(2, 2, std::vector<Pixel>(4, {1, 1, 1, 1})));
        };
        const std::string text = TestSupport::thrownText(filter);
        EXPECT_THAT(text, HasSubstr("table.func_proc_video() structured exception")) << c.width;
        EXPECT_THAT(text, HasSubstr("Code: 0xE06D7363")) << c.width;
        EXPECT_THAT(text, HasSubstr("[Plugin]\nNo-unwind filter information")) << c.width;
        EXPECT_THAT(log.of(System::Log::Type::Error), testing::Contains(HasSubstr("invalid image size.")));
        EXPECT_EQ(past, 0) << c.width;

        width = 3;
        height = 1;
        EXPECT_EQ(TestSupport::thrownText(filter), text) << c.width;
        EXPECT_EQ(past, 0) << c.width;
    }
}

TEST_F(FilterPluginTest, RefusesBadFlagsItemTypesAndLibrariesWithoutTheirGetter) {
    TestSupport::RecordingErrorDialogs errors;
    Plugin::FilterPluginService service;
    service.registerPlugin(System::toWideString(pluginFile("filter_bad_flag")));
    service.registerPlugin(System::toWideString(pluginFile("filter_without_getter")));
    service.registerPlugin(System::toWideString(pluginFile("filter_bad_item")));
    ASSERT_EQ(errors.errors.size(), 2u);
    EXPECT_THAT(errors.errors[0], testing::StartsWith("Failed to register filter plugin.\n\n"));
    EXPECT_THAT(errors.errors[0], HasSubstr("invalid filter plugin flag"));
    EXPECT_THAT(errors.errors[1], HasSubstr("GetProcAddress"));
    ASSERT_EQ(service.plugins().size(), 1u);
    EXPECT_THAT(TestSupport::thrownText([&] { FilterPluginEffect effect(service.plugins()[0]); }),
                HasSubstr("invalid item type"));
}

TEST_F(FilterPluginTest, RegistersOneEffectPerPluginUnderItsDefaultCategory) {
    TestSupport::RecordingErrorDialogs errors;
    Plugin::FilterPluginService service;
    service.registerPlugin(System::toWideString(pluginFile("filter")));
    service.registerPlugin(System::toWideString(pluginFile("sdk_invert_filter")));
    Effect::EffectService registry;
    std::vector<Effect::FilterPluginMaker> makers = service.effectMakers();
    makers[1].label = u"Own\\Menu";
    registry.registerFilterPlugin(makers);
    EXPECT_EQ(registry.findEffect(u"Test filter").label, u"加工");
    EXPECT_EQ(registry.findEffect(u"Invert example").label, u"Own\\Menu");
    EXPECT_EQ(registry.findEffect(u"Test filter").getMediaType(), 3);
    EXPECT_THAT(errors.errors, testing::Not(testing::Contains(HasSubstr("register"))));

    Effect::EffectService objects;
    objects.registerFilterPlugin({{u"Test filter", u"", true, [&] {
                                       return std::make_shared<FilterPluginEffect>(load("filter_input"));
                                   }}});
    EXPECT_EQ(objects.findEffect(u"Test filter").label, u"カスタムオブジェクト");
    EXPECT_EQ(objects.findEffect(u"Test filter").getType(), 1);
}

// The video and the audio worker call the same plug-in at once; it must see one call at a time.
TEST_F(FilterPluginTest, TheVideoAndAudioWorkersNeverMeetInsideOnePlugin) {
    const auto plugin = load("filter");
    FilterPluginEffect effect(plugin);
    state->video = [](FILTER_PROC_VIDEO*) { return true; };
    auto run = [&](bool video) {
        Render::RenderObject own = render;
        for (int i = 0; i < 200; ++i) {
            if (video)
                effect.inputVideo(own);
            else
                effect.filterAudio(own, nullptr);
        }
    };
    std::thread videoWorker(run, true);
    std::thread audioWorker(run, false);
    videoWorker.join();
    audioWorker.join();
    EXPECT_EQ(state->mostInside.load(), 1);
}

// A plug-in that keeps the records of its first call and works through them on later calls, from other
// render threads, with pictures of other sizes: the kept record tells each call's own size, so the
// picture the host writes fits the buffer the plug-in made from it.
TEST_F(FilterPluginTest, AKeptRecordTellsTheCallThatRunsNowOnEveryThread) {
    const auto plugin = load("keeping_filter");
    FilterPluginEffect effect(plugin);
    const int32_t stale = *exported<int32_t>(file, "keeping_stale_sizes");
    // Two threads that live on, as the frame lanes of an export.
    Worker::WorkerThread lanes[] = {Worker::WorkerThread("lane 1"), Worker::WorkerThread("lane 2")};
    struct Size {
        uint32_t width, height;
    };
    const Size sizes[] = {{8, 6}, {16, 12}, {4, 3}, {16, 12}, {2, 9}, {8, 6}};
    for (size_t call = 0; call < std::size(sizes); ++call) {
        const Size size = sizes[call];
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        std::vector<Pixel> pixels(size.width * size.height, {0.25f, 0.5f, 1.0f, 1.0f});
        Media::RenderBufferPtr result;
        Worker::WorkerThread& lane = lanes[call % 2];
        lane.pushTask(
            1, [&] { result = effect.filterVideo(render, objectPicture(size.width, size.height, pixels)); });
        lane.waitAll();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->width, size.width);
        EXPECT_EQ(result->height, size.height);
        const std::vector<Pixel> actual = MediaGpu::read(*result);
        ASSERT_EQ(actual.size(), pixels.size());
        MediaGpu::expectPixel(actual.back(), {0.75f, 0.5f, 0.0f, 1.0f},
                              1.0f / 255.0f + MediaGpu::halfTolerance);
    }
    EXPECT_EQ(*exported<int32_t>(file, "keeping_stale_sizes"), stale);
}

// sample_num lies in memory the plug-in can write: one that makes it four times the block still gets and
// gives back the block's own samples, however large the buffer it hands over.
TEST_F(FilterPluginTest, SamplesCopiedFollowTheBlockNotACountThePluginRewrote) {
    FilterPluginEffect effect(load("keeping_filter"));
    const int32_t past = *exported<int32_t>(file, "keeping_samples_past_block");
    for (const uint32_t channels : {2u, 1u}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        auto block = std::make_unique<Media::AudioBuffer>();
        block->allocate(1600, channels);
        for (uint32_t channel = 0; channel < channels; ++channel) {
            for (uint32_t i = 0; i < 1600; ++i)
                block->getChannel(channel)[i] = float(i) / 1600.0f - float(channel);
        }
        const auto result = effect.filterAudio(render, std::move(block));
        ASSERT_TRUE(result);
        ASSERT_EQ(result->samples(), 1600u);
        // Mono: both channels the plug-in asks for are the one channel, halved twice.
        const float factor = channels == 1 ? 0.25f : 0.5f;
        for (uint32_t channel = 0; channel < channels; ++channel) {
            for (const uint32_t i : {0u, 3u, 1599u})
                EXPECT_FLOAT_EQ(result->getChannel(channel)[i],
                                factor * (float(i) / 1600.0f - float(channel)))
                    << channel << " " << i;
        }
    }
    EXPECT_EQ(*exported<int32_t>(file, "keeping_samples_past_block"), past);
    // An empty block, handed over or made by the host, for which the plug-in hands no buffer: nothing
    // to copy, from no memory into none.
    render.sampleCount = 0;
    for (const bool handed : {true, false}) {
        SCOPED_TRACE(handed ? "handed over" : "made by the host");
        Media::AudioBufferPtr block;
        if (handed) {
            block = std::make_unique<Media::AudioBuffer>();
            block->allocate(0, 2);
        }
        const auto result = effect.filterAudio(render, std::move(block));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->samples(), 0u);
    }
}

// Two faults in turn, of one plug-in or of two, with a throw among them: each report names its own
// plug-in, a plug-in that faulted is never entered again, the other goes on serving, and the project
// holding both plug-ins' effects saves and loads back whole.
struct FilterTurn {
    size_t plugin;
    Action action;
    bool audio;
};
struct FilterTurns {
    const char* name;
    FilterTurn first, second;
};

class FilterPluginFaultsInTurn : public TestSupport::ProjectRoundTrip,
                                 public testing::WithParamInterface<FilterTurns> {
protected:
    static constexpr const char* kPlugins[] = {"filter", "filter_second"};
    static constexpr const char16_t* kNames[] = {u"Test filter", u"Second filter"};

    void SetUp() override {
        ProjectRoundTrip::SetUp();
        MediaGpu::service();
        for (const char* name : kPlugins)
            service.registerPlugin(System::toWideString(pluginFile(name)));
        ASSERT_EQ(service.plugins().size(), 2u);
        for (const char* name : kPlugins) {
            State& state = *exported<State>(pluginFile(name), "filterState");
            state.action = Works;
            state.video = nullptr;
            state.audio = nullptr;
            state.inside = 0;
            states.push_back(&state);
            FILTER_ITEM_TRACK* track = *exported<FILTER_ITEM_TRACK*>(pluginFile(name), "filterTrack");
            declaredTracks.emplace_back(track, track->value);
        }
        registry->registerFilterPlugin(service.effectMakers());
        fillProject();
        const Edit::ObjectHandle picture = scene().getLayer(0).objects.at(0);
        for (const char16_t* name : kNames) {
            Edit::EffectManager::EffectHandle* effect =
                Edit::EffectManager::setEffectByDefine(*picture, registry->findEffect(name));
            ASSERT_NE(effect, nullptr);
            (*effect)->items()[0]->fromString("2.5");
            effects.push_back(std::dynamic_pointer_cast<FilterPluginEffect>(*effect));
        }
        render.scene = &scene();
        render.objectFrames.start = 0;
        render.objectFrames.end = 29;
        render.frame = 5;
        render.sampleRate = 48000;
        render.sampleCount = 1600;
    }

    // A faulted library stays loaded with what was written into its records: a later test reads the
    // declared value again.
    void TearDown() override {
        for (const auto& [track, value] : declaredTracks)
            track->value = value;
        ProjectRoundTrip::TearDown();
    }

    // The report of one call, or "" when it worked.
    std::string call(size_t plugin, bool audio) {
        FilterPluginEffect& effect = *effects.at(plugin);
        return TestSupport::reportOf([&] {
            if (audio)
                effect.filterAudio(render, nullptr);
            else
                effect.filterVideo(render, objectPicture(2, 2, std::vector<Pixel>(4, {1, 1, 1, 1})));
        });
    }

    std::string turn(const FilterTurn& t) {
        states[t.plugin]->action = t.action;
        const std::string report = call(t.plugin, t.audio);
        states[t.plugin]->action = Works;
        return report;
    }

    Plugin::FilterPluginService service;
    std::vector<State*> states;
    std::vector<std::pair<FILTER_ITEM_TRACK*, double>> declaredTracks;
    std::vector<std::shared_ptr<FilterPluginEffect>> effects;
    Render::RenderObject render;
};

TEST_P(FilterPluginFaultsInTurn, BothAreReportedAndTheFaultedOneIsNotEnteredAgain) {
    const TestSupport::FaultTurns<FilterTurn> turns(GetParam().first, GetParam().second, Faults,
                                                    [&](const FilterTurn& t) { return turn(t); });
    turns.expectReports(
        [](const FilterTurn& t) { return t.audio ? "table.func_proc_audio" : "table.func_proc_video"; },
        [](size_t plugin) { return System::toUtf8String(kNames[plugin]) + " information"; });
    for (size_t plugin = 0; plugin < 2; ++plugin) {
        SCOPED_TRACE(plugin);
        const std::string fault = turns.faultOf(plugin);
        const int32_t entries = states[plugin]->entries;
        EXPECT_EQ(call(plugin, false), fault);
        EXPECT_EQ(call(plugin, true), fault);
        EXPECT_EQ(states[plugin]->entries, fault.empty() ? entries + 2 : entries);
    }
    expectSavedAndReloaded();
}

INSTANTIATE_TEST_SUITE_P(
    Turns, FilterPluginFaultsInTurn,
    testing::Values(FilterTurns{"SameVideoThenAudio", {0, Faults, false}, {0, Faults, true}},
                    FilterTurns{"TwoPlugins", {0, Faults, true}, {1, Faults, false}},
                    FilterTurns{"ThrowThenFaultOfTheSame", {1, Throws, false}, {1, Faults, true}},
                    FilterTurns{"FaultThenTheOtherThrows", {0, Faults, false}, {1, Throws, true}}),
    [](const testing::TestParamInfo<FilterTurns>& info) { return std::string(info.param.name); });

} // namespace
