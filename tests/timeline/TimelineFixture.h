#pragma once

#include "core/EventService.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/EffectService.h"
#include "support/TempFolder.h"
#include "support/UiAdapters.h"
#include "timeline/EditService.h"
#include "timeline/EffectManager.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Scene.h"
#include "timeline/UndoService.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// An effect with the head it is given: a number, a text, a file path and a layer range.
class TimelineEffect : public Effect::EffectBase {
public:
    TimelineEffect(const char16_t* name, uint16_t type, uint8_t usage)
        : EffectBase(name, type, usage, u"テスト") {}
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<TimelineEffect>(name(), typeWord(), usage());
    }
    // Shows something other than the name, as file inputs and texts do.
    std::u16string getDisplayName() const override { return u"表示 " + file.path; }
    Effect::EffectItemLayerRange& getLayerRange() override { return range; }

    Effect::EffectItemNumber x{itemList(), u"X", 0.0, -10000.0, 10000.0, 0.001};
    Effect::EffectItemText text{itemList(), u"テキスト"};
    Effect::EffectItemFile file{itemList(), u"ファイル", u"すべてのファイル\0*.*\0"};
    Effect::EffectItemLayerRange range{itemList(), u"対象レイヤー数", 0, 0, 0, 100};
};

struct EffectRow {
    const char16_t* name;
    uint16_t type;
    uint8_t usage;
};

// Inputs, outputs, filters and control effects of every media.
inline const std::vector<EffectRow>& effectRows() {
    static const std::vector<EffectRow> rows = {
        {u"画像ファイル", 0x0101, 1},
        {u"音声ファイル", 0x0201, 2},
        {u"動画ファイル", 0x0301, 3},
        {u"標準描画", 0x0102, 1},
        {u"基本出力", 0x0102, 1},
        {u"映像再生", 0x0302, 3},
        {u"音声再生", 0x0202, 2},
        {u"ぼかし", 0x0103, 1},
        {u"音量調整", 0x0203, 2},
        {u"反復", 0x0303, 3},
        {u"グループ制御", 0x0304, 3},
        {u"カメラ制御", 0x0404, 4},
        {u"時間制御(オブジェクト)", 0x0304, 5},
        {u"部分フィルタ", 0x0104, 1},
    };
    return rows;
}

// What the registry makes for a row.
using MakeEffect = std::function<std::shared_ptr<TimelineEffect>(const EffectRow&)>;

inline std::shared_ptr<TimelineEffect> makeTimelineEffect(const EffectRow& row) {
    return std::make_shared<TimelineEffect>(row.name, row.type, row.usage);
}

inline Effect::EffectService::Registration registerTimelineEffects(const MakeEffect& make) {
    return [make](Effect::EffectService& service) {
        for (const EffectRow& row : effectRows())
            service.registerEffect("TimelineEffect", [make, row] { return make(row); });
    };
}

inline TimelineEffect& effectOf(const Edit::Object& object, size_t index) {
    return static_cast<TimelineEffect&>(*object.effects.at(index));
}

inline std::vector<std::u16string> effectNames(const Edit::Object& object) {
    std::vector<std::u16string> names;
    for (const auto& effect : object.effects)
        names.emplace_back(effect->name());
    return names;
}

// Data folders, a registry with the effects above, the undo service and the edit service. The tests of
// a layer above may give the registry effects of their own, derived from TimelineEffect.
class TimelineFixture : public ::testing::Test {
protected:
    explicit TimelineFixture(MakeEffect make = makeTimelineEffect) : makeEffect(std::move(make)) {}

    void SetUp() override {
        folder.makeFolder("install/data");
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        events = std::make_unique<Event::EventService>(ui);
        registry = std::make_unique<Effect::EffectService>(registerTimelineEffects(makeEffect));
        undo = std::make_unique<Undo::UndoService>();
        edit = std::make_unique<Edit::EditService>();
    }
    void TearDown() override {
        edit.reset();
        undo.reset();
        registry.reset();
        events.reset();
    }

    Edit::Scene& scene() { return *edit->currentScene(); }

    // An object made by the layer object manager, laid out.
    Edit::ObjectHandle make(const char16_t* effect, int32_t layer, int32_t start, int32_t end) {
        Edit::ObjectHandle object =
            Edit::LayerObjectManager::createObject(scene(), effect, layer, start, end);
        scene().updateLayerObjects();
        return object;
    }

    MakeEffect makeEffect;
    TempFolder folder;
    App::UiLoopAdapter ui;
    std::unique_ptr<Event::EventService> events;
    std::unique_ptr<Effect::EffectService> registry;
    std::unique_ptr<Undo::UndoService> undo;
    std::unique_ptr<Edit::EditService> edit;
};

} // namespace TestSupport
