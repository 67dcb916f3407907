/*
 * Turns the directive lines of a script's text into effect items, table entries and header values.
 * The read method walks the text line by line and hands lines that begin with "--" to readLine,
 * which picks a branch by the leading word and cuts out the fields with a Cursor. The branches
 * that make items end in add, which refuses a taken key and keeps the item list, the variable
 * table and the header's parameter list in step. A std::exception thrown on the way stops the
 * walk, yet the language fallback still runs.
 */
#include "effect/ScriptParams.h"

#include "core/Log.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/NumberText.h"
#include "effect/ScriptHost.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <stdexcept>

namespace Effect {
namespace {

constexpr const char* kPlace = "Effect::ScriptEffect::makeScriptParams";
constexpr const char* kLocal = "@local ";

// The cast matters where char is signed: the bytes of a multi-byte UTF-8 character are 0x80 and
// above, would be negative and would count as control bytes.
bool isControl(char c) {
    return static_cast<unsigned char>(c) < 0x20;
}

// Reads the fields of one directive line. The end of the line counts as a control byte.
struct Cursor {
    std::string_view line;
    size_t position = 0;

    bool atControl() const { return position >= line.size() || isControl(line[position]); }

    // Leading spaces skipped, up to the separator or a control byte, trailing spaces removed; the
    // separator is skipped when it is there.
    std::string field(char separator) {
        // Only spaces are skipped. A tab is below 0x20 and holds the cursor where it is, so the
        // fields after it come back empty and the callers use their defaults.
        while (position < line.size() && line[position] == ' ') {
            ++position;
        }
        const size_t start = position;
        while (!atControl() && line[position] != separator) {
            ++position;
        }
        std::string_view text = line.substr(start, position - start);
        while (!text.empty() && text.back() == ' ') {
            text.remove_suffix(1);
        }
        if (position < line.size() && line[position] == separator) {
            ++position;
        }
        return std::string(text);
    }

    // The bytes up to a "=" or a control byte, as they are; the "=" is skipped.
    std::string rawName() {
        // Nothing is trimmed, so a space before the "=" stays in the name. An empty result is what
        // ends the loops of readDialog and readParam.
        const size_t start = position;
        while (!atControl() && line[position] != '=') {
            ++position;
        }
        std::string name(line.substr(start, position - start));
        if (position < line.size() && line[position] == '=') {
            ++position;
        }
        return name;
    }
};

// The directive's name: after "@" when the word is followed by one, else the word itself with what follows
// it; the cursor is left after the ":" that ends it.
std::string directiveName(Cursor& cursor, std::string_view word) {
    // For "--track0:" the name starts at byte 2 and is "track0"; for "--track@speed:" it starts
    // after the "@" and is "speed".
    const bool local = cursor.line.size() > word.size() && cursor.line[word.size()] == '@';
    cursor.position = local ? word.size() + 1 : 2;
    return cursor.field(':');
}

bool hasLocalName(std::string_view line, std::string_view word) {
    return line.size() > word.size() && line[word.size()] == '@';
}

std::string restAfterColon(std::string_view line) {
    const size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(line.substr(colon + 1));
}

int32_t intOrZero(const std::string& field) {
    return field.empty() ? 0 : parseInt(field);
}

// The fallback stands in for an empty field only, so a short line like "--track0:Speed,0,100"
// still gets a value of 0 and the default step.
double doubleOr(const std::string& field, double fallback) {
    return field.empty() ? fallback : parseFiniteDouble(field);
}

// A base-16 whole number as the standard conversion reads it: leading white space, a sign and "0x" may
// come first, the digits that follow count.
int32_t parseHex(std::string_view text) {
    // The prefix is worked through by hand because std::from_chars skips neither white space nor
    // "0x" and takes no plus sign.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The prefix is dropped only when a hex digit follows it; "0x" alone is thus read as the 0
    // before the x.
    if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        i += 2;
    }
    // Read as 64 bits so that the test below can see values outside int32_t: "7fffffff" passes,
    // while "ffffffff" is 4294967295 and throws.
    int64_t magnitude = 0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), magnitude, 16);
    if (result.ec == std::errc::invalid_argument) {
        throw std::invalid_argument("invalid stoi argument");
    }
    const int64_t value = negative ? -magnitude : magnitude;
    // When the digits overflow even 64 bits, from_chars leaves magnitude at 0, so the error code
    // has to be tested along with the value.
    if (result.ec == std::errc::result_out_of_range || value < INT32_MIN || value > INT32_MAX) {
        throw std::out_of_range("stoi argument out of range");
    }
    return static_cast<int32_t>(value);
}

int32_t hexOrZero(const std::string& field) {
    return field.empty() ? 0 : parseHex(field);
}

std::string withoutQuotes(std::string text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

// Splits "name=value" at its one "="; none when there is no "=" or more than one.
std::optional<std::pair<std::string, std::string>> splitPair(const std::string& field) {
    // "Near=1" gives Near and 1. "a=b=c" gives none, which the select branch takes as a plain
    // label in the first field and as the end of the options later on.
    const size_t equals = field.find('=');
    if (equals == std::string::npos || field.find('=', equals + 1) != std::string::npos) {
        return std::nullopt;
    }
    return std::make_pair(field.substr(0, equals), field.substr(equals + 1));
}

std::unique_ptr<EffectItem> makeColor(ItemList& items, std::u16string label, int32_t rgb) {
    // Unsigned, so that the shifts bring in zeros: 0xff8000 splits into 255, 128 and 0, and bits
    // above the lowest 24 are dropped.
    const auto bits = static_cast<uint32_t>(rgb);
    return std::make_unique<EffectItemColor>(items, std::move(label), static_cast<uint8_t>(bits >> 16),
                                             static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits));
}

const Plugin::ScriptService& scriptService() {
    return System::service<Plugin::ScriptService>();
}

} // namespace

ScriptParamsReader::ScriptParamsReader(ItemList& items, ScriptVariableTable& variables, ScriptHeader& header)
    : items_(items), variables_(variables), header_(header) {
}

// Runs make at most once, and only for a free key, which is why a callable may move its captures
// out. The header stores the address of the table's entry, so that entry has to stay while the
// pointer is in use. Null means that the key was taken; the caller then simply reads on.
template <typename Make> const ScriptVariable* ScriptParamsReader::add(std::string key, Make make) {
    if (variables_.contains(key)) {
        System::Log::warn(kPlace, u"script params load faild [%s]\nduplicate variable. [%s]",
                          std::u16string(scriptName_).c_str(), System::toWideString(key).c_str());
        return nullptr;
    }
    // An item joins the list when it is made; one that does not reach the table leaves it again.
    const size_t listed = items_.size();
    try {
        std::unique_ptr<EffectItem> item = make();
        const ScriptVariable& entry = *variables_.emplace(std::move(key), std::move(item)).first;
        header_.parameters.push_back(&entry);
        return &entry;
    } catch (...) {
        // Cuts the list back to its earlier length, so that an item destroyed by the throw leaves
        // no entry behind.
        items_.resize(listed);
        throw;
    }
}

void ScriptParamsReader::read(std::string_view text, std::u16string_view scriptName,
                              std::u16string* labelTarget, const char* languageName) {
    scriptName_ = scriptName;
    const auto warn = [this](const std::exception& failure) {
        System::Log::warn(kPlace, u"script params load faild [%s]\n%s", std::u16string(scriptName_).c_str(),
                          System::toWideString(failure.what()).c_str());
    };
    try {
        size_t position = 0;
        while (position < text.size()) {
            size_t end = text.find_first_of("\r\n", position);
            end = end == std::string_view::npos ? text.size() : end;
            const std::string_view line = text.substr(position, end - position);
            // Tested before the plain "--", which would match a block opener too. The opener
            // counts only at the start of a line.
            if (line.starts_with("--[[")) {
                // Nothing inside a block comment is read, nor the rest of the line that closes it.
                const size_t close = text.find("]]", position + 4);
                end = close == std::string_view::npos ? text.size() : text.find_first_of("\r\n", close);
                end = end == std::string_view::npos ? text.size() : end;
            } else if (line.starts_with("--")) {
                readLine(line, labelTarget);
            }
            // A "\r\n" is passed as one line end. At the end of the text substr gives an empty
            // view, position becomes size + 1 and the loop stops.
            position = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
        }
    } catch (const std::exception& failure) {
        warn(failure);
    }
    // A try of its own, so that a script whose directives failed can still get a language. One
    // found by a "--script" line wins, because the pointer is then already set.
    try {
        if (!header_.language) {
            header_.language = scriptService().findScriptPlugin(languageName);
        }
    } catch (const std::exception& failure) {
        warn(failure);
    }
}

// Matches the directive word as a prefix, so "--track0" and "--track@speed" both land in the track
// branch; a line with no known word is ignored as an ordinary comment. Each field call starts
// where the last one stopped, so the order of the statements is the syntax of the directive and
// must not be changed.
void ScriptParamsReader::readLine(std::string_view line, std::u16string* labelTarget) {
    Cursor cursor{line};
    const auto localKey = [](const std::string& name) { return kLocal + name; };
    if (line.starts_with("--track")) {
        const bool local = hasLocalName(line, "--track");
        const std::string name = directiveName(cursor, "--track");
        const std::u16string label = System::toWideString(cursor.field(','));
        const double minimum = doubleOr(cursor.field(','), 0.0);
        const double maximum = doubleOr(cursor.field(','), 0.0);
        const double value = doubleOr(cursor.field(','), 0.0);
        // This is the float 0.1 widened to double, slightly above the double 0.1.
        const double step = doubleOr(cursor.field(','), static_cast<double>(0.1f));
        // For "--track@speed:Speed,0,100,10" the key is "@local speed", with a range of 0 to 100,
        // a value of 10 and the default step.
        add(local ? localKey(name) : name,
            [&] { return std::make_unique<EffectItemNumber>(items_, label, value, minimum, maximum, step); });
    } else if (line.starts_with("--check")) {
        const bool local = hasLocalName(line, "--check");
        const std::string name = directiveName(cursor, "--check");
        const std::u16string label = System::toWideString(cursor.field(','));
        const std::string value = cursor.field(',');
        // The spelling of the default picks the item type: true or false makes a check item, a
        // number or nothing makes the integer one. Without "@" the value is read as a number and
        // still gives a plain check item.
        if (local && (value == "true" || value == "false")) {
            add(localKey(name),
                [&] { return std::make_unique<EffectItemCheck>(items_, label, value == "true"); });
        } else if (local) {
            const bool on = intOrZero(value) != 0;
            add(localKey(name), [&] { return std::make_unique<EffectItemCheckInteger>(items_, label, on); });
        } else {
            const bool on = intOrZero(value) != 0;
            add(name, [&] { return std::make_unique<EffectItemCheck>(items_, label, on); });
        }
    } else if (line.starts_with("--color")) {
        const std::string name = directiveName(cursor, "--color");
        std::string label = cursor.field(',');
        std::string value = cursor.field(',');
        // A single field is the colour, not the label: "--color@c:ff8000" ends up with the value
        // ff8000 and the stock label.
        if (value.empty()) {
            value = std::move(label);
            label = "色";
        }
        const std::u16string shownLabel = System::toWideString(label);
        if (value.empty() || value == "nil") {
            add(localKey(name), [&] {
                return std::make_unique<EffectItemColor>(items_, shownLabel, 0, 0, 0, true,
                                                         kItemOptionalColor);
            });
        } else {
            const int32_t rgb = parseHex(value);
            add(localKey(name), [&] { return makeColor(items_, shownLabel, rgb); });
        }
    } else if (line.starts_with("--file")) {
        const std::string name = directiveName(cursor, "--file");
        std::u16string label = System::toWideString(cursor.field(','));
        if (label.empty()) {
            label = u"ファイル";
        }
        add(localKey(name), [&] { return std::make_unique<EffectItemFile>(items_, label, nullptr); });
    } else if (line.starts_with("--font")) {
        const std::string name = directiveName(cursor, "--font");
        const std::u16string label = System::toWideString(cursor.field(','));
        const std::u16string font = System::toWideString(cursor.field(','));
        add(localKey(name), [&] {
            return std::make_unique<EffectItemFontSelect>(items_, label,
                                                          font.empty() ? nullptr : font.c_str());
        });
    } else if (line.starts_with("--figure")) {
        const std::string name = directiveName(cursor, "--figure");
        const std::u16string label = System::toWideString(cursor.field(','));
        const std::u16string figure = System::toWideString(cursor.field(','));
        add(localKey(name), [&] {
            return std::make_unique<EffectItemFigureSelect>(
                items_, label, figure.empty() ? nullptr : figure.c_str(), kItemScriptFigure);
        });
    } else if (line.starts_with("--value")) {
        const std::string name = directiveName(cursor, "--value");
        std::u16string label = System::toWideString(cursor.field(','));
        // Read up to ";" so that commas may stand inside the value: "--value@v:Size,{1,2}" gives
        // "{1,2}".
        const std::u16string value = System::toWideString(cursor.field(';'));
        makeValueItem(localKey(name), std::move(label), value);
    } else if (line.starts_with("--text")) {
        const std::string name = directiveName(cursor, "--text");
        const std::u16string label = System::toWideString(cursor.field(','));
        std::u16string value = System::toWideString(cursor.field(';'));
        System::String::replaceAll(value, u"\\n", u"\n");
        add(localKey(name), [&] { return std::make_unique<EffectItemText>(items_, label, value); });
    } else if (line.starts_with("--select")) {
        const std::string name = directiveName(cursor, "--select");
        // With "Mode=2,Near=1,Far=2" the label is Mode, the default is 2 and the options are 1 and
        // 2.
        const std::string head = cursor.field(',');
        const auto labelled = splitPair(head);
        const std::u16string label = System::toWideString(labelled ? labelled->first : head);
        int32_t value = labelled ? intOrZero(labelled->second) : 0;
        auto options = std::make_shared<EffectItemSelect::SharedList>();
        // At the end of the line the field is empty and splitPair rejects it; a field with no "="
        // or with two of them ends the options just the same.
        while (const auto option = splitPair(cursor.field(','))) {
            options->add(intOrZero(option->second), System::toWideString(option->first));
        }
        if (options->entries().empty()) {
            // Without options the given default stays, as the one entry, so that the item can be written.
            options->add(value, System::toWideString(std::to_string(value)));
        } else if (!options->contains(value)) {
            value = options->firstValue();
        }
        add(localKey(name),
            [&] { return std::make_unique<EffectItemSelect>(items_, label, value, options); });
    } else if (line.starts_with("--dialog")) {
        readDialog(line);
    } else if (line.starts_with("--param")) {
        readParam(line);
    } else if (line.starts_with("--script")) {
        header_.language = scriptService().findScriptPlugin(restAfterColon(line).c_str());
    } else if (line.starts_with("--label")) {
        if (labelTarget) {
            *labelTarget = System::toWideString(restAfterColon(line));
        }
    } else if (line.starts_with("--information")) {
        header_.information = System::toWideString(restAfterColon(line));
    }
}

// Walks entries of the form "label,name=value;" until a label or a name is empty, which the end of
// the line also brings about. In "--dialog:Size,s=5;On/chk,b=1" the first entry becomes a value
// item with the key "s", the second an integer check with the label On and the key "@b".
void ScriptParamsReader::readDialog(std::string_view line) {
    const size_t colon = line.find(':');
    Cursor cursor{line, colon == std::string_view::npos ? line.size() : colon + 1};
    for (;;) {
        std::string label = cursor.field(',');
        if (label.empty()) {
            return;
        }
        std::string name = cursor.rawName();
        if (name.empty()) {
            return;
        }
        if (name.starts_with("local ")) {
            name.erase(0, 6);
        }
        const std::string value = cursor.field(';');
        const std::string mark = label.size() >= 4 ? label.substr(label.size() - 4) : std::string();
        if (mark != "/chk" && mark != "/col" && mark != "/fig") {
            makeValueItem(name, System::toWideString(label), System::toWideString(value));
            continue;
        }
        const std::u16string shownLabel = System::toWideString(label.substr(0, label.size() - 4));
        if (mark == "/chk") {
            const bool on = intOrZero(value) != 0;
            add("@" + name, [&] { return std::make_unique<EffectItemCheckInteger>(items_, shownLabel, on); });
        } else if (mark == "/col") {
            const int32_t rgb = hexOrZero(withoutQuotes(value));
            add("@" + name, [&] { return makeColor(items_, shownLabel, rgb); });
        } else {
            const std::u16string figure = System::toWideString(withoutQuotes(value));
            add("@" + name, [&] {
                return std::make_unique<EffectItemFigureSelect>(items_, shownLabel, figure.c_str(),
                                                                kItemScriptFigure);
            });
        }
    }
}

// Makes a value item for each "name=value;" entry, with the name as its label too:
// "--param:a=1;b=2" gives the raw items a and b.
void ScriptParamsReader::readParam(std::string_view line) {
    const size_t colon = line.find(':');
    Cursor cursor{line, colon == std::string_view::npos ? line.size() : colon + 1};
    for (;;) {
        const std::string name = cursor.rawName();
        if (name.empty()) {
            return;
        }
        const std::string value = cursor.field(';');
        makeValueItem(name, System::toWideString(name), System::toWideString(value));
    }
}

const ScriptVariable* ScriptParamsReader::makeValueItem(std::string key, std::u16string label,
                                                        std::u16string_view value) {
    // The outer characters decide the kind: "abc" in quotes is stored as abc with the string code,
    // {1,2} as 1,2 with the array code, and 5 stays raw. The size tests keep a lone quote or brace
    // raw.
    uint8_t code = kItemScriptRaw;
    std::u16string_view text = value;
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
        code = kItemString;
        text = value.substr(1, value.size() - 2);
    } else if (value.size() >= 2 && value.front() == u'{' && value.back() == u'}') {
        code = kItemScriptArray;
        text = value.substr(1, value.size() - 2);
    }
    return add(std::move(key), [&] {
        return std::make_unique<EffectItemString>(items_, std::move(label), std::u16string(text), code);
    });
}

} // namespace Effect
