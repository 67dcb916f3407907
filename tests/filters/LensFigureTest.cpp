#include "../media/MediaGpu.h"
#include "core/FileName.h"
#include "core/SettingService.h"
#include "filters/BlurFilters.h"
#include "media/Direct2DService.h"
#include "media/ResourceHolder.h"
#include "render/RenderObject.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using MediaGpu::Pixel;

// The lens filter draws its kernel from the figure list of the drawing resources, which need the
// settings and the 2D service.
class LensFigureTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        folder.writeFile("install/style.conf", "[Font]\nControl=12\n");
        folder.makeFolder("install/data");
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        settings = std::make_unique<Setting::SettingService>();
        holder = std::make_unique<Resource::ResourceHolder>();
        bokeh.createCommonResource();
    }

    void TearDown() override {
        holder.reset();
        settings.reset();
        MediaGpu::Test::TearDown();
    }

    Media::RenderBufferPtr grey(uint32_t w, uint32_t h) {
        auto source = MediaGpu::filled(w, h, plain);
        auto buffer = MediaGpu::frame(w, h);
        Media::Direct3DService::DrawScope scope;
        MediaGpu::service().context->copyTexture(buffer->texture, source->texture);
        return buffer;
    }

    const Pixel plain{0.5f, 0.5f, 0.5f, 1};
    TestSupport::TempFolder folder;
    Media::Direct2DService direct2d;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<Resource::ResourceHolder> holder;
    Effect::BokehFilter bokeh;
};

TEST_F(LensFigureTest, FiguresBecomeTheKernelAtEveryWidth) {
    // A plain opaque picture stays plain where the kernel sees only the picture, whatever the figure;
    // range 40 takes the downscaled path with a 41-pixel figure.
    struct Case {
        int32_t range, figure;
        bool fixed;
        uint32_t width, height; // from 130 x 110
    };
    const Case cases[] = {
        {3, 1, false, 136, 116}, {3, 2, true, 130, 110},  {40, 1, false, 210, 190},
        {40, 6, true, 130, 110}, {0, 1, false, 130, 110},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "range " << c.range << " figure " << c.figure << " fixed " << c.fixed);
        bokeh.range.storeValue(c.range, 0);
        bokeh.shape.value = c.figure;
        bokeh.fixedSize.value = c.fixed;
        Render::RenderObject render;
        auto out = bokeh.filterVideo(render, grey(130, 110));
        ASSERT_EQ(out->width, c.width);
        ASSERT_EQ(out->height, c.height);
        const auto pixels = MediaGpu::read(*out);
        MediaGpu::expectPixel(pixels[(c.height / 2) * c.width + c.width / 2], plain, 1e-2f);
        if (!c.fixed && c.range > 0) {
            EXPECT_LT(pixels[0].a, 0.1f); // the corner of the grown margin
        }
    }
}

} // namespace
