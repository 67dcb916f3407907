#pragma once

#include "../media/MediaGpu.h"
#include "../timeline/TimelineFixture.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "media/Direct2DService.h"
#include "media/FontManager.h"
#include "media/ResourceHolder.h"
#include "render/RenderVideoWorker.h"
#include "support/LogCapture.h"

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A scene rendered by the video render worker, with the test fonts and the figures the objects draw.
// A test starts the services, adds its own, then starts the worker; its tear-down runs the other way.
class ObjectSceneFixture : public TestSupport::TimelineFixture {
protected:
    void startServices() {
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
    }
    // `frameCacheBytes` is the worker's cache of rendered frames.
    void startWorker(const std::string& frameCacheBytes) {
        systemConf.loadMemory("[Config]\nTemporaryImageCacheSize=" + frameCacheBytes + "\n");
        styleConf.loadMemory("[Color]\nClippingObjectMask=0000FF80\n");
        worker = std::make_unique<Render::RenderVideoWorker>(*edit, MediaGpu::service(), settings, systemConf,
                                                             styleConf);
    }
    void stopWorker() { worker.reset(); }
    void stopServices() {
        holder.reset();
        fonts.reset();
        direct2d.reset();
        settingService.reset();
        TimelineFixture::TearDown();
        for (const auto& message : GpuTest::takeMessages())
            ADD_FAILURE() << "validation: " << message;
    }

    // The frame as an export renders it.
    std::vector<MediaGpu::Pixel> render(int32_t frame) {
        std::promise<std::vector<MediaGpu::Pixel>> promise;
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
