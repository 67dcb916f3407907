// Scripts against the C++ they stand for, per Lua library, in one run:
// - 10,000 objects whose X and Y follow a movement script computing a straight line, against the
//   built-in "直線移動": every value of one frame, then the whole export frame through the render worker;
// - a custom object drawing 10,000 particles of 16 × 16 with obj.draw each, then with one obj.drawpoly,
//   against a C++ input drawing the same; the polygon row is split by a script building the same tables
//   without drawing them.
// Each figure is the median of 20 passes; the ratio is script time over C++ time. Arguments choose the
// parts to run ("values", "frame", "particles"); without any, all three run.
#include "BenchClock.h"
#include "BenchRender.h"
#include "BenchShaders.h"
#include "YuvSections.h"
#include "core/IniFile.h"
#include "effect/BuiltinEffect.h"
#include "effect/MovementLookup.h"
#include "effect/ScriptMovement.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "objects/InputPicture.h"
#include "objects/OutputEffects.h"
#include "objects/ScriptInput.h"
#include "render/RenderObject.h"
#include "render/RenderVideoWorker.h"
#include "script/LuaScript.h"
#include "script/ScriptPluginService.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t width = 1920, height = 1080;
constexpr int passes = 20;
constexpr int objectCount = 10000;
constexpr int particleCount = 10000;
constexpr int32_t lastFrame = 99, shownFrame = 37;

// Straight from the value at the section's start to the one at its end, as "直線移動" without easing.
constexpr const char* straightLine = R"(local at = obj.getpoint("index")
local section = math.floor(at)
local from = obj.getpoint(section)
return from + (obj.getpoint(section + 1) - from) * (at - section)
)";

// The particles in a grid of 100 columns, 18 pixels apart across and 10 down.
float particleX(int i) {
    return float(i % 100) * 18.0f - 891.0f;
}
float particleY(int i) {
    return float(i / 100) * 10.0f - 495.0f;
}

constexpr const char* drawEach = R"(obj.load("plane", 16, 16, 0xffffff)
for i = 0, 9999 do
  obj.draw((i % 100) * 18 - 891, math.floor(i / 100) * 10 - 495)
end
)";

constexpr const char* drawOnce = R"(obj.load("plane", 16, 16, 0xffffff)
local quads = {}
for i = 0, 9999 do
  local x, y = (i % 100) * 18 - 891, math.floor(i / 100) * 10 - 495
  quads[i + 1] = {x - 8, y - 8, 0, x + 8, y - 8, 0, x + 8, y + 8, 0, x - 8, y + 8, 0,
                  0, 0, 16, 0, 16, 16, 0, 16}
end
obj.drawpoly(quads)
)";

// The same tables without the draw: what the script itself costs of the row above.
constexpr const char* buildOnly = R"(obj.load("plane", 16, 16, 0xffffff)
local quads = {}
for i = 0, 9999 do
  local x, y = (i % 100) * 18 - 891, math.floor(i / 100) * 10 - 495
  quads[i + 1] = {x - 8, y - 8, 0, x + 8, y - 8, 0, x + 8, y + 8, 0, x - 8, y + 8, 0,
                  0, 0, 16, 0, 16, 16, 0, 16}
end
)";

// A 16 × 16 white plane, as obj.load("plane", 16, 16, 0xffffff) makes it.
Media::RenderBufferPtr plane() {
    auto picture = std::make_unique<Media::ResourceBuffer>(16, 16);
    const float white[4] = {1, 1, 1, 1};
    picture->clear(white);
    return Effect::toRenderBuffer(std::move(picture));
}

// The object's picture: a plane of 16 × 16.
class PlaneInput : public Effect::BuiltinEffect<PlaneInput> {
public:
    ZELTO_EFFECT_HEAD(u"平面計測", 0x0101, 1, u"計測")

    Media::RenderBufferPtr inputVideo(Render::RenderObject&) override { return plane(); }
};

// What the particle scripts do, in C++: the plane placed through the object's output once per particle,
// or every particle's quad in one list; or nothing, for the frame's own cost.
class ParticleInput : public Effect::BuiltinEffect<ParticleInput> {
public:
    ZELTO_EFFECT_HEAD(u"粒子計測", 0x0101, 1, u"計測")

    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override {
        Media::RenderBufferPtr image = plane();
        if (drawing == Drawing::None)
            return nullptr;
        if (drawing == Drawing::Polygons) {
            auto list = std::make_shared<Media::VertexListQuadPosUv>();
            list->vertices.reserve(size_t(particleCount) * 4);
            for (int i = 0; i < particleCount; ++i) {
                const float x = particleX(i), y = particleY(i);
                list->vertices.push_back({x - 8, y - 8, 0, 0, 0, 1, 0});
                list->vertices.push_back({x + 8, y - 8, 0, 1, 0, 1, 0});
                list->vertices.push_back({x + 8, y + 8, 0, 1, 1, 1, 0});
                list->vertices.push_back({x - 8, y + 8, 0, 0, 1, 1, 0});
            }
            Render::RenderObject copy = render;
            copy.vertexList = std::move(list);
            copy.output(image.get());
        } else {
            for (int i = 0; i < particleCount; ++i) {
                Render::RenderObject copy = render;
                copy.view.x += particleX(i);
                copy.view.y += particleY(i);
                copy.output(image.get());
            }
        }
        return nullptr;
    }

    enum class Drawing { Each, Polygons, None } drawing = Drawing::Each;
};

std::shared_ptr<Effect::VideoOutput> videoOutput() {
    auto output = std::make_shared<Effect::VideoOutput>();
    output->createCommonResource();
    return output;
}

// Objects on layers 0 .. count-1 moving in straight lines across the frame; their X and Y items.
std::vector<Effect::EffectItemNumber*> fillMovingScene(Edit::Scene& scene, int count) {
    scene.clearLayers();
    std::vector<Effect::EffectItemNumber*> items;
    for (int layer = 0; layer < count; ++layer) {
        const Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene, layer, 0, lastFrame);
        auto output = videoOutput();
        const int column = layer % 100, row = layer / 100;
        char text[96];
        std::snprintf(text, sizeof text, "%d,%d,直線移動,0", column * 18 - 891, 891 - column * 18);
        output->x.fromString(text);
        std::snprintf(text, sizeof text, "%d,%d,直線移動,0", row * 10 - 495, row * 5 - 250);
        output->y.fromString(text);
        items.push_back(&output->x);
        items.push_back(&output->y);
        object->effects = {std::make_shared<PlaneInput>(), output};
    }
    scene.updateLayerObjects();
    return items;
}

// The render heads of the items' objects at one frame, as the render section makes them.
std::vector<Edit::ObjectFrame> headsAt(const Edit::Scene& scene, int count, int32_t frame) {
    std::vector<Edit::ObjectFrame> heads;
    for (int layer = 0; layer < count; ++layer) {
        Render::RenderObject head;
        head.scene = &scene;
        head.layer = layer;
        head.frame = frame;
        head.time = frame;
        head.setObject(scene.findActiveObject(layer, frame, Effect::kMediaVideo));
        heads.push_back(head);
    }
    return heads;
}

void setMovement(const std::vector<Effect::EffectItemNumber*>& items, const Effect::MovementBase& movement) {
    for (Effect::EffectItemNumber* item : items)
        item->movement = &movement;
}

double valuesPass(const std::vector<Effect::EffectItemNumber*>& items,
                  const std::vector<Edit::ObjectFrame>& heads, std::vector<double>& values) {
    values.clear();
    for (size_t i = 0; i < items.size(); ++i)
        values.push_back(items[i]->getValue(heads[i / 2]));
    return values.back();
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

void printRow(const char* what, double script, double builtin, double aim) {
    const double ratio = script / builtin;
    std::printf("    %-34s %9.3f ms  against %9.3f ms  %6.2fx  (aim <= %.1fx)%s\n", what, script, builtin,
                ratio, aim, ratio <= aim ? "" : "  OFF AIM");
}

bool installed(const Plugin::LuaBase& language) {
    const std::string file(language.libraryFile().begin(), language.libraryFile().end());
    void* handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

int main(int argc, char** argv) {
    const auto wanted = [&](const char* part) {
        if (argc < 2)
            return true;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], part) == 0)
                return true;
        return false;
    };
    const bool runValues = wanted("values"), runFrame = wanted("frame"), runParticles = wanted("particles");
    System::IniFile settings, options, style;
    options.loadMemory(std::string("[Config]\nShadowBufferSize=2048\nTemporaryImageCacheSize=33177600\n") +
                       benchYuvSections);
    style.loadMemory("[Color]\nClippingObjectMask=FF204060\n");
    Media::Direct3DService service(settings, options);
    const Bench::ShaderLists lists;
    Plugin::ScriptPluginService languages;
    Edit::EditService edit;
    Edit::Scene& scene = *edit.currentScene();
    scene.width = width;
    scene.height = height;
    Render::RenderVideoWorker worker(edit, service, settings, options, style);

    std::printf("Script benchmark on %s, %dx%d, median of %d passes\n", service.device->info().name.c_str(),
                width, height, passes);
    std::printf("  load average %.1f on %u cores\n", Bench::loadAverage(),
                std::thread::hardware_concurrency());

    const Effect::MovementBase& builtin = Effect::MovementLookup::current().findMovement(u"直線移動");
    const std::vector<Effect::EffectItemNumber*> items = fillMovingScene(scene, objectCount);
    const std::vector<Edit::ObjectFrame> heads = headsAt(scene, objectCount, shownFrame);
    const auto framePass = [&] { Bench::renderFrames(worker, shownFrame, 1, 1); };
    std::vector<double> expected, values;
    setMovement(items, builtin);
    valuesPass(items, heads, expected);
    const double builtinValues =
        runValues ? Bench::medianMilliseconds([&] { valuesPass(items, heads, values); }, passes) : 0;
    const double builtinFrame = runFrame ? Bench::medianMilliseconds(framePass, passes) : 0;

    struct Language {
        const char* name;
        std::shared_ptr<Plugin::LuaBase> language;
        double values = 0, difference = 0, frame = 0, draws = 0, polygons = 0, tables = 0;
    };
    std::vector<Language> languagesRun;
    for (const char* name : {"lua", "luaJIT"}) {
        auto language = std::dynamic_pointer_cast<Plugin::LuaBase>(languages.findScriptPlugin(name));
        if (language && installed(*language))
            languagesRun.push_back({name, std::move(language)});
        else
            std::printf("  %s: not installed\n", name);
    }
    for (Language& run : languagesRun) {
        const Effect::ScriptMovement scripted(u"直線移動(計測)", straightLine, languages, run.language);
        setMovement(items, scripted);
        valuesPass(items, heads, values);
        run.difference = largestDifference(values, expected);
        if (runValues)
            run.values = Bench::medianMilliseconds([&] { valuesPass(items, heads, values); }, passes);
        if (runFrame)
            run.frame = Bench::medianMilliseconds(framePass, passes);
        setMovement(items, builtin);
    }

    scene.clearLayers();
    auto particles = std::make_shared<ParticleInput>();
    Edit::LayerObjectManager::addObject(scene, 0, 0, lastFrame)->effects = {particles, videoOutput()};
    scene.updateLayerObjects();
    const double builtinDraws = runParticles ? Bench::medianMilliseconds(framePass, passes) : 0;
    particles->drawing = ParticleInput::Drawing::Polygons;
    const double builtinPolygons = runParticles ? Bench::medianMilliseconds(framePass, passes) : 0;
    particles->drawing = ParticleInput::Drawing::None;
    const double emptyFrame = runParticles ? Bench::medianMilliseconds(framePass, passes) : 0;
    for (Language& run : languagesRun) {
        if (!runParticles)
            break;
        for (const auto& [source, time] :
             {std::pair{drawEach, &run.draws}, std::pair{drawOnce, &run.polygons},
              std::pair{buildOnly, &run.tables}}) {
            auto custom = std::make_shared<Effect::ScriptInput>(u"粒子");
            custom->createCommonResource();
            custom->setScript({u"粒子", source}, u"", nullptr, run.name);
            scene.clearLayers();
            Edit::LayerObjectManager::addObject(scene, 0, 0, lastFrame)->effects = {custom, videoOutput()};
            scene.updateLayerObjects();
            *time = Bench::medianMilliseconds(framePass, passes);
        }
    }

    for (const Language& run : languagesRun) {
        const std::u16string& information = run.language->information();
        std::printf("  %s (%s)\n", run.name, std::string(information.begin(), information.end()).c_str());
        if (runValues) {
            printRow("values of one frame (20,000)", run.values, builtinValues, 10);
            std::printf("      %.3f us a value against %.3f us; largest difference %.2g\n",
                        run.values * 1000.0 / double(items.size()),
                        builtinValues * 1000.0 / double(items.size()), run.difference);
        }
        if (runFrame)
            printRow("export frame, 10,000 objects", run.frame, builtinFrame, 1.5);
        if (runParticles) {
            printRow("10,000 particles, obj.draw each", run.draws, builtinDraws, 1.3);
            printRow("10,000 particles, one obj.drawpoly", run.polygons, builtinPolygons, 1.5);
            // Past a frame drawing nothing: the script building its tables without drawing them, the C++
            // frame's drawing, and what is left, the host reading the tables.
            const double draw = builtinPolygons - emptyFrame, tables = run.tables - emptyFrame;
            std::printf(
                "      split: script builds tables %.3f ms, host reads them %.3f ms, draw %.3f ms, frame "
                "%.3f ms\n",
                tables, run.polygons - emptyFrame - tables - draw, draw, emptyFrame);
        }
    }
    return 0;
}
