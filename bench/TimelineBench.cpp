// The timeline pane of 1920 × 1080 in the style's own colours, 45 rows full of 10,000 named bars, painted
// whole offscreen: the median time of a full paint as a ratio to a single-thread memcpy of the pane's
// picture, with the machine's load beside it.
#include "BenchClock.h"
#include "BenchPane.h"
#include "controls/WindowClient.h"
#include "controls/WindowMouseService.h"
#include "controls/WindowResourceSet.h"
#include "core/EventService.h"
#include "core/FileName.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "core/Timer.h"
#include "core/UiThread.h"
#include "effect/EffectBase.h"
#include "effect/EffectService.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "media/RenderTarget.h"
#include "media/TextFormat.h"
#include "panes/EditComponent.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Scene.h"
#include "timeline/UndoService.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t paneWidth = 1920, paneHeight = 1080;
constexpr int32_t rows = 45, bars = 10000;
// A bar of 7 frames and a frame of gap at one pixel per frame: 223 bars fill the 1,784-pixel object area.
constexpr int32_t barFrames = 7, barPitch = 8;

// The style's [Layout] sizes that fit 45 rows of 23 pixels between the time gauge and the scroll bar.
const std::vector<std::pair<std::string, std::string>> layout = {
    {"TimeGaugeHeight", "29"}, {"LayerHeaderWidth", "120"}, {"LayerHeight", "23"}, {"ScrollBarSize", "16"}};

// The application's style file with the layout sizes above in place of its own.
std::string benchStyle() {
    std::ifstream in(ZELTO_STYLE_FILE);
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        for (const auto& [key, value] : layout)
            if (line.rfind(key + "=", 0) == 0)
                line = key + "=" + value;
        out << line << '\n';
    }
    return out.str();
}

// The image input, whose name on the bar is its own, and the drawing and output that come after it.
class NamedBarEffect : public Effect::EffectBase {
public:
    NamedBarEffect(const char16_t* name, uint16_t type) : EffectBase(name, type, 1, u"ベンチ") {}
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<NamedBarEffect>(name(), typeWord());
    }
    std::u16string getDisplayName() const override { return label.empty() ? name() : label; }
    std::u16string label;
};

// The bars row by row, left to right, each named by its number.
void fillScene(Edit::Scene& scene) {
    for (int32_t i = 0; i < bars; ++i) {
        const int32_t start = (i / rows) * barPitch;
        Edit::ObjectHandle& object = Edit::LayerObjectManager::createObject(scene, u"画像ファイル", i % rows,
                                                                            start, start + barFrames - 1);
        static_cast<NamedBarEffect&>(*object->effects.front()).label =
            u"バー " + System::toWideString(std::to_string(i + 1));
    }
    scene.updateLayerObjects();
}

double memcpyMilliseconds(const Canvas::Surface& surface) {
    const size_t bytes = size_t(surface.pitch()) * surface.height();
    std::vector<uint8_t> target(bytes);
    return Bench::medianMilliseconds([&] { std::memcpy(target.data(), surface.bits(), bytes); });
}

int run() {
    Bench::ScratchFolder folder;
    std::filesystem::create_directories(folder.path() / "install/data");
    std::ofstream(folder.path() / "install/style.conf", std::ios::binary) << benchStyle();
    System::FileName::initializeVariableList(System::toWideString((folder.path() / "install").string()),
                                             System::toWideString((folder.path() / "home").string()));
    Setting::SettingService settings;
    Bench::BenchUiThread ui;
    Event::EventService events(ui);
    Effect::EffectService registry([](Effect::EffectService& service) {
        for (const char16_t* name : {u"画像ファイル", u"標準描画", u"基本出力"}) {
            const uint16_t type = name == std::u16string_view(u"画像ファイル") ? 0x0101 : 0x0102;
            service.registerEffect("NamedBarEffect",
                                   [name, type] { return std::make_shared<NamedBarEffect>(name, type); });
        }
    });
    Undo::UndoService undo;
    Edit::EditService edit;

    Media::Direct2DService direct2d;
    Media::ImageService images;
    Media::WindowPicture picture{paneWidth, paneHeight};
    Media::RenderTarget root{picture};
    Window::WindowResourceSet resources{root};
    Resource::TextFormatList formats;
    Bench::Devices devices;
    Window::WindowMouseService router{devices};
    Bench::HeadlessWindow window;
    Bench::PaneWindowService service{window, root, resources, {0, 0, paneWidth, paneHeight}};

    fillScene(*edit.currentScene());
    Component::EditComponent pane(formats);
    pane.updateRect(false);
    pane.procMove();
    // Every bar must lie in the view, or the figure would leave some of them out.
    const int32_t lastFrame = ((bars - 1) / rows) * barPitch + barFrames;
    if (pane.visibleLayerCount < rows || pane.visibleFrameCount < lastFrame) {
        std::fprintf(stderr, "the view shows %d rows and %d frames, not %d and %d\n", pane.visibleLayerCount,
                     pane.visibleFrameCount, rows, lastFrame);
        return 1;
    }

    const double paint = Bench::medianMilliseconds([&] { pane.procPaint(); });
    const double copy = memcpyMilliseconds(picture.surface());
    std::printf("timeline full paint, %dx%d, %d rows, %d named bars: %.2f ms\n", paneWidth, paneHeight, rows,
                bars, paint);
    std::printf("  memcpy of the pane's picture: %.3f ms\n", copy);
    std::printf("  ratio: %.1fx (aim <= 50x), load average %.2f\n", paint / copy, Bench::loadAverage());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return run();
}
