#include "../media/MediaGpu.h"
#include "../timeline/TimelineFixture.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "media/Direct2DService.h"
#include "media/FontManager.h"
#include "media/ResourceHolder.h"
#include "objects/FigureLoad.h"
#include "objects/OutputEffects.h"
#include "objects/TextInput.h"
#include "render/RenderVideoWorker.h"
#include "support/LogCapture.h"

#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Effect;
using MediaGpu::Pixel;

// A scene of 64 × 32 rendered by the video render worker, with the fonts and figures the objects draw.
class ObjectSceneTest : public TestSupport::TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        MediaGpu::shared();
        GpuTest::takeMessages();
        folder.writeFile("install/style.conf", "[Font]\nControl=12\n");
        settingService = std::make_unique<Setting::SettingService>();
        Setting::DefaultFamily = u"Zelto Test";
        direct2d.emplace();
        fonts = Media::FontManager::registerFont(
            Platform::Text::FontCollection::fromConfigFile(ZELTO_TEST_FONTCONFIG), 0x0409);
        holder = std::make_unique<Resource::ResourceHolder>();
        scene().width = 64;
        scene().height = 32;
        systemConf.loadMemory("[Config]\nTemporaryImageCacheSize=1000000\n");
        styleConf.loadMemory("[Color]\nClippingObjectMask=0000FF80\n");
        worker = std::make_unique<Render::RenderVideoWorker>(*edit, MediaGpu::service(), settings, systemConf,
                                                             styleConf);
    }
    void TearDown() override {
        worker.reset();
        holder.reset();
        fonts.reset();
        direct2d.reset();
        settingService.reset();
        TimelineFixture::TearDown();
        for (const auto& message : GpuTest::takeMessages())
            ADD_FAILURE() << "validation: " << message;
    }

    // An object over frames 0 to 100 drawn by the standard output at (x, y).
    void place(int32_t layer, std::shared_ptr<EffectBase> input, double x, double y) {
        auto output = std::make_shared<VideoOutput>();
        output->createCommonResource();
        output->x.storeValue(x, 0);
        output->y.storeValue(y, 0);
        Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene(), layer, 0, 100);
        object->effects = {std::move(input), std::move(output)};
        scene().updateLayerObjects();
    }

    std::vector<Pixel> render(int32_t frame) {
        std::promise<std::vector<Pixel>> promise;
        auto future = promise.get_future();
        worker->requestRenderingFrame(
            Render::RenderTaskType::Export, frame,
            [&promise](int32_t, Media::RenderBuffer& buffer, Anchor::AnchorList&, bool failed) {
                EXPECT_FALSE(failed);
                promise.set_value(MediaGpu::read(buffer));
            });
        return future.get();
    }

    // Outlives the worker's threads, which log after their callbacks.
    TestSupport::LogCapture log;
    std::unique_ptr<Setting::SettingService> settingService;
    std::shared_ptr<System::IniFile> document = Setting::getSettingDocument();
    std::optional<Media::Direct2DService> direct2d;
    std::unique_ptr<Media::FontManager> fonts;
    std::unique_ptr<Resource::ResourceHolder> holder;
    System::IniFile settings;
    System::IniFile systemConf;
    System::IniFile styleConf;
    std::unique_ptr<Render::RenderVideoWorker> worker;
};

// A green square of 20 centred 10 left of the frame centre, and a green "A" of size 10 (a box 1 px inside its
// 10 px cell, 8 px tall) whose top-left corner the alignment puts 16 right of the centre.
TEST_F(ObjectSceneTest, AFigureAndATextLandWhereTheirItemsPutThem) {
    auto figure = std::make_shared<FigureLoad>();
    figure->figure.value = 2;
    figure->size.storeValue(20, 0);
    figure->color.red = figure->color.blue = 0;
    place(0, figure, -10, 0);
    auto text = std::make_shared<TextInput>();
    text->size.storeValue(10, 0);
    text->color.red = text->color.blue = 0;
    text->text.text = u"A";
    place(1, text, 16, 0);

    const std::vector<Pixel> frame = render(10);
    ASSERT_EQ(frame.size(), 64u * 32u);
    const Pixel background = frame[0];
    const Pixel green{0, 1, 0, 1};
    struct Probe {
        uint32_t x, y;
        bool green;
    };
    const Probe probes[] = {
        // The square covers columns 12 to 31 and rows 6 to 25.
        {12, 6, true},
        {31, 25, true},
        {22, 16, true},
        {11, 16, false},
        {32, 16, false},
        {22, 5, false},
        {22, 26, false},
        // The letter covers columns 49 to 56 and rows 16 to 23.
        {49, 16, true},
        {56, 23, true},
        {52, 20, true},
        {48, 20, false},
        {57, 20, false},
        {52, 15, false},
        {52, 24, false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        MediaGpu::expectPixel(frame[p.y * 64 + p.x], p.green ? green : background, 0.02f);
    }
}

} // namespace
