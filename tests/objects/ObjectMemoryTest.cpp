// Each kind of object rendered frame after frame through the video render worker: once the first frames
// have made what the device and the caches keep, the heap stays where it is. Values that move make every
// frame differ (a blur's range, a position, a turn), as a realistic project does.
#include "ObjectSceneFixture.h"
#include "effect/EffectService.h"
#include "effect/MovementLookup.h"
#include "filters/BlurFilters.h"
#include "filters/ColorKeys.h"
#include "filters/DecorationFilters.h"
#include "filters/LightFilters.h"
#include "filters/MaskFilter.h"
#include "media/ImageService.h"
#include "objects/FigureLoad.h"
#include "objects/ImageLoad.h"
#include "objects/OutputEffects.h"
#include "objects/TextInput.h"
#include "render/CacheService.h"
#include "render/StillImageInput.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime counts the heap it hands out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace Effect;

constexpr int32_t kWidth = 640, kHeight = 360;
constexpr int32_t kPictureWidth = 320, kPictureHeight = 180;
constexpr int32_t kWarmFrames = 8, kFrames = 96;
constexpr int32_t kLength = kWarmFrames + kFrames;

// The heap in use, the driver's included.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Moves linearly from `from` at the object's start to `to` at its end.
void moveLinearly(EffectItemNumber& item, double from, double to) {
    item.setMovement(MovementLookup::current().findMovement(u"直線移動"));
    item.values.resize(2);
    item.storeValue(from, 0);
    item.storeValue(to, 1);
}

template <typename T> std::shared_ptr<T> made() {
    auto effect = std::make_shared<T>();
    effect->createCommonResource();
    return effect;
}

class ObjectMemoryTest : public ObjectSceneFixture {
protected:
    void SetUp() override {
        startServices();
        // The glow and the soft border blur with the registry's blur, as in the editor.
        registry.emplace([](EffectService& service) { service.registerEffect<BokashiFilter>(); });
        caches.emplace(settings);
        scene().width = kWidth;
        scene().height = kHeight;
        scene().videoRate = 30;
        scene().videoScale = 1;
        // One lane on one device, so that the first frames make all that the device keeps.
        settings.loadMemory("[Render.video]\nFrameThreads=1\nFrameDevices=1\n");
        startWorker("0");
    }
    void TearDown() override {
        stopWorker();
        caches.reset();
        registry.reset();
        stopServices();
    }

    // On a layer of its own, over frames [start, start + kLength).
    void place(int32_t layer, int32_t start, Edit::EffectList effects) {
        Edit::ObjectHandle object =
            Edit::LayerObjectManager::addObject(scene(), layer, start, start + kLength - 1);
        object->effects = std::move(effects);
        scene().updateLayerObjects();
    }

    // Opaque colour ramps with a green band across the middle, for the chroma key to take out.
    std::u16string writePicture() {
        std::vector<uint8_t> bytes;
        for (int32_t y = 0; y < kPictureHeight; ++y) {
            const bool band = y > kPictureHeight / 3 && y < kPictureHeight * 2 / 3;
            for (int32_t x = 0; x < kPictureWidth; ++x)
                bytes.insert(bytes.end(),
                             {uint8_t(band ? 0 : y), uint8_t(band ? 255 : x * 255 / kPictureWidth),
                              uint8_t(band ? 0 : 128), 255});
        }
        const std::u16string path = folder.wide("picture.png");
        images.saveToFile(path, bytes.data(), kPictureWidth, kPictureHeight, kPictureWidth * 4,
                          Media::ImagePixelFormat::Pbgra32, Media::ImageContainer::Png, std::nullopt);
        return path;
    }

    Media::ImageService images;
    Render::StillImageInput input;
    std::optional<EffectService> registry;
    std::optional<Cache::CacheService> caches;
};

std::shared_ptr<ImageLoad> pictureLoad(const std::u16string& path) {
    auto load = std::make_shared<ImageLoad>();
    load->file.path = path;
    return load;
}

struct ObjectCase {
    const char* name;
    // The object's effects, given the picture file.
    std::function<Edit::EffectList(const std::u16string&)> effects;
};

TEST_F(ObjectMemoryTest, EachKindOfObjectRendersFrameAfterFrameInTheSameHeap) {
    const std::vector<ObjectCase> cases = {
        {"a picture whose blur grows it by a moving range",
         [](const std::u16string& picture) -> Edit::EffectList {
             auto blur = made<BokashiFilter>();
             moveLinearly(blur->range, 0, 60);
             return {pictureLoad(picture), made<VideoOutput>(), blur};
         }},
        {"a bordered title with a colour tag",
         [](const std::u16string&) -> Edit::EffectList {
             auto title = std::make_shared<TextInput>();
             title->text.text = u"Zelto <#ff8000>Sablo";
             title->size.storeValue(64, 0);
             title->decoration.value = 3; // "縁取り文字"
             auto shown = made<VideoOutput>();
             moveLinearly(shown->zoom, 80, 120);
             return {title, shown, made<BorderFilter>()};
         }},
        {"a glowing turning star",
         [](const std::u16string&) -> Edit::EffectList {
             auto star = std::make_shared<FigureLoad>();
             star->figure.value = 6; // "星型"
             star->size.storeValue(160, 0);
             auto shown = made<VideoOutput>();
             moveLinearly(shown->angleZ, 0, 360);
             return {star, shown, made<GlowFilter>()};
         }},
        {"a chroma-keyed picture on a linear path",
         [](const std::u16string& picture) -> Edit::EffectList {
             auto key = made<ChromaKeyFilter>();
             key->keyColor.red = 0;
             key->keyColor.green = 255;
             key->keyColor.blue = 0;
             key->keyColor.unset = false;
             auto shown = made<VideoOutput>();
             moveLinearly(shown->x, -200, 200);
             moveLinearly(shown->y, -100, 100);
             return {pictureLoad(picture), shown, key};
         }},
        {"a masked picture",
         [](const std::u16string& picture) -> Edit::EffectList {
             auto mask = made<MaskFilter>();
             moveLinearly(mask->size, 100, 300);
             mask->blur.storeValue(10, 0);
             return {pictureLoad(picture), made<VideoOutput>(), mask};
         }},
    };
    const std::u16string picture = writePicture();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto start = int32_t(i) * kLength;
        place(int32_t(i), start, cases[i].effects(picture));
        for (int32_t frame = start; frame < start + kWarmFrames; ++frame)
            render(frame);
        const size_t before = heapInUse();
        for (int32_t frame = start + kWarmFrames; frame < start + kLength; ++frame)
            render(frame);
        // Half a megabyte a frame when the device keeps the memory of each size the blur makes.
        const size_t after = heapInUse();
        EXPECT_LT(after, before + (size_t(12) << 20));
    }
}

} // namespace
