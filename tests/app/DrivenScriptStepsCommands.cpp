// Commands of the driven editor that build objects with filters and scripts, render the frame for editing
// and act on what the preview and the setting pane show of it.
#include "DrivenCommands.h"
#include "controls/ToolTips.h"
#include "core/Text.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectService.h"
#include "objects/SceneLoad.h"
#include "panes/EffectBlock.h"
#include "panes/EffectItemControl.h"
#include "panes/SettingComponent.h"
#include "render/AnchorList.h"
#include "render/RenderVideoWorker.h"
#include "render/ScriptEdit.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

namespace {

Edit::EditService& edit() {
    return *Edit::EditService::instance();
}

// The words of a command's arguments; the last one takes the rest of the line.
std::vector<std::string> split(const std::string& arguments, size_t count) {
    std::vector<std::string> words;
    size_t start = 0;
    while (words.size() + 1 < count) {
        const size_t blank = arguments.find(' ', start);
        if (blank == std::string::npos)
            break;
        words.push_back(arguments.substr(start, blank - start));
        start = blank + 1;
    }
    words.push_back(arguments.substr(start));
    return words;
}

Edit::ObjectHandle objectOn(int32_t layer) {
    return edit().currentScene()->getLayer(layer).findObject(0);
}

Effect::EffectItemNumber* numberItem(Effect::EffectBase& effect, std::u16string_view name) {
    for (Effect::EffectItem* item : effect.items()) {
        if (item->typeCode() == Effect::kItemNumber && item->name() == name)
            return static_cast<Effect::EffectItemNumber*>(item);
    }
    return nullptr;
}

std::shared_ptr<Effect::EffectBase> effectNamed(const Edit::Object& object, std::u16string_view name) {
    for (const auto& effect : object.effects) {
        if (effect->name() == name)
            return effect;
    }
    return nullptr;
}

// The anchors of the last frame rendered for editing, kept for the commands that press them.
std::vector<std::shared_ptr<Anchor::AnchorItem>>& keptAnchors() {
    static std::vector<std::shared_ptr<Anchor::AnchorItem>> items;
    return items;
}

Anchor::AnchorList& keptList() {
    static Anchor::AnchorList list;
    return list;
}

// Renders the cursor frame for editing and waits for it; the preview asks nothing meanwhile, as this
// holds the UI thread.
bool renderForEditing() {
    auto promise = std::make_shared<std::promise<std::vector<std::shared_ptr<Anchor::AnchorItem>>>>();
    std::future<std::vector<std::shared_ptr<Anchor::AnchorItem>>> done = promise->get_future();
    Render::RenderVideoWorker::instance()->requestRenderingFrame(
        Render::RenderTaskType::Edit, edit().currentScene()->cursorFrame,
        [promise](int32_t, Media::RenderBuffer&, Anchor::AnchorList& anchors, bool) {
            promise->set_value(anchors.items());
        });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        return false;
    std::vector<std::shared_ptr<Anchor::AnchorItem>> items = done.get();
    keptAnchors() = items;
    keptList().swapItems(items);
    return true;
}

std::string anchorLine(const Anchor::AnchorItem& item) {
    const Edit::Scene& scene = *edit().currentScene();
    const auto x = item.points.empty() ? 0L : std::lround(item.points[0][0] * scene.width * 0.5f);
    const auto y = item.points.empty() ? 0L : std::lround(-item.points[0][1] * scene.height * 0.5f);
    char flags[16];
    std::snprintf(flags, sizeof flags, "%x", item.flags);
    const int32_t layer = item.object ? item.object->layer : -1;
    return "anchor " + std::to_string(layer) + " " + System::toUtf8String(item.effect->name()) + " " +
           std::to_string(item.id) + " " + std::to_string(item.kind) + " " + flags + " " + std::to_string(x) +
           " " + std::to_string(y);
}

const DrivenCommands::Add commands[] = {
    // figure-object <layer> <X> <拡大率>: a figure at frame 0 of the layer, placed so, and focused.
    {"figure-object",
     [](const std::string& arguments) {
         const std::vector<std::string> words = split(arguments, 3);
         const int32_t layer = std::stoi(words[0]);
         Edit::EditCommand::createObject(u"図形", layer, 0);
         const Edit::ObjectHandle object = objectOn(layer);
         Edit::UpdateSection scope = edit().beginUpdate();
         numberItem(*object->effects[1], u"X")->storeValue(std::stod(words[1]), 0);
         numberItem(*object->effects[1], u"拡大率")->storeValue(std::stod(words[2]), 0);
         scope.end();
         edit().setFocusObject(object);
     }},
    // figure-scene <id> <width> <height>: a scene of that size holding a figure, the current scene
    // staying the current one.
    {"figure-scene",
     [](const std::string& arguments) {
         const std::vector<std::string> words = split(arguments, 3);
         const int32_t current = edit().currentScene()->id;
         {
             Edit::UpdateSection scope = edit().beginUpdate();
             edit().switchScene(std::stoi(words[0]));
             edit().currentScene()->width = std::stoi(words[1]);
             edit().currentScene()->height = std::stoi(words[2]);
             scope.end();
         }
         Edit::EditCommand::createObject(u"図形", 0, 0);
         Edit::UpdateSection scope = edit().beginUpdate();
         edit().switchScene(current);
         scope.end();
     }},
    // scene-object <layer> <id>: a scene object at frame 0 of the layer showing that scene.
    {"scene-object",
     [](const std::string& arguments) {
         const std::vector<std::string> words = split(arguments, 2);
         const int32_t layer = std::stoi(words[0]);
         Edit::EditCommand::createObject(u"シーン", layer, 0);
         auto& shown = static_cast<Effect::SceneLoad&>(*objectOn(layer)->effects.front());
         Edit::UpdateSection scope = edit().beginUpdate();
         shown.scene.value = std::stoi(words[1]);
         scope.end();
     }},
    // add-filter <layer> <effect name>: the effect added behind the others.
    {"add-filter",
     [](const std::string& arguments) {
         const std::vector<std::string> words = split(arguments, 2);
         const Effect::EffectDefine& define =
             Effect::EffectService::instance()->findEffect(System::toWideString(words[1]));
         Edit::EditCommand::setEffect(define, objectOn(std::stoi(words[0])), nullptr, false);
     }},
    // script-control <layer> <script>: a "スクリプト制御" holding the script added behind the others.
    {"script-control",
     [](const std::string& arguments) {
         const std::vector<std::string> words = split(arguments, 2);
         const Edit::ObjectHandle object = objectOn(std::stoi(words[0]));
         Edit::EditCommand::setEffect(Effect::EffectService::instance()->findEffect(u"スクリプト制御"),
                                      object, nullptr, false);
         auto& control = static_cast<Effect::ScriptEdit&>(*object->effects.back());
         Edit::UpdateSection scope = edit().beginUpdate();
         control.script.text = System::toWideString(words[1]);
         scope.end();
     }},
    // edit-anchors: renders the cursor frame for editing and writes one line per anchor of an effect,
    // "anchor <layer> <effect> <id> <kind> <flags in hex> <x> <y>", in pixels from the frame's centre, y
    // down.
    {"edit-anchors",
     [](const std::string&) {
         if (!renderForEditing()) {
             writeDrivenLine("no frame");
             return;
         }
         for (const auto& item : keptAnchors()) {
             if (item->effect)
                 writeDrivenLine(anchorLine(*item));
         }
     }},
    // anchor-drag <effect> <dx> <dy>: presses the first anchor of the effect from the last edit-anchors and
    // drags it by the pixels, as the preview does; "handled <press> <drag>".
    {"anchor-drag",
     [](const std::string& arguments) {
         const std::vector<std::string> words = split(arguments, 3);
         const std::u16string name = System::toWideString(words[0]);
         for (const auto& item : keptAnchors()) {
             if (!item->effect || item->effect->name() != name)
                 continue;
             Anchor::AnchorEventRecord record =
                 Anchor::AnchorEventRecord::fromItem(*item, keptList(), Anchor::AnchorEventRecord::kPress);
             Edit::UpdateSection scope = edit().beginUpdate();
             const bool pressed = item->effect->anchorEvent(record);
             record.kind = Anchor::AnchorEventRecord::kDrag;
             record.offset = {std::stoi(words[1]), std::stoi(words[2])};
             const bool dragged = item->effect->anchorEvent(record);
             scope.end();
             writeDrivenLine("handled " + std::to_string(pressed) + " " + std::to_string(dragged));
             return;
         }
         writeDrivenLine("no anchor");
     }},
    // file-row-tip <layer> <effect> <path>: sets the file through the effect's file row in the setting
    // pane and rests on the row; "tip <text>".
    {"file-row-tip",
     [](const std::string& arguments) {
         const std::vector<std::string> words = split(arguments, 3);
         const Edit::ObjectHandle object = objectOn(std::stoi(words[0]));
         const std::shared_ptr<Effect::EffectBase> effect =
             effectNamed(*object, System::toWideString(words[1]));
         // The rows may be made anew by the change: each step looks for the row again.
         const auto fileRow = [&effect]() -> Component::EffectItemBaseControl* {
             for (const auto& block : Component::SettingComponent::instance()->effectSettings()) {
                 if (block->effect() == effect)
                     return block->findFileItemControl();
             }
             return nullptr;
         };
         if (Component::EffectItemBaseControl* row = fileRow())
             row->updateFile(System::toWideString(words[2]));
         Window::ToolTips::hide();
         if (Component::EffectItemBaseControl* row = fileRow(); row && row->hoverAction)
             row->hoverAction();
         const Window::ToolTips* tips = Window::ToolTips::instance();
         writeDrivenLine("tip " +
                         (tips && tips->shown() ? System::toUtf8String(tips->text()) : std::string()));
     }},
};

} // namespace

} // namespace TestSupport
