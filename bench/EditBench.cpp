// Edits one scene of 1,000 layers x 100 objects with gaps (three effects each, every tenth column grouped
// over pairs of layers), with the object at one frame selected on every layer: split there, remove the
// gap left of it (moving it and what follows), delete; each with undo and redo, printed in seconds and
// as a ratio to saving the same project in the same run. An argument sets the objects per layer.

#include "core/Text.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/EffectService.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/EffectManager.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kLayers = 1000;
constexpr int kObjects = 100;
constexpr int kPitch = 30;  // frames from one object's start to the next
constexpr int kLength = 25; // so that 5 frames stay free after each object

class BenchEffect : public Effect::EffectBase {
public:
    BenchEffect(const char16_t* name, uint16_t type, uint8_t usage) : EffectBase(name, type, usage, u"") {}
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<BenchEffect>(name(), typeWord(), usage());
    }

    Effect::EffectItemNumber x{itemList(), u"X", 0.0, -100000.0, 100000.0, 0.1};
    Effect::EffectItemNumber y{itemList(), u"Y", 0.0, -100000.0, 100000.0, 0.1};
    Effect::EffectItemText text{itemList(), u"テキスト"};
};

void registerEffects(Effect::EffectService& service) {
    struct Row {
        const char16_t* name;
        uint16_t type;
        uint8_t usage;
    };
    for (const Row& row :
         {Row{u"画像ファイル", 0x0101, 1}, Row{u"標準描画", 0x0102, 1}, Row{u"ぼかし", 0x0103, 1}}) {
        service.registerEffect(
            "BenchEffect", [row] { return std::make_shared<BenchEffect>(row.name, row.type, row.usage); });
    }
}

double secondsOf(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void fill(Edit::Scene& scene, const Effect::EffectService& service, int objects) {
    const Effect::MovementBase& linear = service.findMovement(u"直線移動");
    std::vector<std::shared_ptr<Edit::Group>> columns(objects);
    for (int layer = 0; layer < kLayers; ++layer) {
        for (int i = 0; i < objects; ++i) {
            const Edit::ObjectHandle object = Edit::LayerObjectManager::createObject(
                scene, u"画像ファイル", layer, i * kPitch, i * kPitch + kLength - 1);
            Edit::EffectManager::setFilterEffect(*object, service.findEffect(u"ぼかし"));
            auto& input = static_cast<BenchEffect&>(*object->effects[0]);
            input.x.setMovement(linear);
            Edit::EffectManager::resizeItemValues(*object);
            input.x.storeValue(i * 2.5, 1);
            if (i % 10 != 0)
                continue;
            if (layer % 2 == 0)
                columns[i] = std::make_shared<Edit::Group>();
            object->setGroup(columns[i]);
        }
    }
    scene.updateLayerObjects();
}

// On every layer, the object standing at the frame.
void selectAt(Edit::Scene& scene, int32_t frame) {
    scene.clearSelection();
    for (int layer = 0; layer < kLayers; ++layer) {
        if (const Edit::ObjectHandle& object = scene.getLayer(layer).findObject(frame))
            scene.selectObject(object);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int objects = argc > 1 ? std::max(2, std::atoi(argv[1])) : kObjects;
    Effect::EffectService service(registerEffects);
    Undo::UndoService undo;
    Edit::EditService edit;
    Edit::Scene& scene = *edit.currentScene();
    fill(scene, service, objects);

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zelto-edit-bench";
    std::filesystem::create_directories(folder);
    const std::u16string path = System::toWideString((folder / "bench.zep2").string());
    const double save = secondsOf([&] { edit.project.saveProjectFile(path); });
    std::filesystem::remove_all(folder);
    std::printf("objects              %d layers x %d\n", kLayers, objects);
    std::printf("save                 %.3f s\n", save);

    // Inside the selected objects, which start at `first`.
    const int32_t first = (objects / 2) * kPitch;
    const int32_t frame = first + kLength / 2;
    struct Step {
        const char* name;
        std::function<void()> command;
    };
    const Step steps[] = {
        {"split", [frame] { Edit::EditCommand::splitObject(frame); }},
        {"remove left gap", Edit::EditCommand::removeObjectLeftGap},
        {"delete", Edit::EditCommand::deleteObject},
    };
    bool within = true;
    for (const Step& e : steps) {
        selectAt(scene, frame);
        const double command = secondsOf(e.command);
        const double undone = secondsOf([&] { undo.undo(); });
        const double redone = secondsOf([&] { undo.redo(); });
        // Back to the filled scene for the next edit.
        undo.undo();
        for (double seconds : {command, undone, redone})
            within = within && seconds <= 0.25 * save;
        std::printf("%-20s %.3f s (%.3fx), undo %.3f s (%.3fx), redo %.3f s (%.3fx)\n", e.name, command,
                    command / save, undone, undone / save, redone, redone / save);
    }
    std::printf("each within 0.25x    %s\n", within ? "yes" : "no");
    scene.clearSelection();
    edit.project.clear();
    return 0;
}
