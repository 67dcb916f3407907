#pragma once

#include "effect/EffectItem.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Plugin {
class ScriptPlugin;
class ScriptService;
} // namespace Plugin

namespace Effect {

// A script's parameters by variable name; owns its items. The key's form tells the script host what the
// script gets: a plain name a field of obj (or an assignment for texts), "@local " and the name a local
// declaration, "@" and the name an assignment.
using ScriptVariableTable = std::unordered_map<std::string, std::unique_ptr<EffectItem>>;
// Entries keep their addresses while the table grows.
using ScriptVariable = ScriptVariableTable::value_type;

// What a script's directives give besides its items; one per script, shared by its instances.
struct ScriptHeader {
    std::vector<const ScriptVariable*> parameters; // the templates, in the order they were declared
    std::u16string information;                    // "--information"
    std::shared_ptr<Plugin::ScriptPlugin> language;
};

// Reads the directives ("--track0:速さ,0,100,10" and the like) of a script's text once, when its
// prototype is registered: each makes an item, which appends itself to `items`, enters it in `variables`
// and appends the entry to the header's parameters. UI thread only.
class ScriptParamsReader {
public:
    ScriptParamsReader(ItemList& items, ScriptVariableTable& variables, ScriptHeader& header);

    // Reads every directive in text order. "--label" writes into labelTarget when there is one. The
    // language is the "--script" one, else languageName's, else the default; languages come from the
    // provided script service. A bad directive is logged with the script's name and ends the reading; what
    // was read stays. A key already in the table makes no item and is logged.
    void read(std::string_view text, std::u16string_view scriptName, std::u16string* labelTarget,
              const char* languageName);

    // A string item from a value text: "..." a string, {...} a number array, else a raw value. Null when
    // the key is taken.
    const ScriptVariable* makeValueItem(std::string key, std::u16string label, std::u16string_view value);

private:
    void readLine(std::string_view line, std::u16string* labelTarget);
    void readDialog(std::string_view line);
    void readParam(std::string_view line);
    template <typename Make> const ScriptVariable* add(std::string key, Make make);

    ItemList& items_;
    ScriptVariableTable& variables_;
    ScriptHeader& header_;
    std::u16string_view scriptName_;
};

} // namespace Effect
