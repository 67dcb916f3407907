#pragma once

#include "effect/MovementBase.h"
#include "effect/ScriptHost.h"

#include <memory>
#include <string>

namespace Effect {

namespace Detail {
// Owns the text that the movement's name pointer refers to; constructed before the movement base.
struct OwnedName {
    std::u16string text;
};
} // namespace Detail

// A movement defined by a movement script. Its header, read once at registration, sets the movement's
// options; the source runs anew for every value asked for. Shared by the render threads, which only read
// it; the script language serialises the runs.
class ScriptMovement : private Detail::OwnedName, public MovementBase {
public:
    // `defaultLanguage` is used when no "--script" directive names one; without it, "luaJIT".
    ScriptMovement(std::u16string name, std::string source, const Plugin::ScriptService& scripts,
                   std::shared_ptr<Plugin::ScriptPlugin> defaultLanguage = {});

    // Failures are logged and give 0.
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Edit::ObjectFrame& render) const override;

    // The menu label of "--label", for the registry.
    const std::u16string& label() const { return label_; }
    const std::u16string& information() const { return information_; }
    const std::string& source() const { return source_; }
    const std::shared_ptr<Plugin::ScriptPlugin>& language() const { return language_; }

    // The folder of the script's file, for the script list.
    const std::u16string& directory() const { return directory_; }
    void setDirectory(std::u16string directory) { directory_ = std::move(directory); }
    // The cache discard's reload: a new text under the same header, inside an edit update scope.
    void reloadScript(std::string source) { source_ = std::move(source); }

private:
    void makeScriptParams(const Plugin::ScriptService& scripts,
                          std::shared_ptr<Plugin::ScriptPlugin> defaultLanguage);
    void readHeader(const Plugin::ScriptService& scripts);

    std::string source_;
    std::u16string information_;
    std::u16string label_;
    std::u16string directory_;
    std::shared_ptr<Plugin::ScriptPlugin> language_;
};

} // namespace Effect
