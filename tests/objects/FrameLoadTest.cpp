#include "objects/FrameLoad.h"

#include "ObjectSceneFixture.h"
#include "filters/ColorFilters.h"
#include "objects/FigureLoad.h"
#include "objects/OutputEffects.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Effect;
using MediaGpu::Pixel;

// A scene of 64 × 48 rendered by the worker.
class FrameLoadTest : public ObjectSceneFixture {
protected:
    void SetUp() override {
        startServices();
        scene().width = 64;
        scene().height = 48;
        startWorker("1000000");
    }
    void TearDown() override {
        stopWorker();
        stopServices();
    }

    // An object over frames 0 to 100 drawn by the standard output at X `x`, with the given filters.
    void place(int32_t layer, std::shared_ptr<EffectBase> input, double x,
               std::vector<std::shared_ptr<EffectBase>> filters = {}) {
        auto output = std::make_shared<VideoOutput>();
        output->createCommonResource();
        output->x.storeValue(x, 0);
        Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene(), layer, 0, 100);
        object->effects = {std::move(input), std::move(output)};
        for (auto& filter : filters)
            object->effects.push_back(std::move(filter));
        scene().updateLayerObjects();
    }

    void clearLayers() {
        for (int32_t layer = 0; layer < 4; ++layer) {
            Edit::LayerSlot& slot = scene().getLayer(layer);
            while (!slot.objects.empty()) {
                const Edit::ObjectHandle object = slot.objects.front();
                Edit::LayerObjectManager::removeObject(slot, object);
            }
        }
    }

    // A green square of 10.
    static std::shared_ptr<FigureLoad> square() {
        auto figure = std::make_shared<FigureLoad>();
        figure->figure.value = 2;
        figure->size.storeValue(10, 0);
        figure->color.red = figure->color.blue = 0;
        return figure;
    }

    // Turns a picture wholly into one colour.
    static std::shared_ptr<MonochromeFilter> tint(uint8_t red, uint8_t green, uint8_t blue) {
        auto filter = std::make_shared<MonochromeFilter>();
        filter->createCommonResource();
        filter->keepLuminance.value = false;
        filter->color.red = red;
        filter->color.green = green;
        filter->color.blue = blue;
        return filter;
    }

    // Row 24 of frame 10: '.' transparent, 'k' opaque black, 'r', 'g', 'b' opaque red, green, blue.
    std::string row24() {
        const std::vector<Pixel> frame = render(10);
        std::string row;
        for (uint32_t x = 0; x < 64; ++x) {
            const Pixel& p = frame[24 * 64 + x];
            if (p.a < 0.02f)
                row += '.';
            else if (p.a < 0.98f)
                row += '?';
            else if (p.r > 0.98f && p.g < 0.02f && p.b < 0.02f)
                row += 'r';
            else if (p.g > 0.98f && p.r < 0.02f && p.b < 0.02f)
                row += 'g';
            else if (p.b > 0.98f && p.r < 0.02f && p.g < 0.02f)
                row += 'b';
            else if (p.r < 0.02f && p.g < 0.02f && p.b < 0.02f)
                row += 'k';
            else
                row += '?';
        }
        return row;
    }

    // `count` times character `c`.
    static std::string run(size_t count, char c) { return std::string(count, c); }
};

// A green square centred 10 left of the frame centre (columns 17 to 26) and, on the layer below, the frame
// buffer drawn 20 to the right.
TEST_F(FrameLoadTest, TheFrameBufferCopiesTheFrameDrawnSoFar) {
    struct Case {
        const char* name;
        bool keepAlpha;
        bool clear;
        std::string row;
    };
    const Case cases[] = {
        {"default", true, false, run(17, '.') + run(10, 'g') + run(10, '.') + run(10, 'g') + run(17, '.')},
        {"cleared: the copy replaces the frame", true, true, run(37, '.') + run(10, 'g') + run(17, '.')},
        {"without alpha the copy is opaque black where the frame was transparent", false, false,
         run(17, '.') + run(3, 'g') + run(17, 'k') + run(10, 'g') + run(17, 'k')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLayers();
        place(0, square(), -10);
        auto buffer = std::make_shared<FrameLoad>();
        buffer->keepAlpha.value = c.keepAlpha;
        buffer->clear.value = c.clear;
        place(1, buffer, 20);
        EXPECT_EQ(row24(), c.row);
    }
}

// A square tinted red centred 20 left of the centre (columns 7 to 16), then previous objects at X 0 (columns
// 27 to 36) and X 20 (47 to 56), the second tinted blue.
TEST_F(FrameLoadTest, ThePreviousObjectTakesTheFilteredPictureOfTheLastObjectDrawn) {
    const std::string red = run(7, '.') + run(10, 'r');
    struct Case {
        const char* name;
        std::vector<int32_t> layers; // of the square and the two previous objects; -1 leaves one out
        std::string row;
    };
    const Case cases[] = {
        {"consecutive layers",
         {0, 1, 2},
         red + run(10, '.') + run(10, 'r') + run(10, '.') + run(10, 'b') + run(7, '.')},
        {"an empty layer between",
         {0, 2, 3},
         red + run(10, '.') + run(10, 'r') + run(10, '.') + run(10, 'b') + run(7, '.')},
        {"nothing before the first", {-1, 1, 2}, run(64, '.')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLayers();
        if (c.layers[0] >= 0)
            place(c.layers[0], square(), -20, {tint(255, 0, 0)});
        place(c.layers[1], std::make_shared<BeforeObjectLoad>(), 0);
        place(c.layers[2], std::make_shared<BeforeObjectLoad>(), 20, {tint(0, 0, 255)});
        EXPECT_EQ(row24(), c.row);
    }
}

} // namespace
