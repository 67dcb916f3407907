/*
 * Reads INI text into sections and keys that keep their order, hands out values that can say where
 * they came from, and writes the document back. Both load functions feed parse, which drops blank
 * and ';' lines and gives the rest to addLine. The section map owns the nodes, and each section
 * links its own nodes into a list. Values convert their text on demand; when that fails, they find
 * their node by address to name the file, section and key. Comment lines are not kept, so a saved
 * document has just headers and key lines.
 */
#include "core/IniFile.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/Number.h"
#include "core/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <stdexcept>
#include <tuple>

namespace System {
namespace {

// Lookups that find nothing refer to these three, so a missing section or key reads as empty and
// callers need no null check.
const std::string emptyName;
const IniFile::Section emptySection;
const IniFile::VALUE emptyValue;

std::u16string makeNote(const std::u16string& path, uint32_t line, const std::string* section,
                        const std::string* key) {
    std::u16string note;
    if (!path.empty()) {
        note += u"file=" + path;
        if (line != 0) {
            note += u"(line " + toWideString(std::to_string(line)) + u")";
        }
    }
    if (section && key) {
        note += u" section=" + toWideString(*section) + u" key=" + toWideString(*key);
    }
    return note;
}

// The note goes in as an argument, never as the format: a "%" in a path or key stays as it is.
[[noreturn]] void fail(const char* place, const char* message, const std::u16string& note) {
    throw Error::withNoteFormat(place, message, u"%s", note.c_str());
}

bool readWholeFile(const std::u16string& path, std::string& bytes) {
    const std::filesystem::path file(toUtf8String(path));
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    // A regular file is read in one piece of its size; anything else, and what a growing file adds, is
    // read to its end.
    std::error_code error;
    // Some files, such as those in /proc, report a size of 0 and still have content; they skip the
    // first read and are read by the append below.
    const uintmax_t size =
        std::filesystem::is_regular_file(file, error) ? std::filesystem::file_size(file, error) : 0;
    if (!error && size > 0) {
        bytes.resize(static_cast<size_t>(size));
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        // Shrinks to what really arrived, in case the file became shorter after its size was
        // taken.
        bytes.resize(static_cast<size_t>(in.gcount()));
        if (in.bad()) {
            return false;
        }
        // A short read sets the end and fail flags, which count as no error here.
        in.clear();
    }
    try {
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return false; // a folder, or a read error: unreadable like a missing file
    }
    return !in.bad();
}

// Used for section names and keys alike. Inserting and finding must hash the same way, or an entry
// would be missed.
size_t hashName(std::string_view name) {
    return std::hash<std::string_view>{}(name);
}

// Below this many keys a section is searched key by key, which beats hashing the key.
constexpr size_t kIndexedSection = 12;

} // namespace

// ---- VALUE ----

int32_t IniFile::VALUE::toInt() const {
    const auto value = Number::parseInt(text);
    // The test for empty text also catches a missing key, since findValue answers one with an
    // empty value.
    if (text.empty() || !value) {
        fail("System::IniFile::VALUE::toInt", "ini file parameter invalid format(int) or undefined.",
             getErrorNote());
    }
    return *value;
}

// The default replaces empty text alone: text that is there but is no int throws instead of
// falling back quietly.
int32_t IniFile::VALUE::toIntOr(int32_t defaultValue) const {
    if (text.empty()) {
        return defaultValue;
    }
    const auto value = Number::parseInt(text);
    if (!value) {
        fail("System::IniFile::VALUE::toInt", "ini file parameter invalid format(int).", getErrorNote());
    }
    return *value;
}

float IniFile::VALUE::toFloat() const {
    const auto value = Number::parseFloat(text);
    if (text.empty() || !value) {
        fail("System::IniFile::VALUE::toFloat", "ini file parameter invalid format(float) or undefined.",
             getErrorNote());
    }
    return *value;
}

// Follows the rule of toIntOr: empty gives the default, malformed text throws.
float IniFile::VALUE::toFloatOr(float defaultValue) const {
    if (text.empty()) {
        return defaultValue;
    }
    const auto value = Number::parseFloat(text);
    if (!value) {
        fail("System::IniFile::VALUE::toFloat", "ini file parameter invalid format(float).", getErrorNote());
    }
    return *value;
}

double IniFile::VALUE::toDouble() const {
    const auto value = Number::parseDouble(text);
    if (text.empty() || !value) {
        fail("System::IniFile::VALUE::toDouble", "ini file parameter invalid format(double) or undefined.",
             getErrorNote());
    }
    return *value;
}

std::u16string IniFile::VALUE::toString() const {
    // No text is malformed as a string, so emptiness is the one case rejected here.
    if (text.empty()) {
        fail("System::IniFile::VALUE::toString", "ini file parameter invalid format(UTF8) or undefined.",
             getErrorNote());
    }
    return toWideString(text);
}

std::u16string IniFile::VALUE::toStringOr(std::u16string_view defaultValue) const {
    if (text.empty()) {
        return std::u16string(defaultValue);
    }
    return toWideString(text);
}

// Each piece has its own text but keeps the line and owner of the original, so that an error in a
// piece still names the right key. The note reads the owner, so the document must outlive the
// pieces.
std::vector<IniFile::VALUE> IniFile::VALUE::split(std::string_view separator) const {
    // A piece of a piece still points at the value that stands in the document.
    const VALUE* root = source ? source : this;
    std::vector<VALUE> pieces;
    // An empty separator would be found at start again and again without moving on, and the loop
    // would not end.
    if (separator.empty()) {
        pieces.emplace_back(text, owner, line, root);
        return pieces;
    }
    const std::string_view whole = text;
    // Empty pieces are kept. "1,,2" is cut at 1 and 2, which moves start to 2 and then 3 and gives
    // "1", "" and "2"; a separator at the end adds one empty piece.
    size_t start = 0;
    while (true) {
        const size_t found = whole.find(separator, start);
        if (found == std::string_view::npos) {
            pieces.emplace_back(std::string(whole.substr(start)), owner, line, root);
            return pieces;
        }
        pieces.emplace_back(std::string(whole.substr(start, found - start)), owner, line, root);
        start = found + separator.size();
    }
}

// Tells as much as is known: nothing without an owner, file and line for a value that stands in no
// node, such as a copy, and section and key as well for one in the document. A lineOverride of 0
// means the value's own line.
std::u16string IniFile::VALUE::getErrorNote(uint32_t lineOverride) const {
    if (!owner) {
        return {};
    }
    const VALUE* target = source ? source : this;
    const uint32_t shownLine = lineOverride != 0 ? lineOverride : line;
    const SectionMap::Node* node = owner->sectionMap.nodeHolding(*target);
    if (!node) {
        return makeNote(owner->filePath, shownLine, nullptr, nullptr);
    }
    return makeNote(owner->filePath, shownLine, node->sectionName, &node->entry.first);
}

// ---- Section ----

IniFile::Section::Node* IniFile::Section::locate(std::string_view key) const {
    // Both ways give the same answer, null for a missing key; the index exists only once the
    // section has grown past kIndexedSection.
    if (index) {
        return index->find(key, hashName(key),
                           [](const Node* node) { return std::string_view(node->entry.first); });
    }
    for (Node* node = first; node; node = node->next) {
        if (node->entry.first == key) {
            return node;
        }
    }
    return nullptr;
}

// Links the node in without owning it. Nothing here looks for a duplicate, so the caller must have
// checked that the key is new.
void IniFile::Section::append(Node& node) {
    (last ? last->next : first) = &node;
    last = &node;
    ++keys;
    if (index) {
        index->insert(&node, hashName(node.entry.first));
        return;
    }
    // With the 13th key the index is built from the whole list, the new node included. From the
    // 14th on the branch above inserts the single node and returns.
    if (keys > kIndexedSection) {
        index = std::make_unique<KeyIndex>();
        for (Node* each = first; each; each = each->next) {
            index->insert(each, hashName(each->entry.first));
        }
    }
}

// ---- SectionMap ----

uint32_t IniFile::SectionMap::position(std::string_view name, size_t hash) const {
    // Gives a position in sections, or UINT32_MAX for an unknown name, which the callers below
    // test for.
    return index.find(name, hash, [this](uint32_t at) { return std::string_view(sections[at].first); });
}

IniFile::SectionMap::const_iterator IniFile::SectionMap::find(std::string_view name) const {
    // Names are unique, so a guess that matches is the section the index would give. The one found
    // last is asked for again as often as the one after it.
    const uint32_t last = lastFound.load(std::memory_order_relaxed);
    // After clear the stored value is UINT32_MAX: adding 1 wraps to 0, so the first section is
    // tried first, and UINT32_MAX itself fails the size test. Reading sections in document order
    // then hits the first guess each time.
    for (const uint32_t guess : {last + 1, last}) {
        if (guess < sections.size() && sections[guess].first == name) {
            // No more than a hint. Every guess is checked against size and name before use, so a
            // value stored by another thread can cost time but not give a wrong section, and
            // relaxed order is enough.
            lastFound.store(guess, std::memory_order_relaxed);
            return begin() + guess;
        }
    }
    const uint32_t at = position(name, hashName(name));
    if (at == UINT32_MAX) {
        return end();
    }
    lastFound.store(at, std::memory_order_relaxed);
    return begin() + at;
}

IniFile::SectionMap::value_type& IniFile::SectionMap::obtain(std::string_view name) {
    const size_t hash = hashName(name);
    const uint32_t at = position(name, hash);
    if (at != UINT32_MAX) {
        return sections[at];
    }
    // Must come before the section is added: the size is at this moment the position the new
    // section will get.
    index.insert(static_cast<uint32_t>(sections.size()), hash);
    return sections.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                                 std::forward_as_tuple());
}

IniFile::Entry& IniFile::SectionMap::add(Section& section, const std::string& sectionName,
                                         std::string_view key, std::string_view text, const IniFile* owner,
                                         uint32_t line) {
    // A chunk is not filled beyond its reserved capacity, so its nodes never move. Section lists,
    // key indexes and references handed out all point straight at them.
    if (chunks.empty() || chunks.back().size() == chunks.back().capacity()) {
        // Chunks double up to a limit, so that a small document stays small.
        const size_t size = chunks.empty() ? 16 : std::min<size_t>(chunks.back().capacity() * 2, 4096);
        // Where reserve gives exactly what is asked, the chunks hold 16, 32, 64 and so on up to
        // 4096 nodes.
        chunks.emplace_back().reserve(size);
    }
    Node& node = chunks.back().emplace_back(sectionName, key, text, owner, line);
    section.append(node);
    return node.entry;
}

// The node whose value this is, found by address, so that a copy of a value is in no section.
const IniFile::SectionMap::Node* IniFile::SectionMap::nodeHolding(const VALUE& value) const {
    // Compared as integers because the language leaves the order of pointers into different arrays
    // unspecified.
    const auto address = reinterpret_cast<uintptr_t>(&value);
    for (const std::vector<Node>& chunk : chunks) {
        const auto begin = reinterpret_cast<uintptr_t>(chunk.data());
        if (address < begin || address >= begin + chunk.size() * sizeof(Node)) {
            continue;
        }
        // The division rounds down to the node that covers the address: with nodes of 100 bytes,
        // offset 250 lies in node 2.
        const Node& node = chunk[(address - begin) / sizeof(Node)];
        // An address inside a node may belong to another part of it, so it has to be exactly that
        // of the value.
        return &node.entry.second == &value ? &node : nullptr;
    }
    return nullptr;
}

// The parts must be emptied together, since the index holds positions in sections and the sections
// point at nodes in the chunks. References, section refs and iterators obtained earlier are
// invalid afterwards.
void IniFile::SectionMap::clear() {
    sections.clear();
    index.clear();
    chunks.clear();
    lastFound.store(UINT32_MAX, std::memory_order_relaxed);
}

// ---- SectionRef ----

const IniFile::VALUE& IniFile::SectionRef::findValue(std::string_view key) const {
    const auto found = section->find(key);
    return found == section->end() ? emptyValue : found->second;
}

// Throws for a missing key, where findValue gives an empty value; a key that is there with empty
// text passes.
const IniFile::VALUE& IniFile::SectionRef::getValue(std::string_view key) const {
    const auto found = section->find(key);
    if (found == section->end()) {
        fail("System::IniFile::SectionRef::getValue", "ini file parameter undefined.", getErrorNote(key));
    }
    return found->second;
}

// A missing key has no node to take a file or line from, so the note is limited to the names.
std::u16string IniFile::SectionRef::getErrorNote(std::string_view key) const {
    return u" section=" + toWideString(*name) + u" key=" + toWideString(key);
}

// ---- Save ----

IniFile::Save::Save(std::u16string path) : path(std::move(path)) {
    Log::verbose("System::IniFile::Save::Save", u"saveFile : %s", this->path.c_str());
}

// Lines end in CR LF; parse cuts at the LF and strips the CR, so they read back the same.
void IniFile::Save::writeSection(std::string_view name) {
    bytes += '[';
    bytes += name;
    bytes += "]\r\n";
}

void IniFile::Save::writeValue(std::string_view key, std::u16string_view value) {
    writeValue(key, std::string_view(toUtf8String(value)));
}

// Nothing is escaped. Whether a value survives the way to the file and back is for readsBack to
// tell.
void IniFile::Save::writeValue(std::string_view key, std::string_view utf8Value) {
    bytes += key;
    bytes += '=';
    bytes += utf8Value;
    bytes += "\r\n";
}

bool IniFile::Save::readsBack(std::u16string_view value) {
    // Mirrors parse: a LF would end the line early, and a CR at the end would be stripped. A CR in
    // the middle, as in "a\rb", survives.
    return value.find(u'\n') == std::u16string_view::npos && (value.empty() || value.back() != u'\r');
}

void IniFile::Save::commit() {
    File::writeAtomic(path, bytes);
}

// ---- IniFile ----

IniFile::~IniFile() {
    if (!saveOnDestroy) {
        return;
    }
    try {
        saveFile(filePath);
    } catch (...) {
        // Already logged by the error builders; a destructor must not throw.
    }
}

// Carried through parse into addLine for one load. A load from memory has no callerPath, so the
// mode must be tested before the path is used.
struct IniFile::LoadContext {
    Mode mode;
    bool ansi = false;
    const std::u16string* callerPath = nullptr; // for the warnings: the path as the caller gave it
};

void IniFile::loadFile(const std::u16string& path, bool merge, bool ansi) {
    std::u16string expanded = path;
    FileName::expand(expanded);
    // A merge keeps the path and the sections, and addLine leaves existing keys alone, so values
    // loaded earlier win over those of the merged file.
    if (!merge) {
        filePath = expanded;
        sectionMap.clear();
    }
    std::string bytes;
    // An unreadable file is no error. Without merge the document is by now empty and already bears
    // the new path.
    if (!readWholeFile(expanded, bytes)) {
        return;
    }
    LoadContext context{merge ? Mode::Merge : Mode::File, ansi, &path};
    parse(bytes, context);
    Log::verbose("System::IniFile::loadFile", u"load ini file : %s (section=%d)", expanded.c_str(),
                 static_cast<int>(sectionMap.size()));
}

// Adds to what is already loaded instead of clearing it; keys that exist keep their values.
void IniFile::loadMemory(std::string_view text) {
    LoadContext context{Mode::Memory};
    parse(text, context);
}

void IniFile::parse(std::string_view text, LoadContext& context) {
    // Files saved by some text editors begin with a UTF-8 byte-order mark; it would hide the first header.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(byteOrderMark)) {
        text.remove_prefix(byteOrderMark.size());
    }
    Section* current = nullptr;
    const std::string* currentName = nullptr;
    uint32_t lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line counts even without a LF behind it, while a LF as the very last byte adds
        // no further line.
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // Counted before blank and comment lines are skipped, so the numbers in messages match the
        // file.
        ++lineNumber;
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == ';') {
            continue;
        }
        // Declared outside the block because line becomes a view into it that addLine still reads.
        std::string converted;
        // The second byte of a CP932 character is 0x40 or higher, so cutting at LF first is sound.
        // It can equal '[' or ']', though, so the conversion must come before addLine looks for a
        // header.
        if (context.ansi) {
            converted = toUtf8String(fromCp932(line));
            line = converted;
        }
        addLine(line, lineNumber, current, currentName, context);
    }
}

void IniFile::addLine(std::string_view line, uint32_t lineNumber, Section*& current,
                      const std::string*& currentName, LoadContext& context) {
    // "[]" opens a section with an empty name, and the key lines that follow it are turned away
    // below with a warning.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        const std::string_view name = line.substr(1, line.size() - 2);
        // A header that appears again continues the earlier section. The caller's two pointers
        // move here and stay for the key lines that follow.
        SectionMap::value_type& found = sectionMap.obtain(name);
        current = &found.second;
        currentName = &found.first;
        return;
    }
    // The first '=' separates, so "a=b=c" gives the key "a" and the text "b=c". Spaces are not
    // trimmed and belong to the key or the text.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || !current || currentName->empty()) {
        if (context.mode == Mode::Memory) {
            Log::warn("System::IniFile::loadMemory", "illegal format. line=%d", static_cast<int>(lineNumber));
        } else {
            Log::warn("System::IniFile::loadFile", u"ini file line illegal format. file=%s(line %d)",
                      context.callerPath->c_str(), static_cast<int>(lineNumber));
        }
        return;
    }
    const std::string_view key = line.substr(0, equals);
    const auto existing = current->find(key);
    if (existing == current->end()) {
        sectionMap.add(*current, *currentName, key, line.substr(equals + 1), this, lineNumber);
        return;
    }
    // The first value stays in every mode. A merge gives no warning, since the same key in both
    // files is normal there.
    if (context.mode == Mode::Memory) {
        Log::warn("System::IniFile::loadMemory", "parameter duplicate key? line=%d",
                  static_cast<int>(lineNumber));
    } else if (context.mode == Mode::File) {
        const std::u16string note = makeNote(filePath, lineNumber, currentName, &existing->first);
        Log::warn("System::IniFile::loadFile", u"ini file parameter duplicate key? %s", note.c_str());
    }
}

// Does not create anything, unlike getSection: a missing section gives a ref to the shared empty
// one.
IniFile::SectionRef IniFile::findSection(std::string_view name) const {
    const auto found = sectionMap.find(name);
    if (found == sectionMap.end()) {
        return {&emptyName, &emptySection};
    }
    return {&found->first, &found->second};
}

IniFile::SectionRef IniFile::findSection(std::string_view baseName, int index) const {
    // Printed as "%s.%d" into 64 bytes: a name that does not fit is cut at 63 characters.
    constexpr size_t kLimit = 63;
    // Room for 63 characters, the dot and 12 more; the longest int, "-2147483648", takes 11, so
    // to_chars cannot run out of space.
    char name[kLimit + 1 + 12];
    const size_t base = baseName.copy(name, kLimit);
    name[base] = '.';
    char* const end = std::to_chars(name + base + 1, name + sizeof(name), index).ptr;
    // "Layer" with 3 asks for "Layer.3". A base of 61 characters with index 12 makes 64 and loses
    // its last digit.
    return findSection(std::string_view(name, std::min<size_t>(end - name, kLimit)));
}

// Creates a missing section, whose header is then saved even if no key follows.
IniFile::Section& IniFile::getSection(std::string_view name) {
    return sectionMap.obtain(name).second;
}

IniFile::VALUE& IniFile::getValue(std::string_view section, std::string_view key) {
    auto& [name, target] = sectionMap.obtain(section);
    const auto found = target.find(key);
    if (found != target.end()) {
        return found->second;
    }
    return sectionMap.add(target, name, key, std::string_view(), this, 0).second;
}

// Sections and keys come out in the order in which they were first added, whether by loading or by
// getValue.
void IniFile::saveFile(const std::u16string& path) const {
    Save save(path);
    for (const auto& [name, section] : sectionMap) {
        save.writeSection(name);
        for (const auto& [key, value] : section) {
            // The text goes out as it is held, so a document loaded with ansi set is written as
            // UTF-8.
            save.writeValue(key, std::string_view(value.text));
        }
    }
    save.commit();
}

} // namespace System
