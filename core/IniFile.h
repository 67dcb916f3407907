#pragma once

#include "core/Color.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace System {

// A document of "[section]" headers and "key=value" lines in UTF-8, held in memory.
// Owned by one thread at a time; it has no lock.
class IniFile {
public:
    class VALUE;

    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using Section = std::unordered_map<std::string, VALUE, NameHash, std::equal_to<>>;
    using SectionMap = std::unordered_map<std::string, Section, NameHash, std::equal_to<>>;

    // One value with the line it came from, so that a failed conversion can say where it stood.
    class VALUE {
    public:
        VALUE() = default;
        VALUE(std::string text, const IniFile* owner, uint32_t line, const VALUE* source = nullptr)
            : text(std::move(text)), owner(owner), source(source), line(line) {}

        std::string text;               // everything after the first "=" of its line
        const IniFile* owner = nullptr; // only read for error notes
        const VALUE* source = nullptr;  // for a piece cut by split, the value it was cut from
        uint32_t line = 0;              // 1-based; 0 when no line produced it

        bool empty() const { return text.empty(); }

        int32_t toInt() const;
        int32_t toIntOr(int32_t defaultValue) const;
        float toFloat() const;
        float toFloatOr(float defaultValue) const;
        double toDouble() const;
        std::u16string toString() const;
        std::u16string toStringOr(std::u16string_view defaultValue) const;
        Media::Color toRGBA() const;

        // Pieces between every occurrence of separator (separators + 1 pieces, empty ones kept).
        std::vector<VALUE> split(std::string_view separator) const;

        // "file=<path>(line N) section=<name> key=<key>"; line 0 uses the value's own line.
        std::u16string getErrorNote(uint32_t line = 0) const;
    };

    // A found section, or the shared empty unnamed section; never null.
    struct SectionRef {
        const std::string* name;
        const Section* section;

        const VALUE& findValue(std::string_view key) const;
        // Throws "ini file parameter undefined." when the key is absent.
        const VALUE& getValue(std::string_view key) const;
        std::u16string getErrorNote(std::string_view key) const;
    };

    // Writes sections and values in the caller's order. The target file changes only in commit(),
    // which replaces it whole; a writer that ends without commit leaves the old file as it was.
    class Save {
    public:
        explicit Save(std::u16string path);
        Save(const Save&) = delete;
        Save& operator=(const Save&) = delete;

        void writeSection(std::string_view name);
        void writeValue(std::string_view key, std::u16string_view value);
        void writeValue(std::string_view key, std::string_view utf8Value);
        // Throws the file errors when the file cannot be written.
        void commit();

    private:
        std::u16string path;
        std::string bytes;
    };

    IniFile() = default;
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;
    ~IniFile();

    // Reads a file; a file that cannot be opened reads as nothing. Outside merge mode the document
    // is emptied first and remembers the path; in merge mode keys already held win silently.
    // In ANSI mode every line is read as CP932.
    void loadFile(const std::u16string& path, bool merge = false, bool ansi = false);
    void loadMemory(std::string_view text);

    SectionRef findSection(std::string_view name) const;
    SectionRef findSection(std::string_view baseName, int index) const;
    Section& getSection(std::string_view name);
    VALUE& getValue(std::string_view section, std::string_view key);

    void saveFile(const std::u16string& path) const;

    const SectionMap& sections() const { return sectionMap; }
    const std::u16string& path() const { return filePath; }

    // Set on the settings document so that it is written back when it goes.
    bool saveOnDestroy = false;

private:
    enum class Mode { File, Merge, Memory };
    struct LoadContext;

    void parse(std::string_view text, LoadContext& context);
    void addLine(std::string_view line, uint32_t lineNumber, Section*& current,
                 const std::string*& currentName, LoadContext& context);

    SectionMap sectionMap;
    std::u16string filePath;
};

} // namespace System
