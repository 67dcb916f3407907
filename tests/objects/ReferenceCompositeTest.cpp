// The reference composite through the video render worker: a background figure, a picture zoomed, turned,
// faded and blurred, and an outlined title, compared with expected pictures and, in the picture's region,
// with the same steps computed on the processor.
//
// The scene is the full-HD composite at half its size (960 × 540, picture 640 × 360, offset 50): the same
// objects and item values, an expected picture a quarter as large. ZELTO_UPDATE_EXPECTED=1 writes it anew
// into tests/objects/data (look at it before committing).
#include "../filters/BlurReference.h"
#include "ObjectSceneFixture.h"
#include "core/FileName.h"
#include "filters/BlurFilters.h"
#include "filters/PixelFilters.h"
#include "media/ImageService.h"
#include "objects/FigureLoad.h"
#include "objects/ImageLoad.h"
#include "objects/OutputEffects.h"
#include "objects/TextInput.h"
#include "render/CacheImage.h"
#include "render/CacheService.h"
#include "render/CacheVram.h"
#include "render/StillImageInput.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Effect;
using BlurReference::Image;
using MediaGpu::Pixel;

constexpr int32_t kWidth = 960, kHeight = 540;
constexpr int32_t kPictureWidth = 640, kPictureHeight = 360;
constexpr double kOffset = 50, kZoom = 120, kAngle = 15, kTransparency = 20, kBlur = 10;
constexpr std::array<uint8_t, 3> kBackground = {0x20, 0x20, 0x40};

// Opaque: red and green ramps across and down, blue in a checkerboard of 8 × 5 cells.
Pixel pictureAt(int32_t x, int32_t y) {
    const bool light = (x * 8 / kPictureWidth + y * 5 / kPictureHeight) % 2 != 0;
    return {float(x * 255 / (kPictureWidth - 1)) / 255, float(y * 255 / (kPictureHeight - 1)) / 255,
            light ? 217 / 255.0f : 38 / 255.0f, 1};
}

uint8_t toByte(float v) {
    return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

// The frame as premultiplied BGRA bytes, the layout the PNG writer takes.
std::vector<uint8_t> bgraBytes(const std::vector<Pixel>& frame) {
    std::vector<uint8_t> bytes;
    bytes.reserve(frame.size() * 4);
    for (const Pixel& p : frame)
        bytes.insert(bytes.end(), {toByte(p.b), toByte(p.g), toByte(p.r), toByte(p.a)});
    return bytes;
}

// Transparent black outside; texel centres at i + 0.5.
Pixel bilinear(const Image& image, float u, float v) {
    const float fx = u - 0.5f, fy = v - 0.5f;
    const auto x0 = int32_t(std::floor(fx)), y0 = int32_t(std::floor(fy));
    const float ax = fx - float(x0), ay = fy - float(y0);
    using BlurReference::operator+;
    using BlurReference::operator*;
    const Pixel top = image.at(x0, y0) * (1 - ax) + image.at(x0 + 1, y0) * ax;
    const Pixel bottom = image.at(x0, y0 + 1) * (1 - ax) + image.at(x0 + 1, y0 + 1) * ax;
    return top * (1 - ay) + bottom * ay;
}

// The picture part on the processor: blurred (growing), zoomed and turned about its centre at the offset,
// faded, over the background.
std::vector<Pixel> cpuPicturePart() {
    Image picture(kPictureWidth, kPictureHeight);
    for (int32_t y = 0; y < kPictureHeight; ++y)
        for (int32_t x = 0; x < kPictureWidth; ++x)
            picture(x, y) = pictureAt(x, y);
    const Image blurred = BlurReference::blurPass(picture, int32_t(kBlur), 0, 0);
    const double radians = kAngle * std::numbers::pi / 180;
    const auto c = float(std::cos(radians)), s = float(std::sin(radians));
    const auto scale = float(kZoom / 100);
    const auto alpha = float(1 - kTransparency / 100);
    const Pixel background{kBackground[0] / 255.0f, kBackground[1] / 255.0f, kBackground[2] / 255.0f, 1};
    std::vector<Pixel> out;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const auto dx = float(x + 0.5 - (kWidth / 2.0 + kOffset));
            const auto dy = float(y + 0.5 - (kHeight / 2.0 + kOffset));
            // Turned clockwise on the screen, whose y points down: the inverse turn.
            const float u = (c * dx + s * dy) / scale + float(blurred.width) / 2;
            const float v = (-s * dx + c * dy) / scale + float(blurred.height) / 2;
            const Pixel p = bilinear(blurred, u, v);
            const float keep = 1 - alpha * p.a;
            out.push_back({p.r * alpha + background.r * keep, p.g * alpha + background.g * keep,
                           p.b * alpha + background.b * keep, 1});
        }
    }
    return out;
}

class ReferenceCompositeTest : public ObjectSceneFixture {
protected:
    void SetUp() override {
        startServices();
        caches.emplace(settings);
        scene().width = kWidth;
        scene().height = kHeight;
        scene().videoRate = 30;
        scene().videoScale = 1;
        startWorker("33177600");
    }
    void TearDown() override {
        stopWorker();
        caches.reset();
        stopServices();
    }

    // A worker of that many frame lanes on that many devices; 0 lanes lets it choose.
    void useLanes(int32_t threads, int32_t devices) {
        stopWorker();
        // A document of its own for each worker: the worker stores its settings back when it goes.
        lanes = std::make_unique<System::IniFile>();
        lanes->loadMemory("[Render.video]\nFrameThreads=" + std::to_string(threads) +
                          "\nFrameDevices=" + std::to_string(devices) + "\n");
        worker = std::make_unique<Render::RenderVideoWorker>(*edit, MediaGpu::service(), *lanes, systemConf,
                                                             styleConf);
        EXPECT_EQ(worker->frameDevices(), uint32_t(devices));
    }

    void place(int32_t layer, Edit::EffectList effects) {
        Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene(), layer, 0, 300);
        object->effects = std::move(effects);
        scene().updateLayerObjects();
    }

    static std::shared_ptr<VideoOutput> output() {
        auto output = std::make_shared<VideoOutput>();
        output->createCommonResource();
        return output;
    }

    std::u16string writePicture() {
        std::vector<Pixel> pixels;
        for (int32_t y = 0; y < kPictureHeight; ++y)
            for (int32_t x = 0; x < kPictureWidth; ++x)
                pixels.push_back(pictureAt(x, y));
        const std::vector<uint8_t> bytes = bgraBytes(pixels);
        const std::u16string path = folder.wide("picture.png");
        images.saveToFile(path, bytes.data(), kPictureWidth, kPictureHeight, kPictureWidth * 4,
                          Media::ImagePixelFormat::Pbgra32, Media::ImageContainer::Png, std::nullopt);
        return path;
    }

    void buildComposite() {
        auto background = std::make_shared<FigureLoad>();
        background->figure.value = 0; // "背景"
        background->color.red = kBackground[0];
        background->color.green = kBackground[1];
        background->color.blue = kBackground[2];
        place(0, {background, output()});

        auto picture = std::make_shared<ImageLoad>();
        picture->file.path = writePicture();
        auto blur = std::make_shared<BokashiFilter>();
        blur->createCommonResource();
        blur->range.storeValue(kBlur, 0);
        auto shown = output();
        shown->x.storeValue(kOffset, 0);
        shown->y.storeValue(kOffset, 0);
        shown->zoom.storeValue(kZoom, 0);
        shown->angleZ.storeValue(kAngle, 0);
        shown->transparency.storeValue(kTransparency, 0);
        place(1, {picture, shown, blur});

        auto title = std::make_shared<TextInput>();
        title->text.text = u"Zelto";
        title->size.storeValue(96, 0);
        title->decoration.value = 3; // "縁取り文字"
        place(2, {title, output()});
    }

    Media::ImageService images;
    Render::StillImageInput input;
    std::optional<Cache::CacheService> caches;
    std::unique_ptr<System::IniFile> lanes; // outlives the worker made from it
};

std::u16string expectedPath() {
    const std::string path = std::string(ZELTO_OBJECTS_DATA) + "/composite.png";
    return {path.begin(), path.end()};
}

// The share of pixels whose every channel is within `tolerance` bytes of the expected picture's.
double shareWithin(const std::vector<Pixel>& frame, const Media::ImageBuffer& expected, int tolerance) {
    size_t close = 0;
    for (uint32_t y = 0; y < expected.height; ++y) {
        const uint8_t* row = expected.row(y);
        for (uint32_t x = 0; x < expected.width; ++x) {
            const Pixel& p = frame[size_t(y) * kWidth + x];
            const std::array<float, 4> got = {p.r, p.g, p.b, p.a};
            bool within = true;
            for (int channel = 0; channel < 4; ++channel)
                within =
                    within && std::abs(int(toByte(got[channel])) - int(row[x * 4 + channel])) <= tolerance;
            close += within ? 1 : 0;
        }
    }
    return double(close) / double(expected.width * expected.height);
}

// Frame 0 decodes and uploads the picture; frame 15 copies the cached texture of the same device (each
// device uploads its own). The scene holds still, so both frames are held to the one expected picture.
TEST_F(ReferenceCompositeTest, FramesMatchTheExpectedPicturesAndThePictureIsUploadedOnce) {
    useLanes(0, 1);
    buildComposite();
    const bool update = std::getenv("ZELTO_UPDATE_EXPECTED") != nullptr;
    const std::vector<Pixel> cpu = cpuPicturePart();
    for (int32_t frame : {0, 15}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        log.clear();
        const std::vector<Pixel> pixels = render(frame);
        ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
        EXPECT_EQ(log.of(System::Log::Type::Error), std::vector<std::string>{});
        EXPECT_EQ(caches->imageCache().decodeCount(), 1u);
        EXPECT_EQ(caches->vramCache().uploadCount(), 1u);
        if (update && frame == 0) {
            const std::vector<uint8_t> bytes = bgraBytes(pixels);
            images.saveToFile(expectedPath(), bytes.data(), kWidth, kHeight, kWidth * 4,
                              Media::ImagePixelFormat::Pbgra32, Media::ImageContainer::Png, std::nullopt);
        }
        const std::shared_ptr<Media::ImageBuffer> expected = images.loadFromFile(expectedPath());
        ASSERT_TRUE(expected);
        ASSERT_EQ(expected->width, uint32_t(kWidth));
        ASSERT_EQ(expected->height, uint32_t(kHeight));
        EXPECT_GE(shareWithin(pixels, *expected, 2), 0.995);

        // Above and below the title's band, against the processor's steps; the generous share allows for
        // the sampling at the picture's rim.
        size_t compared = 0, close = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                if (std::abs(y - kHeight / 2) < 70)
                    continue;
                const Pixel& got = pixels[size_t(y) * kWidth + x];
                const Pixel& want = cpu[size_t(y) * kWidth + x];
                ++compared;
                const float worst =
                    std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
                close += worst <= 6 / 255.0f ? 1 : 0;
            }
        }
        EXPECT_GE(double(close) / double(compared), 0.98) << compared << " pixels compared";
    }
}

// The composite with a noisy figure over it rendered on several lanes, with one device or several, each
// lane its own included: every frame is the frame one lane renders, though each device uploads the picture
// and makes the noise tables anew.
TEST_F(ReferenceCompositeTest, AnyLanesOnAnyDevicesRenderTheSameFrames) {
    buildComposite();
    auto figure = std::make_shared<FigureLoad>();
    figure->figure.value = 1;
    auto noise = std::make_shared<Effect::NoiseFilter>();
    noise->createCommonResource();
    noise->kind.value = Effect::NoiseFilter::shuffledKind;
    place(3, {figure, output(), noise});
    auto smooth = std::make_shared<FigureLoad>();
    smooth->figure.value = 1;
    auto smoothNoise = std::make_shared<Effect::NoiseFilter>();
    smoothNoise->createCommonResource();
    auto moved = output();
    moved->x.storeValue(-200, 0);
    place(4, {smooth, moved, smoothNoise});
    constexpr int32_t frames = 6;
    const auto renderAtOnce = [&](int32_t threads, int32_t devices) {
        useLanes(threads, devices);
        std::vector<std::future<std::vector<Pixel>>> rendered;
        for (int32_t frame = 0; frame < frames; ++frame) {
            auto promise = std::make_shared<std::promise<std::vector<Pixel>>>();
            rendered.push_back(promise->get_future());
            worker->requestRenderingFrame(
                Render::RenderTaskType::Export, frame,
                [promise](int32_t, Media::RenderBuffer& buffer, Anchor::AnchorList&, bool failed) {
                    EXPECT_FALSE(failed);
                    promise->set_value(MediaGpu::read(buffer));
                });
        }
        std::vector<std::vector<Pixel>> pixels;
        for (auto& frame : rendered)
            pixels.push_back(frame.get());
        return pixels;
    };
    const std::vector<std::vector<Pixel>> alone = renderAtOnce(1, 1);
    const struct { int32_t threads, devices; } cases[] = {{2, 2}, {4, 1}, {4, 2}, {4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " lanes on " << c.devices << " devices");
        const std::vector<std::vector<Pixel>> pixels = renderAtOnce(c.threads, c.devices);
        ASSERT_EQ(pixels.size(), alone.size());
        for (size_t frame = 0; frame < pixels.size(); ++frame) {
            ASSERT_EQ(pixels[frame].size(), alone[frame].size());
            EXPECT_EQ(
                std::memcmp(pixels[frame].data(), alone[frame].data(), pixels[frame].size() * sizeof(Pixel)),
                0)
                << "frame " << frame;
        }
    }
    stopWorker();
    EXPECT_EQ(log.of(System::Log::Type::Error), std::vector<std::string>{});
}

} // namespace
