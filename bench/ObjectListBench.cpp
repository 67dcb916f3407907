// The object list pane of 300 × 800 over 100,000 objects on 1,000 layers with gaps, refreshed at 600 cursor
// steps: the mean and longest refresh (collection, rows, layout and paint), apart for the steps that reuse
// the rows and those that make them anew, as a ratio to one walk over every object of the scene.
#include "BenchClock.h"
#include "BenchPane.h"
#include "controls/WindowMouseService.h"
#include "core/EventService.h"
#include "core/FileName.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "effect/EffectBase.h"
#include "effect/EffectItems.h"
#include "effect/EffectService.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "panes/ObjectListPane.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Scene.h"
#include "timeline/UndoService.h"

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t paneWidth = 300, paneHeight = 800;
constexpr int32_t layers = 1000, objectsPerLayer = 125, steps = 600, stepFrames = 7;
// Every fifth layer stays empty; on the others an object of 200 frames starts every 240 frames, the
// layers in four phases, so that the number of rows changes only now and then.
constexpr int32_t objectFrames = 200, objectPitch = 240, phase = 60;
constexpr double frameBudget = 8.0;

class BenchEffect : public Effect::EffectBase {
public:
    BenchEffect(const char16_t* name, uint16_t type, uint8_t usage)
        : EffectBase(name, type, usage, u"ベンチ") {}
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<BenchEffect>(name(), typeWord(), usage());
    }
    Effect::EffectItemLayerRange& getLayerRange() override { return range; }
    // The control's range; the other kinds never ask for it.
    Effect::EffectItemLayerRange range{itemList(), u"対象レイヤー数", 0, 0, 0, 100};
};

struct EffectKind {
    const char16_t* name;
    uint16_t type;
    uint8_t usage;
};

// Inputs of both media, a filter and a control, with the outputs the inputs need.
constexpr EffectKind effectKinds[] = {
    {u"画像ファイル", 0x0101, 1}, {u"音声ファイル", 0x0201, 2}, {u"動画ファイル", 0x0301, 3},
    {u"ぼかし", 0x0103, 1},       {u"グループ制御", 0x0304, 3}, {u"標準描画", 0x0102, 1},
    {u"基本出力", 0x0102, 1},     {u"映像再生", 0x0302, 3},     {u"音声再生", 0x0202, 2},
};
constexpr const char16_t* listedKinds[] = {u"画像ファイル", u"音声ファイル", u"動画ファイル", u"ぼかし",
                                           u"グループ制御"};

bool layerUsed(int32_t layer) {
    return layer % 5 != 4;
}

void fillScene(Edit::Scene& scene) {
    int32_t made = 0;
    for (int32_t layer = 0; layer < layers; ++layer) {
        if (!layerUsed(layer))
            continue;
        const int32_t offset = (layer % 4) * phase;
        for (int32_t i = 0; i < objectsPerLayer; ++i, ++made) {
            const int32_t start = offset + i * objectPitch;
            Edit::LayerObjectManager::createObject(scene, listedKinds[made % std::size(listedKinds)], layer,
                                                   start, start + objectFrames - 1);
        }
    }
    scene.updateLayerObjects();
}

// Touches every object and its first effect, as a pass over the whole scene would.
int64_t walkObjects(const Edit::Scene& scene) {
    int64_t sum = 0;
    for (const auto& [index, slot] : scene.layerSlots())
        for (const Edit::ObjectHandle& object : slot->objects)
            sum += object->start + object->effects.front()->kind();
    return sum;
}

struct Figures {
    std::vector<double> times;
    double mean() const {
        double total = 0;
        for (double time : times)
            total += time;
        return times.empty() ? 0 : total / double(times.size());
    }
    double longest() const { return times.empty() ? 0 : *std::max_element(times.begin(), times.end()); }
};

void printFigures(const char* what, const Figures& figures, double walk, double aim) {
    std::printf("  %s: %zu refreshes, mean %.3f ms (%.1fx), longest %.3f ms (%.1fx), aim <= %.0fx\n", what,
                figures.times.size(), figures.mean(), figures.mean() / walk, figures.longest(),
                figures.longest() / walk, aim);
}

int run() {
    Bench::ScratchFolder folder;
    std::filesystem::create_directories(folder.path() / "install/data");
    std::filesystem::copy_file(ZELTO_STYLE_FILE, folder.path() / "install/style.conf");
    System::FileName::initializeVariableList(System::toWideString((folder.path() / "install").string()),
                                             System::toWideString((folder.path() / "home").string()));
    Setting::SettingService settings;
    Bench::BenchUiThread ui;
    Event::EventService events(ui);
    Effect::EffectService registry([](Effect::EffectService& service) {
        for (const EffectKind& kind : effectKinds)
            service.registerEffect("BenchEffect", [kind] {
                return std::make_shared<BenchEffect>(kind.name, kind.type, kind.usage);
            });
    });
    Undo::UndoService undo;
    Edit::EditService edit;

    Media::Direct2DService direct2d;
    Media::ImageService images;
    Media::WindowPicture picture{paneWidth, paneHeight};
    Media::RenderTarget root{picture};
    Window::WindowResourceSet resources{root};
    Bench::Devices devices;
    Window::WindowMouseService router{devices};
    Bench::HeadlessWindow window;
    Bench::PaneWindowService service{window, root, resources, {0, 0, paneWidth, paneHeight}};

    Edit::Scene& scene = *edit.currentScene();
    fillScene(scene);
    Component::ObjectListComponent pane;
    pane.updateRect(false);
    pane.setShow(true);
    pane.procMove();
    // Shown, the pane is painted once by its window before any step: the bitmaps and names it loads then
    // are no part of a refresh.
    pane.procPaint();

    int64_t sink = 0;
    const double walk = Bench::medianMilliseconds([&] { sink += walkObjects(scene); });
    Figures reused, remade;
    size_t listed = 0;
    for (int32_t step = 0; step < steps; ++step) {
        const Component::ObjectButtonControl* before =
            pane.rows().empty() ? nullptr : pane.rows().front().get();
        const auto start = std::chrono::steady_clock::now();
        edit.setCurrentFrame(objectPitch + step * stepFrames);
        const double time =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const bool same = !pane.rows().empty() && pane.rows().front().get() == before;
        (same ? reused : remade).times.push_back(time);
        listed = std::max(listed, pane.rows().size());
    }
    const double longest = std::max(reused.longest(), remade.longest());
    std::printf("object list refresh, %dx%d pane, %d objects on %d layers, %d cursor steps, up to %zu rows\n",
                paneWidth, paneHeight, layers / 5 * 4 * objectsPerLayer, layers, steps, listed);
    std::printf("  one walk over every object: %.3f ms (sum %lld)\n", walk, static_cast<long long>(sink));
    printFigures("rows reused", reused, walk, 3);
    printFigures("rows made anew", remade, walk, 20);
    std::printf("  longest refresh %.3f ms (aim <= %.0f ms), load average %.2f\n", longest, frameBudget,
                Bench::loadAverage());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return run();
}
