#pragma once

#include "core/NameIndex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace System {

// A document of "[section]" headers and "key=value" lines in UTF-8, held in memory.
// Written by one thread at a time and has no lock; a document no longer written may be read by
// several threads together.
class IniFile {
public:
    class VALUE;
    class Section;
    class SectionMap;
    using Entry = std::pair<const std::string, VALUE>;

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

        // Pieces between every occurrence of separator (separators + 1 pieces, empty ones kept).
        std::vector<VALUE> split(std::string_view separator) const;

        // "file=<path>(line N) section=<name> key=<key>"; line 0 uses the value's own line.
        std::u16string getErrorNote(uint32_t line = 0) const;
    };

    // The keys of one section in the order they came. The entries live in the document's store, so
    // references to them stay valid while keys are added; a large section keeps an index besides.
    class Section {
        struct Node {
            Node(const std::string& sectionName, std::string_view key, std::string_view text,
                 const IniFile* owner, uint32_t line)
                : entry(std::piecewise_construct, std::forward_as_tuple(key),
                        std::forward_as_tuple(std::string(text), owner, line)),
                  sectionName(&sectionName) {}
            Entry entry;
            Node* next = nullptr;
            const std::string* sectionName; // for error notes, which start from the value alone
        };

    public:
        template <bool Const> class Iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Entry;
            using difference_type = std::ptrdiff_t;
            using pointer = std::conditional_t<Const, const Entry*, Entry*>;
            using reference = std::conditional_t<Const, const Entry&, Entry&>;

            Iterator() = default;
            explicit Iterator(Node* node) : node(node) {}
            operator Iterator<true>() const { return Iterator<true>(node); }

            reference operator*() const { return node->entry; }
            pointer operator->() const { return &node->entry; }
            Iterator& operator++() {
                node = node->next;
                return *this;
            }
            Iterator operator++(int) {
                Iterator before = *this;
                node = node->next;
                return before;
            }
            bool operator==(const Iterator& other) const { return node == other.node; }

        private:
            Node* node = nullptr;
        };
        using value_type = Entry;
        using iterator = Iterator<false>;
        using const_iterator = Iterator<true>;

        iterator begin() { return iterator(first); }
        iterator end() { return iterator(); }
        const_iterator begin() const { return const_iterator(first); }
        const_iterator end() const { return const_iterator(); }
        iterator find(std::string_view key) { return iterator(locate(key)); }
        const_iterator find(std::string_view key) const { return const_iterator(locate(key)); }
        size_t count(std::string_view key) const { return locate(key) ? 1 : 0; }
        size_t size() const { return keys; }
        bool empty() const { return keys == 0; }

    private:
        friend class SectionMap;
        using KeyIndex = NameIndex<Node*, nullptr>;

        Node* locate(std::string_view key) const;
        void append(Node& node);

        Node* first = nullptr;
        Node* last = nullptr;
        size_t keys = 0;
        std::unique_ptr<KeyIndex> index; // only for sections too long to search key by key
    };

    // Every section of a document by name, in the order they were made, with the store of their entries.
    class SectionMap {
    public:
        using value_type = std::pair<const std::string, Section>;
        using const_iterator = std::deque<value_type>::const_iterator;
        using iterator = const_iterator;

        SectionMap() = default;
        SectionMap(const SectionMap&) = delete;
        SectionMap& operator=(const SectionMap&) = delete;

        const_iterator begin() const { return sections.begin(); }
        const_iterator end() const { return sections.end(); }
        const_iterator find(std::string_view name) const;
        size_t count(std::string_view name) const { return find(name) == end() ? 0 : 1; }
        size_t size() const { return sections.size(); }
        bool empty() const { return sections.empty(); }

    private:
        friend class IniFile;
        friend class VALUE;
        using Node = Section::Node;

        uint32_t position(std::string_view name, size_t hash) const;
        value_type& obtain(std::string_view name);
        Entry& add(Section& section, const std::string& sectionName, std::string_view key,
                   std::string_view text, const IniFile* owner, uint32_t line);
        const Node* nodeHolding(const VALUE& value) const;
        void clear();

        std::deque<value_type> sections;
        NameIndex<uint32_t, UINT32_MAX> index; // positions in sections
        // The position the last look-up found. Readers mostly ask for sections in file order, so the
        // sections next to it are compared before the index is hashed and probed. Atomic so that readers
        // may share it.
        mutable std::atomic<uint32_t> lastFound{UINT32_MAX};
        std::vector<std::vector<Node>> chunks; // reserved once each, so that no node moves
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
        // Whether a value reads back as it was written: a line feed would end its line, and carriage
        // returns at the end of a line are taken as part of its end. Anything else is held.
        static bool readsBack(std::u16string_view value);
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
