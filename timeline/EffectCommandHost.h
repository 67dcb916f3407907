#pragma once

#include "core/Provider.h"
#include "effect/FrameworkHost.h"

namespace Edit {

class EditService;

// What the effect framework's menu entries and items ask of the timeline: the edit commands that put
// effects and aliases on objects, and the project's scenes by name. UI thread only.
class EffectCommandHost : public Effect::EditCommands,
                          public Effect::AliasCommands,
                          public Effect::SceneNames {
public:
    explicit EffectCommandHost(EditService& service) : service(service) {}

    void createObject(const Effect::EffectDefine& define, int32_t layer, int32_t frame) override;
    void setEffect(const Effect::EffectDefine& define, const std::shared_ptr<Object>& object,
                   Effect::EffectBase* target, bool replace) override;
    void loadObjectAlias(const std::u16string& path, int32_t layer, int32_t frame) override;
    void loadEffectAlias(const std::shared_ptr<Object>& object, const std::u16string& path,
                         Effect::EffectBase* target, bool replace) override;
    // Items keep a scene by the name files hold: untranslated, so that a project reads the same in every
    // language. A name as shown is taken too.
    int32_t findSceneId(std::u16string_view name) const override;
    std::u16string sceneName(int32_t id) const override;

private:
    EditService& service;
    System::Provider<Effect::EditCommands> commands_{*this};
    System::Provider<Effect::AliasCommands> aliases_{*this};
    System::Provider<Effect::SceneNames> scenes_{*this};
};

} // namespace Edit
