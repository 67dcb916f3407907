#include "objects/SceneChange.h"

#include "../effect/FakeResourceLists.h"
#include "../render/SolidInput.h"
#include "ObjectSceneFixture.h"
#include "effect/EffectService.h"
#include "filters/BlurFilters.h"
#include "filters/ClipFilters.h"
#include "filters/TransitionMasks.h"
#include "media/ResourceHolder.h"
#include "media/TransitionList.h"
#include "objects/OutputEffects.h"
#include "render/RenderVideoWorker.h"
#include "timeline/LayerObjectManager.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Effect;
using MediaGpu::Pixel;

constexpr int32_t W = 64;
constexpr int32_t H = 48;
const Pixel red{1, 0, 0, 1};   // the layers before the scene change
const Pixel blue{0, 0, 1, 1};  // the layers now
const Pixel clear{0, 0, 0, 0}; // nothing

Pixel mix(Pixel a, Pixel b, float t) {
    return {a.r * (1 - t) + b.r * t, a.g * (1 - t) + b.g * t, a.b * (1 - t) + b.b * t,
            a.a * (1 - t) + b.a * t};
}

// The transitions' programs are made once for the test program.
const SceneChange& prototype() {
    static const std::shared_ptr<SceneChange> made = [] {
        auto change = std::make_shared<SceneChange>();
        change->createCommonResource();
        return change;
    }();
    return *made;
}

// A red picture on layer 0 until frame 99, a blue one on layer 1 from frame 100, and a scene change on
// layer 2 over frames 100 to 103: progress 0.25, 0.5, 0.75 and 1.
class SceneChangeTest : public ObjectSceneFixture {
protected:
    void SetUp() override {
        startServices();
        // The two filters whose passes the blurring transitions borrow.
        registry.reset();
        registry = std::make_unique<EffectService>([](EffectService& service) {
            service.registerEffect<BlurFilter>();
            service.registerEffect<BokashiFilter>();
            service.registerEffect<LineClipFilter>();
        });
        OptionList::resetTransitions();
        scene().width = W;
        scene().height = H;
        startWorker("1000000");
        before = solid(0, red, 0, 99);
        solid(1, blue, 100, 199);
        change = sceneChange(2, 100, 103);
    }
    void TearDown() override {
        stopWorker();
        OptionList::resetTransitions();
        stopServices();
    }

    std::shared_ptr<TestSupport::SolidInput> solid(int32_t layer, Pixel color, int32_t start, int32_t end) {
        auto input = std::make_shared<TestSupport::SolidInput>();
        input->color = color;
        auto output = std::make_shared<VideoOutput>();
        output->createCommonResource();
        Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene(), layer, start, end);
        object->effects = {input, output};
        scene().updateLayerObjects();
        return input;
    }
    std::shared_ptr<SceneChange> sceneChange(int32_t layer, int32_t start, int32_t end) {
        auto made = std::make_shared<SceneChange>();
        made->shareResource(prototype());
        Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene(), layer, start, end);
        object->effects = {made};
        scene().updateLayerObjects();
        return made;
    }

    // The warnings of the render passes and the objects.
    std::vector<std::string> warnings() const {
        std::vector<std::string> lines = log.of(System::Log::Type::Warn);
        std::erase_if(lines, [](const std::string& line) { return line.starts_with("Setting::"); });
        return lines;
    }

    std::shared_ptr<TestSupport::SolidInput> before;
    std::shared_ptr<SceneChange> change;
};

struct Settings {
    int32_t angle = 0;
    int32_t division = 5;
    bool vertical = false;
    bool reverse = false;
};

void apply(SceneChange& change, int32_t kind, const Settings& s) {
    change.kind.value = kind;
    change.angle.storeValue(s.angle, 0);
    change.division.storeValue(s.division, 0);
    change.vertical.value = s.vertical;
    change.reverse.value = s.reverse;
}

bool inside(int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < W && y < H;
}

// The bands of the slices and random lines: the divisions, at most half the rows.
int32_t bands(int32_t division) {
    return std::max(H / 2 >= division ? division : H / 2, 1);
}

// Where the moving transitions take each pixel from, as the programs read it.
Pixel slicePixel(const Settings& s, float progress, int32_t x, int32_t y) {
    const float p = s.reverse ? 1 - progress : progress;
    const Pixel moving = s.reverse ? blue : red;
    const Pixel staying = s.reverse ? red : blue;
    const auto k = uint32_t(bands(s.division));
    const auto shift = int32_t(float(W) * p);
    const int32_t offsetX = s.vertical ? 0 : shift;
    const int32_t offsetY = s.vertical ? shift : 0;
    const int32_t sx = x + offsetX * (((uint32_t(y) * k) / H) % 2 == 0 ? -1 : 1);
    if (sx < 0)
        return staying;
    const int32_t sy = y + offsetY * (((uint32_t(sx) * k) / W) % 2 == 0 ? -1 : 1);
    return inside(sx, sy) ? moving : staying;
}

Pixel slidePixel(const Settings& s, float progress, int32_t x, int32_t y) {
    const float p = s.reverse ? 1 - progress : progress;
    const float a = float(s.angle) * 0.017453292f;
    const float c = std::cos(a);
    const float sn = std::sin(a);
    float dx, dy;
    if (std::abs(H * c) > std::abs(W * sn)) {
        dx = c <= 0 ? -W : W;
        dy = W * sn / std::abs(c);
    } else {
        dx = H * c / std::abs(sn);
        dy = sn <= 0 ? -H : H;
    }
    const bool read = inside(x + int32_t(std::lround(dx * p)), y + int32_t(std::lround(dy * p)));
    return read ? (s.reverse ? blue : red) : (s.reverse ? red : blue);
}

Pixel pushPixel(const Settings& s, float p, int32_t x, int32_t y) {
    float dx = s.vertical ? 0 : W;
    float dy = s.vertical ? -H : 0;
    if (s.reverse) {
        dx = -dx;
        dy = -dy;
    }
    if (inside(x + int32_t(std::lround((p - 1) * dx)), y + int32_t(std::lround((p - 1) * dy))))
        return blue;
    return inside(x + int32_t(std::lround(p * dx)), y + int32_t(std::lround(p * dy))) ? red : clear;
}

void expectFrame(const std::vector<Pixel>& frame, const std::function<Pixel(int32_t, int32_t)>& expected) {
    ASSERT_EQ(frame.size(), size_t(W * H));
    int32_t wrong = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const Pixel e = expected(x, y);
            const Pixel& a = frame[size_t(y * W + x)];
            const bool close = std::abs(a.r - e.r) < 0.01f && std::abs(a.g - e.g) < 0.01f &&
                               std::abs(a.b - e.b) < 0.01f && std::abs(a.a - e.a) < 0.01f;
            if (!close && ++wrong <= 3)
                ADD_FAILURE() << "at " << x << "," << y << ": " << a.r << " " << a.g << " " << a.b << " "
                              << a.a << " for " << e.r << " " << e.g << " " << e.b << " " << e.a;
        }
    EXPECT_EQ(wrong, 0);
}

// Frames 100, 101, 102: progress 0.25, 0.5, 0.75.
constexpr int32_t kFrames[] = {100, 101, 102};
float progressOf(int32_t frame) {
    return float(frame - 99) / 4;
}

TEST_F(SceneChangeTest, FadesMixTheTwoPicturesThroughTheirColour) {
    const Pixel black{0, 0, 0, 1};
    const Pixel white{1, 1, 1, 1};
    struct Case {
        const char* name;
        int32_t kind;
        Pixel expected[3];
    };
    const Case cases[] = {
        {"クロスフェード", 0, {mix(red, blue, 0.25f), mix(red, blue, 0.5f), mix(red, blue, 0.75f)}},
        {"暗転", 1, {mix(red, black, 0.5f), black, mix(black, blue, 0.5f)}},
        {"ホワイトアウト", 2, {mix(red, white, 0.5f), white, mix(white, blue, 0.5f)}},
    };
    for (const Case& c : cases)
        for (int32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(c.name) + " at frame " + std::to_string(kFrames[i]));
            apply(*change, c.kind, {});
            expectFrame(render(kFrames[i]), [&](int32_t, int32_t) { return c.expected[i]; });
        }
}

// Slices, slides and pushes against where the programs read each pixel.
TEST_F(SceneChangeTest, MovingTransitionsTakeEachPixelFromWhereTheyShift) {
    using Model = Pixel (*)(const Settings&, float, int32_t, int32_t);
    struct Case {
        const char* name;
        int32_t kind;
        Settings settings;
        Model model;
    };
    const Case cases[] = {
        {"スライス", 3, {}, slicePixel},
        {"スライス 縦", 3, {0, 5, true, false}, slicePixel},
        {"スライス 反転", 3, {0, 5, false, true}, slicePixel},
        // 1000 divisions make half the rows bands: 24 of 2 rows each here.
        {"スライス 1000", 3, {0, 1000, false, false}, slicePixel},
        {"スライド 0°", 5, {}, slidePixel},
        {"スライド 90°", 5, {90, 5, false, false}, slidePixel},
        {"スライド 45°", 5, {45, 5, false, false}, slidePixel},
        {"スライド 200° 反転", 5, {200, 5, false, true}, slidePixel},
        {"押し出し", 6, {}, pushPixel},
        {"押し出し 縦", 6, {0, 5, true, false}, pushPixel},
        {"押し出し 反転", 6, {0, 5, false, true}, pushPixel},
    };
    for (const Case& c : cases)
        for (int32_t frame : kFrames) {
            SCOPED_TRACE(std::string(c.name) + " at frame " + std::to_string(frame));
            apply(*change, c.kind, c.settings);
            expectFrame(render(frame),
                        [&](int32_t x, int32_t y) { return c.model(c.settings, progressOf(frame), x, y); });
        }
}

// The slice with 1000 divisions alternates every two rows: 24 bands on 48 rows.
TEST_F(SceneChangeTest, ThousandDivisionsSliceHalfTheRows) {
    apply(*change, 3, {0, 1000, false, false});
    const std::vector<Pixel> frame = render(101); // shifted by 32
    std::string column;
    for (int32_t y = 0; y < H; ++y)
        column += frame[size_t(y * W + 10)].r > 0.5f ? 'o' : 'n';
    std::string alternating;
    for (int32_t band = 0; band < 24; ++band)
        alternating += band % 2 == 0 ? "nn" : "oo";
    EXPECT_EQ(column, alternating);
}

// Random lines: whole bands of rows (columns when vertical) turn to the new picture, more of them as the
// progress grows, and none come back.
TEST_F(SceneChangeTest, RandomLinesTurnWholeBandsAndNeverBack) {
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "縦" : "横");
        apply(*change, 4, {0, 8, vertical, false});
        std::vector<bool> shown(8, false);
        size_t count = 0;
        for (int32_t frame : {100, 101, 102, 103}) {
            const std::vector<Pixel> pixels = render(frame);
            std::vector<bool> now(8, false);
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x) {
                    const int32_t band = vertical ? x * 8 / W : y * 8 / H;
                    const bool isNew = pixels[size_t(y * W + x)].b > 0.5f;
                    if (x == 0 || y == 0)
                        now[size_t(band)] = isNew;
                    ASSERT_EQ(isNew, now[size_t(band)]) << x << "," << y;
                }
            for (size_t band = 0; band < 8; ++band)
                EXPECT_TRUE(now[band] || !shown[band]) << "band " << band << " came back";
            const size_t nowCount = size_t(std::count(now.begin(), now.end(), true));
            EXPECT_GE(nowCount, count);
            shown = now;
            count = nowCount;
        }
        EXPECT_EQ(count, 8u); // all new at progress 1
    }
}

// The transitions in depth and the blurs, by what the centre and a corner show.
TEST_F(SceneChangeTest, TurningAndBlurringTransitionsShowTheRightPictureWhere) {
    struct Probe {
        int32_t x, y;
        Pixel expected[3]; // at progress 0.25, 0.5, 0.75
    };
    struct Case {
        const char* name;
        int32_t kind;
        Settings settings;
        std::vector<Probe> probes;
    };
    const Pixel centreShrink[3] = {mix(blue, red, 0.9375f), mix(blue, red, 0.75f), mix(blue, red, 0.4375f)};
    const Case cases[] = {
        // The old picture in front until halfway, then the new one; both smaller than the frame. The old one
        // goes left, the new one comes from the right.
        {"スワップ",
         7,
         {},
         {{32, 24, {red, blue, blue}},
          {0, 0, {clear, clear, clear}},
          {4, 24, {red, red, red}},
          {60, 24, {blue, blue, blue}}}},
        // Reversed and vertical: the old picture goes up, the new one comes from below.
        {"スワップ 縦 反転",
         7,
         {0, 5, true, true},
         {{32, 24, {red, blue, blue}},
          {0, 0, {clear, clear, clear}},
          {32, 4, {red, red, red}},
          {32, 40, {blue, blue, blue}}}},
        // The old picture turns away and grows faint over the new one.
        {"縮小回転",
         8,
         {},
         {{32, 24, {centreShrink[0], centreShrink[1], centreShrink[2]}}, {0, 0, {blue, blue, blue}}}},
        {"縮小回転 反転",
         8,
         {0, 5, false, true},
         {{32, 24, {mix(red, blue, 0.4375f), mix(red, blue, 0.75f), mix(red, blue, 0.9375f)}},
          {0, 0, {red, red, red}}}},
        // Edge-on at the middle.
        {"回転", 9, {}, {{32, 24, {red, clear, blue}}, {1, 24, {clear, clear, clear}}}},
        {"回転 縦 反転",
         9,
         {0, 5, true, true},
         {{32, 24, {red, clear, blue}}, {32, 1, {clear, clear, clear}}}},
        // The old face leaves to the left (down when vertical) as the new one comes round.
        {"キューブ回転",
         10,
         {},
         {{8, 24, {red, red, red}},
          {24, 24, {red, red, blue}},
          {40, 24, {red, blue, blue}},
          {60, 24, {blue, blue, blue}}}},
        {"キューブ回転 縦",
         10,
         {0, 5, true, false},
         {{32, 4, {blue, blue, blue}},
          {32, 16, {red, blue, blue}},
          {32, 32, {red, red, blue}},
          {32, 44, {red, red, red}}}},
        // Blurs of one colour keep it; the new picture from halfway on.
        {"放射ブラー", 11, {}, {{32, 24, {red, blue, blue}}}},
        {"ぼかし", 12, {}, {{32, 24, {red, blue, blue}}, {0, 0, {red, blue, blue}}}},
    };
    for (const Case& c : cases)
        for (int32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(c.name) + " at frame " + std::to_string(kFrames[i]));
            apply(*change, c.kind, c.settings);
            const std::vector<Pixel> frame = render(kFrames[i]);
            for (const Probe& probe : c.probes) {
                SCOPED_TRACE(std::to_string(probe.x) + "," + std::to_string(probe.y));
                MediaGpu::expectPixel(frame[size_t(probe.y * W + probe.x)], probe.expected[i], 0.02f);
            }
        }
}

// A wipe against its mask: the mask's alpha keeps the new picture, or with 反転 the old one at 1 − p.
TEST_F(SceneChangeTest, AWipeMixesByItsMask) {
    const Resource::TransitionList& list = *Resource::ResourceHolder::Get().transitions;
    size_t horizontal = 0;
    while (list[horizontal].type != Resource::TransitionEntry::Horizontal)
        ++horizontal;
    for (bool reverse : {false, true})
        for (int32_t frame : kFrames) {
            SCOPED_TRACE(std::string(reverse ? "反転" : "") + " at frame " + std::to_string(frame));
            apply(*change, SceneChange::kFirstWipe + int32_t(horizontal), {0, 5, false, reverse});
            const float p = progressOf(frame);
            const auto mask = createTransitionImage(list[horizontal], W, H, reverse ? 1 - p : p, 2, true);
            ASSERT_TRUE(mask);
            const std::vector<Pixel> alpha = MediaGpu::read(*mask);
            const std::vector<Pixel> pixels = render(frame);
            expectFrame(pixels, [&](int32_t x, int32_t y) {
                const float a = alpha[size_t(y * W + x)].a;
                return reverse ? mix(blue, red, a) : mix(red, blue, a);
            });
        }
    log.clear();
    apply(*change, SceneChange::kFirstWipe + int32_t(list.size()), {});
    expectFrame(render(101), [](int32_t, int32_t) { return blue; });
    EXPECT_EQ(warnings(), std::vector<std::string>{"Effect::SceneChange::wipe: no scene change mask"});
}

// A 10-frame scene change from frame 100: the layers below render at frame 99, their inputs playing on
// by the frames passed, and the progress runs from 0.1 to 1.
TEST_F(SceneChangeTest, ProgressAndPlayOffsetOverTheObject) {
    Edit::LayerSlot& slot = scene().getLayer(2);
    Edit::LayerObjectManager::removeObject(slot, slot.objects.front());
    change = sceneChange(2, 100, 109);
    std::mutex mutex;
    std::vector<std::pair<int32_t, int32_t>> asked;
    before->onPreInput = [&](Render::RenderObject& render) {
        std::lock_guard lock(mutex);
        asked.emplace_back(render.frame, render.playOffset);
    };
    for (int32_t frame = 100; frame <= 109; ++frame) {
        SCOPED_TRACE(frame);
        asked.clear();
        const float p = float(frame - 99) / 10;
        expectFrame(render(frame), [&](int32_t, int32_t) { return mix(red, blue, p); });
        EXPECT_EQ(asked, (std::vector<std::pair<int32_t, int32_t>>{{99, frame - 99}}));
    }
}

// Two scene changes that overlap: the later one's frame before shows the earlier one's layers as they
// are, since a scene change in a frame before has no frame before of its own.
TEST_F(SceneChangeTest, OverlappingSceneChangesNestOneLevel) {
    Edit::LayerSlot& slot = scene().getLayer(2);
    Edit::LayerObjectManager::removeObject(slot, slot.objects.front());
    sceneChange(2, 100, 109);
    sceneChange(3, 105, 114);
    // At 106 the upper one is at 0.2 of its frame 104 (blue: the lower one passes there) and of now (the
    // lower at 0.7).
    const Pixel now = mix(red, blue, 0.7f);
    for (int32_t repeat = 0; repeat < 2; ++repeat)
        expectFrame(render(106), [&](int32_t, int32_t) { return mix(blue, now, 0.2f); });
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

// Scene changes on layers 2 to 7 starting a frame apart, all at work at frame 120: each renders its
// frame before once, and the blue picture below them is asked for by the frame and by each of those.
TEST_F(SceneChangeTest, StaggeredSceneChangesRenderOneFrameBeforeEach) {
    Edit::LayerSlot& slot = scene().getLayer(2);
    Edit::LayerObjectManager::removeObject(slot, slot.objects.front());
    auto& now = dynamic_cast<TestSupport::SolidInput&>(*scene().getLayer(1).objects.front()->effects.front());
    std::mutex mutex;
    int32_t asked = 0;
    now.onPreInput = [&](Render::RenderObject&) {
        std::lock_guard lock(mutex);
        ++asked;
    };
    constexpr int32_t kChanges = 6;
    for (int32_t i = 0; i < kChanges; ++i)
        sceneChange(2 + i, 101 + i, 130);
    render(120);
    EXPECT_EQ(asked, 1 + kChanges);
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

// A scene change on the first layer has nothing below it: its frame before is empty, and no recursion.
TEST_F(SceneChangeTest, ASceneChangeOnTheFirstLayerIsNoRecursion) {
    Edit::LayerSlot& slot = scene().getLayer(2);
    Edit::LayerObjectManager::removeObject(slot, slot.objects.front());
    sceneChange(0, 100, 103);
    for (int32_t frame : {100, 101, 103})
        expectFrame(render(frame), [](int32_t, int32_t) { return blue; });
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

TEST_F(SceneChangeTest, AControlStepWithoutItsFrameBeforeChangesNothing) {
    class Other : public Render::PreInputBuffer {};
    struct Case {
        std::shared_ptr<Render::PreInputBuffer> preInput;
        const char* warning;
    };
    const Case cases[] = {
        {nullptr, "Effect::SceneChange::controlVideo: no before frame buffer"},
        {std::make_shared<Other>(), "Effect::SceneChange::controlVideo: invalid before frame buffer"},
    };
    for (const Case& c : cases) {
        log.clear();
        Render::RenderObject render;
        render.preInput = c.preInput;
        auto target = MediaGpu::frame(W, H);
        render.view.frame = target.get();
        change->controlVideo(render);
        EXPECT_EQ(warnings(), std::vector<std::string>{c.warning});
    }
}

// One list for every scene change: the 13 transitions, then the wipes from 13 on; each kind shows its rows.
TEST_F(SceneChangeTest, KindsListTheWipesAfterTheTransitionsAndShowTheirRows) {
    TestSupport::FakeResourceLists lists;
    OptionList::resetTransitions();
    SceneChange fresh;
    const auto& entries = fresh.kind.choices().entries();
    ASSERT_EQ(entries.size(), 15u);
    EXPECT_EQ(std::u16string(entries.at(0)), u"クロスフェード");
    EXPECT_EQ(std::u16string(entries.at(12)), u"ぼかし");
    EXPECT_EQ(std::u16string(entries.at(13)), u"ワイプ(時計)");
    EXPECT_EQ(std::u16string(entries.at(14)), u"ワイプ(四角)");
    EXPECT_EQ(&SceneChange().kind.choices(), &fresh.kind.choices());

    struct Case {
        int32_t kind;
        std::string rows; // 反転 角度 分割数 ぼかし 縦横比固定 縦方向
    };
    const Case cases[] = {{0, "......"}, {3, "R.D..V"}, {4, "..D..V"},  {5, "RA...."},
                          {6, "R....V"}, {8, "R....."}, {13, "R...K."}, {40, "R...K."}};
    for (const Case& c : cases) {
        fresh.kind.value = c.kind;
        fresh.updateItemState();
        const std::string rows = {fresh.reverse.visible ? 'R' : '.',    fresh.angle.visible ? 'A' : '.',
                                  fresh.division.visible ? 'D' : '.',   fresh.blur.visible ? 'B' : '.',
                                  fresh.keepAspect.visible ? 'K' : '.', fresh.vertical.visible ? 'V' : '.'};
        EXPECT_EQ(rows, c.rows) << c.kind;
    }
}

} // namespace
