/*
 * Makes a movement out of script source. Construction reads the directives in the source's comment
 * lines into the options, language, label and information; getValue then runs the whole source on
 * a fresh instance for each evaluation. Failures derived from std::exception are logged at both
 * stages, so a movement left without a language still exists but yields 0.
 */
#include "effect/ScriptMovement.h"

#include "core/Log.h"
#include "core/Text.h"
#include "effect/EffectItemNumber.h"
#include "effect/NumberText.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace Effect {
namespace {

// The two -1 values stay until a "--speed" line replaces them with 0 or 1.
MovementBase::Options scriptDefaults() {
    MovementBase::Options options;
    options.valueCount = MovementBase::kValuePerBoundary;
    options.acceleration = -1;
    options.deceleration = -1;
    options.twoPoint = 0;
    return options;
}

// The comma-separated fields after a directive's colon; none when the colon is missing. Spaces after
// the colon and after each comma are skipped; a field ends at a control character or a comma and loses
// its trailing spaces.
std::optional<std::vector<std::string>> directiveFields(std::string_view line, std::string_view directive) {
    // A result always has at least one field, which is why callers may read [0] unchecked.
    // "--speed: 1, 0" gives "1" and "0"; "--params:1" is no "--param", since a letter stands where
    // the colon should be.
    if (!line.starts_with(directive))
        return std::nullopt;
    std::string_view rest = line.substr(directive.size());
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    if (rest.empty() || rest.front() != ':')
        return std::nullopt;
    rest.remove_prefix(1);
    std::vector<std::string> fields;
    // A closing comma yields one more, empty field: "--speed:1," gives "1" and "".
    for (;;) {
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        size_t end = 0;
        while (end < rest.size() && rest[end] != ',' && static_cast<unsigned char>(rest[end]) >= 0x20 &&
               rest[end] != 0x7f)
            ++end;
        std::string field(rest.substr(0, end));
        while (!field.empty() && field.back() == ' ')
            field.pop_back();
        fields.push_back(std::move(field));
        if (end >= rest.size() || rest[end] != ',')
            return fields;
        rest.remove_prefix(end + 1);
    }
}

// A default that items must be able to write and read back; an empty field is 0.
double numberOrZero(const std::string& field) {
    return field.empty() ? 0.0 : parseFiniteDouble(field);
}

} // namespace

// OwnedName has to be constructed before MovementBase, which is given a pointer into its text.
ScriptMovement::ScriptMovement(std::u16string name, std::string source, const Plugin::ScriptService& scripts,
                               std::shared_ptr<Plugin::ScriptPlugin> defaultLanguage)
    : Detail::OwnedName{std::move(name)}, MovementBase(text.c_str(), scriptDefaults()),
      source_(std::move(source)) {
    makeScriptParams(scripts, std::move(defaultLanguage));
}

void ScriptMovement::makeScriptParams(const Plugin::ScriptService& scripts,
                                      std::shared_ptr<Plugin::ScriptPlugin> defaultLanguage) {
    // If a directive throws, the settings read before it stay in force, the later lines go unread
    // and the default language is not filled in.
    try {
        readHeader(scripts);
        if (!language_)
            language_ = defaultLanguage ? std::move(defaultLanguage) : scripts.findScriptPlugin(nullptr);
    } catch (const std::exception& e) {
        System::Log::warn("Effect::ScriptMovement::makeScriptParams", "script params load faild [%s]\n%s",
                          System::toUtf8String(text).c_str(), e.what());
    }
}

// Scans every line of the source, not just the top. A repeated directive overrides the earlier
// one, except "--param", which adds another parameter.
void ScriptMovement::readHeader(const Plugin::ScriptService& scripts) {
    const std::string_view source = source_;
    size_t position = 0;
    while (position < source.size()) {
        size_t end = source.find_first_of("\r\n", position);
        if (end == std::string_view::npos)
            end = source.size();
        const std::string_view line = source.substr(position, end - position);
        position = end;
        if (position < source.size() && source[position] == '\r')
            ++position;
        if (position < source.size() && source[position] == '\n')
            ++position;
        if (!line.starts_with("--"))
            continue;

        // Directives inside a block comment do not count, nor does anything after "]]" on its
        // closing line. A block that is never closed ends the reading.
        if (line.starts_with("--[[")) {
            const size_t close = source.find("]]", (line.data() - source.data()) + 4);
            if (close == std::string_view::npos)
                return;
            const size_t next = source.find_first_of("\r\n", close);
            position = next == std::string_view::npos ? source.size() : next;
            continue;
        }
        // This and "--timecontrol" are matched by prefix alone and need no colon.
        if (line.starts_with("--twopoint")) {
            options_.twoPoint = 2;
        } else if (line.starts_with("--timecontrol")) {
            options_.timeControl = true;
            options_.anchorBetween = false;
        } else if (auto speed = directiveFields(line, "--speed")) {
            // Only the sign matters: "--speed:0.5" sets acceleration to 1 and, with the second
            // field absent, deceleration to 0.
            const double acceleration = numberOrZero((*speed)[0]);
            const double deceleration = speed->size() > 1 ? numberOrZero((*speed)[1]) : 0.0;
            options_.acceleration = acceleration > 0 ? 1 : 0;
            options_.deceleration = deceleration > 0 ? 1 : 0;
        } else if (auto param = directiveFields(line, "--param")) {
            // One parameter per line, taken from the first field; the order of the lines is the
            // order of the parameters.
            options_.defaultParams.push_back(numberOrZero((*param)[0]));
        } else if (auto script = directiveFields(line, "--script")) {
            language_ = scripts.findScriptPlugin((*script)[0].c_str());
        } else if (auto label = directiveFields(line, "--label")) {
            label_ = System::toWideString((*label)[0]);
        } else if (auto information = directiveFields(line, "--information")) {
            information_ = System::toWideString((*information)[0]);
        }
    }
}

double ScriptMovement::getValue(const EffectItemNumber& item, const SectionPosition& position,
                                const Edit::ObjectFrame& render) const {
    // The script reads the item's values only once its run is set up; asking for them now lets that
    // set-up hide the memory wait.
#if defined(__GNUC__)
    if (!item.values.empty())
        __builtin_prefetch(item.values.data());
#endif
    try {
        if (!language_)
            throw std::runtime_error("no script language");
        // The instance holds the language's lock, so it lives only inside this block; on an error
        // it is destroyed before the handler logs.
        const auto instance = language_->createInstance(*this, item, position, render);
        return instance->executeMovement(source_);
    } catch (const std::exception& e) {
        System::Log::warn("Effect::ScriptMovement::getValue", "script exception: %s", e.what());
        return 0.0;
    }
}

} // namespace Effect
