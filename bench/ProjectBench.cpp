// Saves and loads a generated project of 10 scenes x 100 layers x 100 objects with three effects each
// and prints the times, the file size, the rate of reading the bytes alone and the peak memory.
// An argument sets the objects per layer instead (10 makes a project small enough to profile).
// Then compares loading 20,000 objects on one layer with loading them spread over 200 layers.

#include "core/IniFile.h"
#include "core/Text.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/EffectService.h"
#include "timeline/EffectManager.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Builds a large project in memory, saves it, and then times three ways of going through the same
// file: raw bytes, ini parsing alone, and a full load. The effects are registered first, because
// fill takes its effects and movement from the service. Both the built and the loaded project stay
// alive until the figures are printed, so the peak memory covers the two together. They are
// cleared before loadSpread writes and loads its own smaller projects in the same scratch folder.
constexpr int kScenes = 10;
constexpr int kLayers = 100;
// The default of 100 gives 10 * 100 * 100 = 100,000 objects; main's argument replaces this factor
// only.
constexpr int kObjects = 100;

// An effect with the kinds of items real effects carry: numbers with movements, a text and a file.
class BenchEffect : public Effect::EffectBase {
public:
    BenchEffect(const char16_t* name, uint16_t type, uint8_t usage) : EffectBase(name, type, usage, u"") {}
    std::shared_ptr<EffectBase> clone() const override {
        // Makes a new object instead of copying this one, so its items are built on its own
        // itemList(). Only name, type and usage are carried over here; the items start at their
        // defaults.
        return std::make_shared<BenchEffect>(name(), typeWord(), usage());
    }

    // The items can use itemList() in their initializers because the EffectBase part is
    // constructed before any member.
    Effect::EffectItemNumber x{itemList(), u"X", 0.0, -100000.0, 100000.0, 0.1};
    Effect::EffectItemNumber y{itemList(), u"Y", 0.0, -100000.0, 100000.0, 0.1};
    Effect::EffectItemNumber zoom{itemList(), u"拡大率", 100.0, 0.0, 5000.0, 0.01};
    Effect::EffectItemText text{itemList(), u"テキスト"};
    Effect::EffectItemFile file{itemList(), u"ファイル", u"*.*"};
};

void registerEffects(Effect::EffectService& service) {
    struct Row {
        const char16_t* name;
        uint16_t type;
        uint8_t usage;
    };
    for (const Row& row :
         {Row{u"画像ファイル", 0x0101, 1}, Row{u"標準描画", 0x0102, 1}, Row{u"ぼかし", 0x0103, 1}}) {
        // The row is captured by value, since the list it comes from is gone after the loop while
        // the factory may run later. The name pointer stays valid because it points to a string
        // literal.
        service.registerEffect(
            "BenchEffect", [row] { return std::make_shared<BenchEffect>(row.name, row.type, row.usage); });
    }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Resident memory now, from /proc/self/statm.
double residentMegabytes() {
    // The first two fields are total and resident size, both in pages: 25,600 resident pages of
    // 4096 bytes give 100 MB. If the file cannot be read, the result is 0.
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1048576.0);
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this in kilobytes. It is the high-water mark of the whole process and does not
    // fall when memory is freed.
    return usage.ru_maxrss;
}

void fill(Edit::Project& project, const Effect::EffectService& service, int objects) {
    const Effect::MovementBase& linear = service.findMovement(u"直線移動");
    for (int s = 0; s < kScenes; ++s) {
        Edit::Scene& scene = *project.findOrCreateScene(s);
        for (int layer = 0; layer < kLayers; ++layer) {
            for (int i = 0; i < objects; ++i) {
                // Objects start every 30 frames and end 24 after their start, so they never
                // overlap on a layer: object 2 has 60 to 84, object 3 starts at 90.
                const Edit::ObjectHandle object = Edit::LayerObjectManager::createObject(
                    scene, u"画像ファイル", layer, i * 30, i * 30 + 24);
                Edit::EffectManager::setFilterEffect(*object, service.findEffect(u"ぼかし"));
                // Cuts the object at the middle of its range, for object 2 at frame 72.
                object->createSection(i * 30 + 12, nullptr);
                // The cast is unchecked; it relies on every registered factory making a
                // BenchEffect.
                auto& input = static_cast<BenchEffect&>(*object->effects[0]);
                input.x.setMovement(linear);
                // Comes after the section and the movement are set and before values are stored at
                // indexes 0 and 2, so the value lists are resized for both first.
                Edit::EffectManager::resizeItemValues(*object);
                input.x.storeValue(layer * 1.5, 0);
                input.x.storeValue(i * 2.5, 2);
                // The number makes each text in a layer different, and the line break and Japanese
                // characters give the file format something to encode.
                input.text.text = u"テキスト " + System::toWideString(std::to_string(i)) + u"\n二行目";
                input.file.path = u"/media/clip" + System::toWideString(std::to_string(layer)) + u".png";
            }
        }
        // Called once per scene, after its last object, not for each object created.
        scene.updateLayerObjects();
    }
}

// Seconds to load a one-scene project of `total` objects spread evenly over `layers` layers.
double loadSpread(const std::filesystem::path& folder, int total, int layers) {
    // Both calls use this path, so the second project replaces the first.
    const std::u16string path = System::toWideString((folder / "spread.zep2").string());
    {
        Edit::Project project;
        Edit::Scene& scene = *project.findOrCreateScene(0);
        // Integer division drops a remainder, so `total` should be a multiple of `layers`: 20,000
        // over 200 layers gives 100 on each. The objects lie end to end, 0 to 9, 10 to 19 and so
        // on.
        const int perLayer = total / layers;
        for (int layer = 0; layer < layers; ++layer) {
            for (int i = 0; i < perLayer; ++i)
                Edit::LayerObjectManager::createObject(scene, u"画像ファイル", layer, i * 10, i * 10 + 9);
        }
        scene.updateLayerObjects();
        project.saveProjectFile(path);
        project.clear();
    }
    const auto start = std::chrono::steady_clock::now();
    Edit::Project loaded;
    loaded.loadProjectFile(path);
    // Taken before clear(), so freeing the project is not counted.
    const double seconds = secondsSince(start);
    loaded.clear();
    return seconds;
}

// Run on both the built and the loaded project, so that the two printed counts show whether the
// load brought back every object.
size_t countObjects(const Edit::Project& project) {
    size_t count = 0;
    for (const auto& [id, scene] : project.scenes) {
        for (int32_t i = 0; i < scene->layerCount(); ++i)
            count += scene->getLayer(i).objects.size();
    }
    return count;
}

} // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, which max raises to 1; an argument of 10 makes
    // 10,000 objects.
    const int objects = argc > 1 ? std::max(1, std::atoi(argv[1])) : kObjects;
    Effect::EffectService service(registerEffects);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zelto-project-bench";
    std::filesystem::create_directories(folder);
    const std::u16string path = System::toWideString((folder / "bench.zep2").string());

    auto start = std::chrono::steady_clock::now();
    Edit::Project project;
    fill(project, service, objects);
    const double built = secondsSince(start);
    // Read before saving, so it shows the process with just the built project.
    const double projectMemory = residentMegabytes();

    start = std::chrono::steady_clock::now();
    project.saveProjectFile(path);
    const double saved = secondsSince(start);
    const auto bytes = std::filesystem::file_size(folder / "bench.zep2");

    start = std::chrono::steady_clock::now();
    std::ifstream in(folder / "bench.zep2", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double read = secondsSince(start);

    start = std::chrono::steady_clock::now();
    {
        // The inner block destroys the document before the clock is read, so the time includes
        // freeing it.
        System::IniFile document;
        document.loadFile(path);
    }
    const double iniOnly = secondsSince(start);

    start = std::chrono::steady_clock::now();
    Edit::Project loaded;
    loaded.loadProjectFile(path);
    const double parsed = secondsSince(start);

    std::printf("objects built        %zu in %.3f s, resident %.1f MB\n", countObjects(project), built,
                projectMemory);
    // Rates count a megabyte as 1,000,000 bytes, the memory figures as 1,048,576.
    std::printf("save                 %.3f s, %llu bytes (%.1f MB/s)\n", saved,
                static_cast<unsigned long long>(bytes), bytes / saved / 1e6);
    std::printf("read bytes only      %.3f s (%.1f MB/s, %zu bytes)\n", read, bytes / read / 1e6, raw.size());
    std::printf("load                 %.3f s (%.1f MB/s), %zu objects\n", parsed, bytes / parsed / 1e6,
                countObjects(loaded));
    std::printf("  of which ini parse %.3f s (document built and freed)\n", iniOnly);
    std::printf("load / read          %.1fx\n", parsed / read);
    std::printf("peak memory          %.1f MB\n", peakKilobytes() / 1024.0);
    project.clear();
    loaded.clear();

    // Same object count both times, so a ratio well above 1 means that crowding one layer slows
    // the load: 0.3 s against 0.2 s prints 1.50x.
    const double oneLayer = loadSpread(folder, 20000, 1);
    const double manyLayers = loadSpread(folder, 20000, 200);
    std::printf("20000 objects        %.3f s on 1 layer, %.3f s on 200 layers (%.2fx)\n", oneLayer,
                manyLayers, oneLayer / manyLayers);
    std::filesystem::remove_all(folder);
    return 0;
}
